/*
 * Tests for the internet layer, in two parts. The first splits addresses with CrackUrl and checks
 * each side of its length limits. The second sends requests through the layer to a local raw HTTP
 * server and checks what reached it: header lines, the request target, the body and the target of
 * a followed redirect. Every wire test goes through Exchange, which opens a root, then a
 * connection, then a request, and drops the first two before sending. The last test checks that
 * the open calls refuse bad hosts, ports and methods, and that a request never sent reads nothing.
 */
#include "platform/inet.h"
#include "platform/inet_testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/raw_http_server.h"
#include "tests/support/time_out_caps.h"

namespace pagewick::platform {
namespace {

using pagewick::testing::HttpAnswer;
using pagewick::testing::RawConnection;
using pagewick::testing::RawHttpServer;
using pagewick::testing::RecordedRequest;

// Each limit is tested on both sides. A 255-character host splits and 256 fails. A 2047-character
// path splits and 2048 fails. "/?" plus 2045 q's (2047 characters) splits and one more q fails. A
// user and a password of 127 characters each split, and 128 of either fails. The rows also fix the
// default ports (http 80, https 443, ftp 21), the lowercased scheme, the host's case kept, ".."
// removed from the path and the query and fragment kept.
TEST(CrackUrl, SplitsWithinTheBufferLimits) {
  struct Row {
    std::string address;
    bool splits = false;
    std::string scheme = {};
    std::string host = {};
    int32_t port = 0;
    std::string user = {};
    std::string password = {};
    std::string path = {};
  };
  const std::string host255(255, 'h');
  // One slash plus 2046 characters gives 2047, the longest path that still splits.
  const std::string path2047 = "/" + std::string(2046, 'p');
  const Row rows[] = {
      {"http://u:p@Host.example:81/a/../b?q=1#f", true, "http", "Host.example", 81, "u", "p",
       "/b?q=1#f"},
      {"HTTPS://example.com", true, "https", "example.com", 443, "", "", "/"},
      {"http://example.com/a b/\xD0\xA1?k=\xCB\xB5", true, "http", "example.com", 80, "", "",
       "/a b/\xD0\xA1?k=\xCB\xB5"},
      {"ftp://example.com/f", true, "ftp", "example.com", 21, "", "", "/f"},
      {"http://" + host255 + "/", true, "http", host255, 80, "", "", "/"},
      {"http://" + host255 + "h/", false},
      {"http://x" + path2047, true, "http", "x", 80, "", "", path2047},
      {"http://x" + path2047 + "p", false},
      {"http://x/?" + std::string(2045, 'q'), true, "http", "x", 80, "", "",
       "/?" + std::string(2045, 'q')},
      {"http://x/?" + std::string(2046, 'q'), false},
      {"http://" + std::string(127, 'u') + ":" + std::string(127, 'p') + "@x/", true, "http", "x",
       80, std::string(127, 'u'), std::string(127, 'p'), "/"},
      {"http://" + std::string(128, 'u') + "@x/", false},
      {"http://u:" + std::string(128, 'p') + "@x/", false},
      {"example.com/a", false},
      {"http://", false},
      {"http://x:65536/", false},
      {"", false},
  };
  // Rows expected to fail check only has_value; continue skips the field checks, because there are
  // no parts to compare.
  for (const Row& row : rows) {
    // Only the first 80 characters go into the trace, since some addresses are over two thousand
    // characters long.
    SCOPED_TRACE(row.address.substr(0, 80));
    const std::optional<UrlParts> parts = CrackUrl(row.address);
    ASSERT_EQ(parts.has_value(), row.splits);
    if (!parts) continue;
    EXPECT_EQ(parts->scheme, row.scheme);
    EXPECT_EQ(parts->host, row.host);
    EXPECT_EQ(parts->port, row.port);
    EXPECT_EQ(parts->user, row.user);
    EXPECT_EQ(parts->password, row.password);
    EXPECT_EQ(parts->path, row.path);
  }
}

class InetWireTest : public ::testing::Test {
 protected:
  void SetUp() override { SetTimeoutCapForTesting(testing::kSuiteTimeoutCap); }

  // Sends one request through the layer and gives what the server received.
  RecordedRequest Exchange(RawHttpServer& server, std::string_view method, std::string_view path,
                           std::string_view headers, std::string_view body,
                           std::string* answer = nullptr) {
    auto root = InternetRoot::Open("agent/1", InternetAccess::kDirect);
    EXPECT_TRUE(root.has_value());
    auto connection = InternetConnection::Open(*root, "127.0.0.1", server.port());
    EXPECT_TRUE(connection.has_value());
    auto request = InternetRequest::Open(*connection, method, path, "HTTP/1.1", kFlagReload);
    EXPECT_TRUE(request.has_value());
    // Closing the root and the connection first changes nothing for the request.
    root.reset();
    connection.reset();
    EXPECT_TRUE(request->Send(headers, body));
    std::string received;
    // A buffer this small makes any answer longer than seven bytes arrive over several Read calls,
    // which tests that the pieces are joined in order.
    char piece[7];
    // The loop stops on 0 (end) or on a negative result (failure), and keeps whatever arrived
    // before that.
    for (int32_t n; (n = request->Read(piece, sizeof piece)) > 0;) received.append(piece, n);
    if (answer) *answer = received;
    // When the server recorded nothing, an empty RecordedRequest is returned so the caller's
    // checks fail instead of indexing an empty vector. After a redirect, the last request is the
    // one sent to the new target.
    const size_t count = server.RequestCount();
    return count == 0 ? RecordedRequest{} : server.Requests()[count - 1];
  }
};

// The expected lines are always Host (loopback plus the server's port), then User-Agent taken from
// the root's agent string, then the caller's lines. The rows show that a lone line feed also ends
// a line, that empty lines are dropped, that a last line without a terminator is kept, that lines
// with no colon or no name are dropped and that repeated names are all kept.
TEST_F(InetWireTest, HeaderLinesGoOutInOrderAndNothingIsAdded) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "answer")));
  struct Row {
    const char* name;
    const char* headers;
    std::vector<std::string> lines;  // after Host and User-Agent
  };
  const Row rows[] = {
      {"in order", "Zeta: 1\r\nAlpha: 2\r\nAccept: a\r\n", {"Zeta: 1", "Alpha: 2", "Accept: a"}},
      {"lone line feeds and empty lines", "A: 1\n\r\nB: 2", {"A: 1", "B: 2"}},
      {"empty value", "X-Empty:\r\nY: 1\r\n", {"X-Empty:", "Y: 1"}},
      {"not a header line", "no colon here\r\n: no name\r\nZ: 1\r\n", {"Z: 1"}},
      {"repeated names", "Referer: a\r\nReferer: b\r\n", {"Referer: a", "Referer: b"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // One server serves every row; each Exchange opens new handles of its own.
    const RecordedRequest request = Exchange(server, "GET", "/h", row.headers, {});
    std::vector<std::string> expected = {"Host: 127.0.0.1:" + std::to_string(server.port()),
                                         "User-Agent: agent/1"};
    expected.insert(expected.end(), row.lines.begin(), row.lines.end());
    EXPECT_EQ(request.HeaderLines(), expected);
  }
}

// The caller gave User-Agent, X and Host in that order. On the wire Host comes first, the caller's
// User-Agent takes the layer's place second, and X follows.
TEST_F(InetWireTest, CallerHostAndAgentReplaceTheLayersOwn) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "answer")));
  const RecordedRequest request =
      Exchange(server, "GET", "/h", "User-Agent: mine\r\nX: 1\r\nHost: elsewhere\r\n", {});
  // A Host line takes the place of the layer's own, at the top.
  EXPECT_EQ(request.HeaderLines(),
            (std::vector<std::string>{"Host: elsewhere", "User-Agent: mine", "X: 1"}));
}

TEST_F(InetWireTest, BodyGoesOutWithOnlyTheLengthTheCallerGave) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "answer")));
  // 2 << 20 is 2,097,152 bytes.
  const std::string big(2 << 20, 'b');  // large enough for curl to want an Expect line
  RecordedRequest request =
      Exchange(server, "PUT", "/u", "Content-Length: " + std::to_string(big.size()) + "\r\n", big);
  EXPECT_EQ(request.RequestLine(), "PUT /u HTTP/1.1");
  // Three lines are Host, User-Agent and the caller's Content-Length; any added line would make
  // four.
  EXPECT_EQ(request.HeaderLines().size(), 3u);
  // EXPECT_TRUE is used instead of EXPECT_EQ so that a failure does not print both two-megabyte
  // strings.
  EXPECT_TRUE(request.body == big);
  // Without a Content-Length line, the layer gives one: nothing else would frame the body.
  request = Exchange(server, "POST", "/u", "", "k=v");
  EXPECT_EQ(request.HeaderLines().back(), "Content-Length: 3");
  EXPECT_EQ(request.HeaderLines().size(), 3u);
  EXPECT_EQ(request.body, "k=v");
}

// Space becomes %20, tab %09 and 0x7F %7F. Bytes above 0x7F, existing percent escapes, the
// fragment and dot segments go out as given. An empty path goes out as "/".
TEST_F(InetWireTest, TargetGoesOutAsGivenSaveBlanksAndControls) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "answer")));
  struct Row {
    std::string path;
    std::string target;
  };
  const Row rows[] = {
      {"/a b\tc", "/a%20b%09c"},
      {"/s.php?k=\xD0\xA1\xCB\xB5&x=%41#frag", "/s.php?k=\xD0\xA1\xCB\xB5&x=%41#frag"},
      {"/a/../b/./c//d", "/a/../b/./c//d"},
      {"/x\x7F", "/x%7F"},
      {"", "/"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.target);
    std::string answer;
    const RecordedRequest request = Exchange(server, "GET", row.path, "", {}, &answer);
    EXPECT_EQ(request.RequestLine(), "GET " + row.target + " HTTP/1.1");
    EXPECT_EQ(answer, "answer");  // read in pieces of seven bytes
  }
}

// A redirect's target goes out by the rule of the first one: as the server wrote it, resolved
// against the page it came from, with only blanks and controls escaped.
TEST_F(InetWireTest, RedirectTargetGoesOutAsWritten) {
  // Unlike a first request, a redirect's dot segments are resolved and its fragment is dropped,
  // together with any blanks in it. Relative targets resolve against /dir/start: "ok..." goes
  // under /dir/, and a bare query replaces the query of /dir/start. "%zz" passes through
  // unchanged.
  struct Row {
    std::string location;  // "{origin}" stands for http://127.0.0.1:<port>
    std::string target;
  };
  const Row rows[] = {
      {"/ok\xCA\xE9 x?a=\xB1\xCA", "/ok\xCA\xE9%20x?a=\xB1\xCA"},
      {"{origin}/ok\xCA\xE9 x?a=\xB1\xCA", "/ok\xCA\xE9%20x?a=\xB1\xCA"},
      {"//127.0.0.1:{port}/n\xD0\xA1 ?q", "/n\xD0\xA1%20?q"},
      {"ok\xCA\xE9 x", "/dir/ok\xCA\xE9%20x"},
      {"?a=\xB1 \xCA", "/dir/start?a=\xB1%20\xCA"},
      {"/a/../b/./c%41%2e%2E%zz\x7F\tq", "/b/c%41%2e%2E%zz%7F%09q"},
      {"/f?x#part \xCA", "/f?x"},
      {"#part", "/dir/start"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.location);
    // The first connection gets the 302. HttpAnswer does not keep the connection alive, so the
    // followed request comes on a later connection, which gets the 200.
    RawHttpServer server([&row](const RecordedRequest& request, RawConnection& connection) {
      if (request.connection > 1) {
        connection.Send(HttpAnswer(200, "answer"));
        return;
      }
      // The port is read when the answer is made, so the placeholders are filled with the port the
      // server actually listens on.
      const std::string port = std::to_string(connection.server().port());
      std::string location = row.location;
      if (const size_t at = location.find("{origin}"); at != std::string::npos) {
        // 8 is the length of "{origin}", and 6 below is the length of "{port}".
        location.replace(at, 8, "http://127.0.0.1:" + port);
      }
      if (const size_t at = location.find("{port}"); at != std::string::npos) {
        location.replace(at, 6, port);
      }
      connection.Send(HttpAnswer(302, "", {"Location: " + location}));
    });
    std::string answer;
    const RecordedRequest request = Exchange(server, "GET", "/dir/start", "", {}, &answer);
    // Exactly two requests means the redirect was followed once and only once.
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(request.RequestLine(), "GET " + row.target + " HTTP/1.1");
    EXPECT_EQ(answer, "answer");
  }
}

// A connection is refused for an empty host, a host with a blank, and ports below 0 or above
// 65535; port 0 is accepted at open. A request is refused for an empty method or one that contains
// a blank.
TEST(Inet, HandlesRefuseWhatCannotBeSent) {
  auto root = InternetRoot::Open("agent", InternetAccess::kDirect);
  ASSERT_TRUE(root.has_value());
  EXPECT_FALSE(InternetConnection::Open(*root, "", 80).has_value());
  EXPECT_FALSE(InternetConnection::Open(*root, "bad host", 80).has_value());
  EXPECT_FALSE(InternetConnection::Open(*root, "example.com", 65536).has_value());
  EXPECT_FALSE(InternetConnection::Open(*root, "example.com", -1).has_value());
  auto connection = InternetConnection::Open(*root, "example.com", 0);
  ASSERT_TRUE(connection.has_value());
  EXPECT_FALSE(InternetRequest::Open(*connection, "", "/", "HTTP/1.1", 0).has_value());
  EXPECT_FALSE(InternetRequest::Open(*connection, "GET /x", "/", "HTTP/1.1", 0).has_value());
  auto request = InternetRequest::Open(*connection, "GET", "/", "HTTP/1.1", 0);
  ASSERT_TRUE(request.has_value());
  char piece[8];
  // Read before any Send gives -1, the status code stays 0 and there are no raw headers.
  EXPECT_EQ(request->Read(piece, sizeof piece), -1);  // never sent
  EXPECT_EQ(request->StatusCode(), 0);
  EXPECT_FALSE(request->RawHeaders().has_value());
}

}  // namespace
}  // namespace pagewick::platform
