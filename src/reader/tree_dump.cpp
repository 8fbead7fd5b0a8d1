#include "reader/tree_dump.h"

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>

#include "common/strings.h"
#include "layout/block.h"
#include "layout/document.h"
#include "layout/section.h"
#include "markup/attributes.h"
#include "markup/symbols.h"

namespace pagivo {

namespace {

// The class name without the namespace.
std::string ClassName(const TnzoHtSectionBase& Item) {
  const char* Raw = typeid(Item).name();
  int Status = 0;
  char* D = abi::__cxa_demangle(Raw, nullptr, nullptr, &Status);
  std::string Name = (Status == 0 && D) ? D : Raw;
  std::free(D);
  size_t P = Name.rfind("::");
  if (P != std::string::npos) Name.erase(0, P + 2);
  return Name;
}

std::string TagOf(const TnzoHtSectionBase& Item) {
  if (dynamic_cast<const TnzoHtBodyBlock*>(&Item)) return "body";
  return HtToUtf8(SymbToStr(Item.Symbol()));
}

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
  FlushPlain();
  Out += '"';
}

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

void DumpItem(std::string& Out, const TnzoHtSectionBase& Item, int Depth) {
  std::string Indent(static_cast<size_t>(Depth) * 2, ' ');
  Out += Indent + ClassName(Item);
  std::string Tag = TagOf(Item);
  if (!Tag.empty()) Out += " <" + Tag + ">";
  if (const TnzoHtAttributeList* A = Item.Attributes()) {
    if (!A->TheID().empty()) Out += " id=" + HtToUtf8(A->TheID());
    if (!A->TheClass().empty()) Out += " class=" + HtToUtf8(A->TheClass());
  }
  if (auto* B = dynamic_cast<const TnzoHtBlock*>(&Item)) {
    const TRect& R = B->MyRect;
    if (R.Right > R.Left || R.Bottom > R.Top)
      Out += " " + Box(R.Left, R.Top, R.Right - R.Left, R.Bottom - R.Top);
    else
      Out += " " + Box(0, B->DrawTop, B->ContentWidth, std::max(0, B->DrawBot - B->DrawTop));
    Out += '\n';
    if (B->MyCell) DumpCell(Out, *B->MyCell, Depth + 1);
    return;
  }
  if (auto* S = dynamic_cast<const TnzoHtSection*>(&Item)) {
    int Left = 0;
    if (!S->Lines.empty()) {
      Left = S->Lines.front()->DrawXX;
      for (const auto& L : S->Lines) Left = std::min(Left, L->DrawXX);
    }
    Out += " " + Box(Left, S->DrawTop, S->TextWidth, std::max(0, S->DrawBot - S->DrawTop)) + '\n';
    for (const auto& L : S->Lines) {
      htString Text;
      if (L->Start >= 0 && L->Start < static_cast<int>(S->BuffS.size()))
        Text = S->BuffS.substr(L->Start, std::max(0, L->Ln));
      std::string Line = Indent + "  line ";
      AppendQuoted(Line, Text);
      Line += " at " + std::to_string(L->DrawXX) + "," + std::to_string(L->DrawY) +
              " height " + std::to_string(L->LineImgHt);
      Out += Line + '\n';
    }
    return;
  }
  Out += " " + Box(0, Item.DrawTop, 0, std::max(0, Item.DrawBot - Item.DrawTop)) + '\n';
}

void DumpCell(std::string& Out, const TnzoHtCellBasic& Cell, int Depth) {
  for (int I = 0; I < Cell.Count(); ++I) DumpItem(Out, *Cell.Items(I), Depth);
}

}  // namespace

std::string TreeOutline(const TnzoHtCellBasic& Cell) {
  std::string Out;
  Outline(Out, Cell);
  return Out;
}

std::string DumpLayoutTree(const TnzoHtDocument& Doc) {
  std::string Out;
  DumpCell(Out, Doc, 0);
  return Out;
}

}  // namespace pagivo
