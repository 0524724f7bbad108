/*
 * Holds the main window's fixed data and its small rules: a table of four controls (a book-name
 * box and three site buttons) with their GBK texts, places, tooltips and handler members, and the
 * extent those places cover. The book box's placeholder is swapped in and out through the focus
 * functions. Starting a handler and closing the window both pass through HandlersMayStart. Initial
 * focus goes to the eligible control with the lowest tab order.
 */
#include "shell/main_window.h"

#include <algorithm>

#include "net/pump_hook.h"
#include "sites/handlers.h"
#include "text/gbk.h"

namespace pagewick {

// Both the book control's first text and the focus functions use this, so the comparisons there
// match it.
const Text& Placeholder() { return "请输入小说名字"_gbk; }

// Binds the three handler members that the button rows of Controls() point at.
ButtonHandlers ButtonHandlers::SiteSearches() {
  return ButtonHandlers{.bxwx1 = BxwxFormSearch, .feiku = FeikuSearch, .bxwx = BxwxTableSearch};
}

// When handlers may start, an empty handler still counts as started and gives true.
bool StartHandler(const std::function<void()>& handler) {
  if (!HandlersMayStart()) return false;
  if (handler) handler();
  return true;
}

bool MayCloseWindow() { return HandlersMayStart(); }

const std::array<Control, kControlCount>& Controls() {
  // The book box points at no handler member. The rows are not in left-to-right order.
  static const std::array<Control, kControlCount> controls = {{
      {"bxwx1",
       true,
       "笔下文学"_gbk,
       {232, 7, 60, 26},
       0,
       {"笔下文学 表单搜索"_gbk, "在笔下文学提交搜索表单，找到书页后下载这本小说"_gbk},
       &ButtonHandlers::bxwx1},
      {"Book",
       false,
       Placeholder(),
       {8, 8, 90, 24},
       0,
       {"小说名字"_gbk, "输入要下载的小说名字，再按一个网站的按钮搜索"_gbk},
       nullptr},
      {"feiku",
       true,
       "飞库网"_gbk,
       {103, 8, 60, 26},
       0,
       {"飞库网 搜索"_gbk, "在飞库网搜索这本小说并下载"_gbk},
       &ButtonHandlers::feiku},
      {"bxwx",
       true,
       "笔下文学"_gbk,
       {168, 8, 60, 26},
       0,
       {"笔下文学 列表搜索"_gbk, "在笔下文学按书名查询，取结果列表的第一本下载"_gbk},
       &ButtonHandlers::bxwx},
  }};
  return controls;
}

// Starting from 0 by 0, takes the largest right edge (left + width) and the largest bottom edge
// (top + height) over all controls.
Extent ControlsExtent() {
  Extent extent{0, 0};
  for (const Control& control : Controls()) {
    extent.width = std::max(extent.width, control.place.left + control.place.width);
    extent.height = std::max(extent.height, control.place.top + control.place.height);
  }
  return extent;
}

const Text& WindowDescription() { return "一键操作，输入小说名字下载即可。"_gbk; }
const Text& ButtonFontName() { return "方正宋三简体"_gbk; }

// A user who typed exactly the placeholder text also sees it cleared.
std::optional<Text> BookTextOnFocusGained(const Text& shown) {
  if (TextCompare(shown, Placeholder()) == 0) return Text();
  return std::nullopt;
}

std::optional<Text> BookTextOnFocusLost(const Text& shown) {
  if (TextCompare(shown, Text()) == 0) return Placeholder();
  return std::nullopt;
}

// Walks from last to first and replaces only on a strictly lower tabOrder, so on a tie the lowest
// index wins: tab orders 2, 1, 1 choose index 1. Gives -1 when no control is visible, enabled and
// a tab stop.
int ChooseFocusControl(std::span<const FocusCandidate> controls) {
  int chosen = -1;
  for (int i = static_cast<int>(controls.size()) - 1; i >= 0; --i) {
    const FocusCandidate& c = controls[i];
    if (!c.visible || !c.enabled || !c.tabStop) continue;
    if (chosen == -1 || c.tabOrder < controls[chosen].tabOrder) chosen = i;
  }
  return chosen;
}

}  // namespace pagewick
