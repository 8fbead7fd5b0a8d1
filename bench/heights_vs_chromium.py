#!/usr/bin/env python3
"""Document heights from `pagivo measure` against headless Chromium at the same width.

    python3 bench/heights_vs_chromium.py [--pagivo build/pagivo] [--width 800] [FILE ...]

Without files it measures the manual pages of Debian's documentation listed in CORPUS (those
that are installed). For each document Chromium loads a copy of its folder with a script added
at the end that, once the page has loaded, writes the root element's scroll height and the
compatibility mode ("CSS1Compat" for standards, "BackCompat" for quirks) into the DOM, which
--dump-dom prints. The window is only 100 px high so the scroll height is the content's. Prints
one line per document: Chromium's height, ours, the difference in percent and Chromium's mode.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

CORPUS = [
    "/usr/share/doc/bzip2/manual.html",
    "/usr/share/doc/zlib1g-dev/examples/zlib_how.html",
    "/usr/share/doc/nodejs/api/async_hooks.html",
    "/usr/share/doc/nodejs/api/path.html",
    "/usr/share/doc/nodejs/api/os.html",
    "/usr/share/doc/valgrind/html/manual-core.html",
    "/usr/share/doc/valgrind/html/quick-start.html",
    "/usr/share/doc/valgrind/html/faq.html",
    "/usr/share/doc/ccache/manual.html",
    "/usr/share/doc/ninja-build/manual.html",
    "/usr/share/doc/bc/bc.html",
    "/usr/share/doc/time/time.html",
    "/usr/share/doc/fontconfig/fontconfig-user.html",
    "/usr/share/doc/libexpat1-dev/expat.html/reference.html",
    "/usr/share/doc/libxslt1-dev/html/index.html",
    "/usr/share/doc/libjson-c5/README.html",
    "/usr/share/doc/base-passwd/users-and-groups.html",
    "/usr/share/doc/nettle-dev/nettle.html",
    "/usr/share/doc/python3/python-policy.html",
    "/usr/share/doc/gcc-12-base/NEWS.html",
    "/usr/share/doc/xtrans-dev/xtrans.html",
    "/usr/share/doc/shared-mime-info/shared-mime-info-spec.html/index.html",
]

PROBE = (
    "<script>addEventListener('load',function(){var d=document.createElement('div');"
    "d.id='pagivo-probe';d.textContent='H='+document.documentElement.scrollHeight+' M='+"
    "document.compatMode;document.documentElement.appendChild(d);});</script>"
)


def chromium_height(path, width, work):
    folder = os.path.dirname(os.path.abspath(path))
    copy = os.path.join(work, "doc")
    shutil.rmtree(copy, ignore_errors=True)
    shutil.copytree(folder, copy, symlinks=False, ignore_dangling_symlinks=True)
    page = os.path.join(copy, os.path.basename(path))
    with open(page, "ab") as f:
        f.write(PROBE.encode())
    out = subprocess.run(
        ["chromium", "--headless", "--no-sandbox", "--disable-gpu", "--hide-scrollbars",
         "--allow-file-access-from-files", f"--window-size={width},100",
         "--virtual-time-budget=3000", "--dump-dom", "file://" + page],
        capture_output=True, text=True, errors="replace", timeout=120).stdout
    m = re.search(r"H=(\d+) M=(\w+)", out)
    if not m:
        raise RuntimeError("Chromium printed no height for " + path)
    return int(m.group(1)), m.group(2)


def pagivo_height(pagivo, path, width, layout):
    out = subprocess.run([pagivo, "measure", path, "-w", str(width), "--layout", layout],
                         capture_output=True, text=True, check=True).stdout.split()
    return int(out[1])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pagivo", default=os.path.join(here, "..", "build", "pagivo"))
    ap.add_argument("--width", type=int, default=800)
    ap.add_argument("--layout", default="standards")
    ap.add_argument("files", nargs="*")
    args = ap.parse_args()
    files = args.files or [f for f in CORPUS if os.path.exists(f)]
    outside = 0
    with tempfile.TemporaryDirectory() as work:
        print(f"{'document':52} {'chromium':>9} {'pagivo':>9} {'diff':>7}  mode")
        for f in files:
            ch, mode = chromium_height(f, args.width, work)
            ours = pagivo_height(args.pagivo, f, args.width, args.layout)
            diff = 100.0 * (ours - ch) / ch
            outside += abs(diff) > 5
            name = f.replace("/usr/share/doc/", "")
            print(f"{name[-52:]:52} {ch:9} {ours:9} {diff:+6.1f}%  {mode}")
    print(f"{outside} of {len(files)} outside 5%")
    return 0


if __name__ == "__main__":
    sys.exit(main())
