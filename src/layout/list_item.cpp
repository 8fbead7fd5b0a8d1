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

bool IsListSymbol(TElemSymb Sy) {
  return Sy == OLSy || Sy == ULSy || Sy == DirSy || Sy == MenuSy || Sy == DLSy;
}

// Keeps the canvas's pen and brush and puts them back when it goes.
class TPenBrushSaver {
 public:
  explicit TPenBrushSaver(TCanvas* C) : FCanvas(C) {
    FPen.Assign(C->Pen());
    FBrush.Assign(C->Brush());
  }
  ~TPenBrushSaver() {
    FCanvas->Pen().Assign(FPen);
    FCanvas->Brush().Assign(FBrush);
  }
  TPenBrushSaver(const TPenBrushSaver&) = delete;
  TPenBrushSaver& operator=(const TPenBrushSaver&) = delete;

 private:
  TCanvas* FCanvas;
  TPen FPen;
  TBrush FBrush;
};

}  // namespace

const std::array<const char16_t*, 26> LowerRomanNumerals = {
    u"i",   u"ii",   u"iii",   u"iv",   u"v",   u"vi",   u"vii", u"viii", u"ix",
    u"x",   u"xi",   u"xii",   u"xiii", u"xiv", u"xv",   u"xvi", u"xvii", u"xviii",
    u"xix", u"xx",   u"xxi",   u"xxii", u"xxiii", u"xxiv", u"xxv", u"xxvi"};
const std::array<const char16_t*, 26> UpperRomanNumerals = {
    u"I",   u"II",   u"III",   u"IV",   u"V",   u"VI",   u"VII", u"VIII", u"IX",
    u"X",   u"XI",   u"XII",   u"XIII", u"XIV", u"XV",   u"XVI", u"XVII", u"XVIII",
    u"XIX", u"XX",   u"XXI",   u"XXII", u"XXIII", u"XXIV", u"XXV", u"XXVI"};
const char16_t LowerAlphaLetters[27] = u"abcdefghijklmnopqrstuvwxyz";
const char16_t UpperAlphaLetters[27] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ";

htString ListMarkerText(ThtBulletStyle Style, int Numb) {
  htString S;
  const int N = std::min(Numb, 26);
  const bool HasEntry = N >= 1;
  switch (Style) {
    case lbLowerAlpha:
      if (HasEntry) S = htString(1, LowerAlphaLetters[N - 1]);
      break;
    case lbUpperAlpha:
      if (HasEntry) S = htString(1, UpperAlphaLetters[N - 1]);
      break;
    case lbLowerRoman:
      if (HasEntry) S = LowerRomanNumerals[N - 1];
      break;
    case lbUpperRoman:
      if (HasEntry) S = UpperRomanNumerals[N - 1];
      break;
    default:
      break;
  }
  if (S.empty()) S = Utf8ToHt(std::to_string(Numb));
  S += u'.';
  return S;
}

ThtBulletStyle DefaultListStyle(TElemSymb Sy, htChar AIndexType, int ListLevel) {
  switch (Sy) {
    case OLSy:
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
  const ThtBulletStyle PropStyle = FProperties ? FProperties->GetListStyleType() : lbBlank;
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
      if (APlain || FDisplay == pdInline)
        FListStyleType = lbNone;
      else if (!StyleGiven)
        FListStyleType = DefaultListStyle(Sy, AIndexType, ListLevel);
      break;
    case DLSy:
      FListType = Definition;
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
      FirstLineHt(Source.FirstLineHt) {
  FListFont = std::make_unique<TnzoHtFont>(*Source.FListFont);
  if (Source.Image) Image = Source.Image->Clone(MyCell.get());
}

TnzoHtBlockLI::~TnzoHtBlockLI() {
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
  if (Image) {
    Image->DrawLogicInline(Canvas, nullptr, 100, 0);
    auto* Img = static_cast<TnzoFrHtImageObj*>(Image.get());
    if (Img->Image() == ErrorImage()) Image.reset();
  }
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
  return TnzoHtBlock::DrawLogic1(Canvas, X, Y, XRef, YRef, AWidth, AHeight, BlHt, IMgr, MaxWidth,
                                 Curs, ARemainHeight);
}

int TnzoHtBlockLI::Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X,
                         int XRef, int YRef) {
  const int Result = TnzoHtBlock::Draw1(Canvas, ARect, IMgr, X, XRef, YRef);
  // A hidden item keeps its room but shows no marker, as it shows no content.
  if (!Canvas || FDisplay == pdNone || Visibility == viHidden) return Result;
  const int YOff = FDocument ? FDocument->YOff : 0;
  const int MX = RTL ? X + ContentWidth - 40 : X + FIndent;
  const int MY = FirstLineHt - YOff;
  if (FirstLineHt <= 0 || MY < ARect.Top - 50 || MY > ARect.Bottom + 50) return Result;

  if (Image) {
    auto* Img = static_cast<TnzoFrHtImageObj*>(Image.get());
    if (Img->Image() != DefImage() && FDocument && FDocument->ShowImages) {
      Img->DoDraw(Canvas, MX - 16, MY - Img->ObjHeight, Img->Image());
      return Result;
    }
  }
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
      TPenBrushSaver Saver(Canvas);
      const TColor C = ThemedColor(FListFont->Color());
      Canvas->Pen().Color = C;
      Canvas->Pen().Style = psSolid;
      Canvas->Brush().Color = C;
      Canvas->Brush().Style = bsSolid;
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
  const htString S = ListMarkerText(FListStyleType, FListNumb);
  FListFont->AssignToCanvas(*Canvas);
  Canvas->Font().SetColor(ThemedColor(FListFont->Color()));
  HDC DC = Canvas->Handle();
  const int OldBk = SetBkMode(DC, TRANSPARENT);
  const unsigned OldAlign = SetTextAlign(DC, RTL ? TA_BASELINE | TA_RTLREADING : TA_BASELINE);
  const int Len = static_cast<int>(S.size());
  if (RTL) {
    ExtTextOutW(DC, MX + 5, MY, 0, nullptr, S.data(), Len, nullptr);
  } else {
    const int W = Canvas->TextWidth(S);
    ExtTextOutW(DC, MX - W - 5, MY, 0, nullptr, S.data(), Len, nullptr);
  }
  SetTextAlign(DC, OldAlign);
  SetBkMode(DC, OldBk);
}

}  // namespace pagivo
