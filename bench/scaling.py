#!/usr/bin/env python3
"""Whole-process scaling and memory benchmark of `pagivo measure` and `pagivo report`.

Each case builds its input at a size N and at 2N (in a temporary folder), runs the program
under /usr/bin/time and prints the wall time and peak resident memory of both, with the
ratio of the times: about 2 means linear cost, about 4 quadratic. Memory cases also print
the peak against the figure the engine is held to, at the size that figure is for (run once
more when that is neither N nor 2N).

    bench/scaling.py [--pagivo build/pagivo] [--runs 3] [CASE ...]

Cases: blocks, table, article, rows, pictures, float-images, float-sides, links, rules,
concat. Without a case name every case runs. Times are medians of --runs runs.
"""

import argparse
import base64
import os
import re
import statistics
import struct
import subprocess
import sys
import tempfile
import zlib

MB = 1024 * 1024


def chunk(kind, data):
    return (struct.pack(">I", len(data)) + kind + data +
            struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def png_bytes(w, h, seed):
    """A black-and-white PNG of w x h pixels: a few kilobytes of file, w x h pixels decoded.
    seed changes one byte, so two seeds give pictures with different content."""
    row = b"\x00" + bytes([seed & 0xFF]) + b"\x00" * ((w + 7) // 8 - 1)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 1, 0, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(row * h, 9)) + chunk(b"IEND", b""))


def page(body, head=""):
    return "<html><head>%s</head><body>%s</body></html>" % (head, body)


# ---- inputs -----------------------------------------------------------------------------------

def blocks(n, folder):
    return page("".join("<div>block %d</div>\n" % i for i in range(n)))


def table(n, folder):
    row = "<tr>" + "<td>x</td>" * n + "</tr>\n"
    return page("<table>" + row * n + "</table>")


def article(n, folder):
    """About n bytes of styled article: headings, paragraphs with inline markup, lists."""
    para = ("<p>The quarterly figures show <b>steady growth</b> across all regions, with the "
            "<i>northern division</i> ahead of plan and the <a href='#s'>southern</a> office "
            "catching up after a slow start; costs stayed flat while revenue rose.</p>\n")
    parts, size, i = [], 0, 0
    while size < n:
        s = ("<h2>Section %d</h2>\n" % i) + para * 6 + "<ul><li>one</li><li>two</li></ul>\n"
        parts.append(s)
        size += len(s)
        i += 1
    head = "<style>body{font-family:serif} h2{color:navy} p{text-align:justify}</style>"
    return page("".join(parts), head)


def rows(n, folder):
    body = "".join("<tr><td>%d</td><td>Item %d</td><td align=right>%d.00</td><td>ok</td></tr>\n"
                   % (i, i, i * 7) for i in range(n))
    return page("<table border=1 cellpadding=2><tr><th>No</th><th>Name</th><th>Price</th>"
                "<th>State</th></tr>" + body + "</table>")


def pictures(n, folder):
    """One picture of 8000 x 8000 pixels in a 17 KB file, named n ways and given as n data: URLs."""
    data = png_bytes(8000, 8000, 7)
    with open(os.path.join(folder, "pic.png"), "wb") as f:
        f.write(data)
    os.makedirs(os.path.join(folder, "sub"), exist_ok=True)
    names = []
    for i in range(n):
        names.append("./" * (i % 4) + "pic.png" if i % 2 == 0 else "sub/" + "../" + "./" * i + "pic.png")
    uri = "data:image/png;base64," + base64.b64encode(data).decode()  # the same picture again
    imgs = "".join("<img src='%s' width=40 height=40>" % s for s in names)
    imgs += "".join("<img src='%s' width=40 height=40>" % uri for _ in range(n))
    return page(imgs)


def float_images(n, folder):
    return page("<img align=left width=5 height=5>" * n)


def float_sides(n, folder):
    return page("".join("<div style='float:%s;width:%dpx;height:3px'></div>"
                        % ("left" if i % 2 == 0 else "right", 1 + (i * 37) % 300) for i in range(n))
                + "<p>end</p>")


def links(n, folder):
    return page("<p>" + "".join("<a href='#l%d'>link %d</a> " % (i, i) for i in range(n)) + "</p>")


def rules(n, folder):
    # Keys arrive in falling order, so each new rule sorts ahead of all the earlier ones.
    css = "".join("div p.c%07d { margin-left: %dpx }\n" % (n - i, i % 50) for i in range(n))
    return page("<div><p class=c3>text</p></div>", "<style>" + css + "</style>")


def concat(n, folder):
    """A report whose memo text adds up n string terms in one expression."""
    expr = " + ".join("'a'" for _ in range(n))
    return ("<report><page width='794' height='1123' margin='38'>"
            "<band type='ReportTitle' height='40'>"
            "<object class='TnzoText' name='T' left='0' top='0' width='200' height='20'>"
            "[IIF(%s = '', 'empty', 'joined')]</object></band></page></report>\n" % expr)


# name: (input builder, N, file suffix, command, peak limit in MB at N or None, what N counts)
CASES = {
    "blocks": (blocks, 50000, ".html", "measure", None, "sibling blocks"),
    "table": (table, 250, ".html", "measure", None, "rows x columns"),
    "article": (article, MB // 2, ".html", "measure", None, "bytes"),
    "rows": (rows, 2500, ".html", "measure", None, "table rows"),
    "pictures": (pictures, 4, ".html", "measure", None, "names of one picture"),
    "float-images": (float_images, 20000, ".html", "measure", None, "floating images"),
    "float-sides": (float_sides, 5000, ".html", "measure", None, "floats"),
    "links": (links, 100000, ".html", "measure", None, "links"),
    "rules": (rules, 50000, ".html", "measure", None, "contextual rules"),
    "concat": (concat, 100000, ".xml", "report", None, "string terms"),
}

# Peak memory the engine is held to, at the size named (MB).
LIMITS = {
    "blocks": (100000, 300),
    "table": (1000, 1500),
    "article": (MB, 45),
    "rows": (5000, 120),
    "pictures": (8, 400),
}


def run_once(pagivo, command, path, folder):
    if command == "measure":
        args = [pagivo, "measure", path, "-w", "800"]
    else:
        args = [pagivo, "report", path, "-o", os.path.join(folder, "out.pdf")]
    p = subprocess.run(["/usr/bin/time", "-f", "%e %M"] + args, capture_output=True, text=True)
    last = p.stderr.strip().splitlines()[-1] if p.stderr.strip() else ""
    m = re.match(r"^([\d.]+) (\d+)$", last)
    if p.returncode != 0 or not m:
        raise RuntimeError("%s failed: %s" % (" ".join(args), p.stderr.strip()[-400:]))
    return float(m.group(1)), int(m.group(2)) / 1024.0


def measure(pagivo, name, n, runs):
    build, _, suffix, command, _, _ = CASES[name]
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "input" + suffix)
        with open(path, "w") as f:
            f.write(build(n, folder))
        results = [run_once(pagivo, command, path, folder) for _ in range(runs)]
    return statistics.median(r[0] for r in results), max(r[1] for r in results)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pagivo", default=os.path.join(os.path.dirname(__file__), "..", "build", "pagivo"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--scale", type=float, default=1.0, help="multiplies every N")
    ap.add_argument("cases", nargs="*")
    a = ap.parse_args()
    names = a.cases or list(CASES)
    for name in names:
        if name not in CASES:
            sys.exit("unknown case: %s" % name)
        n = max(1, int(CASES[name][1] * a.scale))
        t1, m1 = measure(a.pagivo, name, n, a.runs)
        t2, m2 = measure(a.pagivo, name, 2 * n, a.runs)
        ratio = t2 / t1 if t1 > 0 else float("nan")
        print("%-13s N=%-8d %6.2f s %8.1f MB | 2N: %6.2f s %8.1f MB | time x%.2f (%s)"
              % (name, n, t1, m1, t2, m2, ratio, CASES[name][5]), flush=True)
        if name in LIMITS:
            at, limit = LIMITS[name]
            if at in (n, 2 * n):
                peak = m1 if at == n else m2
            else:  # the size the engine is held to lies elsewhere (the table's 1000 x 1000)
                peak = measure(a.pagivo, name, at, 1)[1]
            print("%-13s peak at %d: %.1f MB (limit %d MB)%s"
                  % ("", at, peak, limit, "" if peak <= limit else "  OVER"), flush=True)


if __name__ == "__main__":
    main()
