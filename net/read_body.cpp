/*
 * Reads an answer's body into one buffer, under a size cap that tests may lower. The announced
 * Content-Length is checked and reserved first. Then each round runs the hook and reads a piece. A
 * count of 0 or -1 ends the loop and keeps what came; a total that would pass the cap gives empty.
 */
#include "net/read_body.h"

#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace pagewick {
namespace {
int32_t pageLimitForTesting = 0;
}  // namespace

int32_t PageLimit() { return pageLimitForTesting != 0 ? pageLimitForTesting : kPageLimit; }

void SetPageLimitForTesting(int32_t bytes) { pageLimitForTesting = bytes; }

ByteBuffer ReadWholeBody(platform::InternetRequest& request, int32_t pieceSize,
                         void (*beforeEachRead)()) {
  const int32_t limit = PageLimit();
  const double announced = TextToNumber(Text(request.ContentLength().value_or(std::string())));
  if (announced > limit) return {};
  // The body grows by appending each piece, so reading it costs time in proportion to its size.
  ByteBuffer body;
  if (announced >= 1) body.Reserve(static_cast<size_t>(announced));
  std::vector<char> piece(static_cast<size_t>(pieceSize));
  for (;;) {
    if (beforeEachRead != nullptr) beforeEachRead();
    const int32_t count = request.Read(piece.data(), pieceSize);
    if (count <= 0) break;
    // With 90 of 100 bytes held, a count of 11 gives empty rather than a partial body.
    if (count > limit - body.size()) return {};
    body.Append(std::string_view(piece.data(), static_cast<size_t>(count)));
  }
  return body;
}

}  // namespace pagewick
