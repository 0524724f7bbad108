// MainWindow on the Win32 API, under a real window system: its frame, controls, fonts, the
// placeholder and focus rules, and what closing leaves behind. The test program carries the
// program's resources, manifest included, so the controls here are those the program gets:
// Common Controls 6.
#include <gtest/gtest.h>
#include <windows.h>

#include <commctrl.h>  // after windows.h

#include <string>
#include <vector>

#include "app/win32/controls.h"
#include "app/win32/main_window.h"
#include "app/win32/message_loop.h"
#include "text/gbk.h"

namespace pagewick::win32 {
namespace {

// Reads the caption through the ANSI call into a 256-byte buffer, so longer text comes back cut,
// and converts it from the program's text to UTF-8 for comparison.
std::string Utf8Of(HWND window) {
  char text[256] = {};
  GetWindowTextA(window, text, sizeof text);
  return TextToUtf8(Text(text));
}

// Hands each waiting message of this thread to DeliverMessage until the queue is empty, removing a
// WM_QUIT without delivering it so a quit request cannot carry over into later steps.
void Drain() {
  MSG message;
  while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    if (message.message != WM_QUIT) DeliverMessage(message);
  }
}

class WindowTest : public ::testing::Test {
 protected:
  // The handlers only record clicks, so a button press runs no search. The window is given to
  // SetDialogWindow and brought to the foreground before the drain, because the focus tests need
  // it active with its start-up messages already delivered.
  void SetUp() override {
    ButtonHandlers handlers;
    handlers.feiku = [this] { Record("feiku"); };
    handlers.bxwx = [this] { Record("bxwx"); };
    handlers.bxwx1 = [this] { Record("bxwx1"); };
    window_ = std::make_unique<MainWindow>(handlers);
    ASSERT_TRUE(window_->Create(GetModuleHandleA(nullptr)));
    SetDialogWindow(window_->handle());
    SetForegroundWindow(window_->handle());
    Drain();
  }
  // SetDialogWindow is cleared before the window is destroyed, and the messages that destruction
  // leaves are then drained.
  void TearDown() override {
    SetDialogWindow(nullptr);
    window_.reset();
    Drain();
  }
  // Reads the book text at the moment the handler runs, so an entry such as "feiku:请输入小说名字" shows
  // what the box held when the click arrived.
  void Record(const char* button) {
    clicks_.push_back(std::string(button) + ":" + TextToUtf8(window_->BookText()));
  }
  HWND Control(int id) const { return window_->control(id); }
  std::string Book() const { return TextToUtf8(window_->BookText()); }
  void SetBook(const char* utf8) { window_->SetBookText(TextFromUtf8(utf8)); }

  std::unique_ptr<MainWindow> window_;
  std::vector<std::string> clicks_;
};

// Centring uses integer division: on a 1920 by 1080 screen, left is (1920 - 303) / 2 = 808 and top
// is (1080 - 63) / 2 = 508.
TEST_F(WindowTest, FixedFrameOf303By63CentredWithCloseBoxOnly) {
  HWND main = window_->handle();
  RECT frame{};
  GetWindowRect(main, &frame);
  EXPECT_EQ(frame.right - frame.left, 303);
  EXPECT_EQ(frame.bottom - frame.top, 63);
  EXPECT_EQ(frame.left, (GetSystemMetrics(SM_CXSCREEN) - 303) / 2);
  EXPECT_EQ(frame.top, (GetSystemMetrics(SM_CYSCREEN) - 63) / 2);
  const auto style = static_cast<DWORD>(GetWindowLongPtrA(main, GWL_STYLE));
  EXPECT_EQ(style & WS_CAPTION, static_cast<DWORD>(WS_CAPTION));
  EXPECT_TRUE(style & WS_SYSMENU);
  EXPECT_FALSE(style & (WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX));
  EXPECT_EQ(Utf8Of(main), "Pagewick");
  // A class brush given as a system colour index plus one, so the background follows the
  // button-face colour.
  EXPECT_EQ(GetClassLongPtrA(main, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  EXPECT_NE(GetClassLongPtrA(main, GCLP_HICON), 0u);
}

// The later bxwx1 button is created first, so the stacking order and the Tab order start with it,
// although it sits rightmost.
TEST_F(WindowTest, FourControlsInCreationOrderWithTheirPlacesAndStyles) {
  struct Expected {
    int id;
    const char* windowClass;
    const char* text;
    RECT place;  // left, top, right, bottom in the client area
  };
  const Expected expected[] = {
      {kBxwx1Id, "Button", "笔下文学", {232, 7, 292, 33}},
      {kBookId, "Edit", "请输入小说名字", {8, 8, 98, 32}},
      {kFeikuId, "Button", "飞库网", {103, 8, 163, 34}},
      {kBxwxId, "Button", "笔下文学", {168, 8, 228, 34}},
  };
  // Walking GW_CHILD and then GW_HWNDNEXT follows the stacking order. The null check after the
  // loop proves there are exactly four children.
  HWND child = GetWindow(window_->handle(), GW_CHILD);
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.id);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(GetDlgCtrlID(child), e.id);  // creation order is the stacking order
    char windowClass[32] = {};
    GetClassNameA(child, windowClass, sizeof windowClass);
    EXPECT_EQ(lstrcmpiA(windowClass, e.windowClass), 0) << windowClass;
    EXPECT_EQ(Utf8Of(child), e.text);
    RECT place{};
    GetWindowRect(child, &place);
    // Passing the RECT as two points maps both corners from screen coordinates into the main
    // window's client area.
    MapWindowPoints(HWND_DESKTOP, window_->handle(), reinterpret_cast<POINT*>(&place), 2);
    EXPECT_EQ(place.left, e.place.left);
    EXPECT_EQ(place.top, e.place.top);
    EXPECT_EQ(place.right, e.place.right);
    EXPECT_EQ(place.bottom, e.place.bottom);
    const auto style = static_cast<DWORD>(GetWindowLongPtrA(child, GWL_STYLE));
    EXPECT_TRUE(style & WS_TABSTOP);
    EXPECT_TRUE(IsWindowVisible(child));
    EXPECT_TRUE(IsWindowEnabled(child));
    if (e.id == kBookId) {
      EXPECT_TRUE(GetWindowLongPtrA(child, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
      EXPECT_TRUE(style & ES_AUTOHSCROLL);
      EXPECT_FALSE(style & (ES_MULTILINE | ES_NOHIDESEL | ES_READONLY | ES_PASSWORD | ES_UPPERCASE |
                            ES_LOWERCASE | ES_CENTER | ES_RIGHT));
      // An edit control's default limit is 30000 characters, so a larger value shows the limit was
      // raised.
      EXPECT_GT(SendMessageA(child, EM_GETLIMITTEXT, 0, 0), 30000);  // beyond the default
    } else {
      // BS_PUSHBUTTON rather than BS_DEFPUSHBUTTON, so no button is the default one.
      EXPECT_EQ(style & BS_TYPEMASK, static_cast<DWORD>(BS_PUSHBUTTON));  // never the default
      EXPECT_EQ(style & (BS_CENTER | BS_VCENTER), static_cast<DWORD>(BS_CENTER | BS_VCENTER));
      EXPECT_TRUE(style & BS_MULTILINE);
    }
    child = GetWindow(child, GW_HWNDNEXT);
  }
  EXPECT_EQ(child, nullptr);
}

TEST_F(WindowTest, ButtonsUseTheNamedFaceAndBookTheDefaultGuiFont) {
  for (int id : {kBxwx1Id, kFeikuId, kBxwxId}) {
    SCOPED_TRACE(id);
    auto font = reinterpret_cast<HFONT>(SendMessageA(Control(id), WM_GETFONT, 0, 0));
    LOGFONTA made{};
    ASSERT_EQ(GetObjectA(font, sizeof made, &made), static_cast<int>(sizeof made));
    // A negative height asks for a character height of 13 pixels, not a cell height.
    EXPECT_EQ(made.lfHeight, -13);
    EXPECT_EQ(made.lfWeight, 400);
    EXPECT_FALSE(made.lfItalic || made.lfUnderline || made.lfStrikeOut);
    EXPECT_EQ(made.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(made.lfOutPrecision, OUT_DEFAULT_PRECIS);
    EXPECT_EQ(made.lfClipPrecision, CLIP_DEFAULT_PRECIS);
    EXPECT_EQ(made.lfQuality, PROOF_QUALITY);
    EXPECT_EQ(made.lfPitchAndFamily, DEFAULT_PITCH);
    EXPECT_EQ(TextToUtf8(Text(made.lfFaceName)), "方正宋三简体");
  }
  EXPECT_EQ(reinterpret_cast<HGDIOBJ>(SendMessageA(Control(kBookId), WM_GETFONT, 0, 0)),
            GetStockObject(DEFAULT_GUI_FONT));
}

TEST_F(WindowTest, ButtonsAreThoseOfCommonControls6) {
  for (int id : {kBxwx1Id, kFeikuId, kBxwxId}) {
    SCOPED_TRACE(id);
    SIZE ideal{};  // only the buttons of Common Controls 6 know their ideal size
    EXPECT_TRUE(SendMessageA(Control(id), BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal)));
  }
}

TEST_F(WindowTest, StartsWithTheFocusOnBxwxAndThePlaceholderInBook) {
  EXPECT_EQ(GetFocus(), Control(kBxwxId));
  EXPECT_EQ(Book(), "请输入小说名字");
}

// Only the exact placeholder is cleared on focus, and only an empty box gets it back on leaving.
// For example, "" stays "" while focused and becomes the placeholder afterwards, while " " is kept
// throughout.
TEST_F(WindowTest, PlaceholderComesAndGoesOnlyOnAnExactMatch) {
  struct Case {
    const char* held;     // what the box holds before it gains the focus
    const char* focused;  // what it holds while it has the focus
    const char* left;     // what it holds once the focus has gone again
  };
  const Case cases[] = {
      {"请输入小说名字", "", "请输入小说名字"},
      {"", "", "请输入小说名字"},
      {" ", " ", " "},
      {"请输入小说名字2", "请输入小说名字2", "请输入小说名字2"},
      {"青石巷", "青石巷", "青石巷"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    // Focus goes to a button first, so the text is written while the box lacks focus and the next
    // SetFocus raises a real gain-focus event.
    SetFocus(Control(kFeikuId));
    SetBook(c.held);
    EXPECT_EQ(Book(), c.held);  // writing raises no focus event
    SetFocus(Control(kBookId));
    EXPECT_EQ(Book(), c.focused);
    SetFocus(Control(kFeikuId));
    EXPECT_EQ(Book(), c.left);
  }
}

// BM_CLICK takes the focus from the emptied box before the handler runs, so the box already shows
// the placeholder again and the handler records that text, not "".
TEST_F(WindowTest, AClickMovesTheFocusFirstSoAnEmptiedBoxReadsAsThePlaceholder) {
  const struct {
    int id;
    const char* name;
  } buttons[] = {{kFeikuId, "feiku"}, {kBxwxId, "bxwx"}, {kBxwx1Id, "bxwx1"}};
  for (const auto& button : buttons) {
    SCOPED_TRACE(button.name);
    clicks_.clear();
    SetFocus(Control(kBookId));
    EXPECT_EQ(Book(), "");
    SendMessageA(Control(button.id), BM_CLICK, 0, 0);
    EXPECT_EQ(GetFocus(), Control(button.id));
    ASSERT_EQ(clicks_.size(), 1u);
    EXPECT_EQ(clicks_[0], std::string(button.name) + ":请输入小说名字");
  }
}

TEST_F(WindowTest, EnterInBookStartsNoSearchAndTabFollowsTheCreationOrder) {
  SetFocus(Control(kBookId));
  SetBook("青石巷");
  for (UINT message : {WM_KEYDOWN, WM_CHAR, WM_KEYUP}) {
    // Fields in order: window, message, wParam, lParam, time, point. Enter is sent as key down,
    // character and key up through DeliverMessage, the same path the queue uses.
    MSG enter{
        Control(kBookId), message, message == WM_CHAR ? WPARAM('\r') : WPARAM(VK_RETURN), 0, 0, {}};
    DeliverMessage(enter);
  }
  Drain();
  EXPECT_TRUE(clicks_.empty());
  EXPECT_EQ(Book(), "青石巷");

  // kBookId appears at both ends, so the last step checks that Tab wraps from bxwx1 back to the
  // box.
  const int order[] = {kBookId, kFeikuId, kBxwxId, kBxwx1Id, kBookId};
  for (size_t i = 0; i + 1 < std::size(order); ++i) {
    SCOPED_TRACE(i);
    SetFocus(Control(order[i]));
    MSG tab{Control(order[i]), WM_KEYDOWN, VK_TAB, 0, 0, {}};
    DeliverMessage(tab);
    EXPECT_EQ(GetFocus(), Control(order[i + 1]));
  }
  EXPECT_TRUE(clicks_.empty());
}

TEST_F(WindowTest, SwitchingAwayAndBackReturnsTheFocusToItsControl) {
  SetFocus(Control(kFeikuId));
  // A second visible top-level window that takes activation away from the main window and then
  // gives it back.
  HWND other = CreateWindowExA(0, "STATIC", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 100,
                               100, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
  ASSERT_NE(other, nullptr);
  SetActiveWindow(other);
  Drain();
  EXPECT_NE(GetActiveWindow(), window_->handle());
  SetActiveWindow(window_->handle());
  Drain();
  EXPECT_EQ(GetFocus(), Control(kFeikuId));
  DestroyWindow(other);
}

// After WM_CLOSE the handle reads null but BookText still answers with the last text. The close
// posts a WM_QUIT with code 0, which is removed here so TearDown's drain does not meet it.
TEST_F(WindowTest, ClosingDestroysTheWindowQuitsAndKeepsWhatBookHeld) {
  SetBook("星河夜航");
  HWND main = window_->handle();
  SendMessageA(main, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(main));
  EXPECT_EQ(window_->handle(), nullptr);
  EXPECT_EQ(Book(), "星河夜航");
  MSG quit;
  ASSERT_TRUE(PeekMessageA(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
  EXPECT_EQ(quit.wParam, 0u);
}

}  // namespace
}  // namespace pagewick::win32
