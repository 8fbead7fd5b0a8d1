/* Pagivo's C interface: the public C++ interface (pagivo.h) for C and for bindings in other
 * languages.
 *
 * - Handles are opaque. A closed handle stays harmless: every later call with it returns
 *   PAGIVO_ERR_CLOSED, never crashes. Closing NULL or a closed handle does nothing.
 * - Strings going in and out are UTF-8 and end with a zero byte; a string that is not valid
 *   UTF-8 is refused with PAGIVO_ERR_ARGUMENT. Document bytes (pagivo_document_load_html) are
 *   any bytes: the engine decodes them as their byte-order mark or charset declaration says.
 * - Every function but the few that say otherwise returns a pagivo_status: PAGIVO_OK (0), or
 *   an error code; pagivo_last_error() then gives a one-line message. No exception and no C++
 *   type crosses this interface.
 * - Output goes into buffers the caller owns. A function that makes bytes (PNG, PDF) takes the
 *   buffer and its capacity and always sets *size to the number of bytes the output has; when
 *   the buffer is NULL or too small it returns PAGIVO_ERR_BUFFER_TOO_SMALL and keeps the
 *   output, so the next call with the same arguments and a big enough buffer copies it without
 *   rendering again.
 * - Output that comes page by page (or is too long to hold) may go to a function of the
 *   caller's instead: it gets each piece while the call runs (the bytes are valid only during
 *   that call) and returns 0 to go on; anything else stops the work, and the call returns
 *   PAGIVO_ERR_WRITE. Such a function must not call into the library with the same handle.
 * - Threads: different handles may be used from different threads at the same time; calls on
 *   one handle from several threads are serialised by the handle. The last-error message is
 *   kept per thread.
 */
#ifndef PAGIVO_C_H
#define PAGIVO_C_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PAGIVO_C_API __attribute__((visibility("default")))

typedef enum pagivo_status {
  PAGIVO_OK = 0,
  PAGIVO_ERR_ARGUMENT = 1,         /* a NULL pointer, bad UTF-8, an unknown name, a bad value */
  PAGIVO_ERR_LOAD = 2,             /* the document or the template could not be read */
  PAGIVO_ERR_RENDER = 3,           /* the document could not be laid out or painted */
  PAGIVO_ERR_REPORT = 4,           /* the report failed (data, expressions, SQL, scripts) */
  PAGIVO_ERR_WRITE = 5,            /* output could not be written */
  PAGIVO_ERR_MEMORY = 6,           /* out of memory */
  PAGIVO_ERR_INTERNAL = 7,         /* anything else */
  PAGIVO_ERR_CLOSED = 8,           /* the handle is closed (or was never a handle) */
  PAGIVO_ERR_BUFFER_TOO_SMALL = 9  /* *size says how many bytes the output needs */
} pagivo_status;

typedef enum pagivo_format {
  PAGIVO_PNG = 1,       /* a PNG picture of the band */
  PAGIVO_PDF = 2,       /* a one-page PDF of the band (vector: text stays text) */
  PAGIVO_PAGED_PDF = 3  /* the whole document cut into pages (the page options apply) */
} pagivo_format;

/* Takes page number page (from 1) as a PNG of length bytes. */
typedef int (*pagivo_page_fn)(void* context, int page, const uint8_t* png, size_t length);
/* Takes the next length bytes of the output. */
typedef int (*pagivo_write_fn)(void* context, const uint8_t* bytes, size_t length);

typedef struct pagivo_document pagivo_document;
typedef struct pagivo_report pagivo_report;

/* The library's version, "MAJOR.MINOR.PATCH" (never NULL, never freed). */
PAGIVO_C_API const char* pagivo_version(void);
/* The message of the last call that failed in this thread ("" when none has); valid until the
 * next call into the library from this thread. */
PAGIVO_C_API const char* pagivo_last_error(void);

/* ---- documents ------------------------------------------------------------------------ */

PAGIVO_C_API pagivo_status pagivo_document_new(pagivo_document** out);
PAGIVO_C_API void pagivo_document_close(pagivo_document* doc);

/* Sets an engine setting, a load option or a page option by name; the value is text.
 *   engine settings (take effect at the next load): "background", "font", "pre-font",
 *     "font-size", "font-color", "link-color", "margin-width", "margin-height", "codepage",
 *     "layout" ("standards" or "described"), "max-picture-pixels";
 *   load options (next load): "base-folder", "server-root", "allow-root" (adds a folder the
 *     document may read; "" clears them), "type" ("auto", "html", "xhtml", "text"),
 *     "viewport-width", "viewport-height";
 *   page options (PAGIVO_PAGED_PDF): "page-size" ("A4", "letter", "210x297mm", ...),
 *     "landscape" ("true"/"false"), "page-margin" (one to four lengths), "page-width" (layout
 *     width, 0: the content width), "header-html", "footer-html" (HTML text with [Page],
 *     [TotalPages], [Title], [Date] and [Url] replaced), "header-file", "footer-file" (the
 *     files they came from: their relative names count from there, not from the document's
 *     folder), "header-spacing" (a length), "url".
 * A NULL value resets the option. */
PAGIVO_C_API pagivo_status pagivo_document_set(pagivo_document* doc, const char* name,
                                               const char* value);

/* Loads length bytes of HTML. A failed load leaves the previous document in place. */
PAGIVO_C_API pagivo_status pagivo_document_load_html(pagivo_document* doc, const char* bytes,
                                                     size_t length);
PAGIVO_C_API pagivo_status pagivo_document_load_file(pagivo_document* doc, const char* path);
/* Reads the document through read(context, buffer, capacity), which returns the number of
 * bytes it put in buffer, 0 at the end, or a negative number for an error. */
typedef long (*pagivo_read_fn)(void* context, char* buffer, size_t capacity);
PAGIVO_C_API pagivo_status pagivo_document_load_stream(pagivo_document* doc,
                                                       pagivo_read_fn read, void* context);

/* The document's title into buffer (capacity bytes, zero-terminated); *size (may be NULL) gets
 * its length without the zero. PAGIVO_ERR_BUFFER_TOO_SMALL when it does not fit. */
PAGIVO_C_API pagivo_status pagivo_document_title(pagivo_document* doc, char* buffer,
                                                 size_t capacity, size_t* size);

/* Width of the widest content and height of the document laid out at width (1 to 32767). */
PAGIVO_C_API pagivo_status pagivo_document_measure(pagivo_document* doc, int width,
                                                   int* out_width, int* out_height);

/* Paints the band [top, top + height) of the document laid out at width into pixels as 8-bit
 * R, G, B, A, rows stride bytes apart (stride >= 4 * width); capacity must be at least
 * stride * height. A height of 0 is not allowed here: measure first. */
PAGIVO_C_API pagivo_status pagivo_document_paint_rgba(pagivo_document* doc, int width, int top,
                                                      int height, uint8_t* pixels,
                                                      size_t capacity, size_t stride);

/* Renders the band [top, top + height) at width (height 0: to the end of the document) as
 * format into buffer; for PAGIVO_PAGED_PDF width, top and height are ignored (the page options
 * decide). */
PAGIVO_C_API pagivo_status pagivo_document_render(pagivo_document* doc, pagivo_format format,
                                                  int width, int top, int height,
                                                  uint8_t* buffer, size_t capacity,
                                                  size_t* size);

/* The whole document cut into pages (the page options apply, as for PAGIVO_PAGED_PDF), each
 * page a PNG at 96 pixels per inch handed to page_fn as soon as it is painted, so that only one
 * page is held at a time; *pages (may be NULL) gets the number of pages handed over. */
PAGIVO_C_API pagivo_status pagivo_document_render_pages(pagivo_document* doc,
                                                        pagivo_page_fn page_fn, void* context,
                                                        int* pages);

/* ---- reports -------------------------------------------------------------------------- */

PAGIVO_C_API pagivo_status pagivo_report_open(const char* path, pagivo_report** out);
/* file_name (may be NULL) is the name the template's relative file names count from. */
PAGIVO_C_API pagivo_status pagivo_report_open_string(const char* xml, size_t length,
                                                     const char* file_name,
                                                     pagivo_report** out);
PAGIVO_C_API void pagivo_report_close(pagivo_report* report);
/* Before the run: "data" NAME=PATH reads data set NAME from PATH; "param" NAME=VALUE sets a
 * report parameter; "date" is the date the report shows ("yyyy-mm-dd[ hh:nn:ss]"). */
PAGIVO_C_API pagivo_status pagivo_report_set(pagivo_report* report, const char* name,
                                             const char* value);
PAGIVO_C_API pagivo_status pagivo_report_run(pagivo_report* report, int* pages);
/* After pagivo_report_run, which keeps every page: every page as one PDF (format PAGIVO_PDF,
 * page ignored) or page number page (from 1) as a PNG at dpi pixels per inch (format
 * PAGIVO_PNG). */
PAGIVO_C_API pagivo_status pagivo_report_render(pagivo_report* report, pagivo_format format,
                                                int page, int dpi, uint8_t* buffer,
                                                size_t capacity, size_t* size);

/* Instead of pagivo_report_run: runs the report with each page written as soon as it is
 * finished and then freed, so memory stays flat however long the report. The PDF of every
 * page goes to write_fn in pieces, in order, once the run is done (it is made in a temporary
 * file meanwhile); or each page goes to page_fn as a PNG at dpi pixels per inch (10 to 1200)
 * as soon as it is finished. *pages (may be NULL) gets the page count. pagivo_report_render
 * has no pages to render afterwards. */
PAGIVO_C_API pagivo_status pagivo_report_run_pdf(pagivo_report* report, pagivo_write_fn write_fn,
                                                 void* context, int* pages);
PAGIVO_C_API pagivo_status pagivo_report_run_pages(pagivo_report* report, int dpi,
                                                   pagivo_page_fn page_fn, void* context,
                                                   int* pages);

#ifdef __cplusplus
}
#endif

#endif /* PAGIVO_C_H */
