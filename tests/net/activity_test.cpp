// Activities: nesting, and what a cancel does to the waits inside one.
#include "net/activity.h"

#include <gtest/gtest.h>

#include <chrono>

#include "net/fetch.h"
#include "net/http_request.h"
#include "tests/support/hostile_scripts.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

using namespace std::chrono_literals;

// Constructing an Activity makes it current and destroying it makes the enclosing one current
// again; the display hears each end, innermost first.
TEST(Activity, TheInnermostIsCurrentAndEachEndIsTold) {
  struct EndRecorder : ActivityDisplay {
    std::vector<std::string> ended;
    void Waiting(Activity*, int64_t, int64_t) override {}
    void Ended(const Activity& activity) override {
      // Descriptions are turned to UTF-8 so the record compares with plain string literals.
      ended.push_back(TextToUtf8(activity.description()));
    }
  } display;
  // The display is a local, so it is unset again before the test returns.
  SetActivityDisplay(&display);
  EXPECT_EQ(CurrentActivity(), nullptr);
  {
    Activity outer(Text("outer"));
    {
      Activity inner(Text("inner"));
      EXPECT_EQ(CurrentActivity(), &inner);
    }
    EXPECT_EQ(CurrentActivity(), &outer);
  }
  EXPECT_EQ(CurrentActivity(), nullptr);
  EXPECT_EQ(display.ended, (std::vector<std::string>{"inner", "outer"}));
  SetActivityDisplay(nullptr);
}

// The first Waiting call cancels the activity, so the fetch from a server that never answers
// returns empty at once. After the display is removed, a later request inside the same cancelled
// activity is empty too.
TEST(Activity, ACancelEndsTheWaitUnderWayAndEveryLaterOneWithoutADisplay) {
  testing::RawHttpServer silent(testing::Silent());
  Activity activity(Text("searching"));
  struct Canceller : ActivityDisplay {
    void Waiting(Activity* activity, int64_t, int64_t) override { activity->Cancel(); }
    void Ended(const Activity&) override {}
  } canceller;
  SetActivityDisplay(&canceller);
  EXPECT_TRUE(FetchPage(Text(silent.Url("/page"))).empty());  // would wait a minute
  SetActivityDisplay(nullptr);
  EXPECT_TRUE(activity.cancelled());
  EXPECT_TRUE(HttpRequest(Text(silent.Url("/form"))).empty());
}

// Cancelling before the fetch does not stop the display from being called while the wait winds
// down.
TEST(Activity, ACancelledWaitStillReachesTheDisplayUntilItReturns) {
  testing::RawHttpServer silent(testing::Silent());
  struct Looks : ActivityDisplay {
    int afterCancel = 0;
    void Waiting(Activity* activity, int64_t, int64_t) override {
      // Every call counts here, because Cancel ran before the fetch began.
      if (activity != nullptr && activity->cancelled()) ++afterCancel;
    }
    void Ended(const Activity&) override {}
  } display;
  SetActivityDisplay(&display);
  {
    Activity activity(Text("searching"));
    activity.Cancel();
    EXPECT_TRUE(FetchPage(Text(silent.Url("/page"))).empty());
  }
  SetActivityDisplay(nullptr);
  EXPECT_GE(display.afterCancel, 1) << "the window is painted until the wait returns";
}

}  // namespace
}  // namespace pagewick
