// MainWindow's rules, the same under every toolkit: the window's size, its four controls with
// their captions, places and spoken descriptions, which search each button runs, the
// placeholder rule of Book and the focus rule. The toolkit adapters (app/qt, app/win32) draw
// the window from this table and call these rules; they hold only the look of their toolkit.
#pragma once

#include <array>
#include <functional>
#include <optional>
#include <span>

#include "text/text.h"

namespace pagewick {

// The outer size of the window, frame and caption bar included.
inline constexpr int kWindowOuterWidth = 303;
inline constexpr int kWindowOuterHeight = 63;

// The outer left (or top) that centres the window along a screen side of the given length,
// from the screen's own origin, by integer division: (800 - 303) / 2 == 248.
constexpr int CentredOffset(int screenLength, int windowLength) {
  return (screenLength - windowLength) / 2;
}

// What each button starts; by default the site searches of sites/handlers.h. Set them by name,
// and an empty one runs nothing:
//   ButtonHandlers{.bxwx1 = {}, .feiku = {}, .bxwx = handler}
struct ButtonHandlers {
  std::function<void()> bxwx1;
  std::function<void()> feiku;
  std::function<void()> bxwx;
  static ButtonHandlers SiteSearches();
};

// Where every handler of MainWindow starts, whatever brought the press (a click, a key, a
// screen reader's action, a posted click or command, a timer, a queued signal): it runs the
// handler, unless a wait of the internet layer is under way outside the request routine's event
// pump (net/pump_hook.h) — then nothing runs and the press is dropped, as a disabled window
// drops a click; it is not kept for later. False when the press was dropped. An empty handler
// runs nothing.
bool StartHandler(const std::function<void()>& handler);
// Whether the close box may close MainWindow now: by the same rule, not while such a wait is
// under way (the reader cancels it first, in the progress window).
bool MayCloseWindow();

// What a screen reader says about a control: its name (a button's holds its caption) and what
// it does. Nothing of it shows on screen.
struct Spoken {
  Text name;
  Text description;
};

struct ControlPlace {
  int left, top, width, height;
};

// One control of MainWindow. Texts are GBK.
struct Control {
  const char* name;  // the control's name: "bxwx1", "Book", "feiku", "bxwx"
  bool isButton;     // a push button, else the entry box Book
  Text caption;
  ControlPlace place;  // in the client area
  int tabOrder;        // every control carries 0
  Spoken spoken;
  std::function<void()> ButtonHandlers::*handler;  // what a button runs; nullptr for Book
};

// The four controls in creation order, which is also stacking and Tab order: bxwx1, Book,
// feiku, bxwx. The two buttons of 笔下文学 share a caption; their spoken names tell the two
// searches apart.
inline constexpr int kControlCount = 4;
inline constexpr int kBookIndex = 1;
const std::array<Control, kControlCount>& Controls();

// The lowest right and bottom edges of the controls (from Controls()): the least client area
// that shows them whole, 292 by 34.
struct Extent {
  int width, height;
};
Extent ControlsExtent();

// The window's caption, its spoken description, and the buttons' font (GBK name, pixel height).
inline constexpr char kWindowTitle[] = "Pagewick";
const Text& WindowDescription();
const Text& ButtonFontName();
inline constexpr int kButtonFontPixels = 13;

// The placeholder rule: Book keeps "请输入小说名字" as real content while it is empty and
// unfocused. Each gives what Book is to hold after the focus change, or nothing when it keeps
// what it holds:
//   BookTextOnFocusGained("请输入小说名字") == ""    BookTextOnFocusLost("") == "请输入小说名字"
//   BookTextOnFocusGained(" ") and BookTextOnFocusLost("请输入小说名字abc") keep the text.
const Text& Placeholder();
std::optional<Text> BookTextOnFocusGained(const Text& shown);
std::optional<Text> BookTextOnFocusLost(const Text& shown);

// The focus rule: among the controls that are visible, enabled and tab stops, the lowest
// tab-order value wins; the controls are examined from the last created to the first and only a
// strictly lower value displaces the current choice, so on a tie the control created last wins.
// Gives the index (in creation order) of the chosen control, or -1 when there is none.
struct FocusCandidate {
  bool visible = true;
  bool enabled = true;
  bool tabStop = true;
  int tabOrder = 0;
};
int ChooseFocusControl(std::span<const FocusCandidate> controls);

}  // namespace pagewick
