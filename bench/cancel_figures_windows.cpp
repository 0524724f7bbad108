// How a cancel ends a wait in the Windows program, under Wine: a page fetch from a site that
// never answers, and a download whose site sends a head and 20 000 bytes, then nothing. The
// progress window shows; a second thread asks the window's thread for WM_NULL every 20 ms
// (SendMessageTimeout) and notes the longest answer, and one second after the window shows it
// presses 取消 (WM_COMMAND IDCANCEL, as the button sends). Printed: the time from 取消 to the
// end of the wait, and the longest time the window did not answer. Each site closes its
// connection after 20 s, so a wait that a cancel cannot end still ends then.
//
//   wine cancel_figures_windows.exe
#include <winsock2.h>  // before windows.h
// A block of its own, so that the order stays.
#include <windows.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "app/win32/main_window.h"
#include "app/win32/progress_window.h"
#include "net/activity.h"
#include "net/fetch.h"
#include "tests/support/loopback_site_windows.h"
#include "text/gbk.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace pagewick;

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// A site on 127.0.0.1 that takes one request and sends prefix, then nothing for 20 s.
class StallingSite {
 public:
  explicit StallingSite(std::string prefix)
      : prefix_(std::move(prefix)), site_([this](SOCKET client) { Answer(client); }) {}
  std::string Url() const { return "http://" + site_.HostAndPort() + "/book.txt"; }

 private:
  void Answer(SOCKET client) {
    if (!prefix_.empty()) send(client, prefix_.data(), static_cast<int>(prefix_.size()), 0);
    for (int i = 0; !site_.stopping() && i < 1000; ++i) Sleep(20);
  }

  std::string prefix_;
  pagewick::testing::LoopbackSite site_;  // last: its thread reads prefix_
};

struct Figures {
  double cancelToEnd = -1;
  double longestSilence = 0;
};

// Runs wait with the progress window, pressing 取消 a second after the window shows.
template <typename Wait>
Figures Measure(Wait wait) {
  win32::MainWindow window(ButtonHandlers{});
  window.Create(GetModuleHandleA(nullptr));
  win32::ProgressDisplay display(window.handle());
  SetActivityDisplay(&display);
  std::atomic<bool> over{false};
  std::atomic<bool> finished{false};
  std::atomic<int64_t> pressedAt{0};
  std::atomic<double> longest{0};
  HWND main = window.handle();
  const auto begun = Clock::now();
  std::thread watcher([&] {
    std::optional<Clock::time_point> shownAt;
    while (!over) {
      const auto asked = Clock::now();
      DWORD_PTR result = 0;
      SendMessageTimeoutA(main, WM_NULL, 0, 0, SMTO_NORMAL, 60000, &result);
      const double took = Seconds(Clock::now() - asked);
      if (took > longest) longest = took;
      if (took > 1) {
        std::fprintf(stderr, "  no answer for %.2f s, from %.2f s on\n", took,
                     Seconds(asked - begun));
      }
      HWND progress = FindWindowA(win32::kProgressWindowClass, nullptr);
      if (!shownAt && progress != nullptr && IsWindowVisible(progress)) shownAt = Clock::now();
      if (shownAt && pressedAt == 0 && Clock::now() - *shownAt > std::chrono::seconds(1)) {
        pressedAt = Clock::now().time_since_epoch().count();
        PostMessageA(progress, WM_COMMAND, IDCANCEL, 0);
      }
      Sleep(20);
    }
    finished = true;
  });
  {
    Activity waiting(Text("waiting"));
    wait();
  }
  const auto ended = Clock::now();
  over = true;
  // Answers the watcher's last ask while it ends (a join alone would leave it unanswered).
  MSG message;
  while (!finished) {
    PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // handles sent messages
    Sleep(5);
  }
  watcher.join();
  SetActivityDisplay(nullptr);
  Figures figures;
  if (pressedAt != 0) {
    figures.cancelToEnd = Seconds(ended - Clock::time_point(Clock::duration(pressedAt.load())));
  }
  figures.longestSilence = longest;
  return figures;
}

void Print(const char* what, const Figures& f) {
  std::printf("%-44s 取消 to the end of the wait: %6.2f s; longest without an answer: %6.2f s\n",
              what, f.cancelToEnd, f.longestSilence);
}

}  // namespace

int main() {
  {
    StallingSite silent("");
    Print("page fetch, a site that never answers:",
          Measure([&] { FetchPage(Text(silent.Url())); }));
  }
  {
    StallingSite stalled("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                         std::string(20000, 'x'));
    const auto folder = std::filesystem::temp_directory_path() / "pagewick-cancel-figures";
    std::filesystem::create_directories(folder);
    Print("download, silent after a head and 20 000 bytes:", Measure([&] {
            DownloadToFile(Text(stalled.Url()), Text((folder / "book.txt").string()));
          }));
  }
  return 0;
}
