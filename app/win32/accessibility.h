// What a screen reader hears on Windows: the spoken names and descriptions of shell/'s table, as
// on every toolkit. A button's name holds its caption, the two 笔下文学 buttons are told apart
// (results-table search, form search), and Book has a name of its own besides the placeholder it
// shows; the window's description tells what the program does. Nothing of it shows on screen.
//
// Each window answers WM_GETOBJECT for its client object (OBJID_CLIENT) with the system's
// standard accessible object for it (oleacc's CreateStdAccessibleObject), wrapped so that the
// name and the description come from the table; role, state, value, places, focus and default
// action stay the standard object's. A screen reader gets it through AccessibleObjectFromWindow,
// and UI Automation clients through the system's MSAA proxy. oleacc is loaded from the system
// folder on the first such question.
//
//   window.Create(...) calls GiveSpokenNames(handle, controls) once the controls exist.
#pragma once

#include <windows.h>

#include "shell/main_window.h"

namespace pagewick::win32 {

// controls: the window's controls in the table's creation order. Each window keeps its texts
// until it is destroyed.
void GiveSpokenNames(HWND window, const HWND (&controls)[kControlCount]);

}  // namespace pagewick::win32
