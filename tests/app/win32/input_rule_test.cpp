// One rule for every way a press reaches the Windows program's window: while a page fetch or a
// download waits, a posted BM_CLICK (what UI Automation's Invoke sends for a screen reader), a
// posted WM_COMMAND, a mouse click from SendInput and a posted WM_CLOSE start nothing inside the
// wait, under Wine against a loopback site that trickles its answer until the test lets it end.
#include <winsock2.h>  // before windows.h, which would bring in the old winsock.h
// A block of its own, so that the order stays.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

#include "app/win32/controls.h"
#include "app/win32/main_window.h"
#include "app/win32/progress_window.h"
#include "net/activity.h"
#include "net/fetch.h"
#include "text/gbk.h"

namespace pagewick::win32 {
namespace {

namespace fs = std::filesystem;

// A site on 127.0.0.1 that answers one request with an HTTP/1.0 head and a byte every 20 ms,
// ending the body (by closing) once released, or after 20 s when the test has failed.
class TricklingSite {
 public:
  TricklingSite() {
    WSADATA data;
    WSAStartup(MAKEWORD(2, 2), &data);
    listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof address;
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener_, 4);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~TricklingSite() {
    released_ = true;
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }
  Text Url(const char* path) const {
    return Text("http://127.0.0.1:" + std::to_string(port_) + path);
  }
  void Release() { released_ = true; }

 private:
  void Serve() {
    const SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    char request[4096];
    recv(client, request, sizeof request, 0);
    const std::string head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n";
    bool open = send(client, head.data(), static_cast<int>(head.size()), 0) > 0;
    for (int i = 0; open && !released_ && i < 1000; ++i) {
      Sleep(20);
      open = send(client, "x", 1, 0) == 1;
    }
    shutdown(client, SD_SEND);
    closesocket(client);
  }

  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> released_{false};
  std::thread thread_;
};

// The program's display, which presses once its progress window shows and lets the site end
// the wait two slices later, when the press has been taken from the queue.
class PressingDisplay : public ActivityDisplay {
 public:
  PressingDisplay(ProgressDisplay& shown, std::function<void()> press, TricklingSite& site)
      : shown_(shown), press_(std::move(press)), site_(site) {}
  void Waiting(Activity* activity, int64_t received, int64_t total) override {
    shown_.Waiting(activity, received, total);
    if (slicesSincePress_ >= 0 && ++slicesSincePress_ == 2) site_.Release();
    if (slicesSincePress_ < 0 && shown_.window() != nullptr && IsWindowVisible(shown_.window())) {
      slicesSincePress_ = 0;
      press_();
    }
  }
  void Ended(const Activity& activity) override { shown_.Ended(activity); }
  bool pressed() const { return slicesSincePress_ >= 0; }

 private:
  ProgressDisplay& shown_;
  std::function<void()> press_;
  TricklingSite& site_;
  int slicesSincePress_ = -1;
};

void ClickAt(HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  SetCursorPos((place.left + place.right) / 2, (place.top + place.bottom) / 2);
  INPUT clicks[2] = {};
  clicks[0].type = clicks[1].type = INPUT_MOUSE;
  clicks[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
  clicks[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
  SendInput(2, clicks, sizeof(INPUT));
}

TEST(InputRule, NoPressStartsAHandlerWhileAPageFetchOrADownloadWaits) {
  struct Path {
    const char* name;
    bool dropped;  // taken from the queue during the wait and dropped (else it may come after)
    std::function<void(HWND main, HWND bxwx)> press;
  };
  const Path paths[] = {
      {"a posted BM_CLICK", true, [](HWND, HWND bxwx) { PostMessageA(bxwx, BM_CLICK, 0, 0); }},
      {"a posted WM_COMMAND", true,
       [](HWND main, HWND bxwx) {
         PostMessageA(main, WM_COMMAND, MAKEWPARAM(kBxwxId, BN_CLICKED),
                      reinterpret_cast<LPARAM>(bxwx));
       }},
      {"a mouse click from SendInput", false, [](HWND, HWND bxwx) { ClickAt(bxwx); }},
      {"a posted WM_CLOSE", true, [](HWND main, HWND) { PostMessageA(main, WM_CLOSE, 0, 0); }},
  };
  enum class Wait { kPage, kDownload };
  const fs::path folder = fs::temp_directory_path() / "pagewick-input-rule";
  fs::create_directories(folder);

  for (const Path& path : paths) {
    for (const Wait wait : {Wait::kPage, Wait::kDownload}) {
      SCOPED_TRACE(::testing::Message()
                   << path.name << (wait == Wait::kPage ? ", page fetch" : ", download"));
      TricklingSite site;
      bool insideWait = false;
      int startedInside = 0;
      int started = 0;
      bool pressed = false;
      ButtonHandlers handlers;
      handlers.bxwx = [&] {
        ++started;
        if (insideWait) ++startedInside;
      };
      MainWindow window(handlers);
      ASSERT_TRUE(window.Create(GetModuleHandleA(nullptr)));
      ProgressDisplay progress(window.handle());
      PressingDisplay display(
          progress, [&] { path.press(window.handle(), window.control(kBxwxId)); }, site);
      SetActivityDisplay(&display);
      {
        Activity waiting("正在搜索：飞库网"_gbk);
        insideWait = true;
        if (wait == Wait::kPage) {
          EXPECT_FALSE(FetchPage(site.Url("/search")).empty());
        } else {
          EXPECT_EQ(DownloadToFile(site.Url("/book.txt"), Text((folder / "b.txt").string())), 0);
        }
        insideWait = false;
      }
      pressed = display.pressed();
      SetActivityDisplay(nullptr);
      // What the press left in the queue comes now, after the wait.
      MSG message;
      while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) continue;
        TranslateMessage(&message);
        DispatchMessageA(&message);
      }

      EXPECT_TRUE(pressed);
      EXPECT_EQ(startedInside, 0);
      if (path.dropped) {
        EXPECT_EQ(started, 0) << "dropped, not kept for later";
      }
      EXPECT_NE(window.handle(), nullptr) << "a close request during the wait does nothing";
    }
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace pagewick::win32
