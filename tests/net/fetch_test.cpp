/*
 * Runs the fetch layer against a local raw HTTP server. FetchPage sends an HTTP/1.0 GET and
 * returns the body bytes, or an empty buffer on any failure. DownloadToFile sends HTTP/1.1 asking
 * for gzip and deflate and writes the body to a path; it returns 0 on success, otherwise it leaves
 * no new file and any old one as it was. FetchTest caps time-outs for each test, and DownloadTest
 * adds a scratch folder. Other tests cover read piece sizes, redirects, TLS for https, the proxy
 * variables, and opening the shared internet root once, with a retry after a failed first open.
 */
#include "net/fetch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "tests/net/net_test_util.h"
#include "tests/support/files.h"
#include "tests/support/scoped_env.h"
#include "tests/support/scoped_folder.h"
#include "tests/support/time_out_caps.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

using namespace std::chrono_literals;
using testing::HostLine;
using testing::HttpAnswer;
using testing::kAgentLine;
using testing::kSuiteTimeoutCap;
using testing::kTimeOutTestCap;
using testing::RawConnection;
using testing::RawHttpServer;
using testing::ReadFile;
using testing::RecordedRequest;
using testing::ScopedEnv;
using testing::ScopedFolder;
using testing::ScopedTimeoutCap;
using testing::WriteFile;

// Deterministic bytes with zeros among them: i = 0 gives 0, i = 1 gives 131. The i / 4099 term
// shifts the pattern every 4099 bytes, so the 256-byte cycle of i * 131 does not simply repeat.
std::string Binary(size_t size) {
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  return bytes;
}

// An address on a port with nothing listening, so connecting is refused.
std::string Closed(std::string_view path) {
  return "http://127.0.0.1:" + std::to_string(testing::ClosedPort()) + std::string(path);
}

class FetchTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetTimeoutCapForTesting(kSuiteTimeoutCap); }
};

// An empty, zero, negative or non-numeric length gives 10240. A length n gives n + 1, capped at
// 102400: "99" gives 100, "102398" gives 102399, and "102399" already reaches the cap. Spaces
// around the digits are accepted.
TEST(FetchReadPieceSize, FollowsTheAnnouncedLength) {
  struct Row {
    const char* contentLength;
    int32_t piece;
  };
  const Row rows[] = {{"", 10240},         {"0", 10240},
                      {"-5", 10240},       {"abc", 10240},
                      {"99", 100},         {"1", 2},
                      {"102398", 102399},  {"102399", 102400},
                      {"1000000", 102400}, {"99999999999", 102400},
                      {" 42 ", 43}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.contentLength);
    EXPECT_EQ(FetchReadPieceSize(row.contentLength), row.piece);
  }
}

// The fragment is dropped, the query goes out as given, escapes included, and exactly three
// headers are sent in this order, with no Accept-Encoding.
TEST_F(FetchTest, GetIsHttp10WithAcceptAndNoFragment) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "page")));
  EXPECT_EQ(FetchPage(server.Url("/s/?SearchKey=%E5%B0%8F&c=1#results").c_str()),
            ByteBuffer(std::string_view("page")));
  const RecordedRequest request = server.Requests().at(0);
  EXPECT_EQ(request.RequestLine(), "GET /s/?SearchKey=%E5%B0%8F&c=1 HTTP/1.0");
  EXPECT_EQ(request.HeaderLines(),
            (std::vector<std::string>{HostLine(server), kAgentLine, "Accept: */*"}));
  EXPECT_EQ(request.body, "");
}

TEST_F(FetchTest, BodyComesBackWholeWithItsZeroBytes) {
  struct Row {
    const char* name;
    std::string answer;
    std::string body;
  };
  const std::string binary = Binary(300000);  // beyond one piece, and beyond the largest piece
  const std::string large = Binary(3 << 20);  // enough to pause and resume the transfer
  // Unlike a download, a page fetch keeps whatever came: the body cut off at 20 of 50 announced
  // bytes is returned, not an empty buffer, and so is a 404 page.
  const Row rows[] = {
      {"zero bytes", HttpAnswer(200, std::string("ab\0cd", 5)), std::string("ab\0cd", 5)},
      {"several pieces", HttpAnswer(200, binary), binary},
      {"without a length", "HTTP/1.0 200 OK\r\n\r\n" + binary, binary},
      {"large", HttpAnswer(200, large), large},
      {"not found page", HttpAnswer(404, "missing"), "missing"},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\na" + std::string(1, '\0') +
           "b\r\n0\r\n\r\n",
       std::string("a\0b", 3)},
      {"cut off part-way", "HTTP/1.1 200 OK\r\nContent-Length: 50\r\n\r\nonly twenty bytes...",
       "only twenty bytes..."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawHttpServer server(RawHttpServer::Reply(row.answer));
    const ByteBuffer body = FetchPage(server.Url("/b").c_str());
    // size() is int32_t, hence the cast of the expected length.
    EXPECT_EQ(body.size(), static_cast<int32_t>(row.body.size()));
    EXPECT_TRUE(body.view() == row.body);
  }
}

// A 301 with a relative Location is followed, and the second request is again HTTP/1.0.
TEST_F(FetchTest, RedirectIsFollowed) {
  RawHttpServer server([](const RecordedRequest& request, RawConnection& connection) {
    if (request.RequestLine().starts_with("GET /book/1 ")) {
      connection.Send(HttpAnswer(301, "", {"Location: /book/1/"}));
    } else {
      connection.Send(HttpAnswer(200, "book"));
    }
  });
  EXPECT_EQ(FetchPage(server.Url("/book/1").c_str()), ByteBuffer(std::string_view("book")));
  EXPECT_EQ(server.Requests().at(1).RequestLine(), "GET /book/1/ HTTP/1.0");
}

TEST_F(FetchTest, FailuresGiveAnEmptyBufferAndSendNothing) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "page")));
  const std::string port = std::to_string(server.port());
  const std::string longPath(2047, 'p');  // with its "/" the path needs 2049 bytes: too long
  const std::string longHost(256, 'h');
  // No scheme, other schemes, a path one byte too long, a 256-byte host, a 128-byte user name and
  // port 99999 are each refused before anything reaches the server.
  const std::vector<std::string> addresses = {
      "",
      "127.0.0.1:" + port + "/no-scheme",
      "ftp://127.0.0.1:" + port + "/file",
      "gopher://127.0.0.1:" + port + "/x",
      "http://127.0.0.1:" + port + "/" + longPath,
      "http://" + longHost + ":" + port + "/",
      "http://" + std::string(128, 'u') + ":p@127.0.0.1:" + port + "/",
      "http://127.0.0.1:99999/",
  };
  for (const std::string& address : addresses) {
    SCOPED_TRACE(address.substr(0, 60));
    EXPECT_TRUE(FetchPage(address.c_str()).empty());
  }
  EXPECT_EQ(server.RequestCount(), 0u);
  // One byte less fits.
  EXPECT_EQ(FetchPage(("http://127.0.0.1:" + port + "/" + longPath.substr(1)).c_str()),
            ByteBuffer(std::string_view("page")));
}

TEST_F(FetchTest, ConnectionFaultsGiveAnEmptyBuffer) {
  EXPECT_TRUE(FetchPage(Closed("/refused").c_str()).empty());

  // The handler holds the connection for up to 30 s. Under kTimeOutTestCap the fetch times out
  // first, and the request count shows it did arrive.
  RawHttpServer silent(
      [](const RecordedRequest&, RawConnection& connection) { connection.WaitForStop(30s); });
  const ScopedTimeoutCap cap(kTimeOutTestCap);
  EXPECT_TRUE(FetchPage(silent.Url("/silent").c_str()).empty());
  EXPECT_EQ(silent.RequestCount(), 1u);
}

TEST_F(FetchTest, HttpsGoesOutAsTls) {
  RawHttpServer server(RawHttpServer::Reply(""));  // reads the greeting, then hangs up
  EXPECT_TRUE(
      FetchPage(("https://127.0.0.1:" + std::to_string(server.port()) + "/p").c_str()).empty());
  // The server records the first bytes the client sent as one request head.
  ASSERT_EQ(server.RequestCount(), 1u);
  const std::string greeting = server.Requests()[0].head;
  ASSERT_FALSE(greeting.empty());
  EXPECT_EQ(greeting[0], '\x16');  // a TLS handshake record, not a plain request
}

TEST_F(FetchTest, FollowsTheProxyVariables) {
  RawHttpServer proxy(RawHttpServer::Reply(HttpAnswer(200, "via proxy")));
  // The proxy takes any request. Both no_proxy spellings are cleared so that nothing bypasses it,
  // and the .invalid host is never looked up.
  const ScopedEnv httpProxy("http_proxy", proxy.Url("").c_str());
  const ScopedEnv noProxy("no_proxy", nullptr);
  const ScopedEnv noProxyUpper("NO_PROXY", nullptr);
  EXPECT_EQ(FetchPage("http://pagewick-site.invalid/book/7.html"),
            ByteBuffer(std::string_view("via proxy")));
  // Through a proxy the request line carries the absolute address.
  EXPECT_EQ(proxy.Requests().at(0).RequestLine(),
            "GET http://pagewick-site.invalid/book/7.html HTTP/1.0");
  {
    // A host named in no_proxy goes direct.
    RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "direct")));
    const ScopedEnv bypass("no_proxy", "localhost,127.0.0.1");
    EXPECT_EQ(FetchPage(server.Url("/d").c_str()), ByteBuffer(std::string_view("direct")));
  }
  EXPECT_EQ(proxy.RequestCount(), 1u);
}

TEST_F(FetchTest, RootIsOpenedOnceAndReused) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "page")));
  const std::string address = server.Url("/r");
  // Make sure the root is open, then count.
  FetchPage(address.c_str());
  // Counted after a first fetch has opened the root; two more fetches must not open another.
  const int32_t opened = platform::RootsOpenedForTesting();
  EXPECT_EQ(FetchPage(address.c_str()), ByteBuffer(std::string_view("page")));
  EXPECT_EQ(FetchPage(address.c_str()), ByteBuffer(std::string_view("page")));
  EXPECT_EQ(platform::RootsOpenedForTesting(), opened);
}

TEST_F(FetchTest, FailedFirstOpenIsRetriedByTheNextFetch) {
  // Inside EXPECT_EXIT, exit code 0 only if all five checks hold. FailRootOpensForTesting(1) makes
  // the first open fail, so the first fetch sends nothing. The next fetch opens the root exactly
  // once, and the third reuses it.
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, where no root is open yet
  EXPECT_EXIT(
      {
        RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "page")));
        const std::string address = server.Url("/r");
        platform::FailRootOpensForTesting(1);
        const bool firstEmpty = FetchPage(address.c_str()).empty();
        const size_t sentAfterFailure = server.RequestCount();
        const int32_t before = platform::RootsOpenedForTesting();
        const bool secondOk = FetchPage(address.c_str()) == ByteBuffer(std::string_view("page"));
        const bool thirdOk = FetchPage(address.c_str()) == ByteBuffer(std::string_view("page"));
        const bool openedOnce = platform::RootsOpenedForTesting() == before + 1;
        std::exit(firstEmpty && sentAfterFailure == 0 && secondOk && thirdOk && openedOnce ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

// --- download ---

class DownloadTest : public FetchTest {
 protected:
  std::string PathOf(const std::string& name) const { return folder_.PathOf(name); }
  std::set<std::string> Listing() const { return folder_.Listing(); }

  ScopedFolder folder_;
};

// A 700000-byte binary body is saved byte for byte, first to a new file, then over one holding
// "old". Unlike a page fetch, the request is HTTP/1.1 and asks for gzip and deflate.
TEST_F(DownloadTest, SavesTheBodyExactlyAndReplacesAnOldFile) {
  const std::string book = Binary(700000);
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, book)));
  const std::string target = PathOf("book.txt");
  EXPECT_EQ(DownloadToFile(server.Url("/Txt/1_full.txt").c_str(), target.c_str()), 0);
  EXPECT_TRUE(ReadFile(target) == book);

  WriteFile(target, "old");
  EXPECT_EQ(DownloadToFile(server.Url("/Txt/1_full.txt").c_str(), target.c_str()), 0);
  EXPECT_TRUE(ReadFile(target) == book);
  EXPECT_EQ(Listing(), (std::set<std::string>{"book.txt"}));  // no temporary file left

  const RecordedRequest request = server.Requests().at(0);
  EXPECT_EQ(request.RequestLine(), "GET /Txt/1_full.txt HTTP/1.1");
  EXPECT_EQ(request.HeaderLines(),
            (std::vector<std::string>{HostLine(server), kAgentLine, "Accept: */*",
                                      "Accept-Encoding: gzip, deflate"}));
}

TEST_F(DownloadTest, GbkFileNameBecomesAUtf8Path) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "text")));
  // The target is GBK text; the listing shows the same name stored as UTF-8.
  const Text target = TextConcat(folder_.path().c_str(), "/", "天蚕土豆 - 斗破苍穹.txt"_gbk);
  EXPECT_EQ(DownloadToFile(server.Url("/f").c_str(), target), 0);
  EXPECT_EQ(Listing(), (std::set<std::string>{"天蚕土豆 - 斗破苍穹.txt"}));
}

// A 302 to a relative Location is followed, and the final body is saved.
TEST_F(DownloadTest, RedirectThenSuccessSaves) {
  RawHttpServer server([](const RecordedRequest& request, RawConnection& connection) {
    if (request.RequestLine().starts_with("GET /a ")) {
      connection.Send(HttpAnswer(302, "", {"Location: /b"}));
    } else {
      connection.Send(HttpAnswer(200, "final"));
    }
  });
  EXPECT_EQ(DownloadToFile(server.Url("/a").c_str(), PathOf("r.txt").c_str()), 0);
  EXPECT_EQ(ReadFile(PathOf("r.txt")), "final");
}

TEST_F(DownloadTest, EveryFailureLeavesNoFileAndTheOldOneUntouched) {
  struct Row {
    const char* name;
    std::string answer;  // empty: never answers
  };
  // The redirect row points at /gone, which the handler answers with 404. An empty answer makes
  // the handler hold the connection until the time-out cap ends the wait.
  const Row rows[] = {
      {"not found", HttpAnswer(404, "missing")},
      {"server error", HttpAnswer(500, "broken")},
      {"redirect to an error", HttpAnswer(302, "", {"Location: /gone"})},
      {"cut off part-way", "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\nshort"},
      {"chunked, cut off", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"},
      {"never answers", ""},
  };
  const ScopedTimeoutCap cap(kTimeOutTestCap);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawHttpServer server([&row](const RecordedRequest& request, RawConnection& connection) {
      if (request.RequestLine().starts_with("GET /gone ")) {
        connection.Send(HttpAnswer(404, "gone"));
      } else if (row.answer.empty()) {
        connection.WaitForStop(30s);
      } else {
        connection.Send(row.answer);
      }
    });
    WriteFile(PathOf("kept.txt"), "the old book");
    // Each failure is tried under a new name and over an existing file; afterwards only kept.txt,
    // with its old text, may remain.
    EXPECT_NE(DownloadToFile(server.Url("/x").c_str(), PathOf("new.txt").c_str()), 0);
    EXPECT_NE(DownloadToFile(server.Url("/x").c_str(), PathOf("kept.txt").c_str()), 0);
    EXPECT_EQ(ReadFile(PathOf("kept.txt")), "the old book");
    EXPECT_EQ(Listing(), (std::set<std::string>{"kept.txt"}));
  }
}

TEST_F(DownloadTest, BadAddressesAndPlacesFailWithoutAFile) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "text")));
  const std::string port = std::to_string(server.port());
  struct Row {
    std::string address;
    std::string path;
  };
  // Bad or refused addresses, a missing folder, a folder path, and an empty path. The last three
  // carry a good address, so the zero request count shows the place is checked before anything is
  // sent.
  const Row rows[] = {
      {"ftp://127.0.0.1:" + port + "/f.txt", PathOf("f.txt")},
      {"127.0.0.1:" + port + "/f.txt", PathOf("f.txt")},
      {"", PathOf("f.txt")},
      {Closed("/f.txt"), PathOf("f.txt")},
      {server.Url("/f.txt"), PathOf("no-such-folder/f.txt")},
      {server.Url("/f.txt"), folder_.path() + "/"},
      {server.Url("/f.txt"), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.address + " -> " + row.path);
    EXPECT_NE(DownloadToFile(row.address.c_str(), row.path.c_str()), 0);
    // The scratch folder is empty beforehand, so any file here would come from a failed download.
    EXPECT_TRUE(Listing().empty());
  }
  EXPECT_EQ(server.RequestCount(), 0u);  // nothing was asked of a server it could not save from
}

}  // namespace
}  // namespace pagewick
