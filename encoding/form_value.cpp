/*
 * Percent-encodes a GBK value byte by byte as a submitted form does: letters, digits and -_.* pass
 * unchanged, a blank becomes +, and every other byte becomes a %XX escape.
 */
#include "encoding/form_value.h"

#include <cstring>
#include <string>

#include "platform/ascii.h"

namespace pagewick {

Text EncodeFormValue(const Text& value) {
  std::string out;
  out.reserve(value.view().size() * 3);
  for (const char c : value.view()) {
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
        (byte >= '0' && byte <= '9') || std::strchr("-_.*", byte) != nullptr) {
      out.push_back(c);
    } else if (byte == ' ') {
      out.push_back('+');
    } else {
      platform::AppendPercentEscape(out, byte);
    }
  }
  return Text(std::move(out));
}

}  // namespace pagewick
