#include "report_engine/text_view.h"

#include <cmath>

#include "common/exceptions.h"
#include "common/math.h"
#include "common/strings.h"
#include "host/bracket.h"
#include "report_engine/registries.h"
#include "report_engine/report_values.h"
#include "platform/canvas.h"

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
  else return TnzoView::SetProperty(Name, Value);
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

void TnzoTextView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY,
                        long double OffsetX, long double OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawBackground();
  if (!Text.empty() && FDX > 0 && FDY > 0) {
    TFont& f = Canvas.Font();
    f.SetName(FontName);
    f.SetHeight(-static_cast<int>(Round(FontSize * 96.0L / 72.0L * ScaleY)));
    f.SetStyle(Bold ? TFontStyles{fsBold} : TFontStyles{});
    f.SetColor(FontColor);
    Canvas.Brush().Style = bsClear;
    TSavedDC saved(Canvas.Handle());
    IntersectClipRect(Canvas.Handle(), FX, FY, FX1, FY1);
    const int w = Canvas.TextWidth(Text);
    int x = FX + 2;
    if (Alignment == taCenter) x = FX + (FDX - w) / 2;
    else if (Alignment == taRightJustify) x = FX1 - 2 - w;
    Canvas.TextOut(x, FY + 1, Text);
  }
  if (!SkipFrame) DrawFrame();
}

void RegisterTextView() {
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
