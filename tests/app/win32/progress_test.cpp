// The Windows program's progress window under Wine: a slow download shows it after half a
// second with what is saved and how much has come, MainWindow takes no click meanwhile, and the
// window's 取消 ends the wait with nothing saved; a site that never answers shows it too while
// the page fetch waits for the answer's head, and its 取消 ends that wait. Whatever the site
// does (silent before the head, silent mid-body, trickling), the window answers the window
// manager throughout, and 取消, Escape and the close box end every wait soon, the second as the
// first, with no time-out of the layer shortened to help.
#include <winsock2.h>  // before windows.h, which would bring in the old winsock.h
// A block of its own, so that the order stays.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/win32/controls.h"
#include "app/win32/main_window.h"
#include "app/win32/progress_window.h"
#include "net/activity.h"
#include "net/fetch.h"
#include "platform/inet_download.h"
#include "platform/inet_testing.h"
#include "tests/support/loopback_site_windows.h"
#include "tests/support/time_out_caps.h"
#include "text/gbk.h"

namespace pagewick::win32 {
namespace {

namespace fs = std::filesystem;

// What a site on 127.0.0.1 does with a request: it sends a head that announces a large book and
// the first bytes of the body, then a byte every trickle interval (never, when 0), until the
// client goes, the server is taken down or 30 s have passed. Silent: it answers nothing.
struct Behaviour {
  const char* name;
  bool silent = false;
  size_t firstBytes = 0;
  DWORD trickleMs = 20;
  bool credentials = false;  // the address carries a user name and password
};
constexpr Behaviour kTrickling{"a byte every 20 ms"};
constexpr Behaviour kSilent{"silent", true};

class TrickleSite {
 public:
  explicit TrickleSite(Behaviour behaviour = kTrickling)
      : behaviour_(behaviour), site_([this](SOCKET client) { Answer(client); }) {}
  std::string Url() const {
    return std::string("http://") + (behaviour_.credentials ? "user:secret@" : "") +
           site_.HostAndPort() + "/slow.txt";
  }

 private:
  void Answer(SOCKET client) {
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" +
                             std::string(behaviour_.firstBytes, 'x');
    bool open =
        behaviour_.silent || send(client, head.data(), static_cast<int>(head.size()), 0) > 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    auto next = std::chrono::steady_clock::now();
    while (open && !site_.stopping() && std::chrono::steady_clock::now() < end) {
      Sleep(20);
      if (behaviour_.silent || behaviour_.trickleMs == 0) continue;
      if (std::chrono::steady_clock::now() >= next) {
        open = send(client, "x", 1, 0) == 1;
        next += std::chrono::milliseconds(behaviour_.trickleMs);
      }
    }
  }

  Behaviour behaviour_;
  testing::LoopbackSite site_;  // last: its thread reads behaviour_
};

// The program's window with its progress display, and a fresh folder for what a download saves.
class ProgressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(window_.Create(GetModuleHandleA(nullptr)));
    display_ = std::make_unique<ProgressDisplay>(window_.handle());
    SetActivityDisplay(display_.get());
    folder_ = fs::temp_directory_path() / "pagewick-progress";
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    SetActivityDisplay(nullptr);
    fs::remove_all(folder_);
  }
  std::string Book() const { return (folder_ / "book.txt").string(); }

  bool searched_ = false;  // the search button 飞库 started its handler
  MainWindow window_{
      ButtonHandlers{.bxwx1 = {}, .feiku = [this] { searched_ = true; }, .bxwx = {}}};
  std::unique_ptr<ProgressDisplay> display_;
  fs::path folder_;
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

// A timer every 50 ms (OnTimer) that, once the progress window shows, notes what it says, clicks
// 飞库 and presses 取消.
class ProgressWindowTest : public ProgressTest {
 protected:
  void SetUp() override {
    ProgressTest::SetUp();
    if (HasFatalFailure()) return;
    script = Script();
    script.display = display_.get();
    script.main = window_.handle();
    script.feiku = window_.control(kFeikuId);
    timer_ = SetTimer(nullptr, 0, 50, &OnTimer);
  }
  void TearDown() override {
    if (timer_ != 0) KillTimer(nullptr, timer_);
    ProgressTest::TearDown();
  }

  UINT_PTR timer_ = 0;
};

TEST_F(ProgressWindowTest, ASlowDownloadShowsProgressAndItsCancelEndsTheWait) {
  TrickleSite site;
  int32_t status = 0;
  {
    Activity downloading(TextConcat("正在下载："_gbk, "slow.txt"));
    status = DownloadToFile(Text(site.Url()), Text(Book()));
  }

  EXPECT_EQ(status, platform::kDownloadCancelled);
  EXPECT_TRUE(script.shown);
  EXPECT_EQ(script.what, "正在下载：slow.txt");
  EXPECT_EQ(script.amount.rfind("已接收 ", 0), 0u) << script.amount;
  EXPECT_FALSE(script.mainEnabled);
  EXPECT_TRUE(IsWindowEnabled(window_.handle()));
  EXPECT_FALSE(IsWindowVisible(display_->window()));
  EXPECT_FALSE(searched_);
  EXPECT_TRUE(fs::is_empty(folder_));
}

TEST_F(ProgressWindowTest, TheHeadWaitOfASilentSiteShowsProgressAndItsCancelEndsIt) {
  TrickleSite site(kSilent);
  ByteBuffer page;
  bool cancelled = false;
  {
    Activity searching(TextConcat("正在搜索："_gbk, "飞库网"_gbk));
    page = FetchPage(Text(site.Url()));
    cancelled = searching.cancelled();
  }

  EXPECT_TRUE(page.empty());
  EXPECT_TRUE(cancelled);
  EXPECT_TRUE(script.shown);
  EXPECT_EQ(script.what, "正在搜索：飞库网");
  EXPECT_EQ(script.amount, "已接收 0 字节");
  EXPECT_FALSE(IsWindowVisible(display_->window()));
}

// --- every wait ends soon, whatever the site does -----------------------------------------

using Clock = std::chrono::steady_clock;

// A generous bound on how long a wait may go on after 取消 (soon, as the reader sees it), and
// on how long the window's thread may take to answer the window manager.
constexpr auto kCancelBound = std::chrono::seconds(3);
constexpr UINT kAnswerBoundMs = 1000;

// How the reader cancels, posted to the progress window as the system would deliver it.
struct Way {
  const char* name;
  void (*press)(HWND progress);
};
const Way kWays[] = {
    {"取消", [](HWND p) { PostMessageA(GetDlgItem(p, IDCANCEL), BM_CLICK, 0, 0); }},
    {"Escape", [](HWND p) { PostMessageA(GetDlgItem(p, IDCANCEL), WM_KEYDOWN, VK_ESCAPE, 0); }},
    {"the close box", [](HWND p) { PostMessageA(p, WM_SYSCOMMAND, SC_CLOSE, 0); }},
};

// From a thread of its own while a wait runs on the test's thread: asks the window's thread for
// WM_NULL every 20 ms and counts the asks not answered within kAnswerBoundMs; once the progress
// window shows, cancels it the way given (if any), once, noting whether 取消 could be clicked.
class Watcher {
 public:
  Watcher(HWND main, const Way* way) : main_(main), way_(way), thread_([this] { Watch(); }) {}
  ~Watcher() { Stop(); }
  Watcher(const Watcher&) = delete;
  Watcher& operator=(const Watcher&) = delete;

  // On the window's thread: answers the watcher's last ask while it ends.
  void Stop() {
    over_ = true;
    MSG message;
    while (!finished_) {
      PeekMessageA(&message, nullptr, 0, 0, PM_NOREMOVE);  // handles sent messages
      Sleep(5);
    }
    if (thread_.joinable()) thread_.join();
  }
  int unanswered() const { return unanswered_; }
  bool shown() const { return shown_; }
  bool pressed() const { return pressed_; }
  bool cancelEnabled() const { return cancelEnabled_; }
  Clock::time_point pressedAt() const { return pressedAt_; }

 private:
  void Watch() {
    while (!over_) {
      DWORD_PTR result = 0;
      if (!SendMessageTimeoutA(main_, WM_NULL, 0, 0, SMTO_NORMAL, kAnswerBoundMs, &result)) {
        ++unanswered_;
      }
      HWND progress = FindWindowA(kProgressWindowClass, nullptr);
      if (progress != nullptr && IsWindowVisible(progress)) {
        shown_ = true;
        if (way_ != nullptr && !pressed_) {
          cancelEnabled_ = IsWindowEnabled(GetDlgItem(progress, IDCANCEL)) != FALSE;
          pressedAt_ = Clock::now();
          pressed_ = true;
          way_->press(progress);
        }
      }
      Sleep(20);
    }
    finished_ = true;
  }

  HWND main_;
  const Way* way_;
  std::atomic<bool> over_{false};
  std::atomic<bool> finished_{false};
  std::atomic<int> unanswered_{0};
  std::atomic<bool> shown_{false};
  std::atomic<bool> pressed_{false};
  std::atomic<bool> cancelEnabled_{false};
  Clock::time_point pressedAt_;  // written before pressed_
  std::thread thread_;
};

// A wait with a watcher on the window's thread, cancelling it or not.
class WaitTest : public ProgressTest {
 protected:
  void TearDown() override {
    platform::SetLowSpeedWindowForTesting(testing::kLayersOwn);
    ProgressTest::TearDown();
  }

  // Runs wait inside an activity while a watcher cancels it the way given (none: it is left to
  // end by itself); true when the activity was cancelled.
  bool Wait(const std::function<void()>& wait, const Way* way) {
    Watcher watcher(window_.handle(), way);
    bool cancelled = false;
    {
      Activity waiting(Text("waiting"));
      wait();
      cancelled = waiting.cancelled();
    }
    ended_ = Clock::now();
    watcher.Stop();
    unanswered_ = watcher.unanswered();
    shown_ = watcher.shown();
    cancelEnabled_ = watcher.cancelEnabled();
    pressed_ = watcher.pressed();
    pressedAt_ = watcher.pressedAt();
    return cancelled;
  }
  void ExpectEndedSoonAfterThePress() const {
    EXPECT_TRUE(pressed_);
    EXPECT_TRUE(cancelEnabled_) << "取消 was greyed out";
    if (pressed_) {
      EXPECT_LT(ended_ - pressedAt_, kCancelBound);
    }
  }

  Clock::time_point ended_;
  Clock::time_point pressedAt_;
  int unanswered_ = 0;
  bool shown_ = false;
  bool pressed_ = false;
  bool cancelEnabled_ = false;
};

// A download that stalls after its head and some bytes, or trickles: 取消 ends it soon, and so
// does the low-speed limit (its window shortened) with nobody pressing anything; the window
// answers throughout and nothing is saved.
TEST_F(WaitTest, AStalledOrTricklingDownloadEndsOnACancelAndOnItsLowSpeedLimit) {
  const Behaviour stalls[] = {
      {"a head and 100 bytes, then silence", false, 100, 0},
      {"a head and 20 000 bytes, then silence", false, 20000, 0},
      {"a byte every 50 ms", false, 0, 50},
      {"with credentials, a head and 20 000 bytes, then silence", false, 20000, 0, true},
  };
  for (const Behaviour& stall : stalls) {
    SCOPED_TRACE(stall.name);
    {
      TrickleSite site(stall);
      int32_t status = 0;
      EXPECT_TRUE(
          Wait([&] { status = DownloadToFile(Text(site.Url()), Text(Book())); }, &kWays[0]));
      EXPECT_EQ(status, platform::kDownloadCancelled);
      EXPECT_TRUE(shown_);
      ExpectEndedSoonAfterThePress();
      EXPECT_EQ(unanswered_, 0);
      EXPECT_TRUE(fs::is_empty(folder_));
    }
    {
      TrickleSite site(stall);
      platform::SetLowSpeedWindowForTesting(testing::kHostileLowSpeedWindow * 2);
      int32_t status = 0;
      const auto started = Clock::now();
      EXPECT_FALSE(Wait([&] { status = DownloadToFile(Text(site.Url()), Text(Book())); }, nullptr));
      platform::SetLowSpeedWindowForTesting(testing::kLayersOwn);
      EXPECT_EQ(status, platform::kDownloadBroken);
      EXPECT_LT(ended_ - started, std::chrono::seconds(15));  // far short of the site's 30 s
      EXPECT_EQ(unanswered_, 0);
      EXPECT_TRUE(fs::is_empty(folder_));
    }
  }
}

// Two waits in a row on a site that never answers, each cancelled the same way: the second as
// the first (取消 enabled again, the wait ended soon), the window answering throughout.
TEST_F(WaitTest, EveryWayOfCancellingEndsEveryWaitOfASilentSite) {
  for (const Way& way : kWays) {
    SCOPED_TRACE(way.name);
    for (int round = 1; round <= 2; ++round) {
      SCOPED_TRACE(round);
      TrickleSite site(kSilent);
      ByteBuffer page;
      EXPECT_TRUE(Wait([&] { page = FetchPage(Text(site.Url())); }, &way));
      EXPECT_TRUE(page.empty());
      ExpectEndedSoonAfterThePress();
      EXPECT_EQ(unanswered_, 0);
      EXPECT_FALSE(IsWindowVisible(display_->window()));
    }
  }
}

// With nobody pressing anything, a page request of a site that never answers ends soon after its
// deadline (shortened), and the window answers meanwhile.
TEST_F(WaitTest, ASilentPageRequestEndsAtItsDeadline) {
  platform::SetDeadlineForTesting(testing::kHostileDeadline);
  TrickleSite site(kSilent);
  const auto started = Clock::now();
  ByteBuffer page;
  EXPECT_FALSE(Wait([&] { page = FetchPage(Text(site.Url())); }, nullptr));
  platform::SetDeadlineForTesting(testing::kLayersOwn);
  EXPECT_TRUE(page.empty());
  EXPECT_LT(ended_ - started, kCancelBound);
  EXPECT_EQ(unanswered_, 0);
}

// A download under way holds its temporary open without FILE_SHARE_DELETE: another instance's
// sweep cannot remove it. (On a thread of its own, without the display, which is the window
// thread's.)
TEST_F(WaitTest, ADownloadUnderWayHoldsItsTemporary) {
  SetActivityDisplay(nullptr);
  platform::SetLowSpeedWindowForTesting(testing::kHostileLowSpeedWindow * 5);
  TrickleSite site;
  int32_t status = 0;
  std::thread download([&] { status = DownloadToFile(Text(site.Url()), Text(Book())); });
  std::string temporary;
  for (int look = 0; look < 250 && temporary.empty(); ++look) {  // 5 s at most
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().extension() == ".part") temporary = entry.path().string();
    }
    Sleep(20);
  }
  ASSERT_FALSE(temporary.empty());
  EXPECT_FALSE(DeleteFileA(temporary.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  download.join();
  EXPECT_EQ(status, platform::kDownloadBroken);  // the trickle is below the low-speed limit
  EXPECT_TRUE(fs::is_empty(folder_));
}

}  // namespace
}  // namespace pagewick::win32
