// The progress window and the program's display of network waits, in Qt. When the window shows,
// what it says and what a cancel does are the rules of shell/progress.h.
//
// ProgressWindow: a small window owned by MainWindow with the words of what a click waits for
// and of how much has come, a bar that fills when the total is known and runs when it is not,
// and a "取消" button. The button, Escape and the window's close box all ask to cancel.
//
// NetworkWaitDisplay: the activity display of the program (net/activity.h). Between slices of
// every network wait it paints the windows and answers the window system, so the program never
// looks hung; after a cancel too, until the wait has returned. Its pump keeps the rule of
// net/pump_hook.h. Input is held back as the window system would hold it behind a modal window:
// before the progress window shows, input waits in the queue (and comes after the wait); while
// it shows, input meant for MainWindow (a click or typing in it, its close box) is dropped, and
// the progress window and any other window (a message box of a handler beneath) take theirs.
// Timers and posted events run: a press they bring (a screen reader's, a queued click) reaches
// MainWindow's buttons, whose start of a handler the shell refuses during the wait. Waits nest:
// the display keeps each one's state (shell/progress.h) and holds input for as long as any
// slice of its pump runs.
#pragma once

#include <QDialog>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>

#include "net/activity.h"
#include "shell/progress.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pagewick {

class ProgressWindow : public QDialog {
 public:
  explicit ProgressWindow(QWidget* owner);

  // Shows the words and the bar (total -1 when unknown); while cancelling the button is off.
  void Report(const Text& what, const Text& amount, int64_t received, int64_t total,
              bool cancelling);
  // What a cancel (button, Escape, close box) does; true when it asked for the cancel.
  void OnCancel(std::function<bool()> cancel) { cancel_ = std::move(cancel); }

  QString WhatText() const;
  QString AmountText() const;

 protected:
  // Escape and the close box come here; the window stays until the wait has ended.
  void reject() override;

 private:
  QLabel* what_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* amount_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  std::function<bool()> cancel_;
};

class NetworkWaitDisplay : public QObject, public ActivityDisplay {
 public:
  // showAfter: how long a wait lasts before the progress window shows (the benchmarks show it
  // at once).
  explicit NetworkWaitDisplay(QWidget& owner,
                              std::chrono::milliseconds showAfter = kShowProgressAfter);
  ~NetworkWaitDisplay() override;

  void Waiting(Activity* activity, int64_t received, int64_t total) override;
  void Ended(const Activity& activity) override;

  // The progress window, once it has been needed; nullptr before.
  ProgressWindow* window() const { return window_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget& owner_;
  ProgressRules progress_;
  int holdingInput_ = 0;             // slices of the pump under way that drop MainWindow's input
  QPointer<ProgressWindow> window_;  // a child of the owner, which deletes it
};

}  // namespace pagewick
