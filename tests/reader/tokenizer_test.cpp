/*
 * Drives TnzoHtmlTokenizer over small in-memory documents and checks the tokens, source positions,
 * events and errors that come out. The table-driven cases turn a whole document into one text with
 * DumpTokens, where the number after a string token is the source offset of its first character.
 * The other tests step by hand: GetCh must load the first character before the first Next, because
 * Next starts from the character already waiting in LCh and leaves the one after the token there.
 * LCh is 0 at the end of the input. The tokenizer gets a plain pointer to its buffer, so each test
 * keeps the buffer in a local that outlives it.
 */
#include "reader/tokenizer.h"

#include <gtest/gtest.h>

#include "common/exceptions.h"
#include "common/streams.h"
#include "common/strings.h"
#include "reader/token_dump.h"

namespace pagivo {
namespace {

// Bytes in a code page that a charset declaration may still change.
std::unique_ptr<TBuffer> Bytes(const std::string& s, int codePage = 1252) {
  // The view carries the string's full length, so a document with a NUL byte inside reaches the
  // buffer whole.
  return std::make_unique<TBuffer>(std::string_view(s), codePage);
}

std::string Dump(const std::string& s, int codePage = 1252) {
  auto b = Bytes(s, codePage);
  return DumpTokens(*b);
}

// The characters GetCh hands out, up to the end.
htString Chars(const std::string& s) {
  auto b = Bytes(s);
  TnzoHtmlTokenizer t(b.get());
  htString out;
  // The first GetCh loads a character before LCh is tested. The loop ends on LCh being 0, so the
  // end marker is not part of the result.
  for (t.GetCh(); t.LCh; t.GetCh()) out.push_back(t.LCh);
  return out;
}

TEST(TokenizerChars, EveryLineEndBecomesOneCarriageReturn) {
  // Pairs are matched from the left and in either order: "\n\r" is one line end, while "\n\n" is
  // two. "\r\n\r\n" therefore gives two returns, not three or four. A tab comes out as a space.
  struct Case {
    const char* in;
    const char16_t* out;
  } cases[] = {
      {"a\r\nb", u"a\rb"},         {"a\n\rb", u"a\rb"},   {"a\nb", u"a\rb"},
      {"a\rb", u"a\rb"},           {"a\n\nb", u"a\r\rb"}, {"a\r\rb", u"a\r\rb"},
      {"a\r\n\r\nb", u"a\r\rb"},   {"a\tb", u"a b"},      {"\r\n", u"\r"},
  };
  for (const Case& c : cases) EXPECT_EQ(Chars(c.in), c.out) << testing::PrintToString(c.in);
}

TEST(TokenizerChars, PositionOfALineEndPairIsItsFirstByte) {
  auto b = Bytes("a\r\nb");
  TnzoHtmlTokenizer t(b.get());
  t.GetCh();
  // The bytes are a at 0, CR at 1, LF at 2 and b at 3. This call takes both bytes of the pair but
  // reports 1, and the next one moves straight to 3.
  t.GetCh();
  EXPECT_EQ(t.LCh, 13);
  EXPECT_EQ(t.SIndex(), 1);
  t.GetCh();
  EXPECT_EQ(t.LCh, 'b');
  EXPECT_EQ(t.SIndex(), 3);
}

struct DumpCase {
  // A std::string, not a char pointer, so that a case can contain a NUL byte by giving its length.
  std::string in;
  const char* out;
};

// Shown for the case in test listings and failure messages.
void PrintTo(const DumpCase& C, std::ostream* Os) { *Os << ::testing::PrintToString(C.in); }

class TokenStream : public testing::TestWithParam<DumpCase> {};

TEST_P(TokenStream, ListsTheTokens) {
  EXPECT_EQ(Dump(GetParam().in), GetParam().out) << testing::PrintToString(GetParam().in);
}

// Element names match in either case and attribute names are listed in capitals. An unknown
// element such as blink gives CommandSy for its start and its end tag. In an unquoted value a
// final slash counts twice: "a.png/" keeps it and the tag is also marked self-closing, while the
// slash in "a/b" is only text. A line end in TITLE or ALT becomes CR LF even when the source has a
// lone LF, but in CLASS it becomes a space. In "<p <b>x" the second '<' is skipped with the rest
// of the tag, so no BSy follows.
INSTANTIATE_TEST_SUITE_P(
    Tags, TokenStream,
    testing::Values(
        DumpCase{"<p>", "PSy\nEofSy\n"},
        DumpCase{"<P>x</p >", "PSy\nStringSy \"x\" 3\nPEndSy\nEofSy\n"},
        DumpCase{"<blink>x</blink>", "CommandSy\nStringSy \"x\" 7\nCommandSy\nEofSy\n"},
        // elements without an end tag give CommandSy for one
        DumpCase{"</br>", "CommandSy\nEofSy\n"},
        DumpCase{"</>", "CommandSy\nEofSy\n"},
        DumpCase{"<h1 Align=center class='a b'>",
                 "H1Sy ALIGN=\"center\" CLASS=\"a b\"\nEofSy\n"},
        DumpCase{"<?xml version=\"1.0\"?>", "XmlSy VERSION=\"1.0\"\nEofSy\n"},
        // a '<' that starts no tag is text
        DumpCase{"< p>", "StringSy \"<\" 0\nStringSy \" p>\" 1\nEofSy\n"},
        DumpCase{"a < b", "StringSy \"a \" 0\nStringSy \"<\" 2\nStringSy \" b\" 3\nEofSy\n"},
        DumpCase{"a<", "StringSy \"a\" 0\nStringSy \"<\" 1\nEofSy\n"},
        // self-closing forms
        DumpCase{"<br/>", "BRSy /\nEofSy\n"}, DumpCase{"<br />", "BRSy /\nEofSy\n"},
        DumpCase{"<img src=x />", "ImageSy SRC=\"x\" /\nEofSy\n"},
        DumpCase{"<img src=a.png/>", "ImageSy SRC=\"a.png/\" /\nEofSy\n"},
        DumpCase{"<img src=a/b>", "ImageSy SRC=\"a/b\"\nEofSy\n"},
        // attribute names stop at '_'; the rest of the tag is skipped
        DumpCase{"<a data_x=1>y", "ASy DATA=\"\"\nStringSy \"y\" 12\nEofSy\n"},
        DumpCase{"<td nowrap>", "TDSy NOWRAP=\"\"\nEofSy\n"},
        DumpCase{"<a href=\"?a=1&amp;b=2\" title=x&lt;y>",
                 "ASy HREF=\"?a=1&b=2\" TITLE=\"x<y\"\nEofSy\n"},
        // line ends inside quoted values
        DumpCase{"<p title='a\r\nb' alt=\"c\nd\" class='e\nf'>",
                 "PSy TITLE=\"a\\r\\nb\" ALT=\"c\\r\\nd\" CLASS=\"e f\"\nEofSy\n"},
        // unterminated tags and quotes run to the end of the input
        DumpCase{"<p class=a", "PSy CLASS=\"a\"\nEofSy\n"},
        DumpCase{"<a href=\"x>text", "ASy HREF=\"x>text\"\nEofSy\n"},
        DumpCase{"<p <b>x", "PSy\nStringSy \"x\" 6\nEofSy\n"}));

// Runs of blanks and line ends shrink to one space, and an entity is decoded even without its
// semicolon. A control character ends the current token and starts the next, hence two strings for
// one word. The literal in that case is split because "\x01b" would be read as a single hex
// escape. Quotes and backslashes are escaped by the dump, not by the tokenizer.
INSTANTIATE_TEST_SUITE_P(
    Text, TokenStream,
    testing::Values(
        DumpCase{"a  b\r c", "StringSy \"a b c\" 0\nEofSy\n"},
        DumpCase{"&lt;p&gt; &copy 2024", "StringSy \"<p> \xC2\xA9 2024\" 0\nEofSy\n"},
        DumpCase{"&amp<b>", "StringSy \"&\" 0\nBSy\nEofSy\n"},
        // a control character reaches the text as '?'
        DumpCase{"a\x01" "b", "StringSy \"a\" 0\nStringSy \"?b\" 1\nEofSy\n"},
        DumpCase{"a\"b\\c", "StringSy \"a\\\"b\\\\c\" 0\nEofSy\n"},
        // a NUL byte ends the input
        DumpCase{std::string("ab\0cd", 5), "StringSy \"ab\" 0\nEofSy\n"}));

// A comment ends at two dashes and '>', with further dashes, blanks, '!' or a line end allowed
// between them. Text on both sides of a comment joins into one token, as in "xy" at 0. A
// declaration without dashes ends at '>', and a '%' inside "<% %>" ends nothing unless '>'
// follows. At the end of the input an open "<%" is silently dropped, while an open comment or
// declaration raises an error.
INSTANTIATE_TEST_SUITE_P(
    CommentsAndDeclarations, TokenStream,
    testing::Values(
        DumpCase{"<!-- x -->y", "StringSy \"y\" 10\nEofSy\n"},
        DumpCase{"<!-- x -- >y", "StringSy \"y\" 11\nEofSy\n"},
        DumpCase{"<!-- x --->y", "StringSy \"y\" 11\nEofSy\n"},
        DumpCase{"<!-- x --!>y", "StringSy \"y\" 11\nEofSy\n"},
        DumpCase{"<!-- x --\r\n>y", "StringSy \"y\" 12\nEofSy\n"},
        DumpCase{"<!-- a - b -->y", "StringSy \"y\" 14\nEofSy\n"},
        DumpCase{"<!---->y", "StringSy \"y\" 7\nEofSy\n"},
        // "<!-->" opens a comment without closing it
        DumpCase{"<!-->x-->y", "StringSy \"y\" 9\nEofSy\n"},
        DumpCase{"<!DOCTYPE html><p>", "PSy\nEofSy\n"},
        DumpCase{"<![CDATA[x]]>y", "StringSy \"y\" 13\nEofSy\n"},
        DumpCase{"<!--a--><!--b-->c", "StringSy \"c\" 16\nEofSy\n"},
        DumpCase{"x<!-- c -->y", "StringSy \"xy\" 0\nEofSy\n"},
        DumpCase{"<% anything %>text", "StringSy \"text\" 14\nEofSy\n"},
        DumpCase{"<% 5%3 %>t", "StringSy \"t\" 9\nEofSy\n"},
        DumpCase{"<% open", "EofSy\n"},
        // the end of the input inside a comment keeps what came before it
        DumpCase{"ab<!-- x", "StringSy \"ab\" 0\n"
                             "EParseError \"Open Comment at End of HTML File\"\nEofSy\n"},
        DumpCase{"<p><!DOCTYPE", "PSy\nEParseError \"Open Comment at End of HTML File\"\n"
                                 "EofSy\n"},
        DumpCase{std::string("x<!-- \0 -->y", 12),
                 "StringSy \"x\" 0\nEParseError \"Open Comment at End of HTML File\"\n"
                 "EofSy\n"}));

// Inside a script, line ends give EolSy and a '<' starts a string of its own. In the first case
// the line end after "<i" is swallowed into that piece as a space, so no EolSy follows it. A
// self-closing script opens no script content, so what follows is ordinary text.
INSTANTIATE_TEST_SUITE_P(
    Scripts, TokenStream,
    testing::Values(
        DumpCase{"<script>a\r\nb<i\r\n</SCRIPT >c",
                 "ScriptSy\nStringSy \"a\" 8\nEolSy\nStringSy \"b\" 11\nStringSy \"<i \" 12\n"
                 "ScriptEndSy\nStringSy \"c\" 26\nEofSy\n"},
        // a tag-like piece never runs into the end tag
        DumpCase{"<script>x<y</script>z",
                 "ScriptSy\nStringSy \"x\" 8\nStringSy \"<y\" 9\nScriptEndSy\n"
                 "StringSy \"z\" 20\nEofSy\n"},
        DumpCase{"<script src=a.js/>text",
                 "ScriptSy SRC=\"a.js/\" /\nStringSy \"text\" 18\nEofSy\n"}));

TEST(Tokenizer, TextPositionsFollowTheSource) {
  auto b = Bytes("a  b\r c&amp;d");
  TnzoHtmlTokenizer t(b.get());
  t.GetCh();
  t.Next();
  ASSERT_EQ(t.Sy, StringSy);
  EXPECT_EQ(t.LCToken.S(), u"a b c&d");
  const int expected[] = {0, 1, 3, 4, 6, 7, 12};
  ASSERT_EQ(t.LCToken.Count(), 7);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(t.LCToken.I(i + 1), expected[i]) << i;
}

TEST(Tokenizer, PositionsAreByteOffsetsInEveryEncoding) {
  // "\u00E9<b>x" as UTF-8 with and without a mark, as UTF-16 in a string and big-endian
  // behind a mark: the text, the tag and the text after it carry the offsets of their first
  // bytes, the mark counted.
  TStringStream marked(std::string("\xEF\xBB\xBF\xC3\xA9<b>x"));
  TStringStream utf16be(std::string("\xFE\xFF\0\xE9\0<\0b\0>\0x", 12));
  TBuffer utf8(std::string_view("\xC3\xA9<b>x"), 65001);
  TBuffer markedUtf8(marked, u"");
  TBuffer string16(htString(u"\u00E9<b>x"));
  TBuffer be(utf16be, u"");
  // In plain UTF-8 the first letter takes bytes 0 and 1, so the tag is at 2 and x at 5; the
  // three-byte mark shifts each by 3. In UTF-16 each character takes two bytes, giving 0, 2 and 8,
  // and the two-byte mark makes that 2, 4 and 10.
  const struct {
    TBuffer* doc;
    int text, tag, after;
  } cases[] = {{&utf8, 0, 2, 5}, {&markedUtf8, 3, 5, 8}, {&string16, 0, 2, 8}, {&be, 2, 4, 10}};
  for (const auto& c : cases) {
    TnzoHtmlTokenizer t(c.doc);
    t.GetCh();
    t.Next();
    EXPECT_EQ(t.LCToken.S(), u"\u00E9");
    EXPECT_EQ(t.LCToken.I(1), c.text) << c.doc->CodePage();
    t.Next();
    EXPECT_EQ(t.Sy, BSy);
    EXPECT_EQ(t.TagIndex, c.tag) << c.doc->CodePage();
    t.Next();
    EXPECT_EQ(t.LCToken.S(), u"x");
    EXPECT_EQ(t.LCToken.I(1), c.after) << c.doc->CodePage();
  }
}

TEST(Tokenizer, TagIndexAndTheCharacterAfterEachToken) {
  auto b = Bytes("ab<p>c<style>x");
  TnzoHtmlTokenizer t(b.get());
  t.GetCh();
  t.Next();
  EXPECT_EQ(t.LCh, '<');
  t.Next();
  EXPECT_EQ(t.Sy, PSy);
  EXPECT_EQ(t.TagIndex, 2);
  // After an ordinary tag LCh is already past the '>', so its position is 5, while TagIndex still
  // points at the '<' at 2.
  EXPECT_EQ(t.LCh, 'c');
  EXPECT_EQ(t.SIndex(), 5);
  t.Next();
  t.Next();
  EXPECT_EQ(t.Sy, StyleSy);
  EXPECT_EQ(t.LCh, '>');  // the style reader starts on the tag's '>'
}

TEST(Tokenizer, AttributeNumbers) {
  struct Case {
    const char* tag;
    double number;
  } cases[] = {
      {"<table border>", 1},      {"<table border=none>", 0}, {"<table border=NONE>", 0},
      {"<table border=2>", 2},    {"<td nowrap>", 0},          {"<td width=' 40% '>", 40},
      {"<td colspan=2.5>", 2},    {"<td colspan=3.5>", 4},     {"<td width='12px'>", 0},
      {"<frameset cols='*'>", 1}, {"<td width=3*>", 3},
  };
  for (const Case& c : cases) {
    auto b = Bytes(c.tag);
    TnzoHtmlTokenizer t(b.get());
    t.GetCh();
    t.Next();
    ASSERT_EQ(t.Attributes->Count(), 1) << c.tag;
    EXPECT_EQ(t.Attributes->Items(0)->DblValue, c.number) << c.tag;
  }
}

// Overrides the two protected hooks to make them observable. The code page it answers differs from
// the 1252 that Bytes gives the buffer, so a test can tell which of the two was used.
class RecordingTokenizer : public TnzoHtmlTokenizer {
 public:
  using TnzoHtmlTokenizer::TnzoHtmlTokenizer;
  std::vector<std::pair<htString, int>> Ids;
  int CodePageAsked = 1251;

 protected:
  int CurrentCodePage() override { return CodePageAsked; }
  void AddIDName(const htString& Value, int Pos) override { Ids.emplace_back(Value, Pos); }
};

TEST(Tokenizer, HooksSeeIdsAndGiveTheCodePage) {
  auto b = Bytes("<a id=Top name=x>&#150;<b id=''>");
  RecordingTokenizer t(b.get());
  t.GetCh();
  t.Next();
  // Only the id is reported: the name attribute of the same tag adds no entry.
  ASSERT_EQ(t.Ids.size(), 1u);
  EXPECT_EQ(t.Ids[0].first, u"Top");
  EXPECT_EQ(t.Attributes->Items(0)->CodePage, 1251);
  t.Next();
  EXPECT_EQ(t.LCToken.S(), u"\u2013");  // byte 150 of code page 1251
  t.Next();
  EXPECT_EQ(t.Ids.size(), 1u);  // an empty id is not registered
}

TEST(Tokenizer, SourcePositionsCanGoToAnOutsideField) {
  auto b = Bytes("ab<i>");
  TnzoHtmlTokenizer t(b.get());
  int propStackIndex = -7;
  // From here on the tokenizer writes its position into this variable, which must stay alive while
  // it reads. The odd start value shows that the first GetCh really writes it.
  t.SetSIndexTarget(&propStackIndex);
  t.GetCh();
  EXPECT_EQ(propStackIndex, 0);
  t.Next();
  EXPECT_EQ(propStackIndex, 2);  // at the '<' that ended the text
  EXPECT_EQ(t.SIndex(), 2);
}

TEST(Tokenizer, EndOfInputGivesEofRepeatedly) {
  auto b = Bytes("<p>");
  TnzoHtmlTokenizer t(b.get());
  t.GetCh();
  t.Next();
  EXPECT_EQ(t.Sy, PSy);
  t.Next();
  EXPECT_EQ(t.Sy, EofSy);
  // A further Next at the end must neither fail nor read on, so a caller may ask again.
  t.Next();
  EXPECT_EQ(t.Sy, EofSy);
}

TEST(Tokenizer, UnterminatedCommentRaisesOnceAfterTheTextBeforeIt) {
  // The text is complete before the comment is seen to be open, so it is delivered first and the
  // error waits for the next call. After raising once, the tokenizer is at its end and gives
  // EofSy.
  auto b = Bytes("keep <!-- lost");
  TnzoHtmlTokenizer t(b.get());
  t.GetCh();
  t.Next();
  EXPECT_EQ(t.Sy, StringSy);
  EXPECT_EQ(t.LCToken.S(), u"keep ");
  EXPECT_EQ(t.LCh, 0);
  try {
    t.Next();
    FAIL() << "no error raised";
  } catch (const EParseError& e) {
    EXPECT_EQ(e.Message(), u"Open Comment at End of HTML File");
  }
  t.Next();
  EXPECT_EQ(t.Sy, EofSy);
}

TEST(Tokenizer, PreformattedTextKeepsSpacesAndStopsAtLineEnds) {
  auto b = Bytes("a \t b\r\nc");
  TnzoHtmlTokenizer t(b.get());
  t.GetCh();
  TnzoHtTokenObj tok;
  // Blank, tab and blank all stay, giving three spaces. The line end is left in LCh for the
  // caller, which has to step over it with GetCh.
  t.CollectText(tok, wsPre);
  EXPECT_EQ(tok.S(), u"a   b");
  EXPECT_EQ(t.LCh, 13);
  t.GetCh();
  // CollectText appends to the token it is given. The c becomes character 6 with source offset 7,
  // since CR and LF took 5 and 6.
  t.CollectText(tok, wsNormal);
  EXPECT_EQ(tok.S(), u"a   bc");
  EXPECT_EQ(tok.I(6), 7);
}

// ---- script content ----------------------------------------------------------------------

struct ScriptCall {
  htString Name, Type, Src, Script;
  int Calls = 0;
};

TScriptEvent Recorder(ScriptCall& rec) {
  // The record is captured by reference and must outlive the event. The new count is computed from
  // the old record before the assignment replaces it.
  return [&rec](TnzoHtViewerBase*, const htString& n, const htString& ty, const htString& s,
                const htString& sc) {
    rec = {n, ty, s, sc, rec.Calls + 1};
  };
}

// Reads up to the script start tag, runs DoScript and gives the token that follows.
htString AfterScript(const std::string& doc, const TScriptEvent& ev) {
  auto b = Bytes(doc);
  TnzoHtmlTokenizer t(b.get());
  t.GetCh();
  t.Next();
  EXPECT_EQ(t.Sy, ScriptSy);
  // DoScript takes over right after the start tag's token and consumes the content together with
  // the end tag, so the following Next gives what comes after the script.
  t.DoScript(ev);
  EXPECT_FALSE(t.InScript);
  t.Next();
  return t.Sy == EofSy ? u"EOF" : t.LCToken.S();
}

TEST(ScriptContent, HandlerGetsTheRawContent) {
  ScriptCall rec;
  EXPECT_EQ(AfterScript("<script language=js name=n src=s.js>if (a<b) x();\n"
                        "<!-- y &amp;\n</SCRIPT >after",
                        Recorder(rec)),
            u"after");
  EXPECT_EQ(rec.Calls, 1);
  // Entities and comment openers arrive undecoded. Line ends are the exception: each "\n" is
  // handed over as CR LF.
  EXPECT_EQ(rec.Script, u"if (a<b) x();\r\n<!-- y &amp;\r\n");
  // With no type attribute given, the value of language is passed as the type.
  EXPECT_EQ(rec.Type, u"js");
  EXPECT_EQ(rec.Name, u"n");
  EXPECT_EQ(rec.Src, u"s.js");
}

TEST(ScriptContent, OnlyTheWholeEndTagNameEndsTheScript) {
  ScriptCall rec;
  EXPECT_EQ(AfterScript("<script type=t>a</scriptx>b</script>c", Recorder(rec)), u"c");
  // The longer name "scriptx" makes its end tag part of the content, and reading goes on to the
  // real one.
  EXPECT_EQ(rec.Script, u"a</scriptx>b");
  EXPECT_EQ(rec.Type, u"t");
}

TEST(ScriptContent, SelfClosingScriptHasNoContent) {
  ScriptCall rec;
  EXPECT_EQ(AfterScript("<script src=a.js/>text", Recorder(rec)), u"text");
  // No call at all, not even one with an empty script.
  EXPECT_EQ(rec.Calls, 0);
}

TEST(ScriptContent, ContentIsSkippedWithoutAHandler) {
  // An unterminated "<!--" inside a script is script text, not a comment running to the end.
  EXPECT_EQ(AfterScript("<script>a<!--b</script>c", nullptr), u"c");
  ScriptCall rec;
  EXPECT_EQ(AfterScript("<script>never closed", Recorder(rec)), u"EOF");
  // A script still open at the end of the input is handed over with what was read.
  EXPECT_EQ(rec.Script, u"never closed");
}

// ---- include directives ------------------------------------------------------------------

struct IncludeLog {
  std::vector<htString> Commands;
  std::vector<htString> Params;
};

// Does the first GetCh itself, so it needs a tokenizer that has not read anything yet.
htString ReadAllText(TnzoHtmlTokenizer& t) {
  htString text;
  t.GetCh();
  for (t.Next(); t.Sy != EofSy; t.Next())
    if (t.Sy == StringSy) text += t.LCToken.S();
  return text;
}

TEST(IncludeDirectives, IncludedDocumentIsReadInPlaceOfTheDirective) {
  auto b = Bytes("a<!--#include file=\"x.html\" virtual=v -->b <!--#echo-->c");
  TnzoHtmlTokenizer t(b.get());
  IncludeLog log;
  t.IncludeEvent = [&](TnzoHtViewerBase*, const htString& cmd, TStringList& params,
                       std::unique_ptr<TBuffer>& inc) {
    log.Commands.push_back(cmd);
    for (const auto& p : params) log.Params.push_back(p.Str);
    // The handler answers by filling inc. For echo it stays null, so that directive simply
    // vanishes and the text around it joins to "b c".
    if (cmd == u"include") inc = std::make_unique<TBuffer>(htString(u"<b>IN</b>"));
  };
  t.GetCh();
  t.Next();
  EXPECT_EQ(t.LCToken.S(), u"a");
  t.Next();
  EXPECT_EQ(t.Sy, BSy);
  t.Next();
  EXPECT_EQ(t.LCToken.S(), u"IN");
  // The '>' that closes the directive is at offset 40 and the b behind it at 41. Offsets within
  // the included text itself are not used.
  EXPECT_EQ(t.LCToken.I(1), 40);  // included text carries the position reached in the document
  t.Next();
  EXPECT_EQ(t.Sy, BEndSy);
  t.Next();
  EXPECT_EQ(t.LCToken.S(), u"b c");
  t.Next();
  EXPECT_EQ(t.Sy, EofSy);
  EXPECT_EQ(log.Commands, (std::vector<htString>{u"include", u"echo"}));
  EXPECT_EQ(log.Params, (std::vector<htString>{u"file=x.html", u"virtual=v"}));
}

TEST(IncludeDirectives, WithoutAHandlerTheyAreComments) {
  EXPECT_EQ(Dump("a<!--#include file=x-->b"), "StringSy \"ab\" 0\nEofSy\n");
}

TEST(IncludeDirectives, SelfIncludingDocumentsStop) {
  // A document that includes itself nests only so deep ...
  const std::string self = "<!--#include file=self.html-->x";
  auto b = Bytes(self);
  TnzoHtmlTokenizer t(b.get());
  int calls = 0;
  t.IncludeEvent = [&](TnzoHtViewerBase*, const htString&, TStringList&,
                       std::unique_ptr<TBuffer>& inc) {
    ++calls;
    inc = Bytes(self);
  };
  // The outer document and each nested one add a single x, hence one more than the depth. At the
  // deepest level the directive is dropped without calling the handler.
  EXPECT_EQ(ReadAllText(t), htString(TnzoHtmlTokenizer::MaxIncludeDepth + 1, u'x'));
  EXPECT_EQ(calls, TnzoHtmlTokenizer::MaxIncludeDepth);

  // ... and one that includes itself twice at every level is cut off in total.
  const std::string twice = "<!--#include file=a--><!--#include file=a-->y";
  // Two includes per level would double the calls at every step, so a limit on depth alone would
  // still allow an exponential number.
  auto b2 = Bytes(twice);
  TnzoHtmlTokenizer t2(b2.get());
  calls = 0;
  t2.IncludeEvent = [&](TnzoHtViewerBase*, const htString&, TStringList&,
                        std::unique_ptr<TBuffer>& inc) {
    ++calls;
    inc = Bytes(twice);
  };
  ReadAllText(t2);
  EXPECT_EQ(calls, TnzoHtmlTokenizer::MaxIncludes);
}

// ---- code pages --------------------------------------------------------------------------

TEST(CharsetSwitch, MetaCharsetDecodesWhatFollows) {
  // The text before the tag keeps its windows-1252 reading: byte E9 stays an e with acute. Only
  // the bytes after the tag, from offset 34 on, are read as windows-1251. The dump itself is
  // written in UTF-8.
  EXPECT_EQ(Dump("caf\xE9 <meta charset=\"windows-1251\">\xC0\xC1"),
            "StringSy \"caf\xC3\xA9 \" 0\nMetaSy CHARSET=\"windows-1251\"\n"
            "StringSy \"\xD0\x90\xD0\x91\" 34\nEofSy\n");
  EXPECT_EQ(Dump("<meta http-equiv=Content-Type content=\"text/html; charset=windows-1251\">"
                 "\n\xC0"),
            "MetaSy HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=windows-1251\"\n"
            "StringSy \" \xD0\x90\" 72\nEofSy\n");
}

// When the tag ends, LCh already holds the next character. Without reading that byte again, D0
// would stay a windows-1252 letter and 90 would be left over as half a character. The position
// still is 20, the offset of the first byte.
TEST(CharsetSwitch, CharacterReadAheadIsDecodedAgain) {
  // The first byte after the tag was read as windows-1252 before the switch.
  EXPECT_EQ(Dump("<meta charset=utf-8>\xD0\x90!"),
            "MetaSy CHARSET=\"utf-8\"\nStringSy \"\xD0\x90!\" 20\nEofSy\n");
  EXPECT_EQ(Dump("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\xC0"),
            "XmlSy VERSION=\"1.0\" ENCODING=\"windows-1251\"\nStringSy \"\xD0\x90\" 45\nEofSy\n");
  // An unknown name changes nothing.
  EXPECT_EQ(Dump("<meta charset=x-unknown>\xC0"),
            "MetaSy CHARSET=\"x-unknown\"\nStringSy \"\xC3\x80\" 24\nEofSy\n");
}

TEST(CharsetSwitch, ByteOrderMarkWinsOverTheDeclaration) {
  // Three bytes of mark and 27 of tag put the text at 30. Read as windows-1251, D0 90 would give
  // two characters instead of one.
  TMemoryStream s(std::string("\xEF\xBB\xBF<meta charset=windows-1251>\xD0\x90"));
  TBuffer b(s, u"");
  EXPECT_EQ(DumpTokens(b), "MetaSy CHARSET=\"windows-1251\"\nStringSy \"\xD0\x90\" 30\nEofSy\n");
}

TEST(CharsetSwitch, DoCharSetReportsUnknownNames) {
  auto b = Bytes("x");
  TnzoHtmlTokenizer t(b.get());
  EXPECT_FALSE(t.DoCharSet(u"x-unknown"));
  // A known name takes effect on the buffer at once, while an unknown one only gives false.
  EXPECT_TRUE(t.DoCharSet(u"utf-8"));
  EXPECT_EQ(b->CodePage(), 65001);
}

TEST(CharsetSwitch, XmlPrologSetsTheEncodingBeforeAnythingIsRead) {
  auto b = Bytes("<?xml version=\"1.0\" encoding=\"windows-1251\"?><html>\xC0");
  TnzoHtmlTokenizer t(b.get());
  // Called before any GetCh. It looks ahead for the declaration and leaves the position at 0, so
  // normal reading still starts with the prolog.
  EXPECT_TRUE(t.ExtractCharsetFromXMLProlog());
  EXPECT_EQ(b->CodePage(), 1251);
  EXPECT_EQ(b->Position(), 0);

  auto d = Bytes("<!DOCTYPE html><?xml encoding=\"windows-1251\"?>");
  TnzoHtmlTokenizer td(d.get());
  // The declaration counts only at the very start: behind a doctype it is not found and the code
  // page stays as it was.
  EXPECT_FALSE(td.ExtractCharsetFromXMLProlog());
  EXPECT_EQ(d->CodePage(), 1252);

  auto s = Bytes("<?xml encoding='windows-1251'?><html>");  // single quotes are not read
  TnzoHtmlTokenizer ts(s.get());
  EXPECT_FALSE(ts.ExtractCharsetFromXMLProlog());
}

}  // namespace
}  // namespace pagivo
