// Start-up and end of the Windows program.
//
// RunPagewick, in this order: makes libraries load from the system folder only; fixes the run
// directory and makes it current; runs StartupRoutine; creates MainWindow with its controls and
// shows it; runs the message loop until the window has been closed (WM_QUIT); then ExitHook
// (sites/handlers.h) runs once and the result is 0.
// When the run directory cannot be made current (its name has a character that code page 936
// lacks, so no book could be saved there) or the window cannot be created, an error box says
// so and the result is 1; ExitHook does not run then.
#pragma once

#include <windows.h>

namespace pagewick::win32 {

int RunPagewick(HINSTANCE instance, int showCommand);

}  // namespace pagewick::win32
