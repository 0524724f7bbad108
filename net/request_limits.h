// The program's limits on its requests, handed to the internet layer with each request: the
// deadline of a page (FetchPage, HttpRequest) and the low-speed limit of a download
// (DownloadToFile).
#pragma once

#include <cstdint>

namespace pagewick {

// A page of a search must come whole within a minute: real pages are well under a megabyte, which
// even a poor line of 20 KiB/s carries in less than that.
inline constexpr uint32_t kPageDeadlineMs = 60000;

// A download fails when less than 1 KiB arrives in a minute: a book file moves far faster on any
// line that still works, and a minute is what a reader waits before giving up anyway. There is
// no overall deadline, since a large book on a slow line may take long; the reader can cancel.
inline constexpr uint32_t kDownloadLowSpeedBytes = 1024;
inline constexpr uint32_t kDownloadLowSpeedWindowMs = 60000;

}  // namespace pagewick
