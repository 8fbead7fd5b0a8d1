/*
 * Stores the property values of one style set and turns them into colours, lengths, positions,
 * margins and fonts. Props has one variant per property; Originals marks the slots written by
 * Assign, and Important the declarations that resist later plain ones. Inherit fills a set from
 * its parent, Assign writes on top, and Update later refreshes the slots that Originals does not
 * mark. The typed getters read Props and fall back to a neutral answer when a slot is unset or
 * unreadable. TnzoHtPropertyPool lets equal sets and equal fonts share one record, and
 * ThtSharedVMargins shares their margin arrays until one is edited.
 */
#include "style/properties.h"

#include <atomic>
#include <mutex>

#include <algorithm>
#include <array>
#include <cmath>

#include "common/math.h"
#include "common/strings.h"
#include "platform/canvas.h"
#include "platform/device.h"
#include "platform/fonts.h"
#include "style/style_list.h"
#include "text/codepages.h"

namespace pagivo {

namespace {

// The counter is atomic, so sets created on different threads get different numbers; the first set
// gets 1.
std::atomic<int>& SerialCounter() {
  static std::atomic<int> counter{0};
  return counter;
}

bool Contains(const htString& s, const char16_t* sub) { return s.find(sub) != htString::npos; }

// The character set the font system realises for a requested one (filled as each is used).
Byte CharsetRealisation(Byte CS) {
  // One slot per byte value, with -1 for not asked yet. The table is shared by the whole process,
  // hence the lock around both the test and the fill.
  static std::array<int, 256> cache = [] {
    std::array<int, 256> a;
    a.fill(-1);
    return a;
  }();
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  if (cache[CS] < 0) {
    TFont f;
    // With an empty face name the font system chooses a face by the other attributes, here the
    // character set, and the metrics then tell which set it really has.
    f.SetName(htString());
    f.SetCharset(CS);
    TTextMetric tm;
    HDC dc = GetDC(nullptr);
    bool ok = false;
    if (dc) {
      // The context's own font is put back before the release, so that it is not left holding the
      // local font f.
      TFont saved(dc->Font());
      dc->SetFont(f);
      ok = GetTextMetrics(dc, &tm);
      dc->SetFont(saved);
      ReleaseDC(nullptr, dc);
    }
    // When the metrics cannot be read, the requested set itself is stored, so a failure is not
    // tried again either.
    cache[CS] = ok ? tm.tmCharSet : CS;
  }
  return static_cast<Byte>(cache[CS]);
}

bool IsBoldWeight(const ThtVariant& v) {
  if (VarIsNumeric(v)) return VarNumber(v) >= 600;
  const htString& s = VarStr(v);
  // A substring test, so "bolder" counts as bold too. Text such as "700" fails here and is judged
  // as a number below.
  if (Contains(s, u"bold")) return true;
  double n;
  return TryStrToFloat(s, n) && n >= 600;
}

bool IsStrNumber(const htString& s, double& v) { return TryStrToFloat(s, v); }

}  // namespace

ThtConvData ConvData(int BaseWidth, int BaseHeight, int EmSize, int ExSize, int BorderWidth, int AutoCount) {
  ThtConvData d;
  d.BaseWidth = BaseWidth;
  d.BaseHeight = BaseHeight;
  d.EmSize = EmSize;
  d.ExSize = ExSize;
  d.BorderWidth = BorderWidth;
  d.AutoCount = AutoCount;
  return d;
}

// ---- construction and copying -------------------------------------------------------------

TnzoHtProperties::TnzoHtProperties() { InitValues(); }

TnzoHtProperties::TnzoHtProperties(TnzoHtPropStack* APropStack) : PropStack(APropStack) { InitValues(); }

TnzoHtProperties::~TnzoHtProperties() = default;

// The slots from MarginTop to BorderSpacingVert get IntNullMarker, which tests such as
// HasBorderWidth read as not given; slots outside that range stay as constructed. ZIndex is
// written after the loop, so it ends as 0 in either case.
void TnzoHtProperties::InitValues() {
  for (int i = MarginTop; i <= BorderSpacingVert; ++i) Props[i] = ThtVariant(IntNullMarker);
  Props[ZIndex] = ThtVariant(int32_t(0));
  ID = ++SerialCounter();
}

// Fonts and link font info are duplicated, so the two sets never share those objects. The ID is
// taken over from the source. FShared and the cached margin array are not copied: the copy works
// out its own margins when asked.
void TnzoHtProperties::CopyFrom(const TnzoHtProperties& S, bool WithImportant) {
  FDefPointSize = S.FDefPointSize;
  PropStack = S.PropStack;
  InLink = S.InLink;
  DefFontname = S.DefFontname;
  PropSym = S.PropSym;
  PropTag = S.PropTag;
  PropClass = S.PropClass;
  PropID = S.PropID;
  PropPseudo = S.PropPseudo;
  PropTitle = S.PropTitle;
  PropStyle = S.PropStyle;
  FontBG = S.FontBG;
  FCharSet = S.FCharSet;
  FCodePage = S.FCodePage;
  Props = S.Props;
  Originals = S.Originals;
  // Without the flags the copy keeps the Important values it already had, which for a fresh set
  // means that later plain declarations can overwrite the copied values.
  if (WithImportant) Important = S.Important;
  ID = S.ID;
  if (S.FIObj) {
    FIObj = std::make_unique<TFontInfoObj>();
    FIObj->Assign(*S.FIObj);
  }
  if (S.TheFont) {
    TheFont = std::make_unique<TnzoHtFont>();
    TheFont->Assign(static_cast<const TFont&>(*S.TheFont));
  }
}

// Unlike Clone, this leaves the important flags behind.
std::unique_ptr<TnzoHtProperties> TnzoHtProperties::CreateCopy(const TnzoHtProperties& ASource) {
  auto p = std::make_unique<TnzoHtProperties>();
  p->CopyFrom(ASource, false);
  return p;
}

std::unique_ptr<TnzoHtProperties> TnzoHtProperties::Clone() const {
  auto p = std::make_unique<TnzoHtProperties>();
  p->CopyFrom(*this, true);
  return p;
}

// Takes just the values and the default point size; Originals, names and fonts of this set stay as
// they were.
void TnzoHtProperties::Copy(const TnzoHtProperties& Source) {
  FDefPointSize = Source.FDefPointSize;
  Props = Source.Props;
}

void TnzoHtProperties::CopyDefault(const TnzoHtProperties& Source) {
  Props = Source.Props;
  AssignCodePage(Source.FCodePage);
  DefFontname = Source.DefFontname;
  FDefPointSize = Source.FDefPointSize;
  PropTag = u"default";
}

// Built on the first call and kept from then on. Later changes to Props do not reach it, so it
// suits sets whose values are final; ThtSharedVMargins::Of asks it of shared sets only.
const std::shared_ptr<const ThtVMarginArray>& TnzoHtProperties::SharedVMarginArray() const {
  if (!FVMargins) {
    auto M = std::make_shared<ThtVMarginArray>();
    GetVMarginArray(*M);
    FVMargins = std::move(M);
  }
  return FVMargins;
}

ThtSharedVMargins::ThtSharedVMargins() {
  // Default-constructed objects all point at this one array. The static pointer keeps the use
  // count above 1, so Edit copies it before writing.
  static const std::shared_ptr<const ThtVMarginArray> Empty = std::make_shared<ThtVMarginArray>();
  FArray = Empty;
}

// A null set gives the empty array. A set that is not shared may still change, so its margins are
// computed afresh here instead of being cached in it.
ThtSharedVMargins ThtSharedVMargins::Of(const TnzoHtProperties* P) {
  if (!P) return ThtSharedVMargins();
  if (P->IsShared()) return ThtSharedVMargins(P->SharedVMarginArray());
  auto M = std::make_shared<ThtVMarginArray>();
  P->GetVMarginArray(*M);
  return ThtSharedVMargins(std::move(M));
}

ThtSharedVMargins ThtSharedVMargins::Of(const std::shared_ptr<TnzoHtProperties>& P) {
  if (!P || !P->IsShared()) return Of(P.get());
  // An aliasing pointer: it points at the margin array but counts as an owner of the record P. The
  // record, which holds the array, therefore lives as long as these margins do, with no second
  // allocation.
  return ThtSharedVMargins(std::shared_ptr<const ThtVMarginArray>(P, P->SharedVMarginArray().get()));
}

// Copy on write. The count alone is not enough: margins aliased to a pool record may be its last
// owner, with a count of 1, while the array still belongs to that record. FOwn tells that the
// array was made here. The reference returned stays good until a later Edit has to copy again.
ThtVariant& ThtSharedVMargins::Edit(int I) {
  if (!FOwn || FArray.use_count() > 1) {
    FArray = std::make_shared<ThtVMarginArray>(*FArray);
    FOwn = true;
  }
  return const_cast<ThtVMarginArray&>(*FArray)[I];
}

// ---- the pool of shared computed sets ----------------------------------------------------

namespace {

void HashMix(size_t& H, size_t V) { H ^= V + 0x9e3779b97f4a7c15ull + (H << 6) + (H >> 2); }

bool SameFont(const TnzoHtFont* A, const TnzoHtFont* B) {
  // Two missing fonts are equal; a missing and a present one are not.
  if (!A || !B) return A == B;
  return A->Name() == B->Name() && A->Height() == B->Height() && A->Style() == B->Style() &&
         A->Charset() == B->Charset() && A->Color() == B->Color() && A->Pitch() == B->Pitch() &&
         A->bgColor == B->bgColor && A->tmHeight == B->tmHeight && A->tmDescent == B->tmDescent &&
         A->tmExternalLeading == B->tmExternalLeading && A->tmAveCharWidth == B->tmAveCharWidth &&
         A->tmMaxCharWidth == B->tmMaxCharWidth && A->tmCharset == B->tmCharset &&
         A->CharExtra == B->CharExtra && A->EmSize == B->EmSize && A->ExSize == B->ExSize &&
         A->RequestedCharSet == B->RequestedCharSet;
}

bool SameFontInfo(const TFontInfoObj* A, const TFontInfoObj* B) {
  if (!A || !B) return A == B;
  const TnzoHtFontInfo &X = A->Info, &Y = B->Info;
  return X.iName == Y.iName && X.iSize == Y.iSize && X.iStyle == Y.iStyle && X.iColor == Y.iColor &&
         X.ibgColor == Y.ibgColor && X.iCharSet == Y.iCharSet && X.iCharExtra == Y.iCharExtra &&
         X.iWeight == Y.iWeight;
}

}  // namespace

// Two sets that Share would treat as equal must get the same hash, so a field may enter here only
// if SameAs or SameFont compares it. The reverse is not needed: InLink and PropStack, for example,
// are left out and merely cause a longer bucket.
size_t TnzoHtPropertyPool::HashOf(const TnzoHtProperties& P, bool WithImportant) {
  size_t H = 0;
  std::hash<ThtVariant> VH;
  for (const ThtVariant& V : P.Props) HashMix(H, VH(V));
  // Each slot mixes in two bits: 1 for Originals and 2 for Important, so 3 when both are set.
  // Without WithImportant the second bit stays 0, as in a set that has no flags.
  for (int I = 0; I < PropIndicesCount; ++I)
    HashMix(H, size_t(P.Originals[I]) | (WithImportant && P.Important[I] ? 2 : 0));
  std::hash<htString> SH;
  for (const htString* T : {&P.DefFontname, &P.PropTag, &P.PropClass, &P.PropID, &P.PropPseudo, &P.PropTitle})
    HashMix(H, SH(*T));
  HashMix(H, std::hash<double>()(P.FDefPointSize));
  HashMix(H, size_t(P.PropSym));
  HashMix(H, size_t(P.FontBG) ^ (size_t(P.FCodePage) << 32) ^ (size_t(P.FCharSet) << 24));
  HashMix(H, std::hash<const void*>()(P.PropStyle));
  if (P.TheFont) HashMix(H, SH(P.TheFont->Name()) ^ size_t(P.TheFont->Height()));
  return H;
}

// Compares a stored record with what CopyFrom would make of S. When flags are not copied, the
// record must have none set. The ID is not compared, so a caller may get a record bearing the ID
// of an earlier, equal set.
bool TnzoHtPropertyPool::SameAs(const TnzoHtProperties& Stored, const TnzoHtProperties& S, bool WithImportant) {
  if (WithImportant) {
    if (Stored.Important != S.Important) return false;
  } else {
    for (bool B : Stored.Important)
      if (B) return false;
  }
  return Stored.FDefPointSize == S.FDefPointSize && Stored.PropStack == S.PropStack &&
         Stored.InLink == S.InLink && Stored.PropSym == S.PropSym && Stored.PropStyle == S.PropStyle &&
         Stored.FontBG == S.FontBG && Stored.FCharSet == S.FCharSet && Stored.FCodePage == S.FCodePage &&
         Stored.Originals == S.Originals && Stored.Props == S.Props && Stored.DefFontname == S.DefFontname &&
         Stored.PropTag == S.PropTag && Stored.PropClass == S.PropClass && Stored.PropID == S.PropID &&
         Stored.PropPseudo == S.PropPseudo && Stored.PropTitle == S.PropTitle &&
         SameFontInfo(Stored.FIObj.get(), S.FIObj.get());
}

// Returns a live record equal to Source or adds a new one. The pool keeps weak pointers, so a
// record lives as long as its holders, and dead entries in the bucket are removed during the
// search. Since several holders may have the same record, use MakePrivate to get one that can be
// changed.
std::shared_ptr<TnzoHtProperties> TnzoHtPropertyPool::Share(const TnzoHtProperties& Source, bool WithImportant) {
  const size_t H = HashOf(Source, WithImportant);
  auto& Bucket = FRecords[H];
  for (auto It = Bucket.begin(); It != Bucket.end();) {
    std::shared_ptr<TnzoHtProperties> P = It->Record.lock();
    if (!P) {
      It = Bucket.erase(It);
      continue;
    }
    // A font copied from the source must be the same font; a record made without one makes
    // its font from the values compared, as the copy of a source without one would.
    const bool FontMatches = Source.TheFont ? It->CameWithFont && SameFont(P->TheFont.get(), Source.TheFont.get())
                                            : !It->CameWithFont;
    if (FontMatches && SameAs(*P, Source, WithImportant)) return P;
    ++It;
  }
  // Object and control block are allocated separately. With make_shared, the weak pointer left in
  // the bucket would keep the memory of a dead record occupied.
  std::shared_ptr<TnzoHtProperties> P(new TnzoHtProperties());
  P->CopyFrom(Source, WithImportant);
  P->FShared = true;
  // Whether the source brought a font is noted now, because GetFont may later give the record one
  // of its own and the difference could no longer be seen.
  Bucket.push_back(TEntry{P, Source.TheFont != nullptr});
  // Now and then drop the entries of records no box holds any more.
  if (++FAdded > 4096 && FAdded > FRecords.size()) {
    for (auto It = FRecords.begin(); It != FRecords.end();) {
      auto& B = It->second;
      B.erase(std::remove_if(B.begin(), B.end(), [](const TEntry& E) { return E.Record.expired(); }), B.end());
      It = B.empty() ? FRecords.erase(It) : std::next(It);
    }
    FAdded = 0;
  }
  return P;
}

std::shared_ptr<TnzoHtProperties> TnzoHtPropertyPool::MakePrivate(const TnzoHtProperties& Shared) {
  std::shared_ptr<TnzoHtProperties> P(new TnzoHtProperties());
  // The flags are copied too, and since CopyFrom leaves FShared alone the result is not marked as
  // shared.
  P->CopyFrom(Shared, true);
  return P;
}

// The hash covers a few fields to pick a bucket, and SameFont then compares all the listed ones.
// The font returned may have other holders, so changing it would change theirs.
std::shared_ptr<TnzoHtFont> TnzoHtPropertyPool::ShareFont(const TnzoHtFont& F) {
  size_t H = std::hash<htString>()(F.Name());
  HashMix(H, size_t(uint32_t(F.Height())));
  HashMix(H, size_t(F.Style().ToBits()));
  HashMix(H, size_t(F.Color()) ^ (size_t(F.bgColor) << 32));
  HashMix(H, size_t(uint32_t(F.CharExtra)) ^ (size_t(F.Charset()) << 40));
  auto& Bucket = FFonts[H];
  for (auto It = Bucket.begin(); It != Bucket.end();) {
    std::shared_ptr<TnzoHtFont> P = It->lock();
    if (!P) {
      It = Bucket.erase(It);
      continue;
    }
    if (SameFont(P.get(), &F)) return P;
    ++It;
  }
  auto P = std::make_shared<TnzoHtFont>();
  P->Assign(static_cast<const TFont&>(F));
  Bucket.push_back(P);
  if (++FFontsAdded > 4096 && FFontsAdded > FFonts.size()) {
    for (auto It = FFonts.begin(); It != FFonts.end();) {
      auto& B = It->second;
      B.erase(std::remove_if(B.begin(), B.end(), [](const auto& W) { return W.expired(); }), B.end());
      It = B.empty() ? FFonts.erase(It) : std::next(It);
    }
    FFontsAdded = 0;
  }
  return P;
}

int TnzoHtPropertyPool::LiveCount() const {
  int N = 0;
  // Entries whose record has died remain until a search or a sweep removes them, so they are
  // skipped in the count.
  for (const auto& [H, B] : FRecords)
    for (const TEntry& E : B) N += !E.Record.expired();
  return N;
}

// ---- setting values -----------------------------------------------------------------------

void TnzoHtProperties::AddPropertyByName(const htString& PropName, const htString& PropValue, bool IsImportant) {
  int i = PropertyNameIndex(PropName);
  // A name without a valid index is dropped silently.
  if (i < 0 || i >= PropIndicesCount) return;
  AddPropertyByIndex(static_cast<ThtPropertyIndex>(i), PropValue, IsImportant);
}

// Stores a declaration in the form the getters expect: colours as colour variants, visibility as a
// number, checked keywords as text. Originals is not touched here; Assign does that.
void TnzoHtProperties::AddPropertyByIndex(ThtPropertyIndex Index, const htString& PropValue, bool IsImportant) {
  if (Index < 0 || Index >= PropIndicesCount) return;
  // Within one set an important declaration wins over later ones without the flag
  // (.x { color: red !important } .x { color: blue } keeps red).
  if (Important[Index] && !IsImportant) return;
  // "inherit" stays as written in every slot, so that merging leaves the inherited value in
  // place (read as a colour or a keyword it would become black, "none" or "normal").
  // The colour of an element's own currentColor is the one it inherits.
  if (PropValue == u"inherit" || (Index == Color && htSameText(PropValue, u"currentcolor"))) {
    Props[Index] = htString(u"inherit");
    Important[Index] = IsImportant;
    return;
  }
  TColor c;
  bool stored = true;
  switch (Index) {
    case Color:
      // An unreadable text colour becomes 0 and an unreadable background clNone, each replacing
      // the value before it. An unreadable border colour is refused instead and leaves the slot
      // alone.
      Props[Index] = VarFromColor(TryStrToColor(PropValue, false, c) ? c : 0);
      break;
    case BackgroundColor:
      Props[Index] = VarFromColor(TryStrToColor(PropValue, false, c) ? c : clNone);
      break;
    case BorderTopColor:
    case BorderRightColor:
    case BorderBottomColor:
    case BorderLeftColor:
      if (TryStrToColor(PropValue, false, c)) Props[Index] = VarFromColor(c);
      else if (htSameText(PropValue, u"currentcolor")) Props[Index] = htString(u"currentColor");
      else stored = false;
      break;
    case Visibility:
      // GetVisibility tests for 1, so 1 must remain the number for hidden.
      if (PropValue == u"visible") Props[Index] = ThtVariant(int32_t(2));
      else if (PropValue == u"hidden") Props[Index] = ThtVariant(int32_t(1));
      else stored = false;
      break;
    case TextTransform:
      Props[Index] = ThtVariant(int32_t(PropValue == u"uppercase" ? 1 : PropValue == u"lowercase" ? 2 : 0));
      break;
    case WordWrap:
      Props[Index] = htString(PropValue == u"break-word" ? u"break-word" : u"normal");
      break;
    case FontVariant:
      if (PropValue == u"small-caps" || PropValue == u"normal") Props[Index] = PropValue;
      else stored = false;
      break;
    case piWhiteSpace: {
      ThtWhiteSpaceStyle ws;
      if (TryStrToWhiteSpace(PropValue, ws)) Props[Index] = PropValue;
      else stored = false;
      break;
    }
    case piTableLayout:
      // Both spellings are accepted, but the lower-case form is stored, as FixedTableLayout
      // compares with "fixed".
      if (htSameText(PropValue, u"fixed") || htSameText(PropValue, u"auto")) Props[Index] = htLowerCase(PropValue);
      else stored = false;
      break;
    case piListStylePosition:
      if (htSameText(PropValue, u"inside") || htSameText(PropValue, u"outside")) Props[Index] = htLowerCase(PropValue);
      else stored = false;
      break;
    default:
      Props[Index] = PropValue;
  }
  // A value that is not stored leaves the slot as it was, flag included: an invalid
  // important declaration must not make the earlier plain value important.
  if (stored) Important[Index] = IsImportant;
}

// The first assignment wins: once Originals is set, later calls for the same slot return at once.
// Callers must therefore apply the strongest rule first.
void TnzoHtProperties::Assign(const ThtVariant& Item, ThtPropertyIndex Index) {
  if (Index < 0 || Index >= PropIndicesCount || Originals[Index]) return;
  Props[Index] = Item;
  Originals[Index] = true;
  // Inside a link the prepared font info has to follow the new value, otherwise it would still
  // describe the font from before this rule.
  if (InLink && FIObj) {
    TnzoHtFontInfo& fi = FIObj->Info;
    switch (Index) {
      case FontFamily: {
        htString n = ReadFontName(VarStr(Item));
        // When no family in the list is installed the name comes back empty, and the previous one
        // is kept.
        if (!n.empty()) fi.iName = n;
        break;
      }
      case FontSize:
        if (VarIsNumeric(Item)) fi.iSize = VarNumber(Item);
        else if (VarIsStr(Item)) fi.iSize = FontSizeConv(VarStr(Item), fi.iSize, FDefPointSize);
        break;
      case Color:
        // A colour slot may also hold text such as "inherit", which leaves the link colour as it
        // is.
        if (VarIsInt(Item)) fi.iColor = VarToColor(Item);
        break;
      default: break;
    }
  }
}

// Fills a slot that is empty or holds the marker. Originals stays unset, so Assign can still write
// the slot and Update can still replace it.
void TnzoHtProperties::SetPropertyDefault(ThtPropertyIndex Index, const ThtVariant& Value) {
  if (Index < 0 || Index >= PropIndicesCount) return;
  ThtVariant& v = Props[Index];
  if (VarIsEmpty(v) || VarIsIntNull(v)) v = Value;
}

void TnzoHtProperties::SetPropertyDefaults(const ThtPropIndexSet& Indexes, const ThtVariant& Value) {
  for (int i = 0; i < PropIndicesCount; ++i)
    if (Indexes.Contains(static_cast<ThtPropertyIndex>(i))) SetPropertyDefault(static_cast<ThtPropertyIndex>(i), Value);
}

void TnzoHtProperties::AssignCodePage(int CP) {
  int cs;
  if (CP == 1200 || CP == 1201 || CP == 65001) cs = DEFAULT_CHARSET;
  else cs = CodePageToCharSet(CP);
  // The result is narrowed to a byte below. Without this check a -1 would turn into 255 and pass
  // for a character set.
  if (cs < 0 || cs > 255) cs = DEFAULT_CHARSET;
  AssignCharSetAndCodePage(static_cast<Byte>(cs), CP);
}

void TnzoHtProperties::AssignCharSetAndCodePage(Byte CS, int CP) {
  // FCharSet holds the realised set, so a request that was realised as a different one does not
  // stop here; it is looked up again, cheaply, in the cache.
  if (CS == FCharSet && CP == FCodePage) return;
  if (CS != DEFAULT_CHARSET) {
    if (CS == 31) CS = EASTEUROPE_CHARSET;
    CS = CharsetRealisation(CS);
  }
  FCharSet = CS;
  // The link font info has its own copy of the character set and must be kept in step.
  if (FIObj) FIObj->Info.iCharSet = CS;
  FCodePage = CP;
}

// ---- typed getters ------------------------------------------------------------------------

TColor TnzoHtProperties::GetBackgroundColor() const {
  // Originals is required, so a background that merely came from the parent answers clNone.
  // GetOriginalForegroundColor follows the same rule.
  const ThtVariant& v = Props[BackgroundColor];
  return VarIsInt(v) && Originals[BackgroundColor] ? VarToColor(v) : clNone;
}

TColor TnzoHtProperties::GetOriginalForegroundColor() const {
  const ThtVariant& v = Props[Color];
  return VarIsInt(v) && Originals[Color] ? VarToColor(v) : clNone;
}

void TnzoHtProperties::SetFontBG() {
  const ThtVariant& v = Props[BackgroundColor];
  // Without a colour of its own the set keeps the FontBG it inherited.
  if (VarIsInt(v) && Originals[BackgroundColor]) FontBG = VarToColor(v);
}

bool TnzoHtProperties::GetBackgroundImage(htString& Image) const {
  const ThtVariant& v = Props[BackgroundImage];
  if (!VarIsStr(v)) return false;
  // An explicit "none" returns true with an empty Image, which lets the caller tell it from a set
  // that names no usable picture.
  if (VarStr(v) == u"none") {
    Image.clear();
    return true;
  }
  // A gradient is painted by the box decorations, not loaded as a picture (a picture in a
  // later layer is the first url() of the list).
  if (htLowerCase(VarStr(v)).rfind(u"linear-gradient(", 0) == 0 &&
      VarStr(v).find(u"url(") == htString::npos) {
    Image.clear();
    return false;
  }
  Image = ReadURL(v);
  return !Image.empty();
}

// Reads one or two words into P.X and P.Y, in either order where keywords allow it. The counter n
// is the axis the next word belongs to, 1 for X and 2 for Y.
void TnzoHtProperties::GetBackgroundPos(int EmSize, int ExSize, PtPositionRec& P) const {
  P = PtPositionRec();
  const ThtVariant& pos = Props[BackgroundPosition];
  if (VarIsStr(pos)) {
    htString S = htTrim(VarStr(pos));
    std::vector<htString> tokens;
    size_t sp = S.find(u' ');
    if (sp == htString::npos) {
      tokens.push_back(S);
    } else {
      tokens.push_back(S.substr(0, sp));
      tokens.push_back(htTrim(S.substr(sp + 1)));
    }
    int n = 1;
    for (const htString& tok : tokens) {
      PositionRec& target = n == 1 ? P.X : P.Y;
      // Preset to a dimension, so a word that matches no keyword and has no "%" is read as a
      // length further down.
      target.PosType = bpDim;
      if (tok == u"center") {
        target.PosType = bpCenter;
      } else if (Contains(tok, u"%")) {
        target.PosType = bpPercent;
      } else if (tok == u"left" || tok == u"right") {
        // A horizontal word in second place means the first one was for Y. In "center left" the
        // centre moves from X to Y, and X then becomes left.
        if (n == 2) P.Y = P.X;
        P.X.PosType = tok == u"left" ? bpLeft : bpRight;
      } else if (tok == u"top" || tok == u"bottom") {
        P.Y.PosType = tok == u"top" ? bpTop : bpBottom;
        // A vertical word in first place has not used up X: n goes to 0 and the increment below
        // makes it 1 again. In "top left" the second word therefore still lands on X.
        if (n == 1) n = 0;
      }
      if (target.PosType == bpPercent || target.PosType == bpDim)
        target.Value = LengthConv(tok, false, 100, EmSize, ExSize, 0);
      ++n;
    }
    if (tokens.size() == 1) {
      // With a single word the other axis is centred. After "left" n is 2, so Y is centred; after
      // "top" n is 1, so X is.
      if (n == 2) P.Y.PosType = bpCenter;
      else P.X.PosType = bpCenter;
    }
  } else {
    P.X.PosType = bpDim;
    P.X.Value = 0;
    P.Y.PosType = bpDim;
    P.Y.Value = 0;
  }
  P.X.RepeatD = P.Y.RepeatD = true;
  htString rep = htTrim(VarStr(Props[BackgroundRepeat]));
  if (rep == u"no-repeat") P.X.RepeatD = P.Y.RepeatD = false;
  else if (rep == u"repeat-x") P.Y.RepeatD = false;
  else if (rep == u"repeat-y") P.X.RepeatD = false;
  bool fixed = htTrim(VarStr(Props[BackgroundAttachment])) == u"fixed";
  P.X.Fixed = P.Y.Fixed = fixed;
}

bool TnzoHtProperties::GetVertAlign(ThtAlignmentStyle& Align) const {
  // An unknown word returns false and leaves Align as the caller set it; GetFloat does the same.
  const htString& s = VarStr(Props[VerticalAlign]);
  if (s == u"top" || s == u"text-top") Align = aTop;
  else if (s == u"middle") Align = aMiddle;
  else if (s == u"baseline") Align = aBaseline;
  else if (s == u"bottom") Align = aBottom;
  else if (s == u"sub") Align = aSub;
  else if (s == u"super") Align = aSuper;
  else return false;
  return true;
}

bool TnzoHtProperties::GetFloat(ThtAlignmentStyle& Align) const {
  const htString& s = VarStr(Props[Float]);
  if (s == u"left") Align = aLeft;
  else if (s == u"right") Align = aRight;
  else if (s == u"none") Align = aNone;
  else return false;
  return true;
}

bool TnzoHtProperties::GetClear(ThtClearStyle& Clr) const {
  const ThtVariant& v = Props[ThtPropertyIndex::Clear];
  return VarIsStr(v) && TryStrToClearStyle(VarStr(v), Clr);
}

ThtDisplayStyle TnzoHtProperties::GetDisplay() const {
  ThtDisplayStyle d = pdUnassigned;
  if (VarIsStr(Props[piDisplay]) && TryStrToDisplayStyle(VarStr(Props[piDisplay]), d)) return d;
  return pdUnassigned;
}

ThtBulletStyle TnzoHtProperties::GetListStyleType() const {
  ThtBulletStyle b = lbBlank;
  if (VarIsStr(Props[ListStyleType]) && TryStrToBulletStyle(VarStr(Props[ListStyleType]), b)) return b;
  return lbBlank;
}

htString TnzoHtProperties::GetListStyleImage() const { return ReadURL(Props[ListStyleImage]); }

ThtBoxPositionStyle TnzoHtProperties::GetPosition() const {
  const htString& s = VarStr(Props[Position]);
  if (s == u"absolute") return posAbsolute;
  if (s == u"fixed") return posFixed;
  if (s == u"relative") return posRelative;
  return posStatic;
}

ThtVisibilityStyle TnzoHtProperties::GetVisibility() const {
  return VarIsInt(Props[Visibility]) && VarInt(Props[Visibility]) == 1 ? viHidden : viVisible;
}

int TnzoHtProperties::GetZIndex() const {
  const ThtVariant& v = Props[ZIndex];
  if (VarIsInt(v)) return VarInt(v);
  // Text that is not a whole number, such as "auto", counts as 0.
  return StrToIntDef(htTrim(VarStr(v)), 0);
}

ThtTextTransformStyle TnzoHtProperties::GetTextTransform() const {
  const ThtVariant& v = Props[TextTransform];
  if (!VarIsInt(v)) return txNone;
  int t = VarInt(v);
  // The range is checked before the cast, so a stray number cannot become an undefined enum value.
  return t >= txNone && t <= txCaps ? static_cast<ThtTextTransformStyle>(t) : txNone;
}

htString TnzoHtProperties::GetFontVariant() const {
  return VarIsStr(Props[FontVariant]) ? VarStr(Props[FontVariant]) : htString(u"normal");
}

void TnzoHtProperties::GetPageBreaks(bool& Before, bool& After, bool& Intact) const {
  Before = VarStr(Props[PageBreakBefore]) == u"always";
  After = VarStr(Props[PageBreakAfter]) == u"always";
  Intact = VarStr(Props[PageBreakInside]) == u"avoid";
}

bool TnzoHtProperties::IsOverflowHidden() const { return VarIsStrEqual(Props[OverFlow], u"hidden"); }
bool TnzoHtProperties::Collapse() const { return VarIsStrEqual(Props[BorderCollapse], u"collapse"); }
bool TnzoHtProperties::ShowEmptyCells() const { return !VarIsStrEqual(Props[piEmptyCells], u"hide"); }
bool TnzoHtProperties::FixedTableLayout() const { return VarIsStrEqual(Props[piTableLayout], u"fixed"); }
bool TnzoHtProperties::ListStyleInside() const { return VarIsStrEqual(Props[piListStylePosition], u"inside"); }
// Gives text only for slots that still hold text; a colour already parsed to a number comes back
// as an empty string.
htString TnzoHtProperties::GetWritten(ThtPropertyIndex Index) const {
  if (Index < 0 || Index >= PropIndicesCount || !VarIsStr(Props[Index])) return {};
  return VarStr(Props[Index]);
}

bool TnzoHtProperties::GetBoxSizing(ThtBoxSizing& B) const {
  const ThtVariant& v = Props[BoxSizing];
  htString s = VarIsStr(v) ? VarStr(v) : VarIsInt(v) ? IntToStr(VarInt(v)) : htString();
  return TryStrToBoxSizing(s, B);
}

bool TnzoHtProperties::GetBorderStyle(ThtPropertyIndex Index, ThtBorderStyle& S) const {
  const ThtVariant& v = Props[Index];
  if (VarIsStr(v)) return TryStrToBorderStyle(VarStr(v), S);
  // Accepts the style as an ordinal too, within bssNone to bssDouble. When the result is false, an
  // ordinal out of range has left S unset, so callers must not read it.
  if (VarIsInt(v) && VarInt(v) >= bssNone && VarInt(v) <= bssDouble) {
    S = static_cast<ThtBorderStyle>(VarInt(v));
    return true;
  }
  return false;
}

// True when at least one side has a style other than none. BorderStyleNotBlank is the looser test:
// there a written "none" counts as well.
bool TnzoHtProperties::HasBorderStyle() const {
  for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i) {
    ThtBorderStyle s;
    if (GetBorderStyle(static_cast<ThtPropertyIndex>(i), s) && s != bssNone) return true;
  }
  return false;
}

bool TnzoHtProperties::BorderStyleNotBlank() const {
  for (int i = BorderTopStyle; i <= BorderLeftStyle; ++i) {
    ThtBorderStyle s;
    if (GetBorderStyle(static_cast<ThtPropertyIndex>(i), s)) return true;
  }
  return false;
}

bool TnzoHtProperties::HasBorderWidth() const {
  for (int i = BorderTopWidth; i <= BorderLeftWidth; ++i)
    if (!VarIsEmpty(Props[i]) && !VarIsIntNull(Props[i])) return true;
  return false;
}

bool TnzoHtProperties::HasBorderSpacing() const {
  return !VarIsEmpty(Props[BorderSpacingHorz]) && !VarIsIntNull(Props[BorderSpacingHorz]);
}

namespace {

int SpacingOf(TnzoHtProperties& P, ThtPropertyIndex I) {
  const ThtVariant& v = P.Props[I];
  if (!VarIsStr(v)) return -1;
  double n;
  // A bare number is taken as it stands and rounded. The limit keeps the cast within int, and a
  // larger number gives -1, the same answer as for no spacing.
  if (IsStrNumber(VarStr(v), n)) return std::abs(n) < 1e9 ? static_cast<int>(Round(n)) : -1;
  htString s = VarStr(v);
  int em = P.GetEmSize();
  return LengthConv(s, true, em, em, P.GetExSize(), -1);
}

}  // namespace

int TnzoHtProperties::GetBorderSpacingHorz() { return SpacingOf(*this, BorderSpacingHorz); }
int TnzoHtProperties::GetBorderSpacingVert() { return SpacingOf(*this, BorderSpacingVert); }

int TnzoHtProperties::GetLineHeight(int NewHeight) {
  const ThtVariant& v = Props[LineHeight];
  if (!VarIsStr(v)) return -1;
  double n;
  if (IsStrNumber(VarStr(v), n)) {
    // A bare number multiplies the height passed in: "1.5" with NewHeight 16 gives 24. Values with
    // a unit or "%" are worked out below from this set's own font size.
    double h = NewHeight * n;
    return std::abs(h) < 1e9 ? static_cast<int>(Round(h)) : -1;
  }
  htString s = VarStr(v);
  int em = GetEmSize();
  return LengthConv(s, true, em, em, GetExSize(), -1);
}

int TnzoHtProperties::GetTextIndent(bool& PC) {
  PC = false;
  const ThtVariant& v = Props[TextIndent];
  if (!VarIsStr(v)) return 0;
  htString s = VarStr(v);
  if (Contains(s, u"%")) {
    PC = true;
    // The base is 100, so the percentage itself comes back: "5%" gives 5. PC tells the caller that
    // the number is not in pixels.
    return LengthConv(s, true, 100, 0, 0, 0);
  }
  int em = GetEmSize();
  return LengthConv(s, false, 0, em, em, 0);  // "ex" counts as the em size here
}

void TnzoHtProperties::GetVMarginArray(ThtVMarginArray& MArray) const {
  GetVMarginArrayDefBorder(MArray, Props[Color]);
}

// Brings border colours and styles into plain numeric form and passes the other slots on as
// stored, marker included. ADefColor fills in for a border colour that is unset or unreadable.
void TnzoHtProperties::GetVMarginArrayDefBorder(ThtVMarginArray& MArray, const ThtVariant& ADefColor) const {
  for (int i = LowMarginIndex; i <= HighMarginIndex; ++i) {
    const ThtVariant& v = Props[i];
    if (i >= BorderTopColor && i <= BorderLeftColor) {
      TColor c;
      // The marker has to be excluded explicitly, or an unset border would get it as its colour
      // instead of the default.
      if (VarIsInt(v) && !VarIsIntNull(v)) MArray[i] = v;
      else if (VarIsStr(v) && VarStr(v) == u"currentColor") MArray[i] = Props[Color];
      else if (VarIsStr(v) && TryStrToColor(VarStr(v), false, c)) MArray[i] = VarFromColor(c);
      else MArray[i] = ADefColor;
    } else if (i >= BorderTopStyle && i <= BorderLeftStyle) {
      ThtBorderStyle s = bssNone;
      // The second assignment resets s in case the failed conversion changed it, so an unset style
      // reliably counts as none.
      if (!GetBorderStyle(static_cast<ThtPropertyIndex>(i), s)) s = bssNone;
      MArray[i] = ThtVariant(int32_t(s));
    } else {
      MArray[i] = v;
    }
  }
}

// ---- fonts ----------------------------------------------------------------------------------

TnzoHtFont* TnzoHtProperties::GetFont() {
  // The font is made once, from the values at that moment. Later changes to Props do not show in
  // it until Update drops it.
  if (!TheFont) {
    TnzoHtFontInfo info;
    GetSingleFontInfo(info);
    TheFont = nzoAllMyFonts().GetFontLike(info);
  }
  return TheFont.get();
}

void TnzoHtProperties::GetSingleFontInfo(TnzoHtFontInfo& Info) const {
  Info.ibgColor = FontBG;
  // A slot that does not hold a number, for example one still reading "inherit", gives 0.
  Info.iColor = VarIsInt(Props[Color]) ? VarToColor(Props[Color]) : 0;
  TFontStyles st;
  const ThtVariant& w = Props[FontWeight];
  if (IsBoldWeight(w)) st.Include(fsBold);
  const htString& fs = VarStr(Props[FontStyle]);
  if (fs == u"italic" || fs == u"oblique") st.Include(fsItalic);
  const htString& td = VarStr(Props[TextDecoration]);
  if (Contains(td, u"underline")) st.Include(fsUnderline);
  if (Contains(td, u"line-through")) st.Include(fsStrikeOut);
  Info.iStyle = st;
  const ThtVariant& size = Props[FontSize];
  // A numeric size is used as it is. Text is converted with the default point size as its
  // reference, and an unset size takes that default.
  if (VarIsNumeric(size)) Info.iSize = VarNumber(size);
  else if (VarIsStr(size)) Info.iSize = FontSizeConv(VarStr(size), FDefPointSize, FDefPointSize);
  else Info.iSize = FDefPointSize;
  Info.iCharSet = FCharSet;
  Info.iCharExtra = Props[LetterSpacing];
  // A numeric weight is kept exactly; text is reduced to 700 or 400 by the bold test, so "600"
  // written as text becomes 700.
  Info.iWeight = VarIsNumeric(w) ? static_cast<int>(VarNumber(w)) : st.Contains(fsBold) ? 700 : 400;
  Info.iName = ReadFontName(VarStr(Props[FontFamily]));
  if (Info.iName.empty()) Info.iName = DefFontname;
}

void TnzoHtProperties::CalcLinkFontInfo(int Index) {
  TnzoHtProperties* entry = this;
  // An index outside the stack falls back to this set. The entry only has its background updated;
  // the font info always comes from this set.
  if (PropStack && Index >= 0 && Index < PropStack->Count()) entry = PropStack->GetProp(Index);
  // Must run before GetSingleFontInfo, which copies FontBG into the info.
  entry->SetFontBG();
  if (!FIObj) FIObj = std::make_unique<TFontInfoObj>();
  GetSingleFontInfo(FIObj->Info);
}

void TnzoHtProperties::GetFontInfo(TFontInfoObj& AFI) const {
  if (FIObj) AFI.Assign(*FIObj);
}

// ---- inheritance ----------------------------------------------------------------------------

void TnzoHtProperties::Inherit(const htString& Tag, const TnzoHtProperties& Source) {
  // How much is taken over depends on the parent's tag. Below a span all values pass, below a
  // table section the Originals marks pass as well, and below other tags each property is decided
  // separately.
  const htString& ptag = Source.PropTag;
  if (ptag == u"span") {
    Props = Source.Props;
  } else if (ptag == u"thead" || ptag == u"tbody" || ptag == u"tfoot") {
    Props = Source.Props;
    // With the marks copied, the section's own values count as set on the child too, so a later
    // Assign to those slots has no effect.
    Originals = Source.Originals;
  } else {
    for (int i = 0; i < PropIndicesCount; ++i) {
      switch (i) {
        case BackgroundColor: case BackgroundImage: case BackgroundPosition: case BackgroundRepeat:
        case BackgroundAttachment: case Position: case Float: case ThtPropertyIndex::Clear:
        case PageBreakBefore: case PageBreakAfter: case PageBreakInside: case BorderCollapse:
        case OverFlow: case piDisplay: case piTableLayout: case piBorderTopLeftRadius:
        case piBorderTopRightRadius: case piBorderBottomRightRadius: case piBorderBottomLeftRadius:
        case piOutlineWidth: case piOutlineStyle: case piOutlineColor: case piOutlineOffset: case piBoxShadow: case piBackgroundSize:
          break;  // keeps the fresh set's initial value
        case WordWrap:
          // A table starts again with normal wrapping; other tags take the parent's.
          Props[i] = Tag == u"table" ? ThtVariant(htString(u"normal")) : Source.Props[i];
          break;
        default:
          // Size limits and the box values from MarginTop to piLeft belong to one box, so they
          // return to the marker instead of passing to the child.
          if ((i >= piMinHeight && i <= piMaxWidth) || (i >= MarginTop && i <= piLeft))
            Props[i] = ThtVariant(IntNullMarker);
          else
            Props[i] = Source.Props[i];
      }
    }
  }
  FDefPointSize = Source.FDefPointSize;
  DefFontname = Source.DefFontname;
  FontBG = Source.FontBG;
  PropTitle = Source.PropTitle;
  AssignCodePage(Source.FCodePage);
  InLink = Source.InLink;
  // Done after AssignCodePage, so the parent's link info is taken over whole, character set
  // included. It is copied because each set changes its own.
  if (InLink) {
    if (!FIObj) FIObj = std::make_unique<TFontInfoObj>();
    if (Source.FIObj) FIObj->Assign(*Source.FIObj);
  }
}

// Takes the inherited values again after Source has changed; slots marked in Originals keep what
// was assigned to them.
void TnzoHtProperties::Update(const TnzoHtProperties& Source, TnzoHtStyleList* Styles, int I) {
  for (int i = 0; i < PropIndicesCount; ++i)
    if (!Originals[i]) Props[i] = Source.Props[i];
  // The old font was built from the old values and is made anew by the next GetFont. Pointers
  // obtained before may no longer be valid.
  TheFont.reset();
  if (FIObj) {
    if (Source.InLink) {
      if (Source.FIObj) FIObj->Assign(*Source.FIObj);
    } else if (PropPseudo != u"link") {
      // Neither the source nor this set is a link any more, so the info goes, and InLink with it
      // so that Assign does not try to maintain it.
      FIObj.reset();
      InLink = false;
    } else {
      // The set is itself a link: its info is rebuilt from the values merged above, so the merge
      // has to come first.
      CalcLinkFontInfo(I);
    }
  }
}

// ---- free functions -------------------------------------------------------------------------

htString ReadURL(const ThtVariant& V) {
  if (!VarIsStr(V)) return htString();
  const htString& S = VarStr(V);
  // The first "url(" in the text counts; whatever stands before it, such as a gradient, is passed
  // over.
  size_t p = S.find(u"url(");
  if (p == htString::npos) return htString();
  size_t i = p + 4, n = S.size();
  while (i < n && (S[i] == u'\n' || S[i] == u'\f' || S[i] == u'\r' || S[i] == u' ')) ++i;
  if (i + 1 < n && (S[i] == u'"' || S[i] == u'\'')) {
    htChar q = S[i];
    size_t e = S.find(q, i + 1);
    // An unclosed quote takes the rest of the text as the address.
    if (e == htString::npos) e = n;
    return S.substr(i + 1, e - i - 1);
  }
  // Counts brackets inside an unquoted address so that its own pairs do not end it:
  // "url(a(1).png)" gives "a(1).png". A blank ends it at any depth.
  int depth = 0;
  size_t j = i;
  for (; j < n; ++j) {
    htChar c = S[j];
    if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f') break;
    if (c == u'(') ++depth;
    else if (c == u')') {
      if (depth == 0) break;
      --depth;
    }
  }
  return S.substr(i, j - i);
}

htString ReadFontName(const htString& S) {
  size_t start = 0;
  // Tries the names from left to right and returns the first that is installed, or an empty
  // string. The last name has no comma after it, so the end of the text stands in for one, and
  // start then passes the size and ends the loop.
  while (start <= S.size()) {
    size_t comma = S.find(u',', start);
    if (comma == htString::npos) comma = S.size();
    htString name = htTrim(S.substr(start, comma - start));
    if (htSameText(name, u"serif")) name = u"Times New Roman";
    else if (htSameText(name, u"monospace")) name = u"Courier New";
    else if (htSameText(name, u"sans-serif")) name = u"Arial";
    else if (htSameText(name, u"cursive")) name = u"Lucida Handwriting";
    else if (htSameText(name, u"helvetica")) name = u"Arial";
    // Quotes are removed after the generic names were compared, so a quoted "serif" is looked up
    // as a real font of that name.
    name = RemoveQuotes(name);
    if (!name.empty() && IsFontInstalled(name)) return name;
    start = comma + 1;
  }
  return htString();
}

int SkipWhiteSpace(const htString& S, int I, int Len) {
  while (I <= Len) {
    htChar c = CharAt(S, I);
    if (c != u'\n' && c != u'\f' && c != u'\r' && c != u' ') break;
    ++I;
  }
  return I;
}

// Lowers A to Z outside quotes and brackets, so that addresses and quoted names keep their case:
// URL(Pic.PNG) No-Repeat becomes url(Pic.PNG) no-repeat.
htString LowerCaseUnquotedStr(const htString& S) {
  htString r = S;
  htChar quote = 0;
  int parens = 0;
  for (auto& c : r) {
    if (quote) {
      if (c == quote) quote = 0;
      continue;
    }
    if (c == u'"' || c == u'\'') {
      quote = c;
      continue;
    }
    if (c == u'(') ++parens;
    else if (c == u')') {
      // A stray ")" must not take the count below 0, or the letters after it would no longer be
      // lowered.
      if (parens > 0) --parens;
    } else if (parens == 0 && c >= u'A' && c <= u'Z') {
      c = static_cast<htChar>(c + 32);
    }
  }
  return r;
}

}  // namespace pagivo
