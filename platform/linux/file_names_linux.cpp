#include "platform/file_names.h"

namespace pagewick::platform {

std::string_view PathSeparator() { return "/"; }

bool IsForbiddenInFileName(unsigned char byte) { return byte == '/' || byte == '\0'; }

std::string PlainFileNameEnds(std::string name) {
  if (name.starts_with('.')) name[0] = '_';  // a name that starts with a dot is hidden
  return name;
}

}  // namespace pagewick::platform
