// Inline text sections: one run of inline content between two block boundaries (characters,
// inline images and forced line breaks) with the font runs and link runs that style it.
//
// The tree builder feeds a section tokens and style changes while it parses and closes it with
// ProcessText; layout breaks it into lines (line_layout.cpp) and painting draws the lines
// (section_draw.cpp).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "common/types.h"
#include "layout/line_layout.h"
#include "layout/replaced_base.h"
#include "layout/node_base.h"
#include "layout/viewer_base.h"
#include "style/properties.h"
#include "style/fonts.h"
#include "style/style_types.h"

namespace pagivo {

class TCanvas;
class TnzoHtAttributeList;
class TnzoHtProperties;
class TnzoHtTokenObj;
class TnzoHtSection;
class TnzoFrHtImageObj;

// May a line end after this character.
enum ThtTextWrap : uint8_t { twNo, twYes, twSoft, twOptional };
enum ThtDirection : uint8_t { diLTR, diRTL, diAuto };

// Special characters of a section's text.
constexpr htChar ImageChar = 4;       // placeholder of an inline image or object
constexpr htChar BrkChar = 8;         // forced line break
constexpr htChar ObjChar = 2;         // placeholder of another inline object
constexpr htChar SoftHyphenChar = 0xAD;

// The direction the first strongly directed character gives (diLTR when none has one).
ThtDirection DirectionByText(const htChar* Text, int Len);

// One run of characters with consecutive source positions: character Pos has source Index.
struct TnzoHtIndexObj {
  int Pos = 0;
  int Index = 0;
  bool operator==(const TnzoHtIndexObj&) const = default;
};
using TnzoHtIndexObjList = std::vector<TnzoHtIndexObj>;

// A font run of a section.
class TnzoHtFontObj : public TnzoHtFontObjBase {
 public:
  TnzoHtFontObj(TnzoHtSection* ASection, const TnzoHtFont& F, int Position);
  // The copy held by a copy of the section (keeps no font description of its own).
  TnzoHtFontObj(TnzoHtSection* ASection, const TnzoHtFontObj& T);

  void ReplaceFont(const TnzoHtFont& F);
  void ConvertFont(const TnzoHtFontInfo& FI);
  // Takes the metrics line layout needs from TheFont.
  void FontChanged();
  int GetOverhang() const { return Overhang; }
  int GetHeight(int& Desc) const {
    Desc = Descent;
    return FontHeight;
  }
  const htString& URL() const { return UrlTarget.URL(); }
  int DrawYY() const { return FYValue; }

  TnzoHtSection* Section;
  TSharedText Title;
  int FYValue = 0;
  int Pos = 0;
  bool Active = false;
  // Shared between a run and its copies in copies of the document; a run that changes its
  // font takes a new one (ReplaceFont, ConvertFont).
  std::shared_ptr<TnzoHtFont> TheFont;
  std::unique_ptr<TFontInfoObj> FIArray;  // link runs of the master only
  int FontHeight = 0;
  int tmHeight = 0;
  int tmMaxCharWidth = 0;
  int Overhang = 0;
  int Descent = 0;
  ThtAlignmentStyle SScript = aNone;
};

// The font runs of a section, ordered by Pos; the first starts at 0.
class TnzoHtFontList {
 public:
  int Count() const { return static_cast<int>(FItems.size()); }
  TnzoHtFontObj* Items(int I) const { return FItems[I].get(); }
  TnzoHtFontObj* operator[](int I) const { return FItems[I].get(); }
  TnzoHtFontObj* Last() const { return FItems.empty() ? nullptr : FItems.back().get(); }
  void Add(std::unique_ptr<TnzoHtFontObj> F) { FItems.push_back(std::move(F)); }
  // The index of the run containing Posn (the last run with Pos <= Posn); -1 when none.
  int IndexAt(int Posn) const;
  TnzoHtFont* GetFontAt(int Posn, int& OHang) const;
  TnzoHtFontObj* GetFontObjAt(int Posn) const;
  // The run containing Posn in Obj and the number of characters from Posn to the start of the
  // next run (or to Leng for the last run).
  int GetFontObjAt(int Posn, int Leng, TnzoHtFontObj*& Obj) const;
  // Every run starting after N moves one position down; runs left empty are removed.
  void Decrement(int N, TnzoHtDocument* Document);
  // Moves every run to NewPos(its old start); runs left empty are removed. NewPos must not
  // decrease. One pass over the runs.
  void Remap(const std::function<int(int)>& NewPos, TnzoHtDocument* Document);
  // Deep copies for a copy of a section.
  void CreateCopy(TnzoHtSection* ASection, const TnzoHtFontList& T);
  auto begin() const { return FItems.begin(); }
  auto end() const { return FItems.end(); }

 private:
  friend class TnzoHtSection;
  std::vector<std::unique_ptr<TnzoHtFontObj>> FItems;
};

class TnzoHtSection : public TnzoHtSectionBase {
 public:
  // A section under cell Parent styled by Prop. AnURL is the link in force (may be empty);
  // FirstItem marks the first section of a block, which takes text-indent.
  TnzoHtSection(TnzoHtCellBasic* Parent, TnzoHtAttributeList* Attr, TnzoHtProperties* Prop,
                const TnzoHtUrlTarget* AnURL, bool FirstItem);
  TnzoHtSection(TnzoHtCellBasic* Parent, const TnzoHtSection& Source);
  ~TnzoHtSection() override;

  // What the cell asks of inline content.
  bool FinishForCell(int TagIndex) override;
  bool IsBlankText() const override;
  int GetTextWidth() const override { return TextWidth; }

  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;

  // ---- building (section.cpp) ----
  virtual void AddTokenObj(const TnzoHtTokenObj& T);
  virtual void AddChar(htChar C, int Index);
  // A break may follow the last character (wbr).
  void AddOpBrk();
  // Starts a new font run at the current end with the font of Prop.
  void ChangeFont(TnzoHtProperties* Prop);
  // Starts (IsHRef) or ends a link run at the current end; AnURL is the link, or the
  // cleared target after it.
  void HRef(bool IsHRef, TnzoHtLinkList* List, const TnzoHtUrlTarget* AnURL,
            TnzoHtAttributeList* Attributes, TnzoHtProperties* Prop);
  // Appends an inline image or object created for this section at position Len, with its
  // placeholder at source position Index. Returns the object.
  TnzoHtFloatingObj* AddImageObj(std::unique_ptr<TnzoHtFloatingObj> Obj, int Index);
  // An img element at the current end: the image object for cell ACell made from the
  // attributes L and the properties Prop, its placeholder at source position Index.
  TnzoFrHtImageObj* AddImage(TnzoHtAttributeList* L, TnzoHtCellBasic* ACell, int Index,
                             TnzoHtProperties* Prop);
  // Normalises white space and freezes the content.
  virtual void ProcessText(int TagIndex);
  void Finish();
  void Allocate(int N);
  int GetXPLen() const { return static_cast<int>(XP.size()); }
  // Unlinks the section from the document's lists before it is discarded.
  void CheckFree() override;
  void SetJustifyByDirection();
  void SureDirection(const htChar* Text, int ALen);
  // A run of this section leaves the document's link list (it is being removed).
  void CheckFreeRun(TnzoHtFontObjBase* F);
  const htChar* Buff() const { return BuffS.c_str(); }
  // The source position of character P (-1 when unknown).
  int SourceOf(int P) const;

  // ---- layout (line_layout.cpp) ----
  int DrawLogic1(TCanvas* Canvas, int X, int Y, int XRef, int YRef, int AWidth, int AHeight,
                 int BlHt, TnzoHtIndentManager* IMgr, int& MaxWidth, int& Curs,
                 int ARemainHeight) override;
  void MinMaxWidth(TCanvas* Canvas, int& Min, int& Max, int AvailableWidth,
                   int AvailableHeight) override;
  // Width and height of N characters from Start (images in the flow included).
  TSize FindTextSize(TCanvas* Canvas, int Start, int N, bool RemoveSpaces);
  // Width of N characters from Start, overhang subtracted.
  int FindTextWidthA(TCanvas* Canvas, int Start, int N);
  // How many characters from Start fit into Width, at most Max.
  int FindCountThatFits(TCanvas* Canvas, int Width, int Start, int Max);

  // ---- painting and queries (section_draw.cpp) ----
  int Draw1(TCanvas* Canvas, const TRect& ARect, TnzoHtIndentManager* IMgr, int X, int XRef,
            int YRef) override;
  // Builds the border records of one line from the document's inline list.
  void CheckForInlines(TnzoHtLineRec& LR);
  int FindString(int From, const htString& ToFind, bool MatchCase) override;
  int FindStringR(int From, const htString& ToFind, bool MatchCase) override;
  int FindSourcePos(int DocPos) override;
  int FindDocPos(int SourcePos, bool Prev) override;
  bool GetChAtPos(int Pos, htChar& Ch, TnzoHtSectionBase*& Obj) override;

  htString BuffS;
  std::vector<ThtTextWrap> Brk;
  std::vector<int> XP;  // source positions while building; released by Finish
  TnzoHtIndexObjList SIndexList;
  TnzoHtFontList Fonts;
  TnzoHtSizeableObjList Images;
  TnzoHtLineRecList Lines;
  ThtJustify Justify = Left;
  ThtWhiteSpaceStyle WhiteSpaceStyle = wsNormal;
  int LineHeight = 0;
  int FirstLineIndent = 0;
  int FLPercent = 0;
  int TextWidth = 0;
  int DrawWidth = 0;
  TSize StoredMin{0, 0};
  TSize StoredMax{0, 0};
  int ThisCycle = 0;
  int SectionNumber = 0;
  ThtDirection Direction = diLTR;
  bool AnchorName = false;
  bool JustifyByDirection = false;
  bool BreakWord = false;

 protected:
  TnzoHtSection(TnzoHtCellBasic* Parent, TnzoHtAttributeList* Attr, TnzoHtProperties* Prop,
                const TnzoHtUrlTarget* AnURL, bool FirstItem, bool Pre);
  // The image whose placeholder is at character P, nullptr when none.
  TnzoHtFloatingObj* ImageAt(int P) const;
  bool IsFloatingImageAt(int P) const;
  bool OwnerHidesOverflow() const;
  bool InListItem() const;
  bool OwnerIsFixed() const;

 private:
  // Line layout.
  struct TLayoutState;
  // Measures the characters from Start to End piece by piece: OnImage(Obj) for each image in
  // the flow, OnText(FontObj, Size) for each text piece (to the end of its font run or the next
  // image) with its font selected.
  template <class TOnImage, class TOnText>
  void MeasurePieces(TCanvas* Canvas, int Start, int End, TOnImage&& OnImage, TOnText&& OnText);
  int DoLines(TCanvas* Canvas, int X, int Y, int AWidth, int AHeight, int BlHt,
              TnzoHtIndentManager* IMgr, int& MaxWidth);
  int FitLine(TCanvas* Canvas, TLayoutState& S, int Start, int N, int& ImgHt, int& TextHt);
  void FinishLine(TCanvas* Canvas, TLayoutState& S, int N, int ImgHt);
  // DoLines' steps where a line would end inside text at Q, its last character.
  // Whether the line may end after Q as it stands: a space, an object, a forced break or a
  // breakable ideograph.
  bool BreaksAfter(int Q) const;
  // The break search: the last place at or before Q, not before Begin, where the line may
  // end (-1 when none).
  int LastBreakBefore(int Begin, int Q) const;
  // A first word longer than the line: the last character of the word that holds Q, up to a
  // break chance (trailing punctuation, a soft or optional break) or the next word's start.
  int OverlongWordEnd(int Q) const;
  // Drawing.
  void DrawLine(TCanvas* Canvas, TnzoHtLineRec& LR, TnzoHtIndentManager* IMgr, int X, int& Y,
                int YOff);
  // One walk over a line's pieces (section_draw.cpp): text pieces with the canvas set up for
  // them and measured, inline images and floating placeholders, the pen moving as layout put
  // it. Its two users: the inline boxes' rectangles are measured before the borders are
  // painted, then the text and images are painted.
  struct TLinePiece;
  class TLineWalk;
  void MeasureInlineBoxes(TCanvas* Canvas, TnzoHtLineRec& LR, int X, int Y, int YOff);
  void PaintLinePieces(TCanvas* Canvas, TnzoHtLineRec& LR, TnzoHtIndentManager* IMgr, int X,
                       int Y, int YOff);
  void PaintTextPiece(TCanvas* Canvas, const TnzoHtLineRec& LR, TnzoHtIndentManager* IMgr,
                      const TLinePiece& P, bool Unwrapped, int X, int Y, int YOff);
  // Building.
  void AppendSpaceAtEnd();
  // Removes every character whose Drop entry is set, keeping all arrays, the font runs and
  // the images in step; one pass.
  void Compact(const std::vector<bool>& Drop);
  void AddLinkRun(TnzoHtFontObj* F);
  // Line layout: the next U+0008 at or after FBrkFrom (Len when none).
  int NextBrkFrom(int Start);
  // The first image placeholder at or after P (Len when none).
  int NextImageFrom(int P) const;
  void SelectFont(TCanvas* Canvas, TnzoHtFontObj* F, TnzoHtFontObj*& Selected);
  int HyphenWidth(TCanvas* Canvas, int P);
  bool FFinished = false;  // ProcessText has run: the content is frozen
  bool FLinksRegistered = false;  // some run of this section is in the document's LinkList
  TRect FPaintArea{0, 0, 0, 0};   // painting: the area Draw1 was asked to paint
  int FLastPlacedFloat = -1;      // layout: the last floating placeholder placed this pass
  int FBrkFrom = -1;              // layout: no U+0008 lies from FBrkFrom up to FNextBrk
  int FNextBrk = -1;
  struct TFitMemo {
    int Width = -1, Start = -1, Max = -1, Result = 0;
  } FFitMemo;  // the last question FindCountThatFits answered
  std::shared_ptr<TnzoHtProperties> FOwnProps;  // the master's record, shared with equal sets
};

// A section for pre: its white-space mode starts as pre.
class TnzoHtPreFormated : public TnzoHtSection {
 public:
  TnzoHtPreFormated(TnzoHtCellBasic* Parent, TnzoHtAttributeList* Attr, TnzoHtProperties* Prop,
                    const TnzoHtUrlTarget* AnURL, bool FirstItem);
  TnzoHtPreFormated(TnzoHtCellBasic* Parent, const TnzoHtPreFormated& Source)
      : TnzoHtSection(Parent, Source) {}
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override;
};

}  // namespace pagivo
