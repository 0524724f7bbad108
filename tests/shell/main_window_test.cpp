/*
 * Tests for the main window's rules that can be checked without a window. They cover the control
 * table and which handler each button runs, and when a button handler may start relative to holds
 * and the event pump. They also cover when the book box's placeholder text is cleared or restored,
 * and which control receives focus.
 */
#include "shell/main_window.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "net/pump_hook.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

// Each button's handler is a member pointer into ButtonHandlers. Calling it on the local handlers
// shows, by the order of names in ran, which lambda each control runs; the control at kBookIndex
// is the only one that is not a button and has no handler.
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
  EXPECT_EQ(ControlsExtent().width, 232 + 60) << "bxwx1 reaches furthest right";
  EXPECT_EQ(ControlsExtent().height, 8 + 26) << "feiku and bxwx reach lowest";
}

// Where a handler may start: never inside a wait of the internet layer (a hold), except from the
// request routine's event pump, whatever holds lie beneath it; a hold begun inside the pump
// counts again, and once the pump returns the waits beneath it hold once more.
std::function<void()> insidePump;
// SetEventPump takes a plain function pointer, so this free function forwards to the std::function
// that the test sets.
void ScriptedPump() { insidePump(); }

// StartHandler runs the handler before it returns true, so an accepted press appends its name and
// then a space, and a refused press appends only "- ". Trace: idle runs; wait is refused; pump
// runs; nested-wait is refused; pump-again runs; wait-after-pump is refused; idle-again runs.
TEST(HandlerRule, NoHandlerStartsInsideAWaitButTheRequestsPumpOpensAWayThrough) {
  std::string seen;
  auto press = [&seen](const char* where) {
    seen += StartHandler([&seen, where] { seen += where; }) ? " " : "- ";
  };
  SetEventPump(&ScriptedPump);
  insidePump = [&] {
    press("pump");
    {
      const HandlerHold nested;  // a fetch of a handler the pump started
      press("nested-wait");
    }
    press("pump-again");
  };
  press("idle");
  EXPECT_TRUE(MayCloseWindow());
  {
    const HandlerHold outer;  // a request waiting for the network
    const HandlerHold inner;
    press("wait");
    EXPECT_FALSE(MayCloseWindow());
    RunEventPump();
    press("wait-after-pump");
  }
  press("idle-again");
  // The pump is cleared because insidePump holds references to locals of this test that die when
  // it ends.
  SetEventPump(nullptr);
  EXPECT_EQ(seen, "idle - pump - pump-again - idle-again ");
}

// nullopt means leave the box unchanged. Gaining focus clears only the exact placeholder, and
// losing focus refills only an empty box; text with a blank, with extra characters after the
// placeholder, or with other characters stays as it is.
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

// The constants below show that a control counts only when each of its first three fields is true,
// and that the fourth is its order. The lowest order wins; among equal orders the highest index
// wins, so order(-1) at indices 1 and 2 gives 2. When no control counts the result is -1.
TEST(FocusRule, LowestTabOrderWinsAndTiesGoToTheControlCreatedLast) {
  struct Case {
    const char* name;
    std::array<FocusCandidate, 4> controls;
    int chosen;
  };
  // A default-built candidate counts, as the first case shows: all four plain controls give index
  // 3.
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
