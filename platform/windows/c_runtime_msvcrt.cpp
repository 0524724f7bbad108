#include <cstdlib>

#include "platform/c_runtime.h"

namespace pagewick::platform {

// The Windows C runtime has no memmem; the standard search stands in.
size_t FindBytes(std::string_view text, std::string_view sought, size_t from) {
  return text.find(sought, from);
}

// The Windows program never changes the C runtime's locale, which stays "C".
double ParseNumberInCLocale(const std::string& number) {
  return std::strtod(number.c_str(), nullptr);
}

}  // namespace pagewick::platform
