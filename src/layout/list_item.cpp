/*
 * Turns list items into laid-out blocks with a bullet, number, letter or image beside their first
 * text line. The constructor settles the marker style, number, font and image from the properties
 * and the list's type code. Layout lends the document a pointer to the item's baseline field, and
 * the first text line writes its baseline there. Painting reads that baseline back, so an item has
 * to be laid out before its marker can appear. An inside marker also passes its width through the
 * document during layout, so that the first line leaves room for it.
 */
#include "layout/list_item.h"

#include <algorithm>

#include "common/strings.h"
#include "layout/document.h"
#include "layout/replaced.h"
#include "platform/canvas.h"
#include "resources/images.h"
#include "style/properties.h"

namespace pagivo {

namespace {

// The constructor zeroes an unset left margin for these symbols, while any other symbol makes an
// item outside a list with a margin of its own.
bool IsListSymbol(TElemSymb Sy) {
  return Sy == OLSy || Sy == ULSy || Sy == DirSy || Sy == MenuSy || Sy == DLSy;
}

// Keeps the canvas's pen and brush and puts them back when it goes.
class TPenBrushSaver {
 public:
  // The copies are taken here, so the saver has to be created before the pen or brush is changed.
  explicit TPenBrushSaver(TCanvas* C) : FCanvas(C) {
    FPen.Assign(C->Pen());
    FBrush.Assign(C->Brush());
  }
  ~TPenBrushSaver() {
    FCanvas->Pen().Assign(FPen);
    FCanvas->Brush().Assign(FBrush);
  }
  // A copied saver would restore the same canvas a second time, so copying is ruled out.
  TPenBrushSaver(const TPenBrushSaver&) = delete;
  TPenBrushSaver& operator=(const TPenBrushSaver&) = delete;

 private:
  // Not owned; the canvas has to outlive the saver, whose destructor writes to it.
  TCanvas* FCanvas;
  TPen FPen;
  TBrush FBrush;
};

}  // namespace

// Indexed by number minus 1, so entry 0 is "i" and entry 25 is "xxvi".
const std::array<const char16_t*, 26> LowerRomanNumerals = {
    u"i",   u"ii",   u"iii",   u"iv",   u"v",   u"vi",   u"vii", u"viii", u"ix",
    u"x",   u"xi",   u"xii",   u"xiii", u"xiv", u"xv",   u"xvi", u"xvii", u"xviii",
    u"xix", u"xx",   u"xxi",   u"xxii", u"xxiii", u"xxiv", u"xxv", u"xxvi"};
const std::array<const char16_t*, 26> UpperRomanNumerals = {
    u"I",   u"II",   u"III",   u"IV",   u"V",   u"VI",   u"VII", u"VIII", u"IX",
    u"X",   u"XI",   u"XII",   u"XIII", u"XIV", u"XV",   u"XVI", u"XVII", u"XVIII",
    u"XIX", u"XX",   u"XXI",   u"XXII", u"XXIII", u"XXIV", u"XXV", u"XXVI"};
// 27 elements: 26 letters and the terminating zero, which is why callers pass 26 as the count.
const char16_t LowerAlphaLetters[27] = u"abcdefghijklmnopqrstuvwxyz";
const char16_t UpperAlphaLetters[27] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";

namespace {

// Numb in letters of an alphabet as browsers count past its end: a..z, aa, ab, ... (Numb >= 1).
htString Alphabetic(const char16_t* Letters, int Count, int Numb) {
  htString S;
  // Letters come out last one first, hence the insertion at the front. Subtracting 1 before the
  // remainder and the division makes up for there being no zero digit. With 26 letters, 28 gives
  // 27 % 26 = 1, "b", then 27 / 26 = 1 gives "a": "ab".
  for (long N = Numb; N > 0; N = (N - 1) / Count) S.insert(S.begin(), Letters[(N - 1) % Count]);
  return S;
}

// Numb (1..3999) in roman numerals.
htString Roman(int Numb, bool Upper) {
  // Sorted by falling value with the subtractive pairs among them, so that the greedy loop meets
  // "cm" before "d" and never writes four equal letters in a row for numbers below 4000.
  static const struct {
    int Value;
    const char16_t* Text;
  } Steps[] = {{1000, u"m"}, {900, u"cm"}, {500, u"d"}, {400, u"cd"}, {100, u"c"},
               {90, u"xc"},  {50, u"l"},   {40, u"xl"}, {10, u"x"},   {9, u"ix"},
               {5, u"v"},    {4, u"iv"},   {1, u"i"}};
  htString S;
  // Takes the largest value that still fits until nothing is left: 1994 becomes m (994 left), cm
  // (94), xc (4), iv.
  for (const auto& St : Steps)
    for (; Numb >= St.Value; Numb -= St.Value) S += St.Text;
  return Upper ? htUpperCase(S) : S;
}

// Numb in an additive system with one letter per digit and place: Places[P][D - 1] is digit D
// at place P (units, tens, hundreds, thousands, ten thousands).
htString Additive(const char16_t* const* Places, int PlaceCount, int Numb) {
  htString S;
  // Works from the units upward and puts each letter in front, so the highest place ends up first.
  // A zero digit writes nothing: 205 gives the letter for 200, then the letter for 5. Callers have
  // to keep Numb within the range of the tables, as the digit is used directly as an index.
  for (int P = 0; P < PlaceCount && Numb > 0; ++P, Numb /= 10)
    if (const int D = Numb % 10; D > 0 && Places[P][D - 1]) S.insert(S.begin(), Places[P][D - 1]);
  return S;
}

// 24 letters, the final form of sigma (U+03C2) left out; the count has to agree with the 24 that
// ListMarkerText passes to Alphabetic.
const char16_t LowerGreekLetters[] = u"\u03B1\u03B2\u03B3\u03B4\u03B5\u03B6\u03B7\u03B8\u03B9\u03BA\u03BB\u03BC"
                                     u"\u03BD\u03BE\u03BF\u03C0\u03C1\u03C3\u03C4\u03C5\u03C6\u03C7\u03C8\u03C9";

// Armenian numerals 1..9999: Ayb..Tho, Zha..Ghad, Cheh..Jheh, Ra..Keh.
const char16_t ArmenianUnits[] = u"\u0531\u0532\u0533\u0534\u0535\u0536\u0537\u0538\u0539";
const char16_t ArmenianTens[] = u"\u053A\u053B\u053C\u053D\u053E\u053F\u0540\u0541\u0542";
const char16_t ArmenianHundreds[] = u"\u0543\u0544\u0545\u0546\u0547\u0548\u0549\u054A\u054B";
const char16_t ArmenianThousands[] = u"\u054C\u054D\u054E\u054F\u0550\u0551\u0552\u0553\u0554";
// Ordered from units to thousands, since Additive takes the lowest digit first.
const char16_t* const ArmenianPlaces[] = {ArmenianUnits, ArmenianTens, ArmenianHundreds,
                                          ArmenianThousands};

// Georgian numerals 1..19999 (the old letters he, hie, we, har and hoe among them).
const char16_t GeorgianUnits[] = u"\u10D0\u10D1\u10D2\u10D3\u10D4\u10D5\u10D6\u10F1\u10D7";
const char16_t GeorgianTens[] = u"\u10D8\u10D9\u10DA\u10DB\u10DC\u10F2\u10DD\u10DE\u10DF";
const char16_t GeorgianHundreds[] = u"\u10E0\u10E1\u10E2\u10F3\u10E4\u10E5\u10E6\u10E7\u10E8";
const char16_t GeorgianThousands[] = u"\u10E9\u10EA\u10EB\u10EC\u10ED\u10EE\u10F4\u10EF\u10F0";
// One letter only, for 10000; this is why ListMarkerText stops at 19999.
const char16_t GeorgianTenThousands[] = u"\u10F5";
const char16_t* const GeorgianPlaces[] = {GeorgianUnits, GeorgianTens, GeorgianHundreds,
                                          GeorgianThousands, GeorgianTenThousands};

}  // namespace

htString ListMarkerText(ThtBulletStyle Style, int Numb, bool BrowserCounting) {
  htString S;
  // Without browser counting 30 is held at entry 26 and gives "z."; with it 30 gives "ad.". The
  // Greek, Armenian, Georgian and leading-zero cases below use Numb itself, so the cap does not
  // touch them.
  const int N = BrowserCounting ? Numb : std::min(Numb, 26);
  const bool HasEntry = N >= 1;
  switch (Style) {
    case lbLowerAlpha:
      if (HasEntry) S = Alphabetic(LowerAlphaLetters, 26, N);
      break;
    case lbUpperAlpha:
      if (HasEntry) S = Alphabetic(UpperAlphaLetters, 26, N);
      break;
    case lbLowerRoman:
    case lbUpperRoman:
      if (!HasEntry) break;
      // The table serves 1 to 26 and Roman the rest up to 3999; from 4000 on S stays empty and the
      // decimal fallback takes over.
      if (N <= 26)
        S = Style == lbLowerRoman ? LowerRomanNumerals[N - 1] : UpperRomanNumerals[N - 1];
      else if (N < 4000)
        S = Roman(N, Style == lbUpperRoman);
      break;
    case lbLowerGreek:
      if (Numb >= 1) S = Alphabetic(LowerGreekLetters, 24, Numb);
      break;
    case lbArmenian:
      if (Numb >= 1 && Numb <= 9999) S = Additive(ArmenianPlaces, 4, Numb);
      break;
    case lbGeorgian:
      if (Numb >= 1 && Numb <= 19999) S = Additive(GeorgianPlaces, 5, Numb);
      break;
    case lbDecimalLeadingZero:
      // Only a single digit is padded: 5 gives "05" and -5 gives "-05", while 10 goes on to the
      // plain decimal fallback.
      if (Numb >= 0 && Numb <= 9) S = u"0" + Utf8ToHt(std::to_string(Numb));
      else if (Numb < 0 && Numb >= -9) S = u"-0" + Utf8ToHt(std::to_string(-Numb));
      break;
    default:
      break;
  }
  // Catches lbDecimal, styles without a case above and numbers a style could not write, so the
  // result always holds a number or letters before the full stop.
  if (S.empty()) S = Utf8ToHt(std::to_string(Numb));
  S += u'.';
  return S;
}

ThtBulletStyle DefaultListStyle(TElemSymb Sy, htChar AIndexType, int ListLevel) {
  switch (Sy) {
    case OLSy:
      // The case of the letter matters here: 'A' and 'a' choose different styles.
      switch (AIndexType) {
        case u'A': return lbUpperAlpha;
        case u'I': return lbUpperRoman;
        case u'a': return lbLowerAlpha;
        case u'i': return lbLowerRoman;
        default: return lbDecimal;
      }
    case ULSy:
    case DirSy:
    case MenuSy:
      switch (AIndexType) {
        case u'c': return lbCircle;
        case u'd': return lbDisc;
        case u's': return lbSquare;
        default:
          // The remainder of a negative number is negative in C++, so 3 is added before the second
          // remainder. Level 1 gives a disc, 2 a circle, 3 a square, 4 a disc again, and -1
          // becomes 2, a circle.
          switch (((ListLevel % 3) + 3) % 3) {
            case 0: return lbSquare;
            case 1: return lbDisc;
            default: return lbCircle;
          }
      }
    case DLSy:
      return lbBlank;
    default:
      return lbDisc;
  }
}

// ---- TnzoHtBlockLI --------------------------------------------------------------------------

TnzoHtBlockLI::TnzoHtBlockLI(TnzoHtCellBasic* Parent, const TnzoHtAttributeList* Attributes,
                             const TnzoHtProperties* Prop, TElemSymb Sy, bool APlain,
                             htChar AIndexType, int AListNumb, int ListLevel)
    : TnzoHtBlock(Parent, Attributes, Prop) {
  // lbBlank stands for "no style given" and lets the list's own default in below.
  ThtBulletStyle PropStyle = FProperties ? FProperties->GetListStyleType() : lbBlank;
  // Where the browsers' sheet gives lists their default style, a list's type attribute still
  // chooses the marker (a presentational hint above that sheet): "ol type=a" counts in letters.
  if (BrowserCounting() && AIndexType != u'1') {
    const ThtBulletStyle ByType = DefaultListStyle(Sy, AIndexType, ListLevel);
    // A property value equal to one of the sheet's defaults is taken as coming from the sheet, so
    // the type code may replace it. With code 'a', lbDecimal turns into lbLowerAlpha, but
    // lbUpperRoman stays.
    const bool SheetDefault =
        Sy == OLSy ? PropStyle == lbDecimal
                   : PropStyle == lbDisc || PropStyle == lbCircle || PropStyle == lbSquare;
    if (SheetDefault && (Sy == OLSy || Sy == ULSy)) PropStyle = ByType;
  }
  const bool StyleGiven = PropStyle != lbBlank;
  if (StyleGiven) FListStyleType = PropStyle;

  switch (Sy) {
    case OLSy:
      FListType = Ordered;
      if (!StyleGiven) FListStyleType = DefaultListStyle(Sy, AIndexType, ListLevel);
      break;
    case ULSy:
    case DirSy:
    case MenuSy:
      FListType = Unordered;
      // A plain or inline list loses its markers even when the properties name a style.
      if (APlain || FDisplay == pdInline)
        FListStyleType = lbNone;
      else if (!StyleGiven)
        FListStyleType = DefaultListStyle(Sy, AIndexType, ListLevel);
      break;
    case DLSy:
      FListType = Definition;
      // The style is left as it is, because both marker routines stop at the Definition type
      // before they look at it.
      break;
    default:
      FListType = liAlone;
      if (!StyleGiven) FListStyleType = lbDisc;
      // An item outside a list indents itself; a margin written with a unit stays.
      if (const ThtVariant& LeftMargin = MargArrayO[MarginLeft];
          VarIsEmpty(LeftMargin) ||
          (VarIsInt(LeftMargin) && (VarInt(LeftMargin) == IntNullMarker || VarInt(LeftMargin) == 0)))
        MargArrayO.Set(MarginLeft, ThtVariant(int32_t(16)));
      break;
  }
  // Inside a list the list block carries the indentation.
  if (IsListSymbol(Sy) && (VarIsEmpty(MargArrayO[MarginLeft]) || VarIsIntNull(MargArrayO[MarginLeft])))
    MargArrayO.Set(MarginLeft, ThtVariant(int32_t(0)));

  FListNumb = AListNumb;
  // Inside placing depends on the same document rule as browser counting; elsewhere the property
  // has no effect and the marker stays outside.
  FInside = BrowserCounting() && FProperties && FProperties->ListStyleInside();
  // Created even without properties, since layout and painting use the font without testing for
  // null.
  FListFont = std::make_unique<TnzoHtFont>();
  if (FProperties) FListFont->Assign(*FProperties->GetFont());
  if (FProperties) {
    htString URL = FProperties->GetListStyleImage();
    if (!URL.empty()) Image = TnzoFrHtImageObj::SimpleCreate(MyCell.get(), URL);
  }
}

TnzoHtBlockLI::TnzoHtBlockLI(TnzoHtCellBasic* Parent, const TnzoHtBlockLI& Source)
    : TnzoHtBlock(Parent, Source),
      FListType(Source.FListType),
      FListNumb(Source.FListNumb),
      FListStyleType(Source.FListStyleType),
      FirstLineHt(Source.FirstLineHt),
      FInside(Source.FInside),
      FInsideX(Source.FInsideX) {
  // Each item owns its font, so the copy gets a separate one and later changes to either do not
  // reach the other.
  FListFont = std::make_unique<TnzoHtFont>(*Source.FListFont);
  // The clone is attached to this item's own cell, not to the cell of the source.
  if (Source.Image) Image = Source.Image->Clone(MyCell.get());
}

TnzoHtBlockLI::~TnzoHtBlockLI() {
  // The document may still hold the address of this item's field. It is cleared only if it is
  // ours, as another item may have put its own there.
  if (FDocument && FDocument->FirstLineHtPtr == &FirstLineHt) FDocument->FirstLineHtPtr = nullptr;
}

std::unique_ptr<TnzoHtSectionBase> TnzoHtBlockLI::CreateCopy(TnzoHtCellBasic* Parent) const {
  return std::make_unique<TnzoHtBlockLI>(Parent, *this);
}

void TnzoHtBlockLI::SetListFont(const TnzoHtFont& Font) {
  FListFont = std::make_unique<TnzoHtFont>(Font);
}

int TnzoHtBlockLI::DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth,
                              int AHeight, int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth,
                              int& Curs, int ARemainHeight) {
  // This has to come before the marker is measured: once a failed image is dropped, the item falls
  // back to its bullet or text, and an inside one then needs room on the line.
  if (Image) {
    Image->DrawLogicInline(Canvas, nullptr, 100, 0);
    auto* Img = static_cast<TnzoFrHtImageObj*>(Image.get());
    if (Img->Image() == ErrorImage()) Image.reset();
  }
  // Forgets the baseline of an earlier layout; if no text line reports one now, the 0 keeps Draw1
  // from painting a marker.
  FirstLineHt = 0;
  if (!FDocument)
    return TnzoHtBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr,
                                   MaxWidth, Curs, ARemainHeight);
  // The first text line laid out below stores its baseline through the pointer; it is
  // cleared again whatever happens, so no later line writes into this item.
  struct TReset {
    TnzoHtDocument* D;
    ~TReset() { D->FirstLineHtPtr = nullptr; }
  } Reset{FDocument};
  FDocument->FirstLineHtPtr = &FirstLineHt;
  // An inside marker takes room at the start of the first text line.
  int MarkerW = 0;
  // Measuring needs a canvas, and an image marker takes no room because it is painted left of the
  // content.
  if (FInside && Canvas && !Image) {
    const htString S = InsideMarkerText();
    if (!S.empty()) {
      FListFont->AssignToCanvas(*Canvas);
      // The text ends in a space, so the gap before the content is already part of this width.
      MarkerW = Canvas->TextWidth(S);
      // A bullet keeps half an em more before the text, as browsers leave it.
      if (FListStyleType == lbCircle || FListStyleType == lbDisc || FListStyleType == lbSquare)
        MarkerW += FListFont->EmSize / 2;
    }
  }
  // Offers the width to the first text line. After the layout, an indent of 0 is read as taken,
  // and FirstLineMarkerX then tells where the marker goes; FInsideX keeps that relative to X +
  // FIndent.
  FDocument->FirstLineMarkerIndent = MarkerW;
  FDocument->FirstLineMarkerX = 0;
  const int Result = TnzoHtBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt,
                                             IMgr, MaxWidth, Curs, ARemainHeight);
  // A marker no line took (an item without text) shows where the content starts.
  FInsideX = MarkerW > 0 && FDocument->FirstLineMarkerIndent == 0
                 ? FDocument->FirstLineMarkerX - (X + FIndent)
                 : 0;
  // A width that no line took must not shift the first line of whatever is laid out next.
  FDocument->FirstLineMarkerIndent = 0;
  return Result;
}

// False without a document, which means capped numbering, untouched property styles and outside
// markers.
bool TnzoHtBlockLI::BrowserCounting() const {
  return FDocument && FDocument->Rules().BrowserListMarkers;
}

// Serves both the measuring in DrawLogic1 and the painting, so the room reserved and the marker
// drawn come from the same text.
htString TnzoHtBlockLI::InsideMarkerText() const {
  if (FListType == None || FListType == Definition) return {};
  switch (FListStyleType) {
    case lbBlank:
    case lbNone:
      return {};
    case lbCircle:
    case lbDisc:
    case lbSquare:
      // For bullets this text is only measured; DrawInsideMarker paints a shape in its place.
      return u"\u2022 ";
    default:
      return ListMarkerText(FListStyleType, FListNumb, true) + u" ";
  }
}

void TnzoHtBlockLI::DrawInsideMarker(TCanvas* Canvas, int MX, int MY) {
  const htString S = InsideMarkerText();
  if (S.empty()) return;
  FListFont->AssignToCanvas(*Canvas);
  const TColor C = ThemedColor(FListFont->Color());
  if (FListStyleType == lbCircle || FListStyleType == lbDisc || FListStyleType == lbSquare) {
    // The bullet's shape in the room of a bullet character, on the text's middle.
    TPenBrushSaver Saver(Canvas);
    // A third of the em, but at least 3. With EmSize 16 and ExSize 8 the size is 5 and the top is
    // MY - 4 - 2 - 2, so the bullet reaches from MY - 8 to MY - 3.
    const int Size = std::max(3, FListFont->EmSize / 3);
    const int L = MX, T = MY - FListFont->ExSize / 2 - Size / 2 - 2;
    Canvas->Pen().Color = C;
    Canvas->Pen().Style = psSolid;
    Canvas->Brush().Color = C;
    Canvas->Brush().Style = FListStyleType == lbCircle ? bsClear : bsSolid;
    if (FListStyleType == lbSquare)
      Canvas->Rectangle(L, T, L + Size, T + Size);
    else
      Ellipse(Canvas->Handle(), L, T, L + Size, T + Size);
    return;
  }
  Canvas->Font().SetColor(C);
  HDC DC = Canvas->Handle();
  const int OldBk = SetBkMode(DC, TRANSPARENT);
  const unsigned OldAlign = SetTextAlign(DC, TA_BASELINE);
  // The length leaves out the trailing space, which counts for the width only.
  ExtTextOutW(DC, MX, MY, 0, nullptr, S.data(), static_cast<int>(S.size()) - 1, nullptr);
  SetTextAlign(DC, OldAlign);
  SetBkMode(DC, OldBk);
}

int TnzoHtBlockLI::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                         int XRef, int YRef) {
  // The block goes first, so that its background cannot cover the marker.
  const int Result = TnzoHtBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  // A hidden item keeps its room but shows no marker, as it shows no content.
  if (!Canvas || FDisplay == pdNone || Visibility == viHidden) return Result;
  const int YOff = FDocument ? FDocument->YOff : 0;
  const int MX = RTL ? X + ContentWidth - 40 : X + FIndent;
  // FirstLineHt is in document coordinates; taking off the scroll offset gives the position on the
  // canvas.
  const int MY = FirstLineHt - YOff;
  // A baseline up to 50 outside the rectangle still gets its marker, because the marker extends
  // away from the baseline and may reach into view.
  if (FirstLineHt <= 0 || MY < ARect.Top - 50 || MY > ARect.Bottom + 50) return Result;

  if (Image) {
    auto* Img = static_cast<TnzoFrHtImageObj*>(Image.get());
    // While the image is still the default one, or images are switched off, control falls through
    // to the bullet or text marker.
    if (Img->Image() != DefImage() && FDocument && FDocument->ShowImages) {
      Img->DoDraw(Canvas, MX - 16, MY - Img->ObjHeight, Img->Image());
      return Result;
    }
  }
  if (FInside && !RTL)
    DrawInsideMarker(Canvas, X + FIndent + FInsideX, MY);
  else
    DrawMarker(Canvas, MX, MY);
  return Result;
}

void TnzoHtBlockLI::DrawMarker(TCanvas* Canvas, int MX, int MY) {
  if (FListType == None || FListType == Definition) return;
  switch (FListStyleType) {
    case lbBlank:
    case lbNone:
      return;
    case lbCircle:
    case lbDisc:
    case lbSquare: {
      // Lives to the end of this case, so the return below puts the pen and brush back.
      TPenBrushSaver Saver(Canvas);
      const TColor C = ThemedColor(FListFont->Color());
      Canvas->Pen().Color = C;
      Canvas->Pen().Style = psSolid;
      Canvas->Brush().Color = C;
      Canvas->Brush().Style = bsSolid;
      // Moves the bullet to the right, as in right-to-left items MX lies 40 inside the right edge
      // of the content.
      if (RTL) MX += 25;
      if (FListStyleType == lbCircle) {
        Canvas->Brush().Style = bsClear;
        Circle(*Canvas, MX - 16, MY, 7);
      } else if (FListStyleType == lbDisc) {
        Circle(*Canvas, MX - 15, MY - 1, 5);
      } else {
        Canvas->Rectangle(MX - 15, MY - 6, MX - 10, MY - 1);
      }
      return;
    }
    default:
      break;
  }
  const htString S = ListMarkerText(FListStyleType, FListNumb, BrowserCounting());
  // The font has to be on the canvas before TextWidth below, or the width would be that of another
  // font.
  FListFont->AssignToCanvas(*Canvas);
  Canvas->Font().SetColor(ThemedColor(FListFont->Color()));
  HDC DC = Canvas->Handle();
  const int OldBk = SetBkMode(DC, TRANSPARENT);
  const unsigned OldAlign = SetTextAlign(DC, RTL ? TA_BASELINE | TA_RTLREADING : TA_BASELINE);
  const int Len = static_cast<int>(S.size());
  if (RTL) {
    ExtTextOutW(DC, MX + 5, MY, 0, nullptr, S.data(), Len, nullptr);
  } else {
    // Outside numbers are aligned on their right end, 5 left of MX: with MX 100 and a width of 20
    // the text starts at 75 and ends at 95, so "9." and "10." end at the same place.
    const int W = Canvas->TextWidth(S);
    ExtTextOutW(DC, MX - W - 5, MY, 0, nullptr, S.data(), Len, nullptr);
  }
  SetTextAlign(DC, OldAlign);
  SetBkMode(DC, OldBk);
}

}  // namespace pagivo
