// The request routine and the download on the system's WinINet and urlmon, under Wine, against
// the loopback recorder (pagewick-echo-recorder, a Linux process named by
// PAGEWICK_RECORDER_HOST), which answers each request with its own bytes.
//
// The system adds lines of its own to a request: Host and User-Agent, as everywhere, and
// WinINet may add connection and cache lines at places of its own choosing (Wine 8's adds
// none beyond Host and User-Agent). The tests print what the system added, and check that our
// lines go out exactly, in our order, each once, and that every other line is the system's.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "net/fetch.h"
#include "net/http_request.h"
#include "net/pump_hook.h"
#include "net/user_agent.h"
#include "platform/ascii.h"
#include "platform/inet.h"
#include "platform/inet_testing.h"
#include "tests/support/time_out_caps.h"
#include "tests/support/wire.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

using testing::ParseMessage;
using testing::WireMessage;

const char kDefaultAccept[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

std::string NameOf(const std::string& line) {
  std::string name = line.substr(0, line.find(':'));
  for (char& c : name) c = platform::AsciiLower(c);
  return name;
}

// The lines the system adds of its own; any other line must be one of ours.
bool IsSystemLine(const std::string& line) {
  static const char* const kSystem[] = {"host",          "user-agent", "connection",
                                        "cache-control", "pragma",     "accept-encoding"};
  const std::string name = NameOf(line);
  return std::any_of(std::begin(kSystem), std::end(kSystem),
                     [&](const char* s) { return name == s; });
}

class WireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* host = std::getenv("PAGEWICK_RECORDER_HOST");
    if (host == nullptr) GTEST_SKIP() << "PAGEWICK_RECORDER_HOST names no recorder";
    host_ = host;
    platform::SetTimeoutCapForTesting(testing::kSuiteTimeoutCap);
  }
  Text Url(const std::string& path) const { return Text("http://" + host_ + path); }

  // Our lines in order, each once; the rest the system's own, which are printed.
  void ExpectOurLines(const WireMessage& wire, const std::vector<std::string>& ours) {
    std::vector<std::string> mine;
    std::string added;
    for (const std::string& line : wire.headerLines) {
      if (IsSystemLine(line) && std::find(ours.begin(), ours.end(), line) == ours.end()) {
        added += "  " + line + "\n";
      } else {
        mine.push_back(line);
      }
    }
    std::printf("the system added:\n%s", added.c_str());
    EXPECT_EQ(mine, ours);
    EXPECT_NE(std::find(wire.headerLines.begin(), wire.headerLines.end(), "Host: " + host_),
              wire.headerLines.end());
    EXPECT_NE(std::find(wire.headerLines.begin(), wire.headerLines.end(),
                        std::string("User-Agent: ") + kUserAgent),
              wire.headerLines.end());
  }

  std::string host_;
};

TEST_F(WireTest, GetOfTheResultsTableCarriesOurThreeDefaults) {
  const Text address = TextConcat(
      Url("/modules/article/searchh.php?searchtype=articlename&searchkey="), "斗破苍穹"_gbk);
  const WireMessage wire = ParseMessage(HttpRequest(address).str());
  EXPECT_EQ(wire.startLine,
            TextConcat("GET /modules/article/searchh.php?searchtype=articlename&searchkey=",
                       "斗破苍穹"_gbk, " HTTP/1.1")
                .str());
  ExpectOurLines(wire, {kDefaultAccept, "Referer: " + address.str(), "Accept-Language: zh-cn"});
  EXPECT_EQ(wire.body, "");
}

TEST_F(WireTest, PostOfTheFormCarriesItsContentLinesAndBodyOnce) {
  const Text address = Url("/modules/article/searchh.php");
  const Text form =
      TextConcat("searchkey=", "%B6%B7%C6%C6", "&searchtype=articlename&submit=%CB%D1+%CB%F7");
  Text method = "POST";
  const WireMessage wire =
      ParseMessage(HttpRequest(address, &method, nullptr, nullptr, &form).str());
  EXPECT_EQ(wire.startLine, "POST /modules/article/searchh.php HTTP/1.1");
  ExpectOurLines(wire, {kDefaultAccept, "Referer: " + address.str(), "Accept-Language: zh-cn",
                        "Content-Type: application/x-www-form-urlencoded",
                        "Content-Length: " + std::to_string(form.view().size())});
  EXPECT_EQ(wire.body, form.str());
}

TEST_F(WireTest, ErrorPagesAreBodiesAndNoConnectionGivesNothing) {
  const WireMessage wire = ParseMessage(HttpRequest(Url("/status/404/x")).str());
  EXPECT_EQ(wire.startLine, "GET /status/404/x HTTP/1.1");
  EXPECT_EQ(HttpRequest(Text("http://127.0.0.1:1/closed")), Text());
}

TEST_F(WireTest, PageFetchSendsOnlyItsAcceptLine) {
  const WireMessage wire = ParseMessage(BytesToText(FetchPage(Url("/page.html#part"))).str());
  EXPECT_EQ(wire.startLine, "GET /page.html HTTP/1.0");
  ExpectOurLines(wire, {"Accept: */*"});
}

// The deadline counts only the time the request itself waits for the network: a handler that
// the event pump runs for longer than the whole deadline (a box answered late) leaves the
// answer, which came at once, whole.
int pumpRuns = 0;
TEST_F(WireTest, TimeInTheEventPumpDoesNotCountAgainstTheDeadline) {
  platform::SetDeadlineForTesting(testing::kHostileDeadline);
  pumpRuns = 0;
  SetEventPump([] {
    if (pumpRuns++ == 0) Sleep(4 * testing::kHostileDeadline);
  });
  const WireMessage wire = ParseMessage(HttpRequest(Url("/form")).str());
  SetEventPump(nullptr);
  platform::SetDeadlineForTesting(testing::kLayersOwn);
  EXPECT_EQ(wire.startLine, "GET /form HTTP/1.1");
  EXPECT_GT(pumpRuns, 1);
}

// What WinINet hands over as it came is refused: a body in a transfer coding other than chunked
// (gzip and deflate undecoded, "gzip, chunked" with its chunk lines; each a bomb, were it
// decoded) and one under "identity" that is short of its Content-Length. A plain body short of
// its Content-Length is cut off.
const char* const kRefusedCodings[] = {"/te-gzip", "/te-gzip-chunked", "/te-deflate",
                                       "/te-identity"};

TEST_F(WireTest, PageRequestsRefuseTransferCodingsOtherThanChunked) {
  for (const char* path : kRefusedCodings) {
    SCOPED_TRACE(path);
    EXPECT_EQ(HttpRequest(Url(path)), Text());
    EXPECT_TRUE(FetchPage(Url(path)).empty());
  }
}

TEST_F(WireTest, AShortBodyIsCutOff) {
  const size_t colon = host_.find(':');
  auto root = platform::InternetRoot::Open("test", platform::InternetAccess::kDirect);
  ASSERT_TRUE(root);
  auto connection = platform::InternetConnection::Open(*root, host_.substr(0, colon),
                                                       std::stoi(host_.substr(colon + 1)));
  ASSERT_TRUE(connection);
  auto request = platform::InternetRequest::Open(*connection, "GET", "/cut", "HTTP/1.1",
                                                 platform::kFlagReload);
  ASSERT_TRUE(request && request->Send("", {}));
  char piece[512];
  int32_t last = 0;
  std::string body;
  while ((last = request->Read(piece, sizeof piece)) > 0) body.append(piece, last);
  EXPECT_EQ(last, -1);
  EXPECT_EQ(body, "partial");
}

// Credentials in an address go to the origin they were written for, as our own Basic line:
// never after a redirect to another port, and never to a later address without them (WinINet
// would keep credentials given to it for every port of the host).
TEST_F(WireTest, CredentialsGoOnlyToTheirOwnOrigin) {
  const auto authorized = [](const std::string& echo) {
    return echo.find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n") != std::string::npos;
  };
  const Text address = Text("http://user:secret@" + host_ + "/auth");
  const std::string page = BytesToText(FetchPage(address)).str();
  EXPECT_EQ(ParseMessage(page).startLine, "GET /auth HTTP/1.0");
  EXPECT_TRUE(authorized(page));
  const std::string landing =
      BytesToText(FetchPage(Text("http://user:secret@" + host_ + "/auth-hop"))).str();
  EXPECT_EQ(ParseMessage(landing).startLine.substr(0, 13), "GET /landing ");
  EXPECT_FALSE(authorized(landing));
  EXPECT_FALSE(authorized(BytesToText(FetchPage(Url("/plain"))).str()));
}

// A redirect's target goes out as the server wrote it, as a first target does: only the blank
// is escaped.
TEST_F(WireTest, ARedirectTargetGoesOutAsWritten) {
  EXPECT_EQ(ParseMessage(BytesToText(FetchPage(Url("/raw-redirect"))).str()).startLine,
            "GET /ok\xca\xe9%20x?a=\xb1\xca HTTP/1.1");
}

// --- the download -----------------------------------------------------------------------------

class DownloadTest : public WireTest {
 protected:
  void SetUp() override {
    WireTest::SetUp();
    if (IsSkipped()) return;
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    folder_ = std::string(temp) + "pagewick-download-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(folder_.c_str(), nullptr);
  }
  void TearDown() override {
    if (folder_.empty()) return;
    for (const std::string& name : Files()) DeleteFileA((folder_ + "\\" + name).c_str());
    RemoveDirectoryA(folder_.c_str());
  }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder_ + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
      if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..") {
        names.push_back(found.cFileName);
      }
    } while (FindNextFileA(search, &found));
    FindClose(search);
    return names;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(folder_ + "\\" + name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void Write(const std::string& name, const std::string& bytes) const {
    std::ofstream(folder_ + "\\" + name, std::ios::binary) << bytes;
  }
  Text Path(const char* utf8Name) const {
    return TextConcat(Text(folder_), "\\", TextFromUtf8(utf8Name));
  }

  std::string folder_;
};

TEST_F(DownloadTest, SavesTheWholeBodyUnderAChineseName) {
  ASSERT_EQ(DownloadToFile(Url("/down/1001.txt"), Path("沈知秋 - 青石巷.txt")), 0);
  const std::string name = TextFromUtf8("沈知秋 - 青石巷.txt").str();
  EXPECT_EQ(Files(), std::vector<std::string>{name});
  EXPECT_EQ(ParseMessage(Read(name)).startLine.substr(0, 19), "GET /down/1001.txt ");
}

// urlmon asks for compressed answers itself and saves them decoded; the announced length is the
// compressed one.
TEST_F(DownloadTest, SavesAGzipBodyDecoded) {
  ASSERT_EQ(DownloadToFile(Url("/gzip/book.txt"), Path("book.txt")), 0);
  const WireMessage wire = ParseMessage(Read("book.txt"));
  EXPECT_EQ(wire.startLine.substr(0, 19), "GET /gzip/book.txt ");
  bool askedForGzip = false;
  for (const std::string& line : wire.headerLines) {
    askedForGzip = askedForGzip ||
                   (line.starts_with("Accept-Encoding:") && line.find("gzip") != std::string::npos);
  }
  EXPECT_TRUE(askedForGzip);  // so the body came gzipped
}

TEST_F(DownloadTest, FailuresLeaveNoFileAndKeepAnExistingOne) {
  const struct {
    const char* path;
  } failures[] = {{"/status/404/book.txt"}, {"/cut/book.txt"}, {"/te-gzip"},
                  {"/te-gzip-chunked"},     {"/te-deflate"},   {"/te-identity"}};
  for (const auto& f : failures) {
    SCOPED_TRACE(f.path);
    EXPECT_NE(DownloadToFile(Url(f.path), Path("new.txt")), 0);
    Write("kept.txt", "the reader's own file");
    EXPECT_NE(DownloadToFile(Url(f.path), Path("kept.txt")), 0);
    EXPECT_EQ(Read("kept.txt"), "the reader's own file");
    EXPECT_EQ(Files(), std::vector<std::string>{"kept.txt"});  // no partial or temporary file
    DeleteFileA((folder_ + "\\kept.txt").c_str());
  }
  EXPECT_NE(DownloadToFile(Text("http://127.0.0.1:1/closed.txt"), Path("new.txt")), 0);
  EXPECT_NE(DownloadToFile(Text("file:///etc/hostname"), Path("new.txt")), 0);
  EXPECT_TRUE(Files().empty());
}

// Credentials in the address: the server that asks for them gets them and the book is saved,
// a redirect to another port gets none, nor does a later address without them; the address
// urlmon follows is a redirect target as written.
TEST_F(DownloadTest, SendsTheAddressCredentialsAndFollowsRedirectsAsWritten) {
  ASSERT_EQ(DownloadToFile(Text("http://user:secret@" + host_ + "/auth"), Path("book.txt")), 0);
  const std::string saved = Read("book.txt");
  EXPECT_EQ(ParseMessage(saved).startLine, "GET /auth HTTP/1.1");
  EXPECT_NE(saved.find("\r\nAuthorization: Basic dXNlcjpzZWNyZXQ=\r\n"), std::string::npos);
  ASSERT_EQ(DownloadToFile(Text("http://user:secret@" + host_ + "/auth-hop"), Path("hop.txt")), 0);
  EXPECT_EQ(ParseMessage(Read("hop.txt")).startLine.substr(0, 13), "GET /landing ");
  EXPECT_EQ(Read("hop.txt").find("Authorization:"), std::string::npos);
  ASSERT_EQ(DownloadToFile(Url("/plain"), Path("plain.txt")), 0);
  EXPECT_EQ(Read("plain.txt").find("Authorization:"), std::string::npos);
  ASSERT_EQ(DownloadToFile(Url("/raw-redirect"), Path("moved.txt")), 0);
  EXPECT_EQ(ParseMessage(Read("moved.txt")).startLine, "GET /ok\xca\xe9%20x?a=\xb1\xca HTTP/1.1");
}

// Each download removes every temporary of the folder that can be removed, whatever process
// named it (this one's included: a process id comes back), and none that a download under way
// holds open.
TEST_F(DownloadTest, RemovesEveryAbandonedTemporaryAndNoLiveOne) {
  const std::string own = ".pagewick-" + std::to_string(GetCurrentProcessId()) + "-900.part";
  Write(own, "left by a killed run");
  Write(".pagewick-1-0.part", "left by a killed run");
  const std::string live = folder_ + "\\.pagewick-2-0.part";
  HANDLE held = CreateFileA(live.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                            nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  ASSERT_EQ(DownloadToFile(Url("/down/1.txt"), Path("book.txt")), 0);
  CloseHandle(held);
  std::vector<std::string> files = Files();
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{".pagewick-2-0.part", "book.txt"}));
}

// A folder that cannot be written to (where a program without a manifest would have been
// given a virtual copy of it) is a failure, never a success: the folder /sys, which no one may
// create files in, not even the superuser the tests may run as; a missing folder; and a "folder"
// that is a file.
TEST_F(DownloadTest, AFolderThatCannotBeWrittenToIsAFailure) {
  Write("a-file", "");
  const std::string targets[] = {"Z:\\sys\\book.txt", folder_ + "\\missing\\book.txt",
                                 folder_ + "\\a-file\\book.txt"};
  for (const std::string& target : targets) {
    SCOPED_TRACE(target);
    EXPECT_NE(DownloadToFile(Url("/down/1001.txt"), Text(target)), 0);
    EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
  }
  EXPECT_EQ(Files(), std::vector<std::string>{"a-file"});
}

}  // namespace
}  // namespace pagewick
