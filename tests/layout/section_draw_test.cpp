/*
 * Lays out sections at chosen widths, paints them on a bitmap and compares the inked pixels with
 * the line records the layout left behind. A section handled on its own is closed with ProcessText
 * first, then layout builds Lines, and painting reads them; the bitmap is cleared before a second
 * painting is measured. Inline objects are drawn with their line, while floats go to the
 * document's draw list and are painted by DrawImages. Further tests search text and map positions
 * without painting, and the last one checks the clipping helpers on bitmaps of their own.
 */
#include <gtest/gtest.h>

#include "layout/section_draw.h"
#include "platform/region.h"
#include "section_fixture.h"

using namespace pagivo;
using namespace pagivo::testing_sections;

namespace {

using Drawing = SectionTest;

// TColor keeps red in the low byte and blue in the high one, so 0x0000FF is red.
constexpr TColor kRed = 0x0000FF, kGreen = 0x008000, kBlue = 0xFF0000;

// The top of each line and its height, from the line records.
struct TBox {
  // Bottom is exclusive: it is the first row past the line's space after.
  int Top, Bottom;
};
std::vector<TBox> LineBoxes(const TnzoHtSection& S) {
  std::vector<TBox> R;
  int Y = S.YDraw;
  for (auto& L : S.Lines) {
    int H = L->SpaceBefore + L->LineHt + L->SpaceAfter;
    if (L->Ln > 0) R.push_back({Y, Y + H});
    Y += H;
  }
  return R;
}

TEST_F(Drawing, PaintedTextLiesInsideTheLineBoxes) {
  auto S = NewSection();
  Add(*S, u"Painted words ");
  S->ChangeFont(Push(BSy, u"color: green"));
  Add(*S, u"in green bold ");
  Pop(BSy);
  S->ChangeFont(Top());
  Add(*S, u"then plain black again until the end of the para\u00ADgraph text.");
  S->ProcessText(0);
  for (int Width : {140, 260}) {
    SCOPED_TRACE(Width);
    Clear();
    Layout(*S, Width);
    Paint(*S);
    auto Boxes = LineBoxes(*S);
    ASSERT_GT(Boxes.size(), 2u);
    for (size_t I = 0; I < Boxes.size(); ++I) {
      const TnzoHtLineRec& L = *S->Lines[I];
      // A line that breaks at a soft hyphen is drawn wider than its characters, so 8 pixels are
      // allowed for the hyphen.
      int TW = S->FindTextSize(&Bmp.Canvas(), L.Start, L.Ln, true).cx + (L.Shy ? 8 : 0);
      // The qualified call is needed because the new variable hides the fixture's Ink from its own
      // initialiser.
      TRect Ink = this->Ink(Rect(0, Boxes[I].Top, 800, Boxes[I].Bottom));
      ASSERT_LT(Ink.Left, Ink.Right) << "line " << I << " shows text";
      EXPECT_GE(Ink.Left, L.LineIndent - 1) << I;
      EXPECT_LE(Ink.Right, L.LineIndent + TW + 2) << I;
    }
    TRect All = Ink(Rect(0, 0, 800, 600));
    EXPECT_GE(All.Top, Boxes.front().Top);
    EXPECT_LE(All.Bottom, Boxes.back().Bottom);
    EXPECT_LT(Ink(Rect(0, 0, 800, 600), kGreen).Left, 800) << "the green run shows in green";
  }
}

TEST_F(Drawing, CopyPaintsTheMixedSectionAndReportsItsLink) {
  // Text, a font change, a link and a soft hyphen; painted from a copy of the document, as
  // printing does, with a handler that collects where links were drawn.
  TnzoHtUrlTarget UT;
  auto Master = Mixed(*this, UT);
  struct TReport {
    htString Url;
    TRect Box;
  };
  std::vector<TReport> Reports;
  Doc.LinkDrawnEvent = [&](TnzoPagivoBase*, int, const htString& Url, const htString&,
                           const TRect& R) { Reports.push_back({Url, R}); };
  TnzoHtDocument Copy(Doc);
  auto C = Master->CreateCopy(&Copy);
  auto* S = dynamic_cast<TnzoHtSection*>(C.get());
  ASSERT_TRUE(S);
  for (int Width : {120, 210, 330}) {
    SCOPED_TRACE(Width);
    Clear();
    Reports.clear();
    Layout(*S, Width);
    // The master is laid out at the same width so that the two sets of lines can be compared pair
    // by pair.
    Layout(*Master, Width);
    ASSERT_EQ(S->Lines.size(), Master->Lines.size());
    for (size_t I = 0; I < S->Lines.size(); ++I)
      EXPECT_TRUE(S->Lines[I]->SameLayout(*Master->Lines[I])) << I;
    Paint(*S);
    auto Boxes = LineBoxes(*S);
    for (size_t I = 0; I < Boxes.size(); ++I) {
      const TnzoHtLineRec& L = *S->Lines[I];
      // A hyphen at the line end takes the font of the last character, so that run's font goes
      // onto the canvas for measuring it.
      TnzoHtFontObj* Last = S->Fonts.GetFontObjAt(L.Start + L.Ln - 1);
      Last->TheFont->AssignToCanvas(Bmp.Canvas());
      int TW = S->FindTextSize(&Bmp.Canvas(), L.Start, L.Ln, true).cx +
               (L.Shy ? Bmp.Canvas().TextWidth(u"-") : 0);
      TRect Ink = this->Ink(Rect(0, Boxes[I].Top, 800, Boxes[I].Bottom));
      ASSERT_LT(Ink.Left, Ink.Right) << I;
      EXPECT_GE(Ink.Left, L.LineIndent - 1) << I;
      EXPECT_LE(Ink.Right, L.LineIndent + TW + 2) << I;
    }
    TRect All = Ink(Rect(0, 0, 800, 600));
    EXPECT_GE(All.Top, Boxes.front().Top);
    EXPECT_LE(All.Bottom, Boxes.back().Bottom);
    ASSERT_FALSE(Reports.empty()) << "the link was reported";
    for (auto& R : Reports) {
      EXPECT_EQ(R.Url, u"http://example/");
      bool Inside = false;
      // A link box has to fit wholly inside one line's box; a box spanning two lines fits neither.
      for (auto& B : Boxes) Inside = Inside || (R.Box.Top >= B.Top && R.Box.Bottom <= B.Bottom);
      EXPECT_TRUE(Inside) << R.Box.Top << ".." << R.Box.Bottom;
    }
  }
  EXPECT_EQ(Doc.LinkList->size(), 1u) << "only the master's link run is listed";
}

TEST_F(Drawing, CopiesReportPaintedLinksToTheViewer) {
  // The master document has no handler of its own: a copy made for painting tells the
  // viewer, once per line the link is painted on, with the viewer as sender, the document's
  // page, and a box that starts where the link's text starts on that line. Painting the
  // master itself reports nothing.
  TnzoHtUrlTarget UT;
  auto Master = Mixed(*this, UT);
  struct TReport {
    TnzoPagivoBase* Sender;
    int Page;
    htString Url;
    TRect Box;
  };
  std::vector<TReport> Reports;
  Owner.OnLinkDrawn = [&](TnzoPagivoBase* Sender, int Page, const htString& Url, const htString&,
                          const TRect& R) { Reports.push_back({Sender, Page, Url, R}); };
  Doc.LinkPage = 3;
  Layout(*Master, 150);
  Paint(*Master);
  EXPECT_TRUE(Reports.empty()) << "the master paints without reporting";

  TnzoHtDocument Copy(Doc);
  auto C = Master->CreateCopy(&Copy);
  auto* S = dynamic_cast<TnzoHtSection*>(C.get());
  ASSERT_TRUE(S);
  // Finds the link's character range: it starts at the first run with a URL and ends at the next
  // run without one. LinkEnd begins as Len because a link that reaches the end of the text has no
  // run after it.
  int LinkStart = -1, LinkEnd = S->Len;
  for (int I = 0; I < S->Fonts.Count(); ++I) {
    if (LinkStart < 0 && !S->Fonts[I]->URL().empty()) LinkStart = S->Fonts[I]->Pos;
    else if (LinkStart >= 0 && S->Fonts[I]->URL().empty()) {
      LinkEnd = S->Fonts[I]->Pos;
      break;
    }
  }
  ASSERT_GE(LinkStart, 0);
  for (int Width : {110, 150, 260}) {
    SCOPED_TRACE(Width);
    Reports.clear();
    Clear();
    Layout(*S, Width);
    Paint(*S);
    std::vector<int> Lefts;  // where the link's text starts on each line it is on
    for (auto& L : S->Lines) {
      // The overlap of line and link. With a line of 10 to 20 and a link of 14 to 26 it is 14 to
      // 20, and on the next line, 20 to 30, it is 20 to 26; a line with an empty overlap is
      // skipped.
      const int B = std::max(L->Start, LinkStart), E = std::min(L->Start + L->Ln, LinkEnd);
      if (L->Ln == 0 || B >= E) continue;
      Lefts.push_back(L->LineIndent + S->FindTextSize(&Bmp.Canvas(), L->Start, B - L->Start,
                                                      false).cx);
    }
    ASSERT_EQ(Reports.size(), Lefts.size());
    auto Boxes = LineBoxes(*S);
    for (size_t I = 0; I < Reports.size(); ++I) {
      EXPECT_EQ(Reports[I].Sender, &Owner);
      EXPECT_EQ(Reports[I].Page, 3);
      EXPECT_EQ(Reports[I].Url, u"http://example/");
      EXPECT_EQ(Reports[I].Box.Left, Lefts[I]) << I;
      EXPECT_GT(Reports[I].Box.Right, Reports[I].Box.Left) << I;
      bool Inside = false;
      for (auto& B : Boxes)
        Inside = Inside || (Reports[I].Box.Top >= B.Top && Reports[I].Box.Bottom <= B.Bottom);
      EXPECT_TRUE(Inside) << I;
    }
  }
  // Painting a band (a page) below the link's first line: lines just outside the band are
  // drawn and clipped, but only what shows in the band is reported.
  Layout(*S, 110);
  Reports.clear();
  Paint(*S);
  ASSERT_GE(Reports.size(), 2u);
  const TRect First = Reports[0].Box;
  Reports.clear();
  IMgr.Reset(0);
  IMgr.ClipWidth = 800;
  // With a first box ending at 18, the band starts at 19 and a reported box must end below 19,
  // which keeps the first one out.
  S->Draw1(&Bmp.Canvas(), Rect(0, First.Bottom + 1, 800, 600), &IMgr, 0, 0, 0);
  ASSERT_FALSE(Reports.empty());
  for (auto& R : Reports) EXPECT_GT(R.Box.Bottom, First.Bottom + 1) << "shown in the band";
}

TEST_F(Drawing, SuperAndSubscriptsShiftFromTheBaseline) {
  auto S = NewSection();
  // Four runs of two characters start at 0, 2, 4 and 6. They differ in colour so that the ink of
  // the shifted ones can be measured apart; the first and last share black, so Base spans both.
  S->ChangeFont(Push(SpanSy, u"color: black"));
  Add(*S, u"xx");
  S->ChangeFont(Push(SupSy, u"color: red; vertical-align: super"));
  Add(*S, u"xx");
  Pop(SupSy);
  S->ChangeFont(Push(SubSy, u"color: blue; vertical-align: sub"));
  Add(*S, u"xx");
  Pop(SubSy);
  S->ChangeFont(Top());
  Add(*S, u"xx");
  S->ProcessText(0);
  Layout(*S, 400);
  Paint(*S);
  TRect Base = Ink(Rect(0, 0, 400, 100), clBlack);
  TRect Sup = Ink(Rect(0, 0, 400, 100), kRed);
  TRect Sub = Ink(Rect(0, 0, 400, 100), kBlue);
  ASSERT_LT(Sup.Left, Sup.Right);
  ASSERT_LT(Sub.Left, Sub.Right);
  // The expected shifts come from the runs' own metrics with integer division: a FontHeight of 13
  // raises the text by 4 pixels, and a Descent of 3 lowers it by 2.
  TnzoHtFontObj* SupRun = S->Fonts.GetFontObjAt(2);
  TnzoHtFontObj* SubRun = S->Fonts.GetFontObjAt(4);
  EXPECT_EQ(SupRun->SScript, aSuper);
  EXPECT_EQ(SubRun->SScript, aSub);
  // "x" has no descender: the bottom of its ink is the baseline.
  EXPECT_EQ(Base.Bottom - Sup.Bottom, SupRun->FontHeight / 3);
  EXPECT_EQ(Sub.Bottom - Base.Bottom, SubRun->Descent / 2 + 1);
  EXPECT_GT(Ink(Rect(Sub.Right + 1, 0, 400, 100), clBlack).Left, Sub.Right)
      << "the text after the shifted runs is back on the baseline";
}

TEST_F(Drawing, UnderlineAndStrikeOutFollowTheRun) {
  Push(SpanSy, u"text-decoration: underline; color: red");
  auto S = NewSection();
  Add(*S, u"under");
  S->ProcessText(0);
  Layout(*S, 400);
  Paint(*S);
  const TnzoHtLineRec& L = *S->Lines[0];
  // None of the letters in the word reaches below the baseline, so red ink under it can come only
  // from the underline.
  const int Baseline = L.SpaceBefore + L.LineHt - L.Descent;
  TRect Red = Ink(Rect(0, Baseline + 1, 400, L.LineHt + L.SpaceBefore), kRed);
  int TW = S->FindTextSize(&Bmp.Canvas(), 0, 5, false).cx;
  EXPECT_LE(Red.Left, 1);
  EXPECT_GE(Red.Right, TW - 1) << "the underline runs under the whole word";
}

TEST_F(Drawing, JustifiedAndRightToLeftLines) {
  Push(PSy, u"text-align: justify");
  auto S = NewSection();
  Add(*S, u"aa bb cc dd ee ff gg hh ii jj kk ll mm nn");
  S->ProcessText(0);
  Layout(*S, 150);
  Paint(*S);
  auto Boxes = LineBoxes(*S);
  ASSERT_GT(Boxes.size(), 1u);
  TRect First = Ink(Rect(0, Boxes[0].Top, 800, Boxes[0].Bottom));
  EXPECT_GE(First.Right, 146) << "a justified line reaches the right edge";
  TRect Last = Ink(Rect(0, Boxes.back().Top, 800, Boxes.back().Bottom));
  EXPECT_LT(Last.Right, 140) << "the last line is not stretched";
  Pop(PSy);

  Clear();
  // The direction alone moves the alignment: Justify becomes Right without a text-align.
  Push(PSy, u"dir: rtl");
  auto R = NewSection();
  Add(*R, u"\u05E9\u05DC\u05D5\u05DD \u05E2\u05D5\u05DC\u05DD");
  R->ProcessText(0);
  EXPECT_EQ(R->Justify, Right);
  Layout(*R, 300);
  Paint(*R);
  TRect Ink = this->Ink(Rect(0, 0, 800, 100));
  ASSERT_LT(Ink.Left, Ink.Right);
  EXPECT_GE(Ink.Right, 296) << "right-to-left text ends at the right side";
  EXPECT_GE(Ink.Left, 300 - R->TextWidth - 2);
}

TEST_F(Drawing, SoftHyphenAtTheLineEndIsDrawn) {
  auto S = NewSection();
  Add(*S, u"aaa bbbbbb\u00ADcccccc");
  S->ProcessText(0);
  TCanvas* C = &Bmp.Canvas();
  // The first ten characters are aaa bbbbbb. The width holds them, the hyphen and 2 spare pixels,
  // so the break has to fall at the soft hyphen and the c's go to the second line.
  int W = S->FindTextSize(C, 0, 10, false).cx + C->TextWidth(u"-") + 2;
  Layout(*S, W);
  ASSERT_EQ(S->Lines.size(), 2u);
  ASSERT_TRUE(S->Lines[0]->Shy);
  Paint(*S);
  auto Boxes = LineBoxes(*S);
  int TextW = S->FindTextSize(C, 0, 10, false).cx;
  TRect Hyphen = Ink(Rect(TextW, Boxes[0].Top, 800, Boxes[0].Bottom));
  EXPECT_LT(Hyphen.Left, Hyphen.Right) << "a - follows the text of the first line";
  EXPECT_LE(Hyphen.Right, W);

  // A soft hyphen that ends the whole text is no break: nothing is drawn for it.
  Clear();
  // pre-wrap adds no closing space, so the removed hyphen stood after the very last character in
  // the buffer, d at index 2, with nothing left to break to.
  Push(PSy, u"white-space: pre-wrap");
  auto E = NewSection();
  Add(*E, u"end\u00AD");
  E->ProcessText(0);
  ASSERT_EQ(E->BuffS, u"end");
  Layout(*E, 400);
  ASSERT_EQ(E->Lines.size(), 1u);
  EXPECT_FALSE(E->Lines[0]->Shy);
  Paint(*E);
  const int EndW = E->FindTextSize(C, 0, 3, false).cx;
  TRect After = Ink(Rect(EndW + 1, 0, 800, 100));
  EXPECT_GE(After.Left, After.Right) << "no - after the last word";
  Pop(PSy);
}

TEST_F(Drawing, InvisibleTextStillAdvancesThePen) {
  // Both sections come from the same steps, so the colour of the middle run is the one difference
  // between them. Fonts[1] is the MIDDLE run, between the plain first run and the blue one.
  auto Build = [this](bool Hidden) {
    auto S = NewSection();
    Add(*S, u"left ");
    S->ChangeFont(Push(SpanSy));
    Add(*S, u"MIDDLE");
    Pop(SpanSy);
    S->ChangeFont(Push(SpanSy, u"color: blue"));
    Add(*S, u" right");
    Pop(SpanSy);
    S->ProcessText(0);
    if (Hidden) S->Fonts[1]->TheFont->SetColor(clNone);
    return S;
  };
  auto Visible = Build(false);
  Layout(*Visible, 500);
  Paint(*Visible);
  TRect Expected = Ink(Rect(0, 0, 800, 100), kBlue);
  Clear();
  auto Hidden = Build(true);
  Layout(*Hidden, 500);
  Paint(*Hidden);
  TRect Got = Ink(Rect(0, 0, 800, 100), kBlue);
  ASSERT_LT(Got.Left, Got.Right);
  EXPECT_EQ(Got.Left, Expected.Left) << "the run after transparent text stays in place";
  // The word left and its space are 5 characters and MIDDLE another 6, so the transparent run lies
  // between the widths of the first 5 and the first 11. One pixel is taken off either side for
  // neighbouring glyphs.
  int MidLeft = Hidden->FindTextSize(&Bmp.Canvas(), 0, 5, false).cx;
  int MidRight = Hidden->FindTextSize(&Bmp.Canvas(), 0, 11, false).cx;
  TRect Gap = Ink(Rect(MidLeft + 1, 0, MidRight - 1, 100));
  EXPECT_GE(Gap.Left, Gap.Right) << "nothing is drawn for the transparent run";
}

TEST_F(Drawing, InlineAndFloatingImages) {
  auto S = NewSection();
  Add(*S, u"ab ");
  auto* In = static_cast<TBoxObj*>(
      S->AddImageObj(std::make_unique<TBoxObj>(&Doc, 20, 30, kGreen), Src++));
  Add(*S, u" cd ");
  auto* Fl = static_cast<TBoxObj*>(
      S->AddImageObj(std::make_unique<TBoxObj>(&Doc, 40, 40, kRed, aRight), Src++));
  Add(*S, u"ef");
  S->ProcessText(0);
  Layout(*S, 300);
  int Order = 0, InlineAt = -1, FloatAt = -1;
  Doc.DrawList->Clear();
  IMgr.Reset(0);
  S->Draw1(&Bmp.Canvas(), Rect(0, 0, 800, 600), &IMgr, 0, 0, 0);
  // Draws is read between the two painting steps: the inline box gets 0 after Draw1 and the float
  // 1 after DrawImages, which gives their order.
  InlineAt = In->Draws > 0 ? Order++ : -1;
  EXPECT_EQ(Fl->Draws, 0) << "floats wait for the document's draw list";
  ASSERT_EQ(Doc.DrawList->Count(), 1);
  const TImageRec* Queued = Doc.DrawList->Image(0);
  ASSERT_TRUE(Queued);
  EXPECT_EQ(Queued->AObj, Fl);
  EXPECT_EQ(Queued->AY, Fl->DrawYY);
  const TnzoHtLineRec& L0 = *S->Lines[0];
  EXPECT_EQ(Queued->AYBaseline, L0.SpaceBefore + L0.LineHt - L0.Descent) << "the line's baseline";
  Doc.DrawList->DrawImages();
  FloatAt = Fl->Draws > 0 ? Order++ : -1;
  EXPECT_LT(InlineAt, FloatAt);
  // The float is 40 pixels wide and ends at the right edge of 300, hence 260.
  EXPECT_EQ(Fl->LastX, 260) << "a right float is drawn at LfEdge + FIndent";
  EXPECT_EQ(In->LastX, S->FindTextSize(&Bmp.Canvas(), 0, 3, false).cx);
  const TnzoHtLineRec& L = *S->Lines[0];
  EXPECT_EQ(In->LastY + 30, L.SpaceBefore + L.LineHt - L.Descent) << "on the baseline";
  TRect G = Ink(Rect(0, 0, 800, 200), kGreen);
  EXPECT_EQ(G.Left, In->LastX);
  EXPECT_EQ(G.Right - G.Left, 20);
}

// An inline object that leaves a tiny font selected on the canvas, as an image drawing its
// alt text does.
struct TFontChangingBox : TBoxObj {
  using TBoxObj::TBoxObj;
  // The base class draws first, so the box is painted as usual; the canvas then keeps the tiny
  // font, and the section has to select the run's font again before the next text.
  void DrawInline(TCanvas* C, int X, int Y, int YBaseline, TnzoHtFontObj* FO) override {
    TBoxObj::DrawInline(C, X, Y, YBaseline, FO);
    TFont F;
    F.SetName(u"Sans");
    F.SetHeight(-4);
    C->SetFont(F);
  }
};

TEST_F(Drawing, TextAfterAnInlineImageKeepsItsFont) {
  auto S = NewSection();
  Add(*S, u"before ");
  S->AddImageObj(std::make_unique<TFontChangingBox>(&Doc, 10, 10, kGreen), Src++);
  Add(*S, u" after the image in the same run");
  S->ProcessText(0);
  Layout(*S, 600);
  ASSERT_EQ(S->Lines.size(), 1u);
  Paint(*S);
  TCanvas* C = &Bmp.Canvas();
  // Seven characters of text and the placeholder make 8, so this is the x at which the text after
  // the image starts. It includes the box's 10 pixels, which is why the text before the image is
  // searched only up to AfterX - 10.
  const int AfterX = S->FindTextSize(C, 0, 8, false).cx;
  const int EndX = S->FindTextSize(C, 0, S->Len, true).cx;
  TRect After = Ink(Rect(AfterX + 1, 0, 800, 100), clBlack);
  ASSERT_LT(After.Left, After.Right);
  EXPECT_GE(After.Right, EndX - 3) << "the text runs as far as layout measured it";
  EXPECT_LE(After.Right, EndX + 2);
  TRect Before = Ink(Rect(0, 0, AfterX - 10, 100), clBlack);
  EXPECT_EQ(After.Top, Before.Top) << "in the same font as before the image";
}

TEST_F(Drawing, FloatPlacedBelowItsLineIsPaintedInALaterBand) {
  auto S = NewSection();
  Add(*S, u"a ");
  auto* F = static_cast<TBoxObj*>(
      S->AddImageObj(std::make_unique<TBoxObj>(&Doc, 100, 60, kRed, aLeft), Src++));
  Add(*S, u"b");
  S->ProcessText(0);
  IMgr.Init(0, 300);
  IMgr.AddLeft(0, 100, 250);  // an earlier float leaves 50 pixels beside it, down to 100
  int M = 0, Curs = 0;
  // The manager already holds a float when layout begins. The new one needs 100 pixels where 50
  // are free, so it drops to 100 and, being 60 high, ends at 160; the text still fits on the line
  // at the top.
  S->DrawLogic1(&Bmp.Canvas(), 0, 0, 0, 0, 300, 0, 0, &IMgr, M, Curs, 0);
  ASSERT_EQ(S->Lines.size(), 1u);
  ASSERT_EQ(F->DrawYY, 100) << "the float goes below the earlier one, its line stays at the top";
  EXPECT_EQ(S->DrawBot, 160) << "the section paints down to the float's bottom";
  // A band from 150 down (the next page) holds the float's lower part.
  IMgr.Reset(0);
  IMgr.ClipWidth = 800;
  Doc.DrawList->Clear();
  S->Draw1(&Bmp.Canvas(), Rect(0, 150, 800, 600), &IMgr, 0, 0, 0);
  EXPECT_EQ(Doc.DrawList->Count(), 1) << "the float is queued for that band";
  // The band from 150 cuts the float's 100 to 160, while one from 201 lies below both the line and
  // the float. The list is cleared in between, since Draw1 adds to it.
  Doc.DrawList->Clear();
  S->Draw1(&Bmp.Canvas(), Rect(0, 201, 800, 600), &IMgr, 0, 0, 0);
  EXPECT_EQ(Doc.DrawList->Count(), 0) << "a band below everything paints nothing";
}

TEST_F(Drawing, PreTextIsClippedAtTheClipWidth) {
  Push(PreSy);
  auto S = NewSection(true);
  Add(*S, u"a very long preformatted line that runs on and on across the page");
  S->ProcessText(0);
  Layout(*S, 100);
  IMgr.Reset(0);
  IMgr.ClipWidth = 100;
  S->Draw1(&Bmp.Canvas(), Rect(0, 0, 800, 600), &IMgr, 0, 0, 0);
  TRect All = Ink(Rect(0, 0, 800, 100));
  ASSERT_LT(All.Left, All.Right);
  EXPECT_LE(All.Right, 100);
}

TEST_F(Drawing, InlineBoxSpanningTwoLines) {
  auto S = NewSection();
  Add(*S, u"start ");
  ThtMarginArray M{};
  for (int I = LowMarginIndex; I <= HighMarginIndex; ++I) M[I] = 0;
  M[BackgroundColor] = static_cast<int>(0x00FFFF);  // yellow
  for (int I : {BorderLeftStyle, BorderTopStyle, BorderRightStyle, BorderBottomStyle})
    M[I] = bssSolid;
  for (int I : {BorderLeftWidth, BorderTopWidth, BorderRightWidth, BorderBottomWidth}) M[I] = 2;
  for (int I : {BorderLeftColor, BorderTopColor, BorderRightColor, BorderBottomColor})
    M[I] = static_cast<int>(kBlue);
  // The box covers the source positions between the opening call and the closing one. Both pass
  // the same number, 77, and Add moves Src on in between, so the calls have to surround the text.
  Doc.ProcessInlines(Src, 77, M, true);
  S->ChangeFont(Push(SpanSy));
  Add(*S, u"boxed words that wrap");
  Doc.ProcessInlines(Src, 77, M, false);
  Pop(SpanSy);
  S->ChangeFont(Top());
  Add(*S, u" end");
  Doc.Add(std::move(S), 0);
  ASSERT_EQ(Doc.Count(), 1);
  auto* Sec = dynamic_cast<TnzoHtSection*>(Doc.Items(0));
  int Scroll = 0, Curs = 0;
  // 130 pixels are too few for the whole text, so the box is split: the first part is open at its
  // end, the second at its start, and the border styles on the open sides become bssNone.
  Doc.DoLogic(&Bmp.Canvas(), 0, 130, 0, 0, Scroll, Curs, 0);
  ASSERT_GE(Sec->Lines.size(), 2u);
  Doc.Draw(&Bmp.Canvas(), Rect(0, 0, 800, 600), 130, 0, 0, 0, 0);
  auto Boxes = LineBoxes(*Sec);
  TRect Y1 = Ink(Rect(0, Boxes[0].Top, 800, Boxes[0].Bottom), 0x00FFFF);
  TRect Y2 = Ink(Rect(0, Boxes[1].Top, 800, Boxes[1].Bottom), 0x00FFFF);
  EXPECT_LT(Y1.Left, Y1.Right) << "the first line shows the background";
  EXPECT_LT(Y2.Left, Y2.Right) << "the second line shows the background";
  ASSERT_TRUE(Sec->Lines[0]->BorderList);
  const TnzoHtBorderRec& R1 = *Sec->Lines[0]->BorderList->front();
  const TnzoHtBorderRec& R2 = *Sec->Lines[1]->BorderList->front();
  EXPECT_FALSE(R1.OpenStart);
  EXPECT_TRUE(R1.OpenEnd);
  EXPECT_TRUE(R2.OpenStart);
  EXPECT_EQ(R1.MargArray[BorderRightStyle], bssNone) << "no right border where it continues";
  EXPECT_EQ(R1.MargArray[BorderLeftStyle], bssSolid);
  EXPECT_EQ(R2.MargArray[BorderLeftStyle], bssNone) << "no left border where it continued from";
  EXPECT_EQ(R2.MargArray[BorderRightStyle], bssSolid);
  EXPECT_EQ(R1.BRect.Left, Sec->FindTextSize(&Bmp.Canvas(), 0, 6, false).cx);
  EXPECT_EQ(R2.BRect.Left, 0);
  EXPECT_GE(Y1.Left, R1.BRect.Left);
}

TEST_F(Drawing, InlineBoxFromItsStylesIsBorderedNotFilled) {
  // The box of an inline element as the tree builder registers it, from the element's
  // computed properties: it shows its border in its colour around its text, and a box
  // without a background leaves the text readable.
  auto S = NewSection();
  Add(*S, u"Some ");
  // (the fixture takes longhand declarations only)
  TnzoHtProperties* P = Push(SpanSy,
                             u"border-left-style: solid; border-top-style: solid;"
                             u"border-right-style: solid; border-bottom-style: solid;"
                             u"border-left-width: 3px; border-top-width: 3px;"
                             u"border-right-width: 3px; border-bottom-width: 3px;"
                             u"border-left-color: blue; border-top-color: blue;"
                             u"border-right-color: blue; border-bottom-color: blue");
  // This call takes the properties themselves and has no closing counterpart here: Pop ends the
  // box at the position in SIndex, so SIndex has to be brought up to Src first.
  Doc.ProcessInlines(Src, P, true);
  S->ChangeFont(P);
  Add(*S, u"boxed");
  Stack().SIndex = Src;  // closing the element ends its box here
  Pop(SpanSy);
  S->ChangeFont(Top());
  Add(*S, u" text");
  Doc.Add(std::move(S), 0);
  auto* Sec = dynamic_cast<TnzoHtSection*>(Doc.Items(Doc.Count() - 1));
  ASSERT_TRUE(Sec);
  int Scroll = 0, Curs = 0;
  Doc.DoLogic(&Bmp.Canvas(), 0, 400, 0, 0, Scroll, Curs, 0);
  Doc.Draw(&Bmp.Canvas(), Rect(0, 0, 800, 600), 400, 0, 0, 0, 0);
  TCanvas* C = &Bmp.Canvas();
  const int L = Sec->FindTextSize(C, 0, 5, false).cx, R = Sec->FindTextSize(C, 0, 10, false).cx;
  TRect Blue = Ink(Rect(0, 0, 800, 100), kBlue);
  ASSERT_LT(Blue.Left, Blue.Right) << "the border is painted";
  // The border lies outside the text: with text from 40 to 80 the blue ink runs from 37 to 83.
  EXPECT_EQ(Blue.Left, L - 3);
  EXPECT_EQ(Blue.Right, R + 3);
  int Dark = 0, All = 0;
  // The scan leaves out the 3 pixel border on the four sides, and All counts the pixels visited. A
  // box filled with black would make Dark equal to All; letters alone stay under half.
  for (int Y = Blue.Top + 3; Y < Blue.Bottom - 3; ++Y)
    for (int X = Blue.Left + 3; X < Blue.Right - 3; ++X, ++All) Dark += Bmp.GetPixel(X, Y) == clBlack;
  ASSERT_GT(All, 0);
  EXPECT_GT(Dark, 0) << "the text shows inside the box";
  EXPECT_LT(Dark * 2, All) << "and the box is not filled";
}

TEST_F(Drawing, SearchForwardAndBackward) {
  auto S = NewSection();
  Add(*S, u"Alpha beta ALPHA gamma");
  S->ProcessText(0);
  // The words start at buffer indexes 0, 6, 11 and 17, so with StartCurs at 10 the two alphas are
  // at 10 and 21.
  S->StartCurs = 10;
  struct {
    bool Reverse;
    int From;
    const char16_t* Find;
    bool Case;
    int Expected;
  } Cases[] = {
      {false, 0, u"alpha", false, 10},  {false, 11, u"alpha", false, 21},
      {false, 0, u"ALPHA", true, 21},   {false, 0, u"delta", false, -1},
      {false, 40, u"a", false, -1},      {true, 40, u"alpha", false, 21},
      {true, 25, u"alpha", false, 10},   {true, 26, u"alpha", false, 21},
      {true, 40, u"Alpha", true, 10},    {true, 5, u"a", false, -1},
      {false, 0, u"", false, -1},
  };
  for (auto& C : Cases) {
    // Backwards a match has to end at or before From: the one at 21 ends at 26, so it is found
    // from 26 but not from 25, which falls back to 10. An empty search string finds nothing.
    int R = C.Reverse ? S->FindStringR(C.From, C.Find, C.Case) : S->FindString(C.From, C.Find, C.Case);
    EXPECT_EQ(R, C.Expected) << C.Reverse << " " << C.From << " " << HtToUtf8(C.Find);
  }
  htChar Ch;
  TnzoHtSectionBase* Obj;
  EXPECT_TRUE(S->GetChAtPos(16, Ch, Obj));
  EXPECT_EQ(Ch, u'b');
  EXPECT_EQ(Obj, S.get());
  EXPECT_FALSE(S->GetChAtPos(9, Ch, Obj));
  EXPECT_FALSE(S->GetChAtPos(10 + S->Len, Ch, Obj));
}

TEST_F(Drawing, CellAnswersSearchesAndPositionsFromItsSections) {
  // Three sections with a stretch of markup (source positions no character has) between
  // them, laid out in the document's cell.
  const int Gap = 20;
  std::vector<int> FirstSource;
  for (const char16_t* Text : {u"one two", u"two three", u"four TWO"}) {
    auto S = NewSection();
    FirstSource.push_back(Src);
    Add(*S, Text);
    Src += Gap;
    Doc.Add(std::move(S), 0);
  }
  ASSERT_EQ(Doc.Count(), 3);
  int SW = 0, Curs = 0;
  Doc.DoLogic(&Bmp.Canvas(), 0, 400, 0, 0, SW, Curs, 0);
  auto Sec = [this](int I) { return dynamic_cast<TnzoHtSection*>(Doc.Items(I)); };
  // The closing spaces count: the sections hold 8, 10 and 9 characters, so S1 is 8, S2 is 18 and
  // End is 27.
  const int S1 = Sec(1)->StartCurs, S2 = Sec(2)->StartCurs, End = Doc.StartCurs + Doc.Len;
  ASSERT_EQ(S1, 8);  // "one two " then "two three "
  ASSERT_EQ(S2, 18);

  struct {
    bool Reverse;
    int From;
    const char16_t* Find;
    bool Case;
    int Expected;
  } Cases[] = {
      {false, 0, u"two", false, 4},        {false, 5, u"two", false, S1},
      {false, S1 + 1, u"two", false, S2 + 5}, {false, 0, u"TWO", true, S2 + 5},
      {false, End, u"two", false, -1},     {true, End, u"two", false, S2 + 5},
      {true, S2 + 5, u"two", false, S1},   {true, S2 + 7, u"two", false, S1},
      {true, 6, u"two", false, -1},        {true, End, u"one", false, 0},
  };
  // The backward rule holds across sections: TWO at 23 ends at 26, so a search from 25 passes it
  // and finds the one at 8, and from 6 the match at 4, which ends at 7, does not count.
  for (auto& C : Cases)
    EXPECT_EQ(C.Reverse ? Doc.FindStringR(C.From, C.Find, C.Case)
                        : Doc.FindString(C.From, C.Find, C.Case),
              C.Expected)
        << C.Reverse << " " << C.From << " " << HtToUtf8(C.Find);

  htChar Ch = 0;
  TnzoHtSectionBase* Obj = nullptr;
  for (int P = 0; P < End; ++P) {
    ASSERT_TRUE(Doc.GetChAtPos(P, Ch, Obj)) << P;
    TnzoHtSection* Owner = Sec(P < S1 ? 0 : P < S2 ? 1 : 2);
    EXPECT_EQ(Obj, Owner) << P;
    EXPECT_EQ(Ch, Owner->BuffS[P - Owner->StartCurs]) << P;
    // Every position maps to a source position and back.
    const int Source = Doc.FindSourcePos(P);
    ASSERT_GE(Source, 0) << P;
    // The qualified name calls the base list's version directly and bypasses any override in the
    // document.
    EXPECT_EQ(Doc.TnzoHtSectionBaseList::FindDocPos(Source, false), P) << P;
    EXPECT_EQ(Doc.TnzoHtSectionBaseList::FindDocPos(Source, true), P) << P;
  }
  EXPECT_FALSE(Doc.GetChAtPos(End + 1, Ch, Obj));
  EXPECT_FALSE(Doc.GetChAtPos(-1, Ch, Obj));
  EXPECT_EQ(Doc.FindSourcePos(End), -1);
  // A source position inside the markup after the first section: forwards it is the next
  // section's first character, backwards the first section's last one.
  const int InMarkup = FirstSource[1] - Gap / 2;
  // The gap is 20, so the probe lies 10 positions before the second text, past the closing space
  // of the first.
  EXPECT_EQ(Doc.TnzoHtSectionBaseList::FindDocPos(InMarkup, false), S1);
  EXPECT_EQ(Doc.TnzoHtSectionBaseList::FindDocPos(InMarkup, true), S1 - 1);
  EXPECT_EQ(Doc.TnzoHtSectionBaseList::FindDocPos(FirstSource[0] - 5, true), -1);
  EXPECT_EQ(Doc.TnzoHtSectionBaseList::FindDocPos(Src + 100, false), -1);
  EXPECT_EQ(Doc.TnzoHtSectionBaseList::FindDocPos(Src + 100, true), End - 1);
}

TEST(ClipHelpers, RectanglesAndRegionsFollowTheMapping) {
  TBitmap B(200, 200);
  TCanvas& C = B.Canvas();
  TRect R;
  SetWindowOrgEx(C.Handle(), 10, 20, nullptr);
  // Subtracting the origin (10, 20) turns (30, 40, 80, 90) into (20, 20, 70, 70).
  CalcClipRect(&C, Rect(30, 40, 80, 90), false, R);
  EXPECT_EQ(R, Rect(20, 20, 70, 70));
  // The extents take effect only in a mapping mode that allows scaling, so the mode comes first. x
  // is scaled by 200/100 and y by 50/100: 20 and 70 become 40 and 140 across, 10 and 35 down.
  SetMapMode(C.Handle(), MM_ANISOTROPIC);
  SetWindowExtEx(C.Handle(), 100, 100, nullptr);
  SetViewportExtEx(C.Handle(), 200, 50, nullptr);
  CalcClipRect(&C, Rect(30, 40, 80, 90), true, R);
  EXPECT_EQ(R, Rect(40, 10, 140, 35));

  TBitmap D(100, 100);
  HRGN Rgn, Save;
  // The caller owns the regions it gets back and has to delete them. Save is null while the canvas
  // has no clip of its own, so there is one region to delete here and two below.
  GetClippingRgn(&D.Canvas(), Rect(10, 10, 50, 50), false, Rgn, Save);
  EXPECT_EQ(Save, nullptr);
  ASSERT_NE(Rgn, nullptr);
  TRect Box;
  GetRgnBox(Rgn, &Box);
  EXPECT_EQ(Box, Rect(10, 10, 50, 50));
  DeleteObject(Rgn);
  IntersectClipRect(D.Canvas().Handle(), 30, 0, 100, 100);
  GetClippingRgn(&D.Canvas(), Rect(10, 10, 50, 50), false, Rgn, Save);
  ASSERT_NE(Save, nullptr);
  GetRgnBox(Rgn, &Box);
  EXPECT_EQ(Box, Rect(30, 10, 50, 50)) << "intersected with the clip in force";
  DeleteObject(Rgn);
  DeleteObject(Save);

  D.Canvas().Brush().Color = kRed;
  D.Canvas().Brush().Style = bsClear;
  // The clip set above begins at x = 30 and would hide pixel (5, 5), so it is removed before the
  // fill.
  SelectClipRgn(D.Canvas().Handle(), nullptr);
  FillRectWhite(&D.Canvas(), 0, 0, 10, 10, kGreen);
  EXPECT_EQ(D.GetPixel(5, 5), kGreen);
  EXPECT_EQ(D.Canvas().Brush().Color, kRed);
  EXPECT_EQ(D.Canvas().Brush().Style, bsClear);
}

}  // namespace
