#include "shell/progress.h"

#include <gtest/gtest.h>

#include "text/gbk.h"

namespace pagewick {
namespace {

using std::chrono::milliseconds;

TEST(WaitProgress, ShowsOnceTheSameActivityHasWaitedLongEnoughAndGoesWhenItEnds) {
  const auto start = WaitProgress::Clock::time_point{};
  WaitProgress progress;
  Activity first("正在搜索：飞库网"_gbk);
  EXPECT_FALSE(progress.Waiting(&first, start));
  EXPECT_FALSE(progress.Waiting(&first, start + milliseconds(499)));
  EXPECT_TRUE(progress.Waiting(&first, start + kShowProgressAfter));
  EXPECT_EQ(progress.What(), "正在搜索：飞库网"_gbk);
  EXPECT_EQ(progress.Amount(29, -1, start + milliseconds(500)), ProgressAmount(29, -1, 0.5));

  {
    Activity second("正在下载：青石巷.txt"_gbk);  // another activity starts the clock again
    EXPECT_FALSE(progress.Waiting(&second, start + milliseconds(600)));
    EXPECT_FALSE(progress.Ended(first));  // not the one watched: the window stays
    EXPECT_TRUE(progress.Ended(second));
  }
  EXPECT_FALSE(progress.Waiting(nullptr, start + milliseconds(2000)));  // no activity, no window
  EXPECT_EQ(progress.What(), Text());
}

TEST(WaitProgress, CancelsTheWatchedActivityOnceAndALaterWaitStartsWithoutTheCancel) {
  const auto start = WaitProgress::Clock::time_point{};
  WaitProgress progress(milliseconds(0));
  EXPECT_FALSE(progress.Cancel());  // nothing watched
  {
    Activity download("正在下载：青石巷.txt"_gbk);
    ASSERT_TRUE(progress.Waiting(&download, start));
    EXPECT_TRUE(progress.Cancel());
    EXPECT_TRUE(download.cancelled());
    EXPECT_FALSE(progress.Cancel());  // asked already
    EXPECT_EQ(progress.What(), "正在取消…"_gbk);
    EXPECT_TRUE(progress.Ended(download));
  }
  Activity later("正在下载：星河夜航.txt"_gbk);
  ASSERT_TRUE(progress.Waiting(&later, start + milliseconds(1000)));
  EXPECT_FALSE(progress.cancelling());
  EXPECT_EQ(progress.What(), "正在下载：星河夜航.txt"_gbk);
}

TEST(WaitProgress, NestedWaitsKeepTheirOwnStateAndTheOuterOneIsAsItWasWhenTheInnerEnds) {
  const auto start = WaitProgress::Clock::time_point{};
  WaitProgress progress;
  Activity outer("正在搜索：笔下文学"_gbk);
  EXPECT_FALSE(progress.Waiting(&outer, start));
  ASSERT_TRUE(progress.Waiting(&outer, start + milliseconds(1000)));
  ASSERT_TRUE(progress.Cancel());  // asked for while the request's pump runs...
  {
    Activity inner("正在搜索：飞库网"_gbk);  // ...which starts another search meanwhile
    EXPECT_FALSE(progress.Waiting(&inner, start + milliseconds(2000)));  // a clock of its own
    EXPECT_FALSE(progress.cancelling());
    EXPECT_EQ(progress.What(), "正在搜索：飞库网"_gbk);
    EXPECT_EQ(progress.Amount(2048, -1, start + milliseconds(4000)), ProgressAmount(2048, -1, 2));
    EXPECT_TRUE(progress.Cancel());
    EXPECT_TRUE(inner.cancelled());
    EXPECT_TRUE(progress.Ended(inner));
  }
  EXPECT_TRUE(progress.Waiting(&outer, start + milliseconds(5000)));  // shows again at once
  EXPECT_TRUE(progress.cancelling());                                 // its cancel stands
  EXPECT_EQ(progress.What(), "正在取消…"_gbk);
  EXPECT_EQ(progress.Amount(5120, -1, start + milliseconds(5000)), ProgressAmount(5120, -1, 5));
}

}  // namespace
}  // namespace pagewick
