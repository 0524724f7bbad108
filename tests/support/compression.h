// Bodies compressed as servers send them, for the download tests and the recorder: gzip,
// zlib-wrapped deflate (what "Content-Encoding: deflate" names) and raw deflate (what some
// servers send under that name).
//
//   HttpAnswer(200, Compress(book, Wrap::kGzip), {"Content-Encoding: gzip"})
#pragma once

#include <string>
#include <string_view>

namespace pagewick::testing {

enum class Wrap { kGzip, kZlib, kRawDeflate };

// The bytes deflated at level 6 in the given wrapping; throws std::runtime_error should zlib
// fail.
std::string Compress(std::string_view bytes, Wrap wrap);

}  // namespace pagewick::testing
