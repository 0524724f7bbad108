/*
 * Converts text between UTF-8 and the ANSI code page that Text holds, passing through UTF-16 in
 * each direction.
 */
#include "text/gbk.h"

#include <string>

#include "platform/codepage.h"

namespace pagewick {

Text TextFromUtf8(std::string_view utf8) {
  using namespace platform;
  return Text(FromUtf16(kAnsiCodePage, ToUtf16(kUtf8CodePage, utf8)));
}

std::string TextToUtf8(const Text& text) {
  using namespace platform;
  return FromUtf16(kUtf8CodePage, ToUtf16(kAnsiCodePage, text.view()));
}

}  // namespace pagewick
