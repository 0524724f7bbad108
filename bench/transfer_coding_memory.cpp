// Peak memory of a page request, a page fetch and a download against a decompression bomb sent
// as a transfer coding ("Transfer-Encoding: gzip": 1 MiB on the wire, 1 GiB decoded), beside a
// plain answer of the same size on the wire and one that runs on past the page limit. Each
// exchange runs in a child process of its own against a loopback server in the parent; the
// child reports how far its peak resident memory rose, what it got and how long it took.
//
//   transfer_coding_memory      # one line per answer and client
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "bench/peak_memory.h"
#include "net/fetch.h"
#include "net/http_request.h"
#include "net/read_body.h"
#include "tests/support/raw_http_server.h"

namespace pagewick {
namespace {

using testing::RawConnection;
using testing::RawHttpServer;
using testing::RecordedRequest;

// zeros bytes of zeros, gzip-wrapped, compressed a piece at a time.
std::string GzipOfZeros(size_t zeros) {
  z_stream z{};
  if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  const std::string piece(1 << 20, '\0');
  std::string out;
  char buffer[1 << 16];
  for (size_t left = zeros; left > 0 || z.avail_in > 0;) {
    if (z.avail_in == 0) {
      const size_t n = std::min(left, piece.size());
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
      z.avail_in = static_cast<uInt>(n);
      left -= n;
    }
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    deflate(&z, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  int result = Z_OK;
  while (result != Z_STREAM_END) {
    z.next_out = reinterpret_cast<Bytef*>(buffer);
    z.avail_out = sizeof buffer;
    result = deflate(&z, Z_FINISH);
    out.append(buffer, sizeof buffer - z.avail_out);
  }
  deflateEnd(&z);
  return out;
}

void Measure(const char* answer, const char* client, const std::function<std::string()>& run) {
  bench::InChild([&] {
    const long before = bench::PeakKilobytes();
    const auto start = std::chrono::steady_clock::now();
    const std::string result = run();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("%-28s %-12s peak grew by %7.1f MiB in %5.2f s: %s\n", answer, client,
                (bench::PeakKilobytes() - before) / 1024.0, seconds, result.c_str());
  });
}

}  // namespace
}  // namespace pagewick

int main() {
  using namespace pagewick;
  const std::string bomb = GzipOfZeros(size_t{1} << 30);
  const std::string plain(bomb.size(), 'x');
  struct Answer {
    const char* name;
    std::string head;
    const std::string* body;
    size_t repeat;
  };
  const Answer answers[] = {
      {"Transfer-Encoding: gzip", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", &bomb, 1},
      {"plain, same size", "HTTP/1.1 200 OK\r\n\r\n", &plain, 1},
      {"plain, past the page limit", "HTTP/1.1 200 OK\r\n\r\n", &plain,
       static_cast<size_t>(kPageLimit) / plain.size() + 2},
  };
  std::printf("bomb: %zu bytes on the wire, 1 GiB decoded; page limit %d MiB\n", bomb.size(),
              kPageLimit >> 20);
  const std::string file =
      (std::filesystem::temp_directory_path() / "pagewick-bomb-bench.txt").string();
  for (const Answer& answer : answers) {
    RawHttpServer server([&answer](const RecordedRequest&, RawConnection& connection) {
      if (!connection.Send(answer.head)) return;
      for (size_t i = 0; i < answer.repeat; ++i) {
        if (!connection.Send(*answer.body)) return;
      }
    });
    const Text address(server.Url("/bomb"));
    Measure(answer.name, "HttpRequest",
            [&] { return std::to_string(HttpRequest(address).size()) + " bytes"; });
    Measure(answer.name, "FetchPage",
            [&] { return std::to_string(FetchPage(address).size()) + " bytes"; });
    Measure(answer.name, "DownloadToFile", [&] {
      const int32_t status = DownloadToFile(address, Text(file));
      std::error_code error;
      const auto size = std::filesystem::file_size(file, error);
      std::filesystem::remove(file, error);
      char text[80];
      std::snprintf(text, sizeof text, "status 0x%08X, file %lld bytes",
                    static_cast<unsigned>(status), error ? -1LL : static_cast<long long>(size));
      return std::string(text);
    });
  }
  return 0;
}
