// TnzoPictureView ("TnzoPicture"): a picture on a band, from a file the template names, from a
// data field (a BLOB holding the picture, or a text naming its file) or from a file name that
// bracketed expressions give per record ("photos/[Items.sku].png"). Files are read through the
// template's resource policy like every file a template names.
//
// A picture whose value is null or empty (no bytes, an empty name) is hidden: nothing is drawn,
// not even the fill or frame. A name that cannot be read or bytes that are no picture are an
// error naming the object.
#pragma once

#include <memory>
#include <string>

#include "report_engine/report_host.h"
#include "text/resource_policy.h"

namespace pagivo {

class TnzoGraphic;

// Stretch: the picture fills the box; Fit: as large as the box allows with its aspect kept,
// in the box's middle; Center: at its own size (one pixel a report unit) in the box's middle,
// cut at the box's edges.
enum TnzoPictureFit { pfStretch, pfFit, pfCenter };

class TnzoPictureView : public TnzoView {
 public:
  explicit TnzoPictureView(TnzoComponent* AOwner = nullptr);
  ~TnzoPictureView() override;
  htString ClassName() const override { return u"TnzoPictureView"; }
  htString TemplateClassName() const override { return u"TnzoPicture"; }

  htString FileName;  // may hold bracketed expressions
  TnzoPictureFit FitMode = pfFit;
  htString ExpressionDelimiters = u"[,]";

  // FileName, FitMode (Stretch, Fit, Center) and ExpressionDelimiters, then the view's own.
  bool SetProperty(const htString& Name, const htString& Value) override;
  void GetProperties(TnzoPropertyList& List) const override;
  // Reads a FileName without expressions now (an error when it cannot be read).
  void SetFileAccess(const TResourcePolicy& Policy, const htString& TemplateFile) override;
  // Prepared pages keep the picture printed as the "Picture" block.
  void DefineProperties(TnzoFiler& Filer) override;

  void GetData() override;
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
            long double OffsetY) override;
  // Whether the last GetData found no picture.
  bool Hidden() const { return FBytes.empty(); }

 private:
  std::string Read(const htString& Name) const;
  void Take(std::string Bytes, const htString& From);
  TResourcePolicy FPolicy;
  std::string FFolder;       // the template's folder, where relative names resolve
  std::string FFileBytes;    // the file FileName names, when it holds no expression
  std::string FBytes;        // the picture to draw
  std::shared_ptr<TnzoGraphic> FGraphic;
};

// Registers "TnzoPicture" with the object classes (once).
void RegisterPictureView();

}  // namespace pagivo
