/*
 * Encodes a text with libzint into shapes measured in module widths, then scales those shapes into
 * the view's box and paints them with cairo. For printing, BeforePrint keeps the template text,
 * GetData puts in the field value or expression results and test-encodes them, and AfterPrint
 * brings the template text back, so the three must run in that order. No symbol is kept between
 * calls: Draw encodes from the current text each time. Bad data raises an error in GetData, while
 * Draw just leaves the symbol out.
 */
#include "report_engine/barcode_view.h"

#include <cairo.h>
#include <zint.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/exceptions.h"
#include "common/strings.h"
#include "platform/canvas.h"
#include "platform/canvas_state.h"
#include "report_engine/registries.h"
#include "report_engine/report_values.h"
#include "report_engine/text_view.h"

namespace pagivo {

namespace {

struct TSymbology {
  TnzoBarcodeType Type;
  const char16_t* Name;
  int Zint;
  bool Matrix;  // a 2D symbol: drawn square, without text
};

// Rows must stay in the order of TnzoBarcodeType, because Of uses the enumerator as the index:
// bcQRCode is 4 and picks the fifth row.
constexpr TSymbology kSymbologies[] = {
    {bcCode128, u"Code128", BARCODE_CODE128, false},
    {bcEAN13, u"EAN13", BARCODE_EANX, false},
    {bcUPCA, u"UPCA", BARCODE_UPCA, false},
    {bcCode39, u"Code39", BARCODE_CODE39, false},
    {bcQRCode, u"QRCode", BARCODE_QRCODE, true},
    {bcDataMatrix, u"DataMatrix", BARCODE_DATAMATRIX, true},
    {bcPDF417, u"PDF417", BARCODE_PDF417, true},
};

const TSymbology& Of(TnzoBarcodeType T) { return kSymbologies[T]; }

// ZBarcode_Delete also frees the vector shapes, so anything reached through s->vector is valid
// only while its TSymbol lives.
struct TZintDeleter {
  void operator()(zint_symbol* s) const { ZBarcode_Delete(s); }
};
using TSymbol = std::unique_ptr<zint_symbol, TZintDeleter>;

// Encodes Data as vectors; null with the reason in Why when libzint refuses it.
TSymbol Encode(TnzoBarcodeType T, const std::string& Data, bool ShowText, std::string& Why,
               float Height = 0) {
  TSymbol s(ZBarcode_Create());
  if (!s) {
    Why = "out of memory";
    return nullptr;
  }
  s->symbology = Of(T).Zint;
  // Makes libzint read the input as UTF-8, which is what the callers pass.
  s->input_mode = UNICODE_MODE;
  s->show_hrt = ShowText ? 1 : 0;
  s->scale = 0.5f;  // vectors in X-dimensions (module widths)
  // A Height of 0 leaves the choice of height to libzint.
  if (Height > 0) s->height = Height;
  // EAN-13 wants 12 digits (or 13 with a check digit it verifies): a longer text is refused
  // rather than taken as an add-on.
  if (T == bcEAN13 && Data.size() > 13) {
    Why = "EAN-13 takes 12 digits, or 13 with the check digit (got " +
          std::to_string(Data.size()) + " characters)";
    return nullptr;
  }
  if (T == bcUPCA && Data.size() > 12) {
    Why = "UPC-A takes 11 digits, or 12 with the check digit (got " +
          std::to_string(Data.size()) + " characters)";
    return nullptr;
  }
  if (Data.empty()) {
    Why = "there is no data to encode";
    return nullptr;
  }
  const int rc = ZBarcode_Encode_and_Buffer_Vector(
      s.get(), reinterpret_cast<const unsigned char*>(Data.data()), int(Data.size()), 0);
  // Codes below ZINT_ERROR are warnings, and the symbol made with them is accepted.
  if (rc >= ZINT_ERROR || !s->vector) {
    Why = s->errtxt[0] ? s->errtxt : "the data cannot be encoded";
    // libzint's texts start with "Error NNN: ".
    if (Why.rfind("Error ", 0) == 0) {
      // Keeps what follows the first colon and space, so "Error 12: bad digit" becomes "bad
      // digit".
      const size_t colon = Why.find(": ");
      if (colon != std::string::npos) Why = Why.substr(colon + 2);
    }
    return nullptr;
  }
  return s;
}

// Red sits in the lowest byte: 0x0000FF gives red 1.0 with green and blue 0.
void SetColor(cairo_t* cr, TColor c) {
  const uint32_t rgb = ColorToRGB(c);
  cairo_set_source_rgb(cr, (rgb & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0,
                       ((rgb >> 16) & 0xFF) / 255.0);
}

}  // namespace

htString BarcodeTypeName(TnzoBarcodeType T) { return Of(T).Name; }

// Runs a complete encoding and throws the symbol away. The reason is returned only on failure, so
// an accepted symbol gives an empty string.
std::string BarcodeError(TnzoBarcodeType T, const std::string& Utf8Data) {
  std::string why;
  return Encode(T, Utf8Data, false, why) ? std::string() : why;
}

// Names match in any letter case, and a name not handled here goes to the base class, whose answer
// is returned. A value that does not read raises before the member is changed.
bool TnzoBarcodeView::SetProperty(const htString& Name, const htString& Value) {
  const htString n = htUpperCase(Name);
  if (n == u"BARCODETYPE") {
    const htString v = htTrim(Value);
    for (const TSymbology& s : kSymbologies)
      if (htSameText(v, s.Name)) {
        BarcodeType = s.Type;
        return true;
      }
    htString names;
    for (const TSymbology& s : kSymbologies) names += (names.empty() ? u"" : u", ") + htString(s.Name);
    throw EConvertError(u"'" + Value + u"' is not a barcode type (" + names + u"; property " +
                        Name + u")");
  }
  if (n == u"TEXT") Text = Value;
  else if (n == u"SHOWTEXT") {
    const htString v = htLowerCase(htTrim(Value));
    if (v != u"true" && v != u"false")
      throw EConvertError(u"'" + Value + u"' is not true or false (property " + Name + u")");
    ShowText = v == u"true";
  } else if (n == u"BARCOLOR") BarColor = StrToColor(Value, Name);
  else if (n == u"EXPRESSIONDELIMITERS") ExpressionDelimiters = Value;
  else return TnzoView::SetProperty(Name, Value);
  return true;
}

// The content form loses outer spaces, so text that has them is saved as a property instead (see
// GetProperties and GetContent).
bool TnzoBarcodeView::SetContent(const htString& Value, const htString&) {
  Text = htTrim(Value);
  return true;
}

void TnzoBarcodeView::GetProperties(TnzoPropertyList& List) const {
  // Only values that differ from the member defaults in the class are listed, so a default changed
  // there must be changed here as well.
  TnzoView::GetProperties(List);
  if (BarcodeType != bcCode128) List.emplace_back(u"BarcodeType", BarcodeTypeName(BarcodeType));
  // Complements GetContent: " 123 " is written as a property, "123" as content, so a non-empty
  // text is saved in exactly one of the two ways.
  if (!Text.empty() && htTrim(Text) != Text) List.emplace_back(u"Text", Text);
  if (!ShowText) List.emplace_back(u"ShowText", u"false");
  if (BarColor != clBlack) List.emplace_back(u"BarColor", ColorToStr(BarColor));
  if (ExpressionDelimiters != u"[,]") List.emplace_back(u"ExpressionDelimiters", ExpressionDelimiters);
}

bool TnzoBarcodeView::GetContent(htString& Value) const {
  if (Text.empty() || htTrim(Text) != Text) return false;
  Value = Text;
  return true;
}

void TnzoBarcodeView::GetData() {
  if (IsDataField()) {
    Text = DataSet->GetFieldValue(DataField);
  } else if (TnzoReport* r = GetReport()) {
    // The default "[,]" splits at its first comma into "[" and "]". Without a comma there is no
    // pair to search for, and the text stays as written.
    const size_t comma = ExpressionDelimiters.find(u',');
    if (comma != htString::npos)
      Text = nzoReplaceExpressions(Text, ExpressionDelimiters.substr(0, comma),
                                   ExpressionDelimiters.substr(comma + 1), *r);
  }
  // Testing here reports the data and the reason, where Draw would only show an empty box.
  const std::string why = BarcodeError(BarcodeType, HtToUtf8(Text));
  if (!why.empty())
    throw EhtException(u"cannot encode '" + Text + u"' as " + BarcodeTypeName(BarcodeType) +
                       u": " + Utf8ToHt(why));
}

void TnzoBarcodeView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY,
                           long double OffsetX, long double OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  DrawBackground();
  std::string why;
  TSymbol s;
  // A positive width also keeps the module size below from being zero, which the height
  // calculation divides by.
  if (Width > 0 && Height > 0) s = Encode(BarcodeType, HtToUtf8(Text), ShowText, why);
  const bool matrix = Of(BarcodeType).Matrix;
  if (s && !matrix) {
    // Bars as tall as the box leaves room for at the module width its width gives, so the
    // text keeps its proportions: encode again with that height.
    const zint_vector& v = *s->vector;
    // For a 200 x 100 box and a symbol 100 wide and 60 high, of which 50 are bars, x is 2, the box
    // is 50 modules high and h is 50 + (50 - 60) = 40. Bars of 40 plus 10 for the text then fill
    // it.
    const double x = Width / v.width;
    const float h = float(s->height + (Height / x - v.height));
    // A box too flat for one module of bar keeps the first symbol, and so does a failed second
    // encoding; that symbol is then stretched to fit.
    if (h >= 1 && std::abs(h - s->height) > 0.01f) {
      std::string again;
      if (TSymbol t = Encode(BarcodeType, HtToUtf8(Text), ShowText, again, h)) s = std::move(t);
    }
  }
  if (s) {
    // Fetched anew, because the second encoding may have replaced the symbol and freed the earlier
    // vector.
    const zint_vector& v = *s->vector;
    const double bx = double(Left * ScaleX + OffsetX), by = double(Top * ScaleY + OffsetY);
    const double bw = double(Width * ScaleX), bh = double(Height * ScaleY);
    // A linear code fills the box (its bars stretch); a 2D symbol keeps its modules square,
    // as large as the box allows, in the box's middle.
    double sx = bw / v.width, sy = bh / v.height;
    double ox = bx, oy = by;
    // With a 300 x 200 box and a 25 x 25 symbol the scales are 12 and 8. Both become 8, the symbol
    // is 200 wide, and ox moves right by 50.
    if (matrix) {
      sx = sy = std::min(sx, sy);
      ox += (bw - v.width * sx) / 2;
      oy += (bh - v.height * sy) / 2;
    }
    {
      TDrawScope d(Canvas);
      cairo_t* cr = d.cr();
      cairo_rectangle(cr, bx, by, bw, bh);
      cairo_clip(cr);
      for (const zint_vector_rect* r = v.rectangles; r; r = r->next) {
        if (r->colour == 8) continue;  // white: the background shows through
        cairo_rectangle(cr, ox + r->x * sx, oy + r->y * sy, r->width * sx, r->height * sy);
      }
      // The bars form one path filled in one call, so edges shared by neighbours leave no pale
      // seams.
      SetColor(cr, BarColor);
      cairo_fill(cr);
      for (const zint_vector_hexagon* h = v.hexagons; h; h = h->next) {
        const double rad = h->diameter / 2;
        for (int k = 0; k < 6; ++k) {
          // Corners lie 60 degrees apart starting at 30, which puts one corner straight above and
          // one straight below the centre.
          const double a = M_PI / 3 * k + M_PI / 6;
          const double px = ox + (h->x + rad * std::cos(a)) * sx;
          const double py = oy + (h->y + rad * std::sin(a)) * sy;
          if (k == 0) cairo_move_to(cr, px, py);
          else cairo_line_to(cr, px, py);
        }
        cairo_close_path(cr);
      }
      cairo_fill(cr);
      for (const zint_vector_circle* c = v.circles; c; c = c->next) {
        cairo_new_sub_path(cr);
        cairo_arc(cr, ox + c->x * sx, oy + c->y * sy, c->diameter / 2 * std::min(sx, sy), 0,
                  2 * M_PI);
        // Circles are filled one by one in list order, so a white one can cut into a dark one
        // drawn before it.
        SetColor(cr, c->colour ? clWhite : BarColor);
        cairo_fill(cr);
      }
    }
    // The human-readable text where libzint places it (x its middle, y its baseline), drawn as
    // the canvas draws text (it stays text in a PDF).
    const int saved = SaveDC(Canvas.Handle());
    IntersectClipRect(Canvas.Handle(), FX, FY, FX1, FY1);
    Canvas.Brush().Style = bsClear;
    for (const zint_vector_string* t = v.strings; t; t = t->next) {
      const htString text =
          Utf8ToHt(std::string(reinterpret_cast<const char*>(t->text), size_t(std::max(0, t->length))));
      TFont& f = Canvas.Font();
      f.SetName(u"Arial");
      // By the GDI convention a negative height is the character height, and 0 would ask for a
      // default size, hence the minimum of 1.
      f.SetHeight(-std::max(1, static_cast<int>(std::lround(t->fsize * std::min(sx, sy)))));
      f.SetStyle(TFontStyles{});
      f.SetColor(BarColor);
      TTextMetric tm;
      GetTextMetrics(Canvas.Handle(), &tm);
      const int w = Canvas.TextWidth(text);
      double x = ox + t->x * sx;
      // halign 0 centres the text on x, 1 starts it there and 2 ends it there: a text 40 wide at x
      // = 100 starts at 80, 100 or 60.
      if (t->halign == 0) x -= w / 2.0;
      else if (t->halign == 2) x -= w;
      // TextOut is given the top of the text while libzint gives the baseline, so the font's
      // ascent is taken off.
      Canvas.TextOut(static_cast<int>(std::lround(x)),
                     static_cast<int>(std::lround(oy + t->y * sy)) - tm.tmAscent, text);
    }
    RestoreDC(Canvas.Handle(), saved);
  }
  if (!SkipFrame) DrawFrame();
}

void RegisterBarcodeView() {
  if (nzoObjects().Find(u"TnzoBarcode")) return;
  TnzoObjectInfo info;
  info.ClassName = u"TnzoBarcode";
  info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
    return std::make_unique<TnzoBarcodeView>(Owner);
  };
  info.Hint = u"Barcode";
  nzoObjects().RegisterObject(info);
}

}  // namespace pagivo
