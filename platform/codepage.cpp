// The whole-string conversions, on the two calls each system implements.
#include "platform/codepage.h"

namespace pagewick::platform {

std::u16string ToUtf16(uint32_t codePage, std::string_view bytes) {
  if (bytes.empty()) return {};
  const auto length = static_cast<int32_t>(bytes.size());
  // Sizing pass: with no buffer the call only reports the UTF-16 units needed, so the string is
  // allocated once at its exact size.
  const int32_t units = MultiByteToWide(codePage, bytes.data(), length, nullptr, 0);
  if (units <= 0) return {};
  std::u16string wide(static_cast<size_t>(units), u'\0');
  // A converting pass that writes a different count than the sizing pass reported counts as
  // failure: the result is empty, never partial.
  if (MultiByteToWide(codePage, bytes.data(), length, wide.data(), units) != units) return {};
  return wide;
}

std::string FromUtf16(uint32_t codePage, std::u16string_view units) {
  if (units.empty()) return {};
  const auto count = static_cast<int32_t>(units.size());
  // The same two passes in the other direction, counting bytes in codePage.
  const int32_t size = WideToMultiByte(codePage, units.data(), count, nullptr, 0);
  if (size <= 0) return {};
  std::string out(static_cast<size_t>(size), '\0');
  if (WideToMultiByte(codePage, units.data(), count, out.data(), size) != size) return {};
  return out;
}

}  // namespace pagewick::platform
