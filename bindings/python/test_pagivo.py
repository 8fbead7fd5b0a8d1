"""Tests of the Python binding over the built shared library (PAGIVO_LIBRARY names it)."""

import io
import os
import shutil
import struct
import tempfile
import threading
import unittest
import zlib

import pagivo


def png_size(data):
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    return struct.unpack(">II", data[16:24])


def png_pixel(data, x, y):
    """The (r, g, b) of one pixel of an 8-bit RGB or RGBA PNG without interlacing."""
    width, height = png_size(data)
    channels = {2: 3, 6: 4}[data[25]]
    pos, raw = 8, b""
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"IDAT":
            raw += data[pos + 8:pos + 8 + length]
        pos += 12 + length
    rows = zlib.decompress(raw)
    stride = width * channels
    prev = bytearray(stride)
    for row in range(y + 1):
        start = row * (stride + 1)
        kind, line = rows[start], bytearray(rows[start + 1:start + 1 + stride])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + a) & 255
            elif kind == 2:
                line[i] = (line[i] + b) & 255
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        prev = line
    return tuple(prev[x * channels:x * channels + 3])


BOX = ("<title>Caf\u00e9</title><body style='margin:0'>"
       "<div style='width:40px;height:20px;background:#00ff00'></div><p>Text</p>")


class DocumentTest(unittest.TestCase):
    def test_outputs_agree(self):
        with pagivo.Document(margin_width=0, margin_height=0) as doc:
            doc.load_html(BOX)
            self.assertEqual(doc.title, "Caf\u00e9")
            width, height = doc.measure(160)
            self.assertEqual(width, 160)
            self.assertGreater(height, 20)
            rgba = doc.paint_rgba(160)
            self.assertEqual(len(rgba), 160 * 4 * height)
            self.assertEqual(tuple(rgba[0:4]), (0, 255, 0, 255))
            self.assertEqual(tuple(rgba[4 * 100:4 * 100 + 3]), (255, 255, 255))
            png = doc.render_png(160)
            self.assertEqual(png_size(png), (160, height))
            self.assertEqual(png_pixel(png, 10, 10), (0, 255, 0))
            self.assertEqual(png_pixel(png, 100, 10), (255, 255, 255))
            self.assertEqual(png_size(doc.render_png(160, 5, 10)), (160, 10))
            self.assertTrue(doc.render_pdf(160).startswith(b"%PDF-"))

    def test_loads_files_streams_and_bytes(self):
        folder = tempfile.mkdtemp()
        try:
            path = os.path.join(folder, "p.html")
            with open(path, "w") as f:
                f.write("<title>File</title>x")
            doc = pagivo.Document()
            doc.load_file(path)
            self.assertEqual(doc.title, "File")
            doc.load_stream(io.BytesIO(b"<title>Stream</title>" + b"y" * 100000))
            self.assertEqual(doc.title, "Stream")
            doc.load_html(b"<meta charset='utf-8'><title>\xc3\xa9</title>")
            self.assertEqual(doc.title, "\u00e9")
        finally:
            shutil.rmtree(folder)

    def test_errors_carry_code_and_message(self):
        doc = pagivo.Document()
        doc.load_html("<p>x</p>")
        cases = [
            (lambda: doc.set("colour", "red"), pagivo.ERR_ARGUMENT),
            (lambda: doc.set("font-size", "huge"), pagivo.ERR_ARGUMENT),
            (lambda: doc.load_file("/no/such/file.html"), pagivo.ERR_LOAD),
            (lambda: doc.measure(0), pagivo.ERR_ARGUMENT),
            (lambda: doc.render_png(100, 0, 40000), pagivo.ERR_RENDER),
            (lambda: doc.set("font", b"caf\xc3"), pagivo.ERR_ARGUMENT),
            (lambda: pagivo.Report("/no/such/template.xml"), pagivo.ERR_LOAD),
        ]
        for call, code in cases:
            with self.assertRaises(pagivo.Error) as caught:
                call()
            self.assertEqual(caught.exception.code, code)
            self.assertTrue(str(caught.exception))
        doc.close()
        with self.assertRaises(pagivo.Error) as caught:
            doc.measure(100)
        self.assertEqual(caught.exception.code, pagivo.ERR_CLOSED)
        # A stream that fails passes its own exception through.
        class Broken(io.RawIOBase):
            def read(self, n):
                raise IOError("disk on fire")
        with self.assertRaises(IOError):
            pagivo.Document().load_stream(Broken())

    def test_paged_pdf_by_options(self):
        with pagivo.Document() as doc:
            doc.load_html("<title>Long</title>" + "<p>line of text</p>" * 400)
            doc.set("page-size", "A5")
            doc.set("footer-html", "<p>[Page] of [TotalPages]</p>")
            pdf = doc.render_paged_pdf()
            self.assertTrue(pdf.startswith(b"%PDF-"))
            self.assertGreater(pdf.count(b"/Type /Page\n") + pdf.count(b"/Type/Page\n")
                               + pdf.count(b"/Type /Page "), 0)
            doc.set("page-size", "B52")
            with self.assertRaises(pagivo.Error) as caught:
                doc.render_paged_pdf()
            self.assertEqual(caught.exception.code, pagivo.ERR_ARGUMENT)

    def test_paged_png_pages_as_a_list_or_one_by_one(self):
        with pagivo.Document() as doc:
            doc.load_html("<p>line of text</p>" * 120)
            doc.set("page-size", "100x80mm")
            pages = doc.render_paged_png()
            self.assertGreater(len(pages), 1)
            self.assertEqual(png_size(pages[0]), (378, 303))
            seen = []
            self.assertEqual(doc.render_paged_png(lambda n, png: seen.append((n, png))),
                             len(pages))
            self.assertEqual(seen, list(enumerate(pages, 1)))

            # An exception in the caller's function stops the pages and comes back as it was.
            def full(n, png):
                raise OSError("disk full")
            with self.assertRaises(OSError):
                doc.render_paged_png(full)

    def test_threads_render_their_own_documents(self):
        results, expected = {}, {}

        def work(k):
            with pagivo.Document(font_size=9 + k) as doc:
                doc.load_html("<h1>Thread %d</h1>" % k + "<p>words of text</p>" * (k + 1))
                results[k] = doc.render_png(200 + k)

        threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for k in range(4):
            with pagivo.Document(font_size=9 + k) as doc:
                doc.load_html("<h1>Thread %d</h1>" % k + "<p>words of text</p>" * (k + 1))
                expected[k] = doc.render_png(200 + k)
        self.assertEqual(results, expected)


class ReportTest(unittest.TestCase):
    def test_report_runs_into_pages(self):
        folder = tempfile.mkdtemp()
        try:
            with open(os.path.join(folder, "items.csv"), "w") as f:
                f.write("Name\n" + "".join("row%d\n" % i for i in range(30)))
            xml = ("<report title='T'><dataset name='Items' type='csv' file='items.csv'/>"
                   "<page width='300' height='200' margin='10'><band type='MasterData' "
                   "dataset='Items' height='20'><object class='TnzoText' left='0' top='0' "
                   "width='200' height='18'>[Items.Name]</object></band></page></report>")
            report = pagivo.Report.from_string(xml, os.path.join(folder, "t.xml"))
            report.set_date("2026-03-01")
            pages = report.run()
            self.assertGreater(pages, 1)
            self.assertTrue(report.render_pdf().startswith(b"%PDF-"))
            self.assertEqual(png_size(report.render_png(1, dpi=48)), (150, 100))
            with self.assertRaises(pagivo.Error):
                report.render_png(pages + 1)
            # The same pages again, each written as it is finished.
            streamed = pagivo.Report.from_string(xml, os.path.join(folder, "t.xml"))
            streamed.set_date("2026-03-01")
            out = io.BytesIO()
            self.assertEqual(streamed.run_pdf(out), pages)
            self.assertTrue(out.getvalue().startswith(b"%PDF-"))
            with self.assertRaises(pagivo.Error):
                streamed.render_pdf()
            one_by_one = pagivo.Report.from_string(xml, os.path.join(folder, "t.xml"))
            seen = []
            self.assertEqual(one_by_one.run_png(48, lambda n, png: seen.append(n)), pages)
            self.assertEqual(seen, list(range(1, pages + 1)))
            listed = pagivo.Report.from_string(xml, os.path.join(folder, "t.xml"))
            listed.set_date("2026-03-01")
            self.assertEqual(listed.run_png(48)[0], report.render_png(1, dpi=48))
            broken = pagivo.Report.from_string(xml, os.path.join(folder, "t.xml"))
            broken.set_data("Items", os.path.join(folder, "gone.csv"))
            with self.assertRaises(pagivo.Error) as caught:
                broken.run()
            self.assertEqual(caught.exception.code, pagivo.ERR_REPORT)
        finally:
            shutil.rmtree(folder)

    def test_version(self):
        self.assertRegex(pagivo.version(), r"^\d+\.\d+\.\d+$")


if __name__ == "__main__":
    unittest.main()
