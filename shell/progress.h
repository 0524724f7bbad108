// The progress window's rules, the same under every toolkit: when it shows, what it says, and
// what a cancel does. The toolkit adapters (app/qt/progress_window.h,
// app/win32/progress_window.h) draw the window, pump the events and hold input back.
//
// A wait of the same activity that has lasted kShowProgressAfter shows the window; it goes when
// that activity ends. It says what the click waits for ("正在下载：<file name>"), how much has
// come (ProgressAmount's words) and has a "取消" button. The button, Escape and the close box
// cancel the activity once; the window then says "正在取消…" until the wait has ended. A window
// that shows again starts without the cancel.
#pragma once

#include <chrono>
#include <cstdint>

#include "net/activity.h"

namespace pagewick {

inline constexpr std::chrono::milliseconds kShowProgressAfter{500};

const Text& CancelCaption();    // "取消"
const Text& CancellingWords();  // "正在取消…"

class WaitProgress {
 public:
  using Clock = std::chrono::steady_clock;

  explicit WaitProgress(std::chrono::milliseconds showAfter = kShowProgressAfter)
      : showAfter_(showAfter) {}

  // One slice of a wait for activity (nullptr: none) at now; true when the window is to show
  // (or stay) with the words below.
  bool Waiting(Activity* activity, Clock::time_point now);
  // The wait for activity has ended; true when it was the one watched (the window goes).
  bool Ended(const Activity& activity);

  // The window is opening: a cancel asked for in an earlier wait is forgotten.
  void Opening() { cancelling_ = false; }
  // What the window says the click waits for, and how much has come by now.
  Text What() const;
  Text Amount(int64_t received, int64_t total, Clock::time_point now) const;

  // The reader asks to cancel: cancels the watched activity, once; true when it did.
  bool Cancel();
  bool cancelling() const { return cancelling_; }
  Activity* watched() const { return watched_; }

 private:
  std::chrono::milliseconds showAfter_;
  Activity* watched_ = nullptr;
  Clock::time_point since_;
  bool cancelling_ = false;
};

}  // namespace pagewick
