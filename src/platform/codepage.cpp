/*
 * Turns single bytes of a code page into UTF-16 units through 256-entry tables filled by iconv. A
 * lookup finds or builds the table for its code page number under one lock, and the build first
 * maps that number to an iconv charset name. A number with no name, or with one iconv cannot open,
 * still gets a table, so later lookups do not try it again.
 */
#include "platform/codepage.h"

#include <iconv.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "common/strings.h"

namespace pagivo {

// The switch runs before the ranges below, so it overrides them: 20866 gives KOI8-R, not IBM866.
std::string CodePageToIconvName(int CodePage) {
  switch (CodePage) {
    case 0: return "CP1252";
    case 1: return "CP437";
    case 2: case 10000: return "MACINTOSH";
    case 37: return "IBM037";
    case 708: return "ASMO-708";
    case 874: return "WINDOWS-874";
    case 932: return "WINDOWS-31J";
    case 936: return "CP936";
    case 1361: return "JOHAB";
    case 10007: return "MAC-CYRILLIC";
    case 10017: return "MAC-UK";
    case 10029: return "MAC-CENTRALEUROPE";
    case 10079: return "MAC-IS";
    case 20105: return "ISO646-US";
    case 20106: return "ISO646-DE";
    case 20107: return "ISO646-SE";
    case 20108: return "ISO646-NO";
    case 20127: return "ANSI_X3.4-1968";
    case 20261: return "T.61-8BIT";
    case 20269: return "ISO_6937";
    case 20838: return "IBM-1160";
    case 20866: return "KOI8-R";
    case 20924: return "IBM-924";
    case 20932: return "EUC-JP";
    case 20936: return "GB2312";
    case 20949: return "EUC-KR";
    case 21025: return "IBM1025";
    case 21866: return "KOI8-U";
    case 28591: return "ISO-8859-1";
    case 38598: return "ISO-8859-8";
    case 50220: case 50221: case 50222: return "ISO-2022-JP";
    case 50225: return "ISO-2022-KR";
    case 50227: return "ISO-2022-CN";
    case 51932: return "EUC-JP";
    case 51936: return "EUC-CN";
    case 51949: return "EUC-KR";
    case 51950: return "BIG5";
    case 52936: return "HZ";
    case 54936: return "GB18030";
    case 65000: return "UTF-7";
    case 65001: return "UTF-8";
    default: break;
  }
  // 28592 gives ISO-8859-2 and 28606 gives ISO-8859-16.
  if (CodePage >= 28592 && CodePage <= 28606) return "ISO-8859-" + std::to_string(CodePage - 28590);
  // EBCDIC code pages numbered 20000 + the IBM number.
  if (CodePage >= 20273 && CodePage <= 20905) return "IBM" + std::to_string(CodePage - 20000);
  if (CodePage > 0 && CodePage < 20000) return "CP" + std::to_string(CodePage);
  return std::string();
}

namespace {

void BuildTable(int CodePage, std::array<htChar, 256>& Table) {
  // Filling first lets each early return and skipped byte below leave U+FFFD in place. Entry 0 is
  // set here because the loop starts at 1.
  Table.fill(0xFFFD);
  Table[0] = 0;
  std::string Name = CodePageToIconvName(CodePage);
  if (Name.empty()) return;
  // Naming the byte order keeps iconv from writing a byte order mark, which would fail the
  // two-byte test below.
  iconv_t Cd = iconv_open("UTF-16LE", Name.c_str());
  if (Cd == reinterpret_cast<iconv_t>(-1)) return;
  for (int B = 1; B < 256; ++B) {
    // Back to the initial shift state, so an escape or shift byte tried earlier cannot change how
    // this one is read.
    iconv(Cd, nullptr, nullptr, nullptr, nullptr);
    char In[1] = {static_cast<char>(B)};
    char Out[16];
    char* Ip = In;
    char* Op = Out;
    size_t Il = 1, Ol = sizeof Out;
    size_t R = iconv(Cd, &Ip, &Il, &Op, &Ol);
    if (R == static_cast<size_t>(-1) || Il != 0) continue;
    // Flush a stateful converter; anything but exactly one unit does not count.
    iconv(Cd, nullptr, nullptr, &Op, &Ol);
    if (sizeof Out - Ol != 2) continue;
    // Low byte first: 0x80 in CP1252 comes out as AC 20, giving 0x20AC.
    htChar C = static_cast<htChar>(static_cast<uint8_t>(Out[0]) |
                                   (static_cast<uint8_t>(Out[1]) << 8));
    if (IsSurrogate(C)) continue;
    Table[B] = C;
  }
  iconv_close(Cd);
}

}  // namespace

const htChar* SingleByteTable(int CodePage) {
  static std::mutex Lock;
  static std::map<int, std::unique_ptr<std::array<htChar, 256>>> Tables;
  std::lock_guard<std::mutex> Guard(Lock);
  // Tables are not removed, and each array has its own allocation, so the returned pointer stays
  // valid after the lock is released and as the map grows.
  auto& Slot = Tables[CodePage];
  if (!Slot) {
    Slot = std::make_unique<std::array<htChar, 256>>();
    BuildTable(CodePage, *Slot);
  }
  return Slot->data();
}

htChar MultiByteToWideChar(int CodePage, uint8_t Byte) {
  return SingleByteTable(CodePage)[Byte];
}

}  // namespace pagivo
