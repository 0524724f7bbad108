// pagewick-startup-probe: the program's own start-up (RunPagewick) with a watch that reports
// what the start came to and then closes the window the normal way, for the tests that run the
// real start in a folder of their choosing. It prints "shown_ns=<wall clock in ns>" once the
// window is shown and painted, then, after half a second of idling, "run_directory=<path>";
// or "message=<text>" for a box shown instead of the window, which it then closes.
#include <QEvent>
#include <QMessageBox>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <cstdio>

#include "app/qt/main_window.h"
#include "app/qt/run_directory.h"
#include "app/qt/startup.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

class ReportingWatch : public QObject, public StartupWatch {
 public:
  void WindowShown(MainWindow& window) override {
    window_ = &window;
    window.installEventFilter(this);
  }

  void MessageShown(QMessageBox& box) override {
    std::printf("message=%s\n", qPrintable(box.text()));
    std::fflush(stdout);
    box.close();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!painted_ && watched == window_ && event->type() == QEvent::Paint) {
      painted_ = true;
      QTimer::singleShot(0, this, [this] { Painted(); });
    }
    return false;
  }

 private:
  void Painted() {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::printf("shown_ns=%lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
    std::fflush(stdout);
    QTimer::singleShot(500, this, [this] {
      std::printf("run_directory=%s\n", TextToUtf8(RunDirectory()).c_str());
      std::fflush(stdout);
      window_->close();
    });
  }

  MainWindow* window_ = nullptr;
  bool painted_ = false;
};

}  // namespace
}  // namespace pagewick

int main(int argc, char** argv) {
  pagewick::ReportingWatch watch;
  return pagewick::RunPagewick(argc, argv, &watch);
}
