// The progress window of the Windows program and its display of network waits, on the Win32
// API. When the window shows, what it says and what a cancel does are the rules of
// shell/progress.h; here it is a small window owned by MainWindow with the two lines of words,
// a bar that fills when the total is known (and runs when it is not) and a "取消" button. The
// button, Escape and the close box cancel. While it shows, MainWindow is disabled, as behind a
// modal dialog, and input meant for any other window is dropped; before it shows, only painting and
// the system's own messages are handled and input waits in the queue. Nothing the reader does
// starts a handler from inside a page fetch or a download.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>

#include "net/activity.h"
#include "shell/progress.h"

namespace pagewick::win32 {

inline constexpr char kProgressWindowClass[] = "PagewickProgress";
// The controls of the progress window.
inline constexpr int kProgressWhatId = 201;
inline constexpr int kProgressAmountId = 202;
// The cancel button is IDCANCEL.

class ProgressDisplay : public ActivityDisplay {
 public:
  explicit ProgressDisplay(HWND owner);
  ~ProgressDisplay() override;
  ProgressDisplay(const ProgressDisplay&) = delete;
  ProgressDisplay& operator=(const ProgressDisplay&) = delete;

  void Waiting(Activity* activity, int64_t received, int64_t total) override;
  void Ended(const Activity& activity) override;

  // The progress window once it has been needed; nullptr before.
  HWND window() const { return window_; }

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  bool Create();
  void Show(int64_t received, int64_t total, ProgressRules::Clock::time_point now);
  void Hide();
  void Cancel();
  void Pump();
  void PaintBar(HDC dc);

  HWND owner_;
  HWND window_ = nullptr;
  ProgressRules progress_;
  int64_t received_ = 0;
  int64_t total_ = -1;
  bool ownerDisabled_ = false;
};

}  // namespace pagewick::win32
