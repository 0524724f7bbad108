#include "app/qt/startup.h"

#include <QApplication>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "app/qt/icon.h"
#include "app/qt/main_window.h"
#include "app/qt/process_events.h"
#include "app/qt/progress_window.h"
#include "app/qt/prompts.h"
#include "app/qt/run_directory.h"
#include "shell/window_desk.h"
#include "sites/handlers.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

// ExitHook runs at the normal end of the program, once, and never on the failure path.
bool exitHookArmed = false;

void RunExitHookAtEnd() {
  if (std::exchange(exitHookArmed, false)) ExitHook();
}

void RegisterExitHook() {
  static const bool registered = std::atexit(RunExitHookAtEnd) == 0;
  exitHookArmed = registered;
}

void SayWindowCannotBeCreated() { std::fputs("Pagewick: the window cannot be created.\n", stderr); }

// No folder to save books in: neither the program's folder, nor the download folder, nor the
// home folder can be written to under a name that GBK can tell. Said in a box, since a reader
// who started the program from a menu sees no terminal.
void SayNoRunDirectory(StartupWatch* watch) {
  constexpr int32_t kStopIcon = 16;
  std::fputs("Pagewick: no folder to save books in.\n", stderr);
  if (watch != nullptr) OnNextMessageShown([watch](QMessageBox& box) { watch->MessageShown(box); });
  ShowMessage(
      "找不到保存小说的文件夹：程序所在的文件夹、下载文件夹和主文件夹都无法写入，"
      "或者名字里有无法用 GBK 表示的字符。"_gbk,
      kStopIcon);
}

// While the window is being made, a fatal message from Qt (no display, no platform plugin)
// ends the program with our error message and exit code 1 instead of an abort.
QtMessageHandler previousMessageHandler = nullptr;

void MessageWhileCreatingWindow(QtMsgType type, const QMessageLogContext& context,
                                const QString& message) {
  if (type == QtFatalMsg) {
    std::fprintf(stderr, "%s\n", qPrintable(message));
    SayWindowCannotBeCreated();
    std::_Exit(1);
  }
  if (previousMessageHandler != nullptr) {
    previousMessageHandler(type, context, message);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
  }
}

}  // namespace

void PrepareApplication(QApplication& application) {
  QApplication::setApplicationName(QStringLiteral("Pagewick"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
  QGuiApplication::setDesktopFileName(QStringLiteral(PAGEWICK_APP_ID));
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(DrawIcon())));
  application.setQuitOnLastWindowClosed(false);
  InstallQtTranslations(QLocale::system());
}

int RunPagewick(int argc, char** argv, StartupWatch* watch) {
  const bool runDirectoryFixed = FixRunDirectory();
  if (runDirectoryFixed) {
    RegisterExitHook();
    StartupRoutine();
  }

  previousMessageHandler = qInstallMessageHandler(MessageWhileCreatingWindow);
  QApplication application(argc, argv);
  PrepareApplication(application);
  if (!runDirectoryFixed) {
    qInstallMessageHandler(previousMessageHandler);
    SayNoRunDirectory(watch);
    return 1;
  }
  MainWindow window;
  WindowDesk desk(window, &ShowMessage, &RunDirectory);
  // The request routine lets window events run between its reads; every network wait keeps the
  // window painted and shows its progress.
  NetworkWaitDisplay waitDisplay(window);
  ScopedWindowHooks hooks(desk, &ProcessEvents, waitDisplay);
  window.ShowAtStart();
  qInstallMessageHandler(previousMessageHandler);
  if (window.windowHandle() == nullptr || window.windowHandle()->handle() == nullptr) {
    SayWindowCannotBeCreated();
    exitHookArmed = false;
    return 1;
  }

  if (watch != nullptr) watch->WindowShown(window);
  QApplication::exec();
  return 0;
}

}  // namespace pagewick
