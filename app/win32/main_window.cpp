/*
 * Builds the Win32 main window from the shell's control table and routes its messages back to the
 * shell's rules. Create registers the class and centres the frame, then makes each control in
 * table order with identifier ControlId(i), sets the fonts and gives the spoken names. Procedure
 * binds the object to its window at WM_NCCREATE and hands every later message to Handle. Button
 * clicks go through StartHandler, Book's focus notifications go through the placeholder rules, and
 * the focus is remembered across deactivation. WM_DESTROY saves Book's text and clears every
 * handle, so the object stays usable after its window is gone.
 */
#include "app/win32/main_window.h"

#include <array>
#include <string>

#include "app/win32/accessibility.h"
#include "app/win32/controls.h"
#include "app/win32/window_class.h"

namespace pagewick::win32 {
namespace {

// Resource id of the program's icon, passed to RegisterWindowClass.
constexpr int kIconId = 1;

constexpr DWORD kButtonStyle =
    WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON | BS_CENTER | BS_VCENTER | BS_MULTILINE;
// No ES_NOHIDESEL: the selection is hidden while the box does not have the focus.
constexpr DWORD kBookStyle = WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_LEFT | ES_AUTOHSCROLL;

// Reads a window's ANSI text; a length of 0, a missing window or a failed read gives an empty
// Text. The buffer leaves room for the terminating null, which resize then trims.
Text WindowText(HWND window) {
  const int length = GetWindowTextLengthA(window);
  if (length <= 0) return Text();
  std::string text(static_cast<size_t>(length) + 1, '\0');
  const int got = GetWindowTextA(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(got < 0 ? 0 : got));
  return Text(std::move(text));
}

}  // namespace

MainWindow::MainWindow(ButtonHandlers handlers) : handlers_(std::move(handlers)) {}

// The flag is cleared first so that the WM_DESTROY caused by this DestroyWindow posts no WM_QUIT;
// the font is deleted after the controls that use it.
MainWindow::~MainWindow() {
  quitWhenDestroyed_ = false;
  if (window_ != nullptr) DestroyWindow(window_);
  if (buttonFont_ != nullptr) DeleteObject(buttonFont_);
}

bool MainWindow::Create(HINSTANCE instance, int showCommand) {
  if (!RegisterWindowClass(instance, kMainWindowClass, &MainWindow::Procedure, kIconId))
    return false;
  const int left = CentredOffset(GetSystemMetrics(SM_CXSCREEN), kWindowOuterWidth);
  const int top = CentredOffset(GetSystemMetrics(SM_CYSCREEN), kWindowOuterHeight);
  // Fixed frame, caption with system menu and close box; no minimise or maximise box.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
  // this travels as the create parameter; Procedure stores it at WM_NCCREATE, so window_ is
  // already set before CreateWindowExA returns.
  window_ =
      CreateWindowExA(WS_EX_CONTROLPARENT, kMainWindowClass, kWindowTitle, style, left, top,
                      kWindowOuterWidth, kWindowOuterHeight, nullptr, nullptr, instance, this);
  if (window_ == nullptr) return false;
  SendMessageA(window_, WM_SETFONT, reinterpret_cast<WPARAM>(GetStockObject(DEFAULT_GUI_FONT)), 0);

  // A negative height asks for a character height of kButtonFontPixels pixels; if the font cannot
  // be made, the buttons fall back to the stock GUI font below.
  buttonFont_ = CreateFontA(-kButtonFontPixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                            DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, PROOF_QUALITY,
                            DEFAULT_PITCH, ButtonFontName().c_str());
  for (int i = 0; i < kControlCount; ++i) {
    const Control& layout = Controls()[i];
    const ControlPlace& place = layout.place;
    // Buttons get kButtonStyle and no edge, while the edit box gets kBookStyle and a client edge;
    // the control identifier is passed in the HMENU argument.
    controls_[i] = CreateWindowExA(
        layout.isButton ? 0 : WS_EX_CLIENTEDGE, layout.isButton ? "BUTTON" : "EDIT",
        layout.caption.c_str(), layout.isButton ? kButtonStyle : kBookStyle, place.left, place.top,
        place.width, place.height, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlId(i))), instance, nullptr);
    if (controls_[i] == nullptr) {
      // No quit request: the caller still has to tell the reader, in a box that would end at
      // once with one waiting.
      quitWhenDestroyed_ = false;
      DestroyWindow(window_);
      // Set back so that a later window made by this object posts its quit again.
      quitWhenDestroyed_ = true;
      return false;
    }
    const bool isBook = !layout.isButton;
    HGDIOBJ font =
        isBook || buttonFont_ == nullptr ? GetStockObject(DEFAULT_GUI_FONT) : buttonFont_;
    SendMessageA(controls_[i], WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (isBook) SendMessageA(controls_[i], EM_SETLIMITTEXT, 0, 0);  // the largest a box holds
  }
  // Called only after every control exists, since GiveSpokenNames walks all kControlCount handles.
  GiveSpokenNames(window_, controls_);
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  return true;
}

HWND MainWindow::control(int id) const {
  // Identifiers are 101 plus the index, so kBookId (102) maps to index 1; an id outside the table,
  // or any id once the window is gone, gives nullptr.
  const int index = id - ControlId(0);
  return index >= 0 && index < kControlCount ? controls_[index] : nullptr;
}

Text MainWindow::BookText() const {
  HWND book = control(kBookId);
  // Once WM_DESTROY has cleared the handles, the text saved at that point is read instead.
  return book != nullptr ? WindowText(book) : lastBookText_;
}

void MainWindow::SetBookText(const Text& text) {
  HWND book = control(kBookId);
  if (book != nullptr) {
    // Writing the text raises no EN_SETFOCUS or EN_KILLFOCUS, so no placeholder rule runs on a
    // write.
    SetWindowTextA(book, text.c_str());
  } else {
    lastBookText_ = text;
  }
}

LRESULT CALLBACK MainWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // WM_NCCREATE carries lpCreateParams; messages that come before it find no user data and get the
  // default handling.
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(GetWindowLongPtrA(window, GWLP_USERDATA));
  if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      // lParam is the control's handle; commands with lParam 0 are ignored.
      if (lParam != 0) OnCommand(LOWORD(wParam), HIWORD(wParam));
      return 0;
    case WM_ACTIVATE:
      // On deactivation the focused child is kept; on activation the window takes the focus
      // itself, and the WM_SETFOCUS case then hands it on.
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        if (focus != nullptr && IsChild(window_, focus)) rememberedFocus_ = focus;
      } else if (HIWORD(wParam) == 0) {  // not minimised
        SetFocus(window_);
      }
      return 0;
    case WM_SETFOCUS: {
      // A remembered control that has since been destroyed is not reused; the focus rule chooses
      // instead.
      HWND target = rememberedFocus_ != nullptr && IsWindow(rememberedFocus_)
                        ? rememberedFocus_
                        : ChosenFocusControl();
      if (target != nullptr) SetFocus(target);
      return 0;
    }
    case WM_CLOSE:
      // Dropped while a page fetch or a download waits, as by a disabled window (a posted
      // WM_CLOSE or SC_CLOSE reaches it even so); else the window goes.
      if (MayCloseWindow()) DestroyWindow(window_);
      return 0;
    case WM_DESTROY: {
      HWND window = window_;
      // The children still exist during WM_DESTROY, so Book's text can be read here before the
      // handles are dropped.
      lastBookText_ = WindowText(control(kBookId));
      for (HWND& c : controls_) c = nullptr;
      rememberedFocus_ = nullptr;
      window_ = nullptr;
      // With the user data cleared, later messages such as WM_NCDESTROY find no object in
      // Procedure and get DefWindowProcA.
      SetWindowLongPtrA(window, GWLP_USERDATA, 0);
      if (quitWhenDestroyed_) PostQuitMessage(0);
      return 0;
    }
    default:
      return DefWindowProcA(window_, message, wParam, lParam);
  }
}

void MainWindow::OnCommand(int id, int notification) {
  // Book sends EN_ notifications, so it is handled before the BN_CLICKED path.
  if (id == kBookId) {
    if (notification == EN_SETFOCUS) BookGotFocus();
    if (notification == EN_KILLFOCUS) BookLostFocus();
    return;
  }
  const int index = id - ControlId(0);
  if (notification != BN_CLICKED || index < 0 || index >= kControlCount) return;
  // handler points to a ButtonHandlers member; a table entry without one does nothing.
  const auto handler = Controls()[index].handler;
  // A click, a key, a posted BM_CLICK (a screen reader's Invoke) or WM_COMMAND all come here;
  // while a page fetch or a download waits the shell drops the press.
  if (handler != nullptr) StartHandler(handlers_.*handler);
}

void MainWindow::BookGotFocus() {
  // The rule returns a text only when Book must change; otherwise Book is left untouched.
  if (const auto text = BookTextOnFocusGained(BookText())) SetBookText(*text);
}

void MainWindow::BookLostFocus() {
  if (const auto text = BookTextOnFocusLost(BookText())) SetBookText(*text);
}

HWND MainWindow::ChosenFocusControl() const {
  std::array<FocusCandidate, kControlCount> candidates;
  for (int i = 0; i < kControlCount; ++i) {
    HWND c = controls_[i];
    // A control that is gone is no candidate.
    const auto style = c != nullptr ? static_cast<DWORD>(GetWindowLongPtrA(c, GWL_STYLE)) : 0;
    candidates[i] = FocusCandidate{(style & WS_VISIBLE) != 0, (style & WS_DISABLED) == 0,
                                   (style & WS_TABSTOP) != 0, Controls()[i].tabOrder};
  }
  const int chosen = ChooseFocusControl(candidates);
  // A negative choice means no control qualifies, and the focus stays on the window itself.
  return chosen >= 0 ? controls_[chosen] : nullptr;
}

}  // namespace pagewick::win32
