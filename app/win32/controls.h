// The Win32 window's names that other programs may look for: the window class and caption,
// and the control identifiers. The test driver finds the window and its controls by them.
#pragma once

#include "shell/main_window.h"

namespace pagewick::win32 {

inline constexpr char kMainWindowClass[] = "PagewickMainWindow";
inline constexpr const char* kMainWindowCaption = kWindowTitle;

// Control identifiers, in creation order. None is IDOK (1) or IDCANCEL (2), so Enter and Escape
// reach no control through the dialog keyboard handling.
// The control at index i of shell/main_window.h's table has the identifier ControlId(i).
constexpr int ControlId(int index) { return 101 + index; }
inline constexpr int kBxwx1Id = ControlId(0);
inline constexpr int kBookId = ControlId(1);
inline constexpr int kFeikuId = ControlId(2);
inline constexpr int kBxwxId = ControlId(3);

}  // namespace pagewick::win32
