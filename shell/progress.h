// The progress window's rules, the same under every toolkit: when it shows, what it says, and
// what a cancel does. The toolkit adapters (app/qt/progress_window.h,
// app/win32/progress_window.h) draw the window, pump the events and hold input back.
//
// A wait of the same activity that has lasted kShowProgressAfter shows the window; it goes when
// that activity ends. It says what the click waits for ("正在下载：<file name>"), how much has
// come (ProgressAmount's words) with a bar (ProgressBarFilled) and has a "取消" button. The button,
// Escape and the close box cancel the activity once; the window then says "正在取消…" until the
// wait has ended.
//
// Waits nest (a search started from the request routine's event pump waits inside another
// one's): each activity keeps its own state (since when it waits, whether it is being
// cancelled), the window speaks of the innermost, and when that one ends the outer one is as it
// was: its time goes on from its own start and its cancel, if asked for, stands. A later wait
// starts without a cancel.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "net/activity.h"

namespace pagewick {

inline constexpr std::chrono::milliseconds kShowProgressAfter{500};

const Text& CancelCaption();    // "取消"
const Text& CancellingWords();  // "正在取消…"

// How the window words the amount of a wait, in GBK: whole bytes below a kilobyte, else one
// decimal; the total (when known, 0 or more) and the speed (after a second) only when known.
//   ProgressAmount(29, -1, 0.5) == "已接收 29 字节"
//   ProgressAmount(1258291, 16777216, 2) == "已接收 1.2 MB，共 16.0 MB，每秒 614.4 KB"
Text ProgressAmount(int64_t received, int64_t total, double seconds);

// How much of a bar of `length` units is filled: received of total, rounded down, never past
// the end; nothing when the total is unknown or 0 (the bar then runs to and fro).
//   ProgressBarFilled(1, 4, 1000) == 250    ProgressBarFilled(9, 4, 80) == 80
//   ProgressBarFilled(9, -1, 80) == std::nullopt
std::optional<int> ProgressBarFilled(int64_t received, int64_t total, int length);

class ProgressRules {
 public:
  using Clock = std::chrono::steady_clock;

  explicit ProgressRules(std::chrono::milliseconds showAfter = kShowProgressAfter)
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
