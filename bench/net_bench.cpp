// Speed of the HTTP access against a loopback server, beside the curl command-line tool fetching
// the same bytes from the same server in the same run.
//
//   build/bench/bench/net_bench                       # all benchmarks
//   build/bench/bench/net_bench --rss-download=64     # one 64 MiB download, then its peak RSS
//
// The request routine and the page fetch read bodies of 1, 8 and 32 MiB (bytes per second that
// stay level across the sizes show time linear in size); the download saves 8 and 64 MiB. The
// download's server streams its body from one 1 MiB block, so the process's peak memory is the
// client's own (see bench/net_vs_curl.sh).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "bench/loopback_files.h"
#include "net/fetch.h"
#include "net/http_request.h"

namespace pagewick {
namespace {

// The sizes in MiB, each timed by the wall clock in milliseconds: the pages read (an empty body
// among them), and the downloads saved.
void PageSizes(benchmark::internal::Benchmark* b) {
  b->Arg(0)->Arg(1)->Arg(8)->Arg(32)->Unit(benchmark::kMillisecond)->UseRealTime();
}
void DownloadSizes(benchmark::internal::Benchmark* b) {
  b->Arg(8)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void BM_HttpRequest(benchmark::State& state) {
  const std::string address = Address(state.range(0));
  for (auto _ : state) {
    const Text body = HttpRequest(address.c_str());
    if (static_cast<size_t>(body.size()) != state.range(0) * kMiB) state.SkipWithError("short");
    benchmark::DoNotOptimize(body.c_str());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
}
BENCHMARK(BM_HttpRequest)->Apply(PageSizes);

void BM_FetchPage(benchmark::State& state) {
  const std::string address = Address(state.range(0));
  for (auto _ : state) {
    const ByteBuffer body = FetchPage(address.c_str());
    if (static_cast<size_t>(body.size()) != state.range(0) * kMiB) state.SkipWithError("short");
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
}
BENCHMARK(BM_FetchPage)->Apply(PageSizes);

void BM_DownloadToFile(benchmark::State& state) {
  const std::string address = Address(state.range(0));
  const std::string target = Target();
  for (auto _ : state) {
    if (DownloadToFile(address.c_str(), target.c_str()) != 0) state.SkipWithError("failed");
  }
  std::filesystem::remove(target);
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
}
BENCHMARK(BM_DownloadToFile)->Apply(DownloadSizes);

void BM_CurlTool(benchmark::State& state) {
  const std::string address = Address(state.range(0));
  for (auto _ : state) {
    if (!RunCurl(address, "/dev/null")) state.SkipWithError("curl failed");
  }
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
}
BENCHMARK(BM_CurlTool)->Apply(PageSizes);

void BM_CurlToolToFile(benchmark::State& state) { CurlToolToFile(state); }
BENCHMARK(BM_CurlToolToFile)->Apply(DownloadSizes);

// One download of the given size; prints the process's peak resident memory.
int RssDownload(int64_t mebibytes) {
  const std::string target = Target();
  const int32_t status = DownloadToFile(Address(mebibytes).c_str(), target.c_str());
  const auto size = std::filesystem::exists(target) ? std::filesystem::file_size(target) : 0;
  std::filesystem::remove(target);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("download of %lld MiB: status %d, %llu bytes saved, peak RSS %ld KiB\n",
              static_cast<long long>(mebibytes), status, static_cast<unsigned long long>(size),
              usage.ru_maxrss);
  return status == 0 ? 0 : 1;
}

}  // namespace
}  // namespace pagewick

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strncmp(argv[i], "--rss-download=", 15) == 0) {
      return pagewick::RssDownload(std::atoll(argv[i] + 15));
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
