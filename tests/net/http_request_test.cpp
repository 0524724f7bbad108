/*
 * Drives HttpRequest against RawHttpServer instances on the loopback address and checks two
 * things: the text it returns and the exact bytes that reach the server. The optional pointer
 * arguments (method, proxy, header text, body, response headers) act as in-out variables. The
 * tests pin down how the method is rewritten, which default headers are appended to the caller's
 * header text, and when those variables are left alone. Further tests cover proxies, refused and
 * silent servers, answer shapes, redirects, large bodies and nested requests run from the event
 * pump. TearDown clears the pump, so no test carries its pump into the next.
 */
#include "net/http_request.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "net/activity.h"
#include "net/pump_hook.h"
#include "tests/net/net_test_util.h"
#include "tests/support/scoped_env.h"
#include "tests/support/time_out_caps.h"
#include "tests/support/wire.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

using namespace std::chrono_literals;
using testing::CrLfLines;
using testing::HostLine;
using testing::HttpAnswer;
using testing::kAgentLine;
using testing::kSuiteTimeoutCap;
using testing::kTimeOutTestCap;
using testing::RawConnection;
using testing::RawHttpServer;
using testing::RecordedRequest;
using testing::ScopedEnv;
using testing::ScopedTimeoutCap;

// Compared byte for byte with the first default line the request appends, so it must match that
// text exactly.
const char kDefaultAccept[] =
    "Accept: image/gif, image/x-xbitmap, image/jpeg, image/pjpeg, application/x-shockwave-flash, "
    "application/vnd.ms-excel, application/vnd.ms-powerpoint, application/msword, */*";

class HttpRequestTest : public ::testing::Test {
 protected:
  // Every test starts under the suite-wide cap, so a request that hangs ends the test instead of
  // stalling the run; the silent-server test lowers it further.
  void SetUp() override { platform::SetTimeoutCapForTesting(kSuiteTimeoutCap); }
  // The pump is a process-wide setting, and several pumps below are free functions over globals,
  // so leaving one installed would run it inside later tests.
  void TearDown() override { SetEventPump(nullptr); }

  // The request's header lines must be Host, User-Agent and then exactly the caller's variable.
  static void ExpectWireHeaders(const RawHttpServer& server, const RecordedRequest& request,
                                const Text& headers) {
    // Host and User-Agent always lead and are never part of the text handed back. CrLfLines turns
    // that text into lines, so "A: 1\r\nB: 2\r\n" adds the two lines "A: 1" and "B: 2".
    std::vector<std::string> expected = {HostLine(server), kAgentLine};
    for (const std::string& line : CrLfLines(headers.view())) expected.push_back(line);
    EXPECT_EQ(request.HeaderLines(), expected);
  }
};

TEST_F(HttpRequestTest, GetOfTheResultsTableCarriesTheDefaultsAndNothingMore) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "results")));
  // The search key is appended as GBK bytes, not UTF-8, so the request line must carry those raw
  // bytes unchanged.
  const Text address = TextConcat(
      server.Url("/modules/article/searchh.php?searchtype=articlename&searchkey="), "斗破苍穹"_gbk);

  EXPECT_EQ(HttpRequest(address), Text("results"));

  ASSERT_EQ(server.RequestCount(), 1u);
  const RecordedRequest request = server.Requests()[0];
  EXPECT_EQ(request.RequestLine(),
            TextConcat("GET /modules/article/searchh.php?searchtype=articlename&searchkey=",
                       "斗破苍穹"_gbk, " HTTP/1.1")
                .str());
  // With no header text given, the defaults are Accept, then a Referer equal to the requested
  // address itself, then Accept-Language, in that order.
  EXPECT_EQ(request.HeaderLines(),
            (std::vector<std::string>{HostLine(server), kAgentLine, kDefaultAccept,
                                      "Referer: " + address.str(), "Accept-Language: zh-cn"}));
  EXPECT_EQ(request.body, "");
}

TEST_F(HttpRequestTest, GivenEmptyVariablesReceiveGetAndTheThreeDefaults) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "x")));
  const Text address(server.Url("/a?b=1"));
  Text method;
  Text headers;
  // Seeded with a stale value so the check shows the variable is replaced rather than appended to.
  Text responseHeaders = "stale";
  EXPECT_EQ(HttpRequest(address, &method, nullptr, &headers, nullptr, &responseHeaders), Text("x"));
  EXPECT_EQ(method, Text("GET"));
  // Every default line ends in CRLF, the last one included.
  EXPECT_EQ(headers,
            TextConcat(kDefaultAccept, "\r\nReferer: ", address, "\r\nAccept-Language: zh-cn\r\n"));
  // The whole head comes back: status line, each header line, and the blank line that ends it;
  // "Content-Length: 1" matches the one-byte body "x".
  EXPECT_EQ(responseHeaders,
            Text("HTTP/1.1 200 OK\r\nContent-Length: 1\r\nConnection: close\r\n\r\n"));
}

TEST_F(HttpRequestTest, PostOfTheSearchFormSendsTheFormBytesUnchanged) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "book page")));
  const Text address(server.Url("/modules/article/searchh.php"));
  // Mixes raw GBK bytes with already percent-encoded ones; both must reach the body unchanged,
  // with no further encoding.
  const Text form =
      TextConcat("searchkey=", "小说"_gbk, "&searchtype=articlename&submit=%CB%D1+%CB%F7");
  Text method = "POST";
  Text headers;

  EXPECT_EQ(HttpRequest(address, &method, nullptr, &headers, &form), Text("book page"));

  EXPECT_EQ(method, Text("POST"));
  const RecordedRequest request = server.Requests().at(0);
  EXPECT_EQ(request.RequestLine(), "POST /modules/article/searchh.php HTTP/1.1");
  // A POST with a body gets Content-Type and Content-Length after the three defaults; the length
  // is the form's byte count.
  EXPECT_EQ(request.HeaderLines(),
            (std::vector<std::string>{HostLine(server), kAgentLine, kDefaultAccept,
                                      "Referer: " + address.str(), "Accept-Language: zh-cn",
                                      "Content-Type: application/x-www-form-urlencoded",
                                      "Content-Length: " + std::to_string(form.size())}));
  EXPECT_EQ(request.body, form.str());
  ExpectWireHeaders(server, request, headers);
}

TEST_F(HttpRequestTest, MethodRule) {
  struct Row {
    const char* method;
    bool dataGiven;
    const char* methodAfter;  // also what goes on the wire
    bool bodySent;
  };
  // Only a method spelled "post" in some letter case keeps its spelling; every other method, the
  // empty one included, becomes GET. A body goes out only when that post method comes with
  // non-empty data, so "POST" without data stays POST on the wire but sends nothing.
  const Row rows[] = {
      {"get", true, "GET", false},  {"Get", false, "GET", false},   {"HEAD", false, "GET", false},
      {"PUT", true, "GET", false},  {"", true, "GET", false},       {"Post", true, "Post", true},
      {"post", true, "post", true}, {"POST", false, "POST", false},
  };
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "ok")));
  const Text data = "a=1&b=%D6%D0";
  // An empty text stands for "no data" in the rows, rather than a null pointer.
  const Text empty;
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.method) + (row.dataGiven ? " with data" : " without data"));
    const size_t before = server.RequestCount();
    // Reset each row, since HttpRequest rewrites the method variable.
    Text method = row.method;
    Text headers;
    EXPECT_EQ(HttpRequest(server.Url("/m").c_str(), &method, nullptr, &headers,
                          row.dataGiven ? &data : &empty),
              Text("ok"));
    EXPECT_EQ(method, Text(row.methodAfter));
    ASSERT_EQ(server.RequestCount(), before + 1);
    // The server records requests across all rows, so the one this row made sits at index before.
    const RecordedRequest request = server.Requests()[before];
    EXPECT_EQ(request.RequestLine(), std::string(row.methodAfter) + " /m HTTP/1.1");
    EXPECT_EQ(request.body, row.bodySent ? data.str() : "");
    // The content lines come exactly when a body goes out.
    EXPECT_EQ(TextFind(headers, "Content-Length: ") != -1, row.bodySent);
    ExpectWireHeaders(server, request, headers);
  }
}

TEST_F(HttpRequestTest, DefaultHeadersAreAddedOnlyWhenTheirNameIsAbsent) {
  struct Row {
    const char* name;
    const char* given;
    bool post;
    const char* expectedBeforeReferer;  // the caller's text plus what comes before Referer
    bool refererAdded;
    const char* expectedTail;  // what follows
  };
  const std::string accept = std::string(kDefaultAccept) + "\r\n";
  // A default is skipped when its name already appears in the caller's text, in any letter case,
  // even inside a longer name such as X-Accept. "Referer:" with no blank after the colon does not
  // count, so both Accept and a second Referer are added. The content lines are appended even when
  // the caller gave a Content-Type.
  const Row rows[] = {
      {"any letter case", "accept: text/html\r\n", false, "accept: text/html\r\n", true,
       "Accept-Language: zh-cn\r\n"},
      {"inside another name", "X-Accept: 1\r\n", false, "X-Accept: 1\r\n", true,
       "Accept-Language: zh-cn\r\n"},
      {"no blank after the colon", "Referer:http://elsewhere/\r\n", false, nullptr, true,
       "Accept-Language: zh-cn\r\n"},
      {"all three given", "Accept-Language: en\r\nReferer: r\r\nAccept: a\r\n", false,
       "Accept-Language: en\r\nReferer: r\r\nAccept: a\r\n", false, ""},
      {"content lines appended even when given", "Content-Type: text/plain\r\n", true, nullptr,
       true,
       "Accept-Language: zh-cn\r\nContent-Type: application/x-www-form-urlencoded\r\n"
       "Content-Length: 3\r\n"},
  };
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "ok")));
  const Text address(server.Url("/h"));
  const Text data = "a=1";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const size_t before = server.RequestCount();
    Text method = row.post ? "POST" : "GET";
    Text headers = row.given;
    // The returned body is ignored; only the rewritten header text and the wire are checked.
    HttpRequest(address, &method, nullptr, &headers, &data);
    // A null expectedBeforeReferer means the caller's text followed by the default Accept line.
    const Text head = row.expectedBeforeReferer != nullptr ? Text(row.expectedBeforeReferer)
                                                           : TextConcat(row.given, accept);
    const Text expected =
        TextConcat(head, row.refererAdded ? TextConcat("Referer: ", address, "\r\n") : Text(),
                   row.expectedTail);
    EXPECT_EQ(headers, expected);
    ASSERT_EQ(server.RequestCount(), before + 1);
    ExpectWireHeaders(server, server.Requests()[before], headers);
  }
}

TEST_F(HttpRequestTest, HeaderTextWithoutLineEndHasTheFirstDefaultGluedOn) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "ok")));
  const Text address(server.Url("/g"));
  // Given without a final CRLF, so the default Accept line that is appended directly after it
  // joins it on one line.
  Text headers = "X-Note: 1";
  HttpRequest(address, nullptr, nullptr, &headers);
  EXPECT_EQ(headers, TextConcat("X-Note: 1", kDefaultAccept, "\r\nReferer: ", address,
                                "\r\nAccept-Language: zh-cn\r\n"));
  // The glued line goes out on the wire exactly as it stands in the variable.
  ExpectWireHeaders(server, server.Requests().at(0), headers);
}

TEST_F(HttpRequestTest, ContentLengthCountsBytesOfDoubleByteCharacters) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "ok")));
  Text method = "POST";
  const Text data = TextConcat("k=", "中文"_gbk);  // 2 + 4 bytes
  Text headers;
  HttpRequest(server.Url("/c").c_str(), &method, nullptr, &headers, &data);
  // Content-Length counts bytes: 2 for "k=" and 2 for each GBK character makes 6, not the 4
  // characters.
  EXPECT_NE(TextFind(headers, "Content-Length: 6\r\n"), -1);
  EXPECT_EQ(server.Requests().at(0).body, data.str());
}

TEST_F(HttpRequestTest, GivenProxyIsAskedForTheWholeAddress) {
  RawHttpServer proxy(RawHttpServer::Reply(HttpAnswer(200, "via proxy")));
  const Text proxyText(("127.0.0.1:" + std::to_string(proxy.port())).c_str());
  // The .invalid name cannot resolve, so an answer can only come through the proxy.
  const Text address = "http://pagewick-target.invalid:8080/s.php?k=v";
  EXPECT_EQ(HttpRequest(address, nullptr, &proxyText), Text("via proxy"));
  const RecordedRequest request = proxy.Requests().at(0);
  // Through a proxy the request line carries the absolute address, while Host names the target,
  // not the proxy. Referer is at index 3, after Host, User-Agent and Accept.
  EXPECT_EQ(request.RequestLine(), "GET http://pagewick-target.invalid:8080/s.php?k=v HTTP/1.1");
  EXPECT_EQ(request.HeaderLines().at(0), "Host: pagewick-target.invalid:8080");
  EXPECT_EQ(request.HeaderLines().at(3), "Referer: http://pagewick-target.invalid:8080/s.php?k=v");
}

TEST_F(HttpRequestTest, DirectAccessAndAnEmptyProxyIgnoreTheEnvironment) {
  RawHttpServer proxy(RawHttpServer::Reply(HttpAnswer(200, "via proxy")));
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, "direct")));
  // Both proxy variables point at the proxy server and both no-proxy variables are cleared, so any
  // use of the environment would show up as a request there.
  const ScopedEnv httpProxy("http_proxy", proxy.Url("").c_str());
  const ScopedEnv allProxy("ALL_PROXY", proxy.Url("").c_str());
  const ScopedEnv noProxy("no_proxy", nullptr);
  const ScopedEnv noProxyUpper("NO_PROXY", nullptr);
  const Text emptyProxy;
  EXPECT_EQ(HttpRequest(server.Url("/d").c_str()), Text("direct"));
  // An empty proxy text means direct access, the same as a null one.
  EXPECT_EQ(HttpRequest(server.Url("/d").c_str(), nullptr, &emptyProxy), Text("direct"));
  EXPECT_EQ(server.RequestCount(), 2u);
  EXPECT_EQ(proxy.RequestCount(), 0u);
}

TEST_F(HttpRequestTest, AddressThatGivesNoUsableHostLeavesTheVariablesAlone) {
  // Each address lacks a usable host or port: an empty text, a bare path, an empty host, a query
  // with no path, a port above 65535 and a negative port.
  for (const char* address : {"", "/a/b", "http:///x", "http://example.com?q=1",
                              "http://127.0.0.1:70000/a", "http://127.0.0.1:-1/a"}) {
    SCOPED_TRACE(address);
    Text method = "HEAD";
    Text headers = "X: 1\r\n";
    EXPECT_EQ(HttpRequest(address, &method, nullptr, &headers), Text());
    // The method stays HEAD, which a well-formed address would have turned into GET, so the
    // variables are rewritten only after the address is accepted.
    EXPECT_EQ(method, Text("HEAD"));
    EXPECT_EQ(headers, Text("X: 1\r\n"));
  }
}

TEST_F(HttpRequestTest, RefusedConnectionGivesTheEmptyTextAfterTheVariablesChanged) {
  // ClosedPort gives a port with nothing listening, so the connection is refused.
  const Text address(("http://127.0.0.1:" + std::to_string(testing::ClosedPort()) + "/").c_str());
  Text method = "get";
  Text headers;
  Text responseHeaders = "stale";
  EXPECT_EQ(HttpRequest(address, &method, nullptr, &headers, nullptr, &responseHeaders), Text());
  // Unlike an unusable address, a refused connection comes after the rewrite: the method is
  // already GET, and three default lines have been added.
  EXPECT_EQ(method, Text("GET"));
  EXPECT_EQ(CrLfLines(headers.view()).size(), 3u);
  // The stale response headers are cleared, since no answer ever came.
  EXPECT_EQ(responseHeaders, Text());
}

TEST_F(HttpRequestTest, ServerThatNeverAnswersEndsWithTheReceiveTimeout) {
  // The handler takes the request but holds the connection open for up to 30 s without answering.
  RawHttpServer server(
      [](const RecordedRequest&, RawConnection& connection) { connection.WaitForStop(30s); });
  // Lowers the cap to the one the timeout tests use, so the receive timeout ends the wait long
  // before the server would give up.
  const ScopedTimeoutCap cap(kTimeOutTestCap);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(HttpRequest(server.Url("/silent").c_str()), Text());
  EXPECT_GE(std::chrono::steady_clock::now() - start, 250ms);  // it waited, then gave up
  // One recorded request means the request was sent once and not retried after the timeout.
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST_F(HttpRequestTest, AnswersOfEveryShapeGiveTheirBody) {
  struct Row {
    const char* name;
    std::string answer;
    const char* body;
  };
  // Status codes other than 200 still return their page. A body cut short returns what did arrive,
  // chunked bodies are decoded, and an answer with no length is read until the connection closes.
  // The returned text stops at the first zero byte.
  const Row rows[] = {
      {"not found page", HttpAnswer(404, "<h1>404</h1>"), "<h1>404</h1>"},
      {"server error page", HttpAnswer(500, "oops"), "oops"},
      {"cut off part-way",
       "HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\nfirst forty bytes "
       "then the line drops..",
       "first forty bytes then the line drops.."},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6\r\n world\r\n0\r\n"
       "\r\n",
       "hello world"},
      {"no length, ended by closing", "HTTP/1.0 200 OK\r\n\r\nuntil the end", "until the end"},
      {"zero byte cuts the text", HttpAnswer(200, std::string("ab\0cd", 5)), "ab"},
      {"empty body", HttpAnswer(200, ""), ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh server per row, since each one replies with a single fixed answer.
    RawHttpServer server(RawHttpServer::Reply(row.answer));
    EXPECT_EQ(HttpRequest(server.Url("/shape").c_str()), Text(row.body));
  }
}

TEST_F(HttpRequestTest, RedirectIsFollowedWithTheSameHeaders) {
  RawHttpServer server([](const RecordedRequest& request, RawConnection& connection) {
    if (request.RequestLine().starts_with("GET /old")) {
      // The Location is relative, so it must be resolved against the original host, with its query
      // kept.
      connection.Send(HttpAnswer(302, "moved", {"Location: /new?x=1"}));
    } else {
      connection.Send(HttpAnswer(200, "new page"));
    }
  });
  const Text address(server.Url("/old"));
  Text headers;
  EXPECT_EQ(HttpRequest(address, nullptr, nullptr, &headers), Text("new page"));
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].RequestLine(), "GET /new?x=1 HTTP/1.1");
  // The follow-up carries the same header text, including the Referer built from the original
  // address.
  ExpectWireHeaders(server, requests[1], headers);
}

TEST_F(HttpRequestTest, PostRedirectedBy303GoesOnAsGetWithoutItsBody) {
  RawHttpServer server([](const RecordedRequest& request, RawConnection& connection) {
    if (request.RequestLine().starts_with("POST /form")) {
      connection.Send(HttpAnswer(303, "", {"Location: /result"}));
    } else if (request.RequestLine().starts_with("POST /keep")) {
      connection.Send(HttpAnswer(307, "", {"Location: /kept"}));
    } else {
      // Echoing the request line lets the returned text show the method used after the redirect.
      connection.Send(HttpAnswer(200, request.RequestLine()));
    }
  });
  Text method = "POST";
  const Text data = "searchkey=x";
  EXPECT_EQ(HttpRequest(server.Url("/form").c_str(), &method, nullptr, nullptr, &data),
            Text("GET /result HTTP/1.1"));
  const RecordedRequest second = server.Requests().at(1);
  EXPECT_EQ(second.body, "");
  // No Content-Type or Content-Length is carried into the GET that follows a 303.
  for (const std::string& line : second.HeaderLines()) {
    EXPECT_FALSE(line.starts_with("Content-")) << line;
  }
  // A 307 keeps the method and the body.
  EXPECT_EQ(HttpRequest(server.Url("/keep").c_str(), &method, nullptr, nullptr, &data),
            Text("POST /kept HTTP/1.1"));
  // Requests 2 and 3 belong to the second call; index 3 is the one sent after the 307.
  EXPECT_EQ(server.Requests().at(3).body, "searchkey=x");
}

TEST_F(HttpRequestTest, EndlessRedirectsStopAtTheBound) {
  // Every answer is another 302 back to the same path.
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(302, "again", {"Location: /loop"})));
  // When the bound is reached, the body of the last 302 is returned rather than the empty text.
  EXPECT_EQ(HttpRequest(server.Url("/loop").c_str()), Text("again"));
  EXPECT_EQ(server.RequestCount(), 11u);  // the first request and ten redirects
}

TEST_F(HttpRequestTest, LargeBodyArrivesWhole) {
  // 3 << 20 is 3,145,728 bytes.
  std::string big(3 << 20, '\0');
  // The i / 997 term shifts the 26-letter cycle every 997 bytes, so a dropped or repeated piece
  // changes the content, not just the size.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7 + i / 997) % 26);
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, big)));
  const Text body = HttpRequest(server.Url("/big").c_str());
  EXPECT_EQ(body.size(), static_cast<int32_t>(big.size()));
  // EXPECT_TRUE rather than EXPECT_EQ, so a failure does not print both multi-megabyte strings.
  EXPECT_TRUE(body.str() == big);
}

// The pump of the nested-request test: on its first run it makes a request of its own.
std::atomic<int> pumpRuns{0};
// Globals, because the pump is a plain function with no captures.
std::string innerAddress;
Text innerBody;

void PumpWithNestedRequest() {
  // Only the first run nests. Runs during the inner request still count, but they do not start
  // another request.
  if (++pumpRuns == 1) innerBody = HttpRequest(innerAddress.c_str());
}

TEST_F(HttpRequestTest, RequestStartedFromTheEventPumpCompletesWhileTheFirstWaits) {
  std::atomic<bool> innerCameFirst{false};
  // The outer answer announces 10 bytes and sends 5 ("outer"). The rest follows only after the
  // inner request has reached the server or 5 s have passed, so the outer request must keep
  // pumping while it waits.
  RawHttpServer server([&](const RecordedRequest& request, RawConnection& connection) {
    if (request.RequestLine().starts_with("GET /outer")) {
      connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nouter");
      // True once two requests are recorded, that is, once the inner one arrived while the outer
      // was still unfinished.
      innerCameFirst = connection.server().WaitForRequests(2, 5s);
      connection.Send("-body");
    } else {
      connection.Send(HttpAnswer(200, "inner body"));
    }
  });
  pumpRuns = 0;
  innerAddress = server.Url("/inner");
  innerBody = Text();
  SetEventPump(&PumpWithNestedRequest);

  EXPECT_EQ(HttpRequest(server.Url("/outer").c_str()), Text("outer-body"));

  EXPECT_TRUE(innerCameFirst);
  EXPECT_EQ(innerBody, Text("inner body"));
  // Once before each read: at least "outer", "-body" and the end (and the inner request's own).
  EXPECT_GE(pumpRuns.load(), 3);
}

std::atomic<int> countedRuns{0};
void CountingPump() { ++countedRuns; }

TEST_F(HttpRequestTest, PumpRunsBeforeEveryRead) {
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, std::string(2000, 'z'))));
  countedRuns = 0;
  SetEventPump(&CountingPump);
  EXPECT_EQ(HttpRequest(server.Url("/p").c_str()).size(), 2000);
  EXPECT_GE(countedRuns.load(), 5);  // at least four reads of 512 bytes and the one that ends
}

// The deadline counts only the time the request waits for the network. A handler run from the
// pump between two reads outlasts it (a nested search whose question the reader answers late);
// the rest of the answer comes only once the request waits again, so a deadline that had counted
// the handler's time would have failed the body on its first look.
std::atomic<int> pumpRunsBeforeHandler{0};
void PumpWithALongHandler() {
  // The decrement reaches zero on the second run only, so exactly one run sleeps longer than the
  // deadline.
  if (--pumpRunsBeforeHandler == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(testing::kDeadlineAPumpOutlasts + 200));
  }
}

TEST_F(HttpRequestTest, TimeInTheEventPumpDoesNotCountTowardsTheDeadline) {
  std::atomic<bool> rest{false};
  // Holds back "-body" until the display sets rest. The loop gives up after about 10 s (1000
  // rounds of 10 ms), or returns at once if the server is stopping.
  RawHttpServer server([&rest](const RecordedRequest&, RawConnection& connection) {
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nouter");
    for (int i = 0; i < 1000 && !rest; ++i) {
      if (connection.WaitForStop(10ms)) return;
    }
    connection.Send("-body");
  });
  // Once the handler has run, the second look of the wait lets the rest come.
  struct RestAfterTheHandler : ActivityDisplay {
    std::atomic<bool>* rest = nullptr;
    int looks = 0;
    void Waiting(Activity*, int64_t, int64_t) override {
      // A count at or below zero means the long handler has already run; the second wait reported
      // after that releases the rest.
      if (pumpRunsBeforeHandler <= 0 && ++looks == 2) *rest = true;
    }
    void Ended(const Activity&) override {}
  } display;
  display.rest = &rest;
  platform::SetDeadlineForTesting(testing::kDeadlineAPumpOutlasts);
  SetActivityDisplay(&display);
  pumpRunsBeforeHandler = 2;  // before the second read: "outer" has come
  SetEventPump(&PumpWithALongHandler);

  const Text body = HttpRequest(server.Url("/form").c_str());

  // The display is a local object, so it must be uninstalled before the test returns.
  SetActivityDisplay(nullptr);
  platform::SetDeadlineForTesting(testing::kLayersOwn);
  EXPECT_EQ(body, Text("outer-body"));
  EXPECT_TRUE(rest);
}

}  // namespace
}  // namespace pagewick
