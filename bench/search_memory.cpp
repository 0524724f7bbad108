// Peak memory of one whole search over answers at the page limit (32 MiB): each handler runs in
// a child process of its own against a loopback server in the parent, and the child reports how
// far its peak resident memory rose during the click. The desk answers No, so the figure covers
// the search, the extractions and the question, without the download.
//
//   search_memory            # one line per handler: peak growth in MiB and in page limits
#include <cstdio>
#include <optional>
#include <string>

#include "bench/peak_memory.h"
#include "net/read_body.h"
#include "sites/desk.h"
#include "sites/handlers.h"
#include "sites/hosts.h"
#include "tests/support/raw_http_server.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

using testing::RawConnection;
using testing::RawHttpServer;
using testing::RecordedRequest;

class AnsweringNoDesk : public Desk {
 public:
  Text BookText() override { return "长河万里"_gbk; }
  int32_t ShowMessage(const Text& message, int32_t flags, const std::optional<Text>&) override {
    std::printf("    box: %s\n", TextToUtf8(message).substr(0, 60).c_str());
    return (flags & 0x0F) != 0 ? kResultNo : kResultOk;
  }
  Text RunDirectory() override { return Text("/tmp"); }
};

// An answer of exactly kPageLimit bytes: filler, then what the handler looks for.
void SendPage(RawConnection& connection, const std::string& tail) {
  const size_t size = static_cast<size_t>(kPageLimit);
  connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(size) +
                  "\r\nConnection: close\r\n\r\n");
  const std::string filler(64 * 1024, 'x');
  size_t left = size - tail.size();
  while (left > 0) {
    const size_t n = std::min(left, filler.size());
    if (!connection.Send(std::string_view(filler).substr(0, n))) return;
    left -= n;
  }
  connection.Send(tail);
}

void Measure(const char* name, void (*handler)()) {
  bench::InChild([&] {
    AnsweringNoDesk desk;
    SetDesk(&desk);
    const long before = bench::PeakKilobytes();
    handler();
    const long grown = bench::PeakKilobytes() - before;
    std::printf("%-6s peak grew by %6.1f MiB = %.2f x the page limit\n", name, grown / 1024.0,
                grown * 1024.0 / kPageLimit);
  });
}

}  // namespace
}  // namespace pagewick

int main() {
  using namespace pagewick;
  RawHttpServer server([](const RecordedRequest& request, RawConnection& connection) {
    const std::string line = request.RequestLine();
    const std::string host = "127.0.0.1:" + std::to_string(connection.server().port());
    if (line.find("/s/?") != std::string::npos) {  // site A's search, in UTF-8
      SendPage(connection,
               "作者：<a target=\"_blank\">某某</a></dd>本次耗时：[\"><img alt=\"长河\" "
               "src=\"http://" +
                   host + "/\" href=\"http://" + host + "/Book/1/Index.html\">");
    } else if (line.find("searchh.php") != std::string::npos) {  // site B's results or form
      SendPage(connection, TextToUtf8(Text()) +
                               "<td class=\"odd\"><a href=\"/book/1.htm\">T</a></td>"
                               "<td class=\"odd\">A</td><td class=\"even\">B</td>"
                               "&resurl=http://x/y.txt&siteurl=http://" +
                               host);
    } else {  // site B's book page
      SendPage(connection, "var thunder_url = \"http://" + host + "/1.txt\";");
    }
  });
  const Text host("127.0.0.1:" + std::to_string(server.port()));
  SetHosts({host, host, host, host, host});
  std::printf("page limit %d MiB\n", kPageLimit >> 20);
  Measure("feiku", FeikuSearch);
  Measure("bxwx", BxwxTableSearch);
  Measure("bxwx1", BxwxFormSearch);
  return 0;
}
