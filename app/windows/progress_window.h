// The progress window of the Windows program and its display of network waits, on the Win32
// API: the same as the Qt program's (app/progress_window.h).
//
// A wait of one activity that has lasted kShowProgressAfterMs shows a small window owned by
// MainWindow: what the click waits for ("正在下载：<file name>"), ProgressAmount's words, a bar
// that fills when the total is known (and runs when it is not) and a "取消" button; the button,
// Escape and the close box cancel the activity, and the window then says "正在取消…" until the
// wait has ended. While it shows, MainWindow is disabled, as behind a modal dialog, and input
// meant for any other window is dropped; before it shows, only painting and the system's own
// messages are handled and input waits in the queue. Nothing the reader does starts a handler
// from inside a page fetch or a download.
#pragma once

#include <windows.h>

#include <chrono>
#include <cstdint>

#include "net/activity.h"

namespace pagewick::win32 {

inline constexpr int kShowProgressAfterMs = 500;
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
  void Show(const Text& what, int64_t received, int64_t total, double seconds);
  void Hide();
  void Cancel();
  void Pump();
  void PaintBar(HDC dc);

  HWND owner_;
  HWND window_ = nullptr;
  Activity* watched_ = nullptr;
  std::chrono::steady_clock::time_point since_;
  int64_t received_ = 0;
  int64_t total_ = -1;
  bool cancelling_ = false;
  bool ownerDisabled_ = false;
};

}  // namespace pagewick::win32
