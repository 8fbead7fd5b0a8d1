#!/usr/bin/env python3
"""Peak memory of a long report run through the library's interface: the run that keeps every
page and then writes the PDF (Report.run + render_pdf) against the run that writes each page as
it is finished (Report.run_pdf), each in a fresh process, for a few report lengths.

    PAGIVO_LIBRARY=build/libpagivo.so python3 bench/api_report_memory.py [PAGES ...]

Prints one line a length: pages, peak RSS of each way in MiB, and the ratio."""
import os
import resource
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
BINDING = os.path.join(HERE, "..", "bindings", "python")
ROWS_PER_PAGE = 20
TEMPLATE = ("<report title='Long'><dataset name='Items' type='csv' file='items.csv'/>"
            "<page width='600' height='480' margin='20'>"
            "<band type='MasterData' dataset='Items' height='20'>"
            "<object class='TnzoText' left='0' top='0' width='500' height='18'>"
            "Item [Items.Name] of the long report, with some words of text</object></band>"
            "<band type='PageFooter' height='20'><object class='TnzoText' left='0' top='0' "
            "width='300' height='18'>Page [Page] of [TotalPages]</object></band></page></report>")

CHILD = r"""
import sys
sys.path.insert(0, sys.argv[1])
import pagivo
report = pagivo.Report(sys.argv[2])
with open(sys.argv[4], "wb") as out:
    if sys.argv[3] == "kept":
        report.run()
        out.write(report.render_pdf())
    else:
        report.run_pdf(out)
"""


def peak_of_fresh(folder, way):
    """The peak of one run in a process of its own, measured by a wrapper process."""
    out = subprocess.run(
        [sys.executable, "-c",
         "import resource,subprocess,sys;"
         "subprocess.run(sys.argv[1:],check=True);"
         "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)",
         sys.executable, "-c", CHILD, BINDING, os.path.join(folder, "t.xml"), way,
         os.path.join(folder, way + ".pdf")], check=True, capture_output=True, text=True)
    return int(out.stdout.strip()) / 1024.0


def main():
    lengths = [int(a) for a in sys.argv[1:]] or [50, 200, 800]
    for pages in lengths:
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "t.xml"), "w") as f:
                f.write(TEMPLATE)
            with open(os.path.join(folder, "items.csv"), "w") as f:
                f.write("Name\n" + "".join("row%d\n" % i for i in range(pages * ROWS_PER_PAGE)))
            kept = peak_of_fresh(folder, "kept")
            streamed = peak_of_fresh(folder, "streamed")
            print("%5d pages: kept %7.1f MiB, streamed %7.1f MiB, %.1fx" %
                  (pages, kept, streamed, kept / streamed))


if __name__ == "__main__":
    main()
