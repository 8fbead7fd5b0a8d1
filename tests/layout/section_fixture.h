// A document with a style cascade, and helpers that build text sections by hand the way the
// tree builder does: open elements on the property stack, feed text tokens, close the section.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "common/strings.h"
#include "document_fixture.h"
#include "layout/document.h"
#include "layout/replaced_base.h"
#include "layout/indent_manager.h"
#include "layout/section.h"
#include "markup/attributes.h"
#include "markup/text_token.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "style/css_parser.h"
#include "style/properties.h"
#include "style/style_list.h"

namespace pagivo {
namespace testing_sections {

struct TOwner : testing_document::TTestOwner {
  // Stands in for the engine's link-drawn handler.
  TLinkDrawnEvent OnLinkDrawn;
  TLinkDrawnEvent LinkDrawnHandler() const override { return OnLinkDrawn; }
};

// A fixed-size box standing in for an image: paints itself in a solid colour.
struct TBoxObj : TnzoHtFloatingObj {
  TColor Color;
  int Draws = 0;
  int LastX = 0, LastY = 0;
  TBoxObj(TnzoHtCellBasic* P, int W, int H, TColor C, ThtAlignmentStyle Float = aNone)
      : TnzoHtFloatingObj(P, 0, nullptr, nullptr), Color(C) {
    FClientWidth = W;
    FClientHeight = H;
    FFloating = Float;
    if (Float != aNone) VertAlign = aNone;
  }
  TBoxObj(TnzoHtCellBasic* P, const TBoxObj& S) : TnzoHtFloatingObj(P, S), Color(S.Color) {}
  std::unique_ptr<TnzoHtFloatingObj> Clone(TnzoHtCellBasic* P) const override {
    return std::make_unique<TBoxObj>(P, *this);
  }
  void DrawLogicInline(TCanvas*, TnzoHtFontObj*, int, int) override {}
  void DrawInline(TCanvas* C, int X, int Y, int YBaseline, TnzoHtFontObj*) override {
    ++Draws;
    LastX = X;
    LastY = Floating() == aNone ? ClampCoord(int64_t{YBaseline} - ClientHeight() - VSpaceB) : Y;
    C->Brush().Color = Color;
    C->Brush().Style = bsSolid;
    C->FillRect(Rect(LastX, LastY, LastX + ClientWidth(), LastY + ClientHeight()));
  }
};

class SectionTest : public testing_document::DocumentFixture<TOwner> {
 public:
  TBitmap Bmp{800, 600};
  TnzoHtIndentManager IMgr;
  std::vector<std::unique_ptr<TnzoHtAttributeList>> Attrs;
  int Src = 0;  // the next source position

  SectionTest() { Clear(); }

  void Clear() {
    Bmp.Canvas().Brush().Color = clWhite;
    Bmp.Canvas().Brush().Style = bsSolid;
    Bmp.Canvas().FillRect(Rect(0, 0, 800, 600));
  }

  // A section styled by the top of the stack, held by the document.
  std::unique_ptr<TnzoHtSection> NewSection(bool Pre = false) {
    if (Pre) return std::make_unique<TnzoHtPreFormated>(&Doc, nullptr, Top(), nullptr, true);
    return std::make_unique<TnzoHtSection>(&Doc, nullptr, Top(), nullptr, true);
  }

  void Add(TnzoHtSection& S, const htString& Text) {
    TnzoHtTokenObj T;
    for (htChar C : Text) T.AddUnicodeChar(C, Src++);
    S.AddTokenObj(T);
  }

  // Lays the section out at X = 0, Y = 0 in a fresh context Width wide.
  int Layout(TnzoHtSection& S, int Width, int* MaxWidth = nullptr) {
    IMgr.Init(0, Width);
    int MW = 0, Curs = 0;
    int H = S.DrawLogic1(&Bmp.Canvas(), 0, 0, 0, 0, Width, 0, 0, &IMgr, MW, Curs, 0);
    if (MaxWidth) *MaxWidth = MW;
    return H;
  }

  void Paint(TnzoHtSection& S) {
    IMgr.Reset(0);
    IMgr.ClipWidth = 800;
    S.Draw1(&Bmp.Canvas(), Rect(0, 0, 800, 600), &IMgr, 0, 0, 0);
    Doc.DrawList->DrawImages();
    Doc.DrawList->Clear();
  }

  htString LineText(const TnzoHtSection& S, int I) const {
    return S.BuffS.substr(S.Lines[I]->Start, S.Lines[I]->Ln);
  }

  // Whether a pixel shows Color: it lies near it, nearer than to white, black and the other
  // primaries (glyph edges are blended with the background).
  static bool Shows(TColor P, TColor Color) {
    auto D = [](TColor A, TColor B) {
      int S = 0;
      for (int Sh = 0; Sh < 24; Sh += 8)
        S += std::abs(static_cast<int>((A >> Sh) & 255) - static_cast<int>((B >> Sh) & 255));
      return S;
    };
    const int Mine = D(P, Color);
    if (Mine > 160) return false;
    for (TColor O : {clWhite, clBlack, TColor(0x0000FF), TColor(0x008000), TColor(0xFF0000),
                     TColor(0x00FFFF)})
      if (O != Color && D(P, O) <= Mine) return false;
    return true;
  }

  // Bounding box of the pixels not white (or of those showing Color when given).
  TRect Ink(const TRect& Area, TColor Color = clNone) {
    TRect R = Rect(100000, 100000, -1, -1);
    for (int Y = Area.Top; Y < Area.Bottom; ++Y)
      for (int X = Area.Left; X < Area.Right; ++X) {
        TColor P = Bmp.GetPixel(X, Y);
        bool Hit = Color == clNone ? P != clWhite : Shows(P, Color);
        if (!Hit) continue;
        R.Left = std::min(R.Left, X);
        R.Top = std::min(R.Top, Y);
        R.Right = std::max(R.Right, X + 1);
        R.Bottom = std::max(R.Bottom, Y + 1);
      }
    return R;
  }
};

// A section with a font change, a link and a soft hyphen, as the tree builder makes one.
inline std::unique_ptr<TnzoHtSection> Mixed(SectionTest& T, TnzoHtUrlTarget& UT) {
  auto S = std::make_unique<TnzoHtSection>(&T.Doc, nullptr, T.Stack().Last(), nullptr, true);
  auto Add = [&](const htString& Text) {
    TnzoHtTokenObj Tok;
    for (htChar C : Text) Tok.AddUnicodeChar(C, T.Src++);
    S->AddTokenObj(Tok);
  };
  Add(u"The quick brown fox jumps over the ");
  T.Stack().PushNewProp(BSy, nullptr, nullptr, htString());
  S->ChangeFont(T.Stack().Last());
  Add(u"lazy dog and keeps running through ");
  T.Stack().PopAProp(BSy);
  S->ChangeFont(T.Stack().Last());
  UT.Assign(u"http://example/", htString(), htString(), 0);
  T.Stack().PushNewProp(ASy, nullptr, nullptr, htString());
  S->HRef(true, T.Doc.LinkList.get(), &UT, nullptr, T.Stack().Last());
  Add(u"the extra\u00ADordinarily long meadow");
  T.Stack().PopAProp(ASy);
  TnzoHtUrlTarget None;
  S->HRef(false, T.Doc.LinkList.get(), &None, nullptr, T.Stack().Last());
  Add(u" until the evening comes.");
  S->ProcessText(0);
  return S;
}

}  // namespace testing_sections
}  // namespace pagivo
