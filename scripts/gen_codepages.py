#!/usr/bin/env python3
"""Generates src/text/code_tables.cpp: the code tables of the converters.

Rerun after changing this script:  python3 scripts/gen_codepages.py

Where the tables come from (all read from what this machine already has):
  * glibc's iconv (called through ctypes) for the Microsoft Windows and DOS code pages,
    KOI8-R, the ISO 8859 parts, the Macintosh tables where glibc's agree with Apple's
    (Central Europe, Cyrillic, Ukrainian), GB 2312 (EUC-CN), GBK (CP936), KS C 5601 (EUC-KR),
    UHC (CP949), JIS X 0208 and JIS X 0212 (EUC-JP), the CP932 extension rows (CP932),
    Big5 (CP950), CNS 11643 planes 1 and 2 (EUC-TW) and GB 18030.
  * Python's codecs (the Unicode consortium's published Apple tables) for Mac Roman,
    Icelandic, Arabic, Greek, Romanian, Turkish and Croatian. glibc's MACINTOSH and MAC-IS
    are not Apple's tables: both give U+0394 for 0xC6 (Apple: U+2206), and MAC-IS keeps
    Mac Roman's characters (and other ones) where Apple's Icelandic table has Ý, Ð, ð, ý,
    its dashes, ◊, ˆ and ˜.
  * Perl's Encode (Apple's published tables) for Mac Hebrew and Mac Thai; where Apple maps a
    byte to a sequence (a letter with a presentation hint) the first character is kept.

On top of those mappings the decoder's own rules apply (see RULES below): the Macintosh
tables in their edition before the euro sign, the value of undefined positions per table
(U+FFFD, U+FFFF or the byte itself), the private-use values of the Microsoft tables and of
code page 936 (numbered as GB 18030 numbers them), and the code page 29001 table.
Positions no source on this machine defines stay undefined: ASMO 708 outside ISO 8859-6,
and code page 29001 above 0x7F.

scripts/check_codepages.py compares the generated file with a second source per table.
"""

import ctypes
import os
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "src", "text", "code_tables.cpp")

# ---- iconv through ctypes ---------------------------------------------------------------

_libc = ctypes.CDLL(None)
_libc.iconv_open.restype = ctypes.c_void_p
_libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
_libc.iconv.restype = ctypes.c_size_t
_libc.iconv.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t), ctypes.POINTER(ctypes.c_char_p),
                        ctypes.POINTER(ctypes.c_size_t)]
_libc.iconv_close.argtypes = [ctypes.c_void_p]
_cds = {}


def idec(name, data):
    """Decodes bytes with glibc's iconv; None when it does not give exactly one BMP unit."""
    cd = _cds.get(name)
    if cd is None:
        cd = _libc.iconv_open(b"UTF-16LE", name.encode())
        if cd == ctypes.c_void_p(-1).value:
            raise KeyError(name)
        _cds[name] = cd
    _libc.iconv(cd, None, None, None, None)  # back to the initial state
    inb = ctypes.create_string_buffer(data, len(data))
    ip = ctypes.c_char_p(ctypes.addressof(inb))
    il = ctypes.c_size_t(len(data))
    out = ctypes.create_string_buffer(16)
    op = ctypes.c_char_p(ctypes.addressof(out))
    ol = ctypes.c_size_t(16)
    r = _libc.iconv(cd, ctypes.byref(ip), ctypes.byref(il), ctypes.byref(op), ctypes.byref(ol))
    if r == ctypes.c_size_t(-1).value or il.value:
        return None
    # Flush what a combining decoder (CP1258) holds back.
    _libc.iconv(cd, None, None, ctypes.byref(op), ctypes.byref(ol))
    s = out.raw[:16 - ol.value].decode("utf-16le")
    if len(s) != 1 or ord(s) > 0xFFFF:
        return None
    return ord(s)


def pydec(codec, b):
    try:
        s = bytes([b]).decode(codec)
    except UnicodeDecodeError:
        return None
    if len(s) != 1 or s == "\ufffe":
        return None
    return ord(s)


def perl_table(encoding):
    script = ('use Encode; for $b (0x80..0xFF) { my $s = decode("%s", chr($b), sub {""});'
              ' print $b, " ", join(",", map { ord } split //, $s), "\\n"; }' % encoding)
    out = subprocess.run(["perl", "-e", script], check=True, capture_output=True, text=True)
    table = {}
    for line in out.stdout.splitlines():
        parts = line.split(" ")
        b = int(parts[0])
        chars = [int(x) for x in parts[1].split(",")] if len(parts) > 1 and parts[1] else []
        table[b] = chars[0] if chars else None
    return table


U_FFFD, U_FFFF = 0xFFFD, 0xFFFF

# ---- single-byte tables -----------------------------------------------------------------
# name -> (source, source name, value for undefined positions: "FFFD", "FFFF" or "byte")
HIGH_MAPS = [
    ("CP437Map", "iconv", "CP437", "FFFD"),
    ("Windows708Map", "iconv", "ASMO-708", "FFFD"),
    ("Windows737Map", "iconv", "CP737", "FFFD"),
    ("Windows775Map", "iconv", "CP775", "FFFD"),
    ("CP850Map", "iconv", "CP850", "FFFD"),
    ("CP852Map", "iconv", "CP852", "FFFD"),
    ("CP855Map", "iconv", "CP855", "FFFD"),
    ("CP857Map", "iconv", "CP857", "FFFD"),
    ("IBM860Map", "iconv", "CP860", "FFFD"),
    ("CP861Map", "iconv", "CP861", "FFFD"),
    ("CP862Map", "iconv", "CP862", "FFFD"),
    ("CP863Map", "iconv", "CP863", "FFFD"),
    ("Windows864Map", "iconv", "CP864", "byte"),
    ("CP865Map", "iconv", "CP865", "FFFD"),
    ("CP866Map", "iconv", "CP866", "FFFD"),
    ("CP869Map", "iconv", "CP869", "FFFF"),
    ("Windows874Map", "iconv", "WINDOWS-874", "byte"),
    ("CP1250Map", "iconv", "CP1250", "FFFD"),
    ("CP1251Map", "iconv", "CP1251", "FFFD"),
    ("CP1252Map", "iconv", "CP1252", "FFFD"),
    ("CP1253Map", "iconv", "CP1253", "FFFD"),
    ("CP1254Map", "iconv", "CP1254", "FFFD"),
    ("CP1255Map", "iconv", "CP1255", "FFFD"),
    ("CP1256Map", "iconv", "CP1256", "FFFD"),
    ("CP1257Map", "iconv", "CP1257", "FFFD"),
    ("CP1258Map", "iconv", "CP1258", "FFFD"),
    ("MacRomanMap", "python", "mac_roman", "FFFF"),
    ("MacArabicMap", "python", "mac_arabic", "FFFD"),
    ("MacHebrewMap", "perl", "MacHebrew", "FFFD"),
    ("MacGreekMap", "python", "mac_greek", "FFFF"),
    ("MacCyrillicMap", "iconv", "MAC-CYRILLIC", "FFFD"),
    ("MacRomaniaMap", "python", "mac_romanian", "FFFD"),
    ("MacUkraineMap", "iconv", "MAC-UK", "FFFD"),
    ("MacThaiMap", "perl", "MacThai", "FFFD"),
    ("MacCentralEuropeMap", "iconv", "MAC-CENTRALEUROPE", "FFFD"),
    ("MacIcelandicMap", "python", "mac_iceland", "FFFF"),
    ("MacTurkishMap", "python", "mac_turkish", "FFFF"),
    ("MacCroatianMap", "python", "mac_croatian", "FFFD"),
    ("KOI8_RMap", "iconv", "KOI8-R", "FFFD"),
]

ISO_MAPS = [
    ("ISO8859_2Map", "ISO-8859-2"), ("ISO8859_3Map", "ISO-8859-3"),
    ("ISO8859_4Map", "ISO-8859-4"), ("ISO8859_10Map", "ISO-8859-10"),
    ("ISO8859_13Map", "ISO-8859-13"), ("ISO8859_14Map", "ISO-8859-14"),
    ("ISO8859_16Map", "ISO-8859-16"),
]

# The decoder's own rules over the published mappings: table -> {byte: value}.
RULES = {
    # Private-use values of the Microsoft tables.
    "CP857Map": {0xD5: 0xF8BB, 0xE7: 0xF8BC, 0xF2: 0xF8BD},
    "Windows864Map": {0xA6: 0xF8BE, 0xA7: 0xF8BF, 0xFF: 0xF8C0},
    "Windows874Map": {0xDB: 0xF8C1, 0xDC: 0xF8C2, 0xDD: 0xF8C3, 0xDE: 0xF8C4,
                      0xFC: 0xF8C5, 0xFD: 0xF8C6, 0xFE: 0xF8C7, 0xFF: 0xF8C8},
    # The Macintosh tables before the euro sign: 0xBD Ohm sign, 0xDB general currency sign.
    "MacRomanMap": {0xBD: 0x2126, 0xDB: 0x00A4, 0xF0: U_FFFF},
    "MacIcelandicMap": {0xBD: 0x2126, 0xDB: 0x00A4, 0xF0: U_FFFF},
    "MacTurkishMap": {0xBD: 0x2126, 0xF0: U_FFFF, 0xF5: U_FFFF},
    "MacCroatianMap": {0xBD: 0x2126, 0xDB: 0x00A4, 0xD8: U_FFFD},
    "MacRomaniaMap": {0xBD: 0x2126, 0xDB: 0x00A4, 0xF0: U_FFFD,
                      0xAF: 0x015E, 0xBF: 0x015F, 0xDE: 0x0162, 0xDF: 0x0163},
    "MacGreekMap": {0x9C: 0x00AD, 0xAF: 0x0387, 0xFF: U_FFFF},
    "MacCyrillicMap": {0xA2: 0x00A2, 0xB6: 0x2202, 0xFF: 0x00A4},
    # The dash at 0xBD of ISO 8859-10.
    "ISO8859_10Map": {0xBD: 0x2014},
}

# Tables where Apple repeats ASCII punctuation for right-to-left text: those positions are
# undefined here.
RTL_ASCII_REPEATS = {"MacArabicMap", "MacHebrewMap"}

# Code page 29001: DOS glyphs for the control codes, ASCII, and (no published mapping on
# this machine) undefined positions above 0x7F.
DOS_GLYPHS = [0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB,
              0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C,
              0x00B6, 0x00A7, 0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194,
              0x25B2, 0x25BC]


def high_map(name, source, src_name, undefined):
    perl = perl_table(src_name) if source == "perl" else None
    values = []
    for b in range(0x80, 0x100):
        if source == "iconv":
            v = idec(src_name, bytes([b]))
        elif source == "python":
            v = pydec(src_name, b)
        else:
            v = perl[b]
        if name in RTL_ASCII_REPEATS and b >= 0xA0 and v is not None and v < 0x80:
            v = None
        if v is None:
            v = {"FFFD": U_FFFD, "FFFF": U_FFFF, "byte": b}[undefined]
        values.append(v)
    for b, v in RULES.get(name, {}).items():
        values[b - 0x80] = v
    return values


def iso_map(name, src_name):
    values = []
    for b in range(0xA0, 0x100):
        v = idec(src_name, bytes([b]))
        values.append(U_FFFF if v is None else v)
    for b, v in RULES.get(name, {}).items():
        values[b - 0xA0] = v
    return values


def cp29001():
    return DOS_GLYPHS + list(range(0x20, 0x7F)) + [0x2302] + [U_FFFD] * 128


# ---- double-byte tables -----------------------------------------------------------------


class Dbcs:
    """A table over lead bytes first..last and trail bytes tfirst..tlast; rows with no
    assigned cell take no space."""

    def __init__(self, name, first, last, tfirst, tlast, fn):
        self.name, self.first, self.last, self.tfirst, self.tlast = name, first, last, tfirst, tlast
        self.rows = []   # row index per lead, -1 when empty
        self.data = []
        width = tlast - tfirst + 1
        for lead in range(first, last + 1):
            row = [fn(lead, t) for t in range(tfirst, tlast + 1)]
            row = [U_FFFD if v is None else v for v in row]
            if all(v == U_FFFD for v in row):
                self.rows.append(-1)
            else:
                self.rows.append(len(self.data) // width)
                self.data.extend(row)


def dec2(enc, *bs):
    return idec(enc, bytes(bs))


def in_ranges(v, ranges):
    return any(a <= v <= b for a, b in ranges)


def gb2312(row, col):
    return dec2("EUC-CN", row + 0x80, col + 0x80)


def jis0208(row, col):
    if not (in_ranges(row, [(0x21, 0x28), (0x30, 0x74)])):
        return None
    idx = (row - 0x21) * 94 + (col - 0x21)
    if not (idx < 690 or 1410 <= idx <= 7807):
        return None
    return dec2("EUC-JP", row + 0x80, col + 0x80)


def jis0212(row, col):
    if not in_ranges(row, [(0x22, 0x22), (0x26, 0x27), (0x29, 0x2B), (0x30, 0x6D)]):
        return None
    return dec2("EUC-JP", 0x8F, row + 0x80, col + 0x80)


def ksc5601(row, col):
    if not in_ranges(row, [(0x21, 0x2C), (0x30, 0x48), (0x4A, 0x7D)]):
        return None
    return dec2("EUC-KR", row + 0x80, col + 0x80)


def gbk_valid_trail(t):
    return 0x40 <= t <= 0x7E or 0x80 <= t <= 0xFE


def gbk_user_area(lead, trail):
    """The user-defined areas of code page 936, mapped into the private use area."""
    if 0xAA <= lead <= 0xAF and 0xA1 <= trail <= 0xFE:
        return 0xE000 + (lead - 0xAA) * 94 + (trail - 0xA1)
    if 0xF8 <= lead <= 0xFE and 0xA1 <= trail <= 0xFE:
        return 0xE234 + (lead - 0xF8) * 94 + (trail - 0xA1)
    if 0xA1 <= lead <= 0xA7 and gbk_valid_trail(trail) and trail <= 0xA0:
        return 0xE000 + 0x4C6 + (lead - 0xA1) * 96 + (trail - 0x40) - (1 if trail > 0x7F else 0)
    return None


def _cp936_private_values():
    """Code page 936 gives private-use values to the cells of rows 0xA1-0xA9 that GBK leaves
    undefined, to 0xD7FA-0xD7FE and to 0xFE50-0xFEA0, numbered in code order. glibc's GB 18030 keeps those
    numbers except where GB 18030 later assigned real characters; there the number is the
    one after the previous private-use cell."""
    cells = [(l, t) for l in range(0xA1, 0xAA) for t in range(0x40, 0xFF)
             if t != 0x7F and gbk_user_area(l, t) is None]
    cells += [(0xD7, t) for t in range(0xFA, 0xFF)]
    cells += [(0xFE, t) for t in range(0x50, 0xA1) if t != 0x7F]
    values, last = {}, None
    for lead, trail in cells:
        if trail >= 0xA1 and gb2312(lead - 0x80, trail - 0x80) is not None:
            continue
        if dec2("CP936", lead, trail) is not None:
            continue
        v = dec2("GB18030", lead, trail)
        if v is not None and 0xE000 <= v <= 0xF8FF:
            last = v
        elif last is not None:
            last += 1
            v = last
        else:
            continue
        values[(lead, trail)] = v
    return values


_CP936_PRIVATE = None


def cp936(lead, trail):
    """One cell of Microsoft code page 936 (two-byte part)."""
    global _CP936_PRIVATE
    if not gbk_valid_trail(trail):
        return None
    v = dec2("CP936", lead, trail)
    if v is not None:
        return v
    v = gbk_user_area(lead, trail)
    if v is not None:
        return v
    if _CP936_PRIVATE is None:
        _CP936_PRIVATE = _cp936_private_values()
    return _CP936_PRIVATE.get((lead, trail))


def gbke1(lead, trail):
    return cp936(lead, trail)


def gbke2(lead, trail):
    return cp936(lead, trail)


def gbk_patches():
    """Cells of rows 0xA1-0xFE, trails 0xA1-0xFE, that code page 936 defines where GB 2312
    does not (vertical forms, private-use values), outside the user-defined rows; (code,
    value) pairs."""
    out = []
    for lead in range(0xA1, 0xFF):
        if 0xAA <= lead <= 0xAF or lead >= 0xF8:
            continue
        for trail in range(0xA1, 0xFF):
            if gb2312(lead - 0x80, trail - 0x80) is not None:
                continue
            v = cp936(lead, trail)
            if v is not None:
                out.append(((lead << 8) | trail, v))
    return out


def uhc1(lead, trail):
    if not in_ranges(trail, [(0x41, 0x5A), (0x61, 0x7A), (0x81, 0xFE)]):
        return None
    return dec2("CP949", lead, trail)


def uhc2(lead, trail):
    if not in_ranges(trail, [(0x41, 0x5A), (0x61, 0x7A), (0x81, 0xA0)]):
        return None
    return dec2("CP949", lead, trail)


def cp932e(lead, trail):
    if lead not in (0x87, 0xED, 0xEE, 0xFA, 0xFB, 0xFC):
        return None
    if not (0x40 <= trail <= 0x7E or 0x80 <= trail <= 0xFC):
        return None
    return dec2("CP932", lead, trail)


def big5(lead, trail):
    if not (0x40 <= trail <= 0x7E or 0xA1 <= trail <= 0xFE):
        return None
    code = (lead << 8) | trail
    if 0xC6A1 <= code <= 0xC6FE or 0xC800 <= code <= 0xC8FE:
        return None
    return dec2("CP950", lead, trail)


def cns1(row, col):
    if not in_ranges(row, [(0x21, 0x27), (0x42, 0x42), (0x44, 0x7D)]):
        return None
    return dec2("EUC-TW", row + 0x80, col + 0x80)


def cns2(row, col):
    if not (0x21 <= row <= 0x72):
        return None
    return dec2("EUC-TW", 0x8E, 0xA2, row + 0x80, col + 0x80)


def gb18030_ranges():
    """The four-byte codes of the Basic Multilingual Plane as runs of consecutive characters:
    (first linear number, last linear number, first character)."""
    ranges = []
    for n in range(39420):
        b4 = 0x30 + n % 10
        b3 = 0x81 + (n // 10) % 126
        b2 = 0x30 + (n // 1260) % 10
        b1 = 0x81 + n // 12600
        v = dec2("GB18030", b1, b2, b3, b4)
        if v is None or 0xD800 <= v <= 0xDFFF:
            continue
        if ranges and ranges[-1][1] == n - 1 and ranges[-1][2] + (n - ranges[-1][0]) == v:
            ranges[-1][1] = n
        else:
            ranges.append([n, n, v])
    return ranges


# ---- output -----------------------------------------------------------------------------


def emit_array(lines, ctype, name, values, hexa=True):
    """Single-byte tables in hexadecimal, 8 to a line; the large double-byte tables in
    decimal, 16 to a line, to keep the source small."""
    lines.append("extern const %s %s[%d];" % (ctype, name, len(values)))
    lines.append("const %s %s[%d] = {" % (ctype, name, len(values)))
    per_line = 8 if hexa else 16
    fmt = "0x%04X" if hexa else "%d"
    sep = ", " if hexa else ","
    for i in range(0, len(values), per_line):
        lines.append("    " + sep.join(fmt % v for v in values[i:i + per_line]) + ",")
    lines.append("};")


def emit_rows(lines, name, rows):
    lines.append("const int16_t %s_Rows[%d] = {" % (name, len(rows)))
    for i in range(0, len(rows), 16):
        lines.append("    " + ", ".join(str(v) for v in rows[i:i + 16]) + ",")
    lines.append("};")


def main():
    lines = [
        "// Generated by scripts/gen_codepages.py from the machine's published code page",
        "// mappings (glibc iconv, Python codecs, Perl Encode) with the decoder's own rules.",
        "// Do not edit by hand: change the script and rerun it.",
        "#include \"text/code_tables.h\"",
        "",
        "namespace pagivo::codetables {",
        "",
    ]
    for name, source, src_name, undefined in HIGH_MAPS:
        emit_array(lines, "htChar", name, high_map(name, source, src_name, undefined))
    for name, src_name in ISO_MAPS:
        emit_array(lines, "htChar", name, iso_map(name, src_name))
    emit_array(lines, "htChar", "CP29001", cp29001())

    tables = [
        Dbcs("GB2312", 0x21, 0x77, 0x21, 0x7E, gb2312),
        Dbcs("GBKE_1", 0x81, 0xA0, 0x40, 0xFE, gbke1),
        Dbcs("GBKE_2", 0xA8, 0xFE, 0x40, 0xA0, gbke2),
        Dbcs("KSC5601", 0x21, 0x7D, 0x21, 0x7E, ksc5601),
        Dbcs("UHC_1", 0x81, 0xA0, 0x41, 0xFE, uhc1),
        Dbcs("UHC_2", 0xA1, 0xC6, 0x41, 0xA0, uhc2),
        Dbcs("JIS_X0208", 0x21, 0x74, 0x21, 0x7E, jis0208),
        Dbcs("JIS_X0212", 0x22, 0x6D, 0x21, 0x7E, jis0212),
        Dbcs("CP932E", 0x87, 0xFC, 0x40, 0xFC, cp932e),
        Dbcs("BIG5", 0xA1, 0xF9, 0x40, 0xFE, big5),
        Dbcs("CNS11643_1", 0x21, 0x7D, 0x21, 0x7E, cns1),
        Dbcs("CNS11643_2", 0x21, 0x72, 0x21, 0x7E, cns2),
    ]
    for t in tables:
        emit_rows(lines, t.name, t.rows)
        emit_array(lines, "uint16_t", t.name + "_Data", t.data, hexa=False)
        lines.append("const TDbcsTable %sTable = {0x%02X, 0x%02X, 0x%02X, 0x%02X, %s_Rows, %s_Data};"
                     % (t.name, t.first, t.last, t.tfirst, t.tlast, t.name, t.name))
        lines.append("")

    patches = gbk_patches()
    lines.append("const uint32_t GBKPatches[%d] = {" % len(patches))
    for i in range(0, len(patches), 6):
        lines.append("    " + ", ".join("0x%04X%04X" % p for p in patches[i:i + 6]) + ",")
    lines.append("};")
    lines.append("const int GBKPatchCount = %d;" % len(patches))
    lines.append("")

    pagea9 = [dec2("GB18030", 0xA9, t) or U_FFFD for t in range(0x89, 0x96)]
    pagefe = [dec2("GB18030", 0xFE, t) or U_FFFD for t in range(0x40, 0xA1)]
    emit_array(lines, "uint16_t", "GB18030Ext_2uni_pagea9", pagea9)
    emit_array(lines, "uint16_t", "GB18030Ext_2uni_pagefe", pagefe)
    ranges = gb18030_ranges()
    lines.append("const TGB18030Range GB18030Uni_ranges[%d] = {" % len(ranges))
    for i in range(0, len(ranges), 4):
        lines.append("    " + " ".join("{%d, %d, 0x%04X}," % tuple(r) for r in ranges[i:i + 4]))
    lines.append("};")
    lines.append("const int GB18030Uni_rangeCount = %d;" % len(ranges))
    lines.append("")
    lines.append("}  // namespace pagivo::codetables")
    with open(OUT, "w") as f:
        f.write("\n".join(lines) + "\n")
    print("wrote %s (%d ranges of four-byte codes, %d GBK patches)"
          % (OUT, len(ranges), len(patches)), file=sys.stderr)


if __name__ == "__main__":
    main()
