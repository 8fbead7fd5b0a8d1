// The document layout tests start from: an owner that loads nothing, the tests' fonts and
// colours, the body's properties on the property stack, and opening elements with a style
// attribute the way the tree builder does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "layout/document.h"
#include "platform/bitmap.h"
#include "markup/attributes.h"
#include "style/css_parser.h"
#include "style/properties.h"
#include "style/style_list.h"

namespace pagivo::testing_document {

// An owner that loads nothing and finds every file under its own name.
struct TTestOwner : TnzoPagivoBase {
  void Load(const htString&) override {}
  htString HtmlExpandFilename(const htString& F, const htString&) override { return F; }
};

// The tests' fonts and colours: Serif 12 pt, Monospace for preformatted text, black text, blue
// links (purple once visited, ActiveColor when active), a white background, links not active
// and underlined, the document's own code page, margins MarginHeight and MarginWidth.
inline void SetTestFonts(TnzoHtDocument& Doc, TColor ActiveColor = clRed, int MarginHeight = 5,
                         int MarginWidth = 10) {
  Doc.SetFonts(u"Serif", u"Monospace", 12, clBlack, clBlue, clPurple, ActiveColor, clWhite,
               false, true, 0, 1, MarginHeight, MarginWidth);
}

// The box of the pixels in Area that are not white; Right < 0 when there are none.
inline TRect NonWhiteBox(TBitmap& Bmp, const TRect& Area) {
  TRect R = Rect(100000, 100000, -1, -1);
  for (int Y = Area.Top; Y < Area.Bottom; ++Y)
    for (int X = Area.Left; X < Area.Right; ++X) {
      if (Bmp.GetPixel(X, Y) == clWhite) continue;
      R.Left = std::min(R.Left, X);
      R.Top = std::min(R.Top, Y);
      R.Right = std::max(R.Right, X + 1);
      R.Bottom = std::max(R.Bottom, Y + 1);
    }
  return R;
}

// A test over such a document; TOwnerKind is TTestOwner or a kind of it.
template <class TOwnerKind = TTestOwner>
class DocumentFixture : public ::testing::Test {
 public:
  TOwnerKind Owner;
  TnzoHtDocument Doc{&Owner};

  // OpenBody: the document's default properties and then body's are on the property stack.
  explicit DocumentFixture(bool OpenBody = true) {
    SetTestFonts(Doc);
    if (!OpenBody) return;
    auto Base = std::make_unique<TnzoHtProperties>(Doc.PropStack());
    Base->CopyDefault(*Doc.Styles->DefProp());
    Doc.PropStack()->Add(std::move(Base));
    Doc.PropStack()->PushNewProp(BodySy, nullptr, nullptr, htString());
  }

  TnzoHtmlPropStack& Stack() { return *Doc.PropStack(); }
  TnzoHtProperties* Top() { return Stack().Last(); }

  // Opens Sym with attributes A and a style attribute ("name: value; ..."); the caller pops
  // it with Pop.
  TnzoHtProperties* Push(TElemSymb Sym, TnzoHtAttributeList* A, const htString& Style) {
    std::unique_ptr<TnzoHtProperties> St;
    if (!Style.empty()) {
      St = std::make_unique<TnzoHtProperties>();
      ParsePropertyStr(Style, *St);
    }
    Stack().PushNewProp(Sym, St.get(), A, htString());
    StyleAttrs.push_back(std::move(St));
    return Top();
  }
  TnzoHtProperties* Push(TElemSymb Sym, const htString& Style = htString()) {
    return Push(Sym, nullptr, Style);
  }
  void Pop(TElemSymb Sym) { Stack().PopAProp(Sym); }

  std::vector<std::unique_ptr<TnzoHtProperties>> StyleAttrs;  // kept while the test runs
};

}  // namespace pagivo::testing_document
