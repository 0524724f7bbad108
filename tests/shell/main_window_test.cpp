#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "text/gbk.h"

namespace pagewick {
namespace {

TEST(ControlTable, CreationOrderNamesAndWhatEachButtonRuns) {
  const std::array<const char*, kControlCount> names = {"bxwx1", "Book", "feiku", "bxwx"};
  std::string ran;
  ButtonHandlers handlers{.bxwx1 = [&] { ran += "bxwx1 "; },
                          .feiku = [&] { ran += "feiku "; },
                          .bxwx = [&] { ran += "bxwx "; }};
  for (int i = 0; i < kControlCount; ++i) {
    const Control& control = Controls()[i];
    SCOPED_TRACE(control.name);
    EXPECT_STREQ(control.name, names[i]);
    EXPECT_EQ(control.isButton, i != kBookIndex);
    EXPECT_EQ(control.handler == nullptr, i == kBookIndex);
    if (control.handler != nullptr) (handlers.*control.handler)();
  }
  EXPECT_EQ(ran, "bxwx1 feiku bxwx ");
  EXPECT_EQ(Controls()[kBookIndex].caption, "请输入小说名字"_gbk);
}

TEST(PlaceholderRule, OnlyTheExactPlaceholderEmptiesAndOnlyTheEmptyBoxRefills) {
  const Text& placeholder = "请输入小说名字"_gbk;
  EXPECT_EQ(BookTextOnFocusGained(placeholder), Text());
  EXPECT_EQ(BookTextOnFocusLost(Text()), placeholder);
  for (const Text& kept : {Text(" "), TextConcat(placeholder, Text("abc")), "青石巷"_gbk}) {
    EXPECT_EQ(BookTextOnFocusGained(kept), std::nullopt);
    EXPECT_EQ(BookTextOnFocusLost(kept), std::nullopt);
  }
  EXPECT_EQ(BookTextOnFocusGained(Text()), std::nullopt);
  EXPECT_EQ(BookTextOnFocusLost(placeholder), std::nullopt);
}

TEST(FocusRule, LowestTabOrderWinsAndTiesGoToTheControlCreatedLast) {
  struct Case {
    const char* name;
    std::array<FocusCandidate, 4> controls;
    int chosen;
  };
  const FocusCandidate plain{};
  const FocusCandidate hidden{false, true, true, 0};
  const FocusCandidate disabled{true, false, true, 0};
  const FocusCandidate noTab{true, true, false, 0};
  auto order = [](int value) { return FocusCandidate{true, true, true, value}; };
  const Case cases[] = {
      {"all equal: the last created", {plain, plain, plain, plain}, 3},
      {"the last one hidden", {plain, plain, plain, hidden}, 2},
      {"the last one disabled", {plain, plain, disabled, disabled}, 1},
      {"the last one no tab stop", {plain, plain, plain, noTab}, 2},
      {"a lower value wins", {order(1), order(0), order(1), order(1)}, 1},
      {"only strictly lower displaces", {order(0), order(-1), order(-1), order(5)}, 2},
      {"none eligible", {hidden, disabled, noTab, hidden}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseFocusControl(c.controls), c.chosen);
  }
}

}  // namespace
}  // namespace pagewick
