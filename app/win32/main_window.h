// MainWindow on the Win32 API: draws the controls of shell/main_window.h and applies its
// placeholder and focus rules on the edit box's focus notifications. A fixed frame of 303 x 63
// outer pixels, centred on the primary screen, with system menu and close box only, the
// button-face background and the program's icon. Controls get the identifiers of controls.h in
// creation order. Book has a client edge and the default GUI font, scrolls sideways, hides its
// selection while unfocused and takes as much text as a single-line edit box can hold. The
// buttons' font is the table's at height -13, weight 400, default character set, output and
// clipping precision, proof quality and default pitch (the font mapper substitutes where it is
// missing).
//
// Focus: when the window itself gets the focus and no control is remembered, the focus rule
// chooses (all four carry tab order 0, so bxwx wins). On deactivation the control with the focus
// is remembered and gets it back on activation.
//
// Every button starts its handler through shell/main_window.h's StartHandler, whatever brought
// the press (a click, a key, a posted BM_CLICK or WM_COMMAND), so none starts while a page fetch
// or a download waits; a close request does nothing then either.
//
// Closing the window destroys it and posts WM_QUIT. The object outlives its window: Book's text
// reads as what the box last held.
#pragma once

#include <windows.h>

#include "shell/main_window.h"
#include "shell/window_desk.h"
#include "text/text.h"

namespace pagewick::win32 {

class MainWindow : public BookSource {
 public:
  explicit MainWindow(ButtonHandlers handlers = ButtonHandlers::SiteSearches());
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Creates the window and its controls and shows it; false when the window cannot be made.
  bool Create(HINSTANCE instance, int showCommand = SW_SHOWNORMAL);

  HWND handle() const { return window_; }
  HWND control(int id) const;

  // What Book shows now (what it last held once the window is gone); writing replaces it all
  // and raises no focus event.
  Text BookText() const override;
  void SetBookText(const Text& text);

 private:
  static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void OnCommand(int id, int notification);
  void BookGotFocus();
  void BookLostFocus();
  HWND ChosenFocusControl() const;

  ButtonHandlers handlers_;
  HWND window_ = nullptr;
  HWND controls_[kControlCount] = {};  // in creation order
  HWND rememberedFocus_ = nullptr;
  HFONT buttonFont_ = nullptr;
  Text lastBookText_;
  bool quitWhenDestroyed_ = true;  // not when the object itself takes the window down
};

}  // namespace pagewick::win32
