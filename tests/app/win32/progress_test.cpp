// The Windows program's progress window under Wine: a slow download shows it after half a
// second with what is saved and how much has come, MainWindow takes no click meanwhile, and the
// window's 取消 ends the wait with nothing saved; a site that never answers shows it too while
// the page fetch waits for the answer's head, and its 取消 ends that wait.
#include <winsock2.h>  // before windows.h, which would bring in the old winsock.h
// A block of its own, so that the order stays.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "app/win32/controls.h"
#include "app/win32/main_window.h"
#include "app/win32/progress_window.h"
#include "net/activity.h"
#include "net/fetch.h"
#include "platform/inet.h"
#include "tests/support/time_out_caps.h"
#include "text/gbk.h"

namespace pagewick::win32 {
namespace {

namespace fs = std::filesystem;

// A site on 127.0.0.1 that announces a large book and sends a byte of it every 20 ms (or, when
// silent, answers nothing), until the client goes or the server is taken down.
class TrickleSite {
 public:
  explicit TrickleSite(bool silent = false) : silent_(silent) {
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
  ~TrickleSite() {
    stopping_ = true;
    closesocket(listener_);
    thread_.join();
    WSACleanup();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/slow.txt"; }

 private:
  void Serve() {
    const SOCKET client = accept(listener_, nullptr, nullptr);
    if (client == INVALID_SOCKET) return;
    char request[4096];
    recv(client, request, sizeof request, 0);
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n";
    bool open = silent_ || send(client, head.data(), static_cast<int>(head.size()), 0) > 0;
    for (int i = 0; open && !stopping_ && i < 1500; ++i) {  // 30 s at most
      Sleep(20);
      if (!silent_) open = send(client, "x", 1, 0) == 1;
    }
    closesocket(client);
  }

  bool silent_;
  SOCKET listener_ = INVALID_SOCKET;
  uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// What the timer saw of the progress window and did with it.
struct Script {
  ProgressDisplay* display = nullptr;
  HWND main = nullptr;
  HWND feiku = nullptr;
  bool shown = false;
  bool mainEnabled = true;
  std::string what;
  std::string amount;
};
Script script;

void CALLBACK OnTimer(HWND, UINT, UINT_PTR, DWORD) {
  HWND progress = script.display->window();
  if (script.shown || progress == nullptr || !IsWindowVisible(progress)) return;
  script.shown = true;
  char text[256] = {};
  GetDlgItemTextA(progress, kProgressWhatId, text, sizeof text);
  script.what = TextToUtf8(Text(text));
  GetDlgItemTextA(progress, kProgressAmountId, text, sizeof text);
  script.amount = TextToUtf8(Text(text));
  script.mainEnabled = IsWindowEnabled(script.main) != FALSE;
  // A click on a search button meanwhile, then 取消.
  PostMessageA(script.feiku, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5));
  PostMessageA(script.feiku, WM_LBUTTONUP, 0, MAKELPARAM(5, 5));
  SendMessageA(GetDlgItem(progress, IDCANCEL), BM_CLICK, 0, 0);
}

TEST(ProgressWindow, ASlowDownloadShowsProgressAndItsCancelEndsTheWait) {
  bool searched = false;
  ButtonHandlers handlers;
  handlers.feiku = [&searched] { searched = true; };
  MainWindow window(handlers);
  ASSERT_TRUE(window.Create(GetModuleHandleA(nullptr)));
  ProgressDisplay display(window.handle());
  SetActivityDisplay(&display);
  script = Script();
  script.display = &display;
  script.main = window.handle();
  script.feiku = window.control(kFeikuId);
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &OnTimer);

  TrickleSite site;
  const fs::path folder = fs::temp_directory_path() / "pagewick-progress";
  fs::remove_all(folder);
  fs::create_directories(folder);
  int32_t status = 0;
  {
    Activity downloading(TextConcat("正在下载："_gbk, "slow.txt"));
    status = DownloadToFile(Text(site.Url()), Text((folder / "slow.txt").string()));
  }
  KillTimer(nullptr, timer);
  SetActivityDisplay(nullptr);

  EXPECT_EQ(status, platform::kDownloadCancelled);
  EXPECT_TRUE(script.shown);
  EXPECT_EQ(script.what, "正在下载：slow.txt");
  EXPECT_EQ(script.amount.rfind("已接收 ", 0), 0u) << script.amount;
  EXPECT_FALSE(script.mainEnabled);
  EXPECT_TRUE(IsWindowEnabled(window.handle()));
  EXPECT_FALSE(IsWindowVisible(display.window()));
  EXPECT_FALSE(searched);
  EXPECT_TRUE(fs::is_empty(folder));
  fs::remove_all(folder);
}

TEST(ProgressWindow, TheHeadWaitOfASilentSiteShowsProgressAndItsCancelEndsIt) {
  MainWindow window(ButtonHandlers{});
  ASSERT_TRUE(window.Create(GetModuleHandleA(nullptr)));
  ProgressDisplay display(window.handle());
  SetActivityDisplay(&display);
  script = Script();
  script.display = &display;
  script.main = window.handle();
  script.feiku = window.control(kFeikuId);
  const UINT_PTR timer = SetTimer(nullptr, 0, 50, &OnTimer);

  platform::SetTimeoutCapForTesting(testing::kWineCancelTimeoutCap);
  TrickleSite site(/*silent=*/true);
  ByteBuffer page;
  bool cancelled = false;
  {
    Activity searching(TextConcat("正在搜索："_gbk, "飞库网"_gbk));
    page = FetchPage(Text(site.Url()));
    cancelled = searching.cancelled();
  }
  KillTimer(nullptr, timer);
  SetActivityDisplay(nullptr);
  platform::SetTimeoutCapForTesting(testing::kLayersOwn);

  EXPECT_TRUE(page.empty());
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(script.shown);
  EXPECT_EQ(script.what, "正在搜索：飞库网");
  EXPECT_EQ(script.amount, "已接收 0 字节");
  EXPECT_FALSE(IsWindowVisible(display.window()));
}

}  // namespace
}  // namespace pagewick::win32
