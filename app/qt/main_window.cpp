/*
 * Builds the program's main window from the Controls() table, creating each entry in table order
 * either as a push button wired to one ButtonHandlers member or as the Book entry box. The client
 * size starts from an assumed frame and is refitted once the shown window reports its real frame,
 * after which the window is put back at its centred start position. When the window gains the
 * focus with no control remembered, ChooseFocusControl picks one from the widgets' live state and
 * the table's tab orders. An event filter on Book rewrites its text on real focus changes. Closing
 * marks the window closed; whenClosedAndIdle runs at the close when no handler is running, or else
 * when the outermost handler returns.
 */
#include "app/qt/main_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFocusEvent>
#include <QFont>
#include <QGuiApplication>
#include <QIcon>
#include <QLineEdit>
#include <QPalette>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <array>
#include <string>

#include "app/qt/icon.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

// The frame of the classic desktop the layout was drawn for.
constexpr QMargins kAssumedFrame{3, 3 + 19, 3, 3};

// Sets only what a screen reader reports: the accessible name and description, neither of which
// shows on screen.
void SetSpoken(QWidget* control, const Spoken& spoken) {
  control->setAccessibleName(ToQString(spoken.name));
  control->setAccessibleDescription(ToQString(spoken.description));
}

// Neither auto-default nor default, so no button acts as a default button; every font style flag
// is set explicitly rather than inherited.
QPushButton* MakeButton(QWidget* parent, const Control& control) {
  auto* button = new QPushButton(ToQString(control.caption), parent);
  button->setAutoDefault(false);
  button->setDefault(false);
  QFont font(ToQString(ButtonFontName()));
  font.setPixelSize(kButtonFontPixels);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  font.setUnderline(false);
  font.setStrikeOut(false);
  font.setStyleStrategy(QFont::PreferQuality);
  button->setFont(font);
  return button;
}

// The control's caption becomes the box's initial content, which the focus handlers later compare
// against and replace.
QLineEdit* MakeBook(QWidget* parent, const Control& control) {
  auto* book = new QLineEdit(parent);
  book->setText(ToQString(control.caption));
  book->setFrame(true);
  book->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  book->setEchoMode(QLineEdit::Normal);
  book->setReadOnly(false);
  QPalette palette = book->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Base, Qt::white);
    palette.setColor(group, QPalette::Text, Qt::black);
  }
  // The selection is hidden while the box does not have the focus.
  palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText, Qt::black);
  book->setPalette(palette);
  return book;
}

// The frame in the window system's own pixels. Qt reports it in device-independent pixels,
// rounded; scaled back it is exact at a scale factor of 1 and within a pixel elsewhere.
QMargins DeviceFrame(const QWindow& window) {
  // Worked example: at a ratio of 1.5, a reported top of 15 becomes qRound(22.5) = 23 device
  // pixels.
  const QMargins frame = window.frameMargins();
  const qreal ratio = window.devicePixelRatio();
  return QMargins(qRound(frame.left() * ratio), qRound(frame.top() * ratio),
                  qRound(frame.right() * ratio), qRound(frame.bottom() * ratio));
}

}  // namespace

QSize ClientSizeFor(QMargins frame) {
  // All-zero margins mean no frame was reported, so the assumed 3, 22, 3, 3 frame applies: 303 - 6
  // = 297 wide and 63 - 25 = 38 high.
  if (frame.isNull()) frame = kAssumedFrame;
  const int width = kWindowOuterSize.width() - frame.left() - frame.right();
  const int height = kWindowOuterSize.height() - frame.top() - frame.bottom();
  // Clamping to the controls' extent keeps a thick title bar from cutting off the controls.
  const Extent controls = ControlsExtent();
  return QSize(std::max(width, controls.width), std::max(height, controls.height));
}

QPoint CentredPosition(QRect screen) {
  return QPoint(screen.x() + CentredOffset(screen.width(), kWindowOuterWidth),
                screen.y() + CentredOffset(screen.height(), kWindowOuterHeight));
}

// Both directions pass through UTF-8 held in a std::string.
QString ToQString(const Text& text) { return QString::fromStdString(TextToUtf8(text)); }

Text FromQString(const QString& text) { return TextFromUtf8(text.toStdString()); }

void MainWindow::QuitApplication() { QCoreApplication::quit(); }

// CustomizeWindowHint limits the decorations to exactly the listed hints: a title bar, a system
// menu and a close box, with no minimise or maximise button.
MainWindow::MainWindow(ButtonHandlers handlers, std::function<void()> whenClosedAndIdle)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      handlers_(std::move(handlers)),
      whenClosedAndIdle_(std::move(whenClosedAndIdle)) {
  setObjectName(QStringLiteral("MainWindow"));
  setWindowTitle(QString::fromLatin1(kWindowTitle));
  setWindowIcon(QIcon(QPixmap::fromImage(DrawIcon())));
  setAccessibleDescription(ToQString(WindowDescription()));
  // No frame is known before showing, so the assumed frame sizes the window; FitToFrame corrects
  // this later.
  setFixedSize(ClientSizeFor(QMargins()));

  // The background is the button face.
  QPalette palette = this->palette();
  for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
    palette.setColor(group, QPalette::Window, palette.color(group, QPalette::Button));
  }
  setPalette(palette);
  setAutoFillBackground(true);

  // Creation order is stacking order and tab order.
  for (int i = 0; i < kControlCount; ++i) {
    const Control& control = Controls()[i];
    QWidget* widget;
    if (control.isButton) {
      QPushButton* button = MakeButton(this, control);
      // The handler is a pointer to a ButtonHandlers member, so handlers_ is read at click time
      // rather than copied here.
      connect(button, &QPushButton::clicked, this,
              [this, handler = control.handler] { RunHandler(handlers_.*handler); });
      widget = button;
    } else {
      // Any control that is not a button is taken as Book; book_ must be set by this loop, because
      // the filter and the destructor dereference it.
      book_ = MakeBook(this, control);
      widget = book_;
    }
    widget->setObjectName(QString::fromLatin1(control.name));
    SetSpoken(widget, control.spoken);
    widget->setGeometry(control.place.left, control.place.top, control.place.width,
                        control.place.height);
    widget->setFocusPolicy(Qt::StrongFocus);
    // controls_ keeps creation order, so an index from ChooseFocusControl maps straight back to
    // Controls().
    controls_[i] = widget;
  }
  book_->installEventFilter(this);

  // Nothing is remembered yet: the rule chooses the control that gets the focus on activation.
  FocusChosenControl();
}

// Removing the filter in the body means events that book_ receives while QWidget's destructor
// deletes the children no longer reach this already-destroyed MainWindow.
MainWindow::~MainWindow() { book_->removeEventFilter(this); }

void MainWindow::ShowAtStart() {
  // Without a primary screen, startPosition_ stays empty and FitToFrame never moves the window.
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    startPosition_ = CentredPosition(screen->geometry());
    move(*startPosition_);
  }
  show();
  // Called after show() because only a shown window can report a frame; Show and Move events retry
  // it.
  FitToFrame();
}

void MainWindow::FitToFrame() {
  // Each Show or Move retries until a non-null frame is measured; after that, size and position
  // are left alone.
  if (frameMeasured_ || !isVisible()) return;
  QWindow* window = windowHandle();
  const QMargins frame = window ? DeviceFrame(*window) : QMargins();
  const QSize client = ClientSizeFor(frame);
  if (client != size()) setFixedSize(client);
  if (!frame.isNull()) {
    frameMeasured_ = true;
    // Resizing to the measured frame can shift the window, so it is moved back to the centred
    // start once.
    if (startPosition_ && pos() != *startPosition_) move(*startPosition_);
  }
}

Text MainWindow::BookText() const { return FromQString(book_->text()); }

void MainWindow::SetBookText(const Text& text) { book_->setText(ToQString(text)); }

void MainWindow::BookGotFocus() {
  // An empty optional leaves Book's content untouched.
  if (const auto text = BookTextOnFocusGained(BookText())) SetBookText(*text);
}

void MainWindow::BookLostFocus() {
  if (const auto text = BookTextOnFocusLost(BookText())) SetBookText(*text);
}

void MainWindow::FocusChosenControl() {
  // Candidates combine each widget's live state with the table's tab order, at the same indices as
  // controls_.
  std::array<FocusCandidate, kControlCount> candidates;
  for (int i = 0; i < kControlCount; ++i) {
    QWidget* widget = controls_[i];
    candidates[i] =
        FocusCandidate{!widget->isHidden(), widget->isEnabled(),
                       (widget->focusPolicy() & Qt::TabFocus) != 0, Controls()[i].tabOrder};
  }
  const int chosen = ChooseFocusControl(candidates);
  // -1 means every control is hidden, disabled or not a tab stop, and the focus is then left as it
  // is.
  if (chosen >= 0) controls_[chosen]->setFocus(Qt::OtherFocusReason);
}

void MainWindow::RunHandler(const std::function<void()>& handler) {
  // The depth counts nested handlers, because a handler's event loops can deliver another click or
  // a close.
  ++handlerDepth_;
  StartHandler(handler);  // or dropped, while a page fetch or a download waits
  --handlerDepth_;
  // Only the outermost return sees depth 0, so a close that arrived during a handler triggers the
  // callback here.
  if (handlerDepth_ == 0 && closed_ && whenClosedAndIdle_) whenClosedAndIdle_();
}

bool MainWindow::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::FocusIn:
    case QEvent::WindowActivate:
      // The window itself got the focus with no control remembered: hand it on by the rule.
      if (focusWidget() == nullptr) FocusChosenControl();
      break;
    // Show and Move are when the window system may have framed the window, so measuring is retried
    // then.
    case QEvent::Show:
    case QEvent::Move:
      FitToFrame();
      break;
    default:
      break;
  }
  // The event is always passed on, so Qt's own handling still runs.
  return QWidget::event(event);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  // Only Book's focus events are acted on; the base implementation's result is returned, so
  // nothing is consumed here.
  if (watched == book_) {
    // A context menu opening or closing is no change of focus.
    if (event->type() == QEvent::FocusIn &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      BookGotFocus();
    } else if (event->type() == QEvent::FocusOut &&
               static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
      BookLostFocus();
    }
  }
  return QWidget::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  if (!MayCloseWindow()) {  // dropped, as the close box of a disabled window
    event->ignore();
    return;
  }
  event->accept();  // no question before closing; the window goes away at once
  // A second close, such as close() after the close box, changes nothing.
  if (closed_) return;
  closed_ = true;
  // With a handler still running, the callback waits for RunHandler to see the depth return to 0.
  if (handlerDepth_ == 0 && whenClosedAndIdle_) whenClosedAndIdle_();
}

}  // namespace pagewick
