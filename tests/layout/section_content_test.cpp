/*
 * Feeds text, style changes, links and images to single sections and checks what is left once
 * ProcessText has closed them: buffer, break codes, font runs, images and the map back to source
 * positions. Styles sit on a property stack that Add consults, while ChangeFont starts a new font
 * run and HRef starts or ends a link. Link and ID entries live in lists held by the document, so
 * some tests also check that they go with their section.
 */
#include <gtest/gtest.h>

#include "layout/replaced.h"
#include "section_fixture.h"

using namespace pagivo;
using namespace pagivo::testing_sections;

namespace {

using Content = SectionTest;

struct TWhiteSpaceCase {
  const char16_t* Style;
  bool Pre;
  const char16_t* Input;
  const char16_t* Expected;
};

TEST_F(Content, WhiteSpaceModesNormaliseTheText) {
  // Normal text loses its leading blanks, has runs of blanks reduced to one and ends in a single
  // space. Preformatted text keeps its blanks and still gains one, so two trailing spaces become
  // three. A \x08 swallows the blanks beside it, gives way to the closing space at the end of the
  // text, and stays when it is the whole text.
  const TWhiteSpaceCase Cases[] = {
      {u"", false, u"  Hello   world  ", u"Hello world "},
      {u"", true, u"  Hello   world  ", u"  Hello   world   "},
      {u"white-space: nowrap", false, u"  a  b ", u"a b "},
      {u"white-space: pre-line", false, u"  a  b", u"a b "},
      {u"white-space: pre-wrap", false, u"  a  b ", u"a  b "},
      {u"", false, u"a \x08 b", u"a\x08" u"b "},
      {u"", false, u"a\x08", u"a "},
      {u"", false, u"\x08", u"\x08"},
      {u"", false, u"   ", u""},
  };
  for (const auto& C : Cases) {
    SCOPED_TRACE(HtToUtf8(C.Input));
    const TElemSymb Sym = C.Pre ? PreSy : SpanSy;
    Push(Sym, C.Style);
    auto S = NewSection(C.Pre);
    Add(*S, C.Input);
    S->ProcessText(0);
    EXPECT_EQ(S->BuffS, htString(C.Expected));
    EXPECT_EQ(S->Len, static_cast<int>(htString(C.Expected).size()));
    if (S->Len > 0) {
      EXPECT_EQ(S->Brk.size(), static_cast<size_t>(S->Len + 1));
    }
    Pop(Sym);
  }
}

TEST_F(Content, SoftHyphensAndOptionalBreaksBecomeBreakCodes) {
  // The hyphen at source 2 leaves the buffer and survives as a code on the character before it, so
  // Brk[1] is twSoft. AddOpBrk marks the last character added, the c at index 12; the space at 13
  // comes from closing.
  auto S = NewSection();
  Add(*S, u"co\u00ADoperate abc");
  S->AddOpBrk();
  S->ProcessText(0);
  EXPECT_EQ(S->BuffS, u"cooperate abc ");
  EXPECT_EQ(S->Brk[1], twSoft);
  EXPECT_EQ(S->Brk[0], twYes);
  EXPECT_EQ(S->Brk[12], twOptional);
  // Source positions skip the removed hyphen: "operate" starts at source 3.
  EXPECT_EQ(S->SourceOf(2), 3);
  EXPECT_EQ(S->SourceOf(1), 1);
  const int Number = S->SectionNumber;
  // A second call must neither append another space nor take a new section number.
  S->ProcessText(0);
  EXPECT_EQ(S->SourceOf(2), 3) << "closing twice changes nothing";
  EXPECT_EQ(S->SectionNumber, Number);
  EXPECT_EQ(S->BuffS, u"cooperate abc ");
}

TEST_F(Content, NoBreakTextKeepsBreakCodesOff) {
  Push(SpanSy, u"white-space: nowrap");
  auto S = NewSection();
  // The soft hyphen is still removed, but the b before it gets twNo in place of twSoft.
  Add(*S, u"a b\u00ADc");
  S->ProcessText(0);
  EXPECT_EQ(S->BuffS, u"a bc ");
  for (int I = 0; I < S->Len; ++I) EXPECT_EQ(S->Brk[I], twNo) << I;
}

TEST_F(Content, TextTransformAndSmallCaps) {
  Push(SpanSy, u"text-transform: uppercase");
  // Both transforms land in one section, and the uppercase style is popped before ProcessText
  // runs, so the case has to be changed when the text is added.
  auto U = NewSection();
  Add(*U, u"Mixed é");
  Pop(SpanSy);
  Push(SpanSy, u"text-transform: lowercase");
  Add(*U, u" MiXED");
  U->ProcessText(0);
  EXPECT_EQ(U->BuffS, u"MIXED É mixed ");
  Pop(SpanSy);

  Push(SpanSy, u"font-variant: small-caps");
  auto S = NewSection();
  const int NormalHeight = S->Fonts[0]->FontHeight;
  Add(*S, u"Hello 42");
  S->ProcessText(0);
  EXPECT_EQ(S->BuffS, u"HELLO 42 ");
  ASSERT_GE(S->Fonts.Count(), 2);
  EXPECT_EQ(S->Fonts[1]->Pos, 1);
  EXPECT_LT(S->Fonts[1]->FontHeight, NormalHeight);
  // Spaces and digits neither start nor end the small run: it lasts to the end of the token.
  for (int I = 1; I < 8; ++I) EXPECT_EQ(S->Fonts.GetFontObjAt(I), S->Fonts[1]) << I;
  EXPECT_EQ(S->Fonts.GetFontObjAt(0), S->Fonts[0]);
  EXPECT_EQ(Stack().Last()->PropSym, SpanSy) << "the small entries are popped again";
}

TEST_F(Content, HiddenInlineElementsDropTheirText) {
  auto S = NewSection();
  Add(*S, u"shown ");
  Push(SpanSy, u"display: none");
  Add(*S, u"hidden");
  Pop(SpanSy);
  // display: none suppresses text under the inline SpanSy but not under DivSy.
  Push(DivSy, u"display: none");
  Add(*S, u"kept");
  Pop(DivSy);
  S->ProcessText(0);
  EXPECT_EQ(S->BuffS, u"shown kept ");
}

TEST_F(Content, FontRunsFollowDeletions) {
  auto S = NewSection();
  // The raw runs start at 0, 6 and 10. Collapsing keeps the first blank after ab, which belongs to
  // the first run, and drops the two at the start of the bold one, so the runs move to 0, 3 and 5.
  Add(*S, u"  ab  ");
  S->ChangeFont(Push(BSy));
  Add(*S, u"  cd");
  Pop(BSy);
  S->ChangeFont(Top());
  Add(*S, u"   ");
  S->ProcessText(0);
  EXPECT_EQ(S->BuffS, u"ab cd ");
  ASSERT_EQ(S->Fonts.Count(), 3);
  EXPECT_EQ(S->Fonts[0]->Pos, 0);
  EXPECT_EQ(S->Fonts[1]->Pos, 3) << "the bold run starts at c once the spaces before it went";
  EXPECT_EQ(S->Fonts[2]->Pos, 5) << "the kept trailing space is in the last run";
  EXPECT_TRUE(S->Fonts[1]->TheFont->Style().Contains(fsBold));
  int OHang;
  EXPECT_EQ(S->Fonts.GetFontAt(4, OHang), S->Fonts[1]->TheFont.get());
  TnzoHtFontObj* Obj;
  // The result counts the characters left in the run from the given position: the first run covers
  // 0 to 2, so 2 remain from position 1.
  EXPECT_EQ(S->Fonts.GetFontObjAt(1, S->Len, Obj), 2);
  EXPECT_EQ(Obj, S->Fonts[0]);
}

TEST_F(Content, LinkRunsShareTheirTargetAndOnlyTheMasterListsThem) {
  auto S = NewSection();
  Add(*S, u"see ");
  TnzoHtUrlTarget UT;
  UT.Assign(u"http://x/", u"_top", htString(), 4);
  Push(ASy);
  S->HRef(true, Doc.LinkList.get(), &UT, nullptr, Top());
  Add(*S, u"the ");
  // A font change inside the link opens a second run that carries the same target, hence two list
  // entries with one ID.
  S->ChangeFont(Push(BSy));
  Add(*S, u"link");
  Pop(BSy);
  Pop(ASy);
  TnzoHtUrlTarget Cleared;
  S->HRef(false, Doc.LinkList.get(), &Cleared, nullptr, Top());
  Add(*S, u" after");
  S->ProcessText(0);
  ASSERT_EQ(Doc.LinkList->size(), 2u);
  auto* A = dynamic_cast<TnzoHtFontObj*>((*Doc.LinkList)[0]);
  auto* B = dynamic_cast<TnzoHtFontObj*>((*Doc.LinkList)[1]);
  ASSERT_TRUE(A && B);
  EXPECT_EQ(A->UrlTarget.ID, B->UrlTarget.ID);
  EXPECT_EQ(A->URL(), u"http://x/");
  EXPECT_EQ(S->Fonts.GetFontObjAt(S->Len - 2)->URL(), u"");

  {
    TnzoHtDocument Copy(Doc);
    auto C = S->CreateCopy(&Copy);
    EXPECT_EQ(Doc.LinkList->size(), 2u) << "copies never touch the link list";
  }
  EXPECT_EQ(Doc.LinkList->size(), 2u) << "a copy's destruction leaves the master's entries";
  S.reset();
  EXPECT_TRUE(Doc.LinkList->empty());
}

TEST_F(Content, SectionBeginningInsideALinkRegisters) {
  TnzoHtUrlTarget UT;
  UT.Assign(u"#a", htString(), htString(), 0);
  // Passing an open target to the constructor registers the first run before any text is added,
  // and CheckFree takes the entry out while the section still exists.
  auto S = std::make_unique<TnzoHtSection>(&Doc, nullptr, Top(), &UT, false);
  ASSERT_EQ(Doc.LinkList->size(), 1u);
  Add(*S, u"x");
  S->CheckFree();
  EXPECT_TRUE(Doc.LinkList->empty());
}

TEST_F(Content, DirectionFromTheFirstStrongCharacter) {
  // Digits, blanks and punctuation decide nothing; the right-to-left mark U+200F counts as strong.
  // Without a strong character the answer is diLTR, and in the last case the Cyrillic letter comes
  // first and wins over the Hebrew one.
  struct {
    const char16_t* Text;
    ThtDirection Dir;
  } Cases[] = {{u"123 abc", diLTR}, {u"12 \u05D0\u05D1", diRTL}, {u"\u0627 a", diRTL},
               {u"!? 42", diLTR},   {u"\u200F1", diRTL},        {u"\u0410\u05D0", diLTR}};
  for (auto& C : Cases) {
    htString T(C.Text);
    EXPECT_EQ(DirectionByText(T.c_str(), static_cast<int>(T.size())), C.Dir) << HtToUtf8(T);
  }
  Push(SpanSy, u"dir: auto");
  auto S = NewSection();
  Add(*S, u"12 ");
  EXPECT_EQ(S->Direction, diAuto) << "no strong character yet";
  Add(*S, u"\u05E9\u05DC\u05D5\u05DD");
  EXPECT_EQ(S->Direction, diRTL);
  EXPECT_EQ(S->Justify, Right);
  Pop(SpanSy);
  Push(SpanSy, u"dir: auto; text-align: center");
  auto L = NewSection();
  Add(*L, u"\u05D0");
  EXPECT_EQ(L->Direction, diRTL);
  EXPECT_EQ(L->Justify, Centered) << "an explicit text-align wins";
}

TEST_F(Content, FloatingPlaceholderLosesTheSpaceAfterIt) {
  auto S = NewSection();
  Add(*S, u"a ");
  // The blank after the left float is dropped, so the inline placeholder moves from raw position 6
  // to 5. The inline one keeps the blank that follows it.
  S->AddImageObj(std::make_unique<TBoxObj>(&Doc, 10, 10, clRed, aLeft), Src++);
  Add(*S, u" b ");
  S->AddImageObj(std::make_unique<TBoxObj>(&Doc, 10, 10, clRed), Src++);
  Add(*S, u" c");
  S->ProcessText(0);
  EXPECT_EQ(S->BuffS, u"a \x04" u"b \x04 c ");
  EXPECT_EQ(S->Images[0]->StartCurs, 2);
  EXPECT_EQ(S->Images[1]->StartCurs, 5);
}

TEST_F(Content, ImgElementsBecomeImageObjects) {
  auto S = NewSection();
  Add(*S, u"x ");
  TnzoHtAttributeList L;
  L.Add(std::make_unique<TnzoHtAttribute>(AlignSy, 0, u"ALIGN", u"left", 0));
  L.Add(std::make_unique<TnzoHtAttribute>(WidthSy, 30, u"WIDTH", u"30", 0));
  L.Add(std::make_unique<TnzoHtAttribute>(HeightSy, 20, u"HEIGHT", u"20", 0));
  TnzoFrHtImageObj* Img = S->AddImage(&L, &Doc, Src++, Top());
  Add(*S, u" y");
  S->ProcessText(0);
  ASSERT_EQ(S->Images.Count(), 1);
  EXPECT_EQ(S->Images[0], Img);
  EXPECT_EQ(S->BuffS, u"x \x04y ") << "the left float takes no space after it";
  EXPECT_EQ(Img->StartCurs, 2);

  auto Only = NewSection();
  Only->AddImage(nullptr, &Doc, Src++, Top());
  Only->ProcessText(0);
  EXPECT_FALSE(Only->IsBlankText()) << "an image is content, though its placeholder trims away";
  auto Blank = NewSection();
  Add(*Blank, u" \x08 ");
  Blank->ProcessText(0);
  EXPECT_TRUE(Blank->IsBlankText());
}

TEST_F(Content, IdComesFromTheAttributesOnly) {
  TnzoHtAttributeList PAttr;
  PAttr.Add(std::make_unique<TnzoHtAttribute>(IDSy, 0, u"ID", u"para", 0));
  // The ID sits in the paragraph's properties here, whereas T below receives one in its own
  // attribute list; that second form registers the section under the name until it is destroyed.
  Stack().PushNewProp(PSy, nullptr, &PAttr, htString());
  ASSERT_EQ(Top()->PropID, u"para");
  auto S = NewSection();
  EXPECT_EQ(S->Id(), u"") << "the paragraph's id belongs to its block";
  int I;
  EXPECT_FALSE(Doc.IDNameList->Find(u"para", I));
  TnzoHtAttributeList Own;
  Own.Add(std::make_unique<TnzoHtAttribute>(IDSy, 0, u"ID", u"here", 0));
  auto T = std::make_unique<TnzoHtSection>(&Doc, &Own, Top(), nullptr, false);
  ASSERT_TRUE(Doc.IDNameList->Find(u"here", I));
  EXPECT_EQ(Doc.IDNameList->GetObject(I), T.get());
  T.reset();
  EXPECT_FALSE(Doc.IDNameList->Find(u"here", I));
}

TEST_F(Content, SourcePositionsSurviveCompaction) {
  auto S = NewSection();
  // Sources 100 and 101 are dropped, a and b are 102 and 103, the kept blank is 104, c and d are
  // 107 and 108, and the closing space takes 109. With StartCurs at 50 the six characters occupy
  // 50 to 55.
  Src = 100;
  Add(*S, u"  ab   cd");
  S->ProcessText(0);
  ASSERT_EQ(S->BuffS, u"ab cd ");
  S->StartCurs = 50;
  struct {
    int Doc, Source;
  } Map[] = {{50, 102}, {51, 103}, {52, 104}, {53, 107}, {54, 108}, {55, 109}};
  for (auto& M : Map) EXPECT_EQ(S->FindSourcePos(M.Doc), M.Source) << M.Doc;
  EXPECT_EQ(S->FindSourcePos(56), -1);
  EXPECT_EQ(S->FindDocPos(105, false), 53) << "a deleted space maps to the next character";
  EXPECT_EQ(S->FindDocPos(105, true), 52) << "or, asked for the previous, to the one before";
  EXPECT_EQ(S->FindDocPos(99, false), 50);
  EXPECT_EQ(S->FindDocPos(99, true), -1);
  EXPECT_EQ(S->FindDocPos(200, false), -1);
  EXPECT_EQ(S->FindDocPos(200, true), 55);
}

TEST_F(Content, CellKeepsOnlySectionsWithContent) {
  const int Before = Doc.Count();
  auto Blank = NewSection();
  Add(*Blank, u"   ");
  // Add does not keep a section whose text trims to nothing; in preformatted text the same blanks
  // are content.
  Doc.Add(std::move(Blank), 0);
  EXPECT_EQ(Doc.Count(), Before);
  Push(PreSy);
  auto Pre = NewSection(true);
  Add(*Pre, u"   ");
  Doc.Add(std::move(Pre), 0);
  EXPECT_EQ(Doc.Count(), Before + 1);
}

}  // namespace
