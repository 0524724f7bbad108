// Answers a hostile or careless server may give, through the page request, the page fetch and the
// download: a body in a transfer coding other than chunked (a decompression bomb among them) or
// one short of its length is no body, and the answer handed over after an authentication
// challenge is the one whose body it is, its credentials kept to their origin.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "net/fetch.h"
#include "net/http_request.h"
#include "platform/inet.h"
#include "platform/inet_download.h"
#include "platform/inet_testing.h"
#include "tests/support/compression.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/scoped_folder.h"
#include "tests/support/time_out_caps.h"
#include "tests/support/wire.h"

namespace pagewick {
namespace {

using testing::Compress;
using testing::HttpAnswer;
using testing::RawConnection;
using testing::RawHttpServer;
using testing::RecordedRequest;
using testing::ScopedFolder;
using testing::Wrap;

// The body in chunks of at most 4 KiB, then the last chunk.
std::string InChunks(const std::string& body) {
  // Each chunk is preceded by its size in hex; 9000 bytes become chunks of 1000, 1000 and 328
  // (hex), that is 4096, 4096 and 808 bytes.
  std::string out;
  char size[16];
  for (size_t at = 0; at < body.size(); at += 4096) {
    const std::string piece = body.substr(at, 4096);
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    out += size + piece + "\r\n";
  }
  // The zero-size chunk and the blank line end the chunked body.
  return out + "0\r\n\r\n";
}

class UntrustedAnswersTest : public ::testing::Test {
 protected:
  void SetUp() override { platform::SetTimeoutCapForTesting(testing::kSuiteTimeoutCap); }

  // A scratch folder for the download checks.
  ScopedFolder folder_;
};

TEST_F(UntrustedAnswersTest, OnlyAChunkedTransferCodingIsTaken) {
  // 20 MiB of zeros in some 20 KiB: past the bomb limit of a content coding.
  const std::string zeros(20 << 20, '\0');
  // The same zeros in two wrappings, gzip and zlib, for the gzip and deflate rows.
  const std::string gzipBomb = Compress(zeros, Wrap::kGzip);
  const std::string deflateBomb = Compress(zeros, Wrap::kZlib);
  const std::string book(9000, 'b');
  struct Row {
    const char* name;
    std::string answer;
    bool taken;
  };
  // Only the chunked coding is taken, in any letter case, and it overrides a Content-Length beside
  // it. Gzip, whether alone, before chunked or on a separate line, is refused, as are deflate,
  // identity and an empty coding. The identity and empty rows are also 4000 bytes short of their
  // length.
  const Row rows[] = {
      {"gzip bomb", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n" + gzipBomb, false},
      {"gzip bomb in chunks",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" + InChunks(gzipBomb), false},
      {"gzip and chunked on two lines",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
           InChunks(gzipBomb),
       false},
      {"deflate bomb", "HTTP/1.1 200 OK\r\nTransfer-Encoding: deflate\r\n\r\n" + deflateBomb,
       false},
      {"identity, short of its length",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: identity\r\nContent-Length: 9000\r\n\r\n" +
           book.substr(0, 5000),
       false},
      {"an empty coding, short of its length",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding:\r\nContent-Length: 9000\r\n\r\n" +
           book.substr(0, 5000),
       false},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n" + InChunks(book), true},
      {"chunked, in capitals, beside a length it overrides",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: CHUNKED\r\nContent-Length: 99999\r\n\r\n" +
           InChunks(book),
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawHttpServer server(RawHttpServer::Reply(row.answer));
    // The whole book or nothing at all.
    const std::string body = row.taken ? book : "";

    // A refused body is refused before a byte of it is handed out: nothing piles up.
    auto root = platform::InternetRoot::Open("agent", platform::InternetAccess::kDirect);
    auto connection = platform::InternetConnection::Open(*root, "127.0.0.1", server.port());
    auto request = platform::InternetRequest::Open(*connection, "GET", "/", "HTTP/1.1", 0);
    ASSERT_TRUE(request->Send({}, {}));
    EXPECT_EQ(request->StatusCode(), 200);
    std::string read;
    char piece[4096];
    int32_t n = 0;
    while ((n = request->Read(piece, sizeof piece)) > 0) read.append(piece, n);
    // Read ends with 0 after a complete body and -1 on a refused one; read must then be empty.
    EXPECT_EQ(n, row.taken ? 0 : -1);
    EXPECT_TRUE(read == body) << read.size() << " bytes";

    // The page request and the page fetch must agree with the lowest layer.
    EXPECT_TRUE(HttpRequest(server.Url("/r").c_str()).view() == body);
    EXPECT_TRUE(FetchPage(server.Url("/f").c_str()).view() == body);

    // An existing file must keep its old contents when the download is refused.
    folder_.Write("kept.txt", "the old book");
    EXPECT_EQ(DownloadToFile(server.Url("/d").c_str(), folder_.PathOf("kept.txt").c_str()) == 0,
              row.taken);
    EXPECT_EQ(DownloadToFile(server.Url("/d").c_str(), folder_.PathOf("new.txt").c_str()) == 0,
              row.taken);
    EXPECT_TRUE(folder_.Contents("kept.txt") == (row.taken ? book : "the old book"));
    // A refused download leaves no new file behind.
    EXPECT_EQ(folder_.Listing(), row.taken ? (std::set<std::string>{"kept.txt", "new.txt"})
                                           : (std::set<std::string>{"kept.txt"}));
    // Removed so the next row starts with only kept.txt.
    std::remove(folder_.PathOf("new.txt").c_str());
  }
}

// A site that asks for Basic authentication as user:secret on its first port, and redirects
// there to its second port (/away) or to itself (/again). It records every request.
class BasicAuthSite {
 public:
  // Two listeners, as port(1) and request.listener show; the second one stands for another origin.
  BasicAuthSite()
      : server_(
            [](const RecordedRequest& request, RawConnection& connection) {
              const std::string target = testing::RequestTarget(request.RequestLine());
              // The second listener answers without asking for credentials.
              if (request.listener == 1) {
                connection.Send(HttpAnswer(200, "elsewhere"));
                return;
              }
              // Any request without exactly this Authorization value gets a 401 with a Basic
              // challenge and the body "denied".
              if (testing::HeaderValue(request.head, "Authorization") != "Basic dXNlcjpzZWNyZXQ=") {
                connection.Send(HttpAnswer(401, "denied", {"WWW-Authenticate: Basic realm=\"b\""}));
              } else if (target == "/away") {
                const std::string there =
                    "http://127.0.0.1:" + std::to_string(connection.server().port(1)) + "/there";
                // An absolute Location to the second port, a different origin.
                connection.Send(HttpAnswer(302, "", {"Location: " + there}));
              } else if (target == "/again") {
                // A relative Location, so the redirect stays on the same origin.
                connection.Send(HttpAnswer(302, "", {"Location: /book"}));
              } else {
                connection.Send(HttpAnswer(200, "the book", {"X-Granted: yes"}));
              }
            },
            {0, 0}) {}

  // Puts the credentials in the address as user:password@host.
  std::string Url(const std::string& credentials, const std::string& path) const {
    return "http://" + credentials + "@127.0.0.1:" + std::to_string(server_.port()) + path;
  }
  RawHttpServer& server() { return server_; }

 private:
  RawHttpServer server_;
};

TEST_F(UntrustedAnswersTest, TheAnswerToCredentialsIsTheOneHandedOver) {
  BasicAuthSite site;
  struct Row {
    const char* name;
    std::string password;
    std::string path;
    int32_t status;
    std::string body;
  };
  // A wrong password must hand over the 401 answer and its body "denied", not the challenge
  // followed by an empty result.
  const Row rows[] = {
      {"accepted", "secret", "/book", 200, "the book"},
      {"redirected on the same origin", "secret", "/again", 200, "the book"},
      {"refused", "wrong", "/book", 401, "denied"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto root = platform::InternetRoot::Open("agent", platform::InternetAccess::kDirect);
    auto connection = platform::InternetConnection::Open(*root, "127.0.0.1", site.server().port(),
                                                         "user", row.password);
    auto request = platform::InternetRequest::Open(*connection, "GET", row.path, "HTTP/1.1", 0);
    ASSERT_TRUE(request->Send({}, {}));
    EXPECT_EQ(request->StatusCode(), row.status);
    const std::string headers = request->RawHeaders().value_or("");
    // Characters 9 to 11 of the raw status line hold the code, so the raw head belongs to the same
    // answer as StatusCode.
    EXPECT_EQ(testing::CrLfLines(headers).at(0).substr(9, 3), std::to_string(row.status));
    // The length must be that of the body actually handed over.
    EXPECT_EQ(request->ContentLength(), std::to_string(row.body.size()));
    std::string body;
    char piece[64];
    for (int32_t n; (n = request->Read(piece, sizeof piece)) > 0;) body.append(piece, n);
    EXPECT_EQ(body, row.body);

    const std::string address = site.Url("user:" + row.password, row.path);
    EXPECT_EQ(FetchPage(address.c_str()).view(), row.body);
    folder_.Write("book.txt", "the old book");
    // A refused download reports kDownloadHttpError and leaves the old file in place.
    EXPECT_EQ(DownloadToFile(address.c_str(), folder_.PathOf("book.txt").c_str()),
              row.status == 200 ? 0 : platform::kDownloadHttpError);
    EXPECT_EQ(folder_.Contents("book.txt"), row.status == 200 ? row.body : "the old book");
  }
}

TEST_F(UntrustedAnswersTest, CredentialsStayWithTheirOrigin) {
  BasicAuthSite site;
  // /away redirects to the second listener, on another port.
  const std::string address = site.Url("user:secret", "/away");
  EXPECT_EQ(FetchPage(address.c_str()).view(), "elsewhere");
  EXPECT_EQ(DownloadToFile(address.c_str(), folder_.PathOf("book.txt").c_str()), 0);
  EXPECT_EQ(folder_.Contents("book.txt"), "elsewhere");
  int there = 0;
  for (const RecordedRequest& request : site.server().Requests()) {
    if (request.listener != 1) continue;
    ++there;
    // No request to the other origin may carry the credentials.
    EXPECT_EQ(testing::HeaderValue(request.head, "Authorization"), std::nullopt) << request.head;
  }
  // Exactly two: one from FetchPage and one from DownloadToFile.
  EXPECT_EQ(there, 2);
}

}  // namespace
}  // namespace pagewick
