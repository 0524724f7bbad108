// A slow download through the real window: after half a second the progress window shows what
// is being saved and how much has come, MainWindow is painted meanwhile and takes no click, and
// the progress window's cancel ends the wait with no file and no further box.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "app/qt/main_window.h"
#include "app/qt/process_events.h"
#include "app/qt/progress_window.h"
#include "app/qt/prompts.h"
#include "demo/demo_sites.h"
#include "net/activity.h"
#include "sites/hosts.h"
#include "tests/app/qt/folder_desk.h"
#include "tests/support/files.h"
#include "tests/support/hostile_scripts.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Counts the paint events of a widget.
class PaintCounter : public QObject {
 public:
  explicit PaintCounter(QWidget& widget) { widget.installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

TEST(ProgressThroughTheWindow, ASlowDownloadShowsProgressKeepsTheWindowPaintedAndCancels) {
  demo::DemoSites sites;
  // The book comes a byte every 20 ms: it would take minutes.
  testing::RawHttpServer slow(
      testing::Trickle("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "", 20ms));
  const Text demo(sites.host());
  SetHosts({demo, Text("127.0.0.1:" + std::to_string(slow.port())), demo, demo, demo});
  const fs::path folder =
      fs::temp_directory_path() / ("pagewick-progress-" + std::to_string(getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path book = folder / "沈知秋 - 青石巷.txt";
  testing::WriteFile(book, "the old book");

  MainWindow window;
  FolderDesk desk(window, folder);
  NetworkWaitDisplay display(window);
  ScopedWindowHooks hooks(desk, &ProcessEvents, display);
  window.ShowAtStart();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  window.SetBookText("青石巷"_gbk);
  PaintCounter mainPaints(window);

  // While the download waits: once the progress window shows, MainWindow is asked to repaint
  // and a click on another search button is tried; once it has been painted, cancel.
  QString what, amount;
  int paintsWhenShown = -1;
  bool painted = false;
  QTimer script;
  int ticks = 0;
  QObject::connect(&script, &QTimer::timeout, [&] {
    if (++ticks > 400 && CurrentActivity() != nullptr) {  // 20 s: the test has failed; end it
      CurrentActivity()->Cancel();
      return;
    }
    ProgressWindow* progress = display.window();
    if (progress == nullptr || !progress->isVisible()) return;
    if (paintsWhenShown < 0) {
      paintsWhenShown = mainPaints.paints;
      what = progress->WhatText();
      window.update();
      QWidget* other = window.findChild<QWidget*>(QStringLiteral("bxwx"));
      QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                        other->geometry().center());
      return;
    }
    if (mainPaints.paints == paintsWhenShown) return;
    painted = true;
    amount = progress->AmountText();
    auto* cancel = progress->findChild<QPushButton*>(QStringLiteral("Cancel"));
    QTest::mouseClick(cancel, Qt::LeftButton);
    script.stop();
  });
  script.start(50);

  OnNextMessageShown([](QMessageBox& box) { box.button(QMessageBox::Yes)->click(); });
  const size_t requestsBefore = sites.Requests().size();
  QWidget* feiku = window.findChild<QWidget*>(QStringLiteral("feiku"));
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                    feiku->geometry().center());
  // The click has ended: the handler has returned.
  script.stop();

  EXPECT_EQ(what, QStringLiteral("正在下载：沈知秋 - 青石巷.txt"));
  EXPECT_TRUE(amount.startsWith(QStringLiteral("已接收 "))) << amount.toStdString();
  EXPECT_NE(amount.indexOf(QStringLiteral("，共 ")), -1) << amount.toStdString();
  EXPECT_TRUE(painted);
  EXPECT_FALSE(display.window()->isVisible());
  // Only the question was asked: no failure box after the cancel.
  ASSERT_TRUE(LastMessage().has_value());
  EXPECT_EQ(TextToUtf8(LastMessage()->title), "是否下载");
  // The old book is as it was, and nothing else was left; the click on bxwx started nothing.
  EXPECT_EQ(testing::ReadFile(book), "the old book");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  EXPECT_EQ(sites.Requests().size(), requestsBefore + 1);  // site A's search alone

  fs::remove_all(folder);
}

}  // namespace
}  // namespace pagewick
