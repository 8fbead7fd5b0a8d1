// The list and table reader: which objects lists and tables become, implied rows and cells,
// row groups, column groups, captions and the presentational defaults of cells.
#include <gtest/gtest.h>

#include <functional>

#include "layout/list_item.h"
#include "parser_fixture.h"
#include "reader/list_table_reader.h"
#include "tables/table.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

// The text of every section below Cell, blocks and tables included, in document order.
htString TextOf(const TnzoHtCellBasic& Cell);

// Calls TextOf for each cell, and TextOf calls back here for tables inside a cell, so nested
// tables are read to their full depth. Rows are taken in the order the table holds them, which
// need not be source order. Slots for which GetCellObj gives null add nothing.
htString TextOfTable(const TnzoHtmlTable& T) {
  htString Out;
  for (int R = 0; R < T.Rows.Count(); ++R)
    for (int K = 0; K < T.Rows[R]->Count(); ++K)
      if (TnzoHtCellObj* C = T.Rows[R]->GetCellObj(K)) Out += TextOf(*C->Cell());
  return Out;
}

// The three casts are tried on every item, and an item that is none of these kinds adds nothing.
// Blocks are entered through their own MyCell, which is how the text of a table wrapped in a table
// block is reached.
htString TextOf(const TnzoHtCellBasic& Cell) {
  htString Out;
  for (int I = 0; I < Cell.Count(); ++I) {
    const TnzoHtSectionBase* Item = Cell.Items(I);
    if (auto* S = dynamic_cast<const TnzoHtSection*>(Item)) Out += S->BuffS;
    if (auto* B = dynamic_cast<const TnzoHtBlock*>(Item)) Out += TextOf(*B->MyCell);
    if (auto* T = dynamic_cast<const TnzoHtmlTable*>(Item)) Out += TextOfTable(*T);
  }
  return Out;
}

// Text without spaces (sections keep a space at their end).
htString Bare(const htString& S) {
  // Only the plain space is dropped. A no-break space or a line break stays and would show up in a
  // comparison.
  htString Out;
  for (htChar C : S)
    if (C != u' ') Out += C;
  return Out;
}

// Rows separated by '|', cells by ',', each cell as its text without spaces.
std::string Shape(const TnzoHtmlTable& T) {
  // Two rows with the cells a, b and c give "a,b|c". A row without cells still gets its bar, so
  // the number of bars is one less than the number of rows.
  std::string Out;
  for (int R = 0; R < T.Rows.Count(); ++R) {
    if (R) Out += '|';
    // The comma depends on this flag and not on K, because a row can hold null slots before or
    // between its cells.
    bool First = true;
    for (int K = 0; K < T.Rows[R]->Count(); ++K)
      if (TnzoHtCellObj* C = T.Rows[R]->GetCellObj(K)) {
        if (!First) Out += ',';
        First = false;
        Out += HtToUtf8(Bare(TextOf(*C->Cell())));
      }
  }
  return Out;
}

// Reads Html and keeps the first table found in its body. Table points into the document owned by
// P, so it is valid only as long as this object. It stays null when there is no body or no table,
// and the helpers below do not test for that, so check it before calling them.
struct TReadTable {
  TParsed P;
  TnzoHtmlTable* Table = nullptr;
  explicit TReadTable(const char* Html) {
    P.Html(Html);
    if (P.Body()) Table = FindFirst<TnzoHtmlTable>(*P.Body()->MyCell);
  }
  // K counts the real cells of the row and skips null slots, so it is the cell's place in the
  // source and not its column. In "<td rowspan=2>a<td>b<tr><td>c" the cell c is Cell(1, 0)
  // although it stands in column 1. The result is null when the row has fewer cells; R must be an
  // existing row.
  TnzoHtCellObj* Cell(int R, int K) const {
    TnzoHtCellList* Row = Table->Rows[R];
    int N = 0;
    for (int I = 0; I < Row->Count(); ++I)
      if (TnzoHtCellObj* C = Row->GetCellObj(I))
        if (N++ == K) return C;
    return nullptr;
  }
  // The first section of a cell's content.
  TnzoHtSection* FirstSection(int R, int K) const {
    // The cell must exist, since the result of Cell is dereferenced at once. An existing cell
    // without a section gives null.
    return FindFirst<TnzoHtSection>(*Cell(R, K)->Cell());
  }
  // The answer "?" means the cell has no section or the section has no properties. It equals no
  // alignment name, so such a cell fails the comparison with a readable value.
  htString TextAlignOf(int R, int K) const {
    TnzoHtSection* S = FirstSection(R, K);
    return S && S->Properties() ? VarStr(S->Properties()->Props[TextAlign]) : htString(u"?");
  }
};

// Shape is the expected result in the notation of the Shape function: bars between rows, commas
// between cells.
struct TShapeCase {
  const char* Html;
  const char* Shape;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TShapeCase& C, std::ostream* Os) { *Os << ::testing::PrintToString(C.Html); }

class TableShapes : public ::testing::TestWithParam<TShapeCase> {};

// The table pointer is asserted first because Shape dereferences it.
TEST_P(TableShapes, RowsAndCellsAsRead) {
  TReadTable T(GetParam().Html);
  ASSERT_TRUE(T.Table) << GetParam().Html;
  EXPECT_EQ(Shape(*T.Table), GetParam().Shape) << GetParam().Html;
}

// The cases cover missing end tags and an implied row, then order: a tfoot written first still
// comes last ("b|f"), while a thead after a row stays where it is ("a|h"). A row with display:none
// is dropped. The text of a nested table counts towards the outer cell ("ainb"), caption text
// belongs to no cell, and a stray caption end tag closes the open cell and table, so "after" is
// not in it.
INSTANTIATE_TEST_SUITE_P(
    Cases, TableShapes,
    ::testing::Values(
        TShapeCase{"<table><tr><td>a<td>b</table>", "a,b"},
        TShapeCase{"<table><td>x</table>", "x"},
        TShapeCase{"<table><tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>", "a,b|c"},
        TShapeCase{"<table><tfoot><tr><td>f</tfoot><tbody><tr><td>b</tbody></table>", "b|f"},
        TShapeCase{"<table><tr><td>a</tr><thead><tr><td>h</thead></table>", "a|h"},
        TShapeCase{"<table><tr style=\"display:none\"><td>x</tr><tr><td>y</tr></table>", "y"},
        TShapeCase{"<table><tr><td>a<table><tr><td>in</table>b<td>c</table>", "ainb,c"},
        TShapeCase{"<table><tr><td>a<p>b</p><ul><li>c</ul><td>d</table>", "abc,d"},
        TShapeCase{"<table><caption>C</caption><tr><td>x</table>", "x"},
        TShapeCase{"<table><tr><td>a</caption>after", "a"},
        TShapeCase{"<table><tr><td>open", "open"}));

// The source order is head, foot, body, but the rows are stored as h, b, f. The row written
// straight into the table without a tbody gets the body type.
TEST(TableReader, RowTypesFollowTheGroups) {
  TReadTable T("<table><thead><tr><td>h</thead><tfoot><tr><td>f</tfoot><tr><td>b</table>");
  ASSERT_TRUE(T.Table);
  ASSERT_EQ(Shape(*T.Table), "h|b|f");
  EXPECT_EQ(T.Table->Rows[0]->RowType, THead);
  EXPECT_EQ(T.Table->Rows[1]->RowType, TBody);
  EXPECT_EQ(T.Table->Rows[2]->RowType, TFoot);
  // A thead that follows a row is no longer treated as a head: its row keeps its place and gets
  // the body type.
  TReadTable Late("<table><tr><td>a</tr><thead><tr><td>h</thead></table>");
  EXPECT_EQ(Late.Table->Rows[1]->RowType, TBody);
}

// Text directly inside the table tag cannot belong to a cell, so it is moved out in front: the
// body then holds a section with "text" followed by the table block.
TEST(TableReader, ContentOutsideCellsStandsBeforeTheTable) {
  TParsed P;
  P.Html("<table>text<tr><td>a</tr></table>");
  ASSERT_TRUE(P.Body());
  const TnzoHtCellBasic& Body = *P.Body()->MyCell;
  ASSERT_EQ(Body.Count(), 2);
  EXPECT_EQ(Bare(TextOf(Body)), u"texta");
  EXPECT_TRUE(dynamic_cast<const TnzoHtSection*>(Body.Items(0)));
  EXPECT_TRUE(dynamic_cast<const TnzoHtTableBlock*>(Body.Items(1)));
}

// The position of the caption decides the order inside the wrapper: at the top the caption is item
// 0 and the table item 1, with align=bottom it is the other way round. TableBlock, CaptionBlock
// and TopCaption have to agree with that order.
TEST(TableReader, CaptionWrapperStacksCaptionAndTable) {
  for (bool Bottom : {false, true}) {
    TParsed P;
    P.Html(Bottom ? "<table id=t><caption align=bottom>C</caption><tr><td>x</table>"
                  : "<table id=t><caption>C</caption><tr><td>x</table>");
    auto* W = FindFirst<TnzoHtTableAndCaptionBlock>(*P.Body()->MyCell);
    ASSERT_TRUE(W) << Bottom;
    ASSERT_EQ(W->MyCell->Count(), 2);
    auto* TB = dynamic_cast<TnzoHtTableBlock*>(W->MyCell->Items(Bottom ? 0 : 1));
    ASSERT_TRUE(TB) << Bottom;
    EXPECT_EQ(W->TableBlock, TB);
    EXPECT_EQ(W->CaptionBlock(), W->MyCell->Items(Bottom ? 1 : 0));
    EXPECT_EQ(W->TopCaption, !Bottom);
    EXPECT_TRUE(TB->HasCaption);
    // The table block belongs to the wrapper's own cell, not to the body's.
    EXPECT_EQ(TB->OwnerCell(), W->MyCell.get());
    EXPECT_EQ(htTrim(TextOf(*W->CaptionBlock()->MyCell)), u"C");
  }
}

// With no caption there is no wrapper, and the id leads straight to the table block. Code that
// looks a table up by its id must therefore expect either kind of block.
TEST(TableReader, WithoutACaptionTheTableBlockKeepsTheId) {
  TParsed P;
  P.Html("<table id=tab><tr><td>x</table>");
  ASSERT_TRUE(P.Doc.IDNameList);
  int I = -1;
  ASSERT_TRUE(P.Doc.IDNameList->Find(u"tab", I));
  EXPECT_TRUE(dynamic_cast<TnzoHtTableBlock*>(P.Doc.IDNameList->GetObject(I)));
  EXPECT_FALSE(FindFirst<TnzoHtTableAndCaptionBlock>(*P.Body()->MyCell));
}

// Two columns are declared, and only the second has an alignment. The first column leaves the
// choice to the kind of cell and the row's direction: centre for a th, right for a td in the
// right-to-left row.
TEST(TableReader, CellsAreAlignedByKindDirectionAndColumn) {
  TReadTable T(
      "<table><col><col align=center>"
      "<tr><th>h<td>d<td align=right>r</tr>"
      "<tr dir=rtl><td>x<td>y</tr></table>");
  ASSERT_TRUE(T.Table);
  EXPECT_EQ(T.TextAlignOf(0, 0), u"center");  // th
  EXPECT_EQ(T.TextAlignOf(0, 1), u"center");  // the column's alignment wins over the cell's
  EXPECT_EQ(T.TextAlignOf(0, 2), u"right");   // third column has no specification
  EXPECT_EQ(T.TextAlignOf(1, 0), u"right");   // td in a right-to-left row
}

// The span of 3 gives three equal specifications, and the col after the first cell adds no fourth
// one.
TEST(TableReader, ColumnAttributesOnlyBeforeTheFirstCell) {
  TReadTable T(
      "<table><colgroup span=3 width=20%></colgroup><tr><td>a</td>"
      "<col width=50></table>");
  ASSERT_TRUE(T.Table && T.Table->ColSpecs());
  ASSERT_EQ(T.Table->ColSpecs()->size(), 3u);
  // Percentages are stored in tenths, so 20% is 200.
  for (const TnzoHtColSpec& S : *T.Table->ColSpecs())
    EXPECT_EQ(S.ColWidth, SpecWidth(200, wtPercent));
  // With col elements inside, the group counts its columns by them: two here. The first col takes
  // the group's width of 7 and its vertical alignment, while the second replaces the width with
  // its own 2*.
  TReadTable G("<table><colgroup width=7 valign=bottom><col><col width=2*></colgroup><tr><td>a</table>");
  ASSERT_EQ(G.Table->ColSpecs()->size(), 2u);
  EXPECT_EQ((*G.Table->ColSpecs())[0].ColWidth, SpecWidth(7, wtAbsolute));
  EXPECT_EQ((*G.Table->ColSpecs())[0].ColVAlign, aBottom);
  EXPECT_EQ((*G.Table->ColSpecs())[1].ColWidth, SpecWidth(2, wtRelative));
}

// Once columns are declared, a cell cannot reach past the last of them: a colspan of 5 with two
// columns becomes 2.
TEST(TableReader, DeclaredColumnsLimitSpansAndPlaceLaterCells) {
  TReadTable T("<table><col><col><tr><td colspan=5>a</tr></table>");
  ASSERT_TRUE(T.Table);
  EXPECT_EQ(T.Cell(0, 0)->ColSpan(), 2);
  // A row span from above takes column 0 of the next row: its cell gets column 1's vertical
  // alignment.
  TReadTable R("<table><col valign=top><col valign=bottom><tr><td rowspan=2>a<td>b<tr><td>c</table>");
  EXPECT_EQ(R.Cell(1, 0)->FVAlign, aBottom);
  EXPECT_EQ(R.Cell(0, 0)->FVAlign, aTop);
}

// Every footer row starts again at the first declared column, also after body rows.
TEST(TableReader, FooterRowsTakeTheDeclaredColumnsOneByOne) {
  // The footer stands before the body in the source, so its rows are read first and placed last.
  // Row 0 is then the body row, and rows 1 and 2 are the footer's.
  TReadTable T(
      "<table><col align=right><col align=center><tfoot><tr><td>a<td>b<tr><td>c<td>d</tfoot>"
      "<tbody><tr><td>e<td>f</tbody></table>");
  ASSERT_TRUE(T.Table);
  EXPECT_EQ(Shape(*T.Table), "e,f|a,b|c,d");
  // Were the column position carried over from one row to the next, the second footer row or the
  // body row would start past the two declared columns and lose its alignment.
  for (int R = 0; R < 3; ++R) {
    EXPECT_EQ(T.TextAlignOf(R, 0), u"right") << R;
    EXPECT_EQ(T.TextAlignOf(R, 1), u"center") << R;
  }
}

// The manager keeps a string for each row with one character per column: x is taken, o is free.
// FindColNum gives the first free column of a row, and AddCell marks the cell's columns in every
// row it spans.
TEST(TableReader, CellManagerMarksFreeSlots) {
  TnzoHtmlTable Table(nullptr, nullptr, nullptr, nullptr);
  Table.DoColumns(3, TSpecWidth{}, aNone, u"");
  TCellManager M(&Table);
  TnzoHtCellObj A(nullptr, aMiddle, nullptr, nullptr);
  A.SetRowSpan(2);
  A.SetColSpan(2);
  // A row with no entry yet counts as empty, so its first free column is 0.
  EXPECT_EQ(M.FindColNum(0), 0);
  M.AddCell(0, &A);
  EXPECT_EQ(M.Strings(0), u"xxo");
  EXPECT_EQ(M.Strings(1), u"xxo");
  // The two-by-two cell added to row 0 also took columns 0 and 1 of row 1, which leaves column 2.
  EXPECT_EQ(M.FindColNum(1), 2);
  TnzoHtCellObj B(nullptr, aMiddle, nullptr, nullptr);
  B.SetColSpan(4);
  M.AddCell(1, &B);
  // Only one column is free in row 1, so AddCell cuts the cell's own span from 4 to 1.
  EXPECT_EQ(B.ColSpan(), 1);
  // -1 means that the row is full. Callers must not use it as a column index.
  EXPECT_EQ(M.FindColNum(1), -1);
  M.AddCell(1, &B);  // nothing free: nothing changes
  EXPECT_EQ(M.Strings(1), u"xxx");
}

// A cell's row span keeps its columns taken in every row it covers, however far it reaches;
// later rows place their cells in the columns left free.
TEST(TableReader, DeclaredColumnsUnderAHugeRowSpan) {
  // The declarations add up to 2 + 1 + 9997 = 10000 columns. Cell a takes columns 0 and 1 in every
  // row below, so b, c and d all stand in column 2, and e begins in column 3.
  TReadTable T(
      "<table><col span=2><col valign=bottom><colgroup span=9997></colgroup>"
      "<tr><td rowspan=65534 colspan=2>a<td>b<tr><td>c<tr><td>d<td colspan=1000>e</table>");
  ASSERT_TRUE(T.Table && T.Table->ColSpecs());
  ASSERT_EQ(T.Table->ColSpecs()->size(), 10000u);
  EXPECT_EQ(T.Cell(0, 0)->ColSpan(), 2);
  EXPECT_NE(T.Cell(0, 0)->FVAlign, aBottom);
  // The rows below start at column 2, where the bottom alignment is declared.
  EXPECT_EQ(T.Cell(1, 0)->FVAlign, aBottom);
  EXPECT_EQ(T.Cell(2, 0)->FVAlign, aBottom);
  // Columns 3 to 1002 lie within the 10000 declared ones, so this span is not cut.
  EXPECT_EQ(T.Cell(2, 1)->ColSpan(), 1000);
  // A second manager is filled by hand to look at the end of the span. The tall cell covers rows 0
  // to 65533 in column 0, so column 1 is the first free one in row 65533, while row 65534 lies
  // beyond the span and starts at 0.
  TCellManager M(T.Table);
  TnzoHtCellObj Tall(nullptr, aMiddle, nullptr, nullptr);
  Tall.SetRowSpan(65534);
  M.AddCell(0, &Tall);
  EXPECT_EQ(M.Count(), 65534);
  EXPECT_EQ(M.FindColNum(65533), 1);
  EXPECT_EQ(M.FindColNum(65534), 0);
}

// Pad and Brd use TRect as four side values with the left one first, not as a rectangle: a left
// padding of 3 alone is {3, 0, 0, 0}. Percentages in Width and Height are in tenths, so 50% is
// 500.
struct TCellSettingsCase {
  const char* Html;
  TSpecWidth Width, Height;
  TRect Pad, Brd;
  ThtAlignmentStyle VAlign;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TCellSettingsCase& C, std::ostream* Os) {
  *Os << ::testing::PrintToString(C.Html);
}

class CellSettings : public ::testing::TestWithParam<TCellSettingsCase> {};

// The style comes after the attributes and wins; percentage paddings give way to the table's
// cell padding.
TEST_P(CellSettings, FromAttributesAndStyle) {
  const TCellSettingsCase& C = GetParam();
  TReadTable T(C.Html);
  ASSERT_TRUE(T.Table) << C.Html;
  // The document is only read here and not laid out, so the table is initialised by hand before
  // the cell's values are compared.
  T.Table->Initialize();
  const TnzoHtCellObj* Cell = T.Cell(0, 0);
  EXPECT_EQ(Cell->SpecWd(), C.Width) << C.Html;
  EXPECT_EQ(Cell->SpecHt(), C.Height) << C.Html;
  EXPECT_EQ(Cell->FPad, C.Pad) << C.Html;
  EXPECT_EQ(Cell->FBrd, C.Brd) << C.Html;
  EXPECT_EQ(Cell->FVAlign, C.VAlign) << C.Html;
}

// In the first case the style's 120px beats width=50, and the 10% padding falls back to
// cellpadding=7. Without a cellpadding attribute the padding is 1. The table's border=2 gives its
// cells a border of 1 on each side, and the row's valign reaches a cell that has none of its own.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellSettings,
    ::testing::Values(
        TCellSettingsCase{"<table cellpadding=7><tr><td width=50 style=\"width:120px; padding:10%\">a",
                          {120, wtAbsolute}, {}, {7, 7, 7, 7}, {}, aMiddle},
        TCellSettingsCase{"<table><tr><td width=50 height=40 style=\"width:50%\">a",
                          {500, wtPercent}, {40, wtAbsolute}, {1, 1, 1, 1}, {}, aMiddle},
        TCellSettingsCase{"<table><tr><td height=10 style=\"height:30%\">a", {}, {300, wtPercent},
                          {1, 1, 1, 1}, {}, aMiddle},
        TCellSettingsCase{"<table cellpadding=0><tr><td valign=top style=\"vertical-align:bottom; "
                          "padding-left:3px; border-left:4px solid red\">a",
                          {}, {}, {3, 0, 0, 0}, {4, 0, 0, 0}, aBottom},
        TCellSettingsCase{"<table border=2 cellpadding=0><tr valign=top><td>a", {}, {}, {},
                          {1, 1, 1, 1}, aTop}));

// The four styles are the expected sides of the first cell. Width is compared with the top border
// only.
struct TRulesCase {
  const char* Html;
  ThtBorderStyle Left, Top, Right, Bottom;
  int Width;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TRulesCase& C, std::ostream* Os) { *Os << ::testing::PrintToString(C.Html); }

class CellBorderDefaults : public ::testing::TestWithParam<TRulesCase> {};

TEST_P(CellBorderDefaults, ComeFromTheTableRulesAndBorder) {
  TReadTable T(GetParam().Html);
  ASSERT_TRUE(T.Table) << GetParam().Html;
  const TnzoHtCellObj* C = T.Cell(0, 0);
  EXPECT_EQ(C->MargArray()[BorderLeftStyle], GetParam().Left) << GetParam().Html;
  EXPECT_EQ(C->MargArray()[BorderTopStyle], GetParam().Top) << GetParam().Html;
  EXPECT_EQ(C->MargArray()[BorderRightStyle], GetParam().Right) << GetParam().Html;
  EXPECT_EQ(C->MargArray()[BorderBottomStyle], GetParam().Bottom) << GetParam().Html;
  // The width is set independently of the style: with rules=cols the top side has the style none
  // and still a width of 1.
  EXPECT_EQ(VarInt(C->MargArrayO[BorderTopWidth]), GetParam().Width) << GetParam().Html;
}

// In the second case rules=cols decides the sides although there is a border, so they are solid or
// none and not inset. In the last case the cell's own style replaces just the top side, and the
// bottom one keeps the solid line from the rules.
INSTANTIATE_TEST_SUITE_P(
    Cases, CellBorderDefaults,
    ::testing::Values(
        // Rules are one-pixel lines, also without a border attribute.
        TRulesCase{"<table rules=rows><tr><td>x</table>", bssNone, bssSolid, bssNone, bssSolid, 1},
        TRulesCase{"<table rules=cols border=2><tr><td>x</table>", bssSolid, bssNone, bssSolid,
                   bssNone, 1},
        // A table border gives outset sides, so the cells' are inset.
        TRulesCase{"<table border=2><tr><td>x</table>", bssInset, bssInset, bssInset, bssInset, 1},
        TRulesCase{"<table border=0><tr><td>x</table>", bssNone, bssNone, bssNone, bssNone, 3},
        TRulesCase{"<table rules=rows><tr><td style=\"border-top-style:dashed\">x</table>", bssNone,
                   bssDashed, bssNone, bssSolid, 1}));

// rules=groups: lines only where a row group follows another (the top of its first row) and
// where a column group follows another (the left of its first column); none at the edges.
TEST(TableReader, GroupRulesSitBetweenGroups) {
  // The column groups cover columns 0 and 1, then column 2. The row groups are row 0, rows 1 and
  // 2, then row 3.
  TReadTable T("<table rules=groups><colgroup span=2></colgroup><colgroup><col></colgroup>"
               "<thead><tr><td>a<td>b<td>c</thead>"
               "<tbody><tr><td>d<td>e<td>f<tr><td>g<td>h<td>i</tbody>"
               "<tbody><tr><td>j<td>k<td>l</table>");
  ASSERT_TRUE(T.Table);
  ASSERT_EQ(T.Table->Rows.Count(), 4);
  for (int R = 0; R < 4; ++R)
    for (int K = 0; K < 3; ++K) {
      const TnzoHtCellObj* C = T.Cell(R, K);
      // Rows 1 and 3 open the first and the second tbody, and column 2 opens the second column
      // group. Row 2 continues its group and gets no line above it.
      const bool Top = R == 1 || R == 3, Left = K == 2;
      EXPECT_EQ(C->MargArray()[BorderTopStyle], Top ? bssSolid : bssNone) << R << "," << K;
      EXPECT_EQ(C->MargArray()[BorderLeftStyle], Left ? bssSolid : bssNone) << R << "," << K;
      EXPECT_EQ(C->MargArray()[BorderBottomStyle], bssNone) << R << "," << K;
      EXPECT_EQ(C->MargArray()[BorderRightStyle], bssNone) << R << "," << K;
    }
}

// The nowrap attribute loses its effect when the cell also has a width attribute; without one, it
// works like white-space:nowrap.
TEST(TableReader, NoWrapFollowsWidthAttributeAndStyle) {
  struct TCase {
    const char* Html;
    bool NoWrap;
  };
  for (const TCase& C : {TCase{"<table><tr><td nowrap width=100>a b</table>", false},
                         TCase{"<table><tr><td nowrap>a b</table>", true},
                         TCase{"<table><tr><td style=\"white-space:nowrap\">a b</table>", true},
                         TCase{"<table><tr><td>a b</table>", false}}) {
    TReadTable T(C.Html);
    ASSERT_TRUE(T.Table) << C.Html;
    TnzoHtSection* S = T.FirstSection(0, 0);
    ASSERT_TRUE(S) << C.Html;
    // The space between the words may break unless the cell does not wrap.
    const size_t Space = S->BuffS.find(u' ');
    // This also fails when the section has no space at all, since npos is not below the size.
    ASSERT_LT(Space, S->Brk.size()) << C.Html;
    // Wrapping can be prevented in two places, by the break mark at the space or by the section's
    // white-space style, so both must allow it.
    const bool Wraps = S->Brk[Space] != twNo && S->WhiteSpaceStyle != wsNoWrap;
    EXPECT_EQ(Wraps, !C.NoWrap) << C.Html;
  }
  // The no-wrap state of a cell does not leak out of the table.
  TParsed P;
  P.Html("<table><tr><td nowrap>a</table><p>after");
  EXPECT_FALSE(P.Doc.NoBreak());
}

// Tables nest at most 51 deep; deeper table tags are ignored and their rows join the 51st.
TEST(TableReader, NestingStopsAtFiftyOneTables) {
  // No end tags are written, so each table opens inside the cell of the one before it.
  std::string Html;
  for (int I = 0; I < 60; ++I) Html += "<table><tr><td>";
  Html += "deep";
  TParsed P;
  P.Html(Html.c_str());
  ASSERT_TRUE(P.Body());
  int Depth = 0;
  const TnzoHtmlTable* Innermost = nullptr;
  // Goes down one table at a time through the first cell of the first row. It ends when a cell
  // holds no further table, or when a table has no row or no cell in its first slot.
  for (const TnzoHtCellBasic* Cell = P.Body()->MyCell.get(); Cell;) {
    const TnzoHtmlTable* T = FindFirst<TnzoHtmlTable>(*Cell);
    if (!T) break;
    ++Depth;
    Innermost = T;
    const TnzoHtCellObj* C = T->Rows.Count() ? T->Rows[0]->GetCellObj(0) : nullptr;
    Cell = C ? C->Cell() : nullptr;
  }
  EXPECT_EQ(Depth, MaxTableNesting);
  ASSERT_TRUE(Innermost);
  // Of the 60 table tags, 51 make tables and 9 are ignored. The innermost table therefore has its
  // own row and 9 more: 60 - 51 + 1 = 10.
  EXPECT_EQ(Innermost->Rows.Count(), 60 - MaxTableNesting + 1);
  EXPECT_NE(TextOfTable(*Innermost).find(u"deep"), htString::npos);
}

// ---- lists --------------------------------------------------------------------------------------

std::vector<TnzoHtBlockLI*> Items(const TnzoHtCellBasic& Cell) {
  // Takes only the items standing directly in Cell. Items of nested lists, or items inside a div,
  // are left out, and the tests below rely on that when they count.
  std::vector<TnzoHtBlockLI*> Out;
  for (int I = 0; I < Cell.Count(); ++I)
    if (auto* L = dynamic_cast<TnzoHtBlockLI*>(Cell.Items(I))) Out.push_back(L);
  return Out;
}

// Numbers holds the expected number of each direct item of the first list, in order.
struct TNumberCase {
  const char* Html;
  std::vector<int> Numbers;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const TNumberCase& C, std::ostream* Os) { *Os << ::testing::PrintToString(C.Html); }

class ListNumbers : public ::testing::TestWithParam<TNumberCase> {};

TEST_P(ListNumbers, CountFromStartAndValue) {
  TParsed P;
  P.Html(GetParam().Html);
  auto* L = FindFirst<TnzoHtListBlock>(*P.Body()->MyCell);
  ASSERT_TRUE(L) << GetParam().Html;
  std::vector<int> Got;
  for (TnzoHtBlockLI* I : Items(*L->MyCell)) Got.push_back(I->ListNumb());
  EXPECT_EQ(Got, GetParam().Numbers) << GetParam().Html;
}

// A value attribute sets the number and later items count on from it: 5, 10, 11. A negative start
// falls back to 1, while 0 is kept. The largest int is repeated rather than overflowing. A value
// of 0 or one that is no number is ignored, so counting goes on with 2 and 3. The dt and dd of a
// dl are items and are counted too.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListNumbers,
    ::testing::Values(TNumberCase{"<ol start=5><li>a<li value=10>b<li>c</ol>", {5, 10, 11}},
                      TNumberCase{"<ol start=-3><li>a<li>b</ol>", {1, 2}},
                      TNumberCase{"<ol start=0><li>a<li>b</ol>", {0, 1}},
                      TNumberCase{"<ol start=2147483647><li>a<li>b</ol>", {2147483647, 2147483647}},
                      TNumberCase{"<ol><li>a<li value=0>b<li value=x>c</ol>", {1, 2, 3}},
                      TNumberCase{"<dl><dt>t<dd>d</dl>", {1, 2}}));

// The type is matched without regard to case. Items of both lists are gathered in order, so All[0]
// comes from the square list and All[1] from the circle list.
TEST(ListReader, UnorderedTypeGivesTheMarker) {
  TParsed P;
  P.Html("<ul type=SQUARE><li>a</ul><ul type=circle><li>b</ul>");
  std::vector<TnzoHtBlockLI*> All;
  for (int I = 0; I < P.Body()->MyCell->Count(); ++I)
    if (auto* L = dynamic_cast<TnzoHtListBlock*>(P.Body()->MyCell->Items(I)))
      for (TnzoHtBlockLI* It : Items(*L->MyCell)) All.push_back(It);
  ASSERT_EQ(All.size(), 2u);
  EXPECT_EQ(All[0]->ListStyleType(), lbSquare);
  EXPECT_EQ(All[1]->ListStyleType(), lbCircle);
}

// An empty list still makes a list block, with nothing in it. An empty item is kept and filled
// with a no-break space, which htTrim does not remove.
TEST(ListReader, EmptyListsAndItems) {
  TParsed P;
  P.Html("<ul></ul><ol><li></li></ol>");
  const TnzoHtCellBasic& Body = *P.Body()->MyCell;
  ASSERT_EQ(Body.Count(), 2);
  auto* Empty = dynamic_cast<TnzoHtListBlock*>(Body.Items(0));
  ASSERT_TRUE(Empty);
  EXPECT_EQ(Empty->MyCell->Count(), 0);
  auto* L = dynamic_cast<TnzoHtListBlock*>(Body.Items(1));
  ASSERT_TRUE(L);
  ASSERT_EQ(Items(*L->MyCell).size(), 1u);
  EXPECT_EQ(htTrim(TextOf(*Items(*L->MyCell)[0]->MyCell)), u"\u00A0");
}

// Each case has its own check, which receives the content of the body. A failed ASSERT leaves only
// that check, so the remaining cases still run.
TEST(ListReader, WhereItemsAndNestedListsEnd) {
  struct TCase {
    const char* Html;
    std::function<void(const TnzoHtCellBasic&)> Check;
  };
  const TCase Cases[] = {
      // An item outside a list ends at a paragraph, which follows it.
      {"<li>a<p>b",
       [](const TnzoHtCellBasic& Body) {
         ASSERT_EQ(Body.Count(), 2);
         auto* Item = dynamic_cast<TnzoHtBlockLI*>(Body.Items(0));
         ASSERT_TRUE(Item);
         EXPECT_EQ(htTrim(TextOf(*Item->MyCell)), u"a");
         EXPECT_EQ(htTrim(TextOf(*dynamic_cast<TnzoHtBlock*>(Body.Items(1))->MyCell)), u"b");
       }},
      // Text after a nested list stays in the outer item.
      {"<ul><li>a<ul><li>b</ul>c</ul>",
       [](const TnzoHtCellBasic& Body) {
         auto* L = dynamic_cast<TnzoHtListBlock*>(Body.Items(0));
         ASSERT_TRUE(L);
         auto Outer = Items(*L->MyCell);
         ASSERT_EQ(Outer.size(), 1u);
         const TnzoHtCellBasic& C = *Outer[0]->MyCell;
         // The outer item holds at least the section "a", the nested list and the section "c",
         // with the list in second place.
         ASSERT_GE(C.Count(), 3);
         EXPECT_TRUE(dynamic_cast<TnzoHtListBlock*>(C.Items(1)));
         EXPECT_EQ(Bare(TextOf(C)), u"abc");
         auto* Last = dynamic_cast<TnzoHtSection*>(C.Items(C.Count() - 1));
         ASSERT_TRUE(Last);
         EXPECT_EQ(htTrim(Last->BuffS), u"c");
       }},
      // A div standing in the list ends at the next item.
      {"<ul><div>b<li>c</ul>",
       [](const TnzoHtCellBasic& Body) {
         auto* L = dynamic_cast<TnzoHtListBlock*>(Body.Items(0));
         ASSERT_TRUE(L);
         ASSERT_EQ(L->MyCell->Count(), 2);
         EXPECT_FALSE(dynamic_cast<TnzoHtBlockLI*>(L->MyCell->Items(0)));
         EXPECT_TRUE(dynamic_cast<TnzoHtBlockLI*>(L->MyCell->Items(1)));
       }},
      // A div inside an item does not end at an li: that item is nested in the div.
      {"<ul><li><div>b<li>c</div></ul>",
       [](const TnzoHtCellBasic& Body) {
         auto* L = dynamic_cast<TnzoHtListBlock*>(Body.Items(0));
         ASSERT_TRUE(L);
         // The li inside the div is not a direct child of the list, so Items does not count it.
         EXPECT_EQ(Items(*L->MyCell).size(), 1u);
       }},
  };
  for (const TCase& C : Cases) {
    TParsed P;
    P.Html(C.Html);
    ASSERT_TRUE(P.Body()) << C.Html;
    SCOPED_TRACE(C.Html);
    C.Check(*P.Body()->MyCell);
  }
}

}  // namespace

