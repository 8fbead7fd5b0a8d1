// The base of replaced objects (images; replaced.h): an object that sits in a line or, with
// align or float, beside the text. Floated blocks are not among them (they are
// blocks, in block.h); the class keeps its historical name. A section keeps its inline objects
// in a list in position order.
#pragma once

#include <memory>
#include <vector>

#include "layout/node_base.h"

namespace pagivo {

class TnzoHtFontObj;

class TnzoHtFloatingObj : public TnzoHtBlockBase {
 public:
  TnzoHtFloatingObj(TnzoHtCellBasic* Parent, int Position, const TnzoHtAttributeList* L,
                    const TnzoHtProperties* Prop);
  TnzoHtFloatingObj(TnzoHtCellBasic* Parent, const TnzoHtFloatingObj& Source);

  // A copy of the same class held by Parent.
  virtual std::unique_ptr<TnzoHtFloatingObj> Clone(TnzoHtCellBasic* Parent) const = 0;

  virtual int GetClientHeight() const { return FClientHeight; }
  virtual int GetClientWidth() const { return FClientWidth; }
  virtual void SetClientHeight(int V) { FClientHeight = V; }
  virtual void SetClientWidth(int V) { FClientWidth = V; }
  // Sizes the object for a line (FO is the font run at its position; may be nullptr).
  virtual void DrawLogicInline(TCanvas* Canvas, TnzoHtFontObj* FO, int AvailableWidth,
                               int AvailableHeight) = 0;
  // Paints the object with its top at Y; YBaseline is the line's baseline.
  virtual void DrawInline(TCanvas* Canvas, int X, int Y, int YBaseline, TnzoHtFontObj* FO) = 0;

  // The sizes line layout works with, cut to the layout range (a width attribute may give an
  // int's largest value, and the spacing adds to it).
  int ClientHeight() const { return ClampCoord(GetClientHeight()); }
  int ClientWidth() const { return ClampCoord(GetClientWidth()); }
  int TotalWidth() const { return CoordSum(GetClientWidth()) + HSpaceL + HSpaceR; }
  int TotalHeight() const { return CoordSum(GetClientHeight()) + VSpaceT + VSpaceB; }
  int GetYPosition() override { return DrawYY; }

  // As a section: the advance is SectionHeight (0 out of the flow); painting happens through
  // the section that holds the object.
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
  int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override;

  ThtAlignmentStyle VertAlign = aBottom;
  int HSpaceL = 0, HSpaceR = 0, VSpaceT = 0, VSpaceB = 0;
  bool PercentWidth = false, PercentHeight = false;
  int DrawYY = 0, DrawXX = 0;

 protected:
  int FClientHeight = 0, FClientWidth = 0;
};

// An owning list of floating objects in position (StartCurs) order.
class TFloatingObjList {
 public:
  TFloatingObjList() = default;
  TFloatingObjList(const TFloatingObjList&) = delete;
  TFloatingObjList& operator=(const TFloatingObjList&) = delete;
  // Clones of every object of T for the cell Parent.
  void CreateCopy(TnzoHtCellBasic* Parent, const TFloatingObjList& T);

  int Count() const { return static_cast<int>(FItems.size()); }
  TnzoHtFloatingObj* Items(int I) const { return FItems[I].get(); }
  TnzoHtFloatingObj* operator[](int I) const { return FItems[I].get(); }
  void Add(std::unique_ptr<TnzoHtFloatingObj> Obj) { FItems.push_back(std::move(Obj)); }
  void Clear() { FItems.clear(); }
  // Objects after position N move one position down (a character before them was deleted).
  void Decrement(int N);
  // The object at exactly Posn, else nullptr.
  TnzoHtFloatingObj* FindObject(int Posn) const;
  // The first object at or after Posn and the distance to it; 99999999 and nullptr when none.
  int GetObjectAt(int Posn, TnzoHtFloatingObj*& Obj) const;

 private:
  std::vector<std::unique_ptr<TnzoHtFloatingObj>> FItems;
};

// The same list for a section's images and other sizeable objects.
using TnzoHtSizeableObjList = TFloatingObjList;

}  // namespace pagivo
