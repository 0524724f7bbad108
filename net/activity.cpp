#include "net/activity.h"

#include <cstdio>
#include <utility>

#include "platform/inet_wait.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

Activity* innermost = nullptr;
ActivityDisplay* display = nullptr;

platform::WaitAnswer OnWait(const platform::WaitProgress& progress) {
  Activity* activity = innermost;
  // Also after a cancel: the window goes on painting until the wait has returned.
  if (display != nullptr) display->Waiting(activity, progress.received, progress.total);
  return activity != nullptr && activity->cancelled() ? platform::WaitAnswer::kCancel
                                                      : platform::WaitAnswer::kGoOn;
}

}  // namespace

Activity::Activity(Text description)
    : description_(std::move(description)), outer_(std::exchange(innermost, this)) {
  platform::SetWaitHook(&OnWait);  // a cancel fails the waits even without a display
}

Activity::~Activity() {
  innermost = outer_;
  if (display != nullptr) display->Ended(*this);
}

Activity* CurrentActivity() { return innermost; }

void SetActivityDisplay(ActivityDisplay* newDisplay) {
  display = newDisplay;
  platform::SetWaitHook(&OnWait);
}

namespace {

Text Size(int64_t bytes) {
  if (bytes < 1024) return TextConcat(std::to_string(bytes), " ", "字节"_gbk);
  const char* units[] = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024;
  int unit = 0;
  for (; value >= 1024 && unit < 3; ++unit) value /= 1024;
  char number[64];
  std::snprintf(number, sizeof number, "%.1f %s", value, units[unit]);
  return Text(number);
}

}  // namespace

Text ProgressAmount(int64_t received, int64_t total, double seconds) {
  Text amount = TextConcat("已接收 "_gbk, Size(received));
  if (total >= 0) amount = TextConcat(amount, "，共 "_gbk, Size(total));
  if (seconds >= 1 && received > 0) {
    amount = TextConcat(amount, "，每秒 "_gbk, Size(static_cast<int64_t>(received / seconds)));
  }
  return amount;
}

}  // namespace pagewick
