// ASCII letters, hexadecimal digits, blanks and control characters, byte by byte: the one
// home of these small rules for every layer, the platform's own halves included (it sits in
// the lowest layer for them). Bytes of 0x80 and above are never letters, digits, blanks or
// controls here; callers that step over GBK characters do so themselves.
//   AsciiLower('Q') == 'q', AsciiLower('\xD0') == '\xD0'
//   AppendPercentEscape(out, 0xA1) appends "%A1"
//   HexDigitValue('f') == 15, HexDigitValue('g') == -1
#pragma once

#include <string>
#include <string_view>

namespace pagewick::platform {

// Works on char and wchar_t alike.
template <typename Char>
constexpr Char AsciiLower(Char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<Char>(c + ('a' - 'A')) : c;
}
template <typename Char>
constexpr Char AsciiUpper(Char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<Char>(c - ('a' - 'A')) : c;
}

constexpr bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
  }
  return true;
}

constexpr bool StartsWithIgnoringAsciiCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

// A blank or a control character: 0x00..0x20 and 0x7F.
constexpr bool IsBlankOrControl(unsigned char byte) { return byte <= 0x20 || byte == 0x7F; }

// One word of visible ASCII and high bytes: not empty, no blank, no control character. An HTTP
// method must be one: IsWord("GET") is true, IsWord("GE T") and IsWord("") are false.
constexpr bool IsWord(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (IsBlankOrControl(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// Capital hexadecimal digits, indexed by value.
inline constexpr std::string_view kHexDigits = "0123456789ABCDEF";

// "%" and the byte's two capital hexadecimal digits.
inline void AppendPercentEscape(std::string& out, unsigned char byte) {
  out.push_back('%');
  out.push_back(kHexDigits[byte >> 4]);
  out.push_back(kHexDigits[byte & 0x0F]);
}

// The value of a hexadecimal digit in either case; -1 for any other byte.
constexpr int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace pagewick::platform
