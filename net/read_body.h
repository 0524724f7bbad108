// The one read loop of net/: an answer's body read to its end, for FetchPage and HttpRequest.
#pragma once

#include <cstdint>

#include "platform/inet.h"
#include "text/bytes.h"

namespace pagewick {

// The largest page that FetchPage and HttpRequest take: kPageLimit. Real search and book pages
// are well under a megabyte; an answer that runs on past 32 MiB is no page, and reading it to
// the end would only fill memory.
inline constexpr int32_t kPageLimit = 32 << 20;
int32_t PageLimit();
// Test hook: replaces the limit by bytes; 0 restores kPageLimit.
void SetPageLimitForTesting(int32_t bytes);

// The body of a sent request, read in pieces of pieceSize bytes until a read gives nothing
// (the end, or a failure: the bytes read so far are kept), running beforeEachRead first
// before every read when it is given. Room for a Content-Length is made at once. An answer
// that announces more than PageLimit() bytes, or whose body runs past it, is no answer:
// reading stops there and the result is empty.
ByteBuffer ReadWholeBody(platform::InternetRequest& request, int32_t pieceSize,
                         void (*beforeEachRead)() = nullptr);

}  // namespace pagewick
