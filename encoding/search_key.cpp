/*
 * Builds a search key from a code page 936 name: an ASCII byte from the 35-character set becomes
 * %XX, other ASCII stays, and each high byte with its follower is converted to UTF-8 with every
 * byte escaped. AnsiToUtf16 and AnsiToUtf8 return converted buffers ending in a zero.
 */
#include "encoding/search_key.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "platform/codepage.h"

namespace pagewick {
namespace {

// The escaped set: 34 characters, then the tab.
constexpr std::string_view kEscapedCharacters = "`~!@#$%^&*()-_=+[{]};:'\\|,<.>/?\"\r\n\t";
static_assert(kEscapedCharacters.size() == 35);

// Built at compile time, so testing an ASCII byte in the loop is one array lookup.
constexpr std::array<bool, 128> BuildEscapedSet() {
  std::array<bool, 128> set{};
  for (const char c : kEscapedCharacters) set[static_cast<unsigned char>(c)] = true;
  return set;
}
constexpr std::array<bool, 128> kEscaped = BuildEscapedSet();

}  // namespace

ByteBuffer AnsiToUtf16(const Text& text) {
  using namespace platform;
  const std::u16string wide = ToUtf16(kAnsiCodePage, text.view());
  // n units and a zero unit.
  std::string buffer(2 * wide.size() + 2, '\0');
  std::memcpy(buffer.data(), wide.data(), 2 * wide.size());
  return ByteBuffer(std::move(buffer));
}

ByteBuffer AnsiToUtf8(const Text& text) {
  using namespace platform;
  std::string buffer = FromUtf16(kUtf8CodePage, ToUtf16(kAnsiCodePage, text.view()));
  buffer.push_back('\0');
  return ByteBuffer(std::move(buffer));
}

Text EncodeSearchKey(const Text& name) {
  const std::string_view bytes = name.view();
  std::string key;
  key.reserve(bytes.size() * 3);
  size_t i = 0;
  while (i < bytes.size()) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    // Only bytes below 0x80 index kEscaped, which keeps the index inside its 128 entries.
    if (byte < 0x80) {
      if (kEscaped[byte]) {
        platform::AppendPercentEscape(key, byte);
      } else {
        key.push_back(static_cast<char>(byte));
      }
      ++i;
      continue;
    }
    // A high byte and the byte after it (if any) go together, whatever they are.
    const ByteBuffer utf8 = AnsiToUtf8(Text(bytes.substr(i, 2)));
    for (const char c : utf8.view()) {
      // Skips the terminating zero that AnsiToUtf8 appends.
      if (c != '\0') platform::AppendPercentEscape(key, static_cast<unsigned char>(c));
    }
    // A lone high byte at the end still advances i by two, and the loop ends because i passes the
    // size.
    i += 2;
  }
  return Text(std::move(key));
}

}  // namespace pagewick
