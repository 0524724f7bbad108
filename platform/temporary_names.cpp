/*
 * Builds and recognises the names of the download's temporary files, from the header's prefix and
 * suffix around "<process>-<n>".
 */
#include "platform/temporary_names.h"

namespace pagewick::platform {

std::string TemporaryName(uint32_t process, uint32_t n) {
  return kTemporaryPrefix + std::to_string(process) + "-" + std::to_string(n) + kTemporarySuffix;
}

bool IsTemporaryName(std::string_view name) {
  const std::string_view prefix = kTemporaryPrefix;
  const std::string_view suffix = kTemporarySuffix;
  if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
      name.substr(name.size() - suffix.size()) != suffix) {
    return false;
  }
  const std::string_view middle =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  const size_t dash = middle.find('-');
  // The first dash needs 1 to 10 digits before it and something after it; in
  // ".pagewick-4242-7.part" the middle "4242-7" has its dash at 4.
  if (dash == 0 || dash == std::string_view::npos || dash > 10 || dash + 1 == middle.size()) {
    return false;
  }
  for (size_t i = 0; i < middle.size(); ++i) {
    if (i != dash && (middle[i] < '0' || middle[i] > '9')) return false;
  }
  return true;
}

}  // namespace pagewick::platform
