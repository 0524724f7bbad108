// The names of the download's temporaries, the same on both systems (platform/inet_download.h):
// ".pagewick-<process>-<n>.part" beside the target. Only the layer's own sources include this
// header.
//   TemporaryName(4242, 7) == ".pagewick-4242-7.part"
//   IsTemporaryName(".pagewick-4242-7.part") == true
//   IsTemporaryName(".pagewick-x-7.part") == false
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace pagewick::platform {

inline constexpr char kTemporaryPrefix[] = ".pagewick-";
inline constexpr char kTemporarySuffix[] = ".part";

// The n-th temporary's name of a process.
std::string TemporaryName(uint32_t process, uint32_t n);

// Whether name is a temporary's: the prefix, up to ten digits, "-", digits, the suffix.
bool IsTemporaryName(std::string_view name);

}  // namespace pagewick::platform
