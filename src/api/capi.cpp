// The C interface (include/pagivo/pagivo_c.h) over the C++ one.
//
// A handle is not a pointer to the object but a number in a table: closing takes it out of the
// table, so a closed (or made-up) handle is found missing and refused instead of being followed
// into freed memory. Numbers are never used twice. A call holds the object by a shared pointer
// and its own lock, so a close from another thread in the middle of a call waits for nothing
// and frees nothing under the call's feet.
#include "pagivo/pagivo_c.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>

#include "api/internal.h"
#include "common/strings.h"
#include "pagivo/pagivo.h"

using namespace pagivo;

namespace {

// One message for each thread, so a failure in one thread does not overwrite what another is about
// to read through pagivo_last_error.
thread_local std::string LastError;

// Storing the message may itself run out of memory. That failure is swallowed, since the status
// matters more than the text and must still reach the caller.
pagivo_status Fail(pagivo_status st, const std::string& message) {
  try {
    LastError = message;
  } catch (...) {
  }
  return st;
}

// Internal, and any value without a case here, falls out of the switch to PAGIVO_ERR_INTERNAL. A
// new error code needs its own case to be told apart by C callers.
pagivo_status StatusOf(Error::Code c) {
  switch (c) {
    case Error::InvalidArgument: return PAGIVO_ERR_ARGUMENT;
    case Error::LoadFailed: return PAGIVO_ERR_LOAD;
    case Error::RenderFailed: return PAGIVO_ERR_RENDER;
    case Error::ReportFailed: return PAGIVO_ERR_REPORT;
    case Error::WriteFailed: return PAGIVO_ERR_WRITE;
    case Error::OutOfMemory: return PAGIVO_ERR_MEMORY;
    case Error::Internal: break;
  }
  return PAGIVO_ERR_INTERNAL;
}

// Runs Fn, turning every exception into a status and the last-error message.
template <class F>
pagivo_status Call(F&& Fn) noexcept {
  try {
    // The old message is cleared first, so after a call that succeeds pagivo_last_error gives an
    // empty string and not a leftover.
    LastError.clear();
    return Fn();
  } catch (const Error& e) {
    return Fail(StatusOf(e.code()), e.what());
  } catch (const std::bad_alloc&) {
    return Fail(PAGIVO_ERR_MEMORY, "out of memory");
  } catch (...) {
    // Translating may throw too, and an exception leaving this noexcept function would end the
    // process. The inner catch therefore falls back to a fixed message.
    try {
      Error e = api::Translate(std::current_exception(), Error::Internal);
      return Fail(StatusOf(e.code()), e.what());
    } catch (...) {
      return Fail(PAGIVO_ERR_INTERNAL, "unexpected error");
    }
  }
}

[[noreturn]] void Bad(const std::string& message) { throw Error(Error::InvalidArgument, message); }

// Checks that the bytes are strict UTF-8. For E2 82 AC the lead byte gives 2, the next byte makes
// it 130 and the last 8364, which is U+20AC.
bool ValidUtf8(const char* s, size_t n) {
  const auto* p = reinterpret_cast<const unsigned char*>(s);
  size_t i = 0;
  while (i < n) {
    unsigned c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    int len;
    unsigned cp;
    // Lead bytes C0 and C1 could only begin a two-byte form of a character that fits in one byte,
    // so the range starts at C2. Bytes 80 to BF cannot begin a character, and those above F4 would
    // pass the end of Unicode; both end in the final else.
    if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
    else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
    else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
    else return false;
    // The length is checked before the continuation bytes are read, so a sequence cut short at the
    // end of the text is refused without reading past n.
    if (i + len > n) return false;
    for (int k = 1; k < len; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // The lead byte alone does not rule out every bad value. E0 80 AF decodes to 2F, which belongs
    // in one byte, and F4 90 80 80 decodes to 110000, above the last code point.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        IsSurrogate(cp))
      return false;
    i += len;
  }
  return true;
}

// A zero-terminated UTF-8 argument.
std::string Text(const char* s, const char* what) {
  // Bad does not return, so strlen below is never given NULL.
  if (!s) Bad(std::string(what) + " is NULL");
  size_t n = std::strlen(s);
  if (!ValidUtf8(s, n)) Bad(std::string(what) + " is not valid UTF-8");
  return std::string(s, n);
}

// Copies Bytes into the caller's buffer.
pagivo_status CopyOut(const std::vector<uint8_t>& Bytes, uint8_t* buffer, size_t capacity,
                      size_t* size) {
  *size = Bytes.size();
  // The size is already set at this point, so a caller may pass a NULL buffer to learn how much to
  // allocate. Nothing is copied in part: the output fits whole or the buffer is left alone.
  if (!buffer || capacity < Bytes.size())
    return Fail(PAGIVO_ERR_BUFFER_TOO_SMALL, "the output needs " + std::to_string(Bytes.size()) +
                                                 " bytes; the buffer holds " +
                                                 std::to_string(buffer ? capacity : 0));
  if (!Bytes.empty()) std::memcpy(buffer, Bytes.data(), Bytes.size());
  return PAGIVO_OK;
}

// The caller's function asked to stop. It is raised through the library's own work, which
// turns it into an Error; the flag Stoppable keeps tells the two apart.
struct TStopped {};

// Runs Fn(Stop), where Stop() records the caller's wish to stop and raises TStopped: the call
// then returns PAGIVO_ERR_WRITE, whatever the exception became on its way out.
template <class F>
pagivo_status Stoppable(F&& Fn) {
  // The flag lives outside the exception because library code between Stop and the catch below may
  // replace TStopped with another type.
  bool Stopped = false;
  auto Stop = [&Stopped] {
    Stopped = true;
    throw TStopped{};
  };
  try {
    Fn(Stop);
  } catch (...) {
    if (Stopped) return Fail(PAGIVO_ERR_WRITE, "the caller's function stopped the output");
    // A failure the caller did not ask for goes on to Call, which gives it its own status.
    throw;
  }
  return PAGIVO_OK;
}

// Everything behind a document handle. WithHandle takes Lock before any use of the other fields.
// Load is handed over at each load and Pages at each paged rendering, while S mirrors the settings
// last given to Doc.
struct TDocument {
  std::mutex Lock;
  Document Doc;
  Settings S;
  LoadOptions Load;
  PageOptions Pages;
  // The last output made, kept for the call that brings a big enough buffer.
  std::string LastKey;
  std::vector<uint8_t> LastBytes;
};

struct TReport {
  std::mutex Lock;
  // Filled before the report enters the table, so code that reaches a report through its handle
  // uses Rep without testing it.
  std::unique_ptr<Report> Rep;
  ReportOptions Options;
  std::string LastKey;
  std::vector<uint8_t> LastBytes;
};

// The table of live handles of one kind. Numbers come from one counter for both kinds, so a
// report's handle is never taken for a document's.
std::atomic<uint64_t> NextHandle{1};

template <class T>
class THandles {
 public:
  uint64_t Add(std::shared_ptr<T> Obj) {
    // fetch_add returns the value before the addition, so the first handle is 1. Zero is never
    // given out, which leaves NULL free to mean no handle.
    uint64_t Id = NextHandle.fetch_add(1);
    std::lock_guard<std::mutex> G(FLock);
    FLive.emplace(Id, std::move(Obj));
    return Id;
  }
  // Returns a shared pointer of its own, so the object lives until the caller lets go even if
  // Remove takes it out of the table meanwhile.
  std::shared_ptr<T> Find(const void* Handle) {
    if (!Handle) Bad("the handle is NULL");
    std::lock_guard<std::mutex> G(FLock);
    auto It = FLive.find(reinterpret_cast<uintptr_t>(Handle));
    if (It == FLive.end()) throw Closed();
    return It->second;
  }
  void Remove(const void* Handle) {
    std::shared_ptr<T> Obj;  // freed outside the lock
    // Locals are destroyed in reverse order, so this guard unlocks before Obj lets the object go.
    // Declared the other way round, a long destructor would hold up every lookup in the table.
    std::lock_guard<std::mutex> G(FLock);
    auto It = FLive.find(reinterpret_cast<uintptr_t>(Handle));
    // An unknown number is ignored, which makes closing the same handle twice harmless.
    if (It == FLive.end()) return;
    Obj = std::move(It->second);
    FLive.erase(It);
  }
  // A type of its own, so that WithHandle can answer with PAGIVO_ERR_CLOSED and not with the
  // status of an ordinary bad argument.
  struct Closed {};

 private:
  std::mutex FLock;
  std::unordered_map<uint64_t, std::shared_ptr<T>> FLive;
};

THandles<TDocument>& Documents() {
  static auto* H = new THandles<TDocument>;  // outlives every static destructor
  return *H;
}

THandles<TReport>& Reports() {
  static auto* H = new THandles<TReport>;
  return *H;
}

// Runs Fn(object) on a live handle, under the object's lock.
template <class T, class F>
pagivo_status WithHandle(THandles<T>& Table, const void* Handle, F&& Fn) noexcept {
  return Call([&]() -> pagivo_status {
    // Declared before the guard on the object's lock, and so destroyed after it. If the handle was
    // closed during the call, this may be the last reference, and the mutex must be unlocked
    // before the object that holds it goes away.
    std::shared_ptr<T> Obj;
    try {
      Obj = Table.Find(Handle);
    } catch (const typename THandles<T>::Closed&) {
      return Fail(PAGIVO_ERR_CLOSED, "the handle is closed");
    }
    // The lock is held for the whole of Fn, including the caller's read, write and page functions.
    // Such a function must not make another call on the same handle, because this mutex cannot be
    // taken twice by one thread. Closing the handle there is possible, since Remove does not take
    // this lock.
    std::lock_guard<std::mutex> G(Obj->Lock);
    return Fn(*Obj);
  });
}

// The spellings are matched exactly, so "True" or an empty string is refused.
bool ParseBool(const std::string& name, const std::string& v) {
  if (v == "true" || v == "1" || v == "yes") return true;
  if (v == "false" || v == "0" || v == "no") return false;
  Bad(name + " needs true or false, not '" + v + "'");
}

int ParseInt(const std::string& name, const std::string& v, int lo, int hi) {
  char* end = nullptr;
  // strtoll sets errno on overflow but does not reset it on success, so an old value would make a
  // good number look bad.
  errno = 0;
  long long n = std::strtoll(v.c_str(), &end, 10);
  // An empty string would otherwise pass as 0, and *end catches trailing text such as the "px" of
  // "12px". The range is tested on the long long, before the cast to int could lose anything.
  if (v.empty() || *end || errno || n < lo || n > hi)
    Bad(name + " needs a whole number from " + std::to_string(lo) + " to " + std::to_string(hi) +
        ", not '" + v + "'");
  return int(n);
}

void SetDocumentOption(TDocument& D, const std::string& Name, const char* RawValue) {
  // A NULL value puts an option back to its default. An empty string is not the same thing: it
  // clears a text option, but a number or a true/false option refuses it.
  const bool Reset = RawValue == nullptr;
  const std::string V = Reset ? std::string() : Text(RawValue, "the value");
  if (Name == "base-folder") {
    D.Load.BaseFolder = V;
  } else if (Name == "server-root") {
    D.Load.ServerRoot = V;
  } else if (Name == "allow-root") {
    // This option adds up: each call appends one more folder, and NULL or an empty string drops
    // the whole list.
    if (V.empty()) D.Load.ResourceRoots.clear();
    else D.Load.ResourceRoots.push_back(V);
  } else if (Name == "type") {
    if (Reset || V == "auto") D.Load.Type = DocumentType::Auto;
    else if (V == "html") D.Load.Type = DocumentType::Html;
    else if (V == "xhtml") D.Load.Type = DocumentType::XHtml;
    else if (V == "text") D.Load.Type = DocumentType::Text;
    else Bad("type must be auto, html, xhtml or text, not '" + V + "'");
  } else if (Name == "viewport-width") {
    D.Load.ViewportWidth = Reset ? 0 : ParseInt(Name, V, 0, 32767);
  } else if (Name == "viewport-height") {
    D.Load.ViewportHeight = Reset ? 0 : ParseInt(Name, V, 0, 32767);
  } else if (Name == "page-size") {
    D.Pages.PageSize = V;
  } else if (Name == "landscape") {
    D.Pages.Landscape = !Reset && ParseBool(Name, V);
  } else if (Name == "page-margin") {
    D.Pages.PageMargin = V;
  } else if (Name == "page-width") {
    D.Pages.Width = Reset ? 0 : ParseInt(Name, V, 0, 32767);
  } else if (Name == "header-html") {
    D.Pages.HeaderHtml = V;
  } else if (Name == "footer-html") {
    D.Pages.FooterHtml = V;
  } else if (Name == "header-file") {
    D.Pages.HeaderFile = V;
  } else if (Name == "footer-file") {
    D.Pages.FooterFile = V;
  } else if (Name == "header-spacing") {
    D.Pages.HeaderSpacing = V;
  } else if (Name == "url") {
    D.Pages.Url = V;
  } else {
    // Names not matched above are settings of the document. The change is made on a copy, so a
    // name or value that is refused leaves both D.S and the document as they were.
    Settings S = D.S;
    if (Reset) {
      // Each setting is reset by copying one field from a fresh Settings. A setting missing from
      // this chain can still be given a value through Set, but resetting it is refused as an
      // unknown option.
      const Settings Defaults;
      if (Name == "background") S.Background = Defaults.Background;
      else if (Name == "font") S.FontName = Defaults.FontName;
      else if (Name == "pre-font") S.PreFontName = Defaults.PreFontName;
      else if (Name == "font-size") S.FontSize = Defaults.FontSize;
      else if (Name == "font-color") S.FontColor = Defaults.FontColor;
      else if (Name == "link-color") S.LinkColor = Defaults.LinkColor;
      else if (Name == "margin-width") S.MarginWidth = Defaults.MarginWidth;
      else if (Name == "margin-height") S.MarginHeight = Defaults.MarginHeight;
      else if (Name == "codepage") S.CodePage = Defaults.CodePage;
      else if (Name == "layout") S.Layout = Defaults.Layout;
      else if (Name == "max-picture-pixels") S.MaxPicturePixels = Defaults.MaxPicturePixels;
      else Bad("unknown option '" + Name + "'");
    } else {
      S.Set(Name, V);
    }
    // The document gets the settings first, and D.S follows only if that succeeded, so the mirror
    // does not run ahead of the document.
    D.Doc.SetSettings(S);
    D.S = S;
  }
  // The kept output was made with the old options. Without its key the next render call cannot
  // match it and makes the output anew.
  D.LastKey.clear();
}

}  // namespace

extern "C" {

const char* pagivo_version(void) { return PAGIVO_VERSION_STRING; }

// The text belongs to this thread's LastError. The next call on the same thread clears or replaces
// it, so a caller who needs it longer must copy it first.
const char* pagivo_last_error(void) { return LastError.c_str(); }

pagivo_status pagivo_document_new(pagivo_document** out) {
  return Call([&] {
    if (!out) Bad("the place for the handle is NULL");
    *out = nullptr;
    auto D = std::make_shared<TDocument>();
    *out = reinterpret_cast<pagivo_document*>(uintptr_t(Documents().Add(std::move(D))));
    return PAGIVO_OK;
  });
}

void pagivo_document_close(pagivo_document* doc) {
  Call([&] {
    // Closing NULL does nothing, as with free.
    if (doc) Documents().Remove(doc);
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_document_set(pagivo_document* doc, const char* name, const char* value) {
  return WithHandle(Documents(), doc, [&](TDocument& D) {
    SetDocumentOption(D, Text(name, "the option name"), value);
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_document_load_html(pagivo_document* doc, const char* bytes, size_t length) {
  return WithHandle(Documents(), doc, [&](TDocument& D) {
    // NULL with length 0 is accepted as an empty document. Only NULL with a length is refused.
    if (!bytes && length) Bad("the document bytes are NULL");
    D.Doc.LoadHtml(std::string_view(bytes ? bytes : "", length), D.Load);
    D.LastKey.clear();
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_document_load_file(pagivo_document* doc, const char* path) {
  return WithHandle(Documents(), doc, [&](TDocument& D) {
    D.Doc.LoadFile(Text(path, "the file name"), D.Load);
    D.LastKey.clear();
    return PAGIVO_OK;
  });
}

// The read function returns the number of bytes it stored, 0 at the end, or a negative number on
// error. All the input is gathered before loading, so a failed read leaves the document already
// loaded in place.
pagivo_status pagivo_document_load_stream(pagivo_document* doc, pagivo_read_fn read,
                                          void* context) {
  return WithHandle(Documents(), doc, [&](TDocument& D) {
    if (!read) Bad("the read function is NULL");
    std::string Bytes;
    std::vector<char> Chunk(65536);
    for (;;) {
      long n = read(context, Chunk.data(), Chunk.size());
      if (n < 0) throw Error(Error::LoadFailed, "the read function reported an error");
      if (n == 0) break;
      // A larger count would make append read past the end of Chunk.
      if (size_t(n) > Chunk.size()) Bad("the read function returned more than it was given");
      Bytes.append(Chunk.data(), size_t(n));
    }
    D.Doc.LoadHtml(Bytes, D.Load);
    D.LastKey.clear();
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_document_title(pagivo_document* doc, char* buffer, size_t capacity,
                                    size_t* size) {
  return WithHandle(Documents(), doc, [&](TDocument& D) {
    std::string T = D.Doc.Title();
    // The size leaves out the terminating zero, while the buffer must have room for it. A
    // six-letter ASCII title reports 6 and needs a capacity of 7. The size is set before the
    // check, so it is known even when the buffer is too small.
    if (size) *size = T.size();
    if (!buffer || capacity < T.size() + 1)
      return Fail(PAGIVO_ERR_BUFFER_TOO_SMALL,
                  "the title needs " + std::to_string(T.size() + 1) + " bytes");
    std::memcpy(buffer, T.c_str(), T.size() + 1);
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_document_measure(pagivo_document* doc, int width, int* out_width,
                                      int* out_height) {
  return WithHandle(Documents(), doc, [&](TDocument& D) {
    if (!out_width || !out_height) Bad("the places for the size are NULL");
    Size S = D.Doc.Measure(width);
    *out_width = S.Width;
    *out_height = S.Height;
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_document_paint_rgba(pagivo_document* doc, int width, int top, int height,
                                         uint8_t* pixels, size_t capacity, size_t stride) {
  return WithHandle(Documents(), doc, [&](TDocument& D) {
    if (!pixels) Bad("the pixel buffer is NULL");
    if (width < 1 || width > 32767) Bad("the width must be from 1 to 32767 pixels");
    if (height < 1 || height > 32767) Bad("the height must be from 1 to 32767 pixels");
    // With a width of at least 1 this also keeps the stride at 4 or more, so the division below
    // cannot be by zero.
    if (stride < size_t(width) * 4) Bad("the stride is less than 4 bytes a pixel");
    // Dividing avoids a product of stride and height that might overflow. A capacity of 40000 with
    // a stride of 400 holds 100 rows, so a height of 101 is refused. The last row must have its
    // full stride too.
    if (capacity / stride < size_t(height))
      return Fail(PAGIVO_ERR_BUFFER_TOO_SMALL,
                  "the pixels need " + std::to_string(stride * size_t(height)) + " bytes");
    D.Doc.PaintRgba(width, top, height, pixels, stride);
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_document_render(pagivo_document* doc, pagivo_format format, int width,
                                     int top, int height, uint8_t* buffer, size_t capacity,
                                     size_t* size) {
  return WithHandle(Documents(), doc, [&](TDocument& D) {
    if (!size) Bad("the place for the size is NULL");
    *size = 0;
    // The key is made of the arguments that choose the output. All of them count, even for
    // PAGIVO_PAGED_PDF, which uses none of the three numbers, so both calls of a pair must pass
    // the same values.
    std::string Key = std::to_string(int(format)) + " " + std::to_string(width) + " " +
                      std::to_string(top) + " " + std::to_string(height);
    // A first call with a small or NULL buffer renders and reports the size; a second with the
    // same arguments only copies the kept bytes.
    if (D.LastKey != Key) {
      // Cleared before rendering and set again only afterwards, so an exception in between cannot
      // leave a key that vouches for the wrong bytes. An empty key matches no request.
      D.LastKey.clear();
      switch (format) {
        case PAGIVO_PNG: D.LastBytes = D.Doc.RenderPng(width, top, height); break;
        case PAGIVO_PDF: D.LastBytes = D.Doc.RenderPdf(width, top, height); break;
        case PAGIVO_PAGED_PDF: D.LastBytes = D.Doc.RenderPagedPdf(D.Pages); break;
        default: Bad("unknown format " + std::to_string(int(format)));
      }
      D.LastKey = Key;
    }
    pagivo_status St = CopyOut(D.LastBytes, buffer, capacity, size);
    // Once delivered, the output is let go. Assigning a new vector gives the memory back, which
    // clear() need not do.
    if (St == PAGIVO_OK) {
      D.LastKey.clear();
      D.LastBytes = std::vector<uint8_t>();
    }
    return St;
  });
}

pagivo_status pagivo_report_open(const char* path, pagivo_report** out) {
  return Call([&] {
    if (!out) Bad("the place for the handle is NULL");
    *out = nullptr;
    auto R = std::make_shared<TReport>();
    // The template is read before a handle exists, so if that fails the caller's handle stays NULL
    // and there is nothing to close.
    R->Rep = std::make_unique<Report>(Report::FromFile(Text(path, "the template's file name")));
    *out = reinterpret_cast<pagivo_report*>(uintptr_t(Reports().Add(std::move(R))));
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_report_open_string(const char* xml, size_t length, const char* file_name,
                                        pagivo_report** out) {
  return Call([&] {
    if (!out) Bad("the place for the handle is NULL");
    *out = nullptr;
    if (!xml && length) Bad("the template text is NULL");
    // The file name may be NULL, in which case an empty name is passed on.
    std::string Name = file_name ? Text(file_name, "the file name") : std::string();
    auto R = std::make_shared<TReport>();
    R->Rep = std::make_unique<Report>(
        Report::FromString(std::string_view(xml ? xml : "", length), Name));
    *out = reinterpret_cast<pagivo_report*>(uintptr_t(Reports().Add(std::move(R))));
    return PAGIVO_OK;
  });
}

void pagivo_report_close(pagivo_report* report) {
  Call([&] {
    if (report) Reports().Remove(report);
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_report_set(pagivo_report* report, const char* name, const char* value) {
  return WithHandle(Reports(), report, [&](TReport& R) {
    std::string N = Text(name, "the option name");
    // Unlike a document's options, a report's cannot be reset with NULL; Text refuses it.
    std::string V = Text(value, "the value");
    if (N == "date") {
      R.Options.Date = V;
      return PAGIVO_OK;
    }
    if (N != "data" && N != "param") Bad("unknown option '" + N + "'");
    size_t Eq = V.find('=');
    // The first equals sign splits the name from the value, so "a=b=c" sets a to "b=c" and "a="
    // sets it to an empty text. "=b" has no name and is refused.
    if (Eq == std::string::npos || Eq == 0) Bad(N + " needs NAME=VALUE, not '" + V + "'");
    auto& Map = N == "data" ? R.Options.Data : R.Options.Params;
    Map[V.substr(0, Eq)] = V.substr(Eq + 1);
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_report_run(pagivo_report* report, int* pages) {
  return WithHandle(Reports(), report, [&](TReport& R) {
    int N = R.Rep->Run(R.Options);
    // Written only after a successful run; if Run throws, the caller's number is left as it was.
    if (pages) *pages = N;
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_report_render(pagivo_report* report, pagivo_format format, int page,
                                   int dpi, uint8_t* buffer, size_t capacity, size_t* size) {
  return WithHandle(Reports(), report, [&](TReport& R) {
    if (!size) Bad("the place for the size is NULL");
    *size = 0;
    std::string Key = std::to_string(int(format)) + " " + std::to_string(page) + " " +
                      std::to_string(dpi);
    if (R.LastKey != Key) {
      R.LastKey.clear();
      // A PDF holds the whole report, so page and dpi are not passed on for it, though they remain
      // part of the key.
      if (format == PAGIVO_PDF) R.LastBytes = R.Rep->RenderPdf();
      else if (format == PAGIVO_PNG) R.LastBytes = R.Rep->RenderPng(page, dpi);
      else Bad("a report renders as PAGIVO_PDF or PAGIVO_PNG");
      R.LastKey = Key;
    }
    pagivo_status St = CopyOut(R.LastBytes, buffer, capacity, size);
    if (St == PAGIVO_OK) {
      R.LastKey.clear();
      R.LastBytes = std::vector<uint8_t>();
    }
    return St;
  });
}

pagivo_status pagivo_document_render_pages(pagivo_document* doc, pagivo_page_fn page_fn,
                                          void* context, int* pages) {
  return WithHandle(Documents(), doc, [&](TDocument& D) {
    if (!page_fn) Bad("the page function is NULL");
    if (pages) *pages = 0;
    int Given = 0;
    pagivo_status St = Stoppable([&](auto& Stop) {
      D.Doc.RenderPagedPng(D.Pages, [&](int Page, int, const std::vector<uint8_t>& Png) {
        // A nonzero answer makes Stop throw, so the line after it is skipped and the refused page
        // is not counted. If pages 1 and 2 are taken and 3 is refused, Given stays 2. The bytes
        // belong to the library, so page_fn must copy what it wants to keep.
        if (page_fn(context, Page, Png.data(), Png.size()) != 0) Stop();
        Given = Page;
      });
    });
    // Reached on success and when the caller stopped the output. Other errors leave as exceptions
    // and the count stays at 0.
    if (pages) *pages = Given;
    return St;
  });
}

pagivo_status pagivo_report_run_pdf(pagivo_report* report, pagivo_write_fn write_fn,
                                    void* context, int* pages) {
  return WithHandle(Reports(), report, [&](TReport& R) {
    if (!write_fn) Bad("the write function is NULL");
    if (pages) *pages = 0;
    api::TTempFile File;
    // The PDF is finished in a temporary file before write_fn sees its first byte, so a run that
    // fails hands the caller no partial output.
    const int N = R.Rep->RunPdf(File.Path(), R.Options);
    std::ifstream In(File.Path(), std::ios::binary);
    if (!In) throw Error(Error::WriteFailed, "cannot read the PDF back");
    std::vector<char> Chunk(1 << 16);
    while (In) {
      In.read(Chunk.data(), std::streamsize(Chunk.size()));
      // The last read usually falls short and puts the stream in a failed state, yet its bytes
      // still count. A file of 150000 bytes arrives as 65536, 65536 and 18928. When the length is
      // an exact multiple, the extra read gives 0 and write_fn is not called.
      const size_t Got = size_t(In.gcount());
      if (Got > 0 && write_fn(context, reinterpret_cast<const uint8_t*>(Chunk.data()), Got) != 0)
        return Fail(PAGIVO_ERR_WRITE, "the caller's function stopped the output");
    }
    // Reaching the end of the file also ends the loop, but does not set bad(); that marks a real
    // read error.
    if (In.bad()) throw Error(Error::WriteFailed, "cannot read the PDF back");
    if (pages) *pages = N;
    return PAGIVO_OK;
  });
}

pagivo_status pagivo_report_run_pages(pagivo_report* report, int dpi, pagivo_page_fn page_fn,
                                      void* context, int* pages) {
  return WithHandle(Reports(), report, [&](TReport& R) {
    if (!page_fn) Bad("the page function is NULL");
    if (pages) *pages = 0;
    int Given = 0;
    pagivo_status St = Stoppable([&](auto& Stop) {
      R.Rep->RunPng(dpi, [&](int Page, const std::vector<uint8_t>& Png) {
        if (page_fn(context, Page, Png.data(), Png.size()) != 0) Stop();
        Given = Page;
      }, R.Options);
    });
    // A finished run reports the report's own page count, a stopped one the last page that page_fn
    // accepted.
    if (pages) *pages = St == PAGIVO_OK ? R.Rep->PageCount() : Given;
    return St;
  });
}

}  // extern "C"
