// The wait hook: what the internet layer (inet.h, inet_download.h) runs while Send, Read or
// DownloadAndReplaceFile waits for the network, so that the program can keep its window
// painted, show progress and offer a way to cancel.
//
// It runs between short slices of waiting (at most about kWaitSliceMs apart for as long as a
// wait lasts), never from inside the transport's own work, with the body bytes received so far
// and the total the answer announced (-1 when unknown). Answering kCancel fails the transfer at
// once: Send gives false, Read -1, DownloadAndReplaceFile kDownloadCancelled. Without a hook the
// waits go on by themselves. The hook must not make requests of its own.
//   platform::SetWaitHook(&OnWait);  // OnWait(progress) gives kGoOn or kCancel
#pragma once

#include <cstdint>

namespace pagewick::platform {

inline constexpr uint32_t kWaitSliceMs = 30;

struct WaitProgress {
  int64_t received = 0;
  int64_t total = -1;
};
enum class WaitAnswer { kGoOn, kCancel };
using WaitHook = WaitAnswer (*)(const WaitProgress& progress);

// Installs hook for every wait of the process; nullptr removes it.
void SetWaitHook(WaitHook hook);

}  // namespace pagewick::platform
