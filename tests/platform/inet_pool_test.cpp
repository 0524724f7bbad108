// The pool of live connections: reuse when the server keeps a connection open, a fresh one when
// it has closed it, a retry when a pooled connection turns out dead, and the bounds of the pool.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/inet.h"
#include "platform/inet_testing.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/time_out_caps.h"

namespace pagewick::platform {
namespace {

using pagewick::testing::HttpAnswer;
using pagewick::testing::HttpAnswerKeepingAlive;
using pagewick::testing::RawConnection;
using pagewick::testing::RawHttpServer;
using pagewick::testing::RecordedRequest;
using namespace std::chrono_literals;

class ConnectionPoolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetTimeoutCapForTesting(pagewick::testing::kSuiteTimeoutCap);
    ClosePooledConnectionsForTesting();
  }
  void TearDown() override { SetConnectionIdleLimitForTesting(pagewick::testing::kLayersOwn); }

  // One request through a root, connection and request of its own, as every caller makes them;
  // the body, or nothing when the request failed.
  static std::optional<std::string> Fetch(const RawHttpServer& server, std::string_view method,
                                          std::string_view path, std::string_view body = {}) {
    auto root = InternetRoot::Open("agent/1", InternetAccess::kDirect);
    auto connection = InternetConnection::Open(*root, "127.0.0.1", server.port());
    auto request = InternetRequest::Open(*connection, method, path, "HTTP/1.1", kFlagReload);
    if (!request->Send("Accept: */*\r\n", body)) return std::nullopt;
    std::string received;
    char piece[4096];
    int32_t n = 0;
    while ((n = request->Read(piece, sizeof piece)) > 0) received.append(piece, n);
    if (n < 0) return std::nullopt;
    return received;
  }
};

TEST_F(ConnectionPoolTest, ReusesAConnectionTheServerKeepsOpenAndOnlyThen) {
  struct Row {
    const char* name;
    bool serverKeepsOpen;
    bool sameConnection;
  };
  const Row rows[] = {
      {"kept open", true, true},
      {"closed by the server", false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawHttpServer server([&row](const RecordedRequest& request, RawConnection& connection) {
      const std::string body = "answer to " + request.RequestLine();
      if (row.serverKeepsOpen) {
        connection.Send(HttpAnswerKeepingAlive(200, body));
        connection.KeepOpen();
      } else {
        connection.Send(HttpAnswer(200, body));
      }
    });
    EXPECT_EQ(Fetch(server, "GET", "/one"), "answer to GET /one HTTP/1.1");
    EXPECT_EQ(Fetch(server, "POST", "/two", "k=v"), "answer to POST /two HTTP/1.1");
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].connection == requests[1].connection, row.sameConnection);
    EXPECT_EQ(requests[1].body, "k=v");
  }
}

// The server reads the second request on the kept connection and closes it without a word, as a
// server does whose keep-alive time ran out just then. The request goes out again, unchanged, on
// a fresh connection, and the caller sees only its answer.
TEST_F(ConnectionPoolTest, APooledConnectionFoundClosedIsRetriedOnAFreshOne) {
  for (const std::string method : {"GET", "POST"}) {
    SCOPED_TRACE(method);
    RawHttpServer server([](const RecordedRequest& request, RawConnection& connection) {
      const bool onKeptConnection =
          request.RequestLine().find("/second") != std::string::npos && request.connection == 1;
      if (onKeptConnection) return;  // closed, no answer
      connection.Send(HttpAnswerKeepingAlive(200, "fine"));
      connection.KeepOpen();
    });
    const std::string body = method == "POST" ? "searchkey=%D0%A1" : "";
    ASSERT_EQ(Fetch(server, "GET", "/first"), "fine");
    EXPECT_EQ(Fetch(server, method, "/second", body), "fine");
    const std::vector<RecordedRequest> requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[1].connection, 1);
    EXPECT_NE(requests[2].connection, 1);
    EXPECT_EQ(requests[2].head, requests[1].head);
    EXPECT_EQ(requests[2].body, body);
  }
}

TEST_F(ConnectionPoolTest, IdleConnectionsAreClosedAfterTheIdleLimit) {
  SetConnectionIdleLimitForTesting(pagewick::testing::kShortIdleLimit);
  std::atomic<bool> closedByClient{false};
  RawHttpServer server([&closedByClient](const RecordedRequest&, RawConnection& connection) {
    connection.Send(HttpAnswerKeepingAlive(200, "fine"));
    closedByClient = connection.WaitForPeerClose(10s);
  });
  EXPECT_EQ(Fetch(server, "GET", "/"), "fine");
  for (int i = 0; i < 200 && !closedByClient; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(closedByClient);
}

// With more servers than the pool holds, one of the idle connections makes room.
TEST_F(ConnectionPoolTest, ThePoolHoldsAtMostEightConnections) {
  constexpr int kServers = 9;
  std::atomic<int> closedByClient{0};
  std::vector<std::unique_ptr<RawHttpServer>> servers;
  for (int i = 0; i < kServers; ++i) {
    servers.push_back(std::make_unique<RawHttpServer>(
        [&closedByClient](const RecordedRequest&, RawConnection& connection) {
          connection.Send(HttpAnswerKeepingAlive(200, "fine"));
          if (connection.WaitForPeerClose(10s)) ++closedByClient;
        }));
  }
  for (int i = 0; i < kServers - 1; ++i) ASSERT_EQ(Fetch(*servers[i], "GET", "/"), "fine");
  EXPECT_EQ(closedByClient, 0);
  ASSERT_EQ(Fetch(*servers.back(), "GET", "/"), "fine");
  for (int i = 0; i < 200 && closedByClient == 0; ++i) std::this_thread::sleep_for(50ms);
  EXPECT_EQ(closedByClient, 1);
}

}  // namespace
}  // namespace pagewick::platform
