/*
 * Turns raw text in many encodings into UTF-16 code units, one for each NextChar call. The
 * converters draw units from GetNext, where zero marks the end of the text and a value above 0xFF
 * is already a character. Multi-byte converters hand row and column, or lead and trail, to lookups
 * shared through TBuffBaseConverter. Those that look ahead save FPos and put it back when the unit
 * belongs to the next character. Maps and decoder pointers depend on FCodePage, so Assign rebuilds
 * them. UTF-7 and the ISO-2022 converters also keep shift state between calls, which SaveState
 * packs into one integer for RestoreState.
 */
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

// Result for input that does not decode. Lookups are also compared with it to see whether a cell
// is undefined, so a caller can try another mapping before giving up.
constexpr htChar kFFFD = 0xFFFD;
// The other failure value: the UTF-8 converter returns it for bad sequences, and
// ISO8859_7DecodeChar for two bytes.
constexpr htChar kFFFF = 0xFFFF;
constexpr uint32_t ESC = 0x1B, SO = 0x0E, SI = 0x0F;

// Both bounds are inclusive. The arguments widen to 32 bits, so a unit above 0xFF is compared at
// its full value and cannot wrap into a byte range.
inline bool InRange(uint32_t V, uint32_t Lo, uint32_t Hi) { return V >= Lo && V <= Hi; }

}  // namespace

// ---- shared decoding functions -----------------------------------------------------------

htChar TBuffBaseConverter::MultiByteToWideCharDecodeChar(uint8_t B) const {
  // Zero is answered without loading a table. For other bytes the platform table is fetched once
  // and kept in the mutable pointer, which stays tied to the code page it was fetched for until
  // someone clears it.
  if (B == 0) return 0;
  if (!FPlatformTable) FPlatformTable = SingleByteTable(FCodePage);
  return FPlatformTable[B];
}

htChar TBuffBaseConverter::GB2312DecodeChar(uint8_t Row, uint8_t Col) {
  return ct::GB2312Table.Lookup(Row, Col);
}

// Takes the raw lead and trail bytes, unlike the row and column functions, which want the values
// with 0x80 already subtracted. The checks go from specific to general, and their order decides
// which mapping wins.
htChar TBuffBaseConverter::GBKDecodeChar(uint8_t Lead, uint8_t Trail) {
  if (!(InRange(Trail, 0x40, 0x7E) || InRange(Trail, 0x80, 0xFE))) return kFFFD;
  if (InRange(Lead, 0x81, 0xA0)) return ct::GBKE_1Table.Lookup(Lead, Trail);
  if (!InRange(Lead, 0xA1, 0xFE)) return kFFFD;
  uint32_t Code = (uint32_t(Lead) << 8) | Trail;
  // These two cells and the small Roman numerals below are settled before the GB 2312 lookup, so
  // whatever that table holds for them is not used. For example 0xA2A3 gives 0x2170 + 2 = U+2172.
  if (Code == 0xA1A4) return 0x00B7;
  if (Code == 0xA1AA) return 0x2014;
  if (InRange(Code, 0xA2A1, 0xA2AA)) return htChar(0x2170 + (Code - 0xA2A1));
  if (Trail >= 0xA1) {
    htChar C = GB2312DecodeChar(Lead - 0x80, Trail - 0x80);
    if (C != kFFFD) return C;
    // The user-defined rows, in the private use area.
    if (InRange(Lead, 0xAA, 0xAF)) return htChar(PrivateUseStart + (Lead - 0xAA) * 94 + (Trail - 0xA1));
    // Continues the private use area where the block above stops: 0xAFFE is 0xE000 + 5 * 94 + 93 =
    // U+E233, so 0xF8A1 starts at U+E234. Seven rows of 94 end at U+E4C5, just before the 0xE4C6
    // used further down.
    if (InRange(Lead, 0xF8, 0xFE)) return htChar(0xE234 + (Lead - 0xF8) * 94 + (Trail - 0xA1));
    // Vertical forms and the other cells GB 2312 leaves undefined.
    const uint32_t* First = ct::GBKPatches;
    const uint32_t* Last = ct::GBKPatches + ct::GBKPatchCount;
    // Each patch holds the code in its upper 16 bits and the character in the lower 16, and the
    // array must be sorted ascending. Searching for the code with a zero lower half lands on the
    // first entry of that code whatever its character, so the upper half still has to be compared.
    const uint32_t* It = std::lower_bound(First, Last, Code << 16);
    if (It != Last && (*It >> 16) == Code) return htChar(*It & 0xFFFF);
    return kFFFD;
  }
  // Trails 0x40-0xA0: user-defined in rows 0xA1-0xA7, GBK/4 from row 0xA8.
  if (Lead <= 0xA7)
    return htChar(0xE4C6 + (Lead - 0xA1) * 96 + (Trail - 0x40) - (Trail > 0x7F ? 1 : 0));
  // Only leads from 0xA8 with trails below 0xA1 get this far.
  return ct::GBKE_2Table.Lookup(Lead, Trail);
}

// ASCII except for the yen sign at 0x5C and the overline at 0x7E. The half-width katakana run from
// 0xA1 = U+FF61 to 0xDF = U+FF9F.
htChar TBuffBaseConverter::JIS_X0201DecodeChar(uint8_t B) {
  if (B == 0x5C) return 0x00A5;
  if (B == 0x7E) return 0x203E;
  if (InRange(B, 0xA1, 0xDF)) return htChar(0xFF61 + (B - 0xA1));
  if (B < 0x80) return B;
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

// The Cyrillic letters lie at a fixed distance: 0xA1 + 0x360 = U+0401. The numero and section
// signs sit inside that run and would come out as U+0450 and U+045D, so they are picked out before
// the addition.
htChar TBuffBaseConverter::ISO8859_5DecodeChar(uint8_t B) {
  if (B <= 0xA0 || B == 0xAD) return B;
  if (B == 0xF0) return 0x2116;
  if (B == 0xFD) return 0x00A7;
  return htChar(B + 0x360);
}

// Defined bytes are listed and everything else is rejected, since the part has gaps. The offset
// puts 0xC1 at U+0621, the first Arabic letter.
htChar TBuffBaseConverter::ISO8859_6DecodeChar(uint8_t B) {
  if (B <= 0xA0 || B == 0xA4 || B == 0xAD) return B;
  if (B == 0xAC || B == 0xBB || B == 0xBF || InRange(B, 0xC1, 0xDA) || InRange(B, 0xE0, 0xF2))
    return htChar(B + 0x560);
  return kFFFD;
}

// Bytes shared with Latin-1 and the special punctuation must be handled before the final offset,
// which fits the Greek block: 0xC1 + 0x2D0 = U+0391, capital alpha. The two bytes tested last give
// U+FFFF rather than the U+FFFD of the neighbouring functions.
htChar TBuffBaseConverter::ISO8859_7DecodeChar(uint8_t B) {
  if (B <= 0xA0 || B == 0xA3 || InRange(B, 0xA6, 0xA9) || InRange(B, 0xAB, 0xAD) ||
      InRange(B, 0xB0, 0xB3) || B == 0xB7 || B == 0xBB || B == 0xBD)
    return B;
  if (B == 0xA1) return 0x2018;
  if (B == 0xA2) return 0x2019;
  if (B == 0xAF) return 0x2015;
  if (B == 0xD2 || B == 0xFF) return kFFFF;
  return htChar(B + 0x2D0);
}

// Undefined bytes are refused first because the last line returns whatever is left unchanged, as
// Latin-1. The Hebrew letters run from 0xE0 + 0x4F0 = U+05D0 to 0xFA = U+05EA.
htChar TBuffBaseConverter::ISO8859_8DecodeChar(uint8_t B) {
  if (B == 0xA1 || InRange(B, 0xBF, 0xDE) || B >= 0xFB) return kFFFD;
  if (B == 0xAA) return 0x00D7;
  if (B == 0xAF) return 0x203E;
  if (B == 0xBA) return 0x00F7;
  if (B == 0xDF) return 0x2017;
  if (InRange(B, 0xE0, 0xFA)) return htChar(B + 0x4F0);
  return B;
}

// Latin-1 with six Icelandic letters replaced by Turkish ones; every other byte is its own code
// point.
htChar TBuffBaseConverter::ISO8859_9DecodeChar(uint8_t B) {
  switch (B) {
    case 0xD0: return 0x011E;
    case 0xDD: return 0x0130;
    case 0xDE: return 0x015E;
    case 0xF0: return 0x011F;
    case 0xFD: return 0x0131;
    case 0xFE: return 0x015F;
    default: return B;
  }
}

// Thai at a fixed distance, 0xA1 + 0xD60 = U+0E01. The gap from 0xDB to 0xDE and the bytes from
// 0xFC on have no character.
htChar TBuffBaseConverter::ISO8859_11DecodeChar(uint8_t B) {
  if (B <= 0xA0) return B;
  if (InRange(B, 0xA1, 0xDA) || InRange(B, 0xDF, 0xFB)) return htChar(B + 0xD60);
  return kFFFD;
}

htChar TBuffBaseConverter::ISO8859_15DecodeChar(uint8_t B) {
  switch (B) {
    case 0xA4: return 0x20AC;
    case 0xA6: return 0x0160;
    case 0xA8: return 0x0161;
    case 0xB4: return 0x017D;
    case 0xB8: return 0x017E;
    case 0xBC: return 0x0152;
    case 0xBD: return 0x0153;
    case 0xBE: return 0x0178;
    default: return B;
  }
}

// Code page 850 with the euro sign at 0xD5. The map begins at byte 0x80, hence the subtraction in
// the index.
htChar TBuffBaseConverter::Latin1EuroDecodeChar(uint8_t B) {
  if (B < 0x80) return B;
  if (B == 0xD5) return 0x20AC;
  return ct::CP850Map[B - 0x80];
}

htChar TBuffBaseConverter::CP922EstonianDecodeChar(uint8_t B) {
  switch (B) {
    case 0xAF: return 0x203E;
    case 0xD0: return 0x0160;
    case 0xDE: return 0x017D;
    case 0xF0: return 0x0161;
    case 0xFE: return 0x017E;
    default: return B;
  }
}

// ---- UTF-7 -------------------------------------------------------------------------------

namespace {

// Returns 0 to 63 for a base64 digit and -1 for anything else, including zero and units above
// 0xFF, so the end of the data also ends a run.
int Base64Value(uint32_t U) {
  if (InRange(U, 'A', 'Z')) return int(U - 'A');
  if (InRange(U, 'a', 'z')) return int(U - 'a' + 26);
  if (InRange(U, '0', '9')) return int(U - '0' + 52);
  if (U == '+') return 62;
  if (U == '/') return 63;
  return -1;
}

// Characters that may stand for themselves outside a base64 run. The plus sign is absent because
// it opens a run; backslash and tilde can only be written encoded.
bool Utf7Direct(uint32_t U) {
  return U == 9 || U == 10 || U == 13 || (InRange(U, 0x20, 0x7E) && U != '+' && U != '\\' &&
                                          U != '~');
}

}  // namespace

void TBuffConvUTF7::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  // A half-read run means something only to the same class. The ClassType comparison is needed as
  // well, because the cast alone would also accept a descendant. Any other source leaves this
  // converter outside a run.
  if (auto* S = dynamic_cast<const TBuffConvUTF7*>(&Source); S && S->ClassType() == ClassType()) {
    InRun = S->InRun;
    Bits = S->Bits;
    NBits = S->NBits;
    PendingHigh = S->PendingHigh;
  } else {
    InRun = false;
    Bits = 0;
    NBits = 0;
    PendingHigh = false;
  }
}

// Bit 0 holds InRun, bit 1 PendingHigh, bits 8-15 NBits and the upper half Bits. Inside a run with
// 12 bits of value 10 carried over, the result is 0x0000000A00000C01. RestoreState must use the
// same layout.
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

// Loops because a single character may need several digits, and because opening or closing a run
// yields no character itself. Tracing "+AKM-": the digits 0, 10 and 12 make 18 bits of value 652;
// shifting out the 2 spare bits leaves 163, the pound sign U+00A3, and the hyphen then closes the
// run silently.
htChar TBuffConvUTF7::NextChar() {
  for (;;) {
    if (!InRun) {
      uint32_t U = GetNext();
      if (U == 0) return 0;
      if (U > 0xFF) return htChar(U);
      if (U == '+') {
        // A plus directly followed by a hyphen is a literal plus. Otherwise the peeked unit is the
        // first digit of the run and has to be read again, so the position goes back.
        TBuffPointer Save = FPos;
        if (GetNext() == '-') return '+';
        FPos = Save;
        InRun = true;
        Bits = 0;
        NBits = 0;
        PendingHigh = false;
        continue;
      }
      return Utf7Direct(U) ? htChar(U) : kFFFD;
    }
    TBuffPointer Save = FPos;
    uint32_t U = GetNext();
    int V = Base64Value(U);
    if (V >= 0) {
      // At most 15 bits wait here before 6 more arrive, so the 22 bits kept by the mask cannot
      // lose any that are still needed.
      Bits = ((Bits << 6) | uint32_t(V)) & 0x3FFFFF;
      NBits += 6;
      if (NBits < 16) continue;
      NBits -= 16;
      htChar Unit = htChar((Bits >> NBits) & 0xFFFF);
      // Keeps only the bits below the unit just taken; they are the top of the next one.
      Bits &= (1u << NBits) - 1;
      // The unit after a high surrogate is swallowed whatever its value, so a surrogate pair comes
      // out as one U+FFFD and not two.
      if (PendingHigh) {
        PendingHigh = false;
        return kFFFD;  // a character beyond the Basic Multilingual Plane
      }
      if (IsHighSurrogate(Unit)) {
        PendingHigh = true;
        continue;
      }
      return Unit;
    }
    // Any other character ends the run.
    bool Unfinished = PendingHigh || NBits >= 6 || Bits != 0;
    InRun = false;
    Bits = 0;
    NBits = 0;
    PendingHigh = false;
    if (U != '-') FPos = Save;  // read again outside the run; a closing '-' is dropped
    if (Unfinished) return kFFFD;
  }
}

// ---- UTF-8 -------------------------------------------------------------------------------

htChar TBuffConvUTF8::NextChar() {
  // The lead byte gives the number of trail bytes N and the first bits of V; each trail byte adds
  // six more. For E2 82 AC, V goes from 2 to 0x82 to 0x20AC, the euro sign.
  uint32_t B = GetNext();
  if (B < 0x80 || B > 0xFF) return htChar(B);
  int N;
  uint32_t V;
  // A trail byte without a lead, or 0xFE and 0xFF, is consumed alone, so decoding resumes at the
  // very next byte.
  if (B < 0xC0 || B >= 0xFE) return kFFFF;
  if (B < 0xE0) {
    N = 1;
    V = B & 0x1F;
  } else if (B < 0xF0) {
    N = 2;
    V = B & 0x0F;
  } else if (B < 0xF8) {
    N = 3;
    V = B & 0x07;
  } else if (B < 0xFC) {
    N = 4;
    V = B & 0x03;
  } else {
    N = 5;
    V = B & 0x01;
  }
  // After a wrong trail byte, decoding restarts right behind the lead. Trail bytes already
  // accepted are therefore read again, and each then yields its own U+FFFF.
  TBuffPointer AfterLead = FPos;
  for (int I = 0; I < N; ++I) {
    if (FPos >= FEnd) return 0;  // the data ends inside the sequence
    uint32_t C = GetNext();
    if (C < 0x80 || C > 0xBF) {
      FPos = AfterLead;  // the wrong byte starts the next character
      return kFFFF;
    }
    V = (V << 6) | (C & 0x3F);
  }
  // Sequences for larger characters are still read to their end, so such a character gives a
  // single U+FFFF instead of one for each byte.
  return V > 0xFFFF ? kFFFF : htChar(V);
}

// ---- table-driven single-byte converters -------------------------------------------------

namespace {

// Each table starts at byte 0x80 and must hold 128 entries, because TBuffConvHighMap copies that
// many. A null result makes the caller fall back to the platform's table.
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

// Same contract as HighMapFor, but these tables start at byte 0xA0 and need 96 entries.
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
  // Rebuilt after the base part is assigned, so the map matches the FCodePage in force from then
  // on. The same order holds in the other Assign methods that rebuild a map or decoder.
  UpdateMap();
}

void TBuffConvSingleByteMap::UpdateMap() {
  const htChar* Map = FCodePage == 29001 ? ct::CP29001 : SingleByteTable(FCodePage);
  std::memcpy(FMap, Map, sizeof FMap);
}

void TBuffConvHighMap::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  UpdateMap();
}

void TBuffConvHighMap::UpdateMap() {
  const htChar* Map = HighMapFor(FCodePage);
  // The platform table covers all 256 bytes, so the copy starts at its entry for 0x80 to line up
  // with FMap[0].
  if (!Map) Map = SingleByteTable(FCodePage) + 0x80;
  std::memcpy(FMap, Map, sizeof FMap);
}

void TBuffConvIsoMap::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  UpdateMap();
}

void TBuffConvIsoMap::UpdateMap() {
  const htChar* Map = IsoMapFor(FCodePage);
  // Skips to the entry for 0xA0, the first byte this map covers.
  if (!Map) Map = SingleByteTable(FCodePage) + 0xA0;
  std::memcpy(FMap, Map, sizeof FMap);
}

// ---- TBuffConvSingleByte -----------------------------------------------------------------

void TBuffConvSingleByte::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  UpdateDecoder();
}

void TBuffConvSingleByte::UpdateDecoder() {
  // Clears the table of the former code page. MultiByteToWideCharDecodeChar loads a table only
  // when the pointer is null, so a stale one would keep decoding the old code page.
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
      // Exactly one source is set after this method: a decoding function, or the platform table
      // when there is none. NextChar relies on that and does not check the table pointer.
      FDecoder = nullptr;
      FPlatformTable = SingleByteTable(FCodePage);
      break;
  }
}

htChar TBuffConvSingleByte::NextChar() {
  uint32_t U = GetNext();
  if (U == 0 || U > 0xFF) return htChar(U);
  return FDecoder ? FDecoder(uint8_t(U)) : FPlatformTable[U];
}

// ---- EUC-CN and EUC-KR -------------------------------------------------------------------

void TBuffConvDoubleByte::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  UpdateDecoder();
}

void TBuffConvDoubleByte::UpdateDecoder() {
  // Only 51949 selects the Korean table; any other code page is decoded as GB 2312.
  FDecoder = FCodePage == 51949 ? &KSC5601DecodeChar : &GB2312DecodeChar;
}

// A byte that cannot be a lead is consumed alone. Otherwise subtracting 0x80 turns the EUC bytes
// into row and column, so 0xB0 0xA1 looks up row 0x30, column 0x21.
htChar TBuffConvDoubleByte::NextChar() {
  uint32_t U = GetNext();
  if (U <= 0x80 || U > 0xFF) return htChar(U);
  if (!InRange(U, 0xA1, 0xFE)) return kFFFD;
  uint32_t T = GetNext();
  if (T > 0xFF) return kFFFD;
  return FDecoder(uint8_t(U - 0x80), uint8_t(T - 0x80));
}

// ---- Shift_JIS (932) ---------------------------------------------------------------------

htChar TBuffConvShiftJis932::NextChar() {
  uint32_t U = GetNext();
  if (U < 0x80 || U > 0xFF) return htChar(U);
  if (InRange(U, 0xA1, 0xDF)) return htChar(0xFF61 + (U - 0xA1));
  // These bytes start no pair and pass through with their own value, without touching the next
  // byte.
  if (U == 0x80 || U == 0xA0 || U >= 0xFD) return htChar(U);
  uint32_t T = GetNext();
  bool TrailOk = InRange(T, 0x40, 0x7E) || InRange(T, 0x80, 0xFC);
  if (TrailOk) {
    if (InRange(U, 0x81, 0x86) || InRange(U, 0x88, 0x9F) || InRange(U, 0xE0, 0xEA)) {
      // Each lead byte covers two rows of JIS X 0208, and trails from 0x9F on belong to the
      // second. For 0x82 0xA0 the row is 1 * 2 + 0x21 = 0x23, raised to 0x24, and the column is
      // 0xA0 - 0x7E = 0x22, hiragana U+3042. Leads from 0xE0 use another base because the katakana
      // bytes interrupt the lead range.
      uint32_t Row = (U < 0xA0 ? (U - 0x81) : (U - 0xC1)) * 2 + 0x21;
      uint32_t Col;
      if (T >= 0x9F) {
        ++Row;
        Col = T - 0x7E;
      } else {
        // Trail 0x7F is not used, so trails from 0x80 subtract one more: 0x7E gives column 0x5F
        // and 0x80 gives 0x60.
        Col = T - (T >= 0x80 ? 0x20 : 0x1F);
      }
      // Named through its class because this converter descends directly from TBuffConverter and
      // does not inherit the shared functions.
      htChar C = TBuffBaseConverter::JIS_X0208DecodeChar(uint8_t(Row), uint8_t(Col));
      if (C != kFFFD) return C;
    } else if (U == 0x87 || U == 0xED || U == 0xEE || InRange(U, 0xFA, 0xFC)) {
      htChar C = ct::CP932ETable.Lookup(uint8_t(U), uint8_t(T));
      if (C != kFFFD) return C;
    } else if (InRange(U, 0xF0, 0xF9)) {
      // A lead has 188 user-defined cells: 63 for trails 0x40-0x7E and 125 for 0x80-0xFC. The
      // second part therefore starts 63 = 0x3F further on, at U+E03F.
      if (T <= 0x7E) return htChar(PrivateUseStart + (U - 0xF0) * 188 + (T - 0x40));
      return htChar(0xE03F + (U - 0xF0) * 188 + (T - 0x80));
    }
  }
  return htChar(U);  // a pair that does not decode: the lead byte's value
}

// ---- Big5 (950) --------------------------------------------------------------------------

htChar TBuffConvBig5CP950::NextChar() {
  uint32_t U = GetNext();
  if (U < 0x80 || U > 0xFF) return htChar(U);
  // Such a byte is rejected alone and the following one starts a new character, whereas a bad
  // trail after a valid lead is consumed with it.
  if (U <= 0xA0 || U >= 0xFA) return kFFFD;
  uint32_t T = GetNext();
  if (!(InRange(T, 0x40, 0x7E) || InRange(T, 0xA1, 0xFE))) return kFFFD;
  uint32_t Code = (U << 8) | T;
  // Checked before the table so that the euro sign wins over whatever the table holds for this
  // cell.
  if (Code == 0xA3E1) return 0x20AC;
  return ct::BIG5Table.Lookup(uint8_t(U), uint8_t(T));
}

// ---- GBK (936) ---------------------------------------------------------------------------

htChar TBuffConvIBM936::NextChar() {
  uint32_t U = GetNext();
  if (U < 0x80 || U > 0xFF) return htChar(U);
  // 0x80 is a complete character here, the euro sign, and must be handled before a trail byte is
  // taken.
  if (U == 0x80) return 0x20AC;
  // Every other byte takes the next one with it, 0xFF too (GBKDecodeChar rejects that pair).
  uint32_t T = GetNext();
  if (T > 0xFF) return kFFFD;
  return GBKDecodeChar(uint8_t(U), uint8_t(T));
}

// ---- GB 18030 ----------------------------------------------------------------------------

htChar TBuffConvGB18030::NextChar() {
  uint32_t U = GetNext();
  if (U < 0x80) return ASCIIDecodeChar(uint8_t(U));
  if (U > 0xFF) return htChar(U);
  // 0x80 and 0xFF take the next byte with them like any other byte from 0x80 on.
  uint32_t T = GetNext();
  if (T > 0xFF) return kFFFD;
  // A digit as second byte marks the four-byte form, since two-byte trails start at 0x40.
  if (InRange(T, 0x30, 0x39)) {
    if (!InRange(U, 0x81, 0x84)) return kFFFD;
    TBuffPointer AfterSecond = FPos;
    uint32_t B3 = GetNext();
    uint32_t B4 = GetNext();
    if (!InRange(B3, 0x81, 0xFE) || !InRange(B4, 0x30, 0x39)) {
      // Only the first two bytes are given up; the third and fourth are read again as the start of
      // new characters.
      FPos = AfterSecond;
      return kFFFD;
    }
    // Numbers the four-byte codes consecutively: the fourth byte has 10 values, the third 126, and
    // 126 * 10 = 1260. 81 30 81 30 is 0 and 84 31 A4 39 is 31 * 1260 + 35 * 10 + 9 = 39419, the
    // last one accepted.
    uint32_t N = ((U - 0x81) * 10 + (T - 0x30)) * 1260 + (B3 - 0x81) * 10 + (B4 - 0x30);
    if (N >= 39420) return kFFFD;
    const ct::TGB18030Range* First = ct::GB18030Uni_ranges;
    const ct::TGB18030Range* Last = First + ct::GB18030Uni_rangeCount;
    // The ranges must be sorted by First. The search finds the first range starting after N, so
    // the one before it is the only candidate. If N lies beyond that range's Last, it falls into a
    // gap between ranges.
    const ct::TGB18030Range* It = std::upper_bound(
        First, Last, N, [](uint32_t V, const ct::TGB18030Range& R) { return V < R.First; });
    if (It == First) return kFFFD;
    --It;
    if (N > It->Last) return kFFFD;
    return htChar(It->Base + (N - It->First));
  }
  uint32_t Code = (U << 8) | T;
  // Cells where GB 18030 differs from or extends GBK are tried first. U+FFFD left here means no
  // override, or a blank cell in an extension table, and GBKDecodeChar then decides.
  htChar C = kFFFD;
  if (Code == 0xA2E3)
    C = 0x20AC;
  else if (Code == 0xA8BF)
    C = 0x01F9;
  else if (InRange(Code, 0xA989, 0xA995))
    C = ct::GB18030Ext_2uni_pagea9[Code - 0xA989];
  else if (InRange(Code, 0xFE40, 0xFEA0))
    C = ct::GB18030Ext_2uni_pagefe[Code - 0xFE40];
  if (C != kFFFD) return C;
  return GBKDecodeChar(uint8_t(U), uint8_t(T));
}

// ---- UHC (949) ---------------------------------------------------------------------------

htChar TBuffConvHangeul949::NextChar() {
  uint32_t U = GetNext();
  if (U < 0x80 || U > 0xFF) return htChar(U);
  if (U == 0x80 || U == 0xFF) return kFFFD;
  uint32_t T = GetNext();
  if (T > 0xFF) return kFFFD;
  // Letter trails exist only in the extended Hangul areas, so the flag serves both the leads up to
  // 0xA0 and the later ones up to 0xC6.
  bool Low = InRange(T, 0x41, 0x5A) || InRange(T, 0x61, 0x7A);
  if (U <= 0xA0) {
    if (Low || InRange(T, 0x81, 0xFE)) return ct::UHC_1Table.Lookup(uint8_t(U), uint8_t(T));
    return kFFFD;
  }
  if (InRange(T, 0xA1, 0xFE)) {
    if (U == 0xFE) return htChar(PrivateUseStart + (T - 0xA1));
    // Refused before the lookup, so the table's content for this one cell does not matter.
    if (U == 0xA2 && T == 0xE8) return kFFFD;
    return KSC5601DecodeChar(uint8_t(U - 0x80), uint8_t(T - 0x80));
  }
  // Extra Hangul syllables of rows 0xA1-0xC6 (0xC641-0xC652 are the last ones).
  if (U <= 0xC6 && (Low || InRange(T, 0x81, 0xA0)))
    return ct::UHC_2Table.Lookup(uint8_t(U), uint8_t(T));
  return kFFFD;
}

// ---- EUC-JP ------------------------------------------------------------------------------

htChar TBuffConvEUC_JP::NextChar() {
  uint32_t U = GetNext();
  if (U < 0x80 || U > 0xFF) return htChar(U);
  // A trail byte below 0x80 is not part of the pair: it is read again as a character.
  auto Trail = [this]() -> uint32_t {
    TBuffPointer Save = FPos;
    uint32_t T = GetNext();
    if (T < 0x80) {
      FPos = Save;
      return 0;
    }
    return T;
  };
  // 0x8E introduces a single half-width katakana byte, with the same offset as in
  // JIS_X0201DecodeChar.
  if (U == 0x8E) {
    uint32_t T = Trail();
    return InRange(T, 0xA1, 0xDF) ? htChar(0xFF61 + (T - 0xA1)) : kFFFD;
  }
  if (U == 0x8F) {
    uint32_t B2 = Trail();
    // Zero means the second byte was put back. Stopping here keeps the third read from taking that
    // same byte as part of this character.
    if (B2 == 0) return kFFFD;
    uint32_t B3 = Trail();
    if (!InRange(B3, 0xA1, 0xFE)) return kFFFD;
    if (InRange(B2, 0xA1, 0xF4)) return JIS_X0212DecodeChar(uint8_t(B2 - 0x80), uint8_t(B3 - 0x80));
    // The user-defined rows of this set follow those of the two-byte set below: 10 rows of 94
    // cells are 940 = 0x3AC, so they start at U+E3AC.
    if (InRange(B2, 0xF5, 0xFE)) return htChar(0xE3AC + (B2 - 0xF5) * 94 + (B3 - 0xA1));
    return kFFFD;
  }
  if (InRange(U, 0xA1, 0xFE)) {
    uint32_t T = Trail();
    if (!InRange(T, 0xA1, 0xFE)) return kFFFD;
    if (U <= 0xF4) return JIS_X0208DecodeChar(uint8_t(U - 0x80), uint8_t(T - 0x80));
    return htChar(PrivateUseStart + (U - 0xF5) * 94 + (T - 0xA1));
  }
  return kFFFD;
}

// ---- ISO-2022-JP -------------------------------------------------------------------------

void TBuffConvISO2022JP::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  // The character set in force is taken over only from a converter of the same class; otherwise
  // decoding starts in ASCII.
  if (auto* S = dynamic_cast<const TBuffConvISO2022JP*>(&Source); S && S->ClassType() == ClassType())
    JPState = S->JPState;
  else
    JPState = JPS_ASCII;
}

uint64_t TBuffConvISO2022JP::SaveState() const { return uint64_t(JPState); }

void TBuffConvISO2022JP::RestoreState(uint64_t State) { JPState = TJPState(State); }

htChar TBuffConvISO2022JP::NextChar() {
  uint32_t B = GetNext();
  // Escape sequences may follow one another directly, so all of them are used up before a
  // character is decoded. JPState changes only when a sequence is recognised and stays in force
  // across calls.
  while (B == ESC) {
    // Too little is left for a sequence, so the ESC itself goes on to be decoded as an ordinary
    // byte.
    if (UnitsLeft() < 2) break;
    TBuffPointer AfterEsc = FPos;
    uint32_t C1 = GetNext();
    uint32_t C2 = GetNext();
    bool Ok = true;
    if (C1 == '$') {
      if (C2 == '(') {
        uint32_t C3 = GetNext();
        if (C3 == 'C')
          JPState = JPS_KSC5601;
        else if (C3 == 'D')
          JPState = JPS_JISX0212;
        else
          Ok = false;
      } else if (C2 == '@' || C2 == 'B') {
        JPState = JPS_JISX0208;
      } else if (C2 == 'A') {
        JPState = JPS_GB2312;
      } else {
        Ok = false;
      }
    } else if (C1 == '(') {
      if (C2 == 'B')
        JPState = JPS_ASCII;
      else if (C2 == 'J')
        JPState = JPS_JISX0201ROMAN;
      else
        Ok = false;
    } else if (C1 == '.') {
      if (C2 == 'A')
        JPState = JPS_8859_1;
      else if (C2 == 'F')
        JPState = JPS_8859_7;
      else
        Ok = false;
    } else {
      Ok = false;
    }
    if (!Ok) {
      // Everything read after the ESC is given back, including the third byte of the longer form,
      // and the ESC is decoded under the current state.
      FPos = AfterEsc;
      break;
    }
    B = GetNext();
  }
  if (B == 0) return 0;  // the end of the text in every state
  if (B > 0xFF) return htChar(B);
  switch (JPState) {
    case JPS_ASCII: return ASCIIDecodeChar(uint8_t(B));
    case JPS_JISX0201ROMAN: return JIS_X0201DecodeChar(uint8_t(B));
    case JPS_8859_1: return htChar(B);
    case JPS_8859_7: return ISO8859_7DecodeChar(uint8_t(B));
    default: break;
  }
  // The remaining states use two bytes per character. These are 7-bit codes already, so they serve
  // as row and column without subtracting 0x80: after ESC $ B, the bytes 0x24 0x22 give U+3042.
  uint32_t C = GetNext();
  if (C > 0xFF) return kFFFD;
  switch (JPState) {
    case JPS_JISX0208: return JIS_X0208DecodeChar(uint8_t(B), uint8_t(C));
    case JPS_JISX0212: return JIS_X0212DecodeChar(uint8_t(B), uint8_t(C));
    case JPS_GB2312: return GB2312DecodeChar(uint8_t(B), uint8_t(C));
    case JPS_KSC5601: return KSC5601DecodeChar(uint8_t(B), uint8_t(C));
    default: return kFFFD;
  }
}

// ---- ISO-2022-KR -------------------------------------------------------------------------

void TBuffConvISO2022KR::Assign(const TBuffConverter& Source) {
  TBuffConverter::Assign(Source);
  if (auto* S = dynamic_cast<const TBuffConvISO2022KR*>(&Source); S && S->ClassType() == ClassType()) {
    KRState1 = S->KRState1;
    KRState2 = S->KRState2;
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

// Two states work together: KRState2 records that ESC $ ) C has named the Korean set, and KRState1
// whether SO has switched to it. Designations and shifts yield no character, so the loop goes on
// until one is found.
htChar TBuffConvISO2022KR::NextChar() {
  for (;;) {
    uint32_t B = GetNext();
    while (B == ESC) {
      if (UnitsLeft() < 2) break;
      TBuffPointer AfterEsc = FPos;
      uint32_t C1 = GetNext(), C2 = GetNext(), C3 = GetNext();
      if (C1 == '$' && C2 == ')' && C3 == 'C') {
        KRState2 = STATE2_DESIGNATED_KSC5601;
        B = GetNext();
        continue;
      }
      FPos = AfterEsc;
      break;
    }
    if (B == 0) return 0;
    if (B > 0xFF) return htChar(B);
    // SO switches only after a designation; without one it is treated like any other byte.
    if (B == SO && KRState2 == STATE2_DESIGNATED_KSC5601) {
      KRState1 = KRSTATE_TWOBYTE;
      continue;
    }
    if (B == SI) {
      KRState1 = KRSTATE_ASCII;
      continue;
    }
    if (KRState1 == KRSTATE_TWOBYTE) {
      uint32_t C = GetNext();
      if (KRState2 != STATE2_DESIGNATED_KSC5601 || C > 0xFF) return kFFFD;
      return KSC5601DecodeChar(uint8_t(B), uint8_t(C));
    }
    if (B == 10 || B == 13) KRState2 = KRSTATE2_NONE;
    return ASCIIDecodeChar(uint8_t(B));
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
  if (auto* S = dynamic_cast<const TBuffConvISO2022CN*>(&Source); S && S->ClassType() == ClassType()) {
    CNState1 = S->CNState1;
    CNState2 = S->CNState2;
    CNState3 = S->CNState3;
  } else {
    CNState1 = CNSTATE_ASCII;
    CNState2 = CNSTATE2_NONE;
    CNState3 = CNSTATE3_NONE;
  }
}

// One byte for each of the three states, in the order RestoreState takes them apart.
uint64_t TBuffConvISO2022CN::SaveState() const {
  return uint64_t(CNState1) | uint64_t(CNState2) << 8 | uint64_t(CNState3) << 16;
}

void TBuffConvISO2022CN::RestoreState(uint64_t State) {
  CNState1 = TCNState1(State & 0xFF);
  CNState2 = TCNState2((State >> 8) & 0xFF);
  CNState3 = TCNState3((State >> 16) & 0xFF);
}

// CNState2 names the set that SO switches to, while CNState3 names the one reached by ESC N for a
// single character. CNState1 tells whether SO is in force, and a single shift leaves it alone.
htChar TBuffConvISO2022CN::NextChar() {
  for (;;) {
    uint32_t B = GetNext();
    while (B == ESC) {
      if (UnitsLeft() < 2) break;
      TBuffPointer AfterEsc = FPos;
      uint32_t C1 = GetNext(), C2 = GetNext();
      bool Ok = false;
      if (C1 == '$' && C2 == ')') {
        uint32_t C3 = GetNext();
        if (C3 == 'A') {
          CNState2 = STATE2_DESIGNATED_GB2312;
          Ok = true;
        } else if (C3 == 'G') {
          CNState2 = STATE2_DESIGNATED_CNS11643_1;
          Ok = true;
        }
      } else if (C1 == '$' && C2 == '*') {
        if (GetNext() == 'H') {
          CNState3 = STATE3_DESIGNATED_CNS11643_2;
          Ok = true;
        }
      } else if (C1 == 'N') {
        // Single shift 2: the next two bytes are one plane 2 character.
        if (CNState3 == STATE3_DESIGNATED_CNS11643_2) {
          uint32_t C3 = GetNext();
          // C2 was read along with the N and is already the first byte of the character, so only
          // one more has to be fetched.
          if (C2 > 0xFF || C3 > 0xFF) return kFFFD;
          return CNS11643_2DecodeChar(uint8_t(C2), uint8_t(C3));
        }
        FPos = AfterEsc + UnitSize();  // the N is dropped, the ESC is a character
        return htChar(ESC);
      }
      if (!Ok) {
        FPos = AfterEsc;
        break;
      }
      B = GetNext();
    }
    if (B == 0) return 0;
    if (B > 0xFF) return htChar(B);
    // Without a designated set SO has nothing to switch to and falls through as an ordinary byte.
    if (B == SO && CNState2 != CNSTATE2_NONE) {
      CNState1 = CNSTATE_TWOBYTE;
      continue;
    }
    if (B == SI) {
      CNState1 = CNSTATE_ASCII;
      continue;
    }
    if (CNState1 == CNSTATE_TWOBYTE) {
      uint32_t C = GetNext();
      if (C > 0xFF) return kFFFD;
      if (CNState2 == STATE2_DESIGNATED_GB2312) return GB2312DecodeChar(uint8_t(B), uint8_t(C));
      if (CNState2 == STATE2_DESIGNATED_CNS11643_1)
        return CNS11643_1DecodeChar(uint8_t(B), uint8_t(C));
      return kFFFD;
    }
    // Designations last for one line: both must be repeated before SO or ESC N works again on the
    // next.
    if (B == 10 || B == 13) {
      CNState2 = CNSTATE2_NONE;
      CNState3 = CNSTATE3_NONE;
    }
    return ASCIIDecodeChar(uint8_t(B));
  }
}

}  // namespace pagivo
