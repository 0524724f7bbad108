// The loopback files of the network benchmarks: a server on 127.0.0.1 whose GET /<n> answers
// n MiB of letters with a Content-Length, streamed from one 1 MiB block (so the process's peak
// memory is the client's own), and the curl tool run on the same addresses.
#pragma once

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "tests/support/raw_http_server.h"

extern char** environ;

namespace pagewick {

using testing::RawConnection;
using testing::RawHttpServer;
using testing::RecordedRequest;

inline constexpr size_t kMiB = 1 << 20;

// Letters only, so that the request routine's Text keeps every byte.
inline const std::string& Block() {
  static const std::string block = [] {
    std::string bytes(kMiB, 'a');
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>('a' + (i * 7) % 26);
    return bytes;
  }();
  return block;
}

// GET /<n> answers n MiB with a Content-Length, written from the one block.
inline RawHttpServer& Server() {
  static RawHttpServer server([](const RecordedRequest& request, RawConnection& connection) {
    const std::string line = request.RequestLine();
    const size_t mebibytes = std::strtoull(line.c_str() + line.find('/') + 1, nullptr, 10);
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(mebibytes * kMiB) +
                    "\r\nConnection: close\r\n\r\n");
    for (size_t i = 0; i < mebibytes; ++i) {
      if (!connection.Send(Block())) return;
    }
  });
  return server;
}

inline std::string Address(int64_t mebibytes) {
  std::string path = "/";
  path += std::to_string(mebibytes);
  return Server().Url(path);
}

inline std::string Target() {
  return (std::filesystem::temp_directory_path() /
          ("pagewick-net-bench-" + std::to_string(getpid()) + ".bin"))
      .string();
}

// The curl tool, started and waited for, as a user would run it.
inline bool RunCurl(const std::string& address, const std::string& output) {
  std::vector<std::string> args = {"curl", "-s", "-f", "--noproxy", "*", "-o", output, address};
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The curl tool saving the file of state.range(0) MiB, the yardstick beside our own download.
inline void CurlToolToFile(benchmark::State& state) {
  const std::string address = Address(state.range(0));
  const std::string target = Target();
  for (auto _ : state) {
    if (!RunCurl(address, target)) state.SkipWithError("curl failed");
  }
  std::filesystem::remove(target);
  state.SetBytesProcessed(state.iterations() * state.range(0) * static_cast<int64_t>(kMiB));
}

}  // namespace pagewick
