// Downloads ask for gzip and deflate and save the decoded body; a body that does not decode,
// decodes past the bomb limit or comes in a coding that was not asked for is a failed download
// that leaves an existing file as it was. Pages never ask.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "net/fetch.h"
#include "net/http_request.h"
#include "platform/inet.h"
#include "platform/inet_testing.h"
#include "platform/inet_wait.h"
#include "tests/support/compression.h"
#include "tests/support/raw_http_server.h"
#include "tests/support/scoped_folder.h"
#include "tests/support/time_out_caps.h"

namespace pagewick {
namespace {

using testing::Compress;
using testing::HttpAnswer;
using testing::RawConnection;
using testing::RawHttpServer;
using testing::RecordedRequest;
using testing::ScopedFolder;
using testing::ScopedTimeoutCap;
using testing::Wrap;

// A GBK book of some 600 KB: compressible, as text is, but not a single repeated line.
std::string Book() {
  // Built once and kept in a static. The number (i * 7919 % 1000, e.g. 919 for i = 1) and the run
  // of 1 + i % 13 letters (two 'b's for i = 1) vary from line to line, so no line repeats.
  static const std::string book = [] {
    std::string text;
    for (int i = 0; text.size() < 600000; ++i) {
      text += "\xB5\xDA" + std::to_string(i * 7919 % 1000) + "\xD5\xC2 \xC7\xE0\xCA\xAF\xCF\xEF";
      text += std::string(1 + i % 13, static_cast<char>('a' + i % 26)) + "\r\n";
    }
    return text;
  }();
  return book;
}

// Frames the body in chunks of 1, 4, 13, 40, ... bytes (each step is three times the last plus
// one), the last one clipped to what is left, then ends with the zero chunk. A 20-byte body goes
// out as chunks of 1, 4, 13 and 2.
std::string Chunked(const std::string& body, std::vector<std::string> headers) {
  std::string answer = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n";
  for (const std::string& line : headers) answer += line + "\r\n";
  answer += "Connection: close\r\n\r\n";
  char size[16];
  for (size_t at = 0, step = 1; at < body.size(); at += step, step = step * 3 + 1) {
    step = std::min(step, body.size() - at);
    std::snprintf(size, sizeof size, "%zx\r\n", step);
    answer += size + body.substr(at, step) + "\r\n";
  }
  return answer + "0\r\n\r\n";
}

class CompressedDownloadTest : public ::testing::Test {
 protected:
  // Every test runs with the suite's time-out cap.
  void SetUp() override { platform::SetTimeoutCapForTesting(testing::kSuiteTimeoutCap); }
  // One test lowers the decoded floor; resetting it here keeps that from carrying into the next
  // test.
  void TearDown() override { platform::SetDecodedFloorForTesting(0); }

  // The server answers every request alike, so only the target name varies; the result is
  // DownloadToFile's status, 0 on success.
  int32_t Download(const RawHttpServer& server, const std::string& name) {
    return DownloadToFile(server.Url("/Txt/1_full.txt").c_str(), folder_.PathOf(name).c_str());
  }

  ScopedFolder folder_;
};

// Each row gets a fresh server and an old file in place. The download must replace that file with
// the decoded book and leave nothing else in the folder.
TEST_F(CompressedDownloadTest, GzipAndDeflateBodiesAreSavedDecoded) {
  const std::string gzip = Compress(Book(), Wrap::kGzip);
  struct Row {
    const char* name;
    std::string answer;
  };
  // gzip and its x-gzip alias, deflate both with and without the zlib wrapper, chunked transfer, a
  // body of two concatenated gzip members, and an identity coding that means no coding.
  const Row rows[] = {
      {"gzip", HttpAnswer(200, gzip, {"Content-Encoding: gzip"})},
      {"x-gzip", HttpAnswer(200, gzip, {"Content-Encoding: x-gzip"})},
      {"deflate", HttpAnswer(200, Compress(Book(), Wrap::kZlib), {"Content-Encoding: deflate"})},
      {"deflate without its zlib wrapper",
       HttpAnswer(200, Compress(Book(), Wrap::kRawDeflate), {"Content-Encoding: deflate"})},
      {"gzip in chunks of growing size", Chunked(gzip, {"Content-Encoding: gzip"})},
      {"gzip in two members", HttpAnswer(200,
                                         Compress(Book().substr(0, 1000), Wrap::kGzip) +
                                             Compress(Book().substr(1000), Wrap::kGzip),
                                         {"Content-Encoding: gzip"})},
      {"not encoded after all", HttpAnswer(200, Book(), {"Content-Encoding: identity"})},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawHttpServer server(RawHttpServer::Reply(row.answer));
    folder_.Write("book.txt", "the old book");
    EXPECT_EQ(Download(server, "book.txt"), 0);
    // EXPECT_TRUE on == keeps a failure from printing both 600 KB strings.
    EXPECT_TRUE(folder_.Contents("book.txt") == Book());
    EXPECT_EQ(folder_.Listing(), (std::set<std::string>{"book.txt"}));
  }
}

TEST_F(CompressedDownloadTest, BodiesThatCannotBeTrustedFailAndKeepTheOldFile) {
  const std::string gzip = Compress(Book(), Wrap::kGzip);
  std::string corrupt = gzip;
  // Flips 64 bytes in the middle of the stream, leaving the gzip header intact so the damage shows
  // only while inflating.
  for (size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 64; ++i) corrupt[i] ^= 0x5A;
  const std::string zeros(4 << 20, '\0');  // 4 MiB that gzip packs into about 4 KiB
  struct Row {
    const char* name;
    std::string answer;
  };
  const Row rows[] = {
      {"corrupt gzip", HttpAnswer(200, corrupt, {"Content-Encoding: gzip"})},
      {"gzip stream that stops half-way",
       HttpAnswer(200, gzip.substr(0, gzip.size() / 2), {"Content-Encoding: gzip"})},
      {"gzip cut short of its announced length",
       "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nContent-Length: " +
           std::to_string(gzip.size()) + "\r\n\r\n" + gzip.substr(0, gzip.size() - 100)},
      {"plain text said to be gzip", HttpAnswer(200, Book(), {"Content-Encoding: gzip"})},
      {"a coding not asked for", HttpAnswer(200, Book(), {"Content-Encoding: br"})},
      {"an unknown coding", HttpAnswer(200, Book(), {"Content-Encoding: compress"})},
      {"gzip, then a coding not asked for",
       HttpAnswer(200, gzip, {"Content-Encoding: gzip", "Content-Encoding: zstd"})},
      {"decompression bomb",
       HttpAnswer(200, Compress(zeros, Wrap::kGzip), {"Content-Encoding: gzip"})},
  };
  // With a 1 MiB floor, the 4 MiB of zeros in the bomb row decodes past the limit.
  // HighRatiosBelowTheFloorAreSaved runs with the floor that TearDown sets, and the same ratio is
  // saved there.
  platform::SetDecodedFloorForTesting(1 << 20);
  // The row cut short of its announced length can leave the client waiting for bytes that never
  // come; this cap bounds that wait.
  const ScopedTimeoutCap cap(testing::kStalledAnswerTimeoutCap);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawHttpServer server(RawHttpServer::Reply(row.answer));
    folder_.Write("kept.txt", "the old book");
    // Each failure is tried twice, over an existing file and under a new name. The first must
    // leave the old text, the second must leave no file.
    EXPECT_NE(Download(server, "kept.txt"), 0);
    EXPECT_NE(Download(server, "new.txt"), 0);
    EXPECT_TRUE(folder_.Contents("kept.txt") == "the old book");
    EXPECT_EQ(folder_.Listing(), (std::set<std::string>{"kept.txt"}));
    // Removes a new.txt a failed download may have left, so the next row's listing check starts
    // from kept.txt alone.
    std::remove(folder_.PathOf("new.txt").c_str());
  }
}

// Below the bomb limit a highly compressible file is still a book.
TEST_F(CompressedDownloadTest, HighRatiosBelowTheFloorAreSaved) {
  // 4 MiB of one repeated byte compresses to a tiny fraction of its size, a ratio like the bomb
  // row's.
  const std::string padding(4 << 20, '.');
  RawHttpServer server(RawHttpServer::Reply(
      HttpAnswer(200, Compress(padding, Wrap::kGzip), {"Content-Encoding: gzip"})));
  EXPECT_EQ(Download(server, "padded.txt"), 0);
  EXPECT_TRUE(folder_.Contents("padded.txt") == padding);
}

// The announced length and the count of bytes received are those of the compressed body.
TEST_F(CompressedDownloadTest, LengthAndProgressCountTheBytesAsTheyCome) {
  const std::string gzip = Compress(Book(), Wrap::kGzip);
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, gzip, {"Content-Encoding: gzip"})));
  // Talks to the platform layer directly. SetDecoding turns on decoding, and the request names
  // gzip in its own header.
  auto root = platform::InternetRoot::Open("agent", platform::InternetAccess::kDirect);
  auto connection = platform::InternetConnection::Open(*root, "127.0.0.1", server.port());
  auto request = platform::InternetRequest::Open(*connection, "GET", "/", "HTTP/1.1", 0);
  request->SetDecoding(true);
  ASSERT_TRUE(request->Send("Accept-Encoding: gzip\r\n", {}));
  // ContentLength is the header as text, the length of the compressed body.
  EXPECT_EQ(request->ContentLength(), std::to_string(gzip.size()));
  EXPECT_EQ(request->ContentEncoding(), "gzip");
  std::string body;
  char piece[65536];
  // Read hands out decoded bytes until it returns zero or less.
  for (int32_t n; (n = request->Read(piece, sizeof piece)) > 0;) {
    body.append(piece, n);
    // BodyBytesReceived counts compressed bytes, so it stays within gzip.size() even as the
    // decoded body grows far past it.
    EXPECT_LE(request->BodyBytesReceived(), static_cast<int64_t>(gzip.size()));
  }
  EXPECT_TRUE(body == Book());
  EXPECT_EQ(request->BodyBytesReceived(), static_cast<int64_t>(gzip.size()));
}

// What the download's progress shows: the bytes as they come against the announced length, both
// of the compressed body, never past it.
std::atomic<int64_t> progressTotal{0};
// NoteProgress is a plain function with no state of its own, so it reports through these globals.
std::atomic<int64_t> progressMost{0};
std::atomic<bool> progressPastTotal{false};

// Keeps the last total, the largest received count, and whether received ever went past a known
// total; a negative total counts as unknown. kGoOn lets the wait continue.
platform::WaitAnswer NoteProgress(const platform::WaitProgress& progress) {
  progressTotal = progress.total;
  progressMost = std::max<int64_t>(progressMost, progress.received);
  if (progress.total >= 0 && progress.received > progress.total) progressPastTotal = true;
  return platform::WaitAnswer::kGoOn;
}

TEST_F(CompressedDownloadTest, ProgressCountsTheCompressedBytes) {
  const std::string gzip = Compress(Book(), Wrap::kGzip);
  // Sends the head and half the body, pauses 200 ms, then sends the rest. The pause gives the wait
  // hook a chance to see a partial count.
  RawHttpServer server([&gzip](const RecordedRequest&, RawConnection& connection) {
    const std::string answer = HttpAnswer(200, gzip, {"Content-Encoding: gzip"});
    // HttpAnswer puts the body last, so the head is what precedes the last gzip.size() bytes.
    const size_t head = answer.size() - gzip.size();
    connection.Send(answer.substr(0, head + gzip.size() / 2));  // then a pause the hook sees
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    connection.Send(answer.substr(head + gzip.size() / 2));
  });
  // The hook is set only for this one download.
  platform::SetWaitHook(&NoteProgress);
  const int32_t status = Download(server, "book.txt");
  platform::SetWaitHook(nullptr);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(folder_.Contents("book.txt") == Book());
  // The total the hook saw is the announced compressed length, not the decoded size.
  EXPECT_EQ(progressTotal, static_cast<int64_t>(gzip.size()));
  EXPECT_GT(progressMost, 0);
  EXPECT_FALSE(progressPastTotal);
}

// The request routine and the page fetch ask for no coding and hand a body over as it came.
TEST_F(CompressedDownloadTest, PagesAskForNoCodingAndStayAsTheyCame) {
  // The body is gzip, yet FetchPage returns its bytes unchanged.
  const std::string gzip = Compress("<html>page</html>", Wrap::kGzip);
  RawHttpServer server(RawHttpServer::Reply(HttpAnswer(200, gzip, {"Content-Encoding: gzip"})));
  const ByteBuffer page = FetchPage(server.Url("/p").c_str());
  EXPECT_TRUE(std::string(page.view()) == gzip);
  // Only the headers this request sends are checked; its result is not.
  HttpRequest(server.Url("/q").c_str());
  for (const RecordedRequest& request : server.Requests()) {
    for (const std::string& line : request.HeaderLines()) {
      EXPECT_EQ(line.find("Accept-Encoding"), std::string::npos) << line;
    }
  }
  // Two requests show that both calls reached the server, so the header check covered each of
  // them.
  EXPECT_EQ(server.RequestCount(), 2u);
}

}  // namespace
}  // namespace pagewick
