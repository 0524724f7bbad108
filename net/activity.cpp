#include "net/activity.h"

#include <utility>

#include "platform/inet_wait.h"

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

// The layer's wait hook is this file's for the rest of the program, from the first activity or
// display on: a cancel fails the waits even without a display.
void InstallWaitHook() {
  [[maybe_unused]] static const bool installed = (platform::SetWaitHook(&OnWait), true);
}

}  // namespace

Activity::Activity(Text description)
    : description_(std::move(description)), outer_(std::exchange(innermost, this)) {
  InstallWaitHook();
}

Activity::~Activity() {
  innermost = outer_;
  if (display != nullptr) display->Ended(*this);
}

Activity* CurrentActivity() { return innermost; }

void SetActivityDisplay(ActivityDisplay* newDisplay) {
  InstallWaitHook();
  display = newDisplay;
}

}  // namespace pagewick
