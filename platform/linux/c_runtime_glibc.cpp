#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/c_runtime.h"

namespace pagewick::platform {

size_t FindBytes(std::string_view text, std::string_view sought, size_t from) {
  const void* hit = memmem(text.data() + from, text.size() - from, sought.data(), sought.size());
  return hit == nullptr ? std::string_view::npos : static_cast<const char*>(hit) - text.data();
}

// The window sets the process locale from the environment, and a reader's locale may have a
// comma as its decimal point.
double ParseNumberInCLocale(const std::string& number) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (cLocale == locale_t{}) return std::strtod(number.c_str(), nullptr);
  return strtod_l(number.c_str(), nullptr, cLocale);
}

}  // namespace pagewick::platform
