#include "report_engine/picture_view.h"

#include <algorithm>
#include <cmath>

#include "common/exceptions.h"
#include "common/streams.h"
#include "common/strings.h"
#include "host/picture_formats.h"
#include "platform/canvas.h"
#include "report_engine/registries.h"
#include "report_engine/text_view.h"

namespace pagivo {

namespace {

// The picture without the 8-byte graphic header some databases store before it.
std::string WithoutHeader(std::string b) {
  const auto* p = reinterpret_cast<const uint8_t*>(b.data());
  if (b.size() >= 8 && p[0] == 1 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
    const uint32_t size = uint32_t(p[4]) | uint32_t(p[5]) << 8 | uint32_t(p[6]) << 16 |
                          uint32_t(p[7]) << 24;
    if (size == b.size() - 8) b.erase(0, 8);
  }
  return b;
}

bool HasExpression(const htString& S, const htString& Delims) {
  const size_t comma = Delims.find(u',');
  return comma != htString::npos && comma > 0 && S.find(Delims.substr(0, comma)) != htString::npos;
}

}  // namespace

TnzoPictureView::TnzoPictureView(TnzoComponent* AOwner) : TnzoView(AOwner) {}
TnzoPictureView::~TnzoPictureView() = default;

bool TnzoPictureView::SetProperty(const htString& Name, const htString& Value) {
  const htString n = htUpperCase(Name);
  if (n == u"FILENAME") FileName = htTrim(Value);
  else if (n == u"FITMODE") {
    const htString v = htLowerCase(htTrim(Value));
    if (v == u"stretch") FitMode = pfStretch;
    else if (v == u"fit") FitMode = pfFit;
    else if (v == u"center") FitMode = pfCenter;
    else
      throw EConvertError(u"'" + Value + u"' is not Stretch, Fit or Center (property " + Name + u")");
  } else if (n == u"EXPRESSIONDELIMITERS") ExpressionDelimiters = Value;
  else return TnzoView::SetProperty(Name, Value);
  return true;
}

void TnzoPictureView::GetProperties(TnzoPropertyList& List) const {
  TnzoView::GetProperties(List);
  if (!FileName.empty()) List.emplace_back(u"FileName", FileName);
  if (FitMode != pfFit)
    List.emplace_back(u"FitMode", FitMode == pfStretch ? u"Stretch" : u"Center");
  if (ExpressionDelimiters != u"[,]") List.emplace_back(u"ExpressionDelimiters", ExpressionDelimiters);
}

std::string TnzoPictureView::Read(const htString& Name) const {
  std::string path = HtToUtf8(Name);
  if (!path.empty() && path[0] != '/') path = FFolder + path;
  std::string bytes, why;
  if (!FPolicy.ReadFile(path, bytes, why))
    throw EhtException(u"cannot read picture file '" + Name + u"'" +
                       (why.empty() ? htString() : u" (" + Utf8ToHt(why) + u")"));
  return bytes;
}

void TnzoPictureView::Take(std::string Bytes, const htString& From) {
  Bytes = WithoutHeader(std::move(Bytes));
  // The same picture as last time (a logo on every record) is decoded once.
  if (FGraphic && Bytes == FBytes) return;
  FGraphic.reset();
  FBytes = std::move(Bytes);
  if (FBytes.empty()) return;
  std::unique_ptr<TnzoGraphic> g;
  try {
    g = GetGraphicFormats().LoadFromBytes(FBytes);
  } catch (const Exception&) {
    g.reset();
  }
  if (!g || g->Empty()) {
    FBytes.clear();
    throw EhtException(From + u" is not a picture this program reads");
  }
  FGraphic = std::move(g);
}

void TnzoPictureView::SetFileAccess(const TResourcePolicy& Policy, const htString& TemplateFile) {
  FPolicy = Policy;
  FFolder = TemplateFile.empty() ? std::string() : ExtractFilePath(HtToUtf8(TemplateFile));
  // Prepared pages hold the picture itself and read no file.
  if (ComponentState().Contains(csPreparedPages)) return;
  FFileBytes.clear();
  if (!FileName.empty() && !HasExpression(FileName, ExpressionDelimiters)) {
    FFileBytes = Read(FileName);
    Take(FFileBytes, u"file '" + FileName + u"'");
  }
}

void TnzoPictureView::DefineProperties(TnzoFiler& Filer) {
  const bool prepared = ComponentState().Contains(csPreparedPages);
  Filer.DefineBinaryProperty(
      u"Picture",
      [this](TStream& S) {
        std::string b(static_cast<size_t>(S.Size()), '\0');
        if (!b.empty()) S.ReadBuffer(b.data(), int64_t(b.size()));
        FGraphic.reset();
        FBytes = std::move(b);
      },
      [this](TStream& S) {
        if (!FBytes.empty()) S.WriteBuffer(FBytes.data(), int64_t(FBytes.size()));
      },
      prepared && !FBytes.empty());
}

void TnzoPictureView::GetData() {
  if (IsDataField()) {
    if (DataSet->IsBlobField(DataField)) {
      TMemoryStream m;
      DataSet->AssignBlobTo(DataField, m);
      Take(m.Bytes(), u"field '" + DataField + u"'");
    } else {
      const htString name = htTrim(DataSet->GetFieldValue(DataField));
      Take(name.empty() ? std::string() : Read(name), u"file '" + name + u"'");
    }
    return;
  }
  if (HasExpression(FileName, ExpressionDelimiters)) {
    TnzoReport* r = GetReport();
    if (!r) return;
    const size_t comma = ExpressionDelimiters.find(u',');
    const htString name = htTrim(nzoReplaceExpressions(
        FileName, ExpressionDelimiters.substr(0, comma), ExpressionDelimiters.substr(comma + 1), *r));
    Take(name.empty() ? std::string() : Read(name), u"file '" + name + u"'");
    return;
  }
  Take(FFileBytes, u"file '" + FileName + u"'");
}

void TnzoPictureView::Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY,
                           long double OffsetX, long double OffsetY) {
  BeginDraw(Canvas, ScaleX, ScaleY, OffsetX, OffsetY);
  if (FBytes.empty()) return;  // hidden
  if (!FGraphic) {
    try {
      FGraphic = GetGraphicFormats().LoadFromBytes(FBytes);
    } catch (const Exception&) {
      FGraphic.reset();
    }
  }
  DrawBackground();
  if (FGraphic && !FGraphic->Empty() && FDX > 0 && FDY > 0) {
    const double pw = FGraphic->Width() * double(ScaleX), ph = FGraphic->Height() * double(ScaleY);
    TRect dest = Rect(FX, FY, FX1, FY1);
    if (FitMode != pfStretch) {
      double w = pw, h = ph;
      if (FitMode == pfFit) {
        const double k = std::min(FDX / pw, FDY / ph);
        w = pw * k;
        h = ph * k;
      }
      const int x = FX + static_cast<int>(std::lround((FDX - w) / 2));
      const int y = FY + static_cast<int>(std::lround((FDY - h) / 2));
      dest = Rect(x, y, x + std::max(1, int(std::lround(w))), y + std::max(1, int(std::lround(h))));
    }
    const int saved = SaveDC(Canvas.Handle());
    IntersectClipRect(Canvas.Handle(), FX, FY, FX1, FY1);
    FGraphic->DrawEx(Canvas, dest, true);
    RestoreDC(Canvas.Handle(), saved);
  }
  if (!SkipFrame) DrawFrame();
}

void RegisterPictureView() {
  if (nzoObjects().Find(u"TnzoPicture")) return;
  TnzoObjectInfo info;
  info.ClassName = u"TnzoPicture";
  info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
    return std::make_unique<TnzoPictureView>(Owner);
  };
  info.Hint = u"Picture";
  nzoObjects().RegisterObject(info);
}

}  // namespace pagivo
