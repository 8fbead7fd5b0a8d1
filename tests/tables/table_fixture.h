// Tables built by hand for the grid, width and height tests: cells hold a block of fixed
// minimum and maximum width and fixed height, so the table's own arithmetic is what is tested.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "common/strings.h"
#include "markup/attributes.h"
#include "platform/canvas.h"
#include "tables/table.h"

namespace pagivo::test {

// Content of known size. Its layout records the Y and width it was given.
struct TFixedContent : TnzoHtSectionBase {
  int MinW, MaxW, Height;
  int LastY = -1, LastWidth = -1, LastAHeight = 0;
  TFixedContent(TnzoHtCellBasic* Parent, int AMin, int AMax, int AHeight)
      : TnzoHtSectionBase(Parent), MinW(AMin), MaxW(AMax), Height(AHeight) {}
  void MinMaxWidth(TCanvas*, int& Min, int& Max, int, int) override {
    Min = MinW;
    Max = MaxW;
  }
  int DrawLogic1(TCanvas*, int, int Y, int, int, int AWidth, int AHeight, int, TnzoHtIndentManager*,
                 int& MaxWidth, int& Curs, int) override {
    LastY = Y;
    LastWidth = AWidth;
    LastAHeight = AHeight;
    YDraw = DrawTop = ContentTop = Y;
    StartCurs = Curs;
    Len = 1;
    ++Curs;
    MaxWidth = MaxW;
    ContentBot = DrawBot = Y + Height;
    SectionHeight = DrawHeight = Height;
    return Height;
  }
  // Paints its maximum width and its height in Paint from X and its laid-out Y.
  int Draw1(TCanvas* Canvas, const TRect&, TnzoHtIndentManager*, int X, int, int) override {
    if (Canvas) {
      Canvas->Brush().Style = bsSolid;
      Canvas->Brush().Color = Paint;
      Canvas->FillRect(TRect{X, YDraw, X + MaxW, YDraw + Height});
    }
    return YDraw + Height;
  }
  std::unique_ptr<TnzoHtSectionBase> CreateCopy(TnzoHtCellBasic* Parent) const override {
    return std::make_unique<TFixedContent>(Parent, MinW, MaxW, Height);
  }
  TColor Paint = clLime;
};

// One attribute list from "NAME=value" pairs.
inline std::unique_ptr<TnzoHtAttributeList> Attrs(
    std::initializer_list<std::pair<TAttrSymb, const char*>> Items) {
  auto L = std::make_unique<TnzoHtAttributeList>();
  for (auto& [Sym, Text] : Items) {
    const htString V = Utf8ToHt(Text);
    double N = 0;
    AttributeNumber(V, N);
    L->Add(std::make_unique<TnzoHtAttribute>(Sym, N, htString(), V, 1252));
  }
  return L;
}

// What one cell of a hand-built table holds.
struct TCellSpec {
  int Min = 0, Max = 0, Height = 0;
  int ColSpan = 1, RowSpan = 1;
  TSpecWidth Width{};
  TSpecWidth HeightSpec{};
  bool Empty = false;  // no content at all
};

// A table without a document: rows of cells with fixed content, no padding and no borders
// unless asked for.
struct TTestTable {
  std::unique_ptr<TnzoHtmlTable> Table;
  std::vector<std::vector<TFixedContent*>> Content;

  explicit TTestTable(int Spacing = 0, const TnzoHtAttributeList* A = nullptr) {
    Table = std::make_unique<TnzoHtmlTable>(nullptr, nullptr, A, nullptr);
    Table->FCellPadding = 0;
    Table->FCellSpacingHorz = Table->FCellSpacingVert = Spacing;
  }
  TnzoHtCellObj* AddCell(TnzoHtCellList& Row, const TCellSpec& S) {
    auto C = std::make_unique<TnzoHtCellObj>(nullptr, aTop, nullptr, nullptr);
    C->FColSpan = S.ColSpan;
    C->FRowSpan = S.RowSpan;
    C->FSpecWd = S.Width;
    C->FSpecHt = S.HeightSpec;
    TFixedContent* F = nullptr;
    if (!S.Empty) {
      auto Own = std::make_unique<TFixedContent>(C->Cell(), S.Min, S.Max, S.Height);
      F = Own.get();
      C->Cell()->AddItem(std::move(Own));
    }
    Content.back().push_back(F);
    TnzoHtCellObj* Raw = C.get();
    Row.Add(std::move(C));
    return Raw;
  }
  TnzoHtCellList& AddRow(std::initializer_list<TCellSpec> Cells) {
    Content.emplace_back();
    auto Row = std::make_unique<TnzoHtCellList>(nullptr, nullptr);
    TnzoHtCellList& R = *Row;
    for (const TCellSpec& S : Cells) AddCell(R, S);
    Table->Rows.Add(std::move(Row));
    return R;
  }
  // Column widths for an available width (through a width attribute of that size).
  TIntArray Resolve(int Width) {
    Table->tblWidthAttr = Width;
    Table->ResolveColumnWidths(nullptr, nullptr, 0);
    return Table->Widths;
  }
  // The kinds of the grid as text: one line per row, "C" for a real cell, "." for a
  // placeholder, "-" for an empty slot.
  std::string Layout() const {
    std::string Out;
    for (int R = 0; R < Table->Rows.Count(); ++R) {
      if (R) Out += '|';
      TnzoHtCellList* Row = Table->Rows[R];
      for (int K = 0; K < Row->Count(); ++K)
        Out += !Row->Items(K) ? '-' : Row->GetCellObj(K) ? 'C' : '.';
    }
    return Out;
  }
};

}  // namespace pagivo::test
