// The figures the tests hand to the internet layer's test hooks (platform/inet_testing.h:
// SetTimeoutCapForTesting, SetDeadlineForTesting, SetLowSpeedWindowForTesting,
// SetConnectionIdleLimitForTesting), in milliseconds, each named for what it is there to do; 0
// puts back the layer's own.
//
//   platform::SetTimeoutCapForTesting(kSuiteTimeoutCap);   // in a suite's SetUp
//   const ScopedTimeoutCap cap(kTimeOutTestCap);           // a test that waits for a time-out
#pragma once

#include <cstdint>

#include "platform/inet_testing.h"

namespace pagewick::testing {

// The layer's own time-outs, deadline or low-speed window: the hook's value removed.
inline constexpr uint32_t kLayersOwn = 0;

// Every wait in the network suites: ample for a loopback answer, short enough that a fault
// cannot hang a test for long.
inline constexpr uint32_t kSuiteTimeoutCap = 5000;
// The tests that wait for a time-out on purpose.
inline constexpr uint32_t kTimeOutTestCap = 300;
// The tests whose bad answers stall part-way (a compressed body cut short, say).
inline constexpr uint32_t kStalledAnswerTimeoutCap = 1000;
// An idle limit a test can wait out: pooled connections are closed after it.
inline constexpr uint32_t kShortIdleLimit = 100;

// The hostile network tests: a click against a slow or broken site ends within a few seconds.
inline constexpr uint32_t kHostileTimeoutCap = 2000;
inline constexpr uint32_t kHostileDeadline = 300;
inline constexpr uint32_t kHostileLowSpeedWindow = 200;
// A deadline no test reaches, for the waits that only a cancel may end.
inline constexpr uint32_t kDeadlineOnlyACancelEnds = 10000;
// A deadline that a handler run from the request routine's pump outlasts on purpose, while the
// request's own waits for a loopback answer stay far below it.
inline constexpr uint32_t kDeadlineAPumpOutlasts = 1000;

// Caps every time-out of the layer for one scope, then puts back the suite's cap.
class ScopedTimeoutCap {
 public:
  explicit ScopedTimeoutCap(uint32_t milliseconds) {
    platform::SetTimeoutCapForTesting(milliseconds);
  }
  ~ScopedTimeoutCap() { platform::SetTimeoutCapForTesting(kSuiteTimeoutCap); }
  ScopedTimeoutCap(const ScopedTimeoutCap&) = delete;
  ScopedTimeoutCap& operator=(const ScopedTimeoutCap&) = delete;
};

}  // namespace pagewick::testing
