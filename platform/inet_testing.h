// The internet layer's test hooks (inet.h, inet_download.h): shorter limits and failures on
// demand, so that tests need not wait out the product's figures. The product never calls them.
// The time-out cap holds on both systems for every time-out, set or unset; on WinINet it is
// applied when a request opens, so it holds for requests opened after it is set.
//   SetTimeoutCapForTesting(5000);  // in a suite's SetUp
#pragma once

#include <cstdint>

namespace pagewick::platform {

// Caps every time-out of the layer (set or default) at milliseconds; 0 removes the cap.
void SetTimeoutCapForTesting(uint32_t milliseconds);
// Replaces the deadline of every request that has one (the caller's, or kUnsetDeadlineMs) by
// milliseconds; 0 puts back the request's own. A request without a deadline keeps none.
void SetDeadlineForTesting(uint32_t milliseconds);
// Replaces the low-speed window a download was given by milliseconds (its bytes stay); 0 puts
// back the caller's.
void SetLowSpeedWindowForTesting(uint32_t milliseconds);
// Linux: makes downloads give their temporary its name from the start, as on a file system
// without unnamed files; false restores the usual.
void SetNamedTemporariesForTesting(bool on);
// Makes the next count root opens fail.
void FailRootOpensForTesting(int32_t count);
// How many roots have been opened so far.
int32_t RootsOpenedForTesting();
// Sets how long pooled connections may stay idle; 0 restores the layer's own 30 s.
void SetConnectionIdleLimitForTesting(uint32_t milliseconds);
// Closes every pooled connection now, when no request is under way.
void ClosePooledConnectionsForTesting();
// Sets the decoded size below which no body counts as a bomb; 0 restores the layer's 16 MiB.
void SetDecodedFloorForTesting(int64_t bytes);

}  // namespace pagewick::platform
