/*
 * Tests two pieces of the progress shell. ProgressRules decides when a waiting Activity's window
 * shows, what it says and how a cancel reaches the watched activity. ProgressAmount and
 * ProgressBarFilled word the byte counts and size the bar. Each ProgressRules test drives one
 * object through a sequence of Waiting, Cancel and Ended calls against a fake clock starting at
 * the clock's zero time point. So each step depends on the state the earlier calls left.
 */
#include "shell/progress.h"

#include <gtest/gtest.h>

#include <optional>

#include "text/gbk.h"

namespace pagewick {
namespace {

using std::chrono::milliseconds;

TEST(ProgressRules, ShowsOnceTheSameActivityHasWaitedLongEnoughAndGoesWhenItEnds) {
  const auto start = ProgressRules::Clock::time_point{};
  ProgressRules progress;
  Activity first("正在搜索：飞库网"_gbk);
  EXPECT_FALSE(progress.Waiting(&first, start));
  // Within the delay the same activity stays hidden; at start + kShowProgressAfter it shows, so
  // that delay is longer than 499 ms.
  EXPECT_FALSE(progress.Waiting(&first, start + milliseconds(499)));
  EXPECT_TRUE(progress.Waiting(&first, start + kShowProgressAfter));
  EXPECT_EQ(progress.What(), "正在搜索：飞库网"_gbk);
  // Amount measures seconds from the moment the watched wait began: 500 ms after start gives 0.5.
  EXPECT_EQ(progress.Amount(29, -1, start + milliseconds(500)), ProgressAmount(29, -1, 0.5));

  {
    Activity second("正在下载：青石巷.txt"_gbk);  // another activity starts the clock again
    // A different Activity pointer resets the delay, so 600 ms in, the window hides again until
    // the second activity has waited its own time.
    EXPECT_FALSE(progress.Waiting(&second, start + milliseconds(600)));
    EXPECT_FALSE(progress.Ended(first));  // not the one watched: the window stays
    EXPECT_TRUE(progress.Ended(second));
  }
  // A null activity clears the watched one, which is why What falls back to an empty Text.
  EXPECT_FALSE(progress.Waiting(nullptr, start + milliseconds(2000)));  // no activity, no window
  EXPECT_EQ(progress.What(), Text());
}

TEST(ProgressRules, CancelsTheWatchedActivityOnceAndALaterWaitStartsWithoutTheCancel) {
  const auto start = ProgressRules::Clock::time_point{};
  // A zero delay makes the very first Waiting call show the window.
  ProgressRules progress(milliseconds(0));
  EXPECT_FALSE(progress.Cancel());  // nothing watched
  {
    Activity download("正在下载：青石巷.txt"_gbk);
    ASSERT_TRUE(progress.Waiting(&download, start));
    // The first Cancel marks the watched activity cancelled and switches the wording to the
    // cancelling text; the second call returns false because the cancel was already asked.
    EXPECT_TRUE(progress.Cancel());
    EXPECT_TRUE(download.cancelled());
    EXPECT_FALSE(progress.Cancel());  // asked already
    EXPECT_EQ(progress.What(), "正在取消…"_gbk);
    EXPECT_TRUE(progress.Ended(download));
  }
  Activity later("正在下载：星河夜航.txt"_gbk);
  // A new activity starts without the earlier cancel, so What is its own description again.
  ASSERT_TRUE(progress.Waiting(&later, start + milliseconds(1000)));
  EXPECT_FALSE(progress.cancelling());
  EXPECT_EQ(progress.What(), "正在下载：星河夜航.txt"_gbk);
}

TEST(ProgressRules, NestedWaitsKeepTheirOwnStateAndTheOuterOneIsAsItWasWhenTheInnerEnds) {
  const auto start = ProgressRules::Clock::time_point{};
  ProgressRules progress;
  Activity outer("正在搜索：笔下文学"_gbk);
  EXPECT_FALSE(progress.Waiting(&outer, start));
  ASSERT_TRUE(progress.Waiting(&outer, start + milliseconds(1000)));
  ASSERT_TRUE(progress.Cancel());  // asked for while the request's pump runs...
  {
    Activity inner("正在搜索：飞库网"_gbk);  // ...which starts another search meanwhile
    // The inner search gets a clock of its own from 2000 ms: at 4000 ms Amount reports 2 seconds,
    // not 4.
    EXPECT_FALSE(progress.Waiting(&inner, start + milliseconds(2000)));  // a clock of its own
    EXPECT_FALSE(progress.cancelling());
    EXPECT_EQ(progress.What(), "正在搜索：飞库网"_gbk);
    EXPECT_EQ(progress.Amount(2048, -1, start + milliseconds(4000)), ProgressAmount(2048, -1, 2));
    EXPECT_TRUE(progress.Cancel());
    EXPECT_TRUE(inner.cancelled());
    EXPECT_TRUE(progress.Ended(inner));
  }
  // The outer wait resumes with its original start and cancel, so it shows at once and 5000 ms
  // gives 5 seconds.
  EXPECT_TRUE(progress.Waiting(&outer, start + milliseconds(5000)));  // shows again at once
  EXPECT_TRUE(progress.cancelling());                                 // its cancel stands
  EXPECT_EQ(progress.What(), "正在取消…"_gbk);
  EXPECT_EQ(progress.Amount(5120, -1, start + milliseconds(5000)), ProgressAmount(5120, -1, 5));
}

TEST(ProgressWords, AmountsAreWordedInTheProgramsOwnWords) {
  const struct {
    int64_t received, total;
    double seconds;
    const char* worded;
  } cases[] = {
      {0, -1, 0, "已接收 0 字节"},
      {29, 100000, 0.5, "已接收 29 字节，共 97.7 KB"},
      {1023, 1024, 0, "已接收 1023 字节，共 1.0 KB"},
      {1258291, 16777216, 2, "已接收 1.2 MB，共 16.0 MB，每秒 614.4 KB"},
      {5LL << 30, -1, 0, "已接收 5.0 GB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.worded);
    EXPECT_EQ(TextToUtf8(ProgressAmount(c.received, c.total, c.seconds)), c.worded);
  }
}

// The fill is received * length / total rounded down: 1 of 3 over 1000 gives 333 and 99 of 100
// over 340 gives 336. 150 of 100 stops at 340, and 5 GB of 6 GB needs 64-bit sizes to reach 833. A
// total of -1 or 0 gives no fill at all.
TEST(ProgressWords, TheBarFillsInProportionNeverPastItsEndAndRunsWithoutATotal) {
  const struct {
    int64_t received, total;
    int length;
    std::optional<int> filled;
  } cases[] = {
      {0, 100, 340, 0},
      {1, 3, 1000, 333},
      {99, 100, 340, 336},
      {150, 100, 340, 340},
      {5LL << 30, 6LL << 30, 1000, 833},
      {10, -1, 340, std::nullopt},
      {10, 0, 340, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.received << " of " << c.total);
    EXPECT_EQ(ProgressBarFilled(c.received, c.total, c.length), c.filled);
  }
}

}  // namespace
}  // namespace pagewick
