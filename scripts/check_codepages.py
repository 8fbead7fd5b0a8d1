#!/usr/bin/env python3
"""Checks the generated code tables (src/text/code_tables.cpp) against a second source.

    python3 scripts/check_codepages.py            # every table; exit 1 on an unsettled difference
    python3 scripts/check_codepages.py -v         # also list each settled difference
    python3 scripts/check_codepages.py --sample > tests/text/codepage_sample_test.cpp

scripts/gen_codepages.py builds each table from one source on this machine (glibc's iconv,
Python's codecs or Perl's Encode). This script reads the generated C++ arrays back and
compares every cell with another of those sources, one the table was not made from:

  table family                                   built from       checked against
  Windows and DOS code pages, KOI8-R, ISO 8859   glibc iconv      Python codecs
  Mac Roman, Icelandic, Arabic, Greek, Romanian,
    Turkish, Croatian                            Python codecs    Perl Encode
  Mac Central Europe                             glibc iconv      Perl Encode
  Mac Cyrillic                                   glibc iconv      Python codecs
  Mac Ukrainian                                  glibc iconv      Python's mac_cyrillic (Apple
                                                                  merged Ukrainian into it)
  Mac Hebrew, Mac Thai                           Perl Encode      glibc iconv has neither, nor
                                                                  Python: none (reported)
  GB 2312, GBK, KS C 5601, UHC, JIS X 0208,
    JIS X 0212, CP932 extensions, Big5, GB 18030 glibc iconv      Python codecs
  CNS 11643 planes 1 and 2, code page 29001      glibc iconv, own no second source (reported)

Every difference is either settled below (SETTLED: the decoder's own rules, which the
generator applies on top of its source, or a known fault of the second source) or reported
as unsettled, which makes the script fail.
"""

import argparse
import codecs
import os
import re
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = os.path.join(ROOT, "src", "text", "code_tables.cpp")
FFFD, FFFF = 0xFFFD, 0xFFFF

# ---- reading the generated file -----------------------------------------------------------


def parse_tables(path):
    text = open(path).read()
    arrays = {}
    for m in re.finditer(r"const (?:htChar|uint16_t|int16_t|uint32_t) (\w+)\[\d*\] = \{(.*?)\};",
                         text, re.S):
        arrays[m.group(1)] = [int(v, 0) for v in re.findall(r"-?(?:0x[0-9A-Fa-f]+|\d+)",
                                                          m.group(2))]
    dbcs = {}
    for m in re.finditer(r"const TDbcsTable (\w+)Table = \{(0x\w+), (0x\w+), (0x\w+), (0x\w+),",
                         text):
        dbcs[m.group(1)] = tuple(int(v, 16) for v in m.group(2, 3, 4, 5))
    ranges = [tuple(int(v, 0) for v in r) for r in
              re.findall(r"\{(\d+), (\d+), (0x[0-9A-F]+)\}", text.split("GB18030Uni_ranges")[1])]
    return arrays, dbcs, ranges


class Dbcs:
    def __init__(self, arrays, dbcs, name):
        self.first, self.last, self.tfirst, self.tlast = dbcs[name]
        self.rows, self.data = arrays[name + "_Rows"], arrays[name + "_Data"]

    def __call__(self, lead, trail):
        if not (self.first <= lead <= self.last and self.tfirst <= trail <= self.tlast):
            return FFFD
        row = self.rows[lead - self.first]
        if row < 0:
            return FFFD
        return self.data[row * (self.tlast - self.tfirst + 1) + trail - self.tfirst]


# ---- second sources -----------------------------------------------------------------------


def py_decode(codec, data):
    """One BMP character from Python's codec, or None."""
    try:
        s = bytes(data).decode(codec)
    except UnicodeDecodeError:
        return None
    if len(s) != 1 or ord(s) > 0xFFFF:
        return None
    return ord(s)


_perl_cache = {}


def perl_decode(encoding, data):
    """Perl's Encode for single bytes 0x80-0xFF (the first character where it gives more)."""
    if encoding not in _perl_cache:
        script = ('use Encode; for $b (0x80..0xFF) { my $s = decode("%s", chr($b), sub {""});'
                  ' print $b, " ", join(",", map { ord } split //, $s), "\\n"; }' % encoding)
        out = subprocess.run(["perl", "-e", script], check=True, capture_output=True,
                             text=True).stdout
        table = {}
        for line in out.splitlines():
            b, _, chars = line.partition(" ")
            table[int(b)] = int(chars.split(",")[0]) if chars else None
        _perl_cache[encoding] = table
    assert len(data) == 1
    return _perl_cache[encoding][data[0]]


def second(source, name):
    if source == "python":
        return lambda data: py_decode(name, data)
    return lambda data: perl_decode(name, data)


# ---- what each table is checked against ---------------------------------------------------

# Single-byte tables: table, code page, first byte, value of undefined positions ("byte": the
# byte itself), second source, its name.
SINGLE = [
    ("CP437Map", 437, 0x80, FFFD, "python", "cp437"),
    ("Windows708Map", 708, 0x80, FFFD, "python", "iso8859_6"),
    ("Windows737Map", 737, 0x80, FFFD, "python", "cp737"),
    ("Windows775Map", 775, 0x80, FFFD, "python", "cp775"),
    ("CP850Map", 850, 0x80, FFFD, "python", "cp850"),
    ("CP852Map", 852, 0x80, FFFD, "python", "cp852"),
    ("CP855Map", 855, 0x80, FFFD, "python", "cp855"),
    ("CP857Map", 857, 0x80, FFFD, "python", "cp857"),
    ("IBM860Map", 860, 0x80, FFFD, "python", "cp860"),
    ("CP861Map", 861, 0x80, FFFD, "python", "cp861"),
    ("CP862Map", 862, 0x80, FFFD, "python", "cp862"),
    ("CP863Map", 863, 0x80, FFFD, "python", "cp863"),
    ("Windows864Map", 864, 0x80, "byte", "python", "cp864"),
    ("CP865Map", 865, 0x80, FFFD, "python", "cp865"),
    ("CP866Map", 866, 0x80, FFFD, "python", "cp866"),
    ("CP869Map", 869, 0x80, FFFF, "python", "cp869"),
    ("Windows874Map", 874, 0x80, "byte", "python", "cp874"),
    ("CP1250Map", 1250, 0x80, FFFD, "python", "cp1250"),
    ("CP1251Map", 1251, 0x80, FFFD, "python", "cp1251"),
    ("CP1252Map", 1252, 0x80, FFFD, "python", "cp1252"),
    ("CP1253Map", 1253, 0x80, FFFD, "python", "cp1253"),
    ("CP1254Map", 1254, 0x80, FFFD, "python", "cp1254"),
    ("CP1255Map", 1255, 0x80, FFFD, "python", "cp1255"),
    ("CP1256Map", 1256, 0x80, FFFD, "python", "cp1256"),
    ("CP1257Map", 1257, 0x80, FFFD, "python", "cp1257"),
    ("CP1258Map", 1258, 0x80, FFFD, "python", "cp1258"),
    ("MacRomanMap", 10000, 0x80, FFFF, "perl", "MacRoman"),
    ("MacArabicMap", 10004, 0x80, FFFD, "perl", "MacArabic"),
    ("MacHebrewMap", 10005, 0x80, FFFD, None, None),
    ("MacGreekMap", 10006, 0x80, FFFF, "perl", "MacGreek"),
    ("MacCyrillicMap", 10007, 0x80, FFFD, "python", "mac_cyrillic"),
    ("MacRomaniaMap", 10010, 0x80, FFFD, "perl", "MacRomanian"),
    ("MacUkraineMap", 10017, 0x80, FFFD, "python", "mac_cyrillic"),
    ("MacThaiMap", 10021, 0x80, FFFD, None, None),
    ("MacCentralEuropeMap", 10029, 0x80, FFFD, "perl", "MacCentralEurRoman"),
    ("MacIcelandicMap", 10079, 0x80, FFFF, "perl", "MacIcelandic"),
    ("MacTurkishMap", 10081, 0x80, FFFF, "perl", "MacTurkish"),
    ("MacCroatianMap", 10082, 0x80, FFFD, "perl", "MacCroatian"),
    ("KOI8_RMap", 20866, 0x80, FFFD, "python", "koi8_r"),
    ("ISO8859_2Map", 28592, 0xA0, FFFF, "python", "iso8859_2"),
    ("ISO8859_3Map", 28593, 0xA0, FFFF, "python", "iso8859_3"),
    ("ISO8859_4Map", 28594, 0xA0, FFFF, "python", "iso8859_4"),
    ("ISO8859_10Map", 28600, 0xA0, FFFF, "python", "iso8859_10"),
    ("ISO8859_13Map", 28603, 0xA0, FFFF, "python", "iso8859_13"),
    ("ISO8859_14Map", 28604, 0xA0, FFFF, "python", "iso8859_14"),
    ("ISO8859_16Map", 28606, 0xA0, FFFF, "python", "iso8859_16"),
]

PRE_EURO = "the Macintosh tables before the euro sign (0xBD Ohm sign, 0xDB currency sign)"
APPLE_LOGO = "the Apple logo (private use in Apple's table) is undefined here"
SETTLED_SINGLE = {
    # table: {byte: (our value, why)}
    "CP857Map": {b: (v, "Microsoft's private-use value") for b, v in
                 ((0xD5, 0xF8BB), (0xE7, 0xF8BC), (0xF2, 0xF8BD))},
    "Windows864Map": {**{b: (v, "Microsoft's private-use value") for b, v in
                         ((0xA6, 0xF8BE), (0xA7, 0xF8BF), (0xFF, 0xF8C0))},
                      **{b: (b, "undefined: the byte itself") for b in (0x9B, 0x9C, 0x9F)}},
    "Windows874Map": {b: (0xF8C1 + i, "Microsoft's private-use value") for i, b in
                      enumerate((0xDB, 0xDC, 0xDD, 0xDE, 0xFC, 0xFD, 0xFE, 0xFF))},
    "MacRomanMap": {0xBD: (0x2126, PRE_EURO), 0xDB: (0x00A4, PRE_EURO), 0xF0: (FFFF, APPLE_LOGO)},
    "MacIcelandicMap": {0xBD: (0x2126, PRE_EURO), 0xDB: (0x00A4, PRE_EURO),
                        0xF0: (FFFF, APPLE_LOGO)},
    "MacTurkishMap": {0xBD: (0x2126, PRE_EURO), 0xF0: (FFFF, APPLE_LOGO),
                      0xF5: (FFFF, "undefined in the table before the euro sign")},
    "MacCroatianMap": {0xBD: (0x2126, PRE_EURO), 0xDB: (0x00A4, PRE_EURO),
                       0xD8: (FFFD, APPLE_LOGO)},
    "MacRomaniaMap": {0xBD: (0x2126, PRE_EURO), 0xDB: (0x00A4, PRE_EURO), 0xF0: (FFFD, APPLE_LOGO),
                      **{b: (v, "the cedilla letters of the table before the euro sign")
                         for b, v in ((0xAF, 0x015E), (0xBF, 0x015F), (0xDE, 0x0162),
                                      (0xDF, 0x0163))}},
    "MacGreekMap": {0x9C: (0x00AD, "the soft hyphen of the table before the euro sign"),
                    0xAF: (0x0387, "the ano teleia of the table before the euro sign"),
                    0xFF: (FFFF, "undefined in the table before the euro sign")},
    "MacCyrillicMap": {0xA2: (0x00A2, "the cent sign of the table before the euro sign"),
                       0xB6: (0x2202, "the partial differential of the table before the euro"),
                       0xFF: (0x00A4, "the currency sign of the table before the euro sign")},
    "MacUkraineMap": {0xFF: (0x00A4, "the currency sign of the table before the euro sign")},
    "ISO8859_10Map": {0xBD: (0x2014, "the decoder's dash at 0xBD")},
}

# Apple repeats ASCII punctuation right-to-left from 0xA0 in Mac Arabic: undefined here.
RTL_REPEATS = {"MacArabicMap"}

# Double-byte tables: table, code page (for the sample), byte sequence of a cell, source.
DOUBLE = [
    ("GB2312", 51936, lambda r, c: (r + 0x80, c + 0x80), "gb2312"),
    ("GBKE_1", 936, lambda l, t: (l, t), "cp936"),
    ("GBKE_2", 936, lambda l, t: (l, t), "cp936"),
    ("KSC5601", 51949, lambda r, c: (r + 0x80, c + 0x80), "euc_kr"),
    ("UHC_1", 949, lambda l, t: (l, t), "cp949"),
    ("UHC_2", 949, lambda l, t: (l, t), "cp949"),
    ("JIS_X0208", 51932, lambda r, c: (r + 0x80, c + 0x80), "euc_jp"),
    ("JIS_X0212", 51932, lambda r, c: (0x8F, r + 0x80, c + 0x80), "euc_jp"),
    ("CP932E", 932, lambda l, t: (l, t), "cp932"),
    ("BIG5", 950, lambda l, t: (l, t), "cp950"),
]
UNCHECKED = {
    "CNS11643_1": "CNS 11643 plane 1 (EUC-TW): neither Python nor Perl's Encode has it here",
    "CNS11643_2": "CNS 11643 plane 2 (EUC-TW): neither Python nor Perl's Encode has it here",
    "MacHebrewMap": "Mac Hebrew: only Perl's Encode has it here",
    "MacThaiMap": "Mac Thai: only Perl's Encode has it here",
    "CP29001": "code page 29001: no source here has it",
}


def _pua(v):
    return v is not None and 0xE000 <= v <= 0xF8FF


# Double-byte differences: (table, first code, last code, test of (ours, theirs), why).
SETTLED_DOUBLE = [
    ("GBKE_2", 0xA140, 0xFEFE, lambda o, t: _pua(o) and t is None,
     "code page 936 gives its undefined cells private-use values (numbered as GB 18030 "
     "numbers them); Python's cp936 leaves them undefined"),
    ("KSC5601", 0x2268, 0x2268, lambda o, t: o == 0x327E and t is None,
     "KS X 1001:2002's postal mark; Python's euc_kr is the 1987 edition (code page 949 "
     "leaves 0xA2E8 out by its own rule)"),
    ("KSC5601", 0x2454, 0x2454, lambda o, t: o == 0x3164 and t is None,
     "the Hangul filler; Python's euc_kr reads 0xA4D4 as the start of a composed syllable"),
    ("JIS_X0212", 0x2237, 0x2237, lambda o, t: o == 0xFF5E and t == 0x007E,
     "JIS X 0212's tilde as the Unicode consortium maps it; Python's euc_jp maps it to ASCII"),
    ("BIG5", 0xC6A1, 0xC7FE, lambda o, t: (o == FFFD or _pua(o)) and not _pua(t),
     "user-defined rows of Microsoft's code page 950 (0xC6A1-0xC6FE undefined, row 0xC7 "
     "private use); Python's cp950 puts the ETEN extensions there"),
]


def settled_double(table, code, ours, theirs):
    """Why a double-byte cell may differ from Python's codec, or None."""
    for name, lo, hi, test, why in SETTLED_DOUBLE:
        if name == table and lo <= code <= hi and test(ours, theirs):
            return why
    return None


def check(verbose, sample_out):
    arrays, dbcs, ranges = parse_tables(TABLES)
    unsettled, settled = [], []
    samples = []

    for name, cp, start, undefined, source, src_name in SINGLE:
        table = arrays[name]
        if source is None:
            continue
        dec = second(source, src_name)
        own = SETTLED_SINGLE.get(name, {})
        picks = []
        for i, ours in enumerate(table):
            b = start + i
            theirs = dec([b])
            if name in RTL_REPEATS and theirs is not None and theirs < 0x80:
                theirs = None
            expected = theirs if theirs is not None else (b if undefined == "byte" else undefined)
            if b in own:
                value, why = own[b]
                if ours != value:
                    unsettled.append("%s 0x%02X: 0x%04X, settled value 0x%04X"
                                     % (name, b, ours, value))
                elif ours != expected:
                    settled.append("%s 0x%02X: 0x%04X, %s 0x%04X: %s"
                                   % (name, b, ours, src_name, expected, why))
                continue
            if ours != expected:
                unsettled.append("%s 0x%02X: 0x%04X, %s 0x%04X"
                                 % (name, b, ours, src_name, expected))
            elif b % 7 == cp % 7 or b in (0xA0, 0xC6, 0xFF):
                picks.append((b, ours))
        samples.append((name, cp, [([b], v) for b, v in picks]))

    for name, cp, to_bytes, codec in DOUBLE:
        lookup = Dbcs(arrays, dbcs, name)
        picks = []
        for lead in range(lookup.first, lookup.last + 1):
            if name == "CP932E" and lead not in (0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC):
                continue  # the other leads are decoded through JIS X 0208 or arithmetic
            for trail in range(lookup.tfirst, lookup.tlast + 1):
                ours = lookup(lead, trail)
                data = to_bytes(lead, trail)
                theirs = py_decode(codec, data)
                if ours == FFFD and theirs is None:
                    continue
                code = (lead << 8) | trail
                if ours == theirs:
                    if (code * 2654435761) % 997 < 4:
                        picks.append((list(data), ours))
                    continue
                why = settled_double(name, code, ours, theirs)
                line = "%s 0x%04X: 0x%04X, %s %s" % (
                    name, code, ours, codec, "undefined" if theirs is None else "0x%04X" % theirs)
                (settled if why else unsettled).append(line + (": " + why if why else ""))
        samples.append((name, cp, picks))

    # Code page 936 cells of rows 0xA1-0xFE that GB 2312 leaves undefined.
    for entry in arrays["GBKPatches"]:
        code, ours = entry >> 16, entry & 0xFFFF
        theirs = py_decode("cp936", (code >> 8, code & 0xFF))
        if ours == theirs:
            continue
        line = "GBKPatches 0x%04X: 0x%04X, cp936 %s" % (
            code, ours, "undefined" if theirs is None else "0x%04X" % theirs)
        why = settled_double("GBKE_2", code, ours, theirs)
        (settled if why else unsettled).append(line + (": " + why if why else ""))

    # GB 18030: the two-byte additions and the four-byte ranges.
    for name, lead, first in (("GB18030Ext_2uni_pagea9", 0xA9, 0x89),
                              ("GB18030Ext_2uni_pagefe", 0xFE, 0x40)):
        for i, ours in enumerate(arrays[name]):
            theirs = py_decode("gb18030", (lead, first + i))
            if ours == (theirs if theirs is not None else FFFD):
                continue
            line = "%s 0x%02X%02X: 0x%04X, gb18030 0x%04X" % (name, lead, first + i, ours, theirs)
            if _pua(theirs) and (ours == FFFD or 0x9FB4 <= ours <= 0x9FBB):
                settled.append(line + ": GB 18030-2005 gave these private-use values; since "
                               "2022 they are real characters (U+9FB4-U+9FBB kept, the ones "
                               "beyond the Basic Multilingual Plane give U+FFFD); Python's "
                               "gb18030 is the earlier edition")
            else:
                unsettled.append(line)
    picks = []
    for lo, hi, base in ranges:
        for n in range(lo, hi + 1):
            data = (0x81 + n // 12600, 0x30 + (n // 1260) % 10, 0x81 + (n // 10) % 126,
                    0x30 + n % 10)
            theirs = py_decode("gb18030", data)
            if theirs != base + n - lo:
                line = "GB18030Uni_ranges %d: 0x%04X, gb18030 0x%04X" % (n, base + n - lo, theirs)
                if (base + n - lo, theirs) == (0xE7C7, 0x1E3F):
                    settled.append(line + ": GB 18030-2005 swapped U+1E3F (now 0xA8BC) and "
                                   "U+E7C7 (now 0x8135F437); Python keeps the 2000 mapping")
                else:
                    unsettled.append(line)
            elif n % 1009 == 0:
                picks.append((list(data), theirs))
    samples.append(("GB18030Uni_ranges", 54936, picks))

    out = sys.stderr if sample_out else sys.stdout
    print("checked %d single-byte tables, %d double-byte tables and GB 18030; not checked: %s"
          % (sum(1 for s in SINGLE if s[4]), len(DOUBLE), "; ".join(UNCHECKED.values())), file=out)
    print("%d settled differences, %d unsettled" % (len(settled), len(unsettled)), file=out)
    if verbose:
        # One line per table and reason: the cells, then why.
        groups = {}
        for line in settled:
            head, _, why = line.partition(": ")
            cells, _, why = why.partition(": ")
            table, _, code = head.partition(" ")
            groups.setdefault((table, why), []).append("%s=%s" % (code, cells.split(",")[0]))
        for (table, why), cells in groups.items():
            shown = cells if len(cells) <= 8 else cells[:3] + ["...(%d)" % len(cells)] + cells[-2:]
            print("  settled   %s %s: %s" % (table, " ".join(shown), why), file=out)
    for line in unsettled:
        print("  UNSETTLED " + line, file=out)
    if sample_out:
        write_sample(samples)
    return 1 if unsettled else 0


SAMPLE_HEAD = """\
// Generated by scripts/check_codepages.py --sample: a sample of cells of every generated code
// table, with the character the second source (Python's codecs or Perl's Encode, not the
// table's own source) gives, decoded end to end through a buffer in the table's code page.
// Cells where the decoder keeps its own value on purpose are left out (the script lists
// them); converters_test.cpp covers those.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "text/buffer.h"

namespace pagivo {
namespace {

struct TSampleCase {
  const char* Table;
  int CodePage;
  const char* Bytes;
  const char16_t* Expected;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TSampleCase& C, std::ostream* Os) { *Os << C.Table; }

const TSampleCase kSamples[] = {
"""

SAMPLE_TAIL = """\
};

class CodeTableSample : public ::testing::TestWithParam<TSampleCase> {};

TEST_P(CodeTableSample, DecodesAsTheSecondSource) {
  const TSampleCase& C = GetParam();
  TBuffer B(std::string(C.Bytes), C.CodePage);
  const std::u16string Expected(C.Expected);
  for (size_t I = 0; I < Expected.size(); ++I) {
    htChar Got = B.NextChar();
    char Want[8], Was[8];
    std::snprintf(Want, sizeof Want, "%04X", unsigned(Expected[I]));
    std::snprintf(Was, sizeof Was, "%04X", unsigned(Got));
    ASSERT_STREQ(Was, Want) << C.Table << ", character " << I + 1;
  }
  EXPECT_EQ(B.NextChar(), 0);
}

INSTANTIATE_TEST_SUITE_P(Tables, CodeTableSample, ::testing::ValuesIn(kSamples),
                         [](const auto& Info) { return std::string(Info.param.Table); });

}  // namespace
}  // namespace pagivo
"""


def write_sample(samples):
    """A GoogleTest source: code page, bytes, the characters the second source gives."""
    sys.stdout.write(SAMPLE_HEAD)
    for name, cp, picks in samples:
        if not picks:
            continue
        data = "".join("".join("\\x%02X" % b for b in bs) for bs, _ in picks)
        chars = "".join("\\u%04X" % v for _, v in picks)
        line = '    {"%s", %d, "%s", u"%s"},' % (name, cp, data, chars)
        # Wrap long rows: adjacent literals join.
        while len(line) > 100:
            cut = line.rfind("\\", 0, 96)
            sys.stdout.write(line[:cut] + '"\n')
            line = '        "' + line[cut:]
        sys.stdout.write(line + "\n")
    sys.stdout.write(SAMPLE_TAIL)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("-v", "--verbose", action="store_true", help="list settled differences")
    ap.add_argument("--sample", action="store_true", help="print C++ sample cases")
    args = ap.parse_args()
    sys.exit(check(args.verbose, args.sample))


if __name__ == "__main__":
    main()
