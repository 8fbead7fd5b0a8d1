/*
 * Builds inline sections from text, images and styles, lays them out at chosen widths and compares
 * the line records with widths measured on the same bitmap canvas. The usual order is to push a
 * style, create a section, add content, call ProcessText, then lay out and read Lines. Tests that
 * need floats from outside the section put them into IMgr by hand and call DrawLogic1 directly.
 * Expected text widths come from FindTextSize and font fields, so they follow whatever font is in
 * use. Random content and extreme sizes follow, where only general rules can be checked, and the
 * text-fitting helper is compared with a full measurement.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <ostream>

#include "layout/line_layout.h"
#include "section_fixture.h"

using namespace pagivo;
using namespace pagivo::testing_sections;

namespace {

using Lines = SectionTest;

// Checks greedy breaking from the outside: at each width the lines must follow one another without
// gaps, each must fit, and the next line's first word must not have fitted as well. The second
// loop walks many widths because the one at which a soft hyphen is used depends on the font.
TEST_F(Lines, BreaksWhereTheMeasuredTextSays) {
  TnzoHtUrlTarget UT;
  auto S = Mixed(*this, UT);
  TCanvas* C = &Bmp.Canvas();
  for (int Width : {90, 150, 237, 400, 2000}) {
    SCOPED_TRACE(Width);
    int H = Layout(*S, Width);
    ASSERT_FALSE(S->Lines.empty());
    int Next = 0, Sum = 0;
    for (size_t I = 0; I < S->Lines.size(); ++I) {
      const TnzoHtLineRec& L = *S->Lines[I];
      EXPECT_EQ(L.Start, Next) << "lines cover the text in order";
      Next = L.Start + L.Ln;
      Sum += L.SpaceBefore + L.LineHt + L.SpaceAfter;
      // A line broken at a soft hyphen is drawn with a "-" that is not part of the text, so its
      // width is added before comparing with the limit.
      int W = S->FindTextSize(C, L.Start, L.Ln, true).cx + (L.Shy ? C->TextWidth(u"-") : 0);
      EXPECT_LE(W, Width) << HtToUtf8(LineText(*S, static_cast<int>(I)));
      if (I + 1 < S->Lines.size()) {
        // The next word would not have fitted: greedy breaking.
        const TnzoHtLineRec& N = *S->Lines[I + 1];
        // WordEnd stops at the first space, at the end of the text, or at the first character
        // whose Brk entry is not twYes, so no more than the next piece is added to the line.
        int WordEnd = N.Start;
        while (WordEnd < S->Len && S->BuffS[WordEnd] != u' ' && S->Brk[WordEnd] == twYes)
          ++WordEnd;
        // A line cut too early would still pass the width check above; only measuring it together
        // with the following piece shows that the break came as late as possible.
        int Longer = S->FindTextSize(C, L.Start, WordEnd - L.Start + 1, true).cx;
        EXPECT_GT(Longer, Width) << HtToUtf8(LineText(*S, static_cast<int>(I)));
      }
    }
    EXPECT_EQ(Next, S->Len);
    // The height is reported twice, as the return value and in SectionHeight, and both must equal
    // the line heights summed with the space before and after each line.
    EXPECT_EQ(H, Sum);
    EXPECT_EQ(S->SectionHeight, H);
    if (Width >= 2000) {
      EXPECT_EQ(S->Lines.size(), 1u);
    }
  }
  // Somewhere between these widths "extraordinarily" is broken at its soft hyphen, and only
  // where the text and the drawn "-" fit.
  bool AnyShy = false;
  for (int Width = 60; Width <= 400; Width += 3) {
    Layout(*S, Width);
    for (auto& L : S->Lines)
      if (L->Shy) {
        AnyShy = true;
        // Start + Ln is one past the line's last character, so the five before it must spell the
        // first syllables. The soft hyphen itself is therefore not a character of the line.
        EXPECT_EQ(S->BuffS.substr(L->Start + L->Ln - 5, 5), u"extra");
        // The hyphen is measured in the font of the line's last character, which can differ from
        // the one currently selected on the canvas.
        S->Fonts.GetFontObjAt(L->Start + L->Ln - 1)->TheFont->AssignToCanvas(*C);
        int Hy = C->TextWidth(u"-");
        EXPECT_LE(S->FindTextSize(C, L->Start, L->Ln, true).cx + Hy, Width);
      }
  }
  // Without this check the loop would also pass if no line had ever been broken at the soft
  // hyphen.
  EXPECT_TRUE(AnyShy);
}

// Every layout field of every line record, in order.
std::vector<std::vector<int>> Records(const TnzoHtSection& S) {
  // One row of ints per line lets two whole layouts be compared by a single EXPECT_EQ. A field
  // left out of the row can change between layouts without any test here noticing.
  std::vector<std::vector<int>> R;
  for (auto& L : S.Lines)
    R.push_back({L->Start, L->SpaceBefore, L->SpaceAfter, L->LineHt, L->LineImgHt, L->Ln,
                 L->Descent, L->LineIndent, L->DrawWidth, L->Spaces, L->Extra, L->Shy});
  return R;
}

// The line records may depend on content and width alone: neither an earlier pass nor the way the
// section was created may show in them.
TEST_F(Lines, LayingOutAgainOrACopyGivesTheSameLines) {
  TnzoHtUrlTarget UT;
  auto S = Mixed(*this, UT);
  // Declared before the copies made for it, so it is destroyed after them.
  TnzoHtDocument Copy(Doc);
  auto C = S->CreateCopy(&Copy);
  auto* CS = dynamic_cast<TnzoHtSection*>(C.get());
  ASSERT_TRUE(CS);
  for (int Width : {95, 180, 333}) {
    SCOPED_TRACE(Width);
    Layout(*S, Width);
    const auto First = Records(*S);
    // With a single line the comparison would hardly test where lines break.
    ASSERT_GT(First.size(), 1u);
    Layout(*S, 700);  // a pass at another width leaves nothing behind
    Layout(*S, Width);
    EXPECT_EQ(Records(*S), First);
    Layout(*CS, Width);
    EXPECT_EQ(Records(*CS), First) << "a copy lays out as its master";
    // This copy is taken from a section that has already been laid out, so layout results carried
    // over by CreateCopy would show up as differing records.
    auto CC = CS->CreateCopy(&Copy);
    auto* CCS = dynamic_cast<TnzoHtSection*>(CC.get());
    Layout(*CCS, Width);
    EXPECT_EQ(Records(*CCS), First) << "and so does a copy of the copy";
  }
}

// Extra holds the free width of a justified line and Spaces the number of gaps that share it. If
// 120 pixels are available and the text measures 108 with 6 inner spaces, Extra is 12, which is 2
// pixels a gap.
TEST_F(Lines, JustifiedLinesSpreadTheirFreeWidth) {
  Push(PSy, u"text-align: justify");
  auto S = NewSection();
  Add(*S, u"aa bb cc dd ee ff gg hh ii jj kk ll mm nn oo pp qq rr ss tt");
  S->ProcessText(0);
  Layout(*S, 120);
  // More than two lines are needed so that at least two justified ones are checked besides the
  // last.
  ASSERT_GT(S->Lines.size(), 2u);
  for (size_t I = 0; I < S->Lines.size(); ++I) {
    const TnzoHtLineRec& L = *S->Lines[I];
    int TW = S->FindTextSize(&Bmp.Canvas(), L.Start, L.Ln, true).cx;
    if (I + 1 < S->Lines.size()) {
      EXPECT_EQ(L.Extra, L.DrawWidth - TW) << I;
      int Inner = 0;
      // The loop leaves out the line's last character, so the space at which the line was broken
      // is not a gap: "aa bb cc " has three spaces but counts as two.
      for (int K = L.Start; K < L.Start + L.Ln - 1; ++K) Inner += S->BuffS[K] == u' ';
      EXPECT_EQ(L.Spaces, Inner) << I;
    } else {
      EXPECT_EQ(L.Extra, 0) << "the last line is never justified";
    }
  }
  // At this width the only line is also the last one, so it stays unjustified however much room is
  // free.
  Layout(*S, 2000);
  ASSERT_EQ(S->Lines.size(), 1u);
  EXPECT_EQ(S->Lines[0]->Extra, 0);
}

TEST_F(Lines, AlignmentAndLeading) {
  struct {
    const char16_t* Style;
    int Expected;  // -1: left; -2: centred; -3: right
  } Cases[] = {{u"text-align: left", -1}, {u"text-align: center", -2}, {u"text-align: right", -3}};
  for (auto& C : Cases) {
    Push(PSy, C.Style);
    auto S = NewSection();
    Add(*S, u"word");
    S->ProcessText(0);
    Layout(*S, 300);
    int TW = S->FindTextSize(&Bmp.Canvas(), 0, S->Len, true).cx;
    // For a word 30 pixels wide the indents in 300 pixels are 0 on the left, (300 - 30) / 2 = 135
    // centred and 270 on the right.
    int Want = C.Expected == -1 ? 0 : C.Expected == -2 ? (300 - TW) / 2 : 300 - TW;
    EXPECT_EQ(S->Lines[0]->LineIndent, Want) << HtToUtf8(C.Style);
    Pop(PSy);
  }
  Push(PSy, u"line-height: 40px");
  auto S = NewSection();
  Add(*S, u"tall");
  S->ProcessText(0);
  int H = Layout(*S, 300);
  const TnzoHtLineRec& L = *S->Lines[0];
  // With a text height of 18, SpaceBefore is 40 - 18 = 22. This expectation holds while the font
  // is no higher than the 40 pixels asked for.
  EXPECT_EQ(L.SpaceBefore, 40 - L.LineHt) << "all extra space goes above the text";
  EXPECT_EQ(L.SpaceAfter, 0);
  EXPECT_EQ(H, 40);
  Pop(PSy);
  Push(PSy, u"line-height: 4px");
  auto T = NewSection();
  Add(*T, u"tight");
  T->ProcessText(0);
  H = Layout(*T, 300);
  EXPECT_EQ(H, 4);
  // A line height below the text height makes the difference negative, and it is split over both
  // sides. For a text height of 19, (4 - 19) / 2 is -7 because integer division cuts toward zero,
  // and -8 is left for the space below, so that the total is still 4.
  EXPECT_EQ(T->Lines[0]->SpaceBefore, (4 - T->Lines[0]->LineHt) / 2);
}

TEST_F(Lines, NoWrapAndPreNeverWrap) {
  Push(PSy, u"white-space: nowrap");
  auto S = NewSection();
  Add(*S, u"one two three four five six seven");
  S->ProcessText(0);
  int MW = 0;
  // MW receives the width the content needs, which here goes well beyond the 50 pixels offered.
  Layout(*S, 50, &MW);
  EXPECT_EQ(S->Lines.size(), 1u);
  // The natural width leaves out the section's last character, hence Len - 1.
  int Natural = S->FindTextSize(&Bmp.Canvas(), 0, S->Len - 1, false).cx;
  EXPECT_EQ(MW, Natural);
  int Mn, Mx;
  S->MinMaxWidth(&Bmp.Canvas(), Mn, Mx, 50, 0);
  EXPECT_EQ(Mx, Natural);
  // A section that cannot wrap has no narrower form, so its minimum and maximum widths are the
  // same.
  EXPECT_EQ(Mn, Natural);
  Pop(PSy);

  Push(PreSy);
  auto Empty = NewSection(true);
  EXPECT_TRUE(Empty->FinishForCell(0)) << "a pre section stays in its cell even when empty";
  EXPECT_EQ(Layout(*Empty, 300), Empty->Fonts[0]->FontHeight) << "an empty pre is one line";
  auto P = NewSection(true);
  // The character 0x08 is a forced break. It stays in the text as the last character of the line
  // it ends, as the LineText check below shows.
  Add(*P, u"first line\x08second line that is long");
  P->ProcessText(0);
  Layout(*P, 30);
  ASSERT_EQ(P->Lines.size(), 2u) << "only forced breaks split pre text";
  EXPECT_EQ(LineText(*P, 0), u"first line\x08");
  Pop(PreSy);

  auto B = NewSection();
  // A break at the very end closes its line without opening an empty one after it, so the height
  // is one font height and not two.
  Add(*B, u"\x08");
  B->ProcessText(0);
  EXPECT_EQ(Layout(*B, 300), B->Fonts[0]->FontHeight) << "a lone break is one line of text height";
}

TEST_F(Lines, FirstLinesOfCharactersFromFallbackFacesAreMeasured) {
  // Ideographs in a monospaced font come from a fallback face, wider than the font's widest
  // character: a first line that would fit by that bound must still be measured.
  Push(SpanSy, u"font-family: monospace");
  auto S = NewSection();
  Add(*S, u"\u4E2D\u6587\u6587\u672C\u53EF\u4EE5\u5728\u4EFB\u610F\u4E24");
  S->ProcessText(0);
  TCanvas* C = &Bmp.Canvas();
  const int Natural = S->FindTextSize(C, 0, S->Len, true).cx;
  // Bound is the cheap estimate: number of characters times the font's widest character. If it
  // gives 100 while the text really measures 160, the Width below becomes 130. The estimate then
  // claims that everything fits, and only real measuring finds the break.
  const int Bound = S->Len * S->Fonts[0]->tmMaxCharWidth;
  ASSERT_LT(Bound, Natural) << "the fixture needs glyphs wider than the font's widest";
  const int Width = (Bound + Natural) / 2;
  Layout(*S, Width);
  ASSERT_GT(S->Lines.size(), 1u) << "the text does not fit on one line";
  for (auto& L : S->Lines) EXPECT_LE(S->FindTextSize(C, L->Start, L->Ln, true).cx, Width);
  Pop(SpanSy);

  // Latin text still takes the short way and breaks the same.
  auto T = NewSection();
  Add(*T, u"short line");
  T->ProcessText(0);
  Layout(*T, 400);
  ASSERT_EQ(T->Lines.size(), 1u);
  EXPECT_EQ(T->Lines[0]->Ln, T->Len);
}

TEST_F(Lines, LongWordsOverflowOrMoveBelowFloats) {
  auto S = NewSection();
  Add(*S, u"a Supercalifragilisticexpialidocious b");
  S->ProcessText(0);
  int MW = 0;
  Layout(*S, 60, &MW);
  ASSERT_EQ(S->Lines.size(), 3u);
  EXPECT_EQ(LineText(*S, 1), u"Supercalifragilisticexpialidocious ");
  // The long word starts at index 2, after "a ", and has 34 letters.
  int WordW = S->FindTextSize(&Bmp.Canvas(), 2, 34, true).cx;
  EXPECT_EQ(MW, WordW) << "the overflowing word raises the width";

  // Beside a left float that ends at 100 there is room for "a" but not for the word: the
  // word goes below the float instead of overflowing.
  auto W = NewSection();
  Add(*W, u"a Supercalifragilisticexpialidocious");
  W->ProcessText(0);
  // The float covers 280 of 300 pixels down to Y 100, leaving 20 beside it. It is entered by hand,
  // so DrawLogic1 is called directly with this manager.
  IMgr.Init(0, 300);
  IMgr.AddLeft(0, 100, 280);
  int M = 0, Curs = 0;
  W->DrawLogic1(&Bmp.Canvas(), 0, 0, 0, 0, 300, 0, 0, &IMgr, M, Curs, 0);
  int Y = 0;
  bool Gap = false, Below = false;
  for (auto& L : W->Lines) {
    // A line with no characters is a filler that only carries height. If "a" takes a line of 18
    // pixels, a filler of 82 brings the word to Y 100, just below the float.
    if (L->Ln == 0) Gap = true;
    if (L->Ln > 0 && W->BuffS[L->Start] == u'S') Below = Y >= 100;
    Y += L->SpaceBefore + L->LineHt + L->SpaceAfter;
  }
  EXPECT_TRUE(Gap);
  EXPECT_TRUE(Below);

  // Beside a float that leaves no room at all, the first line starts below it.
  auto N = NewSection();
  Add(*N, u"hello world");
  N->ProcessText(0);
  // Only one pixel is left beside this float, too little for any letter, so the filler comes first
  // and reaches down to the float's bottom at 70.
  IMgr.Init(0, 300);
  IMgr.AddLeft(0, 70, 299);
  Curs = 0;
  int H = N->DrawLogic1(&Bmp.Canvas(), 0, 0, 0, 0, 300, 0, 0, &IMgr, M, Curs, 0);
  ASSERT_EQ(N->Lines.size(), 2u);
  EXPECT_EQ(N->Lines[0]->Ln, 0);
  EXPECT_EQ(N->Lines[0]->LineHt, 70);
  EXPECT_EQ(N->Lines[1]->LineIndent, 0);
  EXPECT_EQ(H, 70 + N->Lines[1]->LineHt);
}

TEST_F(Lines, ClearingSectionsStartBelowTheFloats) {
  TnzoHtAttributeList A;
  A.Add(std::make_unique<TnzoHtAttribute>(ClearSy, 0, u"CLEAR", u"ALL", 0));
  auto S = std::make_unique<TnzoHtSection>(&Doc, &A, Top(), nullptr, false);
  EXPECT_EQ(S->Clearing(), clrBoth) << "the clear attribute of a br";
  Add(*S, u"text");
  S->ProcessText(0);
  // The left float ends at 120 and the right one at 150. Clearing both sides goes by the lower
  // end, so a section starting at Y 100 gets a filler of 150 - 100 = 50.
  IMgr.Init(0, 400);
  IMgr.AddLeft(0, 120, 50);
  IMgr.AddRight(0, 150, 50);
  int M = 0, Curs = 0;
  int H = S->DrawLogic1(&Bmp.Canvas(), 0, 100, 0, 0, 400, 0, 0, &IMgr, M, Curs, 0);
  ASSERT_EQ(S->Lines.size(), 2u);
  EXPECT_EQ(S->Lines[0]->LineHt, 50) << "pushed from 100 down to 150";
  EXPECT_EQ(H, 50 + S->Lines[1]->LineHt);

  auto E = std::make_unique<TnzoHtSection>(&Doc, &A, Top(), nullptr, false);
  EXPECT_TRUE(E->FinishForCell(0)) << "an empty clearing section stays";
  // The same manager still holds both floats, so the empty section is 50 high as well, all of it
  // the way down past them.
  EXPECT_EQ(E->DrawLogic1(&Bmp.Canvas(), 0, 100, 0, 0, 400, 0, 0, &IMgr, M, Curs, 0), 50);
}

TEST_F(Lines, FloatsNarrowTheLinesBesideThem) {
  auto S = NewSection();
  Add(*S, u"before ");
  // The float comes after "before " in the text but is placed at the top of that same line, so
  // even the first line starts at 100.
  auto* F = S->AddImageObj(std::make_unique<TBoxObj>(&Doc, 100, 60, clRed, aLeft), Src++);
  Add(*S, u"after the float there is some more text to fill several lines of the section");
  S->ProcessText(0);
  Layout(*S, 300);
  EXPECT_EQ(F->DrawYY, 0);
  EXPECT_EQ(F->FIndent, 0);
  EXPECT_EQ(IMgr.LeftIndent(10), 100);
  ASSERT_GT(S->Lines.size(), 1u);
  int Y = 0;
  for (auto& L : S->Lines) {
    // What counts is where a line starts. With lines of 18 pixels, those at 0, 18, 36 and 54 are
    // indented, although the last one reaches past 60, and the one at 72 is not.
    int Expected = Y < 60 ? 100 : 0;
    EXPECT_EQ(L->LineIndent, Expected) << Y;
    EXPECT_EQ(L->DrawWidth, 300 - Expected);
    Y += L->SpaceBefore + L->LineHt + L->SpaceAfter;
  }
  EXPECT_GE(S->DrawHeight, 60) << "the float is part of what the section paints";
}

TEST_F(Lines, InlineImagesRaiseTheirLine) {
  auto S = NewSection();
  Add(*S, u"x ");
  S->AddImageObj(std::make_unique<TBoxObj>(&Doc, 20, 50, clRed), Src++);
  Add(*S, u" y");
  S->ProcessText(0);
  int H = Layout(*S, 300);
  const TnzoHtLineRec& L = *S->Lines[0];
  // With a text height of 18 and a descent of 4, the text rises 14 above the baseline and the
  // image 50, so 36 more pixels are needed: 50 + 4 - 18. The whole line is then 54 high.
  EXPECT_EQ(L.SpaceBefore, 50 + L.Descent - L.LineHt) << "a bottom-aligned image sits on the baseline";
  EXPECT_EQ(H, 50 + L.Descent);
  int Mn, Mx;
  S->MinMaxWidth(&Bmp.Canvas(), Mn, Mx, 300, 0);
  EXPECT_EQ(Mx, S->FindTextSize(&Bmp.Canvas(), 0, S->Len, true).cx);
  // An image cannot be broken, so the minimum width is never below its 20 pixels.
  EXPECT_GE(Mn, 20);
}

TEST_F(Lines, MinAndMaxWidths) {
  auto S = NewSection();
  // The long word takes indices 5 to 16, the break is at 21 and "second" starts at 22. The letter
  // after \x08 must not be a hex digit, or C++ would read it as part of the escape.
  Add(*S, u"tiny enormousword mid\x08second line here");
  S->ProcessText(0);
  TCanvas* C = &Bmp.Canvas();
  int Mn, Mx;
  S->MinMaxWidth(C, Mn, Mx, 500, 0);
  EXPECT_EQ(Mn, S->FindTextSize(C, 5, 12, true).cx) << "the widest word";
  int First = S->FindTextSize(C, 0, 21, false).cx;
  int Second = S->FindTextSize(C, 22, S->Len - 22, true).cx;
  EXPECT_EQ(Mx, std::max(First, Second)) << "the widest piece between forced breaks";
  // A repeated query must give the same answer, also if results of the first one are kept.
  int Mn2, Mx2;
  S->MinMaxWidth(C, Mn2, Mx2, 500, 0);
  EXPECT_EQ(Mn2, Mn);
  EXPECT_EQ(Mx2, Mx);

  auto H = NewSection();
  Add(*H, u"ab well-known co\u00ADoperation");
  H->ProcessText(0);
  H->MinMaxWidth(C, Mn, Mx, 500, 0);
  // The soft hyphen does not stay in the buffer: "co" is at 14 and 15, and "operation" follows
  // directly at 16.
  int WellDash = H->FindTextSize(C, 3, 5, true).cx;  // "well-" joins its hyphen
  int Opera = H->FindTextSize(C, 16, 9, true).cx;    // "operation"
  // A piece that ends at a soft hyphen needs room for the drawn "-" too, so that width is part of
  // the minimum.
  int CoDash = H->FindTextSize(C, 14, 2, true).cx + C->TextWidth(u"-");
  EXPECT_EQ(Mn, std::max({WellDash, Opera, CoDash}));
}

TEST_F(Lines, TextIndentOnTheFirstLine) {
  Push(PSy, u"text-indent: 30px");
  auto S = NewSection();
  Add(*S, u"one two three four five six seven eight nine ten");
  S->ProcessText(0);
  Layout(*S, 120);
  ASSERT_GT(S->Lines.size(), 1u);
  EXPECT_EQ(S->Lines[0]->LineIndent, 30);
  EXPECT_EQ(S->Lines[1]->LineIndent, 0);
  Pop(PSy);
  // A percentage is taken from the layout width: 10% of 400 is 40.
  Push(PSy, u"text-indent: 10%");
  auto P = NewSection();
  Add(*P, u"word");
  P->ProcessText(0);
  Layout(*P, 400);
  EXPECT_EQ(P->Lines[0]->LineIndent, 40);
}

TEST_F(Lines, CountThatFitsAndWidthWithoutOverhang) {
  auto S = NewSection();
  Add(*S, u"plain ");
  S->ChangeFont(Push(ISy));
  Add(*S, u"italic words");
  Pop(ISy);
  S->ProcessText(0);
  TCanvas* C = &Bmp.Canvas();
  for (int Width : {0, 5, 30, 60, 90, 1000}) {
    int N = S->FindCountThatFits(C, Width, 0, S->Len);
    // The reference answer is found the slow way, by adding one character at a time until the
    // prefix is wider than Width.
    int Expect = 0;
    while (Expect < S->Len && S->FindTextWidthA(C, 0, Expect + 1) <= Width) ++Expect;
    EXPECT_EQ(N, Expect) << Width;
    EXPECT_EQ(S->FindCountThatFits(C, Width, 0, S->Len), N) << "asked again";
    // The length argument caps the count, even at a width where more characters would fit.
    EXPECT_LE(S->FindCountThatFits(C, Width, 0, 3), 3);
  }
  TnzoHtFontObj* It = S->Fonts[1];
  // With an overhang of 0 the comparison below would hold without testing anything.
  ASSERT_GT(It->Overhang, 0);
  // The range from 6 on is entirely italic. FindTextWidthA leaves out the overhang on both sides,
  // so an overhang of 3 makes the two results differ by 6.
  EXPECT_EQ(S->FindTextSize(C, 6, 6, false).cx - S->FindTextWidthA(C, 6, 6), 2 * It->Overhang);
}

TEST_F(Lines, ArbitraryContentAlwaysLaysOutAndPaints) {
  // Random text with every special character, font changes, soft hyphens, surrogate pairs
  // and images, at widths down to nothing: layout ends, covers every character, never
  // splits a surrogate pair, and painting runs.
  const htChar Alphabet[] = {u'a', u'W', u' ', u' ', u'-', u'/', u'?', u'1', 0xAD, 0x08,
                             0xA0, 0x4E2D, 0xD83D, 0x05D0, 0x0627, u'.'};
  // A fixed seed and a local generator repeat the same rounds on every run, so a failing Round can
  // be run again.
  uint32_t Seed = 12345;
  auto Next = [&Seed]() {
    Seed = Seed * 1103515245u + 12345u;
    // The upper bits are used because the low bits of such a generator repeat after very short
    // cycles. Results lie between 0 and 32767.
    return (Seed >> 16) & 0x7FFF;
  };
  for (int Round = 0; Round < 12; ++Round) {
    SCOPED_TRACE(Round);
    auto S = NewSection();
    // Counts the elements opened for font changes, so that exactly as many are popped once the
    // content is complete.
    int Pushed = 0;
    for (int Tok = 0; Tok < 40; ++Tok) {
      htString T;
      for (int K = 0, N = 1 + static_cast<int>(Next() % 9); K < N; ++K) {
        htChar C = Alphabet[Next() % (sizeof(Alphabet) / sizeof(Alphabet[0]))];
        T.push_back(C);
        // 0xD83D is only the first half of a surrogate pair, so its second half follows at once.
        // The input therefore holds no lone half, and one at the end of a line can only come from
        // layout.
        if (C == 0xD83D) T.push_back(0xDE00);
      }
      Add(*S, T);
      switch (Next() % 6) {
        case 0:
          S->ChangeFont(Push(BSy, Next() % 2 ? u"font-size: 30px" : u"vertical-align: super"));
          ++Pushed;
          break;
        case 1:
          S->AddImageObj(std::make_unique<TBoxObj>(&Doc, 5 + Next() % 80, 5 + Next() % 40, clRed,
                                                   Next() % 3 == 0   ? aLeft
                                                   : Next() % 3 == 0 ? aRight
                                                                     : aNone),
                         Src++);
          break;
        case 2:
          S->AddOpBrk();
          break;
        default:
          break;
      }
    }
    while (Pushed-- > 0) Pop(BSy);
    S->ProcessText(0);
    // At width 0 not even one character fits, yet layout has to move forward on each line or it
    // would never end.
    for (int Width : {0, 1, 7, 40, 133, 600}) {
      Layout(*S, Width);
      int Pos = 0;
      for (auto& L : S->Lines) {
        EXPECT_EQ(L->Start, Pos);
        Pos += L->Ln;
        if (L->Ln > 0) {
          htChar Last = S->BuffS[L->Start + L->Ln - 1];
          EXPECT_FALSE(Last >= 0xD800 && Last < 0xDC00) << "a surrogate pair was split";
        }
      }
      EXPECT_EQ(Pos, S->Len);
      Paint(*S);
      int Mn, Mx;
      S->MinMaxWidth(&Bmp.Canvas(), Mn, Mx, Width, 0);
      EXPECT_LE(Mn, Mx + 1000000);
    }
  }
}

// Hostile sizes: images as large as an int (a width attribute of 99999999999), sums of many
// large lengths past the int range, lengths past the style layer's bounds, a context as wide
// as an int. Layout and painting stay sound: heights and widths never wrap negative, every
// character is on a line, and sums past the int range saturate instead of wrapping.
struct THostileCase {
  // Becomes the last part of the test's name, so it must be unique and consist of letters, digits
  // and underscores only.
  const char* Name;
  const char16_t* Style;  // declarations of the section's paragraph
  // A plain function pointer is enough because the lambdas in the table capture nothing; they get
  // the fixture and the section as arguments.
  void (*Fill)(SectionTest& T, TnzoHtSection& S);
  int MinHeight;          // the section is at least this high at width 1 (MaxLayoutCoord: the
                          // true height passes the int range and saturates)
};

// GoogleTest finds this function through the parameter's type and prints the case name instead of
// the raw bytes of the struct.
void PrintTo(const THostileCase& C, std::ostream* Os) { *Os << C.Name; }

constexpr int Huge = std::numeric_limits<int>::max();

// Adds one image box with equal spacing on opposite sides. The spacing has to be set before the
// move, after which B is null.
void Box(SectionTest& T, TnzoHtSection& S, int W, int H, ThtAlignmentStyle F = aNone,
         int HSpace = 0, int VSpace = 0) {
  auto B = std::make_unique<TBoxObj>(&T.Doc, W, H, clRed, F);
  B->HSpaceL = B->HSpaceR = HSpace;
  B->VSpaceT = B->VSpaceB = VSpace;
  S.AddImageObj(std::move(B), T.Src++);
}

// N words give 5 * N characters. The 44000 words used below are 220000 characters, which at 9999
// pixels of letter spacing need 2199780000 pixels, just past the int limit of 2147483647.
htString Words(int N) {
  htString R;
  for (int I = 0; I < N; ++I) R += u"word ";
  return R;
}

const THostileCase HostileCases[] = {
    {"HugeInlineImage", u"",
     [](SectionTest& T, TnzoHtSection& S) {
       T.Add(S, u"x ");
       Box(T, S, Huge, Huge);
       T.Add(S, u" y");
     },
     MaxLayoutCoord},
    {"HugeInlineImageWithSpacing", u"text-align: center",
     [](SectionTest& T, TnzoHtSection& S) {
       T.Add(S, u"x ");
       // Size and spacing are both at the int limit, so the outer size of this one box already
       // overflows if it is added up in plain ints.
       Box(T, S, Huge, Huge, aNone, Huge, Huge);
       T.Add(S, u" y");
     },
     MaxLayoutCoord},
    {"HugeImagesSideBySide", u"white-space: nowrap",
     [](SectionTest& T, TnzoHtSection& S) {
       // Without wrapping, four boxes of the greatest width share one line: the sum of widths
       // overflows while the height stays small, hence the minimum of only 10.
       for (int I = 0; I < 4; ++I) Box(T, S, Huge, 10);
       T.Add(S, u"tail");
     },
     10},
    {"ManyTallImagesOneALine", u"text-align: right",
     [](SectionTest& T, TnzoHtSection& S) {
       // At width 1 each image needs a line of its own, and 40 heights of 100000000 add up to
       // 4000000000.
       for (int I = 0; I < 40; ++I) {
         Box(T, S, 100000000, 100000000, aNone, 0, 0);
         T.Add(S, u" ");
       }
     },
     MaxLayoutCoord},
    {"HugeFloats", u"",
     [](SectionTest& T, TnzoHtSection& S) {
       T.Add(S, u"before ");
       Box(T, S, Huge, Huge, aLeft, Huge, Huge);
       Box(T, S, Huge, Huge, aRight, Huge, Huge);
       T.Add(S, u"beside and after the floats ");
     },
     0},
    {"ManyTallFloats", u"",
     [](SectionTest& T, TnzoHtSection& S) {
       for (int I = 0; I < 30; ++I) {
         // With its spacing a float takes 280 pixels, so two cannot stand side by side in 300.
         // Stacked, the 30 floats reach beyond 3000000000.
         Box(T, S, 200, 100000000, I % 2 ? aLeft : aRight, 40, 40);
         T.Add(S, u"text between floats ");
       }
     },
     0},
    {"HugeTextIndent", u"text-indent: 99999999px; text-align: center",
     [](SectionTest& T, TnzoHtSection& S) { T.Add(S, Words(20)); }, 0},
    {"HugeNegativeTextIndent", u"text-indent: -99999999px; text-align: justify",
     [](SectionTest& T, TnzoHtSection& S) { T.Add(S, Words(20)); }, 0},
    {"HugeLetterSpacing", u"letter-spacing: 99999999px; text-align: justify",
     [](SectionTest& T, TnzoHtSection& S) { T.Add(S, Words(300)); }, 0},
    {"HugeLetterSpacingNoWrap", u"letter-spacing: 9999px; white-space: nowrap",
     [](SectionTest& T, TnzoHtSection& S) { T.Add(S, Words(44000)); }, 0},
    {"ManyHugeLines", u"line-height: 99999999px",
     [](SectionTest& T, TnzoHtSection& S) { T.Add(S, Words(3000)); }, MaxLayoutCoord},
};

class HostileLines : public SectionTest, public ::testing::WithParamInterface<THostileCase> {};

TEST_P(HostileLines, LayOutAndPaintWithoutWrapping) {
  const THostileCase& C = GetParam();
  if (*C.Style) Push(PSy, C.Style);
  auto S = NewSection();
  C.Fill(*this, *S);
  S->ProcessText(0);
  TCanvas* Cv = &Bmp.Canvas();
  for (int Width : {1, 300, Huge}) {
    SCOPED_TRACE(Width);
    // Starts at -1 so that a value layout never writes fails the check below. Mn and Mx do the
    // same.
    int MaxWidth = -1;
    const int H = Layout(*S, Width, &MaxWidth);
    EXPECT_GE(H, 0);
    EXPECT_EQ(S->SectionHeight, H);
    EXPECT_GE(S->DrawHeight, H);
    EXPECT_GE(MaxWidth, 0);
    // The table's heights are for content forced onto as many lines as possible; wider layouts may
    // put more on a line and be lower.
    if (Width == 1) {
      EXPECT_GE(H, C.MinHeight);
    }
    int Next = 0;
    for (auto& L : S->Lines) {
      EXPECT_EQ(L->Start, Next) << "lines cover the text in order";
      Next = L->Start + L->Ln;
      EXPECT_GE(L->LineHt, 0);
      EXPECT_GE(L->LineImgHt, 0);
    }
    EXPECT_EQ(Next, S->Len);
    Paint(*S);
    int Mn = -1, Mx = -1;
    S->MinMaxWidth(Cv, Mn, Mx, Width, 0);
    EXPECT_GE(Mn, 0);
    EXPECT_GE(Mx, 0);
    EXPECT_GE(S->FindTextSize(Cv, 0, S->Len, false).cx, 0);
    const int Fits = S->FindCountThatFits(Cv, Width, 0, S->Len);
    EXPECT_GE(Fits, 0);
    EXPECT_LE(Fits, S->Len);
  }
}

// The name function makes each case selectable by a readable filter, for example one ending in
// HugeFloats.
INSTANTIATE_TEST_SUITE_P(Sizes, HostileLines, ::testing::ValuesIn(HostileCases),
                         [](const auto& I) { return std::string(I.param.Name); });

struct TFitCase {
  const char16_t* Text;
  int MaxExtent;
};

// FitText must return the same count and width as GetTextExtentExPoint run over the whole string,
// for short and long texts and for limits from negative to thousands of pixels.
TEST(FitText, AgreesWithMeasuringTheWholeText) {
  TBitmap B(10, 10);
  TFont F;
  F.SetName(u"Serif");
  F.SetHeight(-16);
  B.Canvas().SetFont(F);
  htString Long(5000, u'm');
  for (size_t I = 0; I < Long.size(); I += 7) Long[I] = u' ';
  const TFitCase Cases[] = {{u"hello world", 1},  {u"hello world", 30}, {u"hello world", 1000},
                            {u"", 100},            {u"abc", 0},          {u"abc", -5},
                            {Long.c_str(), 10},   {Long.c_str(), 400},  {Long.c_str(), 7000}};
  for (const auto& C : Cases) {
    htString T(C.Text);
    TSize Got;
    int N = FitText(B.Canvas().Handle(), T.c_str(), static_cast<int>(T.size()), C.MaxExtent, Got);
    int Fit = 0;
    // One entry more than there are characters, so the buffer is not empty for an empty text.
    std::vector<int> Ext(T.size() + 1);
    TSize All;
    GetTextExtentExPoint(B.Canvas().Handle(), T.c_str(), static_cast<int>(T.size()),
                         C.MaxExtent, &Fit, Ext.data(), &All);
    // With nothing to fit or no room, both results must be 0, and the reference call is not
    // consulted.
    if (C.MaxExtent <= 0 || T.empty()) {
      EXPECT_EQ(N, 0);
      EXPECT_EQ(Got.cx, 0);
      continue;
    }
    EXPECT_EQ(N, Fit) << C.MaxExtent;
    // Ext[K] is the width of the first K + 1 characters, so the width of three fitting characters
    // is in Ext[2]. When none fits there is no entry to read.
    EXPECT_EQ(Got.cx, Fit > 0 ? Ext[Fit - 1] : 0) << C.MaxExtent;
  }
}

}  // namespace
