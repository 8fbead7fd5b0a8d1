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
  int pos = 1;
  for (;;) {
    int i = pos, j = 0;
    const htString expr = nzoGetBrackedVariableW(S, Open, Close, i, j);
    if (i == j) break;
    R.append(S, pos - 1, i - pos);
    R += Report.Calc(expr);
    pos = j + 1;
    if (pos > Length(S)) break;
  }
  if (pos <= Length(S)) R.append(S, pos - 1, htString::npos);
  return R;
}

bool TnzoTextView::SetProperty(const htString& Name, const htString& Value) {
  const htString n = htUpperCase(Name);
  if (n == u"TEXT") Text = Value;
  else if (n == u"FONTNAME") FontName = htTrim(Value);
  else if (n == u"FONTSIZE") {
    int v;
    if (!TryStrToInt(htTrim(Value), v) || v < 1 || v > 500)
      throw EConvertError(u"'" + Value + u"' is not a font size from 1 to 500 (property " + Name + u")");
    FontSize = v;
  } else if (n == u"BOLD") {
    const htString v = htLowerCase(htTrim(Value));
    if (v != u"true" && v != u"false")
      throw EConvertError(u"'" + Value + u"' is not true or false (property " + Name + u")");
    Bold = v == u"true";
  } else if (n == u"FONTCOLOR") FontColor = StrToColor(Value, Name);
  else if (n == u"ALIGNMENT") {
    const htString v = htLowerCase(htTrim(Value));
    if (v == u"left") Alignment = taLeftJustify;
    else if (v == u"center") Alignment = taCenter;
    else if (v == u"right") Alignment = taRightJustify;
    else
      throw EConvertError(u"'" + Value + u"' is not left, center or right (property " + Name + u")");
  } else if (n == u"EXPRESSIONDELIMITERS") ExpressionDelimiters = Value;
  else if (n == u"WORDWRAP" || n == u"ELLIPSIS") {
    const htString v = htLowerCase(htTrim(Value));
    if (v != u"true" && v != u"false")
      throw EConvertError(u"'" + Value + u"' is not true or false (property " + Name + u")");
    (n == u"WORDWRAP" ? WordWrap : Ellipsis) = v == u"true";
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

bool TnzoTextView::GetContent(htString& Value) const {
  if (Text.empty() || htTrim(Text) != Text) return false;
  Value = Text;
  return true;
}

void TnzoTextView::GetData() {
  TnzoReport* r = GetReport();
  const size_t comma = ExpressionDelimiters.find(u',');
  if (!r || comma == htString::npos) return;
  Text = nzoReplaceExpressions(Text, ExpressionDelimiters.substr(0, comma),
                               ExpressionDelimiters.substr(comma + 1), *r);
}

namespace {

constexpr long double kInsetX = 2, kInsetTop = 1;
const htString kEllipsis = u"\u2026";

// Where texts are measured: a canvas at report units (the pages are recorded at that scale).
TCanvas& MeasureCanvas() {
  thread_local TMetafile mf;
  thread_local TMetafileCanvas canvas(mf);
  return canvas;
}

void SelectFont(TCanvas& c, const htString& Name, int Size, bool Bold, long double Scale) {
  TFont& f = c.Font();
  f.SetName(Name);
  f.SetHeight(-static_cast<int>(Round(Size * 96.0L / 72.0L * Scale)));
  f.SetStyle(Bold ? TFontStyles{fsBold} : TFontStyles{});
}

// Line breaks of the text itself: LF, CR LF or CR.
std::vector<htString> Paragraphs(const htString& S) {
  std::vector<htString> r(1);
  for (size_t i = 0; i < S.size(); ++i) {
    if (S[i] == u'\r') {
      if (i + 1 < S.size() && S[i + 1] == u'\n') ++i;
      r.emplace_back();
    } else if (S[i] == u'\n') {
      r.emplace_back();
    } else {
      r.back() += S[i];
    }
  }
  return r;
}

// Greedy wrapping of one paragraph at spaces into lines no wider than Avail (word widths are
// added up, so each word is measured once); a word wider than Avail is broken between
// characters.
void Wrap(TCanvas& c, const htString& P, long double Avail, std::vector<htString>& Out) {
  const int space = c.TextWidth(u" ");
  htString line;
  long double lineW = 0;
  size_t i = 0;
  bool any = false;
  while (i < P.size()) {
    size_t j = i;
    while (j < P.size() && P[j] != u' ') ++j;
    const htString word = P.substr(i, j - i);
    size_t next = j;
    while (next < P.size() && P[next] == u' ') ++next;
    i = next;
    if (word.empty()) continue;
    long double w = c.TextWidth(word);
    if (!line.empty() && lineW + space + w <= Avail) {
      line += u' ';
      line += word;
      lineW += space + w;
      continue;
    }
    if (!line.empty()) {
      Out.push_back(line);
      any = true;
      line.clear();
      lineW = 0;
    }
    if (w <= Avail) {
      line = word;
      lineW = w;
      continue;
    }
    // Break the word: as many characters per line as fit (at least one), their widths added
    // up so that a long word costs its length, not its square.
    htString piece;
    long double pieceW = 0;
    for (size_t k = 0; k < word.size(); ++k) {
      // Keep surrogate pairs together.
      size_t len = (word[k] >= 0xD800 && word[k] < 0xDC00 && k + 1 < word.size()) ? 2 : 1;
      const htString ch = word.substr(k, len);
      const int chW = c.TextWidth(ch);
      if (!piece.empty() && pieceW + chW > Avail) {
        Out.push_back(piece);
        any = true;
        piece.clear();
        pieceW = 0;
      }
      piece += ch;
      pieceW += chW;
      k += len - 1;
    }
    line = piece;
    lineW = pieceW;
  }
  if (!line.empty() || !any) Out.push_back(line);
}

// Line shortened to end in an ellipsis within Avail.
htString WithEllipsis(TCanvas& c, htString Line, long double Avail) {
  // The longest start that fits with the ellipsis, found by halving.
  size_t lo = 0, hi = Line.size();
  if (c.TextWidth(Line + kEllipsis) > Avail) {
    while (lo < hi) {
      const size_t mid = (lo + hi + 1) / 2;
      if (c.TextWidth(Line.substr(0, mid) + kEllipsis) <= Avail) lo = mid;
      else hi = mid - 1;
    }
    Line.resize(lo);
    // Not between the halves of a surrogate pair.
    if (!Line.empty() && Line.back() >= 0xD800 && Line.back() < 0xDC00) Line.pop_back();
  }
  while (!Line.empty() && Line.back() == u' ') Line.pop_back();
  return Line + kEllipsis;
}

}  // namespace

void TnzoTextView::Layout() {
  if (FLaid && FLaidText == Text && FLaidWidth == Width && FLaidFont == FontName &&
      FLaidSize == FontSize && FLaidBold == Bold && FLaidWrap == WordWrap)
    return;
  TCanvas& c = MeasureCanvas();
  SelectFont(c, FontName, FontSize, Bold, 1);
  FLineHeight = c.TextHeight(u"Ag");
  FLines.clear();
  const long double avail = Width - 2 * kInsetX;
  if (!Text.empty())
    for (const htString& p : Paragraphs(Text)) {
      if (WordWrap) Wrap(c, p, avail, FLines);
      else FLines.push_back(p);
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
  const long double room = std::max<long double>(0, Height - PartPadding());
  if (Ellipsis) return room;
  Layout();
  // The box always shows its first line: a text of lines the box shows keeps its height.
  const size_t shown = FLineHeight > 0 ? static_cast<size_t>(room / FLineHeight + 1e-9) : 0;
  if (FLines.size() <= std::max<size_t>(1, shown)) return room;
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
  const long double room = Height - PartPadding();
  size_t fit = FLineHeight > 0 && room > 0 ? static_cast<size_t>(room / FLineHeight + 1e-9) : 0;
  fit = std::min(fit, FLines.size() - std::min(FNextLine, FLines.size()));
  FPieceFirst = FNextLine;
  FPieceCount = fit;
  FNextLine += fit;
  return Height - fit * FLineHeight;
}

bool TnzoTextView::HasNextDataPart(long double) {
  Layout();
  return FNextLine < FLines.size();
}

void TnzoTextView::AfterPrint() {
  Text = FSavedText;
  FInParts = false;
  FNextLine = FPieceFirst = FPieceCount = 0;
}

void TnzoTextView::DefineProperties(TnzoFiler& Filer) {
  Filer.DefineProperty(
      u"Lines",
      [this](const htString& v) {
        const size_t comma = v.find(u',');
        int first = 0, count = 0;
        if (comma == htString::npos || !TryStrToInt(v.substr(0, comma), first) ||
            !TryStrToInt(v.substr(comma + 1), count) || first < 0 || count < 0)
          return;
        FInParts = true;
        FPieceFirst = size_t(first);
        FPieceCount = size_t(count);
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
    size_t first = 0, count = FLines.size();
    if (FInParts) {
      first = std::min(FPieceFirst, FLines.size());
      count = std::min(FPieceCount, FLines.size() - first);
    }
    // The lines the box shows (at least the first, cut at the box's bottom).
    const long double room = Height - PartPadding();
    size_t shown = FLineHeight > 0 ? static_cast<size_t>(std::max<long double>(0, room) / FLineHeight + 1e-9) : count;
    shown = std::max<size_t>(1, std::min(shown, count));
    const bool cut = shown < count;
    SelectFont(Canvas, FontName, FontSize, Bold, ScaleY);
    Canvas.Font().SetColor(FontColor);
    Canvas.Brush().Style = bsClear;
    TCanvas& m = MeasureCanvas();
    SelectFont(m, FontName, FontSize, Bold, 1);
    const long double avail = Width - 2 * kInsetX;
    TSavedDC saved(Canvas.Handle());
    IntersectClipRect(Canvas.Handle(), FX, FY, FX1, FY1);
    for (size_t i = 0; i < shown; ++i) {
      htString line = FLines[first + i];
      if (Ellipsis && ((cut && i + 1 == shown) || m.TextWidth(line) > avail))
        line = WithEllipsis(m, line, avail);
      const int w = Canvas.TextWidth(line);
      int x = FX + static_cast<int>(Round(kInsetX * ScaleX));
      if (Alignment == taCenter) x = FX + (FDX - w) / 2;
      else if (Alignment == taRightJustify) x = FX1 - static_cast<int>(Round(kInsetX * ScaleX)) - w;
      const int y = FY + static_cast<int>(Round((kInsetTop + i * FLineHeight) * ScaleY));
      Canvas.TextOut(x, y, line);
    }
  }
  if (!SkipFrame) DrawFrame();
}

void RegisterTextView() {
  RegisterPictureView();
  RegisterBarcodeView();
  RegisterShapeViews();
  if (nzoObjects().Find(u"TnzoText")) return;
  TnzoObjectInfo info;
  info.ClassName = u"TnzoText";
  info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
    return std::make_unique<TnzoTextView>(Owner);
  };
  info.Hint = u"Text";
  nzoObjects().RegisterObject(info);
}

namespace {
const bool kRegistered = (RegisterTextView(), true);
}

}  // namespace pagivo
