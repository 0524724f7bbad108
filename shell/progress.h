// The progress window's rules, the same under every toolkit: when it shows, what it says, and
// what a cancel does. The toolkit adapters (app/qt/progress_window.h,
// app/win32/progress_window.h) draw the window, pump the events and hold input back.
//
// A wait of the same activity that has lasted kShowProgressAfter shows the window; it goes when
// that activity ends. It says what the click waits for ("正在下载：<file name>"), how much has
// come (ProgressAmount's words) and has a "取消" button. The button, Escape and the close box
// cancel the activity once; the window then says "正在取消…" until the wait has ended.
//
// Waits nest (a search started from the request routine's event pump waits inside another
// one's): each activity keeps its own state (since when it waits, whether it is being
// cancelled), the window speaks of the innermost, and when that one ends the outer one is as it
// was: its time goes on from its own start and its cancel, if asked for, stands. A later wait
// starts without a cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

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

  // One slice of a wait for activity (nullptr: none, which changes nothing) at now; true when
  // the window is to show (or stay) with the words below. An activity not yet known is the
  // innermost one: it starts its own clock.
  bool Waiting(Activity* activity, Clock::time_point now);
  // The activity has ended and is forgotten; true when it was the one watched (the window goes;
  // the next wait of the outer one brings it back, with the outer one's words).
  bool Ended(const Activity& activity);

  // What the window says the innermost wait is for, and how much has come by now.
  Text What() const;
  Text Amount(int64_t received, int64_t total, Clock::time_point now) const;

  // The reader asks to cancel: cancels the watched activity, once; true when it did.
  bool Cancel();
  bool cancelling() const { return !waits_.empty() && waits_.back().cancelling; }
  Activity* watched() const { return waits_.empty() ? nullptr : waits_.back().activity; }

 private:
  struct Wait {
    Activity* activity;
    Clock::time_point since;
    bool cancelling = false;
  };
  std::chrono::milliseconds showAfter_;
  std::vector<Wait> waits_;  // outermost first; the last one is watched
};

}  // namespace pagewick
