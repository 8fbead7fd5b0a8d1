/*
 * Turns a document tree into text, either as a one-line outline or as an indented listing with
 * boxes. The outline recurses straight through the inner cells of blocks. The listing alternates
 * between two steps: DumpCell passes each item to DumpItem, which goes back to DumpCell for a
 * block's content, or through DumpTable for the cells of a table. The functions append to one
 * string handed down by reference and take the tree as const. The kind of an item is found by
 * dynamic_cast, and one that matches no known kind still gets an entry under its class name.
 */
#include "reader/tree_dump.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <vector>

#include "common/strings.h"
#include "layout/block.h"
#include "layout/document.h"
#include "layout/horz_rule.h"
#include "layout/replaced_base.h"
#include "layout/section.h"
#include "markup/attributes.h"
#include "markup/symbols.h"
#include "tables/table.h"

namespace pagivo {

namespace {

// The class name without the namespace.
std::string ClassName(const TnzoHtSectionBase& Item) {
  const char* Raw = typeid(Item).name();
  int Status = 0;
  // With null buffers the demangler allocates its result with malloc, which is why it is released
  // with free below. On failure it returns null, the raw name is used instead, and free(nullptr)
  // does nothing.
  char* D = abi::__cxa_demangle(Raw, nullptr, nullptr, &Status);
  std::string Name = (Status == 0 && D) ? D : Raw;
  std::free(D);
  // The last "::" counts, so pagivo::TnzoHtBlock becomes TnzoHtBlock, and a name without a
  // namespace stays whole.
  size_t P = Name.rfind("::");
  if (P != std::string::npos) Name.erase(0, P + 2);
  return Name;
}

// The body block is recognised by its type before the symbol is looked at, so it prints as body
// whatever symbol it carries. The result can be empty, and callers test for that.
std::string TagOf(const TnzoHtSectionBase& Item) {
  if (dynamic_cast<const TnzoHtBodyBlock*>(&Item)) return "body";
  return HtToUtf8(SymbToStr(Item.Symbol()));
}

// Ordinary characters gather in Plain and are converted in runs, so a character stored as two
// units reaches HtToUtf8 whole. Every escape must call FlushPlain before it writes to Out, or the
// escape would land ahead of the text that precedes it.
void AppendQuoted(std::string& Out, const htString& S) {
  Out += '"';
  htString Plain;
  auto FlushPlain = [&] {
    Out += HtToUtf8(Plain);
    Plain.clear();
  };
  for (htChar C : S) {
    switch (C) {
      case 8: FlushPlain(); Out += "\\b"; break;
      case 4: FlushPlain(); Out += "\\i"; break;
      case 0xA0: FlushPlain(); Out += "~"; break;
      case u'"': FlushPlain(); Out += "\\\""; break;
      case u'\\': FlushPlain(); Out += "\\\\"; break;
      case 13: FlushPlain(); Out += "\\r"; break;
      case 10: FlushPlain(); Out += "\\n"; break;
      default:
        if (C < 32) {
          FlushPlain();
          Out += "\\x" + std::to_string(C);
        } else {
          Plain.push_back(C);
        }
    }
  }
  // The loop flushes only at special characters, so the run after the last of them is still
  // waiting here.
  FlushPlain();
  Out += '"';
}

// A body holding a div with the text Hi gives body(div("Hi")). A block whose tag is empty is shown
// by its class name, and one without an inner cell still gets its pair of parentheses.
void Outline(std::string& Out, const TnzoHtCellBasic& Cell) {
  for (int I = 0; I < Cell.Count(); ++I) {
    const TnzoHtSectionBase* Item = Cell.Items(I);
    if (I > 0) Out += ' ';
    if (auto* S = dynamic_cast<const TnzoHtSection*>(Item)) {
      AppendQuoted(Out, S->BuffS);
    } else if (auto* B = dynamic_cast<const TnzoHtBlock*>(Item)) {
      std::string Tag = TagOf(*B);
      Out += Tag.empty() ? ClassName(*B) : Tag;
      Out += '(';
      if (B->MyCell) Outline(Out, *B->MyCell);
      Out += ')';
    } else {
      Out += '[' + ClassName(*Item) + ']';
    }
  }
}

std::string Box(int Left, int Top, int Width, int Height) {
  return std::to_string(Left) + "," + std::to_string(Top) + " " + std::to_string(Width) + "x" +
         std::to_string(Height);
}

void DumpCell(std::string& Out, const TnzoHtCellBasic& Cell, int Depth);

// The id and class as the style sheets match them (the id lower-cased, the class names
// lower-cased, sorted and joined by '.').
void AppendAttributes(std::string& Out, const TnzoHtAttributeList* A) {
  if (!A) return;
  if (!A->TheID().empty()) Out += " id=" + HtToUtf8(A->TheID());
  if (!A->TheClass().empty()) Out += " class=" + HtToUtf8(A->TheClass());
}

// The rows of a table and, below each, its cells with their content. A row's box spans its
// cells.
void DumpTable(std::string& Out, const TnzoHtmlTable& T, int Depth) {
  const std::string Indent(static_cast<size_t>(Depth) * 2, ' ');
  for (int R = 0; R < T.Rows.Count(); ++R) {
    const TnzoHtCellList& Row = *T.Rows[R];
    std::vector<const TnzoHtCellObjCell*> Cells;
    TRect Span;
    for (int C = 0; C < Row.Count(); ++C) {
      const TnzoHtCellObjCell* Cell = Row[C] ? Row[C]->GetCell() : nullptr;
      Cells.push_back(Cell);  // nullptr: a place covered by a span
      if (!Cell) continue;
      const TRect& M = Cell->MyRect;
      // A Span without width means no cell has been taken yet, so the box is copied rather than
      // merged with the starting value. Later cells widen it: cells from 10 to 60 and from 60 to
      // 110 give a row from 10 to 110, printed with width 100.
      if (Span.Right <= Span.Left)
        Span = M;
      else
        Span = TRect(std::min(Span.Left, M.Left), std::min(Span.Top, M.Top),
                     std::max(Span.Right, M.Right), std::max(Span.Bottom, M.Bottom));
    }
    Out += Indent + "row " + std::to_string(R + 1) + " " +
           Box(Span.Left, Span.Top, Span.Right - Span.Left, Span.Bottom - Span.Top) + '\n';
    // Covered places were kept as null entries so that the numbers printed here follow the column.
    // When the second place is covered, the listing goes from cell 1 to cell 3.
    for (size_t C = 0; C < Cells.size(); ++C) {
      if (!Cells[C]) continue;
      const TRect& M = Cells[C]->MyRect;
      Out += Indent + "  cell " + std::to_string(C + 1) + " " +
             Box(M.Left, M.Top, M.Right - M.Left, M.Bottom - M.Top) + '\n';
      // The cell line is already one level deeper than its row, so the content goes two levels
      // below Depth.
      DumpCell(Out, *Cells[C], Depth + 2);
    }
  }
}

// Writes the part common to all kinds (indent, class name, tag, attributes), then the first
// matching branch adds the box, ends the line, lists what is inside and returns.
void DumpItem(std::string& Out, const TnzoHtSectionBase& Item, int Depth) {
  std::string Indent(static_cast<size_t>(Depth) * 2, ' ');
  Out += Indent + ClassName(Item);
  std::string Tag = TagOf(Item);
  if (!Tag.empty()) Out += " <" + Tag + ">";
  AppendAttributes(Out, Item.Attributes());
  if (auto* B = dynamic_cast<const TnzoHtBlock*>(&Item)) {
    const TRect& R = B->MyRect;
    // One positive dimension is enough for MyRect to be used, so a block of zero height but some
    // width still reports its recorded position.
    if (R.Right > R.Left || R.Bottom > R.Top)
      Out += " " + Box(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    else  // not painted (the body, hidden blocks): the border box from the layout
      Out += " " + Box(B->ContentX - B->MargArray[PaddingLeft] - B->MargArray[BorderLeftWidth],
                       B->DrawTop, B->ContentWidth + B->HPB(),
                       std::max(0, B->DrawBot - B->DrawTop));
    Out += '\n';
    if (B->MyCell) DumpCell(Out, *B->MyCell, Depth + 1);
    return;
  }
  if (auto* T = dynamic_cast<const TnzoHtmlTable*>(&Item)) {
    Out += " " + Box(T->DrawX, T->DrawTop, T->TableWidth, T->SectionHeight) + '\n';
    DumpTable(Out, *T, Depth + 1);
    return;
  }
  if (auto* L = dynamic_cast<const TnzoHtHorzLine*>(&Item)) {
    // The rule is drawn from the content edge of its block, moved in by its indent.
    const auto* Owner = dynamic_cast<const TnzoHtBlock*>(L->OwnerBlock());
    // Without an owning block the indent is counted from 0.
    const int Left = (Owner ? Owner->ContentX : 0) + L->Indent;
    Out += " " + Box(Left, L->DrawTop, L->Width, L->VSize) + '\n';
    return;
  }
  if (auto* S = dynamic_cast<const TnzoHtSection*>(&Item)) {
    // Line positions are recorded when the lines are painted; a section nothing of which was
    // painted (inside a hidden block) starts at its block's content edge.
    const auto* Owner = dynamic_cast<const TnzoHtBlock*>(S->OwnerBlock());
    int Left = Owner ? Owner->ContentX : 0;
    bool Any = false;
    for (const auto& L : S->Lines)
      if (L->Drawn) {
        // Any tells the first painted line from later ones. The first replaces the content edge
        // and the others can only lower the value: with an edge of 20 and lines at 35 and 30 the
        // result is 30, where a plain minimum would keep 20.
        Left = Any ? std::min(Left, L->DrawXX) : L->DrawXX;
        Any = true;
      }
    Out += " " + Box(Left, S->DrawTop, S->TextWidth, std::max(0, S->DrawBot - S->DrawTop)) + '\n';
    for (const auto& L : S->Lines) {
      // Text stays empty when Start lies outside the buffer, because substr throws for a start
      // past the end. A negative Ln is raised to 0, since as an unsigned length it would take the
      // rest of the buffer.
      htString Text;
      if (L->Start >= 0 && L->Start < static_cast<int>(S->BuffS.size()))
        Text = S->BuffS.substr(L->Start, std::max(0, L->Ln));
      std::string Line = Indent + "  line ";
      AppendQuoted(Line, Text);
      if (L->Drawn)
        Line += " at " + std::to_string(L->DrawXX) + "," + std::to_string(L->DrawY);
      else
        Line += " not painted";
      Line += " height " + std::to_string(L->LineImgHt);
      Out += Line + '\n';
    }
    // The images in the text, at the place they were painted.
    for (int I = 0; I < S->Images.Count(); ++I) {
      const TnzoHtFloatingObj& Obj = *S->Images[I];
      std::string Line = Indent + "  " + ClassName(Obj);
      const std::string ObjTag = TagOf(Obj);
      if (!ObjTag.empty()) Line += " <" + ObjTag + ">";
      AppendAttributes(Line, Obj.Attributes());
      Out += Line + " " + Box(Obj.DrawXX, Obj.DrawYY, Obj.ClientWidth(), Obj.ClientHeight()) +
             '\n';
    }
    return;
  }
  // Items of other kinds report only their vertical extent, with left and width given as 0.
  Out += " " + Box(0, Item.DrawTop, 0, std::max(0, Item.DrawBot - Item.DrawTop)) + '\n';
}

// Items of one cell share the same depth. The function is declared further up because DumpTable
// and DumpItem call it while it calls DumpItem.
void DumpCell(std::string& Out, const TnzoHtCellBasic& Cell, int Depth) {
  for (int I = 0; I < Cell.Count(); ++I) DumpItem(Out, *Cell.Items(I), Depth);
}

}  // namespace

std::string TreeOutline(const TnzoHtCellBasic& Cell) {
  std::string Out;
  Outline(Out, Cell);
  return Out;
}

// The document is walked as a cell itself, so it gets no line of its own and its items start at
// depth 0.
std::string DumpLayoutTree(const TnzoHtDocument& Doc) {
  std::string Out;
  DumpCell(Out, Doc, 0);
  return Out;
}

}  // namespace pagivo
