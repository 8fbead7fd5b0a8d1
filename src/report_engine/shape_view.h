// Lines and rectangles on a band: TnzoLineView ("TnzoLine") and TnzoRectangleView
// ("TnzoRectangle"), drawn as vectors.
#pragma once

#include "report_engine/report_host.h"

namespace pagivo {

// Outline properties both shapes share: LineColor (black) and LineWidth (1 report unit; 0 draws
// no outline).
struct TnzoShapePen {
  TColor Color = clBlack;
  long double Width = 1;
  // LINECOLOR and LINEWIDTH; false for another name.
  bool Set(const htString& UpperName, const htString& Name, const htString& Value);
  void Get(TnzoPropertyList& List) const;
};

// A straight line through the object's rectangle: along its top when Height is 0, down its
// left side when Width is 0, otherwise corner to corner (Direction "down": top left to bottom
// right, "up": bottom left to top right).
class TnzoLineView : public TnzoView {
 public:
  using TnzoView::TnzoView;
  htString ClassName() const override { return u"TnzoLineView"; }
  htString TemplateClassName() const override { return u"TnzoLine"; }
  TnzoShapePen Pen;
  bool Up = false;
  bool SetProperty(const htString& Name, const htString& Value) override;
  void GetProperties(TnzoPropertyList& List) const override;
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
            long double OffsetY) override;
};

// A rectangle filled with Color (none by default) and outlined with the pen, its corners
// rounded by Radius report units (0: square).
class TnzoRectangleView : public TnzoView {
 public:
  using TnzoView::TnzoView;
  htString ClassName() const override { return u"TnzoRectangleView"; }
  htString TemplateClassName() const override { return u"TnzoRectangle"; }
  TnzoShapePen Pen;
  long double Radius = 0;
  bool SetProperty(const htString& Name, const htString& Value) override;
  void GetProperties(TnzoPropertyList& List) const override;
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
            long double OffsetY) override;
};

// Registers "TnzoLine" and "TnzoRectangle" with the object classes (once).
void RegisterShapeViews();

}  // namespace pagivo
