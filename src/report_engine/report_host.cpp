/*
 * Holds the working parts of a report: a store for properties a component defines itself, the
 * geometry and painting of views, a data set held in memory, and the lookup of expressions. A view
 * takes its settings as text through SetProperty and hands them back through GetProperties.
 * BeginDraw has to run before DrawBackground and DrawFrame, because both paint on the canvas and
 * pixel rectangle it stores. Calc leaves an expression to the OnCalc handler when there is one and
 * otherwise reads it as a data set field found by name.
 */
#include "report_engine/report_host.h"

#include "common/exceptions.h"
#include "common/math.h"
#include "common/strings.h"
#include "report_engine/report_values.h"
#include "platform/canvas.h"

namespace pagivo {

// ---- filers ------------------------------------------------------------------------------

void TnzoPropertyWriter::DefineBinaryProperty(const htString& Name, TStreamProc, TStreamProc WriteData,
                                              bool HasData) {
  // Without data nothing is stored, not even an empty entry, so the reader finds no such name and
  // leaves its component as it was.
  if (!HasData || !WriteData) return;
  TMemoryStream M;
  WriteData(M);
  FOut.Binary[Name] = M.Bytes();
  // Order takes binary and text names alike, which keeps the sequence of definition across the two
  // stores.
  FOut.Order.push_back(Name);
}

void TnzoPropertyWriter::DefineProperty(const htString& Name, TReadText, TWriteText WriteData,
                                        bool HasData) {
  if (!HasData || !WriteData) return;
  FOut.Text[Name] = WriteData();
  FOut.Order.push_back(Name);
}

void TnzoPropertyReader::DefineBinaryProperty(const htString& Name, TStreamProc ReadData,
                                              TStreamProc, bool) {
  // A property that was not stored is no error: ReadData is not called and the component keeps its
  // current value.
  auto It = FIn.Binary.find(Name);
  if (It == FIn.Binary.end() || !ReadData) return;
  TMemoryStream M(It->second);
  ReadData(M);
}

void TnzoPropertyReader::DefineProperty(const htString& Name, TReadText ReadData, TWriteText,
                                        bool) {
  auto It = FIn.Text.find(Name);
  if (It == FIn.Text.end() || !ReadData) return;
  ReadData(It->second);
}

// ---- components --------------------------------------------------------------------------

TnzoComponent::TnzoComponent(TnzoComponent* AOwner) : FOwner(AOwner) {}

TnzoComponent::~TnzoComponent() = default;

void TnzoComponent::Loaded() {
  FComponentState.Exclude(csLoading);
  FComponentState.Exclude(csReading);
}

// The component's own FReport wins; otherwise the nearest owner decides that is a report or has
// FReport set. Owners without one are passed over, and the result is nullptr when the chain ends,
// so callers must check it.
TnzoReport* TnzoReportComponent::GetReport() const {
  if (FReport) return FReport;
  for (TnzoComponent* O = Owner(); O; O = O->Owner()) {
    if (auto* R = dynamic_cast<TnzoReport*>(O)) return R;
    if (auto* Rc = dynamic_cast<TnzoReportComponent*>(O); Rc && Rc->FReport) return Rc->FReport;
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
  // The far edges are rounded by themselves instead of rounding the size, so views that touch in
  // the layout share a pixel edge. With scale 1, offset 0, Left 10.4 and Width 10.4, FX is 10, FX1
  // is 21 and FDX is 11; a neighbour starting at 20.8 also gets 21.
  FX1 = static_cast<int>(Round(((Left + Width) * ScaleX + OffsetX)));
  FY1 = static_cast<int>(Round(((Top + Height) * ScaleY + OffsetY)));
  FDX = FX1 - FX;
  FDY = FY1 - FY;
}

void TnzoView::DrawBackground() {
  if (!FCanvas || Color == clNone || FDX <= 0 || FDY <= 0) return;
  // Either property alone turns the fill off; an empty value in both leaves it on.
  if (htSameText(FillType, u"ftNone") || htSameText(BrushStyle, u"bsClear")) return;
  FCanvas->Brush().Color = Color;
  FCanvas->Brush().Style = bsSolid;
  FCanvas->FillRect(Rect(FX, FY, FX1, FY1));
}

// Sides are painted as filled bars inside the view's rectangle, so a frame does not enlarge the
// view. With W 2 and FX1 100 the right bar runs from 98 to 100. Widths below 1 are drawn as 1.
void TnzoView::DrawFrame() {
  if (!FCanvas || !Frame.Any()) return;
  const int W = Frame.Width < 1 ? 1 : Frame.Width;
  FCanvas->Brush().Color = Frame.Color;
  FCanvas->Brush().Style = bsSolid;
  if (Frame.Left) FCanvas->FillRect(Rect(FX, FY, FX + W, FY1));
  if (Frame.Right) FCanvas->FillRect(Rect(FX1 - W, FY, FX1, FY1));
  if (Frame.Top) FCanvas->FillRect(Rect(FX, FY, FX1, FY + W));
  if (Frame.Bottom) FCanvas->FillRect(Rect(FX, FY1 - W, FX1, FY1));
}

// Letter case in Name is ignored. False means the name is unknown here, while a number, boolean,
// frame side or fill word that can't be read raises EConvertError.
bool TnzoView::SetProperty(const htString& Name, const htString& Value) {
  auto Num = [&]() -> long double {
    double D;
    if (!TryStrToFloat(htTrim(Value), D))
      throw EConvertError(u"'" + Value + u"' is not a number (property " + Name + u")");
    return D;
  };
  auto Bool = [&]() {
    const htString V = htLowerCase(htTrim(Value));
    if (V == u"true" || V == u"1" || V == u"yes") return true;
    if (V == u"false" || V == u"0" || V == u"no") return false;
    throw EConvertError(u"'" + Value + u"' is not true or false (property " + Name + u")");
  };
  const htString N = htUpperCase(Name);
  if (N == u"LEFT") Left = Num();
  else if (N == u"TOP") Top = Num();
  else if (N == u"WIDTH") Width = Num();
  else if (N == u"HEIGHT") Height = Num();
  else if (N == u"COLOR") Color = StrToColor(Value, Name);
  else if (N == u"FRAME") {
    // "all", "none", or sides among left, top, right, bottom separated by commas.
    Frame.Left = Frame.Top = Frame.Right = Frame.Bottom = false;
    htString V = htLowerCase(Value);
    size_t P = 0;
    // "left,top" gives "left" from 0 to the comma at 4, then P is 5, no comma follows and the
    // rest, "top", is the last side. P may equal the length after a trailing comma; the piece is
    // then empty and adds nothing.
    while (P <= V.size()) {
      size_t Q = V.find(u',', P);
      htString Side = htTrim(V.substr(P, Q == htString::npos ? htString::npos : Q - P));
      if (Side == u"all") Frame.Left = Frame.Top = Frame.Right = Frame.Bottom = true;
      else if (Side == u"left") Frame.Left = true;
      else if (Side == u"top") Frame.Top = true;
      else if (Side == u"right") Frame.Right = true;
      else if (Side == u"bottom") Frame.Bottom = true;
      else if (!Side.empty() && Side != u"none")
        throw EConvertError(u"'" + Side + u"' is not a frame side (property " + Name + u")");
      if (Q == htString::npos) break;
      P = Q + 1;
    }
  } else if (N == u"FRAMECOLOR") Frame.Color = StrToColor(Value, Name);
  else if (N == u"FRAMEWIDTH") Frame.Width = static_cast<int>(Num());
  else if (N == u"SKIPFRAME") SkipFrame = Bool();
  else if (N == u"DATASET" || N == u"DATASETNAME") DataSetName = htTrim(Value);
  else if (N == u"FILL") Color = StrToColor(Value, Name);
  else if (N == u"FILLTYPE" || N == u"BRUSHSTYLE") {
    // ftSolid/ftNone and bsSolid/bsClear: whether the fill is painted.
    const htString V = htLowerCase(htTrim(Value));
    // One branch serves both properties, but each accepts just its own pair of words. The text is
    // stored in the case given, which DrawBackground allows for by ignoring case.
    const bool Fill = N == u"FILLTYPE";
    if (V != (Fill ? u"ftsolid" : u"bssolid") && V != (Fill ? u"ftnone" : u"bsclear"))
      throw EConvertError(u"'" + Value + u"' is not " + (Fill ? u"ftSolid or ftNone" : u"bsSolid or bsClear") +
                          u" (property " + Name + u")");
    (Fill ? FillType : BrushStyle) = htTrim(Value);
  }
  else if (N == u"DATAFIELD") DataField = htTrim(Value);
  else if (N == u"CURSOR") Cursor = Value;
  else if (N == u"TAGSTR") TagStr = Value;
  else if (N == u"URL") URL = Value;
  else if (N == u"STYLE") Style = Value;
  else return false;
  return true;
}

// Leaves out values equal to the defaults tested here, such as zero positions, a clNone colour and
// a frame width of 1, so a missing entry means the default.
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
    htString F;
    // Writes the form SetProperty parses: four sides become "all", left and bottom become
    // "left,bottom".
    if (Frame.Left && Frame.Top && Frame.Right && Frame.Bottom) {
      F = u"all";
    } else {
      for (auto [on, side] : {std::pair{Frame.Left, u"left"}, std::pair{Frame.Top, u"top"},
                              std::pair{Frame.Right, u"right"}, std::pair{Frame.Bottom, u"bottom"}})
        if (on) F += (F.empty() ? u"" : u",") + htString(side);
    }
    List.emplace_back(u"Frame", F);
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

bool TnzoStretcheable::HasNextDataPart(long double AFreeSpace) {
  // Adds what the part just printed used up, so each call moves FPartDone on and must be made once
  // per part. With FPartNeeded 250, Height 100 and no free space, the sums 100, 200 and 300 give
  // true, true and false.
  FPartDone += Height - AFreeSpace;
  return FPartDone < FPartNeeded;
}

// ---- data sets ---------------------------------------------------------------------------

void TnzoMemoryDataSet::SetField(const htString& Field, const std::string& BytesOrUtf8,
                                 TnzoFieldKind Kind) {
  // Keys are upper-cased here and in Find, which makes field names case-insensitive; setting a
  // field again replaces its bytes and kind.
  FFields[htUpperCase(Field)] = TField{BytesOrUtf8, Kind};
}

const TnzoMemoryDataSet::TField* TnzoMemoryDataSet::Find(const htString& Field) const {
  auto It = FFields.find(htUpperCase(Field));
  return It == FFields.end() ? nullptr : &It->second;
}

bool TnzoMemoryDataSet::HasField(const htString& Field) const { return Find(Field) != nullptr; }

bool TnzoMemoryDataSet::IsBlobField(const htString& Field) const {
  const TField* F = Find(Field);
  // Anything but plain text counts as a blob, so both memo kinds do too.
  return F && F->Kind != fkText;
}

bool TnzoMemoryDataSet::IsMemoField(const htString& Field) const {
  const TField* F = Find(Field);
  return F && F->Kind == fkMemo;
}

bool TnzoMemoryDataSet::IsWideMemoField(const htString& Field) const {
  const TField* F = Find(Field);
  return F && F->Kind == fkWideMemo;
}

void TnzoMemoryDataSet::AssignBlobTo(const htString& Field, TStream& Stream) {
  // Writes the stored bytes undecoded, unlike GetBlobText; a missing or empty field leaves the
  // stream untouched.
  if (const TField* F = Find(Field); F && !F->Bytes.empty())
    Stream.WriteBuffer(F->Bytes.data(), static_cast<int64_t>(F->Bytes.size()));
}

htString TnzoMemoryDataSet::GetBlobText(const htString& Field) {
  const TField* F = Find(Field);
  return F ? Utf8ToHt(F->Bytes) : htString();
}

htString TnzoMemoryDataSet::GetFieldValue(const htString& Field) {
  const TField* F = Find(Field);
  // A missing field reads as empty text, just like an empty one; HasField tells them apart.
  return F ? Utf8ToHt(F->Bytes) : htString();
}

// ---- the report --------------------------------------------------------------------------

TnzoDataSet* TnzoReport::FindDataSet(const htString& Name) const {
  // Null entries are skipped, and the first data set wins when names repeat.
  for (TnzoDataSet* Ds : FDataSets)
    if (Ds && htSameText(Ds->Name, Name)) return Ds;
  return nullptr;
}

bool TnzoReport::GetDatasetAndField(const htString& Expr, TnzoDataSet*& DataSet,
                                    htString& Field) {
  // Cleared before the checks, so a false result leaves a null data set and an empty field name.
  DataSet = nullptr;
  Field.clear();
  const htString E = htTrim(Expr);
  // The first dot splits the text, so a field name may contain dots but a data set name may not:
  // Orders."Unit.Price" gives Orders and Unit.Price.
  const size_t Dot = E.find('.');
  if (Dot == htString::npos || Dot == 0) return false;
  TnzoDataSet* Ds = FindDataSet(htTrim(E.substr(0, Dot)));
  if (!Ds) return false;
  htString F = htTrim(E.substr(Dot + 1));
  // A lone quote is both front and back; the length test keeps it from passing as a pair.
  if (F.size() >= 2 && F.front() == '"' && F.back() == '"') F = F.substr(1, F.size() - 2);
  if (F.empty() || !Ds->HasField(F)) return false;
  DataSet = Ds;
  Field = F;
  return true;
}

htString TnzoReport::Calc(const htString& Expr) {
  // The handler's answer is final: the field lookup below is not tried after it.
  if (OnCalc) return OnCalc(Expr);
  TnzoDataSet* Ds;
  htString Field;
  if (GetDatasetAndField(Expr, Ds, Field)) return Ds->GetFieldValue(Field);
  throw EhtException(u"Unknown expression: " + Expr);
}

htString TnzoReport::CalcHtml(const htString& Expr) {
  // The handler's result is returned as it is, so escaping is its own task; without it the whole
  // result of Calc is escaped and markup in it shows as text.
  if (OnCalcHtml) return OnCalcHtml(Expr);
  return HtmlEscape(Calc(Expr));
}

// ---- printers ----------------------------------------------------------------------------

TnzoPrinters& nzoPrinters() {
  // Created on the first call and shared by later callers, so a change made through the reference
  // is seen by them.
  static TnzoPrinters Printers;
  return Printers;
}

}  // namespace pagivo
