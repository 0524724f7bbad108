// Safe file names for the books the search handlers save.
#pragma once

#include "text/text.h"

namespace pagewick {

// The GBK file name stem + extension, made safe to create inside the run directory: path
// separators ("/" and "\"), control characters and what the system refuses in a name
// (platform/file_names.h: on Windows also < > : " | ? *) become "_", and the ends of the name
// are made plain (on Windows trailing dots and blanks become "_" and a "_" goes before a device
// name such as CON, NUL, COM1 or LPT1; on Linux a dot that starts the name, which would hide the
// file, becomes "_"), so the name can never reach another folder nor hide in its own; the stem
// is shortened at a character boundary until the whole name fits the file system's 255 bytes
// once it is UTF-8 on disk. Double-byte characters (a lead byte 0x81..0xFE, then 0x40..0xFE but
// not 0x7F) are stepped over whole: a second byte of 0x5C is not a backslash. Any other byte of
// 0x80 or above stands alone, so the "/" in "\xB0/" is still a separator.
//   SafeFileName("../../etc/passwd - x", ".txt") == "_._.._etc_passwd - x.txt" on Linux
Text SafeFileName(const Text& stem, const Text& extension);

}  // namespace pagewick
