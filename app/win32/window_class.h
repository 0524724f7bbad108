// The program's own window classes: an arrow cursor and the button-face background, with the
// program's icon (resource iconId, large and small) where one is given.
#pragma once

#include <windows.h>

namespace pagewick::win32 {

// Registers the class once; true when it is (or already was) registered.
bool RegisterWindowClass(HINSTANCE instance, const char* name, WNDPROC procedure, int iconId = 0);

}  // namespace pagewick::win32
