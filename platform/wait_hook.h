// The part of the internet layer that both systems share: the wait hook's storage and the slice
// throttle that runs it (platform/inet_wait.h: SetWaitHook), and the test cap on time-outs
// (platform/inet_testing.h: SetTimeoutCapForTesting). Only the layer's own sources include this
// header.
#pragma once

#include <cstdint>

namespace pagewick::platform {

// Runs the wait hook with the progress so far, at most once a slice (kWaitSliceMs) across all
// waits; false when it cancels. True without a hook, and between slices.
bool GoOnWaiting(int64_t received, int64_t total);

// A time-out with the test cap applied: the cap when one is set and milliseconds is 0 (unset)
// or above it, else milliseconds.
uint32_t CappedTimeout(uint32_t milliseconds);

// True while a test cap is set.
bool TimeoutCapSet();

}  // namespace pagewick::platform
