#include "report_engine/report_host.h"

#include "common/exceptions.h"
#include "common/math.h"
#include "common/strings.h"
#include "report_engine/report_values.h"
#include "platform/canvas.h"

namespace pagivo {

// ---- filers ------------------------------------------------------------------------------

void TnzoPropertyWriter::DefineBinaryProperty(const htString& name, TStreamProc, TStreamProc writeData,
                                              bool hasData) {
  if (!hasData || !writeData) return;
  TMemoryStream m;
  writeData(m);
  FOut.Binary[name] = m.Bytes();
  FOut.Order.push_back(name);
}

void TnzoPropertyWriter::DefineProperty(const htString& name, TReadText, TWriteText writeData,
                                        bool hasData) {
  if (!hasData || !writeData) return;
  FOut.Text[name] = writeData();
  FOut.Order.push_back(name);
}

void TnzoPropertyReader::DefineBinaryProperty(const htString& name, TStreamProc readData,
                                              TStreamProc, bool) {
  auto it = FIn.Binary.find(name);
  if (it == FIn.Binary.end() || !readData) return;
  TMemoryStream m(it->second);
  readData(m);
}

void TnzoPropertyReader::DefineProperty(const htString& name, TReadText readData, TWriteText,
                                        bool) {
  auto it = FIn.Text.find(name);
  if (it == FIn.Text.end() || !readData) return;
  readData(it->second);
}

// ---- components --------------------------------------------------------------------------

TnzoComponent::TnzoComponent(TnzoComponent* AOwner) : FOwner(AOwner) {}

TnzoComponent::~TnzoComponent() = default;

void TnzoComponent::Loaded() {
  FComponentState.Exclude(csLoading);
  FComponentState.Exclude(csReading);
}

TnzoReport* TnzoReportComponent::GetReport() const {
  if (FReport) return FReport;
  for (TnzoComponent* o = Owner(); o; o = o->Owner()) {
    if (auto* r = dynamic_cast<TnzoReport*>(o)) return r;
    if (auto* rc = dynamic_cast<TnzoReportComponent*>(o); rc && rc->FReport) return rc->FReport;
  }
  return nullptr;
}

void TnzoView::BeginDraw(TCanvas& Canvas, long double ScaleX, long double ScaleY,
                         long double OffsetX, long double OffsetY) {
  FCanvas = &Canvas;
  FScaleX = ScaleX;
  FScaleY = ScaleY;
  FX = static_cast<int>(Round((Left * ScaleX + OffsetX)));
  FY = static_cast<int>(Round((Top * ScaleY + OffsetY)));
  FX1 = static_cast<int>(Round(((Left + Width) * ScaleX + OffsetX)));
  FY1 = static_cast<int>(Round(((Top + Height) * ScaleY + OffsetY)));
  FDX = FX1 - FX;
  FDY = FY1 - FY;
}

void TnzoView::DrawBackground() {
  if (!FCanvas || Color == clNone || FDX <= 0 || FDY <= 0) return;
  if (htSameText(FillType, u"ftNone") || htSameText(BrushStyle, u"bsClear")) return;
  FCanvas->Brush().Color = Color;
  FCanvas->Brush().Style = bsSolid;
  FCanvas->FillRect(Rect(FX, FY, FX1, FY1));
}

void TnzoView::DrawFrame() {
  if (!FCanvas || !Frame.Any()) return;
  const int w = Frame.Width < 1 ? 1 : Frame.Width;
  FCanvas->Brush().Color = Frame.Color;
  FCanvas->Brush().Style = bsSolid;
  if (Frame.Left) FCanvas->FillRect(Rect(FX, FY, FX + w, FY1));
  if (Frame.Right) FCanvas->FillRect(Rect(FX1 - w, FY, FX1, FY1));
  if (Frame.Top) FCanvas->FillRect(Rect(FX, FY, FX1, FY + w));
  if (Frame.Bottom) FCanvas->FillRect(Rect(FX, FY1 - w, FX1, FY1));
}

bool TnzoView::SetProperty(const htString& Name, const htString& Value) {
  auto Num = [&]() -> long double {
    double d;
    if (!TryStrToFloat(htTrim(Value), d))
      throw EConvertError(u"'" + Value + u"' is not a number (property " + Name + u")");
    return d;
  };
  auto Bool = [&]() {
    const htString v = htLowerCase(htTrim(Value));
    if (v == u"true" || v == u"1" || v == u"yes") return true;
    if (v == u"false" || v == u"0" || v == u"no") return false;
    throw EConvertError(u"'" + Value + u"' is not true or false (property " + Name + u")");
  };
  const htString n = htUpperCase(Name);
  if (n == u"LEFT") Left = Num();
  else if (n == u"TOP") Top = Num();
  else if (n == u"WIDTH") Width = Num();
  else if (n == u"HEIGHT") Height = Num();
  else if (n == u"COLOR") Color = StrToColor(Value, Name);
  else if (n == u"FRAME") {
    // "all", "none", or sides among left, top, right, bottom separated by commas.
    Frame.Left = Frame.Top = Frame.Right = Frame.Bottom = false;
    htString v = htLowerCase(Value);
    size_t p = 0;
    while (p <= v.size()) {
      size_t q = v.find(u',', p);
      htString side = htTrim(v.substr(p, q == htString::npos ? htString::npos : q - p));
      if (side == u"all") Frame.Left = Frame.Top = Frame.Right = Frame.Bottom = true;
      else if (side == u"left") Frame.Left = true;
      else if (side == u"top") Frame.Top = true;
      else if (side == u"right") Frame.Right = true;
      else if (side == u"bottom") Frame.Bottom = true;
      else if (!side.empty() && side != u"none")
        throw EConvertError(u"'" + side + u"' is not a frame side (property " + Name + u")");
      if (q == htString::npos) break;
      p = q + 1;
    }
  } else if (n == u"FRAMECOLOR") Frame.Color = StrToColor(Value, Name);
  else if (n == u"FRAMEWIDTH") Frame.Width = static_cast<int>(Num());
  else if (n == u"SKIPFRAME") SkipFrame = Bool();
  else if (n == u"DATASET" || n == u"DATASETNAME") DataSetName = htTrim(Value);
  else if (n == u"FILL") Color = StrToColor(Value, Name);
  else if (n == u"FILLTYPE" || n == u"BRUSHSTYLE") {
    // ftSolid/ftNone and bsSolid/bsClear: whether the fill is painted.
    const htString v = htLowerCase(htTrim(Value));
    const bool fill = n == u"FILLTYPE";
    if (v != (fill ? u"ftsolid" : u"bssolid") && v != (fill ? u"ftnone" : u"bsclear"))
      throw EConvertError(u"'" + Value + u"' is not " + (fill ? u"ftSolid or ftNone" : u"bsSolid or bsClear") +
                          u" (property " + Name + u")");
    (fill ? FillType : BrushStyle) = htTrim(Value);
  }
  else if (n == u"DATAFIELD") DataField = htTrim(Value);
  else if (n == u"CURSOR") Cursor = Value;
  else if (n == u"TAGSTR") TagStr = Value;
  else if (n == u"URL") URL = Value;
  else if (n == u"STYLE") Style = Value;
  else return false;
  return true;
}

void TnzoView::GetProperties(TnzoPropertyList& List) const {
  auto Num = [&](const char16_t* Name, long double V) {
    if (V != 0) List.emplace_back(Name, FloatToText(V));
  };
  auto Text = [&](const char16_t* Name, const htString& V) {
    if (!V.empty()) List.emplace_back(Name, V);
  };
  Num(u"Left", Left);
  Num(u"Top", Top);
  Num(u"Width", Width);
  Num(u"Height", Height);
  if (Color != clNone) List.emplace_back(u"Color", ColorToStr(Color));
  if (Frame.Any()) {
    htString f;
    if (Frame.Left && Frame.Top && Frame.Right && Frame.Bottom) {
      f = u"all";
    } else {
      for (auto [on, side] : {std::pair{Frame.Left, u"left"}, std::pair{Frame.Top, u"top"},
                              std::pair{Frame.Right, u"right"}, std::pair{Frame.Bottom, u"bottom"}})
        if (on) f += (f.empty() ? u"" : u",") + htString(side);
    }
    List.emplace_back(u"Frame", f);
  }
  if (Frame.Color != clBlack) List.emplace_back(u"FrameColor", ColorToStr(Frame.Color));
  if (Frame.Width != 1) List.emplace_back(u"FrameWidth", IntToStr(int64_t(Frame.Width)));
  if (SkipFrame) List.emplace_back(u"SkipFrame", u"true");
  Text(u"FillType", FillType);
  Text(u"DataSet", DataSetName);
  Text(u"DataField", DataField);
  Text(u"Cursor", Cursor);
  Text(u"TagStr", TagStr);
  Text(u"URL", URL);
  Text(u"Style", Style);
}

bool TnzoStretcheable::HasNextDataPart(long double aFreeSpace) {
  FPartDone += Height - aFreeSpace;
  return FPartDone < FPartNeeded;
}

// ---- data sets ---------------------------------------------------------------------------

void TnzoMemoryDataSet::SetField(const htString& Field, const std::string& bytesOrUtf8,
                                 TnzoFieldKind kind) {
  FFields[htUpperCase(Field)] = TField{bytesOrUtf8, kind};
}

const TnzoMemoryDataSet::TField* TnzoMemoryDataSet::Find(const htString& Field) const {
  auto it = FFields.find(htUpperCase(Field));
  return it == FFields.end() ? nullptr : &it->second;
}

bool TnzoMemoryDataSet::HasField(const htString& Field) const { return Find(Field) != nullptr; }

bool TnzoMemoryDataSet::IsBlobField(const htString& Field) const {
  const TField* f = Find(Field);
  return f && f->Kind != fkText;
}

bool TnzoMemoryDataSet::IsMemoField(const htString& Field) const {
  const TField* f = Find(Field);
  return f && f->Kind == fkMemo;
}

bool TnzoMemoryDataSet::IsWideMemoField(const htString& Field) const {
  const TField* f = Find(Field);
  return f && f->Kind == fkWideMemo;
}

void TnzoMemoryDataSet::AssignBlobTo(const htString& Field, TStream& Stream) {
  if (const TField* f = Find(Field); f && !f->Bytes.empty())
    Stream.WriteBuffer(f->Bytes.data(), static_cast<int64_t>(f->Bytes.size()));
}

htString TnzoMemoryDataSet::GetBlobText(const htString& Field) {
  const TField* f = Find(Field);
  return f ? Utf8ToHt(f->Bytes) : htString();
}

htString TnzoMemoryDataSet::GetFieldValue(const htString& Field) {
  const TField* f = Find(Field);
  return f ? Utf8ToHt(f->Bytes) : htString();
}

// ---- the report --------------------------------------------------------------------------

TnzoDataSet* TnzoReport::FindDataSet(const htString& Name) const {
  for (TnzoDataSet* ds : FDataSets)
    if (ds && htSameText(ds->Name, Name)) return ds;
  return nullptr;
}

bool TnzoReport::GetDatasetAndField(const htString& Expr, TnzoDataSet*& DataSet,
                                    htString& Field) {
  DataSet = nullptr;
  Field.clear();
  const htString e = htTrim(Expr);
  const size_t dot = e.find('.');
  if (dot == htString::npos || dot == 0) return false;
  TnzoDataSet* ds = FindDataSet(htTrim(e.substr(0, dot)));
  if (!ds) return false;
  htString f = htTrim(e.substr(dot + 1));
  if (f.size() >= 2 && f.front() == '"' && f.back() == '"') f = f.substr(1, f.size() - 2);
  if (f.empty() || !ds->HasField(f)) return false;
  DataSet = ds;
  Field = f;
  return true;
}

htString TnzoReport::Calc(const htString& Expr) {
  if (OnCalc) return OnCalc(Expr);
  TnzoDataSet* ds;
  htString field;
  if (GetDatasetAndField(Expr, ds, field)) return ds->GetFieldValue(field);
  throw EhtException(u"Unknown expression: " + Expr);
}

htString TnzoReport::CalcHtml(const htString& Expr) {
  if (OnCalcHtml) return OnCalcHtml(Expr);
  return HtmlEscape(Calc(Expr));
}

// ---- printers ----------------------------------------------------------------------------

TnzoPrinters& nzoPrinters() {
  static TnzoPrinters printers;
  return printers;
}

}  // namespace pagivo
