/*
 * Finds, decodes and draws the picture of a report object. SetFileAccess supplies the policy and
 * folder that Read needs and loads a fixed file once; GetData then picks the source for the
 * current record and hands its bytes to Take, which keeps the bytes and the decoded graphic in
 * step. Draw works from those two and decodes only when no graphic is held, as after reading a
 * stored "Picture" block. Empty bytes mean hidden throughout.
 */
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
std::string WithoutHeader(std::string B) {
  const auto* P = reinterpret_cast<const uint8_t*>(B.data());
  // The marker alone is not enough: the little-endian size in bytes 4 to 7 must match what
  // follows. In a block of 1008 bytes, E8 03 00 00 gives 1000 and the header is cut; on a mismatch
  // the block stays whole.
  if (B.size() >= 8 && P[0] == 1 && P[1] == 0 && P[2] == 0 && P[3] == 1) {
    const uint32_t Size = uint32_t(P[4]) | uint32_t(P[5]) << 8 | uint32_t(P[6]) << 16 |
                          uint32_t(P[7]) << 24;
    if (Size == B.size() - 8) B.erase(0, 8);
  }
  return B;
}

bool HasExpression(const htString& S, const htString& Delims) {
  // The delimiters are an opening and a closing mark split by a comma; only the opening one is
  // looked for. A true result also promises GetData that the comma exists.
  const size_t Comma = Delims.find(u',');
  return Comma != htString::npos && Comma > 0 && S.find(Delims.substr(0, Comma)) != htString::npos;
}

}  // namespace

TnzoPictureView::TnzoPictureView(TnzoComponent* AOwner) : TnzoView(AOwner) {}
TnzoPictureView::~TnzoPictureView() = default;

bool TnzoPictureView::SetProperty(const htString& Name, const htString& Value) {
  const htString N = htUpperCase(Name);
  if (N == u"FILENAME") FileName = htTrim(Value);
  else if (N == u"FITMODE") {
    const htString V = htLowerCase(htTrim(Value));
    if (V == u"stretch") FitMode = pfStretch;
    else if (V == u"fit") FitMode = pfFit;
    else if (V == u"center") FitMode = pfCenter;
    else
      throw EConvertError(u"'" + Value + u"' is not Stretch, Fit or Center (property " + Name + u")");
  } else if (N == u"EXPRESSIONDELIMITERS") ExpressionDelimiters = Value;
  else return TnzoView::SetProperty(Name, Value);
  return true;
}

void TnzoPictureView::GetProperties(TnzoPropertyList& List) const {
  TnzoView::GetProperties(List);
  // Only values that differ from the header's defaults are listed, so a changed default must be
  // changed here too. As Fit is the default, FitMode has two names to write.
  if (!FileName.empty()) List.emplace_back(u"FileName", FileName);
  if (FitMode != pfFit)
    List.emplace_back(u"FitMode", FitMode == pfStretch ? u"Stretch" : u"Center");
  if (ExpressionDelimiters != u"[,]") List.emplace_back(u"ExpressionDelimiters", ExpressionDelimiters);
}

std::string TnzoPictureView::Read(const htString& Name) const {
  std::string Path = HtToUtf8(Name);
  // Folder and name are joined with nothing between them, so FFolder has to end with its
  // separator.
  if (!Path.empty() && Path[0] != '/') Path = FFolder + Path;
  std::string Bytes, Why;
  if (!FPolicy.ReadFile(Path, Bytes, Why))
    throw EhtException(u"cannot read picture file '" + Name + u"'" +
                       (Why.empty() ? htString() : u" (" + Utf8ToHt(Why) + u")"));
  return Bytes;
}

void TnzoPictureView::Take(std::string Bytes, const htString& From) {
  // The header goes before the comparison, because FBytes holds the picture without it.
  Bytes = WithoutHeader(std::move(Bytes));
  // The same picture as last time (a logo on every record) is decoded once.
  if (FGraphic && Bytes == FBytes) return;
  FGraphic.reset();
  FBytes = std::move(Bytes);
  if (FBytes.empty()) return;
  std::unique_ptr<TnzoGraphic> G;
  try {
    G = GetGraphicFormats().LoadFromBytes(FBytes);
  } catch (const Exception&) {
    G.reset();
  }
  if (!G || G->Empty()) {
    // Without this, the next record with the same bytes would be left with bytes but no graphic;
    // cleared, they are tried again and raise again.
    FBytes.clear();
    throw EhtException(From + u" is not a picture this program reads");
  }
  FGraphic = std::move(G);
}

void TnzoPictureView::SetFileAccess(const TResourcePolicy& Policy, const htString& TemplateFile) {
  FPolicy = Policy;
  FFolder = TemplateFile.empty() ? std::string() : ExtractFilePath(HtToUtf8(TemplateFile));
  // Prepared pages hold the picture itself and read no file.
  if (ComponentState().Contains(csPreparedPages)) return;
  FFileBytes.clear();
  if (!FileName.empty() && !HasExpression(FileName, ExpressionDelimiters)) {
    // Kept apart from FBytes so that GetData can offer the file for each record without reading it
    // again.
    FFileBytes = Read(FileName);
    Take(FFileBytes, u"file '" + FileName + u"'");
  }
}

void TnzoPictureView::DefineProperties(TnzoFiler& Filer) {
  // The block is written only for prepared pages that have a picture; a template stores just the
  // file name.
  const bool Prepared = ComponentState().Contains(csPreparedPages);
  Filer.DefineBinaryProperty(
      u"Picture",
      [this](TStream& S) {
        std::string B(static_cast<size_t>(S.Size()), '\0');
        if (!B.empty()) S.ReadBuffer(B.data(), int64_t(B.size()));
        // The old graphic belongs to the old bytes; Draw decodes the new ones when first needed.
        FGraphic.reset();
        FBytes = std::move(B);
      },
      [this](TStream& S) {
        if (!FBytes.empty()) S.WriteBuffer(FBytes.data(), int64_t(FBytes.size()));
      },
      Prepared && !FBytes.empty());
}

void TnzoPictureView::GetData() {
  // A data field takes precedence over FileName.
  if (IsDataField()) {
    if (DataSet->IsBlobField(DataField)) {
      TMemoryStream M;
      DataSet->AssignBlobTo(DataField, M);
      Take(M.Bytes(), u"field '" + DataField + u"'");
    } else {
      const htString Name = htTrim(DataSet->GetFieldValue(DataField));
      Take(Name.empty() ? std::string() : Read(Name), u"file '" + Name + u"'");
    }
    return;
  }
  if (HasExpression(FileName, ExpressionDelimiters)) {
    TnzoReport* R = GetReport();
    // Without a report the expressions cannot be evaluated, and the picture already held stays.
    if (!R) return;
    const size_t Comma = ExpressionDelimiters.find(u',');
    const htString Name = htTrim(nzoReplaceExpressions(
        FileName, ExpressionDelimiters.substr(0, Comma), ExpressionDelimiters.substr(Comma + 1), *R));
    Take(Name.empty() ? std::string() : Read(Name), u"file '" + Name + u"'");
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
      // Unlike Take, this does not raise: the box is still drawn with its background and frame,
      // without a picture.
      FGraphic.reset();
    }
  }
  DrawBackground();
  if (FGraphic && !FGraphic->Empty() && FDX > 0 && FDY > 0) {
    const double Pw = FGraphic->Width() * double(ScaleX), Ph = FGraphic->Height() * double(ScaleY);
    TRect Dest = Rect(FX, FY, FX1, FY1);
    if (FitMode != pfStretch) {
      double W = Pw, H = Ph;
      if (FitMode == pfFit) {
        // The smaller ratio keeps the whole picture inside: 200 x 100 in a box of 100 x 100 gives
        // 0.5, so 100 x 50, placed 25 down.
        const double K = std::min(FDX / Pw, FDY / Ph);
        W = Pw * K;
        H = Ph * K;
      }
      // With Center a larger picture gets a negative shift: 140 wide in a box of 100 starts 20 to
      // the left, and the clip below cuts both sides.
      const int X = FX + static_cast<int>(std::lround((FDX - W) / 2));
      const int Y = FY + static_cast<int>(std::lround((FDY - H) / 2));
      Dest = Rect(X, Y, X + std::max(1, int(std::lround(W))), Y + std::max(1, int(std::lround(H))));
    }
    const int Saved = SaveDC(Canvas.Handle());
    IntersectClipRect(Canvas.Handle(), FX, FY, FX1, FY1);
    FGraphic->DrawEx(Canvas, Dest, true);
    // Lifts the clip again, so that the frame is not cut at the box's edges.
    RestoreDC(Canvas.Handle(), Saved);
  }
  if (!SkipFrame) DrawFrame();
}

void RegisterPictureView() {
  if (nzoObjects().Find(u"TnzoPicture")) return;
  TnzoObjectInfo Info;
  Info.ClassName = u"TnzoPicture";
  Info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
    return std::make_unique<TnzoPictureView>(Owner);
  };
  Info.Hint = u"Picture";
  nzoObjects().RegisterObject(Info);
}

}  // namespace pagivo
