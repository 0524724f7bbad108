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

TEST(WaitProgress, CancelsTheWatchedActivityOnceUntilTheWindowOpensAgain) {
  const auto start = WaitProgress::Clock::time_point{};
  WaitProgress progress(milliseconds(0));
  EXPECT_FALSE(progress.Cancel());  // nothing watched
  Activity download("正在下载：青石巷.txt"_gbk);
  ASSERT_TRUE(progress.Waiting(&download, start));
  progress.Opening();
  EXPECT_TRUE(progress.Cancel());
  EXPECT_TRUE(download.cancelled());
  EXPECT_FALSE(progress.Cancel());  // asked already
  EXPECT_EQ(progress.What(), "正在取消…"_gbk);
  progress.Opening();  // the window shows again for a later wait
  EXPECT_FALSE(progress.cancelling());
  EXPECT_EQ(progress.What(), "正在下载：青石巷.txt"_gbk);
}

}  // namespace
}  // namespace pagewick
