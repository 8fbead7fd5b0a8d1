/*
 * Lays out, measures and draws plain text in one font, and registers the object class. Layout
 * breaks Text into FLines and caches them; measuring, splitting over pages and drawing all use
 * that cache, so they agree on the lines. In a print run BeforePrint saves Text, GetData replaces
 * its expressions, InitPart and repeated DrawPart calls hand out runs of whole lines, Draw paints
 * the current run, and AfterPrint puts the saved text back. Measuring shares one canvas per
 * thread, so a font must be selected on it before use.
 */
#include "report_engine/text_view.h"

#include <cmath>

#include "common/exceptions.h"
#include "common/math.h"
#include "common/strings.h"
#include "host/bracket.h"
#include "report_engine/registries.h"
#include "report_engine/report_values.h"
#include "platform/canvas.h"
#include "platform/metafile.h"
#include "report_engine/barcode_view.h"
#include "report_engine/picture_view.h"
#include "report_engine/shape_view.h"

namespace pagivo {

htString nzoReplaceExpressions(const htString& S, const htString& Open, const htString& Close,
                               TnzoReport& Report) {
  if (Open.empty() || Close.empty()) return S;
  htString R;
  int Pos = 1;
  for (;;) {
    int I = Pos, J = 0;
    const htString Expr = nzoGetBrackedVariableW(S, Open, Close, I, J);
    if (I == J) break;
    R.append(S, Pos - 1, I - Pos);
    R += Report.Calc(Expr);
    Pos = J + 1;
    if (Pos > Length(S)) break;
  }
  if (Pos <= Length(S)) R.append(S, Pos - 1, htString::npos);
  return R;
}

// Names match in any case. A bad value raises before its field is assigned, so the old setting
// stays; an unknown name goes on to TnzoView.
bool TnzoTextView::SetProperty(const htString& Name, const htString& Value) {
  const htString N = htUpperCase(Name);
  if (N == u"TEXT") Text = Value;
  else if (N == u"FONTNAME") FontName = htTrim(Value);
  else if (N == u"FONTSIZE") {
    int V;
    if (!TryStrToInt(htTrim(Value), V) || V < 1 || V > 500)
      throw EConvertError(u"'" + Value + u"' is not a font size from 1 to 500 (property " + Name + u")");
    FontSize = V;
  } else if (N == u"BOLD") {
    const htString V = htLowerCase(htTrim(Value));
    if (V != u"true" && V != u"false")
      throw EConvertError(u"'" + Value + u"' is not true or false (property " + Name + u")");
    Bold = V == u"true";
  } else if (N == u"FONTCOLOR") FontColor = StrToColor(Value, Name);
  else if (N == u"ALIGNMENT") {
    const htString V = htLowerCase(htTrim(Value));
    if (V == u"left") Alignment = taLeftJustify;
    else if (V == u"center") Alignment = taCenter;
    else if (V == u"right") Alignment = taRightJustify;
    else
      throw EConvertError(u"'" + Value + u"' is not left, center or right (property " + Name + u")");
  } else if (N == u"EXPRESSIONDELIMITERS") ExpressionDelimiters = Value;
  else if (N == u"WORDWRAP" || N == u"ELLIPSIS") {
    const htString V = htLowerCase(htTrim(Value));
    if (V != u"true" && V != u"false")
      throw EConvertError(u"'" + Value + u"' is not true or false (property " + Name + u")");
    (N == u"WORDWRAP" ? WordWrap : Ellipsis) = V == u"true";
  } else return TnzoView::SetProperty(Name, Value);
  return true;
}

bool TnzoTextView::SetContent(const htString& Value, const htString&) {
  Text = htTrim(Value);
  return true;
}

void TnzoTextView::GetProperties(TnzoPropertyList& List) const {
  TnzoView::GetProperties(List);
  // A text the element's content would not keep (spaces at its ends) is an attribute.
  if (!Text.empty() && htTrim(Text) != Text) List.emplace_back(u"Text", Text);
  if (FontName != u"Arial") List.emplace_back(u"FontName", FontName);
  if (FontSize != 10) List.emplace_back(u"FontSize", IntToStr(int64_t(FontSize)));
  if (Bold) List.emplace_back(u"Bold", u"true");
  if (FontColor != clBlack) List.emplace_back(u"FontColor", ColorToStr(FontColor));
  if (Alignment != taLeftJustify)
    List.emplace_back(u"Alignment", Alignment == taCenter ? u"center" : u"right");
  if (ExpressionDelimiters != u"[,]") List.emplace_back(u"ExpressionDelimiters", ExpressionDelimiters);
  if (!WordWrap) List.emplace_back(u"WordWrap", u"false");
  if (Ellipsis) List.emplace_back(u"Ellipsis", u"true");
}

// Works as a pair with GetProperties: a text is written as content or, when trimming would change
// it, as the Text attribute. SetContent trims, so spaces at the ends survive only in the
// attribute. An empty text is written by neither.
bool TnzoTextView::GetContent(htString& Value) const {
  if (Text.empty() || htTrim(Text) != Text) return false;
  Value = Text;
  return true;
}

void TnzoTextView::GetData() {
  TnzoReport* R = GetReport();
  // Split at the first comma: "[,]" gives "[" and "]", and "<%,%>" gives "<%" and "%>". Without a
  // report or a comma the text stays as it is.
  const size_t Comma = ExpressionDelimiters.find(u',');
  if (!R || Comma == htString::npos) return;
  Text = nzoReplaceExpressions(Text, ExpressionDelimiters.substr(0, Comma),
                               ExpressionDelimiters.substr(Comma + 1), *R);
}

namespace {

constexpr long double kInsetX = 2, kInsetTop = 1;
const htString kEllipsis = u"\u2026";

// Where texts are measured: a canvas at report units (the pages are recorded at that scale).
TCanvas& MeasureCanvas() {
  thread_local TMetafile Mf;
  thread_local TMetafileCanvas Canvas(Mf);
  return Canvas;
}

void SelectFont(TCanvas& C, const htString& Name, int Size, bool Bold, long double Scale) {
  TFont& F = C.Font();
  F.SetName(Name);
  // A negative height asks for the character height rather than the cell height. 10 points at 96
  // dots per inch is 13.33, so -13 at scale 1; at scale 2 it is 26.67, so -27.
  F.SetHeight(-static_cast<int>(Round(Size * 96.0L / 72.0L * Scale)));
  F.SetStyle(Bold ? TFontStyles{fsBold} : TFontStyles{});
}

// Line breaks of the text itself: LF, CR LF or CR.
std::vector<htString> Paragraphs(const htString& S) {
  // Starting with one entry keeps blank lines: an empty string gives one empty paragraph, and a
  // line break at the end adds an empty one.
  std::vector<htString> R(1);
  for (size_t I = 0; I < S.size(); ++I) {
    if (S[I] == u'\r') {
      if (I + 1 < S.size() && S[I + 1] == u'\n') ++I;
      R.emplace_back();
    } else if (S[I] == u'\n') {
      R.emplace_back();
    } else {
      R.back() += S[I];
    }
  }
  return R;
}

// Greedy wrapping of one paragraph at spaces into lines no wider than Avail (word widths are
// added up, so each word is measured once); a word wider than Avail is broken between
// characters.
void Wrap(TCanvas& C, const htString& P, long double Avail, std::vector<htString>& Out) {
  const int Space = C.TextWidth(u" ");
  htString Line;
  long double LineW = 0;
  size_t I = 0;
  bool Any = false;
  while (I < P.size()) {
    size_t J = I;
    while (J < P.size() && P[J] != u' ') ++J;
    const htString Word = P.substr(I, J - I);
    size_t Next = J;
    while (Next < P.size() && P[Next] == u' ') ++Next;
    I = Next;
    if (Word.empty()) continue;
    long double W = C.TextWidth(Word);
    // With Avail 100, a space of 4 and words of 40, 50 and 30, the first two make 94 and share a
    // line; the third would make 128, so it starts a new one. Runs of spaces between joined words
    // shrink to one.
    if (!Line.empty() && LineW + Space + W <= Avail) {
      Line += u' ';
      Line += Word;
      LineW += Space + W;
      continue;
    }
    if (!Line.empty()) {
      Out.push_back(Line);
      Any = true;
      Line.clear();
      LineW = 0;
    }
    if (W <= Avail) {
      Line = Word;
      LineW = W;
      continue;
    }
    // Break the word: as many characters per line as fit (at least one), their widths added
    // up so that a long word costs its length, not its square.
    htString Piece;
    long double PieceW = 0;
    for (size_t K = 0; K < Word.size(); ++K) {
      // Keep surrogate pairs together.
      size_t Len = (Word[K] >= 0xD800 && Word[K] < 0xDC00 && K + 1 < Word.size()) ? 2 : 1;
      const htString Ch = Word.substr(K, Len);
      const int ChW = C.TextWidth(Ch);
      // The test for an empty piece gives each line at least one character even when Avail is
      // narrower than that, or negative.
      if (!Piece.empty() && PieceW + ChW > Avail) {
        Out.push_back(Piece);
        Any = true;
        Piece.clear();
        PieceW = 0;
      }
      Piece += Ch;
      PieceW += ChW;
      K += Len - 1;
    }
    // The rest of a broken word stays open, so the next word can still join its line.
    Line = Piece;
    LineW = PieceW;
  }
  // A paragraph without words still gives one empty line.
  if (!Line.empty() || !Any) Out.push_back(Line);
}

// Line shortened to end in an ellipsis within Avail.
htString WithEllipsis(TCanvas& C, htString Line, long double Avail) {
  // The longest start that fits with the ellipsis, found by halving.
  size_t Lo = 0, Hi = Line.size();
  if (C.TextWidth(Line + kEllipsis) > Avail) {
    while (Lo < Hi) {
      // Rounding up lets the search end: with Lo 4 and Hi 5, Mid is 5, while 4 could set Lo to 4
      // again forever. If nothing fits, Lo ends at 0 and only the ellipsis is returned.
      const size_t Mid = (Lo + Hi + 1) / 2;
      if (C.TextWidth(Line.substr(0, Mid) + kEllipsis) <= Avail) Lo = Mid;
      else Hi = Mid - 1;
    }
    Line.resize(Lo);
    // Not between the halves of a surrogate pair.
    if (!Line.empty() && Line.back() >= 0xD800 && Line.back() < 0xDC00) Line.pop_back();
  }
  while (!Line.empty() && Line.back() == u' ') Line.pop_back();
  return Line + kEllipsis;
}

}  // namespace

void TnzoTextView::Layout() {
  // Whatever decides the breaks or the line height must be compared here and saved below, or a
  // change would leave old lines in use. Colour, alignment, Ellipsis and Height do not affect
  // FLines.
  if (FLaid && FLaidText == Text && FLaidWidth == Width && FLaidFont == FontName &&
      FLaidSize == FontSize && FLaidBold == Bold && FLaidWrap == WordWrap)
    return;
  TCanvas& C = MeasureCanvas();
  SelectFont(C, FontName, FontSize, Bold, 1);
  FLineHeight = C.TextHeight(u"Ag");
  FLines.clear();
  const long double Avail = Width - 2 * kInsetX;
  if (!Text.empty())
    for (const htString& P : Paragraphs(Text)) {
      if (WordWrap) Wrap(C, P, Avail, FLines);
      else FLines.push_back(P);
    }
  FLaid = true;
  FLaidText = Text;
  FLaidWidth = Width;
  FLaidFont = FontName;
  FLaidSize = FontSize;
  FLaidBold = Bold;
  FLaidWrap = WordWrap;
}

const std::vector<htString>& TnzoTextView::Lines() {
  Layout();
  return FLines;
}

long double TnzoTextView::LineHeight() {
  Layout();
  return FLineHeight;
}

long double TnzoTextView::CalcHeight() {
  const long double Room = std::max<long double>(0, Height - PartPadding());
  if (Ellipsis) return Room;
  Layout();
  // The box always shows its first line: a text of lines the box shows keeps its height.
  const size_t Shown = FLineHeight > 0 ? static_cast<size_t>(Room / FLineHeight + 1e-9) : 0;
  if (FLines.size() <= std::max<size_t>(1, Shown)) return Room;
  return FLines.size() * FLineHeight;
}

void TnzoTextView::InitPart() {
  Layout();
  FInParts = true;
  FNextLine = 0;
  FPieceFirst = FPieceCount = 0;
}

long double TnzoTextView::DrawPart() {
  Layout();
  const long double Room = Height - PartPadding();
  size_t Fit = FLineHeight > 0 && Room > 0 ? static_cast<size_t>(Room / FLineHeight + 1e-9) : 0;
  // The inner min keeps the unsigned subtraction from wrapping. With Height 32, five lines of 15
  // come out as pieces of 2, 2 and 1.
  Fit = std::min(Fit, FLines.size() - std::min(FNextLine, FLines.size()));
  FPieceFirst = FNextLine;
  FPieceCount = Fit;
  FNextLine += Fit;
  // The height the lines leave unused, padding included. When no line fits it is the whole Height,
  // and FNextLine has not moved.
  return Height - Fit * FLineHeight;
}

bool TnzoTextView::HasNextDataPart(long double) {
  Layout();
  return FNextLine < FLines.size();
}

void TnzoTextView::AfterPrint() {
  // Needs BeforePrint to have run first; otherwise FSavedText is empty or left from an earlier
  // run.
  Text = FSavedText;
  FInParts = false;
  FNextLine = FPieceFirst = FPieceCount = 0;
}

void TnzoTextView::DefineProperties(TnzoFiler& Filer) {
  Filer.DefineProperty(
      u"Lines",
      [this](const htString& V) {
        // The value is first and count, from zero: "2,3" means the third to fifth lines. A
        // malformed or negative value is ignored and the fields stay as they were.
        const size_t Comma = V.find(u',');
        int First = 0, Count = 0;
        if (Comma == htString::npos || !TryStrToInt(V.substr(0, Comma), First) ||
            !TryStrToInt(V.substr(Comma + 1), Count) || First < 0 || Count < 0)
          return;
        FInParts = true;
        FPieceFirst = size_t(First);
        FPieceCount = size_t(Count);
      },
      [this]() {
        return IntToStr(int64_t(FPieceFirst)) + u"," + IntToStr(int64_t(FPieceCount));
      },
      FInParts && ComponentState().Contains(csPreparedPages));
}

void TnzoTextView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY,
                        long double OffsetX, long double OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawBackground();
  if (!Text.empty() && FDX > 0 && FDY > 0) {
    Layout();
    size_t First = 0, Count = FLines.size();
    if (FInParts) {
      // The range may come from a stored "Lines" value while FLines is laid out anew, so it is cut
      // to the lines there are.
      First = std::min(FPieceFirst, FLines.size());
      Count = std::min(FPieceCount, FLines.size() - First);
    }
    // The lines the box shows (at least the first, cut at the box's bottom).
    const long double Room = Height - PartPadding();
    size_t Shown = FLineHeight > 0 ? static_cast<size_t>(std::max<long double>(0, Room) / FLineHeight + 1e-9) : Count;
    Shown = std::max<size_t>(1, std::min(Shown, Count));
    const bool Cut = Shown < Count;
    SelectFont(Canvas, FontName, FontSize, Bold, ScaleY);
    Canvas.Font().SetColor(FontColor);
    Canvas.Brush().Style = bsClear;
    TCanvas& M = MeasureCanvas();
    // Layout may return early from its cache and leave another object's font on the shared canvas,
    // so the font is selected again. Measuring at scale 1 puts the ellipsis at the same character
    // at every zoom.
    SelectFont(M, FontName, FontSize, Bold, 1);
    const long double Avail = Width - 2 * kInsetX;
    TSavedDC Saved(Canvas.Handle());
    IntersectClipRect(Canvas.Handle(), FX, FY, FX1, FY1);
    for (size_t I = 0; I < Shown; ++I) {
      htString Line = FLines[First + I];
      if (Ellipsis && ((Cut && I + 1 == Shown) || M.TextWidth(Line) > Avail))
        Line = WithEllipsis(M, Line, Avail);
      // Measured on the target canvas in its scaled font, and used only to place the line: with
      // FDX 200 and W 80, a centred line starts at FX + 60.
      const int W = Canvas.TextWidth(Line);
      int X = FX + static_cast<int>(Round(kInsetX * ScaleX));
      if (Alignment == taCenter) X = FX + (FDX - W) / 2;
      else if (Alignment == taRightJustify) X = FX1 - static_cast<int>(Round(kInsetX * ScaleX)) - W;
      // Each line is rounded from the box's top, so rounding errors do not add up: with lines of
      // 15 and ScaleY 1.5, the second is at FY + 24.
      const int Y = FY + static_cast<int>(Round((kInsetTop + I * FLineHeight) * ScaleY));
      Canvas.TextOut(X, Y, Line);
    }
  }
  if (!SkipFrame) DrawFrame();
}

void RegisterTextView() {
  RegisterPictureView();
  RegisterBarcodeView();
  RegisterShapeViews();
  if (nzoObjects().Find(u"TnzoText")) return;
  TnzoObjectInfo Info;
  Info.ClassName = u"TnzoText";
  Info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
    return std::make_unique<TnzoTextView>(Owner);
  };
  Info.Hint = u"Text";
  nzoObjects().RegisterObject(Info);
}

namespace {
// Registers the classes during static initialization; the comma expression only supplies a value
// for the constant. A later explicit call finds TnzoText present and does not add it again.
const bool kRegistered = (RegisterTextView(), true);
}

}  // namespace pagivo
