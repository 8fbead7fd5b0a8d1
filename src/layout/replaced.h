// Replaced objects: images and other objects with an intrinsic size that sit in a text section
// as one placeholder character (or serve as block backgrounds and list markers), sized from
// their attributes and style, spaced, framed, aligned or floated.
//
// TnzoHtSizeableObj holds what every such object needs (alternative text, requested and
// computed size, spacing, border); TnzoFrHtImageObj adds the image: finding it through the
// document, the displayed size, the placeholder box with alternative text while the image is
// missing or not shown, and painting.
#pragma once

#include <memory>

#include "common/types.h"
#include "layout/replaced_base.h"
#include "resources/images.h"
#include "style/property_index.h"

namespace pagivo {

class TnzoHtAttributeList;
class TnzoHtProperties;
class TnzoHtFontObj;
class TDocumentServices;

// The largest hspace and vspace an attribute gives.
constexpr int MaxAttributeSpace = 40;
// The largest border width the border attribute gives.
constexpr int MaxAttributeBorder = 10;

class TnzoHtSizeableObj : public TnzoHtFloatingObj {
 public:
  // Reads align, height, width, hspace and vspace from L (either may be nullptr).
  TnzoHtSizeableObj(TnzoHtCellBasic* Parent, int Position, const TnzoHtAttributeList* L,
                    const TnzoHtProperties* Prop);
  // A copy for a copy of the document.
  TnzoHtSizeableObj(TnzoHtCellBasic* Parent, const TnzoHtSizeableObj& Source);
  ~TnzoHtSizeableObj() override;

  // Spacing, size, alignment and floating from the element's style (the properties the
  // object was made with when Prop is nullptr).
  void ProcessProperties(const TnzoHtProperties* Prop);
  // The alternative text without trailing line breaks.
  void SetAlt(int CodePage, const htString& Value);
  const htString& Alt() const { return FAlt; }
  // The displayed size for the available area and the picture's natural size.
  void CalcSize(int AvailableWidth, int AvailableHeight, int NaturalWidth, int NaturalHeight,
                bool SetClientSizeKnown);

  void DrawLogicInline(TCanvas* Canvas, TnzoHtFontObj* FO, int AvailableWidth,
                       int AvailableHeight) override {}
  // Records where the object goes (unless the document is a copy).
  void DrawInline(TCanvas* Canvas, int X, int Y, int YBaseline, TnzoHtFontObj* FO) override;

  // The frame round the object and the padding inside it, both part of its spacing: the CSS
  // border when the style gives one, else the border attribute's width on every side; the
  // style's padding (percentages of a 200-pixel base, as margins).
  void UpdateFrame();
  // The style's border as an inline box converts it (colours, styles and widths); false when
  // the style gives no border.
  bool CssBorder(ThtMarginArray& M) const;

  htString FAlt;
  bool ClientSizeKnown = false;
  int SpecWidth = -1, SpecHeight = -1;  // pixels, or percent with PercentWidth/-Height
  htString Title;
  bool NoBorder = false;
  int BorderWidth = 0;
  ThtMarginArray MargArray{};
  // The frame's widths (left, top, right, bottom), included in HSpaceL ... VSpaceB.
  int FrameL = 0, FrameT = 0, FrameR = 0, FrameB = 0;
  // The padding between the object and its frame, also included in the spacing.
  int PadL = 0, PadT = 0, PadR = 0, PadB = 0;
  // The object's box at (X, Y) widened by its padding: what the frame goes round (edges cut
  // to the integer range).
  TRect PaddingBox(int X, int Y) const;

 protected:
  // An object without attributes or properties at position 0 (backgrounds, list markers).
  explicit TnzoHtSizeableObj(TnzoHtCellBasic* Parent);
  // Registers the object under a name in the document's id list (masters only).
  void RegisterName(const htString& Name);
  // Whether a min or max size of the style is a percentage (the size then depends on the
  // container and is never final).
  bool MinMaxInPercent() const;

 private:
  htString FRegisteredName;
};

class TnzoFrHtImageObj : public TnzoHtSizeableObj {
 public:
  // The img element: alt, border, ismap, name, src, title and usemap from L.
  TnzoFrHtImageObj(TnzoHtCellBasic* Parent, int Position, const TnzoHtAttributeList* L,
                   const TnzoHtProperties* Prop);
  TnzoFrHtImageObj(TnzoHtCellBasic* Parent, const TnzoFrHtImageObj& Source);
  // An image without attributes, for backgrounds and list markers.
  static std::unique_ptr<TnzoFrHtImageObj> SimpleCreate(TnzoHtCellBasic* Parent,
                                                        const htString& AnURL);

  std::unique_ptr<TnzoHtFloatingObj> Clone(TnzoHtCellBasic* Parent) const override;
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;

  // Finds the image the first time (images shown) and computes the displayed size.
  void DrawLogicInline(TCanvas* Canvas, TnzoHtFontObj* FO, int AvailableWidth,
                       int AvailableHeight) override;
  // Paints the image, or the placeholder box with its alternative text, in a line whose top
  // is Y and baseline YBaseline (document coordinates).
  void DrawInline(TCanvas* Canvas, int X, int Y, int YBaseline, TnzoHtFontObj* FO) override;
  // Paints one image at (X, Y): placeholders at their own size, real images at the computed
  // size; printing for a copy of the document. Failures are ignored.
  void DoDraw(TCanvas* Canvas, int X, int Y, TnzoHtImage* AImage);

  // The image's graphic; nullptr without an image or for the error image.
  TGraphic* GetGraphic() const;
  TGraphic* Graphic() const { return GetGraphic(); }
  TnzoHtImage* Image() const { return FImage; }
  // A later image for a missing one (the viewer delivers it); the size is computed again.
  void SetImage(TnzoHtImage* AImage);
  const htString& Source() const { return FSource; }
  // The image is the placeholder or the error image.
  bool IsPlaceholder() const;

  htString FSource;
  TnzoHtImage* FImage = nullptr;    // not owned: the cache's, or a shared built-in image
  TnzoHtImage* OrigImage = nullptr;  // what the document delivered
  ThtImageTransparency Transparent = itrNone;
  int AltHeight = 0, AltWidth = 0;
  int ObjHeight = 0, ObjWidth = 0;
  bool IsMap = false, UseMap = false;
  htString MapName;
  bool Swapped = false;
  bool Missing = false;

 private:
  explicit TnzoFrHtImageObj(TnzoHtCellBasic* Parent);
  void FetchImage();
  // Writes the alternative text wrapped into the box (Left, Top) to (Right, Bottom).
  void DrawAltText(TCanvas* Canvas, TnzoHtFontObj* FO, int Left, int Top, int Right, int Bottom);
  // The frame round the padding box Box of the image: the border attribute's in the run's
  // colour, or (for floats, which no inline box covers) the CSS border.
  void DrawFrame(TCanvas* Canvas, TnzoHtFontObj* FO, const TRect& Box);
  // Reports the image's box at (BoxLeft, BoxTop) to the document's link handler when a copy
  // (printing) paints an image inside a link.
  void ReportLink(int BoxLeft, int BoxTop, TnzoHtFontObj* FO);
};

enum ThtBackgroundPaint { bgpPainted, bgpNotPainted, bgpFailed };

// Paints the background image Img of a box (a block or a table cell) over the visible part
// Visible of its padding box PadBox: tiles it by PRec into TiledImage when NeedDoImageStuff is
// set (or nothing is tiled yet), then draws the part, over Background when it is not clNone.
// bgpNotPainted while the image is still to come or cannot be tiled (the caller fills the
// colour); bgpFailed when the image failed to load (the caller drops it). TileW, TileH: the
// size of each tile when a background-size scales the picture (0: its own size).
ThtBackgroundPaint PaintTiledBackground(TnzoFrHtImageObj& Img, const PtPositionRec& PRec,
                                        std::unique_ptr<TnzoHtImage>& TiledImage, bool& NoMask,
                                        bool& NeedDoImageStuff, TCanvas* Canvas,
                                        const TRect& PadBox, const TRect& Visible,
                                        TColor Background, bool Printing, int TileW = 0,
                                        int TileH = 0);

// The services documents use unless given others: block backgrounds are image objects
// (TnzoFrHtImageObj), sized and tiled by the code above. One shared instance, without state.
std::shared_ptr<TDocumentServices> ImageServices();

}  // namespace pagivo
