// The three handlers against slow and broken sites: every click ends, with the message an empty
// or a cut-off answer gives; a page past the limit is no answer; a download that brings less
// than it announced saves nothing; a cancel ends a click without a word. The limits that would
// make these tests slow are shortened through the layers' test hooks.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "demo/demo_sites.h"
#include "net/activity.h"
#include "net/read_body.h"
#include "platform/inet_testing.h"
#include "sites/handlers.h"
#include "sites/hosts.h"
#include "tests/support/files.h"
#include "tests/support/hostile_scripts.h"
#include "tests/support/scripted_desk.h"
#include "tests/support/time_out_caps.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::Announcing;
using testing::Endless;
using testing::RawHttpServer;
using testing::ReadFile;
using testing::ScriptedDesk;
using testing::ShownMessage;
using testing::Silent;
using testing::Trickle;
using testing::WriteFile;

// Texts the handlers show, checked as the handlers word them.
const char kNetworkError[] = "网络连接错误，请检查后重试！";
const char kFailed[] = "下载失败，请检查后重试！";
const char kSavedA[] = "下载成功,请在文件目录中寻找!";
const char kBookFile[] = "沈知秋 - 青石巷.txt";  // what site A's demo finds for 青石巷

std::string NotFound(const std::string& name) {
  return "很抱歉，没有找到与" + name + "有关的电子书";
}

// Turns the shown messages into UTF-8 strings so a whole sequence can be compared at once.
std::vector<std::string> Texts(const std::vector<ShownMessage>& shown) {
  std::vector<std::string> texts;
  for (const ShownMessage& message : shown) texts.push_back(message.Utf8());
  return texts;
}

struct Handler {
  const char* name;
  void (*run)();
};
const Handler kHandlers[] = {
    {"feiku", FeikuSearch}, {"bxwx", BxwxTableSearch}, {"bxwx1", BxwxFormSearch}};

// Records what the activities said while they waited, and cancels the wait that has lasted
// cancelAfter slices (never when 0).
class RecordingDisplay : public ActivityDisplay {
 public:
  // A cancelAfter of 0 never cancels; n cancels at the nth slice and at every slice after it.
  explicit RecordingDisplay(int cancelAfter = 0) : cancelAfter_(cancelAfter) {}
  // Called once for each waiting slice. Counts and sizes are recorded even without an activity.
  void Waiting(Activity* activity, int64_t received, int64_t total) override {
    ++slices_;
    lastReceived_ = received;
    lastTotal_ = total;
    if (activity == nullptr) return;
    const std::string said = TextToUtf8(activity->description());
    // A description is stored only when it differs from the last one, so the many slices of one
    // activity leave a single entry.
    if (said_.empty() || said_.back() != said) said_.push_back(said);
    // The hook runs before the cancel check, so it sees the activity still running on the slice
    // that cancels it.
    if (whileWaiting_) whileWaiting_();
    if (cancelAfter_ > 0 && slices_ >= cancelAfter_) activity->Cancel();
  }
  void Ended(const Activity&) override { ++ended_; }

  void WhileWaiting(std::function<void()> action) { whileWaiting_ = std::move(action); }
  const std::vector<std::string>& said() const { return said_; }
  int slices() const { return slices_; }
  int ended() const { return ended_; }
  int64_t lastReceived() const { return lastReceived_; }
  int64_t lastTotal() const { return lastTotal_; }

 private:
  int cancelAfter_;
  int slices_ = 0;
  int ended_ = 0;
  int64_t lastReceived_ = 0;
  int64_t lastTotal_ = 0;
  std::vector<std::string> said_;
  std::function<void()> whileWaiting_;
};

class HostileNetworkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The layers' timeout, deadline and low-speed window are shortened so that slow servers end a
    // click within the test's time.
    platform::SetTimeoutCapForTesting(testing::kHostileTimeoutCap);
    platform::SetDeadlineForTesting(testing::kHostileDeadline);
    platform::SetLowSpeedWindowForTesting(testing::kHostileLowSpeedWindow);
    runDirectory_ = fs::temp_directory_path() /
                    ("pagewick-hostile-" + std::to_string(::getpid()) + "-" +
                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(runDirectory_);
    fs::create_directories(runDirectory_);
    SetDesk(&desk_);
    SetActivityDisplay(&display_);
    // The globals start non-empty so that any replacement or clearing by a handler shows.
    CurrentBookInfo = Text("info before");
    CurrentDownloadUrl = Text("url before");
  }
  void TearDown() override {
    // TearDown unhooks the display and desk first and puts back the layers' own limits and a page
    // limit of 0. Only then does it delete the directory.
    SetActivityDisplay(nullptr);
    SetDesk(nullptr);
    platform::SetTimeoutCapForTesting(testing::kLayersOwn);
    platform::SetDeadlineForTesting(testing::kLayersOwn);
    platform::SetLowSpeedWindowForTesting(testing::kLayersOwn);
    SetPageLimitForTesting(0);
    fs::remove_all(runDirectory_);
  }

  void FreshDesk(const std::string& book) {
    desk_ = ScriptedDesk();
    desk_.SetRunDirectory(runDirectory_.string());
    desk_.SetBook(book);
  }
  void AllSitesAt(const RawHttpServer& server) {
    // All five host slots go to the one raw server, so every request of every handler meets the
    // same script.
    const Text host("127.0.0.1:" + std::to_string(server.port()));
    SetHosts({host, host, host, host, host});
  }
  // Site A's search on the demo sites, its downloads from server.
  void DownloadsFrom(const RawHttpServer& server) {
    const Text demo(demo_.host());
    // Only slot 2, site A's download host, goes to the raw server; the search still finds the book
    // on the demo sites.
    SetHosts({demo, Text("127.0.0.1:" + std::to_string(server.port())), demo, demo, demo});
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(runDirectory_)) {
      names.push_back(entry.path().filename().string());
    }
    // Sorted so the folder can be compared with an expected list regardless of directory order.
    std::sort(names.begin(), names.end());
    return names;
  }

  demo::DemoSites demo_;
  ScriptedDesk desk_;
  RecordingDisplay display_;
  fs::path runDirectory_;
};

TEST_F(HostileNetworkTest, EveryClickEndsOnASiteThatTricklesOrSaysNothing) {
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  struct Case {
    const char* site;
    RawHttpServer::Script script;
    // When the head arrives the handler treats the page as an answer. The page holds no result, so
    // the message is not found; without a head it is the network error.
    bool bodyCame;  // a cut-off body is an answer; no head is none
  };
  const Case cases[] = {
      {"trickles its head", Trickle("", head, 10ms), false},
      {"trickles its body", Trickle(head, "<html>", 10ms), true},
      {"says nothing", Silent(), false},
  };
  for (const Case& c : cases) {
    RawHttpServer server(c.script);
    AllSitesAt(server);
    for (const Handler& handler : kHandlers) {
      SCOPED_TRACE(std::string(c.site) + ", " + handler.name);
      FreshDesk("青石巷");
      handler.run();
      // The trickled head never completes within the shortened limits, so that case ends as the
      // network error, like the silent one.
      const std::string expected = c.bodyCame ? NotFound("青石巷") : kNetworkError;
      EXPECT_EQ(Texts(desk_.shown()), std::vector<std::string>{expected});
    }
  }
}

TEST_F(HostileNetworkTest, APageOverTheLimitIsNoAnswer) {
  constexpr int32_t kLimit = 64 * 1024;
  // The limit is 64 KiB: 65536 bytes pass, and 65537 fail whether or not the length was announced.
  SetPageLimitForTesting(kLimit);
  struct Case {
    const char* page;
    RawHttpServer::Script script;
    bool isAnswer;
  };
  const Case cases[] = {
      {"endless", Endless(), false},
      {"one byte over, announced",
       Announcing(std::to_string(kLimit + 1), std::string(kLimit + 1, 'x')), false},
      {"one byte over, unannounced", Announcing("", std::string(kLimit + 1, 'x')), false},
      {"announced far over", Announcing("1000000000000000000000000000000", "xxxx"), false},
      {"exactly at the limit", Announcing("", std::string(kLimit, 'x')), true},
  };
  for (const Case& c : cases) {
    RawHttpServer server(c.script);
    AllSitesAt(server);
    for (const Handler& handler : kHandlers) {
      SCOPED_TRACE(std::string(c.page) + ", " + handler.name);
      FreshDesk("青石巷");
      handler.run();
      const std::string expected = c.isAnswer ? NotFound("青石巷") : kNetworkError;
      EXPECT_EQ(Texts(desk_.shown()), std::vector<std::string>{expected});
    }
  }
}

TEST_F(HostileNetworkTest, ADownloadThatBringsLessThanItAnnouncedSavesNothing) {
  struct Case {
    const char* answer;
    RawHttpServer::Script script;
    // Each case first writes "the old book" under the book's name, so a failed download is seen to
    // leave that file intact.
    std::string saved;  // empty: the download fails and the old file stays
  };
  const Case cases[] = {
      {"an empty 200", Announcing("0", ""), ""},
      {"an empty 200 without a length", Announcing("", ""), ""},
      {"a short body under an absurd length",
       Announcing("1000000000000000000000000000000", "first chapter"), ""},
      {"a short body under its length", Announcing("100", "first chapter"), ""},
      {"a trickle under the low-speed limit",
       Trickle("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n", "", 20ms), ""},
      {"a body that ends with the connection", Announcing("", "the whole book"), "the whole book"},
      {"a body of its length", Announcing("14", "the whole book"), "the whole book"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    RawHttpServer server(c.script);
    DownloadsFrom(server);
    FreshDesk("青石巷");
    WriteFile(runDirectory_ / kBookFile, "the old book");
    desk_.AnswerNext(kResultYes);
    FeikuSearch();

    const bool saved = !c.saved.empty();
    EXPECT_EQ(Texts(desk_.shown()),
              (std::vector<std::string>{kBookFile, saved ? kSavedA : kFailed}));
    EXPECT_EQ(ReadFile(runDirectory_ / kBookFile), saved ? c.saved : "the old book");
    // After every case only the book file remains, so no temporary is left behind by a failed or a
    // successful download.
    EXPECT_EQ(FolderEntries(), std::vector<std::string>{kBookFile});
  }
}

// A process that has ended, whose number no running process has taken yet.
pid_t EndedProcess() {
  // The parent reaps the child at once, so the number belongs to no running process; the test
  // relies on it not being reused this soon.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}

// Whether another open file holds the lock a running download keeps on its temporary.
bool LockIsHeld(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // flock on a second open of the file fails with EWOULDBLOCK only while another open file holds
  // the exclusive lock. Any other failure, or a missing file, counts as not held.
  const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

// A download removes the named temporaries that no download holds any more, whatever process
// their names give, and holds its own while it runs. The locks of running downloads elsewhere (in
// another PID namespace, where this process sees no such number, or in a process it sees) are
// held here by the test.
TEST_F(HostileNetworkTest, ADownloadSweepsOnlyAbandonedTemporariesAndHoldsItsOwn) {
  const std::string ended = std::to_string(EndedProcess());
  // The parent process is running and visible but holds no lock of its own on these files.
  const std::string running = std::to_string(getppid());
  struct Planted {
    const char* what;
    std::string name;
    bool locked;
    bool kept;
  };
  // The download may remove a planted temporary only when it is unlocked and its name fits the
  // .pagewick-<pid>-<n>.part pattern. The locked files and the one named "notes" must stay.
  const Planted planted[] = {
      {"live, its process out of sight", ".pagewick-" + ended + "-0.part", true, true},
      {"live, its process in sight", ".pagewick-" + running + "-0.part", true, true},
      {"abandoned, its process ended", ".pagewick-" + ended + "-1.part", false, false},
      {"abandoned, its number taken since", ".pagewick-" + running + "-1.part", false, false},
      {"abandoned by this process", ".pagewick-" + std::to_string(getpid()) + "-999.part", false,
       false},
      {"no temporary's name", ".pagewick-notes.part", false, true},
  };
  const std::string book = "a book that comes slowly";
  // The trickle only makes the download wait, slice by slice; a loaded machine must not make it
  // fall under the suite's short low-speed window.
  platform::SetLowSpeedWindowForTesting(testing::kSuiteTimeoutCap);
  // Where the file system allows it the body arrives into a file without a name, which a kill
  // would not leave behind; elsewhere into a named one that the download holds.
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named temporary" : "unnamed temporary");
    RawHttpServer server(
        Trickle("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(book.size()) + "\r\n\r\n",
                book, 5ms));
    DownloadsFrom(server);
    platform::SetNamedTemporariesForTesting(named);
    std::vector<int> locks;
    std::vector<std::string> before;
    for (const Planted& p : planted) {
      WriteFile(runDirectory_ / p.name, "partial");
      before.push_back(p.name);
      if (!p.locked) continue;
      // The locks stay open through the download and are closed only after it, at the loop's end.
      locks.push_back(::open((runDirectory_ / p.name).c_str(), O_RDONLY | O_CLOEXEC));
      ASSERT_EQ(flock(locks.back(), LOCK_EX | LOCK_NB), 0) << p.what;
    }
    std::sort(before.begin(), before.end());
    // The previous pass's book file is removed, so the read below proves a fresh save.
    std::remove((runDirectory_ / kBookFile).c_str());
    FreshDesk("青石巷");
    desk_.AnswerNext(kResultYes);
    std::vector<std::string> ownWhileWaiting;
    bool ownHeld = true;
    int waits = 0;
    // On each slice the hook lists the entries that were not planted, which is the download's own
    // temporary. It keeps the last slice's list, and ownHeld stays true only if every such entry
    // was locked when seen.
    display_.WhileWaiting([&] {
      ++waits;
      ownWhileWaiting.clear();
      for (const std::string& entry : FolderEntries()) {
        if (std::find(before.begin(), before.end(), entry) != before.end()) continue;
        ownWhileWaiting.push_back(entry);
        ownHeld = ownHeld && LockIsHeld(runDirectory_ / entry);
      }
    });
    FeikuSearch();
    // Named temporaries are switched back off before the checks, so a failed assertion does not
    // leave them on.
    platform::SetNamedTemporariesForTesting(false);
    for (const int fd : locks) ::close(fd);

    EXPECT_EQ(ReadFile(runDirectory_ / kBookFile), book);
    std::vector<std::string> left = {kBookFile};
    for (const Planted& p : planted) {
      SCOPED_TRACE(p.what);
      EXPECT_EQ(fs::exists(runDirectory_ / p.name), p.kept);
      if (p.kept) left.push_back(p.name);
    }
    std::sort(left.begin(), left.end());
    EXPECT_EQ(FolderEntries(), left);
    ASSERT_GT(waits, 0);
    // With named temporaries exactly one extra entry exists, carrying this process's id and
    // locked. Without names nothing extra is ever visible in the folder.
    if (named) {
      ASSERT_EQ(ownWhileWaiting.size(), 1u);
      EXPECT_TRUE(ownWhileWaiting[0].starts_with(".pagewick-" + std::to_string(getpid()) + "-"));
      EXPECT_TRUE(ownHeld);
    } else {
      EXPECT_EQ(ownWhileWaiting, std::vector<std::string>{});
    }
  }
}

TEST_F(HostileNetworkTest, ACancelledSearchEndsTheClickWithoutAWordAndLeavesTheGlobals) {
  // This display cancels on the third slice of each wait against a silent server, and the deadline
  // is set so that only the cancel can end the wait.
  RecordingDisplay cancelling(3);
  SetActivityDisplay(&cancelling);
  RawHttpServer server(Silent());
  AllSitesAt(server);
  for (const Handler& handler : kHandlers) {
    SCOPED_TRACE(handler.name);
    FreshDesk("青石巷");
    CurrentBookInfo = Text("info before");
    CurrentDownloadUrl = Text("url before");
    platform::SetDeadlineForTesting(testing::kDeadlineOnlyACancelEnds);
    handler.run();
    EXPECT_TRUE(desk_.shown().empty());
    EXPECT_EQ(CurrentBookInfo, Text("info before"));
    EXPECT_EQ(CurrentDownloadUrl, Text("url before"));
  }
  // The two site B handlers share one description, and repeats in a row collapse, so three
  // handlers give two entries.
  EXPECT_EQ(cancelling.said(),
            (std::vector<std::string>{"正在搜索：飞库网", "正在搜索：笔下文学"}));
}

TEST_F(HostileNetworkTest, ACancelledBookPageLeavesTheGlobalsAsAnEmptyOneWithoutAWord) {
  RecordingDisplay cancelling(3);
  SetActivityDisplay(&cancelling);
  platform::SetDeadlineForTesting(testing::kDeadlineOnlyACancelEnds);
  // The server answers the search with one row titled T linking to /book/1.htm. It holds every
  // other request open for up to 30 s, so the book page only ends through the cancel.
  RawHttpServer server([](const testing::RecordedRequest& request, testing::RawConnection& c) {
    if (request.RequestLine().find("searchh.php") == std::string::npos) {
      c.WaitForStop(30s);  // the book page never comes
      return;
    }
    c.Send(testing::HttpAnswer(200, "<td class=\"odd\"><a href=\"/book/1.htm\">T</a></td>"));
  });
  AllSitesAt(server);
  FreshDesk("青石巷");
  BxwxTableSearch();
  EXPECT_TRUE(desk_.shown().empty());
  // A cancelled book page leaves what an empty page would: a summary of T and four empty fields,
  // and no address.
  EXPECT_EQ(TextToUtf8(CurrentBookInfo), "T\r\n\r\n\r\n\r\n");
  EXPECT_TRUE(CurrentDownloadUrl.empty());
}

TEST_F(HostileNetworkTest, ACancelledDownloadSavesNothingAndSaysNothing) {
  RawHttpServer server(Trickle("HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n", "", 5ms));
  DownloadsFrom(server);
  // The layers' own low-speed window is restored so that the cancel, and not the slow trickle,
  // ends this download.
  platform::SetLowSpeedWindowForTesting(testing::kLayersOwn);
  FreshDesk("青石巷");
  WriteFile(runDirectory_ / kBookFile, "the old book");
  desk_.AnswerNext(kResultYes);
  display_.WhileWaiting([&] {
    // The cancel reaches the running download once at least 3 bytes have arrived.
    if (display_.lastReceived() >= 3) CurrentActivity()->Cancel();
  });
  FeikuSearch();

  // Only the confirmation is shown; a cancelled download adds neither a success nor a failure
  // message.
  EXPECT_EQ(Texts(desk_.shown()), std::vector<std::string>{kBookFile});
  EXPECT_EQ(ReadFile(runDirectory_ / kBookFile), "the old book");
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{kBookFile});
  ASSERT_FALSE(display_.said().empty());
  EXPECT_EQ(display_.said().back(), "正在下载：" + std::string(kBookFile));
  // The total comes from the announced Content-Length of 100000.
  EXPECT_EQ(display_.lastTotal(), 100000);
}

}  // namespace
}  // namespace pagewick
