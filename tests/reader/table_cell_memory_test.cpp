// What table cells hold between layout and paint: indent managers lent for text cells and kept
// for cells with floats or blocks, converted margin arrays shared between equal cells, link
// texts shared between the runs of a link.
#include <gtest/gtest.h>

#include "parser_fixture.h"
#include "common/shared_text.h"
#include "layout/section.h"
#include "platform/bitmap.h"
#include "tables/table.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

// A document read from HTML, laid out and painted on a white canvas.
struct TPainted {
  TParsed P;
  TBitmap Out{300, 200};
  // Borrowed from the parsed document this struct holds, so it is valid only as long as the
  // struct. It stays null when no body block contains a table, which is why tests assert it before
  // calling Cell.
  TnzoHtmlTable* Table = nullptr;
  explicit TPainted(const char* Html) {
    // The order matters. The canvas is filled white first so that a pixel nothing painted on
    // cannot match a searched colour, and DoLogic runs before Draw because painting works from the
    // layout it computes.
    P.Html(Html);
    Out.Canvas().Brush().Color = clWhite;
    Out.Canvas().FillRect(TRect{0, 0, 300, 200});
    int ScrollWidth = 0, Curs = 0;
    P.Doc.DoLogic(&Out.Canvas(), 0, 300, 200, 0, ScrollWidth, Curs, 0);
    P.Doc.Draw(&Out.Canvas(), TRect{0, 0, 300, 200}, 300, 0, 0, 0, 0);
    // The search ends at the first table found, in document order of the top-level items.
    for (int I = 0; I < P.Doc.Count() && !Table; ++I)
      if (auto* B = dynamic_cast<TnzoHtBodyBlock*>(P.Doc.Items(I)))
        Table = FindFirst<TnzoHtmlTable>(*B->MyCell);
  }
  // Table is dereferenced without a check. R and K count from 0.
  TnzoHtCellObj* Cell(int R, int K) const { return Table->Rows[R]->GetCellObj(K); }
  // The leftmost column of the cell's painted box holding a pixel of Color (-1 when none).
  int FirstColumnOf(const TnzoHtCellObj* C, TColor Color) {
    // Right and Bottom are exclusive. Columns form the outer loop, so the first hit is the
    // leftmost one whatever its row.
    const TRect R = C->Cell()->MyRect;
    for (int X = R.Left; X < R.Right; ++X)
      for (int Y = R.Top; Y < R.Bottom; ++Y)
        if (Out.Canvas().Pixel(X, Y) == Color) return X;
    return -1;
  }
};

TEST(TableCellIndentManager, TextCellsLendItAndCellsWithFloatsOrBlocksKeepIt) {
  // The five cells have column indices 0 to 4: plain text, empty, a float, a block, and a nested
  // table.
  TPainted T(
      "<table cellspacing=0 cellpadding=0><tr>"
      "<td>text</td><td></td>"
      "<td width=120><div style='float:left;width:20px;height:20px;background:#ff0000'></div>beside</td>"
      "<td><div>block</div></td>"
      "<td><table><tr><td>inner</td></tr></table></td></tr></table>");
  ASSERT_TRUE(T.Table);
  EXPECT_FALSE(T.Cell(0, 0)->Cell()->KeepsIndentManager());
  EXPECT_FALSE(T.Cell(0, 1)->Cell()->KeepsIndentManager());
  EXPECT_TRUE(T.Cell(0, 2)->Cell()->KeepsIndentManager());
  EXPECT_TRUE(T.Cell(0, 3)->Cell()->KeepsIndentManager());
  EXPECT_TRUE(T.Cell(0, 4)->Cell()->KeepsIndentManager());
  // The choice is made per cell: the outer cell keeps its manager because of the nested table,
  // while the inner cell holds only text and lends its own.
  auto* Inner = FindFirst<TnzoHtmlTable>(*T.Cell(0, 4)->Cell());
  ASSERT_TRUE(Inner);
  EXPECT_FALSE(Inner->Rows[0]->GetCellObj(0)->Cell()->KeepsIndentManager());
  // The float keeps its place at paint time: red at the cell's left, the text beside it.
  const TnzoHtCellObj* F = T.Cell(0, 2);
  EXPECT_EQ(T.FirstColumnOf(F, TColor(0x0000FF)), F->Cell()->MyRect.Left);  // red, as BGR
  // The float is 20px wide, so the first black text pixel may not lie closer than 20 columns to
  // the cell's left edge.
  EXPECT_GE(T.FirstColumnOf(F, clBlack), F->Cell()->MyRect.Left + 20);
}

TEST(TableCellIndentManager, ACellLaidOutAgainWithoutItsFloatLendsItsManager) {
  TPainted T("<table><tr><td><img align=left width=10 height=10>x</td></tr></table>");
  ASSERT_TRUE(T.Table);
  TnzoHtCellObjCell* C = T.Cell(0, 0)->Cell();
  EXPECT_TRUE(C->KeepsIndentManager());
  // Clear empties the cell, so the second layout finds no float. The answer must follow the latest
  // layout and not stick from the first one.
  C->Clear();
  int ScrollWidth = 0, Curs = 0;
  C->DoLogic(&T.Out.Canvas(), 0, 100, 100, 0, ScrollWidth, Curs, 0);
  EXPECT_FALSE(C->KeepsIndentManager());
  EXPECT_EQ(C->IMgr, nullptr);
}

TEST(TableCellMargins, EqualCellsShareOneConvertedArrayAndOthersKeepTheirOwn) {
  // Cells 0 and 1 have no border, 2 and 3 have the same one, and 4 has a border on its left side
  // only.
  TPainted T(
      "<table><tr><td>a</td><td>b</td>"
      "<td style='border:2px solid'>c</td><td style='border:2px solid'>d</td>"
      "<td style='border-left:3px dashed'>e</td></tr></table>");
  ASSERT_TRUE(T.Table);
  // Addresses are compared, not contents: two separate arrays with equal values would fail here.
  EXPECT_EQ(&T.Cell(0, 0)->MargArray(), &T.Cell(0, 1)->MargArray());
  EXPECT_EQ(&T.Cell(0, 2)->MargArray(), &T.Cell(0, 3)->MargArray());
  EXPECT_NE(&T.Cell(0, 1)->MargArray(), &T.Cell(0, 2)->MargArray());
  EXPECT_EQ(T.Cell(0, 2)->MargArray()[BorderTopStyle], bssSolid);
  EXPECT_EQ(T.Cell(0, 2)->MargArray()[BorderTopWidth], 2);
  EXPECT_EQ(T.Cell(0, 4)->MargArray()[BorderLeftStyle], bssDashed);
  EXPECT_EQ(T.Cell(0, 4)->MargArray()[BorderLeftWidth], 3);
  // Cell 4 sets only its left border, so its top style must equal the unset style of the plain
  // cell.
  EXPECT_EQ(T.Cell(0, 0)->MargArray()[BorderLeftStyle], T.Cell(0, 4)->MargArray()[BorderTopStyle]);
}

TEST(TableCellLink, TitleAndLinkAreKeptOnlyWhereGiven) {
  TPainted T("<table><tr><td title='tip' href='a.html' target='_top'>a</td><td>b</td></tr></table>");
  ASSERT_TRUE(T.Table);
  EXPECT_EQ(T.Cell(0, 0)->Cell()->Title(), u"tip");
  EXPECT_EQ(T.Cell(0, 0)->Cell()->Url(), u"a.html");
  EXPECT_EQ(T.Cell(0, 0)->Cell()->Target(), u"_top");
  EXPECT_EQ(T.Cell(0, 1)->Cell()->Url(), u"");
  EXPECT_EQ(T.Cell(0, 1)->Cell()->Title(), u"");
}

TEST(SharedText, EqualTextsShareACopyAndChangesStayWithTheirHolder) {
  // Both are built from separate strings, so equal addresses show that the text itself is shared.
  TSharedText A(htString(u"td.#")), B(htString(u"td.#")), E;
  EXPECT_EQ(&A.str(), &B.str());
  EXPECT_TRUE(E.empty());
  EXPECT_EQ(E.str(), u"");
  // Assigning must move B to another text. Writing into the shared one would change A as well.
  B = htString(u"th.#");
  EXPECT_EQ(A, u"td.#");
  EXPECT_EQ(B, u"th.#");
  B = htString();
  EXPECT_TRUE(B.empty());
}

TEST(UrlTargetTexts, CopiesShareTheTextsAndClearOrSetChangesOneCopy) {
  TnzoHtUrlTarget U;
  EXPECT_EQ(U.URL(), u"");
  U.Assign(u"a.html", u"_blank", htString(u"HREF=a.html"), 3);
  TnzoHtUrlTarget Copy = U;
  EXPECT_EQ(&Copy.URL(), &U.URL());
  EXPECT_EQ(Copy.Target(), u"_blank");
  EXPECT_EQ(Copy.Attr(), u"HREF=a.html");
  // Only the URL of the copy is replaced: its target and the original's URL stay as they were.
  Copy.SetURL(u"b.html");
  EXPECT_EQ(U.URL(), u"a.html");
  EXPECT_EQ(Copy.URL(), u"b.html");
  EXPECT_EQ(Copy.Target(), u"_blank");
  // Clearing the original must not empty the texts that the copy still holds.
  U.Clear();
  EXPECT_EQ(U.URL(), u"");
  EXPECT_EQ(U.Target(), u"");
  EXPECT_EQ(Copy.URL(), u"b.html");
}

}  // namespace
