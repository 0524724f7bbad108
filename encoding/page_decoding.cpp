#include "encoding/page_decoding.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/ascii.h"
#include "platform/codepage.h"

namespace pagewick {
namespace {

// The value of the hexadecimal digit at index, in either case; -2 for any other byte and 0
// past the end of the page.
int DigitValue(std::string_view page, size_t index) {
  if (index >= page.size()) return 0;
  const int value = platform::HexDigitValue(page[index]);
  return value >= 0 ? value : -2;
}

// How many of the first units whole units of data come before the first zero unit.
size_t UnitsBeforeZero(const char* data, size_t units) {
  for (size_t i = 0; i < units; ++i) {
    if (data[2 * i] == 0 && data[2 * i + 1] == 0) return i;
  }
  return units;
}

constexpr size_t kPieceBytes = 16 * 1024;

bool IsContinuation(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

// Where a piece of the UTF-8 at bytes, limit bytes long at most, ends so that the pieces
// convert exactly like the whole: only where a character or an invalid sequence begins; the
// byte at bytes[limit] must be there to tell. No sequence takes in a byte that is not a
// continuation byte 80..BF after its first byte, and none holds more than three of them, so one of
// the four bytes up to the limit begins one.
size_t PieceEnd(const char* bytes, size_t limit) {
  for (size_t back = 0; back < 4; ++back) {
    if (!IsContinuation(bytes[limit - back])) return limit - back;
  }
  return limit;  // four continuation bytes in a row: the last one stands by itself
}

// The bytes before the first "%" of the size bytes at p (all of them when there is none),
// looked at sixteen at a time where SSE2 is there and eight at a time elsewhere: the runs
// between escapes are often short, too short to be worth a call out to memchr.
size_t BytesBeforePercent(const char* p, size_t size) {
  constexpr uint64_t kOnes = 0x0101010101010101u;
  constexpr uint64_t kHighBits = 0x8080808080808080u;
  size_t at = 0;
#ifdef __SSE2__
  const __m128i percent = _mm_set1_epi8('%');
  for (; at + 16 <= size; at += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + at));
    const int found = _mm_movemask_epi8(_mm_cmpeq_epi8(block, percent));
    if (found != 0) return at + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(found)));
  }
#endif
  for (; at + 8 <= size; at += 8) {
    uint64_t word;
    std::memcpy(&word, p + at, sizeof word);
    const uint64_t x = word ^ (kOnes * '%');  // a zero byte where "%" was
    if (((x - kOnes) & ~x & kHighBits) != 0) break;
  }
  while (at < size && p[at] != '%') ++at;
  return at;
}

// Undoes the escapes of page from at on into out, until room bytes are written or the page
// ends; moves at past what it has read and returns the bytes written. An escape gives one byte
// at most, so it always fits.
size_t UndoInto(std::string_view page, size_t& at, char* out, size_t room) {
  size_t written = 0;
  while (at < page.size() && written < room) {
    if (page[at] == '%') {
      const int value = 16 * DigitValue(page, at + 1) + DigitValue(page, at + 2);
      const auto byte = static_cast<char>(static_cast<unsigned>(value) & 0xFF);
      if (byte != '\0') out[written++] = byte;
      at += 3;  // both positions after "%" are consumed, whatever they hold
      continue;
    }
    // The run up to the next "%" (or as much of it as fits) at once.
    const size_t limit = std::min(page.size(), at + (room - written));
    const size_t run = BytesBeforePercent(page.data() + at, limit - at);
    std::memcpy(out + written, page.data() + at, run);
    written += run;
    at += run;
  }
  return written;
}

// Converts UTF-8 to code page 936 piece by piece, through a small UTF-16 area, appending to
// out: the same text that converting all of it to UTF-16 and that to code page 936 gives,
// without a UTF-16 copy of a whole page. Each piece must end where a sequence begins (or with
// the data).
class PieceConverter {
 public:
  explicit PieceConverter(size_t utf8Bytes) {
    // Code page 936 never takes more bytes than UTF-8 for the same text; a piece may ask for
    // room for two bytes per unit before it is trimmed.
    out_.reserve(utf8Bytes + 2 * wide_.size());
  }

  void Convert(const char* utf8, size_t bytes) {
    using namespace platform;
    if (bytes == 0) return;
    const int32_t units = MultiByteToWide(kUtf8CodePage, utf8, static_cast<int32_t>(bytes),
                                          wide_.data(), static_cast<int32_t>(wide_.size()));
    if (units <= 0) return;
    const size_t written = out_.size();
    out_.resize(written + 2 * static_cast<size_t>(units));
    const int32_t converted =
        WideToMultiByte(kAnsiCodePage, wide_.data(), units, out_.data() + written, 2 * units);
    out_.resize(written + static_cast<size_t>(converted));
  }

  Text Result() { return Text(std::move(out_)); }

 private:
  std::u16string wide_ = std::u16string(kPieceBytes + 4, u'\0');  // never more units than bytes
  std::string out_;
};

}  // namespace

ByteBuffer UndoPercentEscapes(const Text& page) {
  std::string undone(page.size(), '\0');  // an escape never gives more bytes than it takes
  size_t at = 0;
  undone.resize(UndoInto(page.view(), at, undone.data(), undone.size()));
  return ByteBuffer(std::move(undone));
}

// The escapes are undone a piece at a time, each piece converted while it is fresh: no copy of
// the whole page is made on the way. A piece holds the few bytes past its end that tell where
// it may end; they begin the next one.
Text DecodePage(const Text& page) {
  const std::string_view p = page.view();
  PieceConverter converter(p.size());
  char piece[kPieceBytes + 4];
  size_t held = 0;
  size_t at = 0;
  while (at < p.size()) {
    held += UndoInto(p, at, piece + held, sizeof piece - held);
    if (held < sizeof piece) break;  // the page has ended
    const size_t end = PieceEnd(piece, kPieceBytes);
    converter.Convert(piece, end);
    held -= end;
    std::memmove(piece, piece + end, held);
  }
  converter.Convert(piece, held);
  return converter.Result();
}

Text DecodePage(Text&& page) {
  Text decoded = DecodePage(page);
  { const Text released = std::move(page); }  // assigning an empty text would keep the room
  return decoded;
}

Text Utf8ToAnsi(const ByteBuffer& data) {
  // A zero byte gives a zero unit, where the conversion to code page 936 stops.
  std::string_view bytes = data.view();
  bytes = bytes.substr(0, bytes.find('\0'));
  PieceConverter converter(bytes.size());
  size_t start = 0;
  while (bytes.size() - start > kPieceBytes) {
    const size_t end = start + PieceEnd(bytes.data() + start, kPieceBytes);
    converter.Convert(bytes.data() + start, end - start);
    start = end;
  }
  converter.Convert(bytes.data() + start, bytes.size() - start);
  return converter.Result();
}

Text Utf16ToAnsi(const ByteBuffer& data) {
  using namespace platform;
  const char* bytes = data.view().data();
  const size_t units = UnitsBeforeZero(bytes, data.view().size() / 2);
  return Text(FromUtf16(kAnsiCodePage,
                        std::u16string_view(reinterpret_cast<const char16_t*>(bytes), units)));
}

}  // namespace pagewick
