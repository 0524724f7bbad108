#include "net/activity.h"

#include <utility>

#include "platform/inet.h"

namespace pagewick {
namespace {

Activity* innermost = nullptr;
ActivityDisplay* display = nullptr;

platform::WaitAnswer OnWait(const platform::WaitProgress& progress) {
  Activity* activity = innermost;
  if (activity != nullptr && activity->cancelled()) return platform::WaitAnswer::kCancel;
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

}  // namespace pagewick
