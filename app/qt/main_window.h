// MainWindow in Qt: draws the controls of shell/main_window.h (the entry box Book and the three
// search buttons) and applies its placeholder and focus rules on Qt's focus events.
//
// Every button starts its handler through shell/main_window.h's StartHandler, whatever brought
// the press (mouse, keyboard, a screen reader's action, which clicks the button, a queued
// signal), so none starts while a page fetch or a download waits; the close box does nothing
// then either.
//
// Closing the window hides it at once, but the object lives on while a button's handler is
// still running (handlers run nested event loops, through which the reader may close the
// window). When the window is closed and no handler is running, whenClosedAndIdle runs once
// (by default it ends the application's event loop). Reading Book from a closed window gives
// what it last held.
#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>

#include "shell/main_window.h"
#include "shell/window_desk.h"
#include "text/text.h"

class QLineEdit;
class QPushButton;

namespace pagewick {

// The outer size of the window, frame and caption bar included.
inline constexpr QSize kWindowOuterSize{kWindowOuterWidth, kWindowOuterHeight};

// The client size that gives the window its outer size around the frame the window system
// reports. Where it reports none (all margins 0), the frame of the classic desktop the layout
// was drawn for is assumed (3 px borders and a 19 px caption bar): 297 x 38. The client area
// never shrinks below what holds the controls (292 x 34), so a thick title bar cannot cut the
// buttons off.
//
// The frame is given in the window system's own pixels and the client size is in Qt's
// device-independent ones, so on a screen scaled by a factor the window is the unscaled window
// magnified: at a factor of 2 under a frame of 1, 22, 1, 1 device pixels the client area stays
// 301 x 40 (602 x 80 device pixels) with the controls' margins of the unscaled window, while
// the frame keeps its size; only at a factor of 1 is the outer size 303 x 63.
QSize ClientSizeFor(QMargins frame);

// The outer top-left that centres the window on a screen of the given geometry:
// ((width - 303) / 2, (height - 63) / 2) from the screen's own origin, integer division.
QPoint CentredPosition(QRect screen);

class MainWindow : public QWidget, public BookSource {
 public:
  explicit MainWindow(ButtonHandlers handlers = ButtonHandlers::SiteSearches(),
                      std::function<void()> whenClosedAndIdle = QuitApplication);
  ~MainWindow() override;

  // Centres the window on the primary screen, shows it and fixes its size to the frame.
  void ShowAtStart();
  // Measures the frame the window system reports and fixes the client size to it; once a real
  // frame has been measured, the size stays fixed.
  void FitToFrame();

  // What Book shows, as GBK; an empty box gives the empty text.
  Text BookText() const override;
  // Replaces the whole content of Book; raises no focus event.
  void SetBookText(const Text& text);

  int HandlerDepth() const { return handlerDepth_; }
  bool IsClosed() const { return closed_; }

  static void QuitApplication();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BookGotFocus();
  void BookLostFocus();
  void FocusChosenControl();
  void RunHandler(const std::function<void()>& handler);

  ButtonHandlers handlers_;
  std::function<void()> whenClosedAndIdle_;
  std::array<QWidget*, kControlCount> controls_{};  // in creation order
  QLineEdit* book_ = nullptr;
  int handlerDepth_ = 0;
  bool closed_ = false;
  bool frameMeasured_ = false;
  std::optional<QPoint> startPosition_;  // the frame's top-left, centred
};

// Between GBK texts and Qt's strings.
QString ToQString(const Text& text);
Text FromQString(const QString& text);

}  // namespace pagewick
