// What this system's file system makes of paths and file names, for building names that mean
// only themselves.
#pragma once

#include <string>
#include <string_view>

namespace pagewick::platform {

// What goes between a folder and a name in a path: "/" on Linux, "\" on Windows.
std::string_view PathSeparator();

// Whether the system refuses the byte in a file name, or reads it as a separator: "/" and the
// zero byte on Linux; on Windows the control characters and < > : " / \ | ? *.
bool IsForbiddenInFileName(unsigned char byte);

// name with what the system reads specially at its ends made plain, by "_":
//   - Linux: a dot that starts the name (which would hide the file) becomes "_";
//   - Windows: trailing dots and blanks (which the system drops) become "_", and a device name
//     (CON, PRN, AUX, NUL, COM1..COM9, LPT1..LPT9, in any letter case and with any extension)
//     gets a "_" before it.
//   PlainFileNameEnds(".x.txt") == "_x.txt" on Linux, PlainFileNameEnds("nul.txt") ==
//   "_nul.txt" on Windows.
std::string PlainFileNameEnds(std::string name);

}  // namespace pagewick::platform
