/*
 * Keeps two process-wide registries: one maps code pages to converters and font charsets, the
 * other maps charset names to code pages. Both are built from the constant tables on first use and
 * can then be changed through the register and unregister functions. A typical path takes a
 * document's charset name through StrToCodePage to a number, then through FindConverterClass to a
 * converter. The lists sit in one shared TRegistries object under one recursive lock. After
 * FinalizeCodePageRegistries look-ups find nothing and registrations are ignored until
 * ResetCodePageRegistries rebuilds the tables.
 */
#include "text/codepages.h"

#include <algorithm>
#include <mutex>

#include "common/strings.h"
#include "text/converters.h"

namespace pagivo {

namespace {

// One constant row of the converter table. BuildConverters turns each row into a TBuffConvInfo on
// the heap, so later registrations change those objects and leave the table as it is.
struct TBuiltInConverter {
  // The look-up key. The table need not be in numeric order, because the list is sorted after
  // loading. The row with -1 is special: FindConverterClass falls back to it when a code page has
  // no entry of its own.
  int CodePage;
  // Signed because -1 means that no charset is assigned, as for 57002. CodePageToCharSet turns
  // that -1 into 1 before a caller sees it.
  int16_t CharSet;
  // A function that yields the converter class, not the class value itself. BuildConverters calls
  // it once per row while loading the list.
  TBuffConverterClass (*Class)();
  const char16_t* Name;
};

// One spelling of a charset name. Several rows may lead to the same code page, as "850", "ibm850"
// and "cp850" do, so the mapping runs from name to number and has no single way back.
struct TBuiltInName {
  // Keep this in lower case. The exact comparisons in FindName ignore case, but its last step
  // searches for this text unchanged inside a lower-cased name, so a capital letter here would
  // stop that step from matching.
  const char16_t* Name;
  int CodePage;
};

// The built-in converter registry: code page, font charset, converter, description.
const TBuiltInConverter kBuiltInConverters[] = {
    {1200, 1, &ConverterClassOf<TBuffConverter>, u"Unicode UTF-16, little endian byte order (BMP of ISO 10646)"},
    {1201, 1, &ConverterClassOf<TBuffConverter>, u"Unicode UTF-16, big endian byte order"},
    {28591, 0, &ConverterClassOf<TBuffConverter>, u"ISO 8859-1 Latin 1; Western European (ISO)"},
    {-1, -1, &ConverterClassOf<TBuffConvSingleByte>, u"Unknown"},
    {0, 1, &ConverterClassOf<TBuffConvSingleByte>, u"Default ANSI CP"},
    {1, 255, &ConverterClassOf<TBuffConvSingleByte>, u"Default OEM CP"},
    {2, 77, &ConverterClassOf<TBuffConvSingleByte>, u"Default MAC CP"},
    {37, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC US-Canada"},
    {500, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC International"},
    {709, 178, &ConverterClassOf<TBuffConvSingleByte>, u"Arabic (ASMO-449+, BCON V4)"},
    {710, 178, &ConverterClassOf<TBuffConvSingleByte>, u"Arabic - Transparent Arabic"},
    {720, 178, &ConverterClassOf<TBuffConvSingleByte>, u"Arabic (Transparent ASMO); Arabic (DOS)"},
    {858, 0, &ConverterClassOf<TBuffConvSingleByte>, u"OEM Multilingual Latin 1 + Euro symbol"},
    {870, 238, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Multilingual/ROECE (Latin 2); IBM EBCDIC Multilingual Latin 2"},
    {875, 161, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Greek Modern"},
    {922, 186, &ConverterClassOf<TBuffConvSingleByte>, u"IBM Estonian"},
    {1026, 162, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Turkish (Latin 5)"},
    {1047, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Latin 1/Open System"},
    {1140, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC US-Canada (037 + Euro symbol); IBM EBCDIC (US-Canada-Euro)"},
    {1141, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Germany (20273 + Euro symbol); IBM EBCDIC (Germany-Euro)"},
    {1142, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Denmark-Norway (20277 + Euro symbol); IBM EBCDIC (Denmark-Norway-Euro)"},
    {1143, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Finland-Sweden (20278 + Euro symbol); IBM EBCDIC (Finland-Sweden-Euro)"},
    {1144, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Italy (20280 + Euro symbol); IBM EBCDIC (Italy-Euro)"},
    {1145, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Latin America-Spain (20284 + Euro symbol); IBM EBCDIC (Spain-Euro)"},
    {1146, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC United Kingdom (20285 + Euro symbol); IBM EBCDIC (UK-Euro)"},
    {1147, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC France (20297 + Euro symbol); IBM EBCDIC (France-Euro)"},
    {1148, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC International (500 + Euro symbol); IBM EBCDIC (International-Euro)"},
    {1149, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Icelandic (20871 + Euro symbol); IBM EBCDIC (Icelandic-Euro)"},
    {1361, 130, &ConverterClassOf<TBuffConvSingleByte>, u"Korean (Johab)"},
    {10001, 128, &ConverterClassOf<TBuffConvSingleByte>, u"Japanese (Mac)"},
    {10002, 136, &ConverterClassOf<TBuffConvSingleByte>, u"MAC Traditional Chinese (Big5); Chinese Traditional (Mac)"},
    {10003, 129, &ConverterClassOf<TBuffConvSingleByte>, u"Korean (Mac)"},
    {10008, 134, &ConverterClassOf<TBuffConvSingleByte>, u"MAC Simplified Chinese (GB 2312); Chinese Simplified (Mac)"},
    {12000, 1, &ConverterClassOf<TBuffConvSingleByte>, u"Unicode UTF-32, little endian byte order"},
    {12001, 1, &ConverterClassOf<TBuffConvSingleByte>, u"Unicode UTF-32, big endian byte order"},
    {20000, 136, &ConverterClassOf<TBuffConvSingleByte>, u"CNS Taiwan; Chinese Traditional (CNS)"},
    {20001, 136, &ConverterClassOf<TBuffConvSingleByte>, u"TCA Taiwan"},
    {20002, 136, &ConverterClassOf<TBuffConvSingleByte>, u"Eten Taiwan; Chinese Traditional (Eten)"},
    {20003, 136, &ConverterClassOf<TBuffConvSingleByte>, u"IBM5550 Taiwan"},
    {20004, 136, &ConverterClassOf<TBuffConvSingleByte>, u"TeleText Taiwan"},
    {20005, 136, &ConverterClassOf<TBuffConvSingleByte>, u"Wang Taiwan"},
    {20105, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IA5 (IRV International Alphabet No. 5, 7-bit); Western European (IA5)"},
    {20106, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IA5 German (7-bit)"},
    {20107, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IA5 Swedish (7-bit)"},
    {20108, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IA5 Norwegian (7-bit)"},
    {20127, 0, &ConverterClassOf<TBuffConvSingleByte>, u"US-ASCII (7-bit)"},
    {20261, 0, &ConverterClassOf<TBuffConvSingleByte>, u"T.61"},
    {20269, 0, &ConverterClassOf<TBuffConvSingleByte>, u"ISO 6937 Non-Spacing Accent"},
    {20273, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Germany"},
    {20277, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Denmark-Norway"},
    {20278, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Finland-Sweden"},
    {20280, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Italy"},
    {20284, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Latin America-Spain"},
    {20285, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC United Kingdom"},
    {20290, 128, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Japanese Katakana Extended"},
    {20297, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC France"},
    {20420, 178, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Arabic"},
    {20423, 161, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Greek"},
    {20424, 177, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Hebrew"},
    {20833, 129, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Korean Extended"},
    {20838, 222, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Thai"},
    {20871, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Icelandic"},
    {20880, 204, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Cyrillic Russian"},
    {20905, 162, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Turkish"},
    {20924, 0, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Latin 1/Open System (1047 + Euro symbol)"},
    {20932, 128, &ConverterClassOf<TBuffConvSingleByte>, u"Japanese (JIS 0208-1990 and 0212-1990)"},
    {20936, 134, &ConverterClassOf<TBuffConvSingleByte>, u"Simplified Chinese (GB2312); Chinese Simplified (GB2312-80)"},
    {20949, 129, &ConverterClassOf<TBuffConvSingleByte>, u"Korean Wansung"},
    {21025, 204, &ConverterClassOf<TBuffConvSingleByte>, u"IBM EBCDIC Cyrillic Serbian-Bulgarian"},
    {21027, -1, &ConverterClassOf<TBuffConvSingleByte>, u"(deprecated)"},
    {21866, 204, &ConverterClassOf<TBuffConvSingleByte>, u"Ukrainian (KOI8-U); Cyrillic (KOI8-U)"},
    {28595, 204, &ConverterClassOf<TBuffConvSingleByte>, u"ISO 8859-5 Cyrillic"},
    {28596, 178, &ConverterClassOf<TBuffConvSingleByte>, u"ISO 8859-6 Arabic"},
    {28597, 161, &ConverterClassOf<TBuffConvSingleByte>, u"ISO 8859-7 Greek"},
    {28598, 177, &ConverterClassOf<TBuffConvSingleByte>, u"ISO 8859-8 Hebrew; Hebrew (ISO-Visual)"},
    {28599, 162, &ConverterClassOf<TBuffConvSingleByte>, u"ISO 8859-9 Turkish"},
    {28601, 222, &ConverterClassOf<TBuffConvSingleByte>, u"ISO 8859-11 Thai"},
    {28605, 0, &ConverterClassOf<TBuffConvSingleByte>, u"ISO 8859-15 Latin 9"},
    {38598, 177, &ConverterClassOf<TBuffConvSingleByte>, u"ISO 8859-8 Hebrew; Hebrew (ISO-Logical)"},
    {50229, 136, &ConverterClassOf<TBuffConvSingleByte>, u"ISO 2022 Traditional Chinese"},
    {50930, 128, &ConverterClassOf<TBuffConvSingleByte>, u"EBCDIC Japanese (Katakana) Extended"},
    {50931, 0, &ConverterClassOf<TBuffConvSingleByte>, u"EBCDIC US-Canada and Japanese"},
    {50933, 129, &ConverterClassOf<TBuffConvSingleByte>, u"EBCDIC Korean Extended and Korean"},
    {50935, 134, &ConverterClassOf<TBuffConvSingleByte>, u"EBCDIC Simplified Chinese Extended and Simplified Chinese"},
    {50936, 134, &ConverterClassOf<TBuffConvSingleByte>, u"EBCDIC Simplified Chinese"},
    {50937, 136, &ConverterClassOf<TBuffConvSingleByte>, u"EBCDIC US-Canada and Traditional Chinese"},
    {50939, 128, &ConverterClassOf<TBuffConvSingleByte>, u"EBCDIC Japanese (Latin) Extended and Japanese"},
    {52936, 134, &ConverterClassOf<TBuffConvSingleByte>, u"HZ-GB2312 Simplified Chinese; Chinese Simplified (HZ)"},
    {57002, -1, &ConverterClassOf<TBuffConvSingleByte>, u"ISCII Devanagari"},
    {57003, -1, &ConverterClassOf<TBuffConvSingleByte>, u"ISCII Bangla"},
    {57004, -1, &ConverterClassOf<TBuffConvSingleByte>, u"ISCII Tamil"},
    {57005, -1, &ConverterClassOf<TBuffConvSingleByte>, u"ISCII Telugu"},
    {57006, -1, &ConverterClassOf<TBuffConvSingleByte>, u"ISCII Assamese"},
    {57007, -1, &ConverterClassOf<TBuffConvSingleByte>, u"ISCII Odia"},
    {57008, -1, &ConverterClassOf<TBuffConvSingleByte>, u"ISCII Kannada"},
    {57009, -1, &ConverterClassOf<TBuffConvSingleByte>, u"ISCII Malayalam"},
    {57010, -1, &ConverterClassOf<TBuffConvSingleByte>, u"ISCII Gujarati"},
    {57011, -1, &ConverterClassOf<TBuffConvSingleByte>, u"ISCII Punjabi"},
    {437, 0, &ConverterClassOf<TBuffConvHighMap>, u"OEM United States"},
    {708, 178, &ConverterClassOf<TBuffConvHighMap>, u"Arabic (ASMO 708)"},
    {737, 161, &ConverterClassOf<TBuffConvHighMap>, u"OEM Greek (formerly 437G); Greek (DOS)"},
    {775, 186, &ConverterClassOf<TBuffConvHighMap>, u"OEM Baltic; Baltic (DOS)"},
    {850, 0, &ConverterClassOf<TBuffConvHighMap>, u"OEM Multilingual Latin 1; Western European (DOS)"},
    {852, 238, &ConverterClassOf<TBuffConvHighMap>, u"OEM Latin 2; Central European (DOS)"},
    {855, 204, &ConverterClassOf<TBuffConvHighMap>, u"OEM Cyrillic (primarily Russian)"},
    {857, 162, &ConverterClassOf<TBuffConvHighMap>, u"OEM Turkish; Turkish (DOS)"},
    {860, 0, &ConverterClassOf<TBuffConvHighMap>, u"OEM Portuguese; Portuguese (DOS)"},
    {861, 0, &ConverterClassOf<TBuffConvHighMap>, u"OEM Icelandic; Icelandic (DOS)"},
    {862, 177, &ConverterClassOf<TBuffConvHighMap>, u"OEM Hebrew; Hebrew (DOS)"},
    {863, 0, &ConverterClassOf<TBuffConvHighMap>, u"OEM French Canadian; French Canadian (DOS)"},
    {864, 178, &ConverterClassOf<TBuffConvHighMap>, u"OEM Arabic; Arabic (864)"},
    {865, 0, &ConverterClassOf<TBuffConvHighMap>, u"OEM Nordic; Nordic (DOS)"},
    {866, 204, &ConverterClassOf<TBuffConvHighMap>, u"OEM Russian; Cyrillic (DOS)"},
    {869, 161, &ConverterClassOf<TBuffConvHighMap>, u"OEM Modern Greek; Greek, Modern (DOS)"},
    {874, 222, &ConverterClassOf<TBuffConvHighMap>, u"ANSI/OEM Thai (ISO 8859-11); Thai (Windows)"},
    {1250, 238, &ConverterClassOf<TBuffConvHighMap>, u"ANSI Central European; Central European (Windows)"},
    {1251, 204, &ConverterClassOf<TBuffConvHighMap>, u"ANSI Cyrillic; Cyrillic (Windows)"},
    {1252, 0, &ConverterClassOf<TBuffConvHighMap>, u"ANSI Latin 1; Western European (Windows)"},
    {1253, 161, &ConverterClassOf<TBuffConvHighMap>, u"ANSI Greek; Greek (Windows)"},
    {1254, 162, &ConverterClassOf<TBuffConvHighMap>, u"ANSI Turkish; Turkish (Windows)"},
    {1255, 177, &ConverterClassOf<TBuffConvHighMap>, u"ANSI Hebrew; Hebrew (Windows)"},
    {1256, 178, &ConverterClassOf<TBuffConvHighMap>, u"ANSI Arabic; Arabic (Windows)"},
    {1257, 186, &ConverterClassOf<TBuffConvHighMap>, u"ANSI Baltic; Baltic (Windows)"},
    {1258, 163, &ConverterClassOf<TBuffConvHighMap>, u"ANSI/OEM Vietnamese; Vietnamese (Windows)"},
    {10000, 0, &ConverterClassOf<TBuffConvHighMap>, u"MAC Roman; Western European (Mac)"},
    {10004, 178, &ConverterClassOf<TBuffConvHighMap>, u"Arabic (Mac)"},
    {10005, 177, &ConverterClassOf<TBuffConvHighMap>, u"Hebrew (Mac)"},
    {10006, 161, &ConverterClassOf<TBuffConvHighMap>, u"Greek (Mac)"},
    {10007, 204, &ConverterClassOf<TBuffConvHighMap>, u"Cyrillic (Mac)"},
    {10010, 238, &ConverterClassOf<TBuffConvHighMap>, u"Romanian (Mac)"},
    {10017, 204, &ConverterClassOf<TBuffConvHighMap>, u"Ukrainian (Mac)"},
    {10021, 222, &ConverterClassOf<TBuffConvHighMap>, u"Thai (Mac)"},
    {10029, 238, &ConverterClassOf<TBuffConvHighMap>, u"MAC Latin 2; Central European (Mac)"},
    {10079, 0, &ConverterClassOf<TBuffConvHighMap>, u"Icelandic (Mac)"},
    {10081, 162, &ConverterClassOf<TBuffConvHighMap>, u"Turkish (Mac)"},
    {10082, 238, &ConverterClassOf<TBuffConvHighMap>, u"Croatian (Mac)"},
    {20866, 204, &ConverterClassOf<TBuffConvHighMap>, u"Russian (KOI8-R); Cyrillic (KOI8-R)"},
    {28592, 238, &ConverterClassOf<TBuffConvIsoMap>, u"ISO 8859-2 Central European; Central European (ISO)"},
    {28593, 0, &ConverterClassOf<TBuffConvIsoMap>, u"ISO 8859-3 Latin 3"},
    {28594, 0, &ConverterClassOf<TBuffConvIsoMap>, u"ISO 8859-4 Baltic"},
    {28600, 0, &ConverterClassOf<TBuffConvIsoMap>, u"ISO 8859-10 Nordic"},
    {28603, 186, &ConverterClassOf<TBuffConvIsoMap>, u"ISO 8859-13 Estonian"},
    {28604, 0, &ConverterClassOf<TBuffConvIsoMap>, u"ISO 8859-14 Celtic"},
    {28606, 0, &ConverterClassOf<TBuffConvIsoMap>, u"ISO 8859-16 Latin 10"},
    {29001, 0, &ConverterClassOf<TBuffConvSingleByteMap>, u"Europa 3"},
    {51936, 134, &ConverterClassOf<TBuffConvDoubleByte>, u"EUC Simplified Chinese; Chinese Simplified (EUC)"},
    {51949, 129, &ConverterClassOf<TBuffConvDoubleByte>, u"EUC Korean"},
    {932, 128, &ConverterClassOf<TBuffConvShiftJis932>, u"ANSI/OEM Japanese; Japanese (Shift-JIS)"},
    {943, 128, &ConverterClassOf<TBuffConvShiftJis932>, u"IBM Japanese (Shift-JIS)"},
    {936, 134, &ConverterClassOf<TBuffConvIBM936>, u"ANSI/OEM Simplified Chinese (PRC, Singapore); Chinese Simplified (GB2312)"},
    {949, 129, &ConverterClassOf<TBuffConvHangeul949>, u"ANSI/OEM Korean (Unified Hangul Code)"},
    {950, 136, &ConverterClassOf<TBuffConvBig5CP950>, u"ANSI/OEM Traditional Chinese (Taiwan; Hong Kong SAR, PRC); Chinese Traditional (Big5)"},
    {51950, 136, &ConverterClassOf<TBuffConvBig5CP950>, u"EUC Traditional Chinese"},
    {51932, 128, &ConverterClassOf<TBuffConvEUC_JP>, u"EUC Japanese"},
    {54936, 134, &ConverterClassOf<TBuffConvGB18030>, u"Windows XP and later: GB18030 Simplified Chinese (4 byte); Chinese Simplified (GB18030)"},
    {50220, 128, &ConverterClassOf<TBuffConvISO2022JP>, u"ISO 2022 Japanese with no halfwidth Katakana; Japanese (JIS)"},
    {50221, 128, &ConverterClassOf<TBuffConvISO2022JP>, u"ISO 2022 Japanese with halfwidth Katakana; Japanese (JIS-Allow 1 byte Kana)"},
    {50222, 128, &ConverterClassOf<TBuffConvISO2022JP>, u"ISO 2022 Japanese JIS X 0201-1989; Japanese (JIS-Allow 1 byte Kana - SO/SI)"},
    {50225, 129, &ConverterClassOf<TBuffConvISO2022KR>, u"ISO 2022 Korean"},
    {50227, 134, &ConverterClassOf<TBuffConvISO2022CN>, u"ISO 2022 Simplified Chinese; Chinese Simplified (ISO 2022)"},
    {65000, 1, &ConverterClassOf<TBuffConvUTF7>, u"Unicode (UTF-7)"},
    {65001, 1, &ConverterClassOf<TBuffConvUTF8>, u"Unicode (UTF-8)"},
};

// The built-in charset names, as documents write them, and their code pages (408 of them).
// Every OEM and Windows code page with a table of its own answers to its bare number
// ("850", "1252"), code page 437 included.
const TBuiltInName kBuiltInNames[] = {
    {u"default", 0}, {u"oem", 1}, {u"437", 437}, {u"cp437", 437}, {u"cspc8codepage437", 437},
    {u"708", 708}, {u"asmo-708", 708}, {u"737", 737}, {u"ibm737", 737}, {u"775", 775},
    {u"ibm775", 775}, {u"cp775", 775}, {u"cspc775baltic", 775}, {u"850", 850}, {u"ibm850", 850},
    {u"cp850", 850},
    {u"cspc850multilingual", 850}, {u"852", 852}, {u"ibm852", 852}, {u"cp852", 852},
    {u"cspcp852", 852}, {u"855", 855}, {u"ibm855", 855}, {u"cp855", 855}, {u"csibm855", 855},
    {u"857", 857}, {u"ibm857", 857}, {u"cp857", 857}, {u"csibm857", 857}, {u"858", 858},
    {u"ibm00858", 858}, {u"cp858", 858}, {u"ccsid00858", 858}, {u"cp00858", 858},
    {u"pc-multilingual-850+euro", 858}, {u"860", 860}, {u"ibm860", 860}, {u"cp860", 860},
    {u"csibm860", 860}, {u"861", 861}, {u"ibm861", 861}, {u"cp861", 861}, {u"csibm861", 861},
    {u"cp-is", 861}, {u"862", 862}, {u"ibm862", 862}, {u"cp862", 862},
    {u"cspc862latinhebrew", 862}, {u"863", 863}, {u"ibm863", 863}, {u"cp863", 863},
    {u"csibm863", 863}, {u"864", 864}, {u"ibm864", 864}, {u"cp864", 864}, {u"csibm864", 864},
    {u"865", 865}, {u"ibm865", 865}, {u"cp865", 865}, {u"csibm865", 865}, {u"866", 866},
    {u"ibm866", 866}, {u"cp866", 866}, {u"csibm866", 866}, {u"869", 869}, {u"ibm869", 869},
    {u"cp869", 869}, {u"cp-gr", 869}, {u"csibm869", 869}, {u"874", 874}, {u"windows-874", 874},
    {u"dos-874", 874}, {u"cp874", 874}, {u"thai", 874}, {u"tis-620", 874}, {u"tis620", 874},
    {u"922", 922}, {u"cp922", 922}, {u"932", 932}, {u"ms_kanji", 932}, {u"csshiftjis", 932},
    {u"cswindows31j", 932}, {u"shift-jis", 932}, {u"shift_jis", 932}, {u"shiftjis", 932},
    {u"x-ms-cp932", 932}, {u"ms932", 932}, {u"cp932", 932}, {u"x-sjis", 932}, {u"936", 936},
    {u"gbk", 936}, {u"cp936", 936}, {u"ms936", 936}, {u"windows-936", 936}, {u"chinese", 936},
    {u"943", 943}, {u"cp943", 943}, {u"949", 949}, {u"cp949", 949}, {u"unc", 949},
    {u"ks_c_5601-1987", 949}, {u"iso-ir-149", 949}, {u"ks_c_5601-1989", 949}, {u"ksc_5601", 949},
    {u"ksc5601", 949}, {u"ks_c_5601", 949}, {u"korean", 949}, {u"csksc56011987", 949},
    {u"5601", 949}, {u"hangeul", 949}, {u"950", 950}, {u"cp950", 950}, {u"big5", 950},
    {u"big-5", 950}, {u"csbig5", 950}, {u"cn-big5", 950}, {u"x-x-big5", 950}, {u"ms950", 950},
    {u"big5-hkscs", 950}, {u"big-five", 950}, {u"bigfive", 950}, {u"utf-16le", 1200},
    {u"utf16le", 1200}, {u"unicode", 1200}, {u"utf-16", 1200}, {u"utf-16be", 1201},
    {u"utf16be", 1201}, {u"unicodefffe", 1201}, {u"1250", 1250}, {u"x-cp1250", 1250},
    {u"cp-1250", 1250}, {u"cp1250", 1250}, {u"ms-ee", 1250}, {u"windows-1250", 1250},
    {u"easteurope", 1250}, {u"1251", 1251}, {u"x-cp1251", 1251}, {u"cp-1251", 1251},
    {u"cp1251", 1251}, {u"ms-cyr", 1251}, {u"ms-cyrl", 1251}, {u"win-1251", 1251},
    {u"win1251", 1251}, {u"windows-1251", 1251}, {u"russian", 1251}, {u"1252", 1252},
    {u"windows-1252", 1252}, {u"cp1252", 1252}, {u"cp-1252", 1252}, {u"x-ansi", 1252},
    {u"ms-ansi", 1252}, {u"ansi", 1252}, {u"1253", 1253}, {u"windows-1253", 1253},
    {u"cp-1253", 1253}, {u"cp1253", 1253}, {u"ms-greek", 1253}, {u"1254", 1254},
    {u"windows-1254", 1254}, {u"cp-1254", 1254}, {u"cp1254", 1254}, {u"ms-turk", 1254},
    {u"turkish", 1254}, {u"1255", 1255}, {u"windows-1255", 1255}, {u"cp-1255", 1255},
    {u"cp1255", 1255}, {u"ms-hebr", 1255}, {u"1256", 1256}, {u"windows-1256", 1256},
    {u"cp1256", 1256}, {u"cp-1256", 1256}, {u"ms-arab", 1256}, {u"1257", 1257},
    {u"windows-1257", 1257}, {u"cp-1257", 1257}, {u"cp1257", 1257}, {u"winbaltrim", 1257},
    {u"1258", 1258}, {u"windows-1258", 1258}, {u"cp-1258", 1258}, {u"cp1258", 1258},
    {u"vietnamese", 1258}, {u"johab", 1361}, {u"cp1361", 1361}, {u"macintosh", 10000},
    {u"csmacintosh", 10000}, {u"mac", 10000}, {u"macroman", 10000}, {u"x-mac-arabic", 10004},
    {u"x-mac-hebrew", 10005}, {u"x-mac-greek", 10006}, {u"x-mac-cyrillic", 10007},
    {u"maccyrillic", 10007}, {u"x-mac-romanian", 10010}, {u"x-mac-ukrainian", 10017},
    {u"x-mac-thai", 10021}, {u"x-mac-ce", 10029}, {u"cmac", 10029}, {u"macce", 10029},
    {u"maccentraleurope", 10029}, {u"x-mac-icelandic", 10079}, {u"x-mac-turkish", 10081},
    {u"x-mac-croatian", 10082}, {u"us-ascii", 20127}, {u"ansi_x3.4-1968", 20127},
    {u"iso-ir-6", 20127}, {u"ansi_x3.4-1986", 20127}, {u"iso_646.irv:1991", 20127},
    {u"ascii", 20127}, {u"iso646-us", 20127}, {u"us", 20127}, {u"ibm367", 20127},
    {u"cp367", 20127}, {u"csascii", 20127}, {u"iso-ir-6us", 20127}, {u"koi8-r", 20866},
    {u"cskoi8r", 20866}, {u"koi", 20866}, {u"koi8", 20866}, {u"koi8r", 20866}, {u"koi8-u", 21866},
    {u"cskoi8u", 21866}, {u"koi8u", 21866}, {u"koi8-ru", 21866}, {u"iso-8859-1", 28591},
    {u"cp819", 28591}, {u"ibm819", 28591}, {u"latin1", 28591}, {u"latin-1", 28591},
    {u"iso_8859-1:1987", 28591}, {u"iso-ir-100", 28591}, {u"iso_8859-1", 28591}, {u"l1", 28591},
    {u"csisolatin1", 28591}, {u"iso8859-1", 28591}, {u"iso 8859-1", 28591},
    {u"iso-8859-2", 28592}, {u"iso_8859-2:1987", 28592}, {u"iso-ir-101", 28592},
    {u"iso_8859-2", 28592}, {u"latin2", 28592}, {u"latin-2", 28592}, {u"l2", 28592},
    {u"csisolatin2", 28592}, {u"iso8859-2", 28592}, {u"iso 8859-2", 28592},
    {u"iso-8859-3", 28593}, {u"iso_8859-3:1988", 28593}, {u"iso-ir-109", 28593},
    {u"iso_8859-3", 28593}, {u"latin3", 28593}, {u"latin-3", 28593}, {u"l3", 28593},
    {u"csisolatin3", 28593}, {u"iso 8859-3", 28593}, {u"iso8859-3", 28593},
    {u"iso-8859-4", 28594}, {u"iso_8859-4:1988", 28594}, {u"iso-ir-110", 28594},
    {u"iso_8859-4", 28594}, {u"latin4", 28594}, {u"latin-4", 28594}, {u"l4", 28594},
    {u"csisolatin4", 28594}, {u"iso 8859-4", 28594}, {u"iso8859-4", 28594},
    {u"iso-8859-5", 28595}, {u"iso_8859-5:1988", 28595}, {u"iso-ir-144", 28595},
    {u"iso_8859-5", 28595}, {u"cyrillic", 28595}, {u"csisolatincyrillic", 28595},
    {u"iso 8859-5", 28595}, {u"iso8859-5", 28595}, {u"iso-8859-6", 28596},
    {u"iso_8859-6:1987", 28596}, {u"arabic", 28596}, {u"csisolatinarabic", 28596},
    {u"ecma-114", 28596}, {u"iso_8859-6", 28596}, {u"iso-ir-127", 28596}, {u"iso 8859-6", 28596},
    {u"iso8859-6", 28596}, {u"iso-8859-7", 28597}, {u"iso_8859-7:1987", 28597},
    {u"iso-ir-126", 28597}, {u"iso_8859-7", 28597}, {u"elot_928", 28597}, {u"ecma-118", 28597},
    {u"greek", 28597}, {u"greek8", 28597}, {u"csisolatingreek", 28597}, {u"iso 8859-7", 28597},
    {u"iso8859-7", 28597}, {u"iso-8859-8", 28598}, {u"iso_8859-8:1988", 28598},
    {u"iso-ir-138", 28598}, {u"iso_8859-8", 28598}, {u"hebrew", 28598},
    {u"csisolatinhebrew", 28598}, {u"visual", 28598}, {u"iso 8859-8", 28598},
    {u"iso8859-8", 28598}, {u"iso-8859-9", 28599}, {u"iso_8859-9:1989", 28599},
    {u"iso-ir-148", 28599}, {u"iso_8859-9", 28599}, {u"latin5", 28599}, {u"latin-5", 28599},
    {u"l5", 28599}, {u"csisolatin5", 28599}, {u"iso 8859-9", 28599}, {u"iso8859-9", 28599},
    {u"iso-8859-10", 28600}, {u"iso-ir-157", 28600}, {u"l6", 28600}, {u"iso_8859-10:1992", 28600},
    {u"csisolatin6", 28600}, {u"iso 8859-10", 28600}, {u"iso8859-10", 28600},
    {u"iso_8859-10", 28600}, {u"latin6", 28600}, {u"latin-6", 28600}, {u"iso-8859-11", 28601},
    {u"iso 8859-11", 28601}, {u"iso8859-11", 28601}, {u"iso_8859-11", 28601},
    {u"iso_8859-11:1992", 28601}, {u"tactis", 28601}, {u"iso-8859-13", 28603},
    {u"iso 8859-13", 28603}, {u"iso-ir-179", 28603}, {u"iso8859-13", 28603},
    {u"iso_8859-13", 28603}, {u"l7", 28603}, {u"latin7", 28603}, {u"latin-7", 28603},
    {u"iso-8859-14", 28604}, {u"iso 8859-14", 28604}, {u"iso-ir-199", 28604},
    {u"iso8859-14", 28604}, {u"iso_8859-14", 28604}, {u"iso_8859-14:1998", 28604}, {u"l8", 28604},
    {u"latin8", 28604}, {u"latin-8", 28604}, {u"iso-celtic", 28604}, {u"iso-8859-15", 28605},
    {u"iso_8859-15", 28605}, {u"latin-9", 28605}, {u"latin9", 28605}, {u"l9", 28605},
    {u"iso 8859-15", 28605}, {u"iso-ir-203", 28605}, {u"iso8859-15", 28605},
    {u"iso_8859-15:1998", 28605}, {u"latin-0", 28605}, {u"latin0", 28605},
    {u"iso-8859-16", 28606}, {u"iso 8859-16", 28606}, {u"iso-ir-226", 28606},
    {u"iso8859-16", 28606}, {u"iso_8859-16", 28606}, {u"iso_8859-16:2000", 28606},
    {u"latin10", 28606}, {u"iso-2022-jp", 50220}, {u"iso 2022-jp", 50220},
    {u"csiso2022jp", 50220}, {u"iso-2022-jp-1", 50222}, {u"_iso-2022-jp$sio", 50222},
    {u"iso-2022-kr", 50225}, {u"csiso2022kr", 50225}, {u"iso-2022-cn", 50227},
    {u"csiso2022cn", 50227}, {u"x-cp50227", 50227}, {u"euc-jp", 51932}, {u"eucjp", 51932},
    {u"cseucjp", 51932}, {u"euc_jp", 51932}, {u"cseucpkdfmtjapanese", 51932}, {u"x-euc", 51932},
    {u"x-euc-jp", 51932}, {u"cn-gb", 51936}, {u"euc-cn", 51936}, {u"euc_cn", 51936},
    {u"euccn", 51936}, {u"csgb2312", 51936}, {u"gb2312", 51936}, {u"gb_2312-80", 51936},
    {u"x-cp20936", 51936}, {u"csiso58gb231280", 51936}, {u"iso-ir-58", 51936}, {u"euc-kr", 51949},
    {u"euc_kr", 51949}, {u"cseuckr", 51949}, {u"euckr", 51949}, {u"gb18030", 54936},
    {u"gb-18030", 54936}, {u"utf-7", 65000}, {u"csunicode11utf7", 65000},
    {u"unicode-1-1-utf-7", 65000}, {u"x-unicode-2-0-utf-7", 65000}, {u"utf-8", 65001},
    {u"utf8", 65001}, {u"unicode-1-1-utf-8", 65001}, {u"unicode-2-0-utf-8", 65001},
    {u"x-unicode-2-0-utf-8", 65001},
};

// ASCII-only lower casing is enough for the collation: the built-in names are ASCII, and the
// order only decides which of several names inside one text the substring scan finds first.
int CompareNoCase(const htString& A, const htString& B) { return htCompareText(A, B); }

// The shared state behind all registry functions. A null list means either "not built yet" or
// "already released", and Finalized tells the two apart. The two lists are built independently, so
// a caller that asks for names does not cause the converters to be loaded.
struct TRegistries {
  // Owns the converter list. Pointers handed out by CodePageToUnicodeConverters point into it and
  // end with it.
  std::unique_ptr<TBuffConvInfoList> Converters;
  // The sorted built-in names come first, followed by names registered later in the order of their
  // registration. FindName relies on this split.
  std::unique_ptr<std::vector<std::unique_ptr<TBuffCodePageName>>> Names;
  size_t SortedNames = 0;  // the first SortedNames entries are in alphabetical order
  // Stops the build on first use from bringing the lists back after they were released. Without
  // it, a late look-up during shutdown would find a null list and load everything again.
  bool Finalized = false;
};

// Returns the single instance. It takes no lock itself, so a caller must hold RegistryLock before
// touching any field.
TRegistries& Registries() {
  // A local static is constructed on the first call, so the registries also work when they are
  // used from another source file's static initializers, whatever the order of initialization.
  static TRegistries R;
  return R;
}

// Every registry function holds this lock, so documents may read the registries from several
// threads at once (the lists are built, and sorted, on first use).
std::recursive_mutex& RegistryLock() {
  // It must be recursive because the functions here call one another with the lock held:
  // StrToCodePage locks, then calls FindName, which locks and calls NameList, which locks again. A
  // plain mutex must not be locked twice by the same thread and would typically hang there.
  static std::recursive_mutex Lock;
  return Lock;
}
using TRegistryGuard = std::lock_guard<std::recursive_mutex>;

// Loads the built-in converters into a new list. An existing list is destroyed by the assignment,
// along with anything registered in it, which is what ResetCodePageRegistries relies on. The
// caller holds the lock.
void BuildConverters(TRegistries& R) {
  R.Converters = std::make_unique<TBuffConvInfoList>();
  for (const auto& E : kBuiltInConverters)
    R.Converters->Add(std::make_unique<TBuffConvInfo>(E.Name, E.CodePage, E.CharSet, E.Class()));
  // The result is dropped on purpose. Add has left the list marked as unsorted, so any look-up
  // triggers the sort, and the argument 0 has no meaning of its own here.
  R.Converters->IndexOf(0);  // sorts it now, so look-ups only read
}

// Loads the built-in names into a new list, sorts them and records how many are sorted. As with
// the converters, an earlier list and its registered names are discarded. The caller holds the
// lock.
void BuildNames(TRegistries& R) {
  R.Names = std::make_unique<std::vector<std::unique_ptr<TBuffCodePageName>>>();
  for (const auto& E : kBuiltInNames)
    R.Names->push_back(std::make_unique<TBuffCodePageName>(E.Name, E.CodePage));
  // The order must come from the same comparison that FindName uses in its binary search, or that
  // search would miss names that are present. The stable sort keeps names that compare equal in
  // table order, so the earlier row wins.
  std::stable_sort(R.Names->begin(), R.Names->end(), [](const auto& A, const auto& B) {
    return CompareNoCase(A->Name(), B->Name()) < 0;
  });
  // At this point the whole list is sorted. RegisterCodePageName later appends without raising
  // this number, which is how FindName knows where the binary search has to stop.
  R.SortedNames = R.Names->size();
}

// Gives access to the name list and builds it on first use. It returns null once the registries
// are finalized, so callers have to test the result. The list stays owned by the registry.
std::vector<std::unique_ptr<TBuffCodePageName>>* NameList() {
  TRegistryGuard Guard(RegistryLock());
  TRegistries& R = Registries();
  // This test must come before the one for a missing list, because finalizing also leaves Names
  // null and the next line would otherwise rebuild it.
  if (R.Finalized) return nullptr;
  if (!R.Names) BuildNames(R);
  return R.Names.get();
}

// Index of the entry StrToCodePage takes for Name, or -1.
int FindName(const htString& Name) {
  // Held for the whole search, so that the list and SortedNames cannot change between the steps. A
  // caller that uses the returned index must hold the lock as well, since an index loses its
  // meaning once an entry is removed.
  TRegistryGuard Guard(RegistryLock());
  // This has to run before SortedNames is read. On first use it builds the list and sets that
  // count, which is 0 until then.
  auto* List = NameList();
  // An empty name is rejected here, so it cannot match an entry that was registered with empty
  // text.
  if (!List || Name.empty()) return -1;
  TRegistries& R = Registries();
  // 1. Binary search over the sorted part.
  size_t Lo = 0, Hi = R.SortedNames;
  // Narrows the range to the first entry that is not less than Name. With five sorted entries a,
  // b, c, d, e and the name d, Mid is 2 (c is less, Lo becomes 3), then 4 (e is greater, Hi
  // becomes 4), then 3 (equal, Hi becomes 3), and the loop ends with Lo at 3.
  while (Lo < Hi) {
    size_t Mid = (Lo + Hi) / 2;
    // Equality is treated like "greater" and moves Hi, not Lo. The search therefore does not stop
    // at the first hit but ends on the leftmost of several equal names.
    int C = CompareNoCase((*List)[Mid]->Name(), Name);
    if (C < 0)
      Lo = Mid + 1;
    else
      Hi = Mid;
  }
  // Lo equals SortedNames when every sorted name is less than Name. That position is past the end
  // or holds an unsorted entry, so the bound is tested before the entry is read. Because this step
  // returns first, a later registration with the same text as a sorted name does not replace it.
  if (Lo < R.SortedNames && CompareNoCase((*List)[Lo]->Name(), Name) == 0)
    return static_cast<int>(Lo);
  // 2. Linear search: finds names registered after the list was sorted.
  for (size_t I = 0; I < List->size(); ++I)
    if (CompareNoCase((*List)[I]->Name(), Name) == 0) return static_cast<int>(I);
  // 3. The last entry whose text occurs inside the lower-cased name.
  htString Lower = htLowerCase(Name);
  // Runs backwards, so late registrations are tried first, the newest leading. In the sorted part
  // a longer name comes after its own prefix and is tried before it: "iso-8859-15-x" contains both
  // "iso-8859-1" and "iso-8859-15", and the scan meets the longer one first, giving 28605 and not
  // 28591. The decrement inside the condition lets the unsigned index reach 0 without wrapping in
  // the body.
  for (size_t I = List->size(); I-- > 0;) {
    const htString& N = (*List)[I]->Name();
    // An empty text is found at position 0 of any string, so without the first test one entry with
    // empty text would match whatever name reached it.
    if (!N.empty() && Lower.find(N) != htString::npos) return static_cast<int>(I);
  }
  return -1;
}

}  // namespace

// ---- TBuffConvInfoList -------------------------------------------------------------------

void TBuffConvInfoList::Add(std::unique_ptr<TBuffConvInfo> Item) {
  // The list takes ownership. The item goes to the end whatever its code page, and duplicates are
  // not checked here; RegisterCodePageToUnicodeConverter looks for an existing entry before it
  // calls this.
  FItems.push_back(std::move(Item));
  // The new item may be out of order, so the next IndexOf has to sort again before its binary
  // search. Indexes obtained before that sort may then refer to other entries.
  FSorted = false;
}

// Removes and destroys one entry. An index out of range is ignored, which lets a caller pass the
// -1 that IndexOf returns for an unknown code page.
void TBuffConvInfoList::Delete(int Index) {
  if (Index < 0 || Index >= Count()) return;
  // Erasing keeps the order of the remaining entries, so the sorted flag can stay as it is. Later
  // entries move down by one, and a pointer that Find gave out for this entry is no longer valid.
  FItems.erase(FItems.begin() + Index);
}

void TBuffConvInfoList::Sort() {
  // Stable, so if two entries share a code page, the one added first stays in front and is the one
  // IndexOf returns. Moving the entries moves their owning pointers and not the objects, so
  // pointers from Find survive a sort.
  std::stable_sort(FItems.begin(), FItems.end(),
                   [](const auto& A, const auto& B) { return A->CodePage() < B->CodePage(); });
  FSorted = true;
}

// Returns the position of a code page, or -1. It may reorder the list first, so it is not a pure
// read after an Add and needs the same protection as a change.
int TBuffConvInfoList::IndexOf(int CodePage) {
  if (!FSorted) Sort();
  // Finds the first entry whose code page is not less than the one wanted. The built-in list
  // starts -1, 0, 1, 2, 37, 437, so 37 gives index 4, while 40 lands on 437.
  auto It = std::lower_bound(FItems.begin(), FItems.end(), CodePage,
                             [](const auto& A, int Cp) { return A->CodePage() < Cp; });
  // The position found may be the end of the list, as for an empty list, or an entry with a larger
  // code page, as in the case of 40. Both count as not found.
  if (It != FItems.end() && (*It)->CodePage() == CodePage)
    return static_cast<int>(It - FItems.begin());
  return -1;
}

// Returns null for an unknown code page and does not fall back to the -1 entry; FindConverterClass
// adds that step. The list keeps ownership of the result.
TBuffConvInfo* TBuffConvInfoList::Find(int CodePage) {
  int I = IndexOf(CodePage);
  return I >= 0 ? FItems[I].get() : nullptr;
}

// ---- registry functions ------------------------------------------------------------------

TBuffConvInfoList* CodePageToUnicodeConverters() {
  TRegistryGuard Guard(RegistryLock());
  TRegistries& R = Registries();
  if (R.Finalized) return nullptr;
  if (!R.Converters) BuildConverters(R);
  return R.Converters.get();
}

// A read-only view of the names for callers outside. The order is alphabetical only up to the
// built-in part; names registered later follow at the end. The result is null after finalizing.
const std::vector<std::unique_ptr<TBuffCodePageName>>* CodePageNames() {
  TRegistryGuard Guard(RegistryLock());
  return NameList();
}

// Turns a charset name into a code page, or -1 when nothing matches. That -1 can be passed
// straight on: FindConverterClass then finds the "Unknown" entry, and CodePageToCharSet answers 1.
int StrToCodePage(const htString& Name) {
  // Taken here although FindName locks too, because the index it returns must still fit the list
  // when the entry is read below.
  TRegistryGuard Guard(RegistryLock());
  int I = FindName(Name);
  // The list needs no null test, since FindName returns -1 when the registries are finalized and
  // the lock prevents a change in between.
  return I >= 0 ? (*NameList())[I]->CodePage() : -1;
}

// Returns the font charset of a code page, with 1 as the answer for every case without one. For
// example 1250 gives 238 and 1252 gives 0, while 57002, whose entry holds -1, gives 1.
int CodePageToCharSet(int CodePage) {
  TRegistryGuard Guard(RegistryLock());
  TBuffConvInfoList* List = CodePageToUnicodeConverters();
  if (!List) return 1;
  TBuffConvInfo* Info = List->Find(CodePage);
  // An unknown code page and an entry without a charset are treated alike, so the internal marker
  // -1 does not reach callers. A charset of 0 is a real value and is passed through.
  if (!Info || Info->CharSet() == -1) return 1;
  return Info->CharSet();
}

// Adds another spelling for a code page. After finalizing, the call has no effect.
void RegisterCodePageName(const htString& Name, int CodePage) {
  TRegistryGuard Guard(RegistryLock());
  auto* List = NameList();
  if (!List) return;
  // Appended without sorting and without changing SortedNames, so the binary search does not see
  // it and the linear step of FindName finds it instead. Inserting it among the sorted entries
  // would require raising that count too.
  List->push_back(std::make_unique<TBuffCodePageName>(Name, CodePage));
}

// Removes the entry that FindName selects for Name, and does nothing if there is none or the
// registries are finalized.
void UnregisterCodePageName(const htString& Name) {
  TRegistryGuard Guard(RegistryLock());
  int I = FindName(Name);
  if (I < 0) return;
  auto* List = NameList();
  List->erase(List->begin() + I);
  TRegistries& R = Registries();
  // Keeps SortedNames on the border between the two parts. With 5 sorted and 2 appended entries,
  // removing index 3 leaves 4 sorted ones, while removing index 5 leaves the count at 5. Without
  // this step the binary search would run into an unsorted entry or past the end.
  if (static_cast<size_t>(I) < R.SortedNames) --R.SortedNames;
}

// Adds a converter or replaces the one already registered for the code page, so this route does
// not create duplicates. Registering for -1 changes the fallback that FindConverterClass uses.
// After finalizing, the call has no effect.
void RegisterCodePageToUnicodeConverter(int CodePage, TBuffConverterClass Converter,
                                        const htString& Name, int16_t CharSet) {
  TRegistryGuard Guard(RegistryLock());
  TBuffConvInfoList* List = CodePageToUnicodeConverters();
  if (!List) return;
  // An existing entry is changed in place. Its code page stays the same, so the list remains
  // sorted, and pointers to the entry stay valid but show the new values.
  if (TBuffConvInfo* Info = List->Find(CodePage)) {
    Info->FName = Name;
    Info->FCharSet = CharSet;
    Info->FConverter = Converter;
  } else {
    // A new code page goes to the end and clears the sorted flag, so the next look-up sorts the
    // list once more.
    List->Add(std::make_unique<TBuffConvInfo>(Name, CodePage, CharSet, Converter));
  }
}

void UnregisterCodePageToUnicodeConverter(int CodePage) {
  TRegistryGuard Guard(RegistryLock());
  TBuffConvInfoList* List = CodePageToUnicodeConverters();
  if (!List) return;
  // No test for a missing entry is needed, because IndexOf then returns -1 and Delete ignores it.
  // Removing code page -1 takes away the fallback of FindConverterClass.
  List->Delete(List->IndexOf(CodePage));
}

// Chooses the converter for a code page in two steps: its own entry first, then the entry for -1.
// With the built-in table 28591 yields TBuffConverter, while 12345 has no entry and gets
// TBuffConvSingleByte from the "Unknown" row.
TBuffConverterClass FindConverterClass(int CodePage) {
  TRegistryGuard Guard(RegistryLock());
  TBuffConvInfoList* List = CodePageToUnicodeConverters();
  if (!List) return nullptr;
  if (TBuffConvInfo* Info = List->Find(CodePage)) return Info->Converter();
  // Callers cannot tell from the result that the fallback was used. A null result remains for
  // finalized registries, for a removed -1 entry, and for an entry whose registered converter is
  // itself null.
  if (TBuffConvInfo* Info = List->Find(-1)) return Info->Converter();
  return nullptr;
}

// Releases both lists and blocks their rebuilding. Pointers obtained earlier from the registries
// are invalid from here on. A second call changes nothing further.
void FinalizeCodePageRegistries() {
  TRegistryGuard Guard(RegistryLock());
  TRegistries& R = Registries();
  R.Converters.reset();
  R.Names.reset();
  // Reset together with the names, because the count must not exceed the length of the list it
  // describes.
  R.SortedNames = 0;
  R.Finalized = true;
}

// Brings the registries back to the built-in tables, whether they were finalized or still in use.
// Converters and names registered or removed by callers are lost, and earlier pointers into the
// lists become invalid.
void ResetCodePageRegistries() {
  TRegistryGuard Guard(RegistryLock());
  TRegistries& R = Registries();
  R.Finalized = false;
  // Both lists are built at once and not on first use, since a list that is still present would
  // otherwise keep its registered entries.
  BuildConverters(R);
  BuildNames(R);
}

}  // namespace pagivo
