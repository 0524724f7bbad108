#include "app/qt/startup.h"

#include <QApplication>
#include <QEvent>
#include <QIcon>
#include <QLocale>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <utility>

#include "app/qt/icon.h"
#include "app/qt/main_window.h"
#include "app/qt/process_events.h"
#include "app/qt/progress_window.h"
#include "app/qt/prompts.h"
#include "app/qt/run_directory.h"
#include "net/activity.h"
#include "net/pump_hook.h"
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
// who started the program from a menu sees no terminal. Under PAGEWICK_EXIT_WHEN_SHOWN the box
// reports its text on standard output and closes once it is shown.
void SayNoRunDirectory() {
  constexpr int32_t kStopIcon = 16;
  std::fputs("Pagewick: no folder to save books in.\n", stderr);
  if (qEnvironmentVariable("PAGEWICK_EXIT_WHEN_SHOWN") == QLatin1String("1")) {
    OnNextMessageShown([](QMessageBox& box) {
      std::printf("message=%s\n", qPrintable(box.text()));
      std::fflush(stdout);
      box.close();
    });
  }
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

long ResidentKilobytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  }
  return -1;
}

// PAGEWICK_EXIT_WHEN_SHOWN: reports the moment the window is first painted and the memory it
// then holds when idle, then closes the window.
class ShownReporter : public QObject {
 public:
  explicit ShownReporter(MainWindow& window) : window_(window) { window_.installEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!seen_ && watched == &window_ && event->type() == QEvent::Paint) {
      seen_ = true;
      QTimer::singleShot(0, this, [this] { Shown(); });
    }
    return false;
  }

 private:
  void Shown() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("shown_ns=%lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fflush(stdout);
    QTimer::singleShot(500, this, [this] {
      std::printf("rss_kb=%ld\nrun_directory=%s\n", ResidentKilobytes(),
                  TextToUtf8(RunDirectory()).c_str());
      std::fflush(stdout);
      window_.close();
    });
  }

  MainWindow& window_;
  bool seen_ = false;
};

}  // namespace

void PrepareApplication(QApplication& application) {
  QApplication::setApplicationName(QStringLiteral("Pagewick"));
  QApplication::setApplicationVersion(QStringLiteral("1.0.0.0"));
  QGuiApplication::setDesktopFileName(QStringLiteral(PAGEWICK_APP_ID));
  QApplication::setWindowIcon(QIcon(QPixmap::fromImage(DrawIcon())));
  application.setQuitOnLastWindowClosed(false);
  InstallQtTranslations(QLocale::system());
}

int RunPagewick(int argc, char** argv) {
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
    SayNoRunDirectory();
    return 1;
  }
  MainWindow window;
  WindowDesk desk(window, &ShowMessage, &RunDirectory);
  SetDesk(&desk);
  // The request routine lets window events run between its reads; every network wait keeps the
  // window painted and shows its progress.
  SetEventPump(&ProcessEvents);
  NetworkWaitDisplay waitDisplay(window);
  SetActivityDisplay(&waitDisplay);
  window.ShowAtStart();
  qInstallMessageHandler(previousMessageHandler);
  if (window.windowHandle() == nullptr || window.windowHandle()->handle() == nullptr) {
    SayWindowCannotBeCreated();
    exitHookArmed = false;
    SetActivityDisplay(nullptr);
    SetDesk(nullptr);
    return 1;
  }

  std::unique_ptr<ShownReporter> reporter;
  if (qEnvironmentVariable("PAGEWICK_EXIT_WHEN_SHOWN") == QLatin1String("1")) {
    reporter = std::make_unique<ShownReporter>(window);
  }
  QApplication::exec();
  SetActivityDisplay(nullptr);
  SetDesk(nullptr);
  return 0;
}

}  // namespace pagewick
