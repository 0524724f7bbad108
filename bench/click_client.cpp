// The program's own HTTP access as a command, for whole-process timings against a real web
// server (bench/nginx_vs_curl.sh):
//
//   click_client download URL FILE           DownloadToFile; exits 0 when the file was saved
//   click_client click BUTTON HOST NAME DIR  one click of feiku, bxwx or bxwx1 with all five
//                                            host values set to HOST, the book NAME (UTF-8)
//                                            typed, "是否下载" answered Yes, DIR as the run
//                                            directory; prints the messages shown
#include <cstdio>
#include <cstring>
#include <string>

#include "net/fetch.h"
#include "sites/desk.h"
#include "sites/handlers.h"
#include "sites/hosts.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

class AnswerYesDesk : public Desk {
 public:
  AnswerYesDesk(Text book, Text runDirectory)
      : book_(std::move(book)), runDirectory_(std::move(runDirectory)) {}
  Text BookText() override { return book_; }
  int32_t ShowMessage(const Text& message, int32_t flags, const std::optional<Text>&) override {
    std::printf("message: %s\n", TextToUtf8(message).c_str());
    return (flags & 0x0F) != 0 ? kResultYes : kResultOk;
  }
  Text RunDirectory() override { return runDirectory_; }

 private:
  Text book_;
  Text runDirectory_;
};

int Usage() {
  std::fprintf(stderr,
               "usage: click_client download URL FILE\n"
               "       click_client click feiku|bxwx|bxwx1 HOST NAME DIR\n");
  return 2;
}

}  // namespace
}  // namespace pagewick

int main(int argc, char** argv) {
  using namespace pagewick;
  if (argc == 4 && std::strcmp(argv[1], "download") == 0) {
    const int32_t status = DownloadToFile(Text(argv[2]), TextFromUtf8(argv[3]));
    if (status != 0) std::fprintf(stderr, "download failed: status 0x%08X\n", status);
    return status == 0 ? 0 : 1;
  }
  if (argc == 6 && std::strcmp(argv[1], "click") == 0) {
    const Text host(argv[3]);
    SetHosts({host, host, host, host, host});
    AnswerYesDesk desk(TextFromUtf8(argv[4]), TextFromUtf8(argv[5]));
    SetDesk(&desk);
    const std::string button = argv[2];
    if (button == "feiku") {
      FeikuSearch();
    } else if (button == "bxwx") {
      BxwxTableSearch();
    } else if (button == "bxwx1") {
      BxwxFormSearch();
    } else {
      return Usage();
    }
    return 0;
  }
  return Usage();
}
