// One rule for every way a press reaches the Windows program's window: while a page fetch or a
// download waits, a posted BM_CLICK (what UI Automation's Invoke sends for a screen reader), a
// posted WM_COMMAND, a mouse click from SendInput and a posted WM_CLOSE start nothing inside the
// wait; and a box that a handler started from the request routine's event pump shows takes its
// answer from a posted BM_CLICK, the mouse and the keyboard. Under Wine, against a loopback site
// that trickles its answer until the test lets it end.
#include <winsock2.h>  // before windows.h, which would bring in the old winsock.h
// A block of its own, so that the order stays.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>

#include "app/win32/controls.h"
#include "app/win32/main_window.h"
#include "app/win32/message_loop.h"
#include "app/win32/progress_window.h"
#include "app/win32/prompts.h"
#include "net/activity.h"
#include "net/fetch.h"
#include "net/http_request.h"
#include "net/pump_hook.h"
#include "tests/support/loopback_site_windows.h"
#include "text/gbk.h"

namespace pagewick::win32 {
namespace {

namespace fs = std::filesystem;

// A site on 127.0.0.1 that answers one request with an HTTP/1.0 head and a byte every 20 ms,
// ending the body (by closing) once released, or after 20 s when the test has failed.
class TricklingSite {
 public:
  TricklingSite() : site_([this](SOCKET client) { Answer(client); }) {}
  Text Url(const char* path) const { return Text("http://" + site_.HostAndPort() + path); }
  void Release() { site_.Stop(); }

 private:
  void Answer(SOCKET client) {
    // A first piece larger than a read of the request routine, so that its pump runs at once.
    const std::string head =
        "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\n" + std::string(600, 'x');
    bool open = send(client, head.data(), static_cast<int>(head.size()), 0) > 0;
    for (int i = 0; open && !site_.stopping() && i < 1000; ++i) {
      Sleep(20);
      open = send(client, "x", 1, 0) == 1;
    }
    shutdown(client, SD_SEND);
  }

  testing::LoopbackSite site_;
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

// A left click from SendInput at the middle of control, the pointer moved there in the same
// input (absolute coordinates on the primary screen).
void ClickAt(HWND control) {
  RECT place;
  GetWindowRect(control, &place);
  const int x = (place.left + place.right) / 2;
  const int y = (place.top + place.bottom) / 2;
  INPUT clicks[3] = {};
  for (INPUT& click : clicks) {
    click.type = INPUT_MOUSE;
    click.mi.dx = MulDiv(x, 65535, GetSystemMetrics(SM_CXSCREEN) - 1);
    click.mi.dy = MulDiv(y, 65535, GetSystemMetrics(SM_CYSCREEN) - 1);
    click.mi.dwFlags = MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_MOVE;
  }
  clicks[1].mi.dwFlags |= MOUSEEVENTF_LEFTDOWN;
  clicks[2].mi.dwFlags |= MOUSEEVENTF_LEFTUP;
  SendInput(3, clicks, sizeof(INPUT));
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

// The request routine's pump, with a press that arrives just as it runs.
std::function<void()> arrivingWithThePump;
void PumpWithArrivals() {
  if (arrivingWithThePump) std::exchange(arrivingWithThePump, nullptr)();
  ProcessEvents();
}

void PressEnter() {
  INPUT keys[2] = {};
  keys[0].type = keys[1].type = INPUT_KEYBOARD;
  keys[0].ki.wVk = keys[1].ki.wVk = VK_RETURN;
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  SendInput(2, keys, sizeof(INPUT));
}

TEST(InputRule, ABoxOfAHandlerTheRequestsPumpStartedTakesItsAnswer) {
  struct Answer {
    const char* name;
    std::function<void(HWND box)> give;
    int32_t result;
  };
  const Answer answers[] = {
      {"a posted BM_CLICK on Yes",
       [](HWND box) { PostMessageA(GetDlgItem(box, IDYES), BM_CLICK, 0, 0); }, 5},
      {"a mouse click from SendInput on No", [](HWND box) { ClickAt(GetDlgItem(box, IDNO)); }, 6},
      {"Enter from SendInput (Yes is the default)",
       [](HWND box) {
         SetForegroundWindow(box);
         PressEnter();
       },
       5},
  };
  for (const Answer& answer : answers) {
    SCOPED_TRACE(answer.name);
    TricklingSite form;  // the outer request, ended once the inner click has ended
    int32_t result = -1;
    int depth = 0;
    int innerDepth = 0;
    ButtonHandlers handlers;
    MainWindow* shown = nullptr;
    handlers.bxwx1 = [&] {
      ++depth;
      Activity searching("正在搜索：笔下文学"_gbk);
      arrivingWithThePump = [&] {
        PostMessageA(shown->control(kFeikuId), BM_CLICK, 0, 0);  // waits in the queue
      };
      EXPECT_FALSE(HttpRequest(form.Url("/form")).empty());
      --depth;
    };
    handlers.feiku = [&] {
      innerDepth = depth;
      // Finds the box once it shows, answers it as the row says, and ends it after 5 s when
      // the answer did not land (with OK, which no row expects).
      std::thread answering([&answer] {
        const Text title = "是否下载"_gbk;
        HWND box = nullptr;
        for (int i = 0; i < 500 && box == nullptr; ++i) {
          box = FindWindowA("#32770", title.c_str());
          if (box == nullptr || !IsWindowVisible(box) || GetForegroundWindow() != box) {
            box = nullptr;
            Sleep(10);
          }
        }
        if (box == nullptr) return;
        answer.give(box);
        for (int i = 0; i < 500 && IsWindow(box); ++i) Sleep(10);
        if (IsWindow(box)) PostMessageA(box, WM_COMMAND, IDOK, 0);
      });
      result = ShowMessage("沈知秋 - 青石巷.txt"_gbk, 4100, "是否下载"_gbk);
      answering.join();
      form.Release();
    };
    MainWindow window(handlers);
    shown = &window;
    ASSERT_TRUE(window.Create(GetModuleHandleA(nullptr)));
    ProgressDisplay progress(window.handle());
    SetActivityDisplay(&progress);
    SetEventPump(&PumpWithArrivals);
    SendMessageA(window.control(kBxwx1Id), BM_CLICK, 0, 0);
    SetEventPump(nullptr);
    SetActivityDisplay(nullptr);
    arrivingWithThePump = nullptr;

    EXPECT_EQ(result, answer.result);
    EXPECT_EQ(innerDepth, 1) << "inside the request of bxwx1";
  }
}

}  // namespace
}  // namespace pagewick::win32
