/*
 * Shows a small owned popup during a long wait, with the waiting words, an amount line, a drawn
 * bar and a cancel button, while ProgressRules decides when it appears, what it says and when it
 * goes. Each Waiting call may show or refresh the popup and then pumps messages. While the popup
 * is shown, the owner is disabled, input meant for other windows is dropped, and Escape, the
 * button and the close box all become Cancel. Ended hides it and enables the owner again; the
 * window is made on first need and kept until the object is destroyed.
 */
#include "app/win32/progress_window.h"

#include <optional>

#include "app/win32/window_class.h"
#include "shell/main_window.h"

namespace pagewick::win32 {
namespace {

using Clock = std::chrono::steady_clock;

// Outer size of the popup; the child rectangles in Create lie inside it.
constexpr int kWidth = 380;
constexpr int kHeight = 150;
// Client rectangle of the bar, between the two text lines; Show invalidates only this area, and
// PaintBar draws inside its sunken edge.
constexpr RECT kBar = {12, 36, 352, 54};

// Keyboard, client-area mouse and non-client mouse messages: the ones Pump drops when they are
// meant for another window.
bool IsInput(UINT message) {
  return (message >= WM_KEYFIRST && message <= WM_KEYLAST) ||
         (message >= WM_MOUSEFIRST && message <= WM_MOUSELAST) ||
         (message >= WM_NCMOUSEMOVE && message <= WM_NCXBUTTONDBLCLK);
}

// Makes one visible child with the stock GUI font, identified by id so that SetDlgItemTextA and
// GetDlgItem can find it.
HWND Child(HWND parent, const char* windowClass, const Text& text, DWORD style, int id,
           RECT place) {
  HWND control = CreateWindowExA(
      0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, place.left, place.top,
      place.right - place.left, place.bottom - place.top, parent,
      reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), nullptr);
  SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)),
               TRUE);
  return control;
}

}  // namespace

ProgressDisplay::ProgressDisplay(HWND owner) : owner_(owner) {}

ProgressDisplay::~ProgressDisplay() {
  // Hide comes first, so the owner is enabled again before the popup is destroyed.
  Hide();
  if (window_ != nullptr) DestroyWindow(window_);
}

bool ProgressDisplay::Create() {
  HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterWindowClass(instance, kProgressWindowClass, &Procedure)) return false;
  RECT owner{};
  // Without an owner, or without its rectangle, the popup centres on the primary screen.
  if (owner_ == nullptr || !GetWindowRect(owner_, &owner)) {
    owner = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  }
  // Centred on the owner's rectangle: an owner spanning 0 to 303 across gives a left of (0 + 303 -
  // 380) / 2 = -38.
  const int left = (owner.left + owner.right - kWidth) / 2;
  const int top = (owner.top + owner.bottom - kHeight) / 2;
  // As a popup owned by owner_ it stays above the main window; this is passed as the create
  // parameter for Procedure.
  window_ = CreateWindowExA(WS_EX_DLGMODALFRAME, kProgressWindowClass, kWindowTitle,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU, left, top, kWidth, kHeight, owner_,
                            nullptr, instance, this);
  if (window_ == nullptr) return false;
  Child(window_, "STATIC", Text(), SS_LEFT | SS_NOPREFIX, kProgressWhatId, {12, 10, 352, 30});
  Child(window_, "STATIC", Text(), SS_LEFT | SS_NOPREFIX, kProgressAmountId, {12, 60, 352, 78});
  Child(window_, "BUTTON", CancelCaption(), WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL,
        {272, 84, 352, 108});
  return true;
}

void ProgressDisplay::Waiting(Activity* activity, int64_t received, int64_t total) {
  const auto now = Clock::now();
  // A window already showing speaks for an inner wait at once, so that 取消 and the words
  // belong to the same wait.
  const bool shown = window_ != nullptr && IsWindowVisible(window_);
  // The rules say when the window is due; a null activity only refreshes the window when the rules
  // bring it up.
  if (progress_.Waiting(activity, now) || (shown && activity != nullptr)) {
    Show(received, total, now);
  }
  // Pumped on every call, shown or not, so painting goes on during the wait.
  Pump();
}

void ProgressDisplay::Ended(const Activity& activity) {
  if (progress_.Ended(activity)) Hide();
}

void ProgressDisplay::Show(int64_t received, int64_t total, ProgressRules::Clock::time_point now) {
  if (window_ == nullptr && !Create()) return;
  // Read before anything changes, so only the first Show of a wait disables the owner and moves
  // the focus.
  const bool opening = !IsWindowVisible(window_);
  received_ = received;
  total_ = total;
  SetDlgItemTextA(window_, kProgressWhatId, progress_.What().c_str());
  SetDlgItemTextA(window_, kProgressAmountId, progress_.Amount(received, total, now).c_str());
  InvalidateRect(window_, &kBar, FALSE);
  // Greyed only while the watched wait is being cancelled: an earlier or outer wait's cancel
  // leaves the next one's button live.
  EnableWindow(GetDlgItem(window_, IDCANCEL), progress_.cancelling() ? FALSE : TRUE);
  if (opening) {
    // The owner is disabled only if it was enabled, and ownerDisabled_ records that, so Hide never
    // enables an owner that this object did not disable.
    if (owner_ != nullptr && IsWindowEnabled(owner_)) {
      EnableWindow(owner_, FALSE);
      ownerDisabled_ = true;
    }
    ShowWindow(window_, SW_SHOWNORMAL);
    SetFocus(GetDlgItem(window_, IDCANCEL));
  }
}

void ProgressDisplay::Hide() {
  if (ownerDisabled_) {
    EnableWindow(owner_, TRUE);
    ownerDisabled_ = false;
  }
  if (window_ != nullptr && IsWindowVisible(window_)) ShowWindow(window_, SW_HIDE);
}

void ProgressDisplay::Cancel() {
  // Only a cancel that the rules accept changes the words and greys the button; a repeated press
  // does nothing.
  if (!progress_.Cancel()) return;
  SetDlgItemTextA(window_, kProgressWhatId, CancellingWords().c_str());
  EnableWindow(GetDlgItem(window_, IDCANCEL), FALSE);
}

void ProgressDisplay::Pump() {
  MSG message;
  // While the window is hidden, at most 64 paint messages are handled per call, so the call always
  // returns.
  if (window_ == nullptr || !IsWindowVisible(window_)) {
    // Painting only (sent messages are handled by the peek itself); input waits in the queue.
    for (int round = 0;
         round < 64 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT); ++round) {
      DispatchMessageW(&message);
    }
    return;
  }
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    // The peek has removed WM_QUIT, so it is posted again to reach the main loop after the wait.
    if (message.message == WM_QUIT) {  // for the main loop, after the wait
      PostQuitMessage(static_cast<int>(message.wParam));
      return;
    }
    // The popup and any of its children count as ours; a message with no window does not.
    const bool ours = message.hwnd == window_ || IsChild(window_, message.hwnd);
    if (IsInput(message.message) && !ours) continue;  // meant for another window: dropped
    // Escape in the popup cancels instead of reaching the focused button.
    if (ours && message.message == WM_KEYDOWN && message.wParam == VK_ESCAPE) {
      Cancel();
      continue;
    }
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void ProgressDisplay::PaintBar(HDC dc) {
  RECT frame = kBar;
  DrawEdge(dc, &frame, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
  FillRect(dc, &frame, GetSysColorBrush(COLOR_WINDOW));
  RECT filled = frame;
  const int width = frame.right - frame.left;
  // With a known total, ProgressBarFilled gives the filled width in pixels of the inner width.
  if (const std::optional<int> part = ProgressBarFilled(received_, total_, width)) {
    filled.right = frame.left + *part;
  } else {  // how much is to come is unknown: a block runs to and fro
    // With an unknown total, a block a fifth of the width moves one pixel per 20 ms and bounces;
    // for an inner width of 336, the block is 67 and the span 538, so tick 300 gives at 300, which
    // is above 269 and becomes 538 - 300 = 238.
    const int block = width / 5;
    const auto tick =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count() /
        20;
    const int span = 2 * (width - block);
    int at = static_cast<int>(tick % span);
    if (at > width - block) at = span - at;
    filled.left = frame.left + at;
    filled.right = filled.left + block;
  }
  FillRect(dc, &filled, GetSysColorBrush(COLOR_HIGHLIGHT));
}

LRESULT CALLBACK ProgressDisplay::Procedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<CREATESTRUCTA*>(lParam);
    // Only the user data is set here; window_ comes from the result of CreateWindowExA.
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<ProgressDisplay*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self != nullptr) {
    switch (message) {
      case WM_COMMAND:
        // The click of the cancel button.
        if (LOWORD(wParam) == IDCANCEL) self->Cancel();
        return 0;
      case WM_CLOSE:
        self->Cancel();  // the window stays until the wait has ended
        return 0;
      case WM_PAINT: {
        PAINTSTRUCT paint;
        // BeginPaint validates the update region; only the bar is drawn here, since the children
        // paint themselves.
        HDC dc = BeginPaint(window, &paint);
        self->PaintBar(dc);
        EndPaint(window, &paint);
        return 0;
      }
      default:
        break;
    }
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace pagewick::win32
