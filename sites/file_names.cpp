#include "sites/file_names.h"

#include <string>

#include "platform/codepage.h"
#include "platform/file_names.h"
#include "text/gbk.h"

namespace pagewick {
namespace {

constexpr size_t kMaxNameBytes = 255;  // NAME_MAX of the usual Linux file systems

bool IsForbidden(unsigned char byte) {
  return byte < 0x20 || byte == 0x7F || byte == '/' || byte == '\\' ||
         platform::IsForbiddenInFileName(byte);
}

}  // namespace

Text SafeFileName(const Text& stem, const Text& extension) {
  const std::string_view in = stem.view();
  std::string safe;
  safe.reserve(in.size());
  size_t utf8Bytes = TextToUtf8(extension).size();
  for (size_t i = 0; i < in.size();) {
    // One character as the code page layer reads it on the way to the disk: a lead byte before
    // any other byte is a character by itself (U+FFFD on disk), and that other byte one of its
    // own: "\xB0/" is U+FFFD and a separator.
    const size_t width = platform::GbkSequenceBytes(in, i);
    const std::string_view ch = in.substr(i, width);
    // A byte of 0x80 or above alone takes three bytes on disk (the euro sign or U+FFFD).
    const size_t chUtf8 =
        static_cast<unsigned char>(ch[0]) < 0x80 ? 1 : TextToUtf8(Text(ch)).size();
    if (utf8Bytes + chUtf8 > kMaxNameBytes) break;
    utf8Bytes += chUtf8;
    if (width == 1 && IsForbidden(static_cast<unsigned char>(ch[0]))) {
      safe.push_back('_');
    } else {
      safe.append(ch);
    }
    i += width;
  }
  return Text(platform::PlainFileNameEnds(TextConcat(Text(std::move(safe)), extension).str()));
}

}  // namespace pagewick
