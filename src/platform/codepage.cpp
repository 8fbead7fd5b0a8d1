#include "platform/codepage.h"

#include <iconv.h>

#include <array>
#include <map>
#include <memory>
#include <mutex>

#include "common/strings.h"

namespace pagivo {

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
  if (CodePage >= 28592 && CodePage <= 28606) return "ISO-8859-" + std::to_string(CodePage - 28590);
  // EBCDIC code pages numbered 20000 + the IBM number.
  if (CodePage >= 20273 && CodePage <= 20905) return "IBM" + std::to_string(CodePage - 20000);
  if (CodePage > 0 && CodePage < 20000) return "CP" + std::to_string(CodePage);
  return std::string();
}

namespace {

void BuildTable(int CodePage, std::array<htChar, 256>& table) {
  table.fill(0xFFFD);
  table[0] = 0;
  std::string name = CodePageToIconvName(CodePage);
  if (name.empty()) return;
  iconv_t cd = iconv_open("UTF-16LE", name.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return;
  for (int b = 1; b < 256; ++b) {
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char in[1] = {static_cast<char>(b)};
    char out[16];
    char* ip = in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    size_t r = iconv(cd, &ip, &il, &op, &ol);
    if (r == static_cast<size_t>(-1) || il != 0) continue;
    // Flush a stateful converter; anything but exactly one unit does not count.
    iconv(cd, nullptr, nullptr, &op, &ol);
    if (sizeof out - ol != 2) continue;
    htChar c = static_cast<htChar>(static_cast<uint8_t>(out[0]) |
                                   (static_cast<uint8_t>(out[1]) << 8));
    if (IsSurrogate(c)) continue;
    table[b] = c;
  }
  iconv_close(cd);
}

}  // namespace

const htChar* SingleByteTable(int CodePage) {
  static std::mutex lock;
  static std::map<int, std::unique_ptr<std::array<htChar, 256>>> tables;
  std::lock_guard<std::mutex> guard(lock);
  auto& slot = tables[CodePage];
  if (!slot) {
    slot = std::make_unique<std::array<htChar, 256>>();
    BuildTable(CodePage, *slot);
  }
  return slot->data();
}

htChar MultiByteToWideChar(int CodePage, uint8_t Byte) {
  return SingleByteTable(CodePage)[Byte];
}

}  // namespace pagivo
