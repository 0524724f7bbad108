// The C runtime's calls that each system spells its own way.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pagewick::platform {

// The position of the first occurrence of sought in text at or after from, byte for byte, or
// std::string_view::npos; sought must not be empty and from must lie inside text.
//   FindBytes("abcabc", "c", 3) == 5
size_t FindBytes(std::string_view text, std::string_view sought, size_t from);

// The value of a decimal number as strtod reads it in the C locale, "." being the decimal point
// whatever the process locale says: ParseNumberInCLocale("2.5e1") == 25.0.
double ParseNumberInCLocale(const std::string& number);

}  // namespace pagewick::platform
