"""Pagivo for Python: HTML and CSS rendered into pictures and PDF, and report templates run,
through the library's C interface (ctypes only, no compiled part).

    import pagivo
    with pagivo.Document(margin_width=0) as doc:
        doc.load_html("<h1>Hello</h1>")
        width, height = doc.measure(400)
        png = doc.render_png(400)

The shared library is found by, in order: the PAGIVO_LIBRARY environment variable (a path),
the lib folder of the installation this file belongs to (PREFIX/share/pagivo/python ->
PREFIX/lib), and the system's library search (ctypes.util.find_library).

Every failure raises pagivo.Error, whose .code is one of the ERR_* numbers below.
Separate Document and Report objects may be used from separate threads at once.
"""

import ctypes
import ctypes.util
import glob
import os

__all__ = ["Error", "Document", "Report", "version", "PNG", "PDF", "PAGED_PDF"]

OK = 0
ERR_ARGUMENT = 1
ERR_LOAD = 2
ERR_RENDER = 3
ERR_REPORT = 4
ERR_WRITE = 5
ERR_MEMORY = 6
ERR_INTERNAL = 7
ERR_CLOSED = 8
ERR_BUFFER_TOO_SMALL = 9

PNG = 1
PDF = 2
PAGED_PDF = 3


class Error(Exception):
    """A failed call: .code is the library's status, str() its one-line message."""

    def __init__(self, code, message):
        super().__init__(message)
        self.code = code


def _candidates():
    env = os.environ.get("PAGIVO_LIBRARY")
    if env:
        yield env
        return
    prefix = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                           "..", "..", ".."))
    for pattern in ("lib/libpagivo.so*", "lib*/libpagivo.so*", "lib/*/libpagivo.so*"):
        for path in sorted(glob.glob(os.path.join(prefix, pattern))):
            yield path
    found = ctypes.util.find_library("pagivo")
    if found:
        yield found


def _load():
    tried = []
    for path in _candidates():
        try:
            return ctypes.CDLL(path)
        except OSError as e:
            tried.append("%s (%s)" % (path, e))
    raise ImportError("cannot find the pagivo shared library; set PAGIVO_LIBRARY to its path"
                      + ("; tried " + ", ".join(tried) if tried else ""))


_lib = _load()
_P = ctypes.c_void_p
_S = ctypes.c_size_t
_I = ctypes.c_int
_STR = ctypes.c_char_p
_BUF = ctypes.POINTER(ctypes.c_uint8)
READ_FN = ctypes.CFUNCTYPE(ctypes.c_long, _P, ctypes.POINTER(ctypes.c_char), _S)
PAGE_FN = ctypes.CFUNCTYPE(_I, _P, _I, ctypes.POINTER(ctypes.c_uint8), _S)
WRITE_FN = ctypes.CFUNCTYPE(_I, _P, ctypes.POINTER(ctypes.c_uint8), _S)

_signatures = {
    "pagivo_version": (_STR, []),
    "pagivo_last_error": (_STR, []),
    "pagivo_document_new": (_I, [ctypes.POINTER(_P)]),
    "pagivo_document_close": (None, [_P]),
    "pagivo_document_set": (_I, [_P, _STR, _STR]),
    "pagivo_document_load_html": (_I, [_P, _STR, _S]),
    "pagivo_document_load_file": (_I, [_P, _STR]),
    "pagivo_document_load_stream": (_I, [_P, READ_FN, _P]),
    "pagivo_document_title": (_I, [_P, _STR, _S, ctypes.POINTER(_S)]),
    "pagivo_document_measure": (_I, [_P, _I, ctypes.POINTER(_I), ctypes.POINTER(_I)]),
    "pagivo_document_paint_rgba": (_I, [_P, _I, _I, _I, _BUF, _S, _S]),
    "pagivo_document_render": (_I, [_P, _I, _I, _I, _I, _BUF, _S, ctypes.POINTER(_S)]),
    "pagivo_report_open": (_I, [_STR, ctypes.POINTER(_P)]),
    "pagivo_report_open_string": (_I, [_STR, _S, _STR, ctypes.POINTER(_P)]),
    "pagivo_report_close": (None, [_P]),
    "pagivo_report_set": (_I, [_P, _STR, _STR]),
    "pagivo_report_run": (_I, [_P, ctypes.POINTER(_I)]),
    "pagivo_report_render": (_I, [_P, _I, _I, _I, _BUF, _S, ctypes.POINTER(_S)]),
    "pagivo_document_render_pages": (_I, [_P, PAGE_FN, _P, ctypes.POINTER(_I)]),
    "pagivo_report_run_pdf": (_I, [_P, WRITE_FN, _P, ctypes.POINTER(_I)]),
    "pagivo_report_run_pages": (_I, [_P, _I, PAGE_FN, _P, ctypes.POINTER(_I)]),
}
for _name, (_res, _args) in _signatures.items():
    _f = getattr(_lib, _name)
    _f.restype = _res
    _f.argtypes = _args


def _check(status):
    if status != OK:
        raise Error(status, _lib.pagivo_last_error().decode("utf-8", "replace"))


def _text(value):
    if isinstance(value, bool):
        return b"true" if value else b"false"
    if isinstance(value, bytes):
        return value
    return str(value).encode("utf-8")


def _path(path):
    return os.fsencode(path)


def _bytes_out(call):
    """Runs call(buffer, capacity, size) twice: once for the size, once into the buffer."""
    size = _S(0)
    status = call(None, 0, ctypes.byref(size))
    if status == OK:
        return b""
    if status != ERR_BUFFER_TOO_SMALL:
        _check(status)
    buf = (ctypes.c_uint8 * size.value)()
    _check(call(buf, size.value, ctypes.byref(size)))
    return bytes(buf)


def _pages_out(call, on_page):
    """Runs call(page_fn, pages) with page_fn handing each PNG page to on_page(number, png), or
    collecting them; returns (the pages collected, the count). An exception in on_page stops
    the call and is raised again here."""
    pages, failure = [], []

    def page_fn(context, number, data, length):
        try:
            png = ctypes.string_at(data, length)
            if on_page is None:
                pages.append(png)
            else:
                on_page(number, png)
            return 0
        except BaseException as e:  # noqa: B902 - raised again below, after the call
            failure.append(e)
            return 1

    count = _I(0)
    status = call(PAGE_FN(page_fn), ctypes.byref(count))
    if failure:
        raise failure[0]
    _check(status)
    return pages, count.value


def version():
    """The library's version, "MAJOR.MINOR.PATCH"."""
    return _lib.pagivo_version().decode("ascii")


class Document:
    """One HTML document with its settings.

    Keyword arguments set options as Document.set does, with '_' for '-':
    Document(font="Liberation Sans", font_size=11, margin_width=0)."""

    def __init__(self, **options):
        handle = _P()
        _check(_lib.pagivo_document_new(ctypes.byref(handle)))
        self._h = handle
        for name, value in options.items():
            self.set(name.replace("_", "-"), value)

    def close(self):
        """Frees the document; later calls raise Error with code ERR_CLOSED."""
        if self._h is not None:
            _lib.pagivo_document_close(self._h)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def set(self, name, value):
        """Sets an engine setting, a load option or a page option (see pagivo_c.h); None
        resets it. Settings and load options take effect at the next load."""
        _check(_lib.pagivo_document_set(self._h, _text(name),
                                        None if value is None else _text(value)))

    def load_html(self, html):
        """Loads HTML: bytes as they are (decoded by their byte-order mark or charset
        declaration), or a str (sent as UTF-8 with a byte-order mark)."""
        data = html if isinstance(html, bytes) else b"\xef\xbb\xbf" + html.encode("utf-8")
        _check(_lib.pagivo_document_load_html(self._h, data, len(data)))

    def load_file(self, path):
        _check(_lib.pagivo_document_load_file(self._h, _path(path)))

    def load_stream(self, stream):
        """Loads from a binary file object (anything with read(n) giving bytes)."""
        failure = []

        def read(context, buffer, capacity):
            try:
                chunk = stream.read(capacity)
            except Exception as e:
                failure.append(e)
                return -1
            ctypes.memmove(buffer, chunk, len(chunk))
            return len(chunk)

        status = _lib.pagivo_document_load_stream(self._h, READ_FN(read), None)
        if failure:
            raise failure[0]
        _check(status)

    @property
    def title(self):
        size = _S(0)
        status = _lib.pagivo_document_title(self._h, None, 0, ctypes.byref(size))
        if status not in (OK, ERR_BUFFER_TOO_SMALL):
            _check(status)
        buf = ctypes.create_string_buffer(size.value + 1)
        _check(_lib.pagivo_document_title(self._h, buf, len(buf), None))
        return buf.value.decode("utf-8")

    def measure(self, width):
        """(width of the widest content, height) of the document laid out at width."""
        w, h = _I(0), _I(0)
        _check(_lib.pagivo_document_measure(self._h, width, ctypes.byref(w), ctypes.byref(h)))
        return w.value, h.value

    def paint_rgba(self, width, top=0, height=0):
        """The band as bytes of R, G, B, A, row after row (4 * width bytes a row); height 0
        paints to the end of the document."""
        if height == 0:
            height = max(1, self.measure(width)[1] - top)
        stride = 4 * width
        buf = (ctypes.c_uint8 * (stride * height))()
        _check(_lib.pagivo_document_paint_rgba(self._h, width, top, height, buf, len(buf), stride))
        return bytes(buf)

    def _render(self, fmt, width, top, height):
        return _bytes_out(lambda b, c, s: _lib.pagivo_document_render(
            self._h, fmt, width, top, height, b, c, s))

    def render_png(self, width, top=0, height=0):
        return self._render(PNG, width, top, height)

    def render_pdf(self, width, top=0, height=0):
        return self._render(PDF, width, top, height)

    def render_paged_pdf(self):
        """The whole document cut into pages (the page-* options apply)."""
        return self._render(PAGED_PDF, 0, 0, 0)

    def render_paged_png(self, on_page=None):
        """The whole document cut into pages (the page-* options apply), each a PNG at 96
        pixels per inch: a list of the pages' bytes, or, with on_page, on_page(number, png)
        called for each page as soon as it is painted (only one page is held at a time);
        then the number of pages is returned."""
        pages, count = _pages_out(
            lambda fn, n: _lib.pagivo_document_render_pages(self._h, fn, None, n), on_page)
        return pages if on_page is None else count


class Report:
    """A report template: Report(path), or Report.from_string(xml, file_name)."""

    def __init__(self, path=None, _handle=None):
        if _handle is None:
            handle = _P()
            _check(_lib.pagivo_report_open(_path(path), ctypes.byref(handle)))
            _handle = handle
        self._h = _handle

    @classmethod
    def from_string(cls, xml, file_name=None):
        data = xml.encode("utf-8") if isinstance(xml, str) else xml
        handle = _P()
        _check(_lib.pagivo_report_open_string(data, len(data),
                                              None if file_name is None else _path(file_name),
                                              ctypes.byref(handle)))
        return cls(_handle=handle)

    def close(self):
        if self._h is not None:
            _lib.pagivo_report_close(self._h)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def __del__(self):
        try:
            self.close()
        except Exception:
            pass

    def set_data(self, name, path):
        """Reads data set name from path instead of the file the template names."""
        _check(_lib.pagivo_report_set(self._h, b"data", _text(name) + b"=" + _path(path)))

    def set_param(self, name, value):
        _check(_lib.pagivo_report_set(self._h, b"param", _text(name) + b"=" + _text(value)))

    def set_date(self, date):
        """The date the report shows: "yyyy-mm-dd" or "yyyy-mm-dd hh:nn:ss"."""
        _check(_lib.pagivo_report_set(self._h, b"date", _text(date)))

    def run(self):
        """Runs the report; returns the number of pages."""
        pages = _I(0)
        _check(_lib.pagivo_report_run(self._h, ctypes.byref(pages)))
        return pages.value

    def render_pdf(self):
        return _bytes_out(lambda b, c, s: _lib.pagivo_report_render(self._h, PDF, 0, 0, b, c, s))

    def render_png(self, page, dpi=96):
        return _bytes_out(
            lambda b, c, s: _lib.pagivo_report_render(self._h, PNG, page, dpi, b, c, s))

    # run() keeps every page for render_pdf and render_png. These two run the report with
    # each page written as soon as it is finished and freed, so memory stays flat however
    # long the report; render_pdf and render_png have no pages afterwards.

    def run_pdf(self, out):
        """Runs the report into a PDF written to out, a binary file object (anything with
        write(bytes)); returns the number of pages."""
        failure = []

        def write(context, data, length):
            try:
                out.write(ctypes.string_at(data, length))
                return 0
            except BaseException as e:  # noqa: B902 - raised again below, after the call
                failure.append(e)
                return 1

        pages = _I(0)
        status = _lib.pagivo_report_run_pdf(self._h, WRITE_FN(write), None, ctypes.byref(pages))
        if failure:
            raise failure[0]
        _check(status)
        return pages.value

    def run_png(self, dpi=96, on_page=None):
        """Runs the report into PNG pages at dpi: a list of the pages' bytes, or, with
        on_page, on_page(number, png) called for each page as soon as it is finished; then
        the number of pages is returned."""
        pages, count = _pages_out(
            lambda fn, n: _lib.pagivo_report_run_pages(self._h, dpi, fn, None, n), on_page)
        return pages if on_page is None else count
