// Single-byte code page conversion (the system's MultiByteToWideChar for one byte), backed
// by glibc's iconv. Code page numbers are Windows code page identifiers; 0, 1 and 2 stand
// for the system's default ANSI (1252), OEM (437) and Macintosh (10000) code pages.
#pragma once

#include <cstdint>
#include <string>

#include "common/types.h"

namespace pagivo {

// The iconv name of a Windows code page ("" when there is none).
std::string CodePageToIconvName(int CodePage);

// One byte of a code page as one UTF-16 unit: 0 gives 0; a byte the conversion cannot turn
// into exactly one unit (unknown code page, undefined byte, a lead byte of a multi-byte code
// page) gives U+FFFD.
htChar MultiByteToWideChar(int CodePage, uint8_t Byte);

// The 256 results of MultiByteToWideChar for a code page, built once per code page and kept
// for the life of the process.
const htChar* SingleByteTable(int CodePage);

}  // namespace pagivo
