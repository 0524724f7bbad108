/*
 * Holds the wait hook and the test time-out cap in atomics read by every waiting thread, and
 * rations hook calls on one clock.
 */
#include "platform/wait_hook.h"

#include <atomic>
#include <chrono>

#include "platform/inet_testing.h"
#include "platform/inet_wait.h"

namespace pagewick::platform {
namespace {

using Clock = std::chrono::steady_clock;

std::atomic<WaitHook> waitHook{nullptr};
std::atomic<uint32_t> timeoutCap{0};

}  // namespace

bool GoOnWaiting(int64_t received, int64_t total) {
  const WaitHook hook = waitHook.load();
  if (hook == nullptr) return true;
  // Shared by every wait in the process, so concurrent waits share one slice.
  static Clock::time_point lastCall;
  if (Clock::now() - lastCall < std::chrono::milliseconds(kWaitSliceMs)) return true;
  const bool goOn = hook(WaitProgress{received, total}) == WaitAnswer::kGoOn;
  lastCall = Clock::now();  // the next slice counts from the hook's return
  return goOn;
}

uint32_t CappedTimeout(uint32_t milliseconds) {
  const uint32_t cap = timeoutCap.load();
  // With cap 500, 0 and 2000 give 500 and 300 stays 300.
  return cap != 0 && (milliseconds == 0 || milliseconds > cap) ? cap : milliseconds;
}

bool TimeoutCapSet() { return timeoutCap.load() != 0; }

void SetWaitHook(WaitHook hook) { waitHook.store(hook); }

void SetTimeoutCapForTesting(uint32_t milliseconds) { timeoutCap.store(milliseconds); }

}  // namespace pagewick::platform
