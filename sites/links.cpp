#include "sites/links.h"

namespace pagewick {
namespace {

bool StartsWithIgnoringCase(const Text& text, const Text& prefix) {
  return TextCompareCase(TextLeft(text, TextLength(prefix)), prefix, false) == 0;
}

}  // namespace

Text LinkAddress(const Text& host, const Text& link) {
  if (StartsWithIgnoringCase(link, "http://") || StartsWithIgnoringCase(link, "https://")) {
    return link;
  }
  if (link.empty() || link.view().front() == '/') return TextConcat("http://", host, link);
  return TextConcat("http://", host, "/", link);
}

}  // namespace pagewick
