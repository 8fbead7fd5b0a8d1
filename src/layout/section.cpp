/*
 * Builds a section of inline text and prepares it for line layout. While the text arrives,
 * characters, break codes, source positions, font runs and images are all added at position Len,
 * so that they stay in step. ProcessText then runs once: it drops surplus characters through
 * Compact, which also moves font runs and images, and Finish condenses the source positions into
 * the index that SourceOf reads. Link runs are also entered in the document's link list as plain
 * pointers, so they have to leave that list before they are destroyed.
 */
#include "layout/section.h"

#include <algorithm>

#include "common/strings.h"
#include "layout/block.h"
#include "layout/document.h"
#include "layout/list_item.h"
#include "layout/replaced.h"
#include "markup/attributes.h"
#include "markup/text_token.h"
#include "platform/fonts.h"
#include "style/properties.h"
#include "style/style_list.h"

namespace pagivo {

// ---- direction ------------------------------------------------------------------------------

namespace {

// Both ends belong to the range.
struct TRange {
  char16_t Lo, Hi;
};

constexpr TRange LTRRanges[] = {
    {0x200E, 0x200E}, {0x0041, 0x005A}, {0x0061, 0x007A}, {0x00C0, 0x00D6}, {0x00D8, 0x00F6},
    {0x00F8, 0x01F1}, {0x0370, 0x03FF}, {0x0400, 0x052F}, {0x0530, 0x058F}, {0x10A0, 0x10FF},
    {0x1200, 0x139F}, {0x1C80, 0x1C8F}, {0x1C90, 0x1CBF}, {0x1F00, 0x1FFF}, {0x2D00, 0x2D2F},
    {0x2D80, 0x2DFF}, {0xA640, 0xA69F}, {0xAB00, 0xAB2F}, {0xFB00, 0xFB4F}};
constexpr TRange RTLRanges[] = {{0x200F, 0x200F}, {0x061C, 0x061C}, {0x0590, 0x08FF},
                                {0xFB50, 0xFDFF}};

template <size_t N>
bool InRanges(htChar C, const TRange (&R)[N]) {
  for (const TRange& X : R)
    if (C >= X.Lo && C <= X.Hi) return true;
  return false;
}

// Text under these elements is dropped while they have display: none.
bool DropsTextWhenHidden(TElemSymb S) {
  switch (S) {
    case SpanSy: case NoBrSy: case WbrSy: case FontSy: case BSy: case ISy: case SSy:
    case StrikeSy: case USy: case SubSy: case SupSy: case BigSy: case SmallSy: case TTSy:
    case EmSy: case StrongSy: case CodeSy: case KbdSy: case SampSy: case CiteSy: case VarSy:
    case DelSy: case InsSy: case MarkSy: case TimeSy: case ASy:
      return true;
    default:
      return false;
  }
}

// Reduces the vertical alignment to subscript or superscript; other alignments, and a null Prop,
// give aNone.
ThtAlignmentStyle ScriptOf(TnzoHtProperties* Prop) {
  ThtAlignmentStyle A = aNone;
  if (Prop && Prop->GetVertAlign(A) && (A == aSub || A == aSuper)) return A;
  return aNone;
}

}  // namespace

namespace {

// The direction of the first strongly directed character; diAuto when there is none.
ThtDirection StrongDirection(const htChar* Text, int Len) {
  for (int I = 0; Text && I < Len; ++I) {
    htChar C = Text[I];
    // Neither table has an entry below 0x41, so spaces, digits and much of the punctuation are
    // passed over without a search.
    if (C < 0x41) continue;
    if (InRanges(C, LTRRanges)) return diLTR;
    if (InRanges(C, RTLRanges)) return diRTL;
  }
  return diAuto;
}

}  // namespace

// Unlike StrongDirection this never leaves the question open: a text such as "123" gives diLTR.
ThtDirection DirectionByText(const htChar* Text, int Len) {
  ThtDirection D = StrongDirection(Text, Len);
  return D == diAuto ? diLTR : D;
}

// ---- font runs ------------------------------------------------------------------------------

TnzoHtFontObj::TnzoHtFontObj(TnzoHtSection* ASection, const TnzoHtFont& F, int Position)
    : Section(ASection), Pos(Position), TheFont(std::make_shared<TnzoHtFont>()) {
  TheFont->Assign(F);
  // The font is measured before it goes to the pool; the second call below takes the run's metrics
  // from the font object the pool hands back.
  FontChanged();
  // Runs of equal fonts share one: the document's pool hands out the first of them.
  if (Section && Section->FDocument && Section->FDocument->PropStack()) {
    TheFont = Section->FDocument->PropStack()->Pool().ShareFont(*TheFont);
    FontChanged();
  }
}

// The copy shares T's font object. The link font description and the link list mark are not copied
// here.
TnzoHtFontObj::TnzoHtFontObj(TnzoHtSection* ASection, const TnzoHtFontObj& T)
    : Section(ASection), Title(T.Title), Pos(T.Pos), TheFont(T.TheFont), SScript(T.SScript) {
  UrlTarget = T.UrlTarget;
  FontChanged();
}

void TnzoHtFontObj::ReplaceFont(const TnzoHtFont& F) {
  // Other runs may share the present font object, so a new one is made; assigning to the old one
  // would change those runs too.
  auto N = std::make_shared<TnzoHtFont>();
  N->Assign(F);
  TheFont = std::move(N);
  FontChanged();
}

void TnzoHtFontObj::ConvertFont(const TnzoHtFontInfo& FI) {
  // A realised font for the font information, so that its metrics match it.
  TnzoHtFontInfo Info = FI;
  TheFont = nzoAllMyFonts().GetFontLike(Info);
  FontChanged();
}

void TnzoHtFontObj::FontChanged() {
  // The measured values are stored in the font object itself, so other runs sharing it find them
  // ready.
  if (TheFont->tmHeight <= 0) {
    // Not measured by the font cache: take the metrics of the realised font.
    const TTextMetric& M = TheFont->Handle().Metrics();
    TheFont->tmHeight = M.tmHeight;
    TheFont->tmDescent = M.tmDescent;
    TheFont->tmExternalLeading = M.tmExternalLeading;
    TheFont->tmAveCharWidth = M.tmAveCharWidth;
    TheFont->tmMaxCharWidth = M.tmMaxCharWidth;
  }
  tmHeight = TheFont->tmHeight;
  tmMaxCharWidth = TheFont->tmMaxCharWidth;
  FontHeight = TheFont->tmHeight + TheFont->tmExternalLeading;
  Descent = TheFont->tmDescent;
  if (Section && Section->Document() && Section->Document()->Rules().BrowserFontMetrics) {
    // Line height "normal" as browsers give it; the line gap is shared above and below.
    const TTextMetric& M = TheFont->Handle().Metrics();
    // Without line metrics the values set above stay in force. With ascent 15, descent 4 and gap
    // 3, FontHeight becomes 22 and Descent 4 + (3 - 1) = 6, so the odd unit of the gap goes below
    // the baseline.
    if (M.LineAscent + M.LineDescent > 0) {
      FontHeight = M.LineAscent + M.LineDescent + M.LineGap;
      Descent = M.LineDescent + (M.LineGap - M.LineGap / 2);
    }
  }
  // Slanted glyphs lean out of their cell, so italic runs reserve a tenth of the height: 2 for a
  // height of 20.
  Overhang = TheFont->Style().Contains(fsItalic) ? TheFont->tmHeight / 10 : 0;
}

int TnzoHtFontList::IndexAt(int Posn) const {
  // Runs are ordered by Pos: the last one not above Posn.
  auto It = std::upper_bound(FItems.begin(), FItems.end(), Posn,
                             [](int P, const std::unique_ptr<TnzoHtFontObj>& F) {
                               return P < F->Pos;
                             });
  // One step back from the first run that starts after Posn. With runs at 0, 5 and 9, Posn 7 gives
  // index 1; a position before the first run, or an empty list, gives -1.
  return static_cast<int>(It - FItems.begin()) - 1;
}

TnzoHtFont* TnzoHtFontList::GetFontAt(int Posn, int& OHang) const {
  int I = IndexAt(Posn);
  // Before the first run its font still serves, without overhang; only an empty list gives
  // nullptr. GetFontObjAt returns nullptr in both cases.
  if (I < 0) {
    OHang = 0;
    return FItems.empty() ? nullptr : FItems[0]->TheFont.get();
  }
  OHang = FItems[I]->Overhang;
  return FItems[I]->TheFont.get();
}

TnzoHtFontObj* TnzoHtFontList::GetFontObjAt(int Posn) const {
  int I = IndexAt(Posn);
  return I < 0 ? nullptr : FItems[I].get();
}

int TnzoHtFontList::GetFontObjAt(int Posn, int Leng, TnzoHtFontObj*& Obj) const {
  // The result is the number of characters from Posn to the end of its run. With runs at 0 and 5,
  // Posn 3 gives 2; in the last run, or when no run is found, Leng sets the end.
  int I = IndexAt(Posn);
  if (I < 0) {
    Obj = nullptr;
    return Leng - Posn;
  }
  Obj = FItems[I].get();
  if (I + 1 < Count()) return FItems[I + 1]->Pos - Posn;
  return Leng - Posn;
}

void TnzoHtFontList::Remap(const std::function<int(int)>& NewPos, TnzoHtDocument* Document) {
  std::vector<std::unique_ptr<TnzoHtFontObj>> Kept;
  Kept.reserve(FItems.size());
  for (auto& R : FItems) {
    // NewPos must not fall as its argument rises, otherwise the runs lose the order that IndexAt
    // searches by.
    R->Pos = NewPos(R->Pos);
    // A run that now starts where the next one starts is empty: the later one stays.
    if (!Kept.empty() && Kept.back()->Pos >= R->Pos) {
      R->Pos = Kept.back()->Pos;
      // The earlier run is destroyed by the assignment that follows, so its pointer has to leave
      // the link list first.
      if (Kept.back()->Section) Kept.back()->Section->CheckFreeRun(Kept.back().get());
      Kept.back() = std::move(R);
    } else {
      Kept.push_back(std::move(R));
    }
  }
  FItems = std::move(Kept);
}

void TnzoHtFontList::Decrement(int N, TnzoHtDocument* Document) {
  // Position N itself does not move. With runs at 0, 4, 5 and N = 4, the last two both land on 4
  // and only the later one is kept.
  Remap([N](int P) { return P > N ? P - 1 : P; }, Document);
}

void TnzoHtFontList::CreateCopy(TnzoHtSection* ASection, const TnzoHtFontList& T) {
  FItems.clear();
  FItems.reserve(T.FItems.size());
  for (auto& F : T.FItems) {
    auto C = std::make_unique<TnzoHtFontObj>(ASection, *F);
    // A link run of the master carries the link's font description; the copy takes the
    // font it gave (the copy keeps no description of its own).
    if (F->FIArray) {
      C->TheFont = F->TheFont;
      C->FontChanged();
    }
    FItems.push_back(std::move(C));
  }
}

// ---- construction ---------------------------------------------------------------------------

TnzoHtSection::TnzoHtSection(TnzoHtCellBasic* Parent, TnzoHtAttributeList* Attr,
                             TnzoHtProperties* Prop, const TnzoHtUrlTarget* AnURL,
                             bool FirstItem)
    : TnzoHtSection(Parent, Attr, Prop, AnURL, FirstItem, false) {}

TnzoHtSection::TnzoHtSection(TnzoHtCellBasic* Parent, TnzoHtAttributeList* Attr,
                             TnzoHtProperties* Prop, const TnzoHtUrlTarget* AnURL,
                             bool FirstItem, bool Pre)
    : TnzoHtSectionBase(Parent, Attr ? Attr->TheID() : htString()) {
  // A section's id comes from its attributes only: the properties are those of the
  // enclosing element, whose block holds that id already.
  if (Prop) {
    // FProperties is a plain pointer to what FOwnProps holds, so the two are set together.
    FOwnProps = ShareProperties(*Prop, true);
    FProperties = FOwnProps.get();
  }
  ReadProperties();
  // The form is tag.class#id, for example "p.note#x1". The class of the properties goes before
  // that of the attributes, and missing parts stay empty while the separators remain.
  TagClass = (Prop ? Prop->PropTag : htString()) + u"." +
             (Prop && !Prop->PropClass.empty() ? Prop->PropClass
              : Attr                           ? Attr->TheClass()
                                               : htString()) +
             u"#" + HtmlId();
  if (FDisplay == pdUnassigned) FDisplay = pdInline;
  // Text sections fall back to the clear attribute (of a br).
  TnzoHtAttribute* ClearAttr = nullptr;
  if (FClearing == clrNone && Attr && Attr->Find(ClearSy, ClearAttr)) {
    ThtClearStyle C = clrNone;
    if (TryStrToClearStyle(htLowerCase(htTrim(ClearAttr->Name)), C)) FClearing = C;
  }
  TnzoHtFont Default;
  const TnzoHtFont& TheFont = Prop ? *Prop->GetFont() : Default;
  // The first run starts at 0, so every position of the text has a run, and ChangeFont and HRef
  // can count on a last run being there.
  auto F = std::make_unique<TnzoHtFontObj>(this, TheFont, 0);
  if (Prop) F->Title = Prop->PropTitle;
  F->SScript = ScriptOf(Prop);
  TnzoHtFontObj* Run = F.get();
  Fonts.Add(std::move(F));
  if (AnURL && !AnURL->URL().empty()) {
    if (Prop && Prop->LinkFontInfo()) {
      Run->FIArray = std::make_unique<TFontInfoObj>();
      Prop->GetFontInfo(*Run->FIArray);
      Run->ConvertFont(Run->FIArray->Info);
    }
    Run->UrlTarget.Assign(*AnURL);
    AddLinkRun(Run);
  }
  // Taken after a link font has been applied, since it depends on the run's final font. Font
  // heights may be negative, so the size alone is passed on; -1 stands for a section without
  // properties.
  LineHeight = Prop ? Prop->GetLineHeight(std::abs(Run->TheFont->Height())) : -1;
  if (FirstItem && Prop) {
    bool PC = false;
    FirstLineIndent = Prop->GetTextIndent(PC);
    // A percentage is capped at 90, so an indent of 120 percent counts as 90.
    if (PC) FLPercent = std::min(FirstLineIndent, 90);
  }
  const htString Dir = Prop ? VarStr(Prop->Props[TextDirection]) : htString();
  Direction = Dir == u"rtl" ? diRTL : Dir == u"auto" ? diAuto : diLTR;
  const htString Align = Prop ? VarStr(Prop->Props[TextAlign]) : htString();
  // Without a text-align value the alignment follows the direction and stays tied to it, so
  // SureDirection can still change it once the text settles the direction.
  if (Align.empty())
    SetJustifyByDirection();
  else
    Justify = Align == u"right"     ? Right
              : Align == u"center"  ? Centered
              : Align == u"justify" ? FullJustify
                                    : Left;
  BreakWord = Prop && VarStr(Prop->Props[WordWrap]) == u"break-word";
  if (Pre)
    WhiteSpaceStyle = wsPre;
  else
    WhiteSpaceStyle = FDocument && FDocument->NoBreak() ? wsNoWrap : wsNormal;
  // Read last, so a white-space property overrides the default chosen from Pre and the document's
  // no-break state.
  if (Prop) {
    const ThtVariant& WS = Prop->Props[piWhiteSpace];
    if (VarIsInt(WS)) {
      int V = VarInt(WS);
      // Numbers outside the enumeration are ignored and the default stays.
      if (V >= wsNormal && V <= wsPreLine) WhiteSpaceStyle = static_cast<ThtWhiteSpaceStyle>(V);
    } else if (VarIsStr(WS)) {
      TryStrToWhiteSpace(VarStr(WS), WhiteSpaceStyle);
    }
  }
}

TnzoHtSection::TnzoHtSection(TnzoHtCellBasic* Parent, const TnzoHtSection& Source)
    : TnzoHtSectionBase(Parent, Source) {
  BuffS = Source.BuffS;
  Len = Source.Len;
  Brk = Source.Brk;
  XP = Source.XP;
  SIndexList = Source.SIndexList;
  // Runs are bound to this section and images are cloned for Parent, while the remaining fields
  // are copied as they are. FFinished comes along too, so ProcessText does nothing on the copy of
  // a finished section.
  Fonts.CreateCopy(this, Source.Fonts);
  Images.CreateCopy(Parent, Source.Images);
  AnchorName = Source.AnchorName;
  Justify = Source.Justify;
  JustifyByDirection = Source.JustifyByDirection;
  Direction = Source.Direction;
  WhiteSpaceStyle = Source.WhiteSpaceStyle;
  BreakWord = Source.BreakWord;
  LineHeight = Source.LineHeight;
  FirstLineIndent = Source.FirstLineIndent;
  FLPercent = Source.FLPercent;
  StoredMin = Source.StoredMin;
  StoredMax = Source.StoredMax;
  SectionNumber = Source.SectionNumber;
  FFinished = Source.FFinished;
}

// The runs in Fonts are destroyed after this body, so their pointers are taken out of the link
// list here.
TnzoHtSection::~TnzoHtSection() { CheckFree(); }

std::unique_ptr<TnzoHtSectionBase> TnzoHtSection::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtSection>(Parent, *this);
}

// Passing true for Pre makes wsPre the default, which a white-space property can still override.
TnzoHtPreFormated::TnzoHtPreFormated(TnzoHtCellBasic* Parent, TnzoHtAttributeList* Attr,
                                     TnzoHtProperties* Prop, const TnzoHtUrlTarget* AnURL,
                                     bool FirstItem)
    : TnzoHtSection(Parent, Attr, Prop, AnURL, FirstItem, true) {}

std::unique_ptr<TnzoHtSectionBase> TnzoHtPreFormated::CreateCopy(
    TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtPreFormated>(Parent, *this);
}

// ---- links ----------------------------------------------------------------------------------

void TnzoHtSection::AddLinkRun(TnzoHtFontObj* F) {
  // Only the master document keeps the link list; its copies never touch it.
  if (!FDocument || FDocument->IsCopy || !FDocument->LinkList) return;
  TnzoHtLinkList& L = *FDocument->LinkList;
  // The mark only says that a run may be listed, so a marked run is looked up to avoid a second
  // entry, while an unmarked one is appended without a search. Looking from the back finds recent
  // runs first.
  if (!F->MayBeInLinkList || std::find(L.rbegin(), L.rend(), F) == L.rend()) L.push_back(F);
  F->MayBeInLinkList = true;
  // Lets CheckFree and CheckFreeRun return at once for sections that have never listed a run.
  FLinksRegistered = true;
}

void TnzoHtSection::CheckFreeRun(TnzoHtFontObjBase* F) {
  if (!FLinksRegistered || !FDocument || FDocument->IsCopy || !FDocument->LinkList) return;
  if (!F->MayBeInLinkList) return;
  TnzoHtLinkList& L = *FDocument->LinkList;
  auto It = std::find(L.rbegin(), L.rend(), F);
  // The base of a reverse iterator lies one place after its element, so it is advanced once to
  // make the base point at the found entry.
  if (It != L.rend()) L.erase(std::next(It).base());
  F->MayBeInLinkList = false;
}

void TnzoHtSection::CheckFree() {
  if (!FLinksRegistered || !FDocument || FDocument->IsCopy || !FDocument->LinkList) return;
  TnzoHtLinkList& L = *FDocument->LinkList;
  // One pass over the list, testing each entry against this section's runs.
  std::vector<const TnzoHtFontObjBase*> Runs;
  Runs.reserve(Fonts.Count());
  for (auto& F : Fonts) Runs.push_back(F.get());
  // Sorting the pointers allows a binary search per list entry, which keeps the pass quick when
  // both the list and the section are long.
  std::sort(Runs.begin(), Runs.end());
  auto Mine = [&Runs](const TnzoHtFontObjBase* B) {
    return std::binary_search(Runs.begin(), Runs.end(), B);
  };
  L.erase(std::remove_if(L.begin(), L.end(), Mine), L.end());
  for (auto& F : Fonts) F->MayBeInLinkList = false;
  // A further call finds nothing to do and returns at the first test.
  FLinksRegistered = false;
}

// ---- building -------------------------------------------------------------------------------

void TnzoHtSection::Allocate(int N) {
  // Only grows the array, so source positions already stored are kept.
  if (static_cast<int>(XP.size()) < N) XP.resize(N);
}

void TnzoHtSection::SetJustifyByDirection() {
  JustifyByDirection = true;
  // With diAuto neither branch applies, and Justify keeps its value until the direction is known.
  if (Direction == diRTL)
    Justify = Right;
  else if (Direction == diLTR)
    Justify = Left;
}

void TnzoHtSection::SureDirection(const htChar* Text, int ALen) {
  // Once decided, the direction is not changed by later text.
  if (Direction != diAuto) return;
  // Text without a strong character leaves the question open for the text that follows, so
  // the first strong character of the section decides (until then the text reads left to
  // right).
  ThtDirection D = StrongDirection(Text, ALen);
  if (D == diAuto) return;
  Direction = D;
  // An alignment given explicitly stays as it is; only one derived from the direction follows it.
  if (JustifyByDirection) SetJustifyByDirection();
}

void TnzoHtSection::AddChar(htChar C, int Index) {
  // A single character takes the same path as a token, so the parallel arrays grow together.
  TnzoHtTokenObj T;
  T.AddUnicodeChar(C, Index);
  AddTokenObj(T);
}

void TnzoHtSection::AddTokenObj(const TnzoHtTokenObj& T) {
  const int N = T.Count();
  if (N <= 0) return;
  TnzoHtmlPropStack* PS = FDocument ? FDocument->PropStack() : nullptr;
  TnzoHtProperties* Top = PS && PS->Count() > 0 ? PS->Last() : nullptr;
  // Returns before anything is appended, so Len and the arrays still agree.
  if (Top && Top->GetDisplay() == pdNone && DropsTextWhenHidden(Top->PropSym)) return;
  TnzoHtProperties* StyleOf = Top ? Top : FProperties;

  // Entry 0 of both token arrays is skipped; the characters and their source positions start at
  // entry 1.
  const htChar* Src = T.CArray() + 1;
  htString Text(Src, N);
  ThtTextTransformStyle TX = StyleOf ? StyleOf->GetTextTransform() : txNone;
  // The case changes character by character, so the length and the source positions remain valid.
  if (TX == txUpper)
    for (auto& C : Text) C = htUpperChar(C);
  else if (TX == txLower)
    for (auto& C : Text) C = htLowerChar(C);

  // Arrays grow geometrically (vector growth), so long texts arriving token by token cost
  // linear time.
  const int Start = static_cast<int>(BuffS.size());
  XP.resize(Start + N);
  const int* Idx = T.IArray() + 1;
  std::copy(Idx, Idx + N, XP.begin() + Start);
  const bool NoWrap = (FDocument && FDocument->NoBreak()) || WhiteSpaceStyle == wsNoWrap ||
                      WhiteSpaceStyle == wsPre || WhiteSpaceStyle == wsPreLine;
  // Only the new entries receive this code. Text added earlier keeps its own, so a section can mix
  // stretches that may wrap with stretches that may not.
  Brk.resize(Start + N, NoWrap ? twNo : twYes);

  const bool SmallCaps = StyleOf && StyleOf->GetFontVariant() == u"small-caps";
  if (!SmallCaps) {
    BuffS.append(Text);
    Len += N;
  } else {
    bool Small = false;
    for (int I = 0; I < N; ++I) {
      htChar C = Text[I];
      htChar Up = htUpperChar(C);
      // Small capitals are capital letters in a smaller font. In "Ab 1c" the A keeps the normal
      // font, the b pushes the small one, and the space and the digit stay in the current run, so
      // the c needs no further change.
      if (C != u' ' && !(C >= u'0' && C <= u'9') && PS) {
        if (C != Up && !Small) {
          PS->PushNewProp(SmallSy, nullptr, nullptr, htString());
          // The new run starts at Len, so the font has to change before the character is appended.
          ChangeFont(PS->Last());
          Small = true;
        } else if (C == Up && Small) {
          PS->PopAProp(SmallSy);
          ChangeFont(PS->Last());
          Small = false;
        }
      }
      BuffS.push_back(Up);
      ++Len;
    }
    // A token ending in small letters leaves its entry on the property stack; removing it here
    // restores the stack and starts a normal run for what follows.
    if (Small) {
      PS->PopAProp(SmallSy);
      ChangeFont(PS->Last());
    }
  }
  // The direction is still open only when no earlier text had a strong character, so the
  // new text alone decides (one scan of each character in all).
  SureDirection(BuffS.c_str() + Start, static_cast<int>(BuffS.size()) - Start);
}

void TnzoHtSection::AddOpBrk() {
  // Replaces whatever code the last character had, including twNo, so a break becomes possible
  // even in text that does not wrap. An empty section has no character to mark.
  if (!Brk.empty()) Brk.back() = twOptional;
}

void TnzoHtSection::ChangeFont(TnzoHtProperties* Prop) {
  if (!Prop) return;
  TnzoHtFontObj* F = Fonts.Last();
  TnzoHtUrlTarget UT = F->UrlTarget;
  // A run starting at Len has no characters yet. Reusing it avoids two runs at the same position,
  // of which the first would be empty.
  if (F->Pos == Len) {
    F->ReplaceFont(*Prop->GetFont());
  } else {
    auto N = std::make_unique<TnzoHtFontObj>(this, *Prop->GetFont(), Len);
    N->UrlTarget.Assign(UT);  // a link continues across font changes
    F = N.get();
    Fonts.Add(std::move(N));
  }
  F->Title = Prop->PropTitle;
  if (!UT.URL().empty()) {
    if (Prop->LinkFontInfo()) {
      F->FIArray = std::make_unique<TFontInfoObj>();
      Prop->GetFontInfo(*F->FIArray);
      F->ConvertFont(F->FIArray->Info);
    }
    AddLinkRun(F);
  }
  F->SScript = ScriptOf(Prop);
}

void TnzoHtSection::HRef(bool IsHRef, TnzoHtLinkList* List, const TnzoHtUrlTarget* AnURL,
                         TnzoHtAttributeList* Attributes, TnzoHtProperties* Prop) {
  if (!Prop) return;
  // Opens a run at either end of a link. In contrast to ChangeFont, the earlier target is not
  // carried on: the run takes AnURL, or no target when that is null.
  TnzoHtFontObj* F = Fonts.Last();
  if (F->Pos == Len) {
    F->ReplaceFont(*Prop->GetFont());
  } else {
    auto N = std::make_unique<TnzoHtFontObj>(this, *Prop->GetFont(), Len);
    F = N.get();
    Fonts.Add(std::move(N));
  }
  F->Title = Prop->PropTitle;
  if (IsHRef) {
    if (Prop->LinkFontInfo()) {
      F->FIArray = std::make_unique<TFontInfoObj>();
      Prop->GetFontInfo(*F->FIArray);
      F->ConvertFont(F->FIArray->Info);
    }
    AddLinkRun(F);
  } else {
    F->FIArray.reset();
    CheckFreeRun(F);  // an empty link run reused for the text after the link
  }
  if (AnURL)
    F->UrlTarget.Assign(*AnURL);
  else
    F->UrlTarget.Clear();
  F->SScript = ScriptOf(Prop);
}

TnzoHtFloatingObj* TnzoHtSection::AddImageObj(std::unique_ptr<TnzoHtFloatingObj> Obj,
                                              int Index) {
  if (!Obj) return nullptr;
  // Set before AddChar raises Len, so the object points at its own placeholder character. As Len
  // only grows while building, images are added in ascending order, which ImageAt needs.
  Obj->StartCurs = Len;
  TnzoHtFloatingObj* R = Obj.get();
  Images.Add(std::move(Obj));
  AddChar(ImageChar, Index);
  return R;
}

TnzoFrHtImageObj* TnzoHtSection::AddImage(TnzoHtAttributeList* L, TnzoHtCellBasic* ACell,
                                          int Index, TnzoHtProperties* Prop) {
  // Without a cell of its own the image belongs to the section's owner cell.
  auto Obj = std::make_unique<TnzoFrHtImageObj>(ACell ? ACell : FOwnerCell, Len, L, Prop);
  TnzoFrHtImageObj* R = Obj.get();
  AddImageObj(std::move(Obj), Index);
  return R;
}

// ---- closing --------------------------------------------------------------------------------

void TnzoHtSection::Compact(const std::vector<bool>& Drop) {
  const int N = static_cast<int>(BuffS.size());
  // For four characters with the second dropped this becomes 0, 1, 1, 2, 3: a run starting at 3
  // moves to 2, and one starting at the dropped character moves to the next kept one.
  std::vector<int> Before(N + 1);  // kept characters before each position
  int K = 0;
  for (int I = 0; I < N; ++I) {
    Before[I] = K;
    if (Drop[I]) continue;
    BuffS[K] = BuffS[I];
    Brk[K] = Brk[I];
    if (I < static_cast<int>(XP.size())) XP[K] = XP[I];
    ++K;
  }
  Before[N] = K;
  // Nothing was dropped, so runs, images and Len are already right.
  if (K == N) return;
  BuffS.resize(K);
  Brk.resize(K);
  if (static_cast<int>(XP.size()) > K) XP.resize(K);
  // A position at or past the old end keeps its distance from the end, and a negative one counts
  // as 0.
  auto Map = [&Before, N](int P) { return P >= N ? Before[N] + (P - N) : Before[std::max(P, 0)]; };
  Fonts.Remap(Map, FDocument);
  for (int I = 0; I < Images.Count(); ++I) Images[I]->StartCurs = Map(Images[I]->StartCurs);
  Len = K;
}

void TnzoHtSection::AppendSpaceAtEnd() {
  const int N = static_cast<int>(BuffS.size());
  TnzoHtFontObj* F = Fonts.Last();
  // With two characters and a run waiting at 2, that run moves to 3 and the space at 2 belongs to
  // the run before. A sole run stays, otherwise nothing would cover the space.
  if (F && F->Pos == N && Fonts.Count() > 1) F->Pos = N + 1;  // the space joins the run before
  // The space gets the source position after the last character's, or 0 if there is none.
  int Src = N > 0 && N - 1 < static_cast<int>(XP.size()) ? XP[N - 1] + 1 : 0;
  BuffS.push_back(u' ');
  // Where the last character forbids a break, the space does so too.
  Brk.push_back(Brk.empty() ? twYes : Brk.back() == twNo ? twNo : twYes);
  XP.resize(N);
  XP.push_back(Src);
  Len = N + 1;
}

bool TnzoHtSection::IsFloatingImageAt(int P) const {
  // P must lie inside BuffS. Testing the character first saves the image search for ordinary text.
  if (BuffS[P] != ImageChar) return false;
  TnzoHtFloatingObj* Obj = ImageAt(P);
  return Obj && Obj->IsFloating();
}

TnzoHtFloatingObj* TnzoHtSection::ImageAt(int P) const {
  // Images are in position order.
  int Lo = 0, Hi = Images.Count() - 1;
  while (Lo <= Hi) {
    int M = (Lo + Hi) / 2;
    int S = Images[M]->StartCurs;
    if (S == P) return Images[M];
    if (S < P)
      Lo = M + 1;
    else
      Hi = M - 1;
  }
  return nullptr;
}

void TnzoHtSection::ProcessText(int TagIndex) {
  if (FFinished) return;  // runs once: the index list is built from positions it then drops
  const int N0 = static_cast<int>(BuffS.size());
  XP.resize(N0);
  Brk.resize(N0, twYes);
  // Preformatted text keeps its spaces, soft hyphens and breaks; it only gains the closing space.
  if (WhiteSpaceStyle == wsPre) {
    AppendSpaceAtEnd();
    Finish();
    return;
  }
  // Each pass needs a fresh mask, since Compact shortens the buffer.
  auto Dropper = [this]() { return std::vector<bool>(BuffS.size(), false); };
  // Leading spaces.
  {
    std::vector<bool> D = Dropper();
    for (size_t I = 0; I < BuffS.size() && BuffS[I] == u' '; ++I) D[I] = true;
    Compact(D);
  }
  // Soft hyphens become a soft break code on the character before them.
  {
    std::vector<bool> D = Dropper();
    int LastKept = -1;
    for (size_t I = 0; I < BuffS.size(); ++I) {
      if (BuffS[I] == SoftHyphenChar) {
        D[I] = true;
        // A soft hyphen with nothing kept before it simply disappears, and a character that
        // forbids breaks goes on forbidding them.
        if (LastKept >= 0 && Brk[LastKept] != twNo) Brk[LastKept] = twSoft;
      } else {
        LastKept = static_cast<int>(I);
      }
    }
    Compact(D);
  }
  if (WhiteSpaceStyle == wsNormal || WhiteSpaceStyle == wsNoWrap ||
      WhiteSpaceStyle == wsPreLine) {
    // Runs of spaces: the second of two goes when the first may break, else the first goes.
    {
      std::vector<bool> D = Dropper();
      int LastKept = -1;
      for (size_t I = 0; I < BuffS.size(); ++I) {
        if (BuffS[I] == u' ' && LastKept >= 0 && BuffS[LastKept] == u' ') {
          // When the first space may not break, the later one survives with its own code, so a
          // chance to break is not lost. LastKept stays on the surviving space, which reduces a
          // run of any length to one.
          if (Brk[LastKept] != twNo) {
            D[I] = true;
            continue;
          }
          D[LastKept] = true;
        }
        LastKept = static_cast<int>(I);
      }
      Compact(D);
    }
    // A space after a floating image, and spaces around forced breaks.
    {
      // Runs of spaces are single by now, so looking at the direct neighbours is enough. The marks
      // do not shift positions until Compact runs.
      std::vector<bool> D = Dropper();
      const int N = static_cast<int>(BuffS.size());
      for (int I = 0; I < N; ++I) {
        if (BuffS[I] != u' ') continue;
        if (I > 0 && IsFloatingImageAt(I - 1)) D[I] = true;
        if (I > 0 && BuffS[I - 1] == BrkChar) D[I] = true;
        if (I + 1 < N && BuffS[I + 1] == BrkChar) D[I] = true;
      }
      Compact(D);
    }
    // A break at the end is implied by the end of the section.
    if (BuffS.size() > 1 && BuffS.back() == BrkChar) {
      // A break that is the section's only character is left alone, since dropping it would empty
      // the section.
      std::vector<bool> D = Dropper();
      D.back() = true;
      Compact(D);
      if (BuffS.size() > 1 && BuffS.back() == u' ') {
        std::vector<bool> D2 = Dropper();
        D2.back() = true;
        Compact(D2);
      }
    }
    // Text closes with a space, except when it is empty or consists of a lone break.
    if (!BuffS.empty() && !(BuffS.size() == 1 && BuffS[0] == BrkChar) && BuffS.back() != u' ')
      AppendSpaceAtEnd();
  }
  Finish();
}

void TnzoHtSection::Finish() {
  if (FFinished) return;
  FFinished = true;
  Len = static_cast<int>(BuffS.size());
  // An empty section gets neither a source index nor a section number.
  if (Len == 0) {
    Brk.clear();
    XP.clear();
    return;
  }
  Brk.resize(Len);
  // Brk ends up one entry longer than the text.
  Brk.push_back(twYes);
  if (!IsCopy()) {
    SIndexList.clear();
    // An entry is stored only where the source position does not follow on from the one before.
    // Positions 10, 11, 12, 20, 21 become the two entries {0, 10} and {3, 20}.
    for (int I = 0; I < Len; ++I) {
      int Src = I < static_cast<int>(XP.size()) ? XP[I] : 0;
      if (I == 0 || Src != XP[I - 1] + 1) SIndexList.push_back({I, Src});
    }
    // From here on SourceOf finds XP empty and uses the index instead.
    XP.clear();
    XP.shrink_to_fit();
  }
  // Numbers follow the order in which sections are finished.
  if (FDocument) SectionNumber = ++FDocument->SectionCount;
}

bool TnzoHtSection::FinishForCell(int TagIndex) {
  // An empty section is not processed and so stays unfinished.
  if (!BuffS.empty()) ProcessText(TagIndex);
  // Styles that preserve white space or line breaks count as content even without text; otherwise
  // there must be characters, an anchor or a clear.
  if (WhiteSpaceStyle == wsPre || WhiteSpaceStyle == wsPreWrap || WhiteSpaceStyle == wsPreLine)
    return true;
  return Len > 0 || AnchorName || FClearing != clrNone;
}

bool TnzoHtSection::IsBlankText() const {
  // An image placeholder is a control character, but the image is content.
  return Images.Count() == 0 && htTrim(BuffS).empty();
}

int TnzoHtSection::SourceOf(int P) const {
  // XP answers directly while the text is still being built.
  if (!XP.empty() && P >= 0 && P < static_cast<int>(XP.size())) return XP[P];
  auto It = std::upper_bound(SIndexList.begin(), SIndexList.end(), P,
                             [](int V, const TnzoHtIndexObj& E) { return V < E.Pos; });
  // P lies before the first entry, or there is no index at all.
  if (It == SIndexList.begin()) return -1;
  --It;
  // With the entries {0, 10} and {3, 20}, P = 4 gives 20 + 4 - 3 = 21.
  return It->Index + P - It->Pos;
}

// ---- owner queries --------------------------------------------------------------------------

bool TnzoHtSection::OwnerHidesOverflow() const { return FOwnerBlock && FOwnerBlock->HideOverflow; }

bool TnzoHtSection::InListItem() const {
  // The cast also accepts classes derived from the list item block; a section without an owner
  // block gives false.
  return FOwnerBlock && dynamic_cast<const TnzoHtBlockLI*>(FOwnerBlock) != nullptr;
}

bool TnzoHtSection::OwnerIsFixed() const {
  // Looks at the direct owner block only, so a fixed block further out is not noticed.
  return FOwnerBlock && FOwnerBlock->Positioning() == posFixed;
}

}  // namespace pagivo
