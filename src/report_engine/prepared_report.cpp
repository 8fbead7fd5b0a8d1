/*
 * Keeps a finished report as data, so that it can be saved, loaded and drawn again without running
 * it. Record hooks into the runner's drawing, Snapshot copies what each drawn object shows, and
 * Finish, called after the run, takes over the page sizes. SaveToString and LoadFromString handle
 * the same fields in the same order, so they must change together. RenderPage rebuilds the objects
 * and draws each group into a metafile. Picture objects refer by index to one shared store, so its
 * order must not change.
 */
#include "report_engine/prepared_report.h"

#include <cmath>
#include <cstring>

#include "common/strings.h"
#include "host/picture_formats.h"
#include "host/stream_helpers.h"
#include "platform/metafile.h"
#include "report_engine/registries.h"
#include "text/resource_policy.h"

namespace pagivo {

namespace {

constexpr char kMagic[8] = {'P', 'G', 'V', 'P', 'R', 'E', 'P', '\x1a'};

// Limits a stored file must keep (a template keeps them too).
constexpr long double kMaxCoordinate = 1e6;
// The largest page side and object width or height accepted on loading; the value itself is still
// allowed.
constexpr int kMaxPageSide = 30000;

void Int32(TStream& S, int32_t v) {
  uint8_t b[4];
  // Shifting the unsigned value gives little-endian bytes on any machine, also for negative
  // numbers: -2 is stored as FE FF FF FF.
  for (int k = 0; k < 4; ++k) b[k] = static_cast<uint8_t>(uint32_t(v) >> (8 * k));
  S.WriteBuffer(b, 4);
}

// An eight-byte length, then the data; an empty block is the length alone.
void Bytes(TStream& S, const std::string& bytes) {
  const int64_t n = static_cast<int64_t>(bytes.size());
  uint8_t b[8];
  for (int k = 0; k < 8; ++k) b[k] = static_cast<uint8_t>(uint64_t(n) >> (8 * k));
  S.WriteBuffer(b, 8);
  if (n) S.WriteBuffer(bytes.data(), n);
}

// Reads the container, refusing anything that reaches past its end before it allocates.
class TReader {
 public:
  explicit TReader(const std::string& B) : FB(B) {}
  size_t Left() const { return FB.size() - FPos; }
  [[noreturn]] static void Fail(const std::string& why) {
    throw EnzoPreparedError(Utf8ToHt("not a readable prepared report: " + why));
  }
  const uint8_t* Take(size_t n) {
    // Reads of the data pass through here. Comparing with what is left, rather than adding n to
    // the position, cannot overflow even for a huge n.
    if (n > Left()) Fail("the file is truncated");
    const uint8_t* p = reinterpret_cast<const uint8_t*>(FB.data()) + FPos;
    FPos += n;
    return p;
  }
  int32_t Int32() {
    const uint8_t* b = Take(4);
    return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                                uint32_t(b[3]) << 24);
  }
  // A count of entries of at least MinEntry bytes each.
  size_t Count(size_t MinEntry, const char* what) {
    // MinEntry must not exceed the smallest entry the writer can produce, or good files are
    // refused. With 12 bytes per page, a count of 1,000,000 needs 12,000,000 bytes left; in a
    // short file it fails before the caller allocates.
    const int32_t n = Int32();
    if (n < 0 || uint64_t(n) * MinEntry > Left())
      Fail(std::string("the count of ") + what + " is out of range");
    return static_cast<size_t>(n);
  }
  std::string Bytes() {
    const uint8_t* b = Take(8);
    uint64_t n = 0;
    // The lowest byte is stored first, so the number is built from the last byte down. Being
    // unsigned, a length with its top bit set is simply too large for the test below.
    for (int k = 7; k >= 0; --k) n = n << 8 | b[k];
    if (n > Left()) Fail("a block size is out of range");
    return std::string(reinterpret_cast<const char*>(Take(n)), n);
  }
  htString Wide() {
    // The count is in characters of two bytes each, so 3 characters take 6 bytes after the count.
    const size_t n = Count(2, "characters");
    const uint8_t* b = Take(2 * n);
    htString s(n, u'\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<htChar>(b[2 * i] | b[2 * i + 1] << 8);
    return s;
  }
  long double Real(long double lo, long double hi) {
    const long double v = Extended10ToLongDouble(Take(10));
    // The finite test is needed because a NaN passes both comparisons. The cast also turns values
    // beyond a double's range into infinity, which is refused.
    if (!std::isfinite(static_cast<double>(v)) || v < lo || v > hi) Fail("a coordinate is out of range");
    return v;
  }

 private:
  // Only a reference: the string must outlive the reader.
  const std::string& FB;
  size_t FPos = 0;
};

void Real(TStream& S, long double v) { WriteExtended10(S, v); }

}  // namespace

// ---- picture store -------------------------------------------------------------------------

int TnzoPreparedPictureStore::AddGraphic(std::shared_ptr<TGraphic> graphic) {
  std::string bytes;
  // A graphic of another kind is stored with empty bytes, so that FGraphics and FBytes keep the
  // same length and one index serves both.
  if (auto* g = dynamic_cast<TnzoGraphic*>(graphic.get())) bytes = g->SavedBytes();
  FGraphics.push_back(std::move(graphic));
  FBytes.push_back(std::move(bytes));
  return Count() - 1;
}

std::shared_ptr<TGraphic> TnzoPreparedPictureStore::GetGraphic(int index) {
  if (index < 0 || index >= Count()) return nullptr;
  return FGraphics[index];
}

void TnzoPreparedPictureStore::AddBytes(std::string bytes) {
  std::shared_ptr<TGraphic> g;
  try {
    if (!bytes.empty()) g = GetGraphicFormats().LoadFromBytes(bytes);
  } catch (const Exception&) {
    // Bytes that do not decode still take a place, with a null graphic: later indices stay right,
    // and the bytes are saved again unchanged.
    g.reset();
  }
  FGraphics.push_back(std::move(g));
  FBytes.push_back(std::move(bytes));
}

int TnzoPreparedPictureStore::AddBytesOnce(const std::string& bytes) {
  // The hash only narrows the search; the bytes are compared as well, since different pictures can
  // share a hash. Only pictures added through this method are found again.
  const size_t h = std::hash<std::string>()(bytes);
  auto range = FByHash.equal_range(h);
  for (auto it = range.first; it != range.second; ++it)
    if (FBytes[it->second] == bytes) return it->second;
  AddBytes(bytes);
  FByHash.emplace(h, Count() - 1);
  return Count() - 1;
}

namespace {

// A picture object's picture block goes to the store: the block becomes the text block
// "PictureIndex" with its index there (a logo on every page is stored once).
constexpr const char16_t* kPictureBlock = u"Picture";
constexpr const char16_t* kPictureIndex = u"PictureIndex";

void PictureToStore(TnzoStoredProperties& B, TnzoPreparedPictureStore& Store) {
  auto it = B.Binary.find(kPictureBlock);
  if (it == B.Binary.end() || it->second.empty()) return;
  const int index = Store.AddBytesOnce(it->second);
  B.Binary.erase(it);
  B.Text[kPictureIndex] = IntToStr(int64_t(index));
  // SaveToString writes blocks by the names in Order, so the new name takes the old one's place
  // there.
  for (htString& n : B.Order)
    if (n == kPictureBlock) n = kPictureIndex;
}

// The blocks as the object reads them: a picture index becomes the picture again.
TnzoStoredProperties PictureFromStore(const TnzoStoredProperties& B, TnzoPreparedPictureStore& Store) {
  // Works on a copy, so the recorded object keeps its index and the page can be rendered again.
  TnzoStoredProperties R = B;
  auto it = R.Text.find(kPictureIndex);
  if (it == R.Text.end()) return R;
  // An index that is no number or lies outside the store gives no picture block; the index block
  // is removed either way.
  int index = -1;
  if (TryStrToInt(it->second, index) && index >= 0 && index < Store.Count())
    R.Binary[kPictureBlock] = Store.Bytes(index);
  R.Text.erase(it);
  return R;
}

}  // namespace

// ---- recording -------------------------------------------------------------------------------

void TnzoPreparedReport::Record(TnzoReportRunner& Runner) {
  // The callback holds this object's address, so the report must stay alive and in place while the
  // runner can still draw.
  Runner.OnDraw = [this](int Page, std::span<TnzoView* const> Objects, long double X,
                         long double Y) { Snapshot(Page, Objects, X, Y); };
}

void TnzoPreparedReport::Finish(const TnzoReportRunner& Runner) {
  // Snapshot adds pages only when something is drawn; this also brings in blank pages at the end.
  Pages.resize(Runner.Pages.size());
  for (size_t k = 0; k < Pages.size(); ++k) {
    Pages[k].Width = Runner.Pages[k].Width;
    Pages[k].Height = Runner.Pages[k].Height;
  }
}

void TnzoPreparedReport::Snapshot(int Page, std::span<TnzoView* const> Objects, long double X,
                                  long double Y) {
  if (Page < 0) return;
  // Pages grow on demand: a drawing on page 4 (counted from 0) when two pages exist makes five.
  if (static_cast<size_t>(Page) >= Pages.size()) Pages.resize(Page + 1);
  TnzoPreparedGroup g{X, Y, {}};
  for (TnzoView* o : Objects) {
    TnzoPreparedObject p;
    p.ClassName = o->TemplateClassName();
    p.Name = o->Name();
    p.Left = o->Left;
    p.Top = o->Top;
    p.Width = o->Width;
    p.Height = o->Height;
    // An object that embeds nothing is kept with its pictures and style sheets inside it.
    TnzoPropertyList props;
    // Read before the switch to edInternal below, so the list shows the object's own settings.
    o->GetProperties(props);
    bool none = false;
    if (dynamic_cast<InzoCachedView*>(o)) {
      none = true;
      // A cached view that does not list EmbeddedObjects is taken to have edNone, the value put
      // back afterwards.
      for (auto& [n, v] : props) none = none && !htSameText(n, u"EmbeddedObjects");
    }
    if (none) o->SetProperty(u"EmbeddedObjects", u"edInternal");
    // The states steer what DefineProperties writes; a picture object, for one, offers its
    // "Picture" block only under csPreparedPages.
    o->ComponentState().Include(csPreparedPages);
    o->ComponentState().Include(csWriting);
    try {
      if (auto* c = dynamic_cast<InzoCachedView*>(o)) c->SetCachedGraphic(Pictures);
      TnzoPropertyWriter w(p.Blocks);
      o->DefineProperties(w);
      PictureToStore(p.Blocks, Pictures);
    } catch (...) {
      // The runner's live object was changed, so its states and property are put back on an error
      // too, before the exception goes on.
      o->ComponentState().Exclude(csPreparedPages);
      o->ComponentState().Exclude(csWriting);
      if (none) o->SetProperty(u"EmbeddedObjects", u"edNone");
      throw;
    }
    o->ComponentState().Exclude(csPreparedPages);
    o->ComponentState().Exclude(csWriting);
    if (none) o->SetProperty(u"EmbeddedObjects", u"edNone");
    // Recorded as edInternal to match how the blocks were just written; RenderPage sets the
    // properties before it reads the blocks.
    if (none) props.emplace_back(u"EmbeddedObjects", u"edInternal");
    for (auto& [n, v] : props) {
      // Geometry is kept exactly, beside the properties.
      if (htSameText(n, u"Left") || htSameText(n, u"Top") || htSameText(n, u"Width") ||
          htSameText(n, u"Height"))
        continue;
      p.Properties.emplace_back(n, v);
    }
    // The "Pagivo" block holds an HTML object's text; others keep their content.
    if (!p.Blocks.Binary.count(u"Pagivo")) p.HasContent = o->GetContent(p.Content);
    g.Objects.push_back(std::move(p));
  }
  // One group per drawing call, in drawing order; RenderPage makes one page item of each, so later
  // groups lie on top.
  Pages[Page].Groups.push_back(std::move(g));
}

// ---- the file --------------------------------------------------------------------------------

std::string TnzoPreparedReport::SaveToString() const {
  TMemoryStream S;
  S.WriteBuffer(kMagic, 8);
  Int32(S, static_cast<int32_t>(Version));
  WriteWideStringToStream(S, Title);
  WriteWideStringToStream(S, Author);
  WriteWideStringToStream(S, Subject);
  Int32(S, static_cast<int32_t>(Pages.size()));
  for (const TnzoPreparedSheet& p : Pages) {
    Int32(S, p.Width);
    Int32(S, p.Height);
    Int32(S, static_cast<int32_t>(p.Groups.size()));
    for (const TnzoPreparedGroup& g : p.Groups) {
      Real(S, g.OffsetX);
      Real(S, g.OffsetY);
      Int32(S, static_cast<int32_t>(g.Objects.size()));
      for (const TnzoPreparedObject& o : g.Objects) {
        WriteWideStringToStream(S, o.ClassName);
        WriteWideStringToStream(S, o.Name);
        for (long double v : {o.Left, o.Top, o.Width, o.Height}) Real(S, v);
        Int32(S, static_cast<int32_t>(o.Properties.size()));
        for (auto& [n, v] : o.Properties) {
          WriteWideStringToStream(S, n);
          WriteWideStringToStream(S, v);
        }
        // The flag keeps an object with empty content apart from one that has none.
        Int32(S, o.HasContent ? 1 : 0);
        if (o.HasContent) WriteWideStringToStream(S, o.Content);
        Int32(S, static_cast<int32_t>(o.Blocks.Order.size()));
        for (const htString& n : o.Blocks.Order) {
          WriteWideStringToStream(S, n);
          auto b = o.Blocks.Binary.find(n);
          if (b != o.Blocks.Binary.end()) {
            // The kind, 0 for binary and 1 for text, tells the reader which map the block belongs
            // to.
            Int32(S, 0);
            Bytes(S, b->second);
          } else {
            Int32(S, 1);
            auto t = o.Blocks.Text.find(n);
            // A name found in neither map is written as an empty text, so the number of blocks
            // still agrees with the count.
            WriteWideStringToStream(S, t == o.Blocks.Text.end() ? htString() : t->second);
          }
        }
      }
    }
  }
  Int32(S, Pictures.Count());
  for (int k = 0; k < Pictures.Count(); ++k) Bytes(S, Pictures.Bytes(k));
  return std::string(reinterpret_cast<const char*>(S.Memory()), static_cast<size_t>(S.Size()));
}

std::unique_ptr<TnzoPreparedReport> TnzoPreparedReport::LoadFromString(const std::string& B) {
  TReader R(B);
  // Twelve bytes are the signature and the version; testing the size first keeps the comparison
  // inside the string.
  if (B.size() < 12 || std::memcmp(B.data(), kMagic, 8) != 0)
    TReader::Fail("it does not start as one");
  R.Take(8);
  const int32_t version = R.Int32();
  if (version < 1 || version > static_cast<int32_t>(Version))
    TReader::Fail("version " + std::to_string(version) + " (this program reads version " +
                  std::to_string(Version) + ")");
  auto P = std::make_unique<TnzoPreparedReport>();
  P->Title = R.Wide();
  // A version 1 file goes from the title straight to the pages; author and subject stay empty.
  if (version >= 2) {
    P->Author = R.Wide();
    P->Subject = R.Wide();
  }
  // Twelve bytes are the least a page takes: width, height and group count at four each.
  P->Pages.resize(R.Count(12, "pages"));
  for (TnzoPreparedSheet& p : P->Pages) {
    p.Width = R.Int32();
    p.Height = R.Int32();
    if (p.Width < 16 || p.Height < 16 || p.Width > kMaxPageSide || p.Height > kMaxPageSide)
      TReader::Fail("a page size is out of range");
    // Two offsets of ten bytes and the object count of four.
    p.Groups.resize(R.Count(24, "drawings"));
    for (TnzoPreparedGroup& g : p.Groups) {
      g.OffsetX = R.Real(-kMaxCoordinate, kMaxCoordinate);
      g.OffsetY = R.Real(-kMaxCoordinate, kMaxCoordinate);
      // The least an object takes: two empty strings (8), four reals (40), the property count, the
      // content flag and the block count (12).
      g.Objects.resize(R.Count(60, "objects"));
      for (TnzoPreparedObject& o : g.Objects) {
        o.ClassName = R.Wide();
        o.Name = R.Wide();
        o.Left = R.Real(-kMaxCoordinate, kMaxCoordinate);
        o.Top = R.Real(-kMaxCoordinate, kMaxCoordinate);
        o.Width = R.Real(0, kMaxPageSide);
        o.Height = R.Real(0, kMaxPageSide);
        o.Properties.resize(R.Count(8, "properties"));
        for (auto& [n, v] : o.Properties) {
          n = R.Wide();
          v = R.Wide();
        }
        o.HasContent = R.Int32() == 1;
        if (o.HasContent) o.Content = R.Wide();
        const size_t blocks = R.Count(8, "blocks");
        for (size_t k = 0; k < blocks; ++k) {
          const htString n = R.Wide();
          const int32_t kind = R.Int32();
          if (kind == 0) o.Blocks.Binary[n] = R.Bytes();
          else if (kind == 1) o.Blocks.Text[n] = R.Wide();
          else TReader::Fail("a block of unknown kind");
          // Keeping the order as read lets a loaded report be saved with its blocks in the same
          // sequence.
          o.Blocks.Order.push_back(n);
        }
      }
    }
  }
  const size_t pictures = R.Count(8, "pictures");
  // AddBytesOnce would be wrong here: merging equal pictures would shift the later ones away from
  // the indices stored in the objects.
  for (size_t k = 0; k < pictures; ++k) P->Pictures.AddBytes(R.Bytes());
  return P;
}

// ---- printing --------------------------------------------------------------------------------

TnzoPreparedPage TnzoPreparedReport::RenderPage(size_t Index) {
  // An index past the last page raises std::out_of_range.
  const TnzoPreparedSheet& s = Pages.at(Index);
  TnzoPreparedPage page;
  page.Width = s.Width;
  page.Height = s.Height;
  // The objects read no file: everything they show is in their blocks and the store.
  TResourcePolicy none;
  none.SetMaxFileSize(0);
  for (const TnzoPreparedGroup& g : s.Groups) {
    std::vector<std::unique_ptr<TnzoComponent>> made;
    std::vector<TnzoView*> views;
    for (const TnzoPreparedObject& o : g.Objects) {
      std::unique_ptr<TnzoComponent> c = nzoObjects().Create(o.ClassName, &FReport);
      auto* v = dynamic_cast<TnzoView*>(c.get());
      if (!v) {
        // An object of a class this program does not have draws nothing.
        continue;
      }
      v->SetName(o.Name);
      // Set before anything is read: under csPreparedPages a picture object's SetFileAccess
      // returns before it reads a file.
      v->ComponentState().Include(csLoading);
      v->ComponentState().Include(csReading);
      v->ComponentState().Include(csPreparedPages);
      try {
        for (auto& [n, val] : o.Properties) v->SetProperty(n, val);
        if (o.HasContent) v->SetContent(o.Content, htString());
        const TnzoStoredProperties blocks = PictureFromStore(o.Blocks, Pictures);
        TnzoPropertyReader r(blocks);
        v->DefineProperties(r);
        htString path;
        for (auto& [n, val] : o.Properties)
          if (htSameText(n, u"FilePath")) path = val;
        v->SetFileAccess(none, path);
        v->Loaded();
      } catch (const Exception&) {
        continue;  // a property this program cannot take: the object is left out
      }
      v->ComponentState().Exclude(csPreparedPages);
      // Set after loading, so the exact recorded geometry wins over anything the steps above
      // changed.
      v->Left = o.Left;
      v->Top = o.Top;
      v->Width = o.Width;
      v->Height = o.Height;
      if (auto* cv = dynamic_cast<InzoCachedView*>(v))
        if (cv->IsUpdateRequired(cgtPrint)) cv->GetCachedGraphic(cgtPrint, Pictures);
      // Reached only by objects that took all their data; views borrows the pointers that made
      // owns.
      views.push_back(v);
      made.push_back(std::move(c));
    }
    auto mf = std::make_shared<TMetafile>();
    // Each group's metafile has the full page size, so the items share one origin and can be laid
    // over each other.
    mf->SetSize(page.Width, page.Height);
    {
      TMetafileCanvas c(*mf);
      for (TnzoView* v : views) {
        try {
          v->Draw(c, 1, 1, g.OffsetX, g.OffsetY);
        } catch (const Exception&) {
          // An object that cannot draw (a band too tall for one picture) is left out.
        }
      }
      c.Close();
    }
    // The objects are destroyed when this turn of the loop ends, so their cached graphics are
    // released while the pointers are still valid.
    for (TnzoView* v : views)
      if (auto* cv = dynamic_cast<InzoCachedView*>(v)) cv->ReleaseCachedGraphic();
    page.Items.push_back(std::move(mf));
  }
  return page;
}

}  // namespace pagivo
