#include "text/converters.h"

#include <algorithm>
#include <cstring>

#include "common/strings.h"
#include "platform/codepage.h"
#include "text/code_tables.h"

namespace pagivo {

// User-defined characters of the East Asian code pages map into the private use area.
constexpr int PrivateUseStart = 0xE000;

namespace ct = codetables;

namespace {

constexpr htChar kFFFD = 0xFFFD;
constexpr htChar kFFFF = 0xFFFF;
constexpr uint32_t ESC = 0x1B, SO = 0x0E, SI = 0x0F;

inline bool InRange(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi; }

}  // namespace

// ---- shared decoding functions -----------------------------------------------------------

htChar TBuffBaseConverter::MultiByteToWideCharDecodeChar(uint8_t b) const {
  if (b == 0) return 0;
  if (!FPlatformTable) FPlatformTable = SingleByteTable(FCodePage);
  return FPlatformTable[b];
}

htChar TBuffBaseConverter::GB2312DecodeChar(uint8_t Row, uint8_t Col) {
  return ct::GB2312Table.Lookup(Row, Col);
}

htChar TBuffBaseConverter::GBKDecodeChar(uint8_t Lead, uint8_t Trail) {
  if (!(InRange(Trail, 0x40, 0x7E) || InRange(Trail, 0x80, 0xFE))) return kFFFD;
  if (InRange(Lead, 0x81, 0xA0)) return ct::GBKE_1Table.Lookup(Lead, Trail);
  if (!InRange(Lead, 0xA1, 0xFE)) return kFFFD;
  uint32_t code = (uint32_t(Lead) << 8) | Trail;
  if (code == 0xA1A4) return 0x00B7;
  if (code == 0xA1AA) return 0x2014;
  if (InRange(code, 0xA2A1, 0xA2AA)) return htChar(0x2170 + (code - 0xA2A1));
  if (Trail >= 0xA1) {
    htChar c = GB2312DecodeChar(Lead - 0x80, Trail - 0x80);
    if (c != kFFFD) return c;
    // The user-defined rows, in the private use area.
    if (InRange(Lead, 0xAA, 0xAF)) return htChar(PrivateUseStart + (Lead - 0xAA) * 94 + (Trail - 0xA1));
    if (InRange(Lead, 0xF8, 0xFE)) return htChar(0xE234 + (Lead - 0xF8) * 94 + (Trail - 0xA1));
    // Vertical forms and the other cells GB 2312 leaves undefined.
    const uint32_t* first = ct::GBKPatches;
    const uint32_t* last = ct::GBKPatches + ct::GBKPatchCount;
    const uint32_t* it = std::lower_bound(first, last, code << 16);
    if (it != last && (*it >> 16) == code) return htChar(*it & 0xFFFF);
    return kFFFD;
  }
  // Trails 0x40-0xA0: user-defined in rows 0xA1-0xA7, GBK/4 from row 0xA8.
  if (Lead <= 0xA7)
    return htChar(0xE4C6 + (Lead - 0xA1) * 96 + (Trail - 0x40) - (Trail > 0x7F ? 1 : 0));
  return ct::GBKE_2Table.Lookup(Lead, Trail);
}

htChar TBuffBaseConverter::JIS_X0201DecodeChar(uint8_t b) {
  if (b == 0x5C) return 0x00A5;
  if (b == 0x7E) return 0x203E;
  if (InRange(b, 0xA1, 0xDF)) return htChar(0xFF61 + (b - 0xA1));
  if (b < 0x80) return b;
  return kFFFD;
}

htChar TBuffBaseConverter::JIS_X0208DecodeChar(uint8_t Row, uint8_t Col) {
  return ct::JIS_X0208Table.Lookup(Row, Col);
}

htChar TBuffBaseConverter::JIS_X0212DecodeChar(uint8_t Row, uint8_t Col) {
  return ct::JIS_X0212Table.Lookup(Row, Col);
}

htChar TBuffBaseConverter::KSC5601DecodeChar(uint8_t Row, uint8_t Col) {
  return ct::KSC5601Table.Lookup(Row, Col);
}

htChar TBuffBaseConverter::ISO8859_5DecodeChar(uint8_t b) {
  if (b <= 0xA0 || b == 0xAD) return b;
  if (b == 0xF0) return 0x2116;
  if (b == 0xFD) return 0x00A7;
  return htChar(b + 0x360);
}

htChar TBuffBaseConverter::ISO8859_6DecodeChar(uint8_t b) {
  if (b <= 0xA0 || b == 0xA4 || b == 0xAD) return b;
  if (b == 0xAC || b == 0xBB || b == 0xBF || InRange(b, 0xC1, 0xDA) || InRange(b, 0xE0, 0xF2))
    return htChar(b + 0x560);
  return kFFFD;
}

htChar TBuffBaseConverter::ISO8859_7DecodeChar(uint8_t b) {
  if (b <= 0xA0 || b == 0xA3 || InRange(b, 0xA6, 0xA9) || InRange(b, 0xAB, 0xAD) ||
      InRange(b, 0xB0, 0xB3) || b == 0xB7 || b == 0xBB || b == 0xBD)
    return b;
  if (b == 0xA1) return 0x2018;
  if (b == 0xA2) return 0x2019;
  if (b == 0xAF) return 0x2015;
  if (b == 0xD2 || b == 0xFF) return kFFFF;
  return htChar(b + 0x2D0);
}

htChar TBuffBaseConverter::ISO8859_8DecodeChar(uint8_t b) {
  if (b == 0xA1 || InRange(b, 0xBF, 0xDE) || b >= 0xFB) return kFFFD;
  if (b == 0xAA) return 0x00D7;
  if (b == 0xAF) return 0x203E;
  if (b == 0xBA) return 0x00F7;
  if (b == 0xDF) return 0x2017;
  if (InRange(b, 0xE0, 0xFA)) return htChar(b + 0x4F0);
  return b;
}

htChar TBuffBaseConverter::ISO8859_9DecodeChar(uint8_t b) {
  switch (b) {
    case 0xD0: return 0x011E;
    case 0xDD: return 0x0130;
    case 0xDE: return 0x015E;
    case 0xF0: return 0x011F;
    case 0xFD: return 0x0131;
    case 0xFE: return 0x015F;
    default: return b;
  }
}

htChar TBuffBaseConverter::ISO8859_11DecodeChar(uint8_t b) {
  if (b <= 0xA0) return b;
  if (InRange(b, 0xA1, 0xDA) || InRange(b, 0xDF, 0xFB)) return htChar(b + 0xD60);
  return kFFFD;
}

htChar TBuffBaseConverter::ISO8859_15DecodeChar(uint8_t b) {
  switch (b) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return b;
  }
}

htChar TBuffBaseConverter::Latin1EuroDecodeChar(uint8_t b) {
  if (b < 0x80) return b;
  if (b == 0xD5) return 0x20AC;
  return ct::CP850Map[b - 0x80];
}

htChar TBuffBaseConverter::CP922EstonianDecodeChar(uint8_t b) {
  switch (b) {
    case 0xAF: return 0x203E;
    case 0xD0: return 0x0160;
    case 0xDE: return 0x017D;
    case 0xF0: return 0x0161;
    case 0xFE: return 0x017E;
    default: return b;
  }
}

// ---- UTF-7 -------------------------------------------------------------------------------

namespace {

int Base64Value(uint32_t u) {
  if (InRange(u, 'A', 'Z')) return int(u - 'A');
  if (InRange(u, 'a', 'z')) return int(u - 'a' + 26);
  if (InRange(u, '0', '9')) return int(u - '0' + 52);
  if (u == '+') return 62;
  if (u == '/') return 63;
  return -1;
}

bool Utf7Direct(uint32_t u) {
  return u == 9 || u == 10 || u == 13 || (InRange(u, 0x20, 0x7E) && u != '+' && u != '\\' &&
                                          u != '~');
}

}  // namespace

void TBuffConvUTF7::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  if (auto* s = dynamic_cast<const TBuffConvUTF7*>(&Source); s && s->ClassType() == ClassType()) {
    InRun = s->InRun;
    Bits = s->Bits;
    NBits = s->NBits;
    PendingHigh = s->PendingHigh;
  } else {
    InRun = false;
    Bits = 0;
    NBits = 0;
    PendingHigh = false;
  }
}

uint64_t TBuffConvUTF7::SaveState() const {
  return uint64_t(InRun) | uint64_t(PendingHigh) << 1 | uint64_t(NBits & 0xFF) << 8 |
         uint64_t(Bits) << 32;
}

void TBuffConvUTF7::RestoreState(uint64_t State) {
  InRun = State & 1;
  PendingHigh = (State >> 1) & 1;
  NBits = int((State >> 8) & 0xFF);
  Bits = uint32_t(State >> 32);
}

htChar TBuffConvUTF7::NextChar() {
  for (;;) {
    if (!InRun) {
      uint32_t u = GetNext();
      if (u == 0) return 0;
      if (u > 0xFF) return htChar(u);
      if (u == '+') {
        TBuffPointer save = FPos;
        if (GetNext() == '-') return '+';
        FPos = save;
        InRun = true;
        Bits = 0;
        NBits = 0;
        PendingHigh = false;
        continue;
      }
      return Utf7Direct(u) ? htChar(u) : kFFFD;
    }
    TBuffPointer save = FPos;
    uint32_t u = GetNext();
    int v = Base64Value(u);
    if (v >= 0) {
      Bits = ((Bits << 6) | uint32_t(v)) & 0x3FFFFF;
      NBits += 6;
      if (NBits < 16) continue;
      NBits -= 16;
      htChar unit = htChar((Bits >> NBits) & 0xFFFF);
      Bits &= (1u << NBits) - 1;
      if (PendingHigh) {
        PendingHigh = false;
        return kFFFD;  // a character beyond the Basic Multilingual Plane
      }
      if (IsHighSurrogate(unit)) {
        PendingHigh = true;
        continue;
      }
      return unit;
    }
    // Any other character ends the run.
    bool unfinished = PendingHigh || NBits >= 6 || Bits != 0;
    InRun = false;
    Bits = 0;
    NBits = 0;
    PendingHigh = false;
    if (u != '-') FPos = save;  // read again outside the run; a closing '-' is dropped
    if (unfinished) return kFFFD;
  }
}

// ---- UTF-8 -------------------------------------------------------------------------------

htChar TBuffConvUTF8::NextChar() {
  uint32_t b = GetNext();
  if (b < 0x80 || b > 0xFF) return htChar(b);
  int n;
  uint32_t v;
  if (b < 0xC0 || b >= 0xFE) return kFFFF;
  if (b < 0xE0) {
    n = 1;
    v = b & 0x1F;
  } else if (b < 0xF0) {
    n = 2;
    v = b & 0x0F;
  } else if (b < 0xF8) {
    n = 3;
    v = b & 0x07;
  } else if (b < 0xFC) {
    n = 4;
    v = b & 0x03;
  } else {
    n = 5;
    v = b & 0x01;
  }
  TBuffPointer afterLead = FPos;
  for (int i = 0; i < n; ++i) {
    if (FPos >= FEnd) return 0;  // the data ends inside the sequence
    uint32_t c = GetNext();
    if (c < 0x80 || c > 0xBF) {
      FPos = afterLead;  // the wrong byte starts the next character
      return kFFFF;
    }
    v = (v << 6) | (c & 0x3F);
  }
  return v > 0xFFFF ? kFFFF : htChar(v);
}

// ---- table-driven single-byte converters -------------------------------------------------

namespace {

const htChar* HighMapFor(int CodePage) {
  switch (CodePage) {
    case 437: return ct::CP437Map;
    case 708: return ct::Windows708Map;
    case 737: return ct::Windows737Map;
    case 775: return ct::Windows775Map;
    case 850: return ct::CP850Map;
    case 852: return ct::CP852Map;
    case 855: return ct::CP855Map;
    case 857: return ct::CP857Map;
    case 860: return ct::IBM860Map;
    case 861: return ct::CP861Map;
    case 862: return ct::CP862Map;
    case 863: return ct::CP863Map;
    case 864: return ct::Windows864Map;
    case 865: return ct::CP865Map;
    case 866: return ct::CP866Map;
    case 869: return ct::CP869Map;
    case 874: return ct::Windows874Map;
    case 1250: return ct::CP1250Map;
    case 1251: return ct::CP1251Map;
    case 1252: return ct::CP1252Map;
    case 1253: return ct::CP1253Map;
    case 1254: return ct::CP1254Map;
    case 1255: return ct::CP1255Map;
    case 1256: return ct::CP1256Map;
    case 1257: return ct::CP1257Map;
    case 1258: return ct::CP1258Map;
    case 10000: return ct::MacRomanMap;
    case 10004: return ct::MacArabicMap;
    case 10005: return ct::MacHebrewMap;
    case 10006: return ct::MacGreekMap;
    case 10007: return ct::MacCyrillicMap;
    case 10010: return ct::MacRomaniaMap;
    case 10017: return ct::MacUkraineMap;
    case 10021: return ct::MacThaiMap;
    case 10029: return ct::MacCentralEuropeMap;
    case 10079: return ct::MacIcelandicMap;
    case 10081: return ct::MacTurkishMap;
    case 10082: return ct::MacCroatianMap;
    case 20866: return ct::KOI8_RMap;
    default: return nullptr;
  }
}

const htChar* IsoMapFor(int CodePage) {
  switch (CodePage) {
    case 28592: return ct::ISO8859_2Map;
    case 28593: return ct::ISO8859_3Map;
    case 28594: return ct::ISO8859_4Map;
    case 28600: return ct::ISO8859_10Map;
    case 28603: return ct::ISO8859_13Map;
    case 28604: return ct::ISO8859_14Map;
    case 28606: return ct::ISO8859_16Map;
    default: return nullptr;
  }
}

}  // namespace

// A code page without a table of its own (registered for one of these classes by a host)
// takes the platform's conversion for the table's part.

void TBuffConvSingleByteMap::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  UpdateMap();
}

void TBuffConvSingleByteMap::UpdateMap() {
  const htChar* map = FCodePage == 29001 ? ct::CP29001 : SingleByteTable(FCodePage);
  std::memcpy(FMap, map, sizeof FMap);
}

void TBuffConvHighMap::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  UpdateMap();
}

void TBuffConvHighMap::UpdateMap() {
  const htChar* map = HighMapFor(FCodePage);
  if (!map) map = SingleByteTable(FCodePage) + 0x80;
  std::memcpy(FMap, map, sizeof FMap);
}

void TBuffConvIsoMap::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  UpdateMap();
}

void TBuffConvIsoMap::UpdateMap() {
  const htChar* map = IsoMapFor(FCodePage);
  if (!map) map = SingleByteTable(FCodePage) + 0xA0;
  std::memcpy(FMap, map, sizeof FMap);
}

// ---- TBuffConvSingleByte -----------------------------------------------------------------

void TBuffConvSingleByte::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  UpdateDecoder();
}

void TBuffConvSingleByte::UpdateDecoder() {
  FPlatformTable = nullptr;
  switch (FCodePage) {
    case 858: FDecoder = &Latin1EuroDecodeChar; break;
    case 922: FDecoder = &CP922EstonianDecodeChar; break;
    case 28595: FDecoder = &ISO8859_5DecodeChar; break;
    case 28596: FDecoder = &ISO8859_6DecodeChar; break;
    case 28597: FDecoder = &ISO8859_7DecodeChar; break;
    case 28598: FDecoder = &ISO8859_8DecodeChar; break;
    case 28599: FDecoder = &ISO8859_9DecodeChar; break;
    case 28601: FDecoder = &ISO8859_11DecodeChar; break;
    case 28605: FDecoder = &ISO8859_15DecodeChar; break;
    default:
      FDecoder = nullptr;
      FPlatformTable = SingleByteTable(FCodePage);
      break;
  }
}

htChar TBuffConvSingleByte::NextChar() {
  uint32_t u = GetNext();
  if (u == 0 || u > 0xFF) return htChar(u);
  return FDecoder ? FDecoder(uint8_t(u)) : FPlatformTable[u];
}

// ---- EUC-CN and EUC-KR -------------------------------------------------------------------

void TBuffConvDoubleByte::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  UpdateDecoder();
}

void TBuffConvDoubleByte::UpdateDecoder() {
  FDecoder = FCodePage == 51949 ? &KSC5601DecodeChar : &GB2312DecodeChar;
}

htChar TBuffConvDoubleByte::NextChar() {
  uint32_t u = GetNext();
  if (u <= 0x80 || u > 0xFF) return htChar(u);
  if (!InRange(u, 0xA1, 0xFE)) return kFFFD;
  uint32_t t = GetNext();
  if (t > 0xFF) return kFFFD;
  return FDecoder(uint8_t(u - 0x80), uint8_t(t - 0x80));
}

// ---- Shift_JIS (932) ---------------------------------------------------------------------

htChar TBuffConvShiftJis932::NextChar() {
  uint32_t u = GetNext();
  if (u < 0x80 || u > 0xFF) return htChar(u);
  if (InRange(u, 0xA1, 0xDF)) return htChar(0xFF61 + (u - 0xA1));
  if (u == 0x80 || u == 0xA0 || u >= 0xFD) return htChar(u);
  uint32_t t = GetNext();
  bool trailOk = InRange(t, 0x40, 0x7E) || InRange(t, 0x80, 0xFC);
  if (trailOk) {
    if (InRange(u, 0x81, 0x86) || InRange(u, 0x88, 0x9F) || InRange(u, 0xE0, 0xEA)) {
      uint32_t row = (u < 0xA0 ? (u - 0x81) : (u - 0xC1)) * 2 + 0x21;
      uint32_t col;
      if (t >= 0x9F) {
        ++row;
        col = t - 0x7E;
      } else {
        col = t - (t >= 0x80 ? 0x20 : 0x1F);
      }
      htChar c = TBuffBaseConverter::JIS_X0208DecodeChar(uint8_t(row), uint8_t(col));
      if (c != kFFFD) return c;
    } else if (u == 0x87 || u == 0xED || u == 0xEE || InRange(u, 0xFA, 0xFC)) {
      htChar c = ct::CP932ETable.Lookup(uint8_t(u), uint8_t(t));
      if (c != kFFFD) return c;
    } else if (InRange(u, 0xF0, 0xF9)) {
      if (t <= 0x7E) return htChar(PrivateUseStart + (u - 0xF0) * 188 + (t - 0x40));
      return htChar(0xE03F + (u - 0xF0) * 188 + (t - 0x80));
    }
  }
  return htChar(u);  // a pair that does not decode: the lead byte's value
}

// ---- Big5 (950) --------------------------------------------------------------------------

htChar TBuffConvBig5CP950::NextChar() {
  uint32_t u = GetNext();
  if (u < 0x80 || u > 0xFF) return htChar(u);
  if (u <= 0xA0 || u >= 0xFA) return kFFFD;
  uint32_t t = GetNext();
  if (!(InRange(t, 0x40, 0x7E) || InRange(t, 0xA1, 0xFE))) return kFFFD;
  uint32_t code = (u << 8) | t;
  if (code == 0xA3E1) return 0x20AC;
  return ct::BIG5Table.Lookup(uint8_t(u), uint8_t(t));
}

// ---- GBK (936) ---------------------------------------------------------------------------

htChar TBuffConvIBM936::NextChar() {
  uint32_t u = GetNext();
  if (u < 0x80 || u > 0xFF) return htChar(u);
  if (u == 0x80) return 0x20AC;
  // Every other byte takes the next one with it, 0xFF too (GBKDecodeChar rejects that pair).
  uint32_t t = GetNext();
  if (t > 0xFF) return kFFFD;
  return GBKDecodeChar(uint8_t(u), uint8_t(t));
}

// ---- GB 18030 ----------------------------------------------------------------------------

htChar TBuffConvGB18030::NextChar() {
  uint32_t u = GetNext();
  if (u < 0x80) return ASCIIDecodeChar(uint8_t(u));
  if (u > 0xFF) return htChar(u);
  // 0x80 and 0xFF take the next byte with them like any other byte from 0x80 on.
  uint32_t t = GetNext();
  if (t > 0xFF) return kFFFD;
  if (InRange(t, 0x30, 0x39)) {
    if (!InRange(u, 0x81, 0x84)) return kFFFD;
    TBuffPointer afterSecond = FPos;
    uint32_t b3 = GetNext();
    uint32_t b4 = GetNext();
    if (!InRange(b3, 0x81, 0xFE) || !InRange(b4, 0x30, 0x39)) {
      FPos = afterSecond;
      return kFFFD;
    }
    uint32_t n = ((u - 0x81) * 10 + (t - 0x30)) * 1260 + (b3 - 0x81) * 10 + (b4 - 0x30);
    if (n >= 39420) return kFFFD;
    const ct::TGB18030Range* first = ct::GB18030Uni_ranges;
    const ct::TGB18030Range* last = first + ct::GB18030Uni_rangeCount;
    const ct::TGB18030Range* it = std::upper_bound(
        first, last, n, [](uint32_t v, const ct::TGB18030Range& r) { return v < r.First; });
    if (it == first) return kFFFD;
    --it;
    if (n > it->Last) return kFFFD;
    return htChar(it->Base + (n - it->First));
  }
  uint32_t code = (u << 8) | t;
  htChar c = kFFFD;
  if (code == 0xA2E3)
    c = 0x20AC;
  else if (code == 0xA8BF)
    c = 0x01F9;
  else if (InRange(code, 0xA989, 0xA995))
    c = ct::GB18030Ext_2uni_pagea9[code - 0xA989];
  else if (InRange(code, 0xFE40, 0xFEA0))
    c = ct::GB18030Ext_2uni_pagefe[code - 0xFE40];
  if (c != kFFFD) return c;
  return GBKDecodeChar(uint8_t(u), uint8_t(t));
}

// ---- UHC (949) ---------------------------------------------------------------------------

htChar TBuffConvHangeul949::NextChar() {
  uint32_t u = GetNext();
  if (u < 0x80 || u > 0xFF) return htChar(u);
  if (u == 0x80 || u == 0xFF) return kFFFD;
  uint32_t t = GetNext();
  if (t > 0xFF) return kFFFD;
  bool low = InRange(t, 0x41, 0x5A) || InRange(t, 0x61, 0x7A);
  if (u <= 0xA0) {
    if (low || InRange(t, 0x81, 0xFE)) return ct::UHC_1Table.Lookup(uint8_t(u), uint8_t(t));
    return kFFFD;
  }
  if (InRange(t, 0xA1, 0xFE)) {
    if (u == 0xFE) return htChar(PrivateUseStart + (t - 0xA1));
    if (u == 0xA2 && t == 0xE8) return kFFFD;
    return KSC5601DecodeChar(uint8_t(u - 0x80), uint8_t(t - 0x80));
  }
  // Extra Hangul syllables of rows 0xA1-0xC6 (0xC641-0xC652 are the last ones).
  if (u <= 0xC6 && (low || InRange(t, 0x81, 0xA0)))
    return ct::UHC_2Table.Lookup(uint8_t(u), uint8_t(t));
  return kFFFD;
}

// ---- EUC-JP ------------------------------------------------------------------------------

htChar TBuffConvEUC_JP::NextChar() {
  uint32_t u = GetNext();
  if (u < 0x80 || u > 0xFF) return htChar(u);
  // A trail byte below 0x80 is not part of the pair: it is read again as a character.
  auto trail = [this]() -> uint32_t {
    TBuffPointer save = FPos;
    uint32_t t = GetNext();
    if (t < 0x80) {
      FPos = save;
      return 0;
    }
    return t;
  };
  if (u == 0x8E) {
    uint32_t t = trail();
    return InRange(t, 0xA1, 0xDF) ? htChar(0xFF61 + (t - 0xA1)) : kFFFD;
  }
  if (u == 0x8F) {
    uint32_t b2 = trail();
    if (b2 == 0) return kFFFD;
    uint32_t b3 = trail();
    if (!InRange(b3, 0xA1, 0xFE)) return kFFFD;
    if (InRange(b2, 0xA1, 0xF4)) return JIS_X0212DecodeChar(uint8_t(b2 - 0x80), uint8_t(b3 - 0x80));
    if (InRange(b2, 0xF5, 0xFE)) return htChar(0xE3AC + (b2 - 0xF5) * 94 + (b3 - 0xA1));
    return kFFFD;
  }
  if (InRange(u, 0xA1, 0xFE)) {
    uint32_t t = trail();
    if (!InRange(t, 0xA1, 0xFE)) return kFFFD;
    if (u <= 0xF4) return JIS_X0208DecodeChar(uint8_t(u - 0x80), uint8_t(t - 0x80));
    return htChar(PrivateUseStart + (u - 0xF5) * 94 + (t - 0xA1));
  }
  return kFFFD;
}

// ---- ISO-2022-JP -------------------------------------------------------------------------

void TBuffConvISO2022JP::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  if (auto* s = dynamic_cast<const TBuffConvISO2022JP*>(&Source); s && s->ClassType() == ClassType())
    JPState = s->JPState;
  else
    JPState = JPS_ASCII;
}

uint64_t TBuffConvISO2022JP::SaveState() const { return uint64_t(JPState); }

void TBuffConvISO2022JP::RestoreState(uint64_t State) { JPState = TJPState(State); }

htChar TBuffConvISO2022JP::NextChar() {
  uint32_t b = GetNext();
  while (b == ESC) {
    if (UnitsLeft() < 2) break;
    TBuffPointer afterEsc = FPos;
    uint32_t c1 = GetNext();
    uint32_t c2 = GetNext();
    bool ok = true;
    if (c1 == '$') {
      if (c2 == '(') {
        uint32_t c3 = GetNext();
        if (c3 == 'C')
          JPState = JPS_KSC5601;
        else if (c3 == 'D')
          JPState = JPS_JISX0212;
        else
          ok = false;
      } else if (c2 == '@' || c2 == 'B') {
        JPState = JPS_JISX0208;
      } else if (c2 == 'A') {
        JPState = JPS_GB2312;
      } else {
        ok = false;
      }
    } else if (c1 == '(') {
      if (c2 == 'B')
        JPState = JPS_ASCII;
      else if (c2 == 'J')
        JPState = JPS_JISX0201ROMAN;
      else
        ok = false;
    } else if (c1 == '.') {
      if (c2 == 'A')
        JPState = JPS_8859_1;
      else if (c2 == 'F')
        JPState = JPS_8859_7;
      else
        ok = false;
    } else {
      ok = false;
    }
    if (!ok) {
      FPos = afterEsc;
      break;
    }
    b = GetNext();
  }
  if (b == 0) return 0;  // the end of the text in every state
  if (b > 0xFF) return htChar(b);
  switch (JPState) {
    case JPS_ASCII: return ASCIIDecodeChar(uint8_t(b));
    case JPS_JISX0201ROMAN: return JIS_X0201DecodeChar(uint8_t(b));
    case JPS_8859_1: return htChar(b);
    case JPS_8859_7: return ISO8859_7DecodeChar(uint8_t(b));
    default: break;
  }
  uint32_t c = GetNext();
  if (c > 0xFF) return kFFFD;
  switch (JPState) {
    case JPS_JISX0208: return JIS_X0208DecodeChar(uint8_t(b), uint8_t(c));
    case JPS_JISX0212: return JIS_X0212DecodeChar(uint8_t(b), uint8_t(c));
    case JPS_GB2312: return GB2312DecodeChar(uint8_t(b), uint8_t(c));
    case JPS_KSC5601: return KSC5601DecodeChar(uint8_t(b), uint8_t(c));
    default: return kFFFD;
  }
}

// ---- ISO-2022-KR -------------------------------------------------------------------------

void TBuffConvISO2022KR::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  if (auto* s = dynamic_cast<const TBuffConvISO2022KR*>(&Source); s && s->ClassType() == ClassType()) {
    KRState1 = s->KRState1;
    KRState2 = s->KRState2;
  } else {
    KRState1 = KRSTATE_ASCII;
    KRState2 = KRSTATE2_NONE;
  }
}

uint64_t TBuffConvISO2022KR::SaveState() const {
  return uint64_t(KRState1) | uint64_t(KRState2) << 8;
}

void TBuffConvISO2022KR::RestoreState(uint64_t State) {
  KRState1 = TKRState1(State & 0xFF);
  KRState2 = TKRState2((State >> 8) & 0xFF);
}

htChar TBuffConvISO2022KR::NextChar() {
  for (;;) {
    uint32_t b = GetNext();
    while (b == ESC) {
      if (UnitsLeft() < 2) break;
      TBuffPointer afterEsc = FPos;
      uint32_t c1 = GetNext(), c2 = GetNext(), c3 = GetNext();
      if (c1 == '$' && c2 == ')' && c3 == 'C') {
        KRState2 = STATE2_DESIGNATED_KSC5601;
        b = GetNext();
        continue;
      }
      FPos = afterEsc;
      break;
    }
    if (b == 0) return 0;
    if (b > 0xFF) return htChar(b);
    if (b == SO && KRState2 == STATE2_DESIGNATED_KSC5601) {
      KRState1 = KRSTATE_TWOBYTE;
      continue;
    }
    if (b == SI) {
      KRState1 = KRSTATE_ASCII;
      continue;
    }
    if (KRState1 == KRSTATE_TWOBYTE) {
      uint32_t c = GetNext();
      if (KRState2 != STATE2_DESIGNATED_KSC5601 || c > 0xFF) return kFFFD;
      return KSC5601DecodeChar(uint8_t(b), uint8_t(c));
    }
    if (b == 10 || b == 13) KRState2 = KRSTATE2_NONE;
    return ASCIIDecodeChar(uint8_t(b));
  }
}

// ---- ISO-2022-CN -------------------------------------------------------------------------

htChar TBuffConvISO2022CN::CNS11643_1DecodeChar(uint8_t Row, uint8_t Col) {
  return ct::CNS11643_1Table.Lookup(Row, Col);
}

htChar TBuffConvISO2022CN::CNS11643_2DecodeChar(uint8_t Row, uint8_t Col) {
  return ct::CNS11643_2Table.Lookup(Row, Col);
}

void TBuffConvISO2022CN::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  if (auto* s = dynamic_cast<const TBuffConvISO2022CN*>(&Source); s && s->ClassType() == ClassType()) {
    CNState1 = s->CNState1;
    CNState2 = s->CNState2;
    CNState3 = s->CNState3;
  } else {
    CNState1 = CNSTATE_ASCII;
    CNState2 = CNSTATE2_NONE;
    CNState3 = CNSTATE3_NONE;
  }
}

uint64_t TBuffConvISO2022CN::SaveState() const {
  return uint64_t(CNState1) | uint64_t(CNState2) << 8 | uint64_t(CNState3) << 16;
}

void TBuffConvISO2022CN::RestoreState(uint64_t State) {
  CNState1 = TCNState1(State & 0xFF);
  CNState2 = TCNState2((State >> 8) & 0xFF);
  CNState3 = TCNState3((State >> 16) & 0xFF);
}

htChar TBuffConvISO2022CN::NextChar() {
  for (;;) {
    uint32_t b = GetNext();
    while (b == ESC) {
      if (UnitsLeft() < 2) break;
      TBuffPointer afterEsc = FPos;
      uint32_t c1 = GetNext(), c2 = GetNext();
      bool ok = false;
      if (c1 == '$' && c2 == ')') {
        uint32_t c3 = GetNext();
        if (c3 == 'A') {
          CNState2 = STATE2_DESIGNATED_GB2312;
          ok = true;
        } else if (c3 == 'G') {
          CNState2 = STATE2_DESIGNATED_CNS11643_1;
          ok = true;
        }
      } else if (c1 == '$' && c2 == '*') {
        if (GetNext() == 'H') {
          CNState3 = STATE3_DESIGNATED_CNS11643_2;
          ok = true;
        }
      } else if (c1 == 'N') {
        // Single shift 2: the next two bytes are one plane 2 character.
        if (CNState3 == STATE3_DESIGNATED_CNS11643_2) {
          uint32_t c3 = GetNext();
          if (c2 > 0xFF || c3 > 0xFF) return kFFFD;
          return CNS11643_2DecodeChar(uint8_t(c2), uint8_t(c3));
        }
        FPos = afterEsc + UnitSize();  // the N is dropped, the ESC is a character
        return htChar(ESC);
      }
      if (!ok) {
        FPos = afterEsc;
        break;
      }
      b = GetNext();
    }
    if (b == 0) return 0;
    if (b > 0xFF) return htChar(b);
    if (b == SO && CNState2 != CNSTATE2_NONE) {
      CNState1 = CNSTATE_TWOBYTE;
      continue;
    }
    if (b == SI) {
      CNState1 = CNSTATE_ASCII;
      continue;
    }
    if (CNState1 == CNSTATE_TWOBYTE) {
      uint32_t c = GetNext();
      if (c > 0xFF) return kFFFD;
      if (CNState2 == STATE2_DESIGNATED_GB2312) return GB2312DecodeChar(uint8_t(b), uint8_t(c));
      if (CNState2 == STATE2_DESIGNATED_CNS11643_1)
        return CNS11643_1DecodeChar(uint8_t(b), uint8_t(c));
      return kFFFD;
    }
    if (b == 10 || b == 13) {
      CNState2 = CNSTATE2_NONE;
      CNState3 = CNSTATE3_NONE;
    }
    return ASCIIDecodeChar(uint8_t(b));
  }
}

}  // namespace pagivo
