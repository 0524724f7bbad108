// The requests of one click share the connections a keep-alive server leaves open: the search,
// the page it leads to and the book's download, as the site handlers make them one after another.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "net/fetch.h"
#include "net/http_request.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/scoped_folder.h"
#include "tests/support/time_out_caps.h"
#include "text/bytes.h"

namespace pagewick {
namespace {

using testing::HttpAnswer;
using testing::HttpAnswerKeepingAlive;
using testing::RawConnection;
using testing::RawHttpServer;
using testing::RecordedRequest;

const std::string kBook = "第一章\r\n" + std::string(300000, 'x');

// A site on one server: HTTP/1.1 requests get keep-alive answers, HTTP/1.0 ones a closing
// answer, as real servers do. With dropStaleDownload, a download asked for on a connection that
// served something before is met by a close without an answer.
class KeepAliveSite {
 public:
  explicit KeepAliveSite(bool dropStaleDownload = false)
      : server_([dropStaleDownload](const RecordedRequest& request, RawConnection& connection) {
          const std::string line = request.RequestLine();
          const bool download = line.find(" /down/") != std::string::npos;
          if (download && dropStaleDownload && request.connection == 1) return;
          std::string body = "<html>page</html>";
          if (line.starts_with("POST ")) {
            // A redirect with a page of its own, which comes a moment after the head.
            const std::string page = "<html>see /book.htm</html>";
            const std::string answer = HttpAnswerKeepingAlive(303, page, {"Location: /book.htm"});
            connection.Send(answer.substr(0, answer.size() - page.size()));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            connection.Send(page);
            connection.KeepOpen();
            return;
          }
          if (download) body = kBook;
          if (line.ends_with("HTTP/1.0")) {
            connection.Send(HttpAnswer(200, body));
          } else {
            connection.Send(HttpAnswerKeepingAlive(200, body));
            connection.KeepOpen();
          }
        }) {}

  RawHttpServer& server() { return server_; }
  std::string Url(std::string_view path) const { return server_.Url(path); }
  // The connection of each request, in order.
  std::vector<int> Connections() const {
    std::vector<int> numbers;
    for (const RecordedRequest& request : server_.Requests()) numbers.push_back(request.connection);
    return numbers;
  }

 private:
  RawHttpServer server_;
};

class ConnectionReuseTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetTimeoutCapForTesting(testing::kSuiteTimeoutCap); }

  std::string Saved() const { return folder_.Contents("book.txt"); }
  Text Target() const { return Text(folder_.PathOf("book.txt").c_str()); }

  testing::ScopedFolder folder_;
};

TEST_F(ConnectionReuseTest, FormSearchClickUsesOneConnection) {
  KeepAliveSite site;
  Text method = "POST";
  const Text post = "searchkey=%D0%A1&searchtype=articlename";
  EXPECT_EQ(HttpRequest(site.Url("/modules/article/searchh.php").c_str(), &method, nullptr, nullptr,
                        &post),
            "<html>page</html>");
  EXPECT_EQ(DownloadToFile(site.Url("/down/1.txt").c_str(), Target()), 0);
  EXPECT_TRUE(Saved() == kBook);
  EXPECT_EQ(site.Connections(), (std::vector<int>{1, 1, 1}));  // post, its redirect, download
}

TEST_F(ConnectionReuseTest, TableSearchClickReusesTheSearchConnectionOnce) {
  KeepAliveSite site;
  EXPECT_EQ(HttpRequest(site.Url("/modules/article/searchh.php?searchkey=x").c_str()),
            "<html>page</html>");
  // The page fetch speaks HTTP/1.0, after which the server closes.
  EXPECT_EQ(BytesToText(FetchPage(site.Url("/binfo/1.htm").c_str())), "<html>page</html>");
  EXPECT_EQ(DownloadToFile(site.Url("/down/1.txt").c_str(), Target()), 0);
  EXPECT_TRUE(Saved() == kBook);
  EXPECT_EQ(site.Connections(), (std::vector<int>{1, 1, 2}));
}

TEST_F(ConnectionReuseTest, AStaleConnectionStillGivesASavedBook) {
  KeepAliveSite site(/*dropStaleDownload=*/true);
  EXPECT_EQ(HttpRequest(site.Url("/modules/article/searchh.php?searchkey=x").c_str()),
            "<html>page</html>");
  EXPECT_EQ(DownloadToFile(site.Url("/down/1.txt").c_str(), Target()), 0);
  EXPECT_TRUE(Saved() == kBook);
  EXPECT_EQ(site.Connections(), (std::vector<int>{1, 1, 2}));  // the download went out twice
  const std::vector<RecordedRequest> requests = site.server().Requests();
  EXPECT_EQ(requests[1].head, requests[2].head);
}

}  // namespace
}  // namespace pagewick
