// pagewick-demo-sites [port]: serves the demo sites on 127.0.0.1 (port 0 or none: any free
// port) until SIGINT or SIGTERM, and prints "demo sites on http://127.0.0.1:PORT" once it
// listens. A port that cannot be had (another program holds it) or a port argument that is no
// port gives one line on standard error and exit code 1. The catalogue has a 16 MiB book.
#include <unistd.h>

#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>

#include "demo/demo_sites.h"

int main(int argc, char** argv) {
  uint16_t port = 0;
  if (argc > 1) {
    const char* end = argv[1] + std::strlen(argv[1]);
    const auto [at, error] = std::from_chars(argv[1], end, port);
    if (error != std::errc() || at != end) {
      std::fprintf(stderr, "pagewick-demo-sites: \"%s\" is not a port number (0 to 65535)\n",
                   argv[1]);
      return 1;
    }
  }
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the server's threads leave them to us
  try {
    pagewick::demo::DemoSites sites(port, pagewick::demo::SampleCatalogue(16u << 20));
    std::printf("demo sites on http://%s\n", sites.host().c_str());
    std::fflush(stdout);
    int signal = 0;
    sigwait(&stop, &signal);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "pagewick-demo-sites: %s\n", failure.what());
    return 1;
  }
  return 0;
}
