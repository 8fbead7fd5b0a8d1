// The code tables of the converters (generated into code_tables.cpp by
// scripts/gen_codepages.py).
#pragma once

#include <cstdint>

#include "common/types.h"

namespace pagivo::codetables {

// Single-byte tables: 128 characters for the bytes 0x80-0xFF.
extern const htChar CP437Map[128], Windows708Map[128], Windows737Map[128], Windows775Map[128],
    CP850Map[128], CP852Map[128], CP855Map[128], CP857Map[128], IBM860Map[128], CP861Map[128],
    CP862Map[128], CP863Map[128], Windows864Map[128], CP865Map[128], CP866Map[128],
    CP869Map[128], Windows874Map[128], CP1250Map[128], CP1251Map[128], CP1252Map[128],
    CP1253Map[128], CP1254Map[128], CP1255Map[128], CP1256Map[128], CP1257Map[128],
    CP1258Map[128], MacRomanMap[128], MacArabicMap[128], MacHebrewMap[128], MacGreekMap[128],
    MacCyrillicMap[128], MacRomaniaMap[128], MacUkraineMap[128], MacThaiMap[128],
    MacCentralEuropeMap[128], MacIcelandicMap[128], MacTurkishMap[128], MacCroatianMap[128],
    KOI8_RMap[128];
// ISO 8859 tables: 96 characters for the bytes 0xA0-0xFF.
extern const htChar ISO8859_2Map[96], ISO8859_3Map[96], ISO8859_4Map[96], ISO8859_10Map[96],
    ISO8859_13Map[96], ISO8859_14Map[96], ISO8859_16Map[96];
// Code page 29001: one character per byte value.
extern const htChar CP29001[256];

// A double-byte table over lead bytes FirstLead..LastLead and trail bytes
// FirstTrail..LastTrail. Rows[lead - FirstLead] is the row's index in Data (rows of
// LastTrail - FirstTrail + 1 cells), -1 for a row with no character; U+FFFD marks cells
// without a character.
struct TDbcsTable {
  uint8_t FirstLead, LastLead, FirstTrail, LastTrail;
  const int16_t* Rows;
  const uint16_t* Data;

  htChar Lookup(uint8_t Lead, uint8_t Trail) const {
    if (Lead < FirstLead || Lead > LastLead || Trail < FirstTrail || Trail > LastTrail)
      return 0xFFFD;
    int row = Rows[Lead - FirstLead];
    if (row < 0) return 0xFFFD;
    return Data[row * (LastTrail - FirstTrail + 1) + (Trail - FirstTrail)];
  }
};

extern const TDbcsTable GB2312Table;      // GB 2312 row, column 0x21-0x7E
extern const TDbcsTable GBKE_1Table;      // code page 936, leads 0x81-0xA0
extern const TDbcsTable GBKE_2Table;      // code page 936, leads 0xA8-0xFE, trails 0x40-0xA0
extern const TDbcsTable KSC5601Table;     // KS C 5601 row, column
extern const TDbcsTable UHC_1Table;       // code page 949, leads 0x81-0xA0
extern const TDbcsTable UHC_2Table;       // code page 949, leads 0xA1-0xC6, trails to 0xA0
extern const TDbcsTable JIS_X0208Table;   // JIS X 0208 row, column
extern const TDbcsTable JIS_X0212Table;   // JIS X 0212 row, column
extern const TDbcsTable CP932ETable;      // code page 932 NEC and IBM extension rows
extern const TDbcsTable BIG5Table;        // code page 950 lead, trail
extern const TDbcsTable CNS11643_1Table;  // CNS 11643 plane 1 row, column
extern const TDbcsTable CNS11643_2Table;  // CNS 11643 plane 2 row, column

// Cells of code page 936 in rows 0xA1-0xFE with trails 0xA1-0xFE that GB 2312 leaves
// undefined, outside the user-defined rows: (code << 16) | character, sorted by code.
extern const uint32_t GBKPatches[];
extern const int GBKPatchCount;

// GB 18030 two-byte additions: 0xA989-0xA995 and 0xFE40-0xFEA0.
extern const uint16_t GB18030Ext_2uni_pagea9[13];
extern const uint16_t GB18030Ext_2uni_pagefe[97];
// Four-byte codes of the Basic Multilingual Plane: runs of linear numbers First..Last that
// map to consecutive characters from Base.
struct TGB18030Range {
  uint16_t First, Last, Base;
};
extern const TGB18030Range GB18030Uni_ranges[];
extern const int GB18030Uni_rangeCount;

}  // namespace pagivo::codetables
