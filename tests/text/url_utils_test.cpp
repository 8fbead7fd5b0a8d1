/*
 * Runs the URL and path helpers over tables of inputs and expected results. The groups cover
 * splitting an address into parts, joining a base with a relative name, converting between URL,
 * DOS and Linux path forms, and percent escapes. Table text is UTF-8; H turns it into htString for
 * the call and U turns results back for the comparison, and most checks print the input that
 * failed. Several output variables start with filler text, so a helper that leaves one untouched
 * is noticed.
 */
#include <gtest/gtest.h>

#include "common/strings.h"
#include "text/url_utils.h"

using namespace pagivo;

namespace {
htString H(const char* s) { return Utf8ToHt(s); }
std::string U(const htString& s) { return HtToUtf8(s); }
}  // namespace

TEST(UrlScheme, DetectsSchemesButNotDriveLetters) {
  // A scheme needs at least two characters before the colon, so "a:xyz" is taken for a drive while
  // "ab:xyz" splits. Digits, plus, minus and dot may occur in it, a blank may not. Without a
  // scheme, the scheme output is emptied and the whole text goes to the specific part.
  struct Case { const char* in; bool full; const char* scheme; const char* specific; } cases[] = {
      {"C:\\dir\\a.htm", false, "", "C:\\dir\\a.htm"},
      {"ab:xyz", true, "ab", "xyz"},
      {"a:xyz", false, "", "a:xyz"},
      {"http://h/x", true, "http", "//h/x"},
      {"res:///a.bmp", true, "res", "///a.bmp"},
      {"my+sch.1-x:rest", true, "my+sch.1-x", "rest"},
      {"ht tp:x", false, "", "ht tp:x"},
      {"nocolon", false, "", "nocolon"},
      {":x", false, "", ":x"},
      {"ab:", true, "ab", ""},
      {"", false, "", ""},
  };
  for (auto& t : cases) {
    EXPECT_EQ(IsFullURL(H(t.in)), t.full) << t.in;
    htString scheme = u"junk", specific;
    SplitScheme(H(t.in), scheme, specific);
    EXPECT_EQ(U(scheme), t.scheme) << t.in;
    EXPECT_EQ(U(specific), t.specific) << t.in;
    // The in-place forms agree with the first one.
    htString name = H(t.in), rest;
    // Here name is both input and output: it goes in as the full address and comes out as the
    // scheme. That is why it is set again before the one-argument form below.
    SplitScheme(name, rest);
    EXPECT_EQ(U(name), t.scheme) << t.in;
    EXPECT_EQ(U(rest), t.specific) << t.in;
    name = H(t.in);
    EXPECT_EQ(U(SplitScheme(name)), t.specific) << t.in;
    EXPECT_EQ(U(name), t.scheme) << t.in;
  }
}

TEST(UrlScheme, FindSchemeSepStartsAtPos) {
  // Positions count from 1. In "xx;ab:c" position 4 is the "a" and the colon is at 6. On failure
  // pos keeps its value.
  int pos = 4;
  EXPECT_TRUE(FindSchemeSep(u"xx;ab:c", pos));
  EXPECT_EQ(pos, 6);
  pos = 5;  // only one scheme character before the colon
  EXPECT_FALSE(FindSchemeSep(u"xx;ab:c", pos));
  EXPECT_EQ(pos, 5);
}

TEST(UrlSplit, FragmentAndQueryKeepTheirLeadingCharacter) {
  // The cut is at the first separator, which stays with the second part: "a#b#c" gives "a" and
  // "#b#c". Joining the two parts gives the input back.
  struct Case { const char* in; char sep; const char* name; const char* rest; } cases[] = {
      {"a.htm#top", '#', "a.htm", "#top"},
      {"a.htm", '#', "a.htm", ""},
      {"a#b#c", '#', "a", "#b#c"},
      {"a?b#c", '?', "a", "?b#c"},
      {"?q", '?', "", "?q"},
  };
  for (auto& t : cases) {
    htString name, rest;
    if (t.sep == '#') SplitDest(H(t.in), name, rest);
    else SplitQuery(H(t.in), name, rest);
    EXPECT_EQ(U(name), t.name) << t.in;
    EXPECT_EQ(U(rest), t.rest) << t.in;
    htString n2 = H(t.in);
    htString r2 = t.sep == '#' ? SplitDest(n2) : SplitQuery(n2);
    EXPECT_EQ(U(n2), t.name) << t.in;
    EXPECT_EQ(U(r2), t.rest) << t.in;
  }
  // Without a separator the text is unchanged and the old content of rest is cleared.
  htString s = u"x", rest = u"junk";
  SplitString(s, '#', rest);
  EXPECT_EQ(s, u"x");
  EXPECT_EQ(rest, u"");
}

TEST(UrlPaths, IsAbsolutePathUsesWindowsForms) {
  // A drive letter with a colon is enough, as is a leading double backslash. A single leading
  // slash of either kind does not count, so Linux absolute paths give false.
  struct Case { const char* in; bool want; } cases[] = {
      {"C:\\x", true}, {"\\\\srv\\x", true}, {"c:", true}, {"\\x", false},
      {"/x", false},   {"x", false},         {"", false},  {"C", false},
  };
  for (auto& t : cases) EXPECT_EQ(IsAbsolutePath(H(t.in)), t.want) << t.in;
}

TEST(UrlJoin, GetURLBase) {
  // The result ends after the last slash of the path; slashes in the query are ignored. A bare
  // host gains a slash, and so does a name with no slash at all: "page.htm" becomes "page.htm/".
  struct Case { const char* in; const char* want; } cases[] = {
      {"http://host/dir/page.htm", "http://host/dir/"},
      {"http://host", "http://host/"},
      {"http://host/", "http://host/"},
      {"http://host/dir/page.htm?x=/a/b", "http://host/dir/"},
      {"  http://host/a.htm  ", "http://host/"},
      {"http://host?q=1", "http://host/"},
      {"dir/page.htm", "dir/"},
      {"/page.htm", "/"},
      {"page.htm", "page.htm/"},
  };
  for (auto& t : cases) EXPECT_EQ(U(GetURLBase(H(t.in))), t.want) << t.in;
}

TEST(UrlJoin, CombineURL) {
  struct Case { const char* base; const char* rel; const char* want; } cases[] = {
      {"http://host/a/b/", "c.png", "http://host/a/b/c.png"},
      {"http://host/a/b/", "../c.png", "http://host/a/c.png"},
      {"http://host/a/b/c/", "../../x", "http://host/a/x"},
      {"http://host/", "../c.png", "http://host/c.png"},
      {"http://host/a/", "../../../c.png", "http://host/c.png"},
      {"http://host/a/b/", "/c.png", "http://host/c.png"},
      {"http://host/a/", "//cdn/x.png", "http://cdn/x.png"},
      {"https://host/a/", "//cdn/x.png", "https://cdn/x.png"},
      {"file:///C|/docs/", "//cdn/x.png", "http://cdn/x.png"},
      {"file:///C|/docs/sub/", "/x.png", "file:///C|/x.png"},
      {"http://host/a/b", "c", "http://host/a/b/c"},
      {"http://host", "/x", "http://host/x"},
      {"http://host", "x", "http://host/x"},
      {"http://host/a/./b/", "./c", "http://host/a/b/c"},
      {"http://host/a/", "", "http://host/a/"},
      {" http://host/a/ ", " b.png ", "http://host/a/b.png"},
      {"folder/sub", "x.htm", "folder/sub/x.htm"},
      {"folder", "../x", "folder/x"},
  };
  for (auto& t : cases)
    EXPECT_EQ(U(CombineURL(H(t.base), H(t.rel))), t.want) << t.base << " + " << t.rel;
  EXPECT_EQ(Combine(u"http://h/a/", u"b"), CombineURL(u"http://h/a/", u"b"));
}

TEST(UrlJoin, CombineWithOneSeparator) {
  // CombineDos looks just at backslashes and CombinePath just at forward slashes when joining.
  // With "/srv/a/" and "/b" the path form merges the two slashes into one, while the DOS form puts
  // a backslash between them.
  struct Case { const char* base; const char* rel; const char* dos; const char* path; } cases[] = {
      {"C:\\a\\", "\\b", "C:\\a\\b", "C:\\a\\/\\b"},
      {"C:\\a", "b", "C:\\a\\b", "C:\\a/b"},
      {"/srv/a/", "/b", "/srv/a/\\/b", "/srv/a/b"},
      {"/srv/a", "b", "/srv/a\\b", "/srv/a/b"},
      {"/srv/a/", "b", "/srv/a/\\b", "/srv/a/b"},
      {"/srv/a", "/b", "/srv/a\\/b", "/srv/a/b"},
  };
  for (auto& t : cases) {
    EXPECT_EQ(U(CombineDos(H(t.base), H(t.rel))), t.dos) << t.base << " + " << t.rel;
    EXPECT_EQ(U(CombinePath(H(t.base), H(t.rel))), t.path) << t.base << " + " << t.rel;
  }
  // An empty base adds no separator; "/b" would name something in the file system root instead of
  // a relative file.
  EXPECT_EQ(CombinePath(u"", u"b"), u"b");
}

TEST(UrlJoin, Normalize) {
  struct Case { const char* in; const char* want; } cases[] = {
      {"www.host.com", "http://www.host.com/"},
      {"http://host/a/./b?x=./y", "http://host/a/b?x=./y"},
      {"mailto:Me@X.org", "mailto:Me@X.org"},
      {"http://host/a", "http://host/a"},
      {"  http://host  ", "http://host/"},
      {"file://c:\\dir\\a.htm", "file://c|/dir/a.htm"},
  };
  for (auto& t : cases) EXPECT_EQ(U(Normalize(H(t.in))), t.want) << t.in;
}

TEST(UrlParts, ParseURL) {
  struct Case {
    const char *in, *proto, *user, *pass, *host, *port, *path;
  } cases[] = {
      {"http://user:pw@host.com:8080/a/b?c", "http", "user", "pw", "host.com", "8080", "/a/b?c"},
      {"ftp://host.com", "ftp", "", "", "host.com", "", ""},
      {"ftp://anna@host.com/x", "ftp", "anna", "", "host.com", "", "/x"},
      {"mailto:joe@example.org", "mailto", "joe", "", "example.org", "", ""},
      {"/local/path", "http", "", "", "", "", "/local/path"},
      {"//cdn.com/x.js", "http", "", "", "cdn.com", "", "/x.js"},
      {"http:/x.png", "http", "", "", "", "", "/x.png"},
      {"www.host.com/a", "", "", "", "www.host.com", "", "/a"},
      {"news:comp.lang", "news", "", "", "comp.lang", "", ""},
      {"", "", "", "", "", "", ""},
  };
  for (auto& t : cases) {
    htString proto = u"x", user = u"x", pass = u"x", host = u"x", port = u"x", path = u"x";
    ParseURL(H(t.in), proto, user, pass, host, port, path);
    EXPECT_EQ(U(proto), t.proto) << t.in;
    EXPECT_EQ(U(user), t.user) << t.in;
    EXPECT_EQ(U(pass), t.pass) << t.in;
    EXPECT_EQ(U(host), t.host) << t.in;
    EXPECT_EQ(U(port), t.port) << t.in;
    EXPECT_EQ(U(path), t.path) << t.in;
  }
}

TEST(UrlParts, GetProtocol) {
  // The result is in lower case, and a "://" inside the query is not mistaken for the scheme.
  struct Case { const char* in; const char* want; } cases[] = {
      {"HTTP://Host/?q=a://b", "http"},
      {"C:\\dir\\x", ""},
      {"res:///abc.png", "res"},
      {"data:image/png;base64,xx", "data"},
      {"rel/name.png", ""},
  };
  for (auto& t : cases) EXPECT_EQ(U(GetProtocol(H(t.in))), t.want) << t.in;
}

TEST(UrlParts, ExtensionAndFileName) {
  // The extension is looked up with query and fragment cut off, whereas the file name keeps both.
  // An extension of five characters is accepted and one of six gives an empty result. A dot in a
  // folder name, as in "dir.d/file", does not count.
  struct Case { const char* in; const char* ext; const char* file; } cases[] = {
      {"http://h/a/pic.jpeg?x=1.gif#f", "jpeg", "pic.jpeg?x=1.gif#f"},
      {"a.png#frag.txt", "png", "a.png#frag.txt"},
      {"file.abcdef", "", "file.abcdef"},
      {"file.abcde", "abcde", "file.abcde"},
      {"noext", "", "noext"},
      {"dir.d/file", "", "file"},
      {"a.PNG", "PNG", "a.PNG"},
      {"http://h/a/", "", ""},
  };
  for (auto& t : cases) {
    EXPECT_EQ(U(GetURLExtension(H(t.in))), t.ext) << t.in;
    EXPECT_EQ(U(GetURLFilenameAndExt(H(t.in))), t.file) << t.in;
  }
  // The file name is cut to 255 characters.
  htString longName(300, u'n');
  EXPECT_EQ(GetURLFilenameAndExt(u"http://h/" + longName).size(), 255u);
}

TEST(UrlForms, DosAndHtmlForms) {
  struct Case { const char* in; const char* html; } toHtml[] = {
      {"C:\\My Docs\\a.htm", "C|/My Docs/a.htm"},
      {"http://host/a\\b", "http://host/a/b"},
      {"file://C:\\x", "file://C|/x"},
  };
  for (auto& t : toHtml) EXPECT_EQ(U(DosToHTML(H(t.in))), t.html) << t.in;
  // The sharp sign is escaped because it would otherwise start a fragment and cut the file name
  // short.
  EXPECT_EQ(U(DosToHtmlNoSharp(u"C:\\a#1.htm")), "C|/a%231.htm");

  // The file prefix is recognised in any letter case and with one, two or three slashes. A bar
  // becomes a colon just where a drive is meant: "C|a" has no slash after the bar and stays as it
  // is.
  struct Case2 { const char* in; const char* dos; } toDos[] = {
      {"file:///C|/My%20Docs/a.htm", "C:\\My Docs\\a.htm"},
      {"FILE://C|/x.htm", "C:\\x.htm"},
      {"file:/C|/x.htm", "C:\\x.htm"},
      {"a%20b.htm", "a b.htm"},
      {"img/a.png", "img\\a.png"},
      {"C|a", "C|a"},
  };
  for (auto& t : toDos) EXPECT_EQ(U(HTMLToDos(H(t.in))), t.dos) << t.in;
}

TEST(UrlForms, ServerRootApplies) {
  // The root is put before names with a single leading slash. Two slashes mean a network share,
  // and a file address already names its drive, so both leave the root out.
  struct Case { const char *in, *root, *dos; } cases[] = {
      {"/img/a.png", "D:\\www", "D:\\www\\img\\a.png"},
      {"//server/share/a", "D:\\www", "\\\\server\\share\\a"},
      {"img/a.png", "D:\\www", "img\\a.png"},
      {"file:///C|/a.png", "D:\\www", "C:\\a.png"},
      {"/img/a.png", "", "\\img\\a.png"},
  };
  for (auto& t : cases) EXPECT_EQ(U(HTMLServerToDos(H(t.in), H(t.root))), t.dos) << t.in;
}

TEST(UrlForms, LinuxPathForm) {
  // The host "localhost" is dropped, but another host stays as a leading "//server". Escapes are
  // decoded and parent steps are kept, so "%2e%2e/secret" comes out as "../secret"; confining the
  // path is left to TResourcePolicy.
  struct Case { const char* in; const char* path; } cases[] = {
      {"file:///home/u/My%20Docs/a.htm", "/home/u/My Docs/a.htm"},
      {"file://localhost/etc/x", "/etc/x"},
      {"file:/tmp/x", "/tmp/x"},
      {"img\\logo.png", "img/logo.png"},
      {"file:///C|/x.png", "C:/x.png"},
      {"C|/x.png", "C:/x.png"},
      {"%2e%2e/secret", "../secret"},
      {"file://server/share/x", "//server/share/x"},
      {"a|b.png", "a|b.png"},
  };
  for (auto& t : cases) EXPECT_EQ(U(HTMLToPath(H(t.in))), t.path) << t.in;

  struct Case2 { const char *in, *root, *path; } roots[] = {
      {"/img/a.png", "/srv/www", "/srv/www/img/a.png"},
      {"/img/a.png", "/srv/www/", "/srv/www/img/a.png"},
      {"//cdn/a.png", "/srv/www", "//cdn/a.png"},
      {"img/a.png", "/srv/www", "img/a.png"},
      {" /a.png ", "", "/a.png"},
  };
  for (auto& t : roots) EXPECT_EQ(U(HTMLServerToPath(H(t.in), H(t.root))), t.path) << t.in;
}

TEST(UrlForms, HTMLToRes) {
  // The last dot separates name and type, so "my.icon.png" gives "my.icon" and "png". Without a
  // dot the type is emptied.
  struct Case { const char *in, *type, *name; } cases[] = {
      {"res:///logo.bmp", "bmp", "logo"},
      {"RES://my.icon.png", "png", "my.icon"},
      {"res:noext", "", "noext"},
      {"res:///my%20pic.gif", "gif", "my pic"},
  };
  for (auto& t : cases) {
    htString type = u"x", name = u"x";
    HTMLToRes(H(t.in), type, name);
    EXPECT_EQ(U(type), t.type) << t.in;
    EXPECT_EQ(U(name), t.name) << t.in;
  }
}

TEST(UrlEscapes, DecodeURL) {
  // Escapes are decoded as UTF-8: E2 82 AC carries the bits 0010, 000010 and 101100, which make
  // 20AC. Sequences that are not valid UTF-8 stay as written; C0 AE would otherwise yield 2E, a
  // dot, and ED A0 80 the surrogate D800.
  struct Case { const char* in; const char* want; } cases[] = {
      {"%E2%82%AC", "\u20AC"},
      {"%e2%82%ac", "\u20AC"},
      {"a%2Gb", "a%2Gb"},
      {"%41%62", "Ab"},
      {"x%C3%A9y", "x\u00E9y"},
      {"%C3", "%C3"},
      {"%C3%41", "%C3A"},         // bad continuation: the lead stays, scanning goes on
      {"%E2%82", "%E2%82"},       // too few continuation bytes
      {"%E2%82x", "%E2%82x"},
      {"%80abc", "%80abc"},       // a continuation byte cannot start a character
      {"%C0%AE%C0%AE/", "%C0%AE%C0%AE/"},  // overlong forms of '.' are not decoded
      {"%E0%80%AE", "%E0%80%AE"},
      {"%ED%A0%80", "%ED%A0%80"},  // a surrogate is no character
      {"%F0%9F%98%80", "\U0001F600"},
      {"100%", "100%"},
      {"%%41", "%A"},
      {"%4", "%4"},
      {"%2e%2E", ".."},
      {"plain", "plain"},
  };
  for (auto& t : cases) EXPECT_EQ(U(DecodeURL(H(t.in))), t.want) << t.in;
  // The length 3 is given because a string built from the pointer alone would end at the zero
  // character.
  EXPECT_EQ(DecodeURL(u"a%00b"), htString(u"a\0b", 3));
}

TEST(UrlEscapes, EncodeUrl) {
  EXPECT_EQ(U(EncodeUrl(H(" *<>#%\"{}|\\^[]`+"))),
            "%20%2A%3C%3E%23%25%22%7B%7D%7C%5C%5E%5B%5D%60%2B");
  // Separators such as the slash, question mark and ampersand are left alone, so a whole address
  // can be passed in, but an ampersand inside a query value is not escaped.
  EXPECT_EQ(U(EncodeUrl(H("a/b?c=d&e\u00E9"))), "a/b?c=d&e\u00E9");
  const htString s = u"my file #1 [50%] {x}+y.png";
  // The round trip depends on the percent sign being escaped as well: a literal "%41" becomes
  // "%2541" and decodes back to "%41", not to "A".
  EXPECT_EQ(DecodeURL(EncodeUrl(s)), s);
}
