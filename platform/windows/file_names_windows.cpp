#include <cstring>

#include "platform/ascii.h"
#include "platform/file_names.h"

namespace pagewick::platform {
namespace {

// Windows takes these names, in any letter case and with any extension, for devices.
bool IsDeviceName(std::string_view name) {
  std::string base(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  for (char& c : base) c = AsciiUpper(c);
  if (base == "CON" || base == "PRN" || base == "AUX" || base == "NUL") return true;
  return base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
         base[3] >= '1' && base[3] <= '9';
}

}  // namespace

std::string_view PathSeparator() { return "\\"; }

bool IsForbiddenInFileName(unsigned char byte) {
  return byte < 0x20 || (byte != '\0' && std::strchr("<>:\"/\\|?*", byte) != nullptr);
}

std::string PlainFileNameEnds(std::string name) {
  // Windows drops trailing dots and blanks, and opens devices under the reserved names.
  for (size_t end = name.size(); end > 0 && (name[end - 1] == '.' || name[end - 1] == ' ');) {
    name[--end] = '_';
  }
  if (IsDeviceName(name)) name = "_" + name;
  return name;
}

}  // namespace pagewick::platform
