/*
 * ProgressWindow shows the words of a wait, a bar and a cancel button. NetworkWaitDisplay makes it
 * lazily as a child of the owner, feeds it through Report on each slice of a wait, and hides it
 * when Ended allows. Each Waiting call also pumps events. While the window shows, every event is
 * delivered, but a hold counter makes the application-wide filter drop input aimed at the owner's
 * window. Otherwise user input is excluded and stays queued. Cancels from the button, Escape or
 * the close box all go through reject to ProgressRules::Cancel.
 */
#include "app/qt/progress_window.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>
#include <optional>

#include "app/qt/main_window.h"
#include "shell/main_window.h"

namespace pagewick {
namespace {

// These are the kinds of event the filter drops while the window shows. Close is among them, so
// the owner's close box is dropped too. Any type not listed (timers, posted events, painting)
// passes.
bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::InputMethod:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::Close:
      return true;
    default:
      return false;
  }
}

}  // namespace

// The flags give a title bar whose only button is the close box. The window is non-modal: input is
// held back by the display's filter, not by Qt's modality.
ProgressWindow::ProgressWindow(QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                         Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("Progress"));
  setWindowTitle(QString::fromLatin1(kWindowTitle));
  setWindowModality(Qt::NonModal);
  what_ = new QLabel(this);
  what_->setObjectName(QStringLiteral("What"));
  what_->setTextFormat(Qt::PlainText);
  what_->setMinimumWidth(320);
  bar_ = new QProgressBar(this);
  bar_->setTextVisible(false);
  amount_ = new QLabel(this);
  amount_->setObjectName(QStringLiteral("Amount"));
  amount_->setTextFormat(Qt::PlainText);
  cancelButton_ = new QPushButton(ToQString(CancelCaption()), this);
  cancelButton_->setObjectName(QStringLiteral("Cancel"));
  // Without auto-default, Enter in the window does not press Cancel.
  cancelButton_->setAutoDefault(false);
  // Routing the click through reject gives the button, Escape and the close box one cancel path.
  connect(cancelButton_, &QPushButton::clicked, this, [this] { reject(); });

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancelButton_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(what_);
  layout->addWidget(bar_);
  layout->addWidget(amount_);
  layout->addLayout(buttons);
  // The window takes its layout's size and cannot be resized.
  layout->setSizeConstraint(QLayout::SetFixedSize);
}

void ProgressWindow::Report(const Text& what, const Text& amount, int64_t received, int64_t total,
                            bool cancelling) {
  what_->setText(ToQString(what));
  constexpr int kBarSteps = 1000;
  // A nullopt from ProgressBarFilled (for instance an unknown total of -1) gives Qt's busy bar.
  // Otherwise the bar is scaled to 1000 steps.
  if (const std::optional<int> filled = ProgressBarFilled(received, total, kBarSteps)) {
    bar_->setRange(0, kBarSteps);
    bar_->setValue(*filled);
  } else {
    bar_->setRange(0, 0);  // runs to and fro: how much is to come is unknown
  }
  amount_->setText(ToQString(amount));
  cancelButton_->setEnabled(!cancelling);
  // Showing and raising only when hidden keeps each report from pulling the window to the front
  // again.
  if (!isVisible()) {
    show();
    raise();
  }
}

QString ProgressWindow::WhatText() const { return what_->text(); }
QString ProgressWindow::AmountText() const { return amount_->text(); }

// QDialog::reject is never called, so the window stays open. Nothing happens when the window is
// hidden, no cancel action is set, or the action reports that no cancel was asked for. After a
// cancel, the button stays off until the next Report sets it from cancelling.
void ProgressWindow::reject() {
  if (!isVisible() || !cancel_ || !cancel_()) return;
  what_->setText(ToQString(CancellingWords()));
  cancelButton_->setEnabled(false);
}

NetworkWaitDisplay::NetworkWaitDisplay(QWidget& owner, std::chrono::milliseconds showAfter)
    : owner_(owner), progress_(showAfter) {
  // Installed once for the display's life: a nested slice cannot take away an outer one's.
  qApp->installEventFilter(this);
}

// qApp may already be gone if the application ended before the display.
NetworkWaitDisplay::~NetworkWaitDisplay() {
  if (qApp != nullptr) qApp->removeEventFilter(this);
  if (window_) window_->hide();
}

void NetworkWaitDisplay::Waiting(Activity* activity, int64_t received, int64_t total) {
  const auto now = ProgressRules::Clock::now();
  const bool shown = window_ && window_->isVisible();
  // A wait begun inside an outer one whose window shows takes the window over at once.
  if (progress_.Waiting(activity, now) || (shown && activity != nullptr)) {
    // The window is created once, on first need; later waits reuse it.
    if (!window_) {
      window_ = new ProgressWindow(&owner_);
      window_->OnCancel([this] { return progress_.Cancel(); });
    }
    window_->Report(progress_.What(), progress_.Amount(received, total, now), received, total,
                    progress_.cancelling());
  }
  // A counter rather than a flag: a wait nested inside this processEvents call raises and lowers
  // it again, so input stays held until the outermost slice returns.
  if (window_ && window_->isVisible()) {
    ++holdingInput_;
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    --holdingInput_;
  } else {
    // Without a visible window, user input is not delivered here; it stays queued and runs after
    // the wait.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  }
}

// The window is only hidden, never deleted, so a later wait can show it again.
void NetworkWaitDisplay::Ended(const Activity& activity) {
  if (progress_.Ended(activity) && window_) window_->hide();
}

// An event is dropped only while a held slice runs, only if it is user input, and only if it
// targets a widget inside the owner's window or the owner's own QWindow. The progress window is a
// top-level dialog, so its widget->window() is itself and its input passes.
bool NetworkWaitDisplay::eventFilter(QObject* watched, QEvent* event) {
  if (holdingInput_ == 0 || !IsUserInput(event->type())) return false;
  if (auto* widget = qobject_cast<QWidget*>(watched)) return widget->window() == &owner_;
  if (auto* window = qobject_cast<QWindow*>(watched)) return window == owner_.windowHandle();
  return false;
}

}  // namespace pagewick
