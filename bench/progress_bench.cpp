// The 64 MiB download with the progress window showing from its first wait (offscreen Qt: the
// window is painted and the events are processed every slice, as on a desktop), beside the same
// download without a display and the curl tool saving the same bytes, in one run.
//
//   QT_QPA_PLATFORM=offscreen build/bench/bench/progress_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <filesystem>

#include "app/qt/main_window.h"
#include "app/qt/progress_window.h"
#include "bench/loopback_files.h"
#include "net/activity.h"
#include "net/fetch.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

void Download(benchmark::State& state) {
  const std::string address = Address(state.range(0));
  const std::string target = Target();
  for (auto _ : state) {
    Activity downloading(TextConcat("正在下载："_gbk, "bench.bin"));
    if (DownloadToFile(address.c_str(), target.c_str()) != 0) state.SkipWithError("failed");
  }
  std::filesystem::remove(target);
  state.SetBytesProcessed(state.iterations() * state.range(0) * kMiB);
}

void BM_DownloadWithProgressWindow(benchmark::State& state) {
  MainWindow window(ButtonHandlers{});
  window.ShowAtStart();
  NetworkWaitDisplay display(window, std::chrono::milliseconds(0));
  SetActivityDisplay(&display);
  Download(state);
  SetActivityDisplay(nullptr);
  if (display.window() == nullptr) state.SkipWithError("the progress window never showed");
}
BENCHMARK(BM_DownloadWithProgressWindow)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DownloadWithoutDisplay(benchmark::State& state) { Download(state); }
BENCHMARK(BM_DownloadWithoutDisplay)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CurlToolToFile(benchmark::State& state) { CurlToolToFile(state); }
BENCHMARK(BM_CurlToolToFile)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace pagewick

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
