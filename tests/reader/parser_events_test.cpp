// Head elements, style sheets, code page switches, links and anchors, and the events the
// builder raises.
#include <gtest/gtest.h>

#include "parser_fixture.h"
#include "style/css_colors.h"

using namespace pagivo;
using namespace pagivo::test;

namespace {

// A viewer for which no media query matches.
void NoMediaMatches(void*, const ThtMediaQuery&, bool& Matches) { Matches = false; }

// Reads the first block found depth first, so an outer block wins over the ones inside it. The
// mask drops the top byte so the result compares equal to an RGBColor value; with no block in the
// body the answer is clNone.
TColor BlockColor(const TParsed& P) {
  auto* B = FindFirst<TnzoHtBlock>(*P.Body()->MyCell);
  return B ? VarToColor(B->Properties()->Props[Color]) & 0xFFFFFF : clNone;
}

TEST(ParserHead, TitleBaseAndTarget) {
  TParsed P;
  // The second base has a target but no href, so it replaces "top" with "main" while the address
  // from the first base stays.
  P.Html("<title>A &amp; B</title><base href=\"http://x/\" target=top><base target=main>x");
  EXPECT_EQ(P.Title, u"A & B");
  EXPECT_EQ(P.Base, u"http://x/");
  EXPECT_EQ(P.BaseTarget, u"main");
  EXPECT_EQ(P.Outline(), R"("x ")");
}

TEST(ParserHead, NoTitleGivesEmpty) {
  TParsed P;
  P.Html("<title></title>x");
  EXPECT_EQ(P.Title, u"");
}

TEST(ParserHead, MetaEventGetsItsValuesAndCharsetBecomesAContentType) {
  struct {
    const char* Html;
    const char16_t *HttpEq, *Name, *Content;
  } Cases[] = {
      {"<meta http-equiv=Refresh content=5>", u"Refresh", u"", u"5"},
      {"<meta name=author content=\"Ann\">", u"", u"author", u"Ann"},
      {"<meta charset=utf-8>", u"content-type", u"", u"utf-8"},
  };
  for (const auto& C : Cases) {
    TParsed P;
    std::vector<htString> Got;
    // Handlers must be set before P.Html, which hands them to the parser as the parse starts. Got
    // is assigned rather than appended to, so it holds the latest call, and a size of 3 proves
    // that the event came at all.
    P.Meta = [&](TnzoHtViewerBase* Sender, const htString& H, const htString& N,
                 const htString& V) {
      EXPECT_EQ(Sender, &P.Owner);
      Got = {H, N, V};
    };
    P.Html(C.Html);
    ASSERT_EQ(Got.size(), 3u) << C.Html;
    EXPECT_EQ(Got[0], C.HttpEq);
    EXPECT_EQ(Got[1], C.Name);
    EXPECT_EQ(Got[2], C.Content);
  }
}

struct TCharsetCase {
  std::string Bytes;
  htString Text;  // the first section's text
};

TEST(ParserCharset, MetaSwitchesTheCodePageUnlessAByteOrderMarkFixedIt) {
  // Byte C0 is U+0410 in windows-1251, while C3 A9 is the single character U+00E9 in UTF-8. In the
  // third case the mark has settled on UTF-8; if the meta won, the same two bytes would come out
  // as two Cyrillic letters. The space at the end of each text is the one a finished section ends
  // in.
  const TCharsetCase Cases[] = {
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1251\">\xC0\xE1",
       u"\u0410\u0431 "},
      {"<meta charset=\"utf-8\">\xC3\xA9", u"\u00E9 "},
      {"\xEF\xBB\xBF<meta charset=windows-1251>\xC3\xA9", u"\u00E9 "},
      {"<font charset=windows-1251>\xC0</font>", u"\u0410 "},
  };
  for (const auto& C : Cases) {
    TParsed P;
    // Code pages matter only for byte input; P.Html passes text that is already UTF-16.
    P.Bytes(C.Bytes);
    auto* S = FindFirst<TnzoHtSection>(*P.Body()->MyCell);
    ASSERT_TRUE(S) << C.Bytes;
    EXPECT_EQ(S->BuffS, C.Text) << C.Bytes;
  }
}

TEST(ParserCharset, XmlDeclarationSetsTheCodePage) {
  TParsed P;
  // The second argument turns on XHTML mode for the parse.
  P.Bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?><p>\xC0</p>", true);
  auto* S = FindFirst<TnzoHtSection>(*P.Body()->MyCell);
  ASSERT_TRUE(S);
  EXPECT_EQ(S->BuffS, u"\u0410 ");
}

TEST(ParserStyleSheets, StyleElementRulesApply) {
  struct {
    const char* Html;
    bool Red;
  } Cases[] = {
      {"<style>p { color: red }</style><p>x", true},
      {"<style media=\"print\">p { color: red }</style><p>x", false},  // the media do not match
      {"<style type=\"text/css\">p { color: red }</style><p>x", true},
      {"<style type=\"text/plain\">p { color: red }</style><p>x", false},
      {"<pre><style>p { color: red }</style>a<p>x</pre>", true},
  };
  for (const auto& C : Cases) {
    TParsed P;
    // Set for all the cases, yet only the sheet with a media attribute is dropped: a style element
    // without one applies whatever the handler would answer.
    P.Media = NoMediaMatches;
    P.Html(C.Html);
    auto* B = FindFirst<TnzoHtBlock>(*P.Body()->MyCell);
    ASSERT_TRUE(B) << C.Html;
    // In the pre case the first block is the pre itself, so the paragraph is looked up one level
    // further down.
    auto* Para = B->Symbol() == PSy ? B : FindFirst<TnzoHtBlock>(*B->MyCell);
    ASSERT_TRUE(Para) << C.Html;
    EXPECT_EQ((VarToColor(Para->Properties()->Props[Color]) & 0xFFFFFF) == RGBColor(255, 0, 0),
              C.Red)
        << C.Html;
  }
}

TEST(ParserStyleSheets, TheDocumentGoesOnAfterAStyleElement) {
  // An unclosed CSS comment still ends at the closing tag, a self-closed element has no content to
  // skip, and a sheet of another type is skipped along with the markup in it. Without a closing
  // tag the rest of the input belongs to the sheet, so nothing is built.
  struct {
    const char* Html;
    const char* Outline;
  } Cases[] = {
      {"<style>p { color: red } /* open</style><p>x", R"(p("x "))"},
      {"<style/><p>x", R"(p("x "))"},
      {"<style type=text/plain>a<b>c</style>d", R"("d ")"},
      {"<style>p{}", ""},
  };
  for (const auto& C : Cases) {
    TParsed P;
    P.Html(C.Html);
    EXPECT_EQ(P.Outline(), C.Outline) << C.Html;
  }
}

TEST(ParserStyleSheets, LinkedSheetIsRequestedReadAndReturned) {
  TParsed P;
  // The owner answers requests by name during the parse, so the sheet has to be there first.
  P.Owner.AddSheet(u"s.css", "p { color: red }");
  std::vector<htString> Links;
  P.Link = [&](TnzoHtViewerBase*, const htString& Rel, const htString& Rev, const htString& Href) {
    Links.push_back(Rel + u"|" + Rev + u"|" + Href);
  };
  P.Html("<link rel=StyleSheet href=s.css><link rel=next rev=prev href=n.html>"
         "<link rel=stylesheet href=missing.css><p>x");
  EXPECT_EQ(BlockColor(P), RGBColor(255, 0, 0));
  EXPECT_EQ(P.Owner.Requested, (std::vector<htString>{u"s.css", u"missing.css"}));
  // A request answered with a null stream, as for missing.css, is reported back too.
  EXPECT_EQ(P.Owner.Returned, P.Owner.Requested);
  // The event comes for every link element, with rel spelled as in the source, but only the style
  // sheet links, matched without regard to case, lead to a request.
  EXPECT_EQ(Links, (std::vector<htString>{u"StyleSheet||s.css", u"next|prev|n.html",
                                          u"stylesheet||missing.css"}));
}

TEST(ParserStyleSheets, LinkedSheetWithANonMatchingMediaIsNotApplied) {
  TParsed P;
  P.Owner.AddSheet(u"s.css", "p { color: red }");
  P.Media = NoMediaMatches;
  P.Html("<link rel=stylesheet media=\"print\" href=s.css><p>x");
  EXPECT_NE(BlockColor(P), RGBColor(255, 0, 0));
  // P is reused: P.Html clears the document, while the owner keeps its sheets. With no handler
  // set, media="all" applies.
  P.Media = nullptr;
  P.Html("<link rel=stylesheet media=\"all\" href=s.css><p>x");
  EXPECT_EQ(BlockColor(P), RGBColor(255, 0, 0));
}

TEST(ParserEvents, SoundScriptAndInclude) {
  TParsed P;
  std::vector<htString> Sounds;
  P.Sound = [&](TnzoHtViewerBase*, const htString& Src, int Loop, bool Terminate) {
    Sounds.push_back(Src + u"|" + Utf8ToHt(std::to_string(Loop)) + (Terminate ? u"|t" : u"|f"));
  };
  std::vector<htString> Scripts;
  P.Doc.ScriptEvent = [&](TnzoHtViewerBase*, const htString& Name, const htString& Type,
                          const htString& Src, const htString& Script) {
    Scripts.push_back(Name + u"|" + Type + u"|" + Src + u"|" + Script);
  };
  P.Include = [&](TnzoHtViewerBase*, const htString& Command, TStringList& Params,
                  std::unique_ptr<TBuffer>& Included) {
    // Assigning the buffer hands it to the parser, which reads it as markup in place of the
    // comment: "a ", "inc " and "b" join into one section.
    if (Command == u"include") Included = std::make_unique<TBuffer>(htString(u"<b>inc</b> "));
  };
  P.Html("<bgsound src=a.wav loop=3><bgsound src=b.wav><bgsound loop=2>"
         "<script name=n type=text/js src=s.js>x<y</script>"
         "a <!--#include file=\"i.html\"-->b");
  // A missing loop counts as 1, and a bgsound without src raises no event.
  EXPECT_EQ(Sounds, (std::vector<htString>{u"a.wav|3|f", u"b.wav|1|f"}));
  EXPECT_EQ(Scripts, (std::vector<htString>{u"n|text/js|s.js|x<y"}));
  EXPECT_EQ(P.Outline(), R"("a inc b ")");
}

TEST(ParserLinks, AnchorNamesAndLinkRuns) {
  TParsed P;
  P.Html("<a name=#Top>x</a><a href=u1 target=t tabindex=4>a<a href=u2>b</a>c");
  int I = -1;
  // The name was given as "#Top": the leading # is dropped and case is ignored.
  ASSERT_TRUE(P.Doc.IDNameList->Find(u"TOP", I));
  auto* S = FindFirst<TnzoHtSection>(*P.Body()->MyCell);
  ASSERT_TRUE(S);
  ASSERT_EQ(S->BuffS.substr(0, 4), u"xabc");
  EXPECT_TRUE(S->AnchorName);
  // Positions index BuffS, checked above to start with "xabc", so 0 is the named anchor, 1 and 2
  // the two links and 3 the text after them.
  auto Url = [&](int Pos) { return S->Fonts.GetFontObjAt(Pos)->URL(); };
  EXPECT_EQ(Url(0), u"");
  EXPECT_EQ(Url(1), u"u1");
  EXPECT_EQ(Url(2), u"u2");  // a new link closes the open one
  EXPECT_EQ(Url(3), u"");
  EXPECT_EQ(S->Fonts.GetFontObjAt(1)->UrlTarget.Target(), u"t");
  EXPECT_EQ(S->Fonts.GetFontObjAt(1)->UrlTarget.TabIndex, 4);
  EXPECT_NE(S->Fonts.GetFontObjAt(1)->UrlTarget.ID, S->Fonts.GetFontObjAt(2)->UrlTarget.ID);
  // The anchor that has only a name is not counted as a link.
  EXPECT_EQ(P.Doc.LinkList->size(), 2u);
}

TEST(ParserLinks, LinksCloseAtSelfClosingTagsAndBlockEnds) {
  for (const char* Html : {"<a href=\"x\"/>y", "<p><a href=x>a</p>y", "<div><a href=x>a</div>y"}) {
    TParsed P;
    P.Html(Html);
    TnzoHtSection* Last = nullptr;
    // Visits the items in document order, so Last ends as the final section, the one holding y.
    // FindFirst would stop at the link's own section inside the paragraph or div.
    std::function<void(TnzoHtCellBasic&)> Walk = [&](TnzoHtCellBasic& C) {
      for (int I = 0; I < C.Count(); ++I) {
        if (auto* S = dynamic_cast<TnzoHtSection*>(C.Items(I))) Last = S;
        if (auto* B = dynamic_cast<TnzoHtBlock*>(C.Items(I))) Walk(*B->MyCell);
      }
    };
    Walk(*P.Body()->MyCell);
    ASSERT_TRUE(Last) << Html;
    // A failed find becomes -1 here, which the next check catches.
    int Y = static_cast<int>(Last->BuffS.find(u'y'));
    ASSERT_GE(Y, 0) << Html;
    EXPECT_EQ(Last->Fonts.GetFontObjAt(Y)->URL(), u"") << Html;
  }
}

TEST(ParserLinks, IdAttributesRegisterTheirPosition) {
  TParsed P;
  // The id sits on an inline element, which makes no block of its own, and is found below in lower
  // case.
  P.Html("<p>a</p><span id=Here>b</span>");
  int I = -1;
  ASSERT_TRUE(P.Doc.IDNameList->Find(u"here", I));
}

}  // namespace
