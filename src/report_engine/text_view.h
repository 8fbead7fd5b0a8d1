// TnzoTextView ("TnzoText" in templates): plain text on a band, for captions, page numbers,
// dates and data. Its text may hold bracketed expressions ("Page [Page] of [TotalPages]"),
// replaced at GetData; errors in them reach the runner.
//
// The text wraps at spaces to the object's width (a word wider than the width is broken
// between characters) and at its own line breaks; WordWrap="false" keeps each line whole.
// On a stretching band it grows to its lines, and a text taller than the room left on a page
// continues on the next (whole lines per page) like an HTML object. With Ellipsis="true" it
// keeps its height instead: a line cut at the right edge, or the last line that fits when lines
// are left over, ends in "…".
#pragma once

#include <vector>

#include "report_engine/report_host.h"

namespace pagivo {

enum TnzoTextAlignment { taLeftJustify, taCenter, taRightJustify };

class TnzoTextView : public TnzoStretcheable {
 public:
  using TnzoStretcheable::TnzoStretcheable;
  htString ClassName() const override { return u"TnzoTextView"; }

  htString Text;
  htString FontName = u"Arial";
  int FontSize = 10;  // points
  bool Bold = false;
  TColor FontColor = clBlack;
  TnzoTextAlignment Alignment = taLeftJustify;
  htString ExpressionDelimiters = u"[,]";
  bool WordWrap = true;
  bool Ellipsis = false;

  // Text, FontName, FontSize, Bold, FontColor, Alignment (left, center, right),
  // ExpressionDelimiters, WordWrap and Ellipsis, then the view's own.
  bool SetProperty(const htString& Name, const htString& Value) override;
  bool SetContent(const htString& Value, const htString& FileName) override;
  void GetProperties(TnzoPropertyList& List) const override;
  bool GetContent(htString& Value) const override;
  htString TemplateClassName() const override { return u"TnzoText"; }

  void BeforePrint() override { FSavedText = Text; }
  void GetData() override;
  void AfterPrint() override;
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
            long double OffsetY) override;

  // The height of the lines at the object's width (with Ellipsis: the height it has).
  long double CalcHeight() override;
  void InitPart() override;
  // Takes the whole lines that fit the box (Height) after those already drawn.
  long double DrawPart() override;
  bool HasNextDataPart(long double AFreeSpace) override;
  // The inset above and below the lines.
  long double PartPadding() const override { return 2; }
  // Prepared pages keep which lines a piece shows ("Lines": first and count).
  void DefineProperties(TnzoFiler& Filer) override;

  // The lines at the object's width and their height (report units).
  const std::vector<htString>& Lines();
  long double LineHeight();

 private:
  void Layout();
  htString FSavedText;
  // The layout and what it was made for.
  std::vector<htString> FLines;
  long double FLineHeight = 0;
  htString FLaidText, FLaidFont;
  long double FLaidWidth = -1;
  int FLaidSize = 0;
  bool FLaidBold = false, FLaidWrap = true, FLaid = false;
  // Pieces: whether a run of pieces is on, the first line not yet drawn, and the piece drawn.
  bool FInParts = false;
  size_t FNextLine = 0, FPieceFirst = 0, FPieceCount = 0;
};

// Replaces every Open...Close expression in S by the report's value of it (values are not
// searched again). Errors of Calc pass to the caller.
htString nzoReplaceExpressions(const htString& S, const htString& Open, const htString& Close,
                               TnzoReport& Report);

// Registers TnzoTextView with the object classes as "TnzoText", and the engine's other objects
// (TnzoPicture, TnzoBarcode, TnzoLine, TnzoRectangle) (once).
void RegisterTextView();

}  // namespace pagivo
