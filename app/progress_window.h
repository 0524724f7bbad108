// The progress window and the program's display of network waits.
//
// ProgressWindow: a small window owned by MainWindow that says what a click waits for
// ("正在下载：<file name>", "正在搜索：飞库网"), how much has come (ProgressAmount: "已接收 1.2
// MB， 共 16.0 MB，每秒 512.0 KB"), with a bar that fills when the total is known and runs when it
// is not, and a "取消" button. The button, Escape and the window's close box all ask to cancel; the
// window then says "正在取消…" and stays until the wait has ended.
//
// NetworkWaitDisplay: the activity display of the program (net/activity.h). Between slices of
// every network wait it paints the windows and answers the window system, so the program never
// looks hung. A wait of the same activity that has lasted kShowProgressAfter shows the progress
// window; it goes when the activity ends. Input is held back as the window system would hold it
// behind a modal window: before the progress window shows, input waits in the queue (and comes
// after the wait); while it shows, only the progress window takes input and input meant for any
// other window (a click or typing in MainWindow, its close box) is dropped. So nothing the reader
// does starts a handler from inside a page fetch or a download.
#pragma once

#include <QDialog>
#include <QPointer>
#include <chrono>
#include <cstdint>
#include <functional>

#include "net/activity.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace pagewick {

inline constexpr std::chrono::milliseconds kShowProgressAfter{500};

class ProgressWindow : public QDialog {
 public:
  explicit ProgressWindow(QWidget* owner);

  // Shows what the wait is for and how far it has come; total -1 when unknown.
  void Report(const Text& what, int64_t received, int64_t total, double seconds);
  // What a cancel (button, Escape, close box) does.
  void OnCancel(std::function<void()> cancel) { cancel_ = std::move(cancel); }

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
  std::function<void()> cancel_;
  bool cancelling_ = false;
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
  std::chrono::milliseconds showAfter_;
  QPointer<ProgressWindow> window_;  // a child of the owner, which deletes it
  Activity* watched_ = nullptr;
  std::chrono::steady_clock::time_point since_;
};

}  // namespace pagewick
