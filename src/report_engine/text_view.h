// TnzoTextView ("TnzoText" in templates): a plain line of text on a band, for page numbers,
// dates and captions. Its text may hold bracketed expressions ("Page [Page] of
// [TotalPages]"), replaced at GetData; errors in them reach the runner.
#pragma once

#include "report_engine/report_host.h"

namespace pagivo {

enum TnzoTextAlignment { taLeftJustify, taCenter, taRightJustify };

class TnzoTextView : public TnzoView {
 public:
  using TnzoView::TnzoView;
  htString ClassName() const override { return u"TnzoTextView"; }

  htString Text;
  htString FontName = u"Arial";
  int FontSize = 10;  // points
  bool Bold = false;
  TColor FontColor = clBlack;
  TnzoTextAlignment Alignment = taLeftJustify;
  htString ExpressionDelimiters = u"[,]";

  // Text, FontName, FontSize, Bold, FontColor, Alignment (left, center, right) and
  // ExpressionDelimiters, then the view's own.
  bool SetProperty(const htString& Name, const htString& Value) override;
  bool SetContent(const htString& Value, const htString& FileName) override;
  void GetProperties(TnzoPropertyList& List) const override;
  bool GetContent(htString& Value) const override;
  htString TemplateClassName() const override { return u"TnzoText"; }

  void BeforePrint() override { FSavedText = Text; }
  void GetData() override;
  void AfterPrint() override { Text = FSavedText; }
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
            long double OffsetY) override;

 private:
  htString FSavedText;
};

// Replaces every Open...Close expression in S by the report's value of it (values are not
// searched again). Errors of Calc pass to the caller.
htString nzoReplaceExpressions(const htString& S, const htString& Open, const htString& Close,
                               TnzoReport& Report);

// Registers TnzoTextView with the object classes as "TnzoText" (once).
void RegisterTextView();

}  // namespace pagivo
