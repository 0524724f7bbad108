// How long a click lasts against a site that trickles one byte every 2 s, with the product's own
// deadlines: each handler in a child process of its own (all at once), once with the whole
// answer trickled and once with the head at once and the body trickled. Prints the time each
// click took and what it told the reader. Takes about two minutes.
//
//   trickle_click
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "sites/desk.h"
#include "sites/handlers.h"
#include "sites/hosts.h"
#include "tests/support/hostile_scripts.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

class TellingDesk : public Desk {
 public:
  std::string told;
  Text BookText() override { return "长河万里"_gbk; }
  int32_t ShowMessage(const Text& message, int32_t flags, const std::optional<Text>&) override {
    told += (told.empty() ? "" : " | ") + TextToUtf8(message);
    return (flags & 0x0F) != 0 ? kResultYes : kResultOk;
  }
  Text RunDirectory() override { return Text("/tmp"); }
};

pid_t ClickInChild(const char* site, const char* name, void (*handler)(),
                   const testing::RawHttpServer& server) {
  const pid_t child = fork();
  if (child != 0) return child;
  const Text host("127.0.0.1:" + std::to_string(server.port()));
  SetHosts({host, host, host, host, host});
  TellingDesk desk;
  SetDesk(&desk);
  const auto start = std::chrono::steady_clock::now();
  handler();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("%-22s %-6s ended after %6.1f s: %s\n", site, name, seconds, desk.told.c_str());
  std::fflush(stdout);
  _exit(0);
}

}  // namespace
}  // namespace pagewick

int main() {
  using namespace pagewick;
  using namespace std::chrono_literals;
  const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\n";
  testing::RawHttpServer wholeTrickled(testing::Trickle("", head, 2s));
  testing::RawHttpServer bodyTrickled(testing::Trickle(head, "<html>", 2s));
  struct Handler {
    const char* name;
    void (*run)();
  } handlers[] = {{"feiku", FeikuSearch}, {"bxwx", BxwxTableSearch}, {"bxwx1", BxwxFormSearch}};
  std::vector<pid_t> children;
  for (const Handler& h : handlers) {
    children.push_back(ClickInChild("whole answer trickled", h.name, h.run, wholeTrickled));
    children.push_back(ClickInChild("body trickled", h.name, h.run, bodyTrickled));
  }
  for (const pid_t child : children) waitpid(child, nullptr, 0);
  return 0;
}
