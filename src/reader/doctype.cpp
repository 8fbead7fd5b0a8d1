/*
 * Works out the compatibility mode by scanning the start of a document one character at a time.
 * DetectCompatMode passes over what may stand before the doctype, splits the doctype into a name
 * and quoted identifiers, and hands them to CompatModeOfDoctype, which compares them with fixed
 * identifiers and prefixes. The scanning lambdas share the current character c and the count read,
 * so each leaves the first character it did not consume for the next step. The buffer goes back to
 * its starting position before the mode is returned.
 */
#include "reader/doctype.h"

#include "common/strings.h"
#include "text/buffer.h"

namespace pagivo {

namespace {

// Public identifiers that begin with one of these give quirks mode (compared ignoring case).
const char16_t* const QuirksPrefixes[] = {
    u"+//silmaril//dtd html pro v0r11 19970101//",
    u"-//as//dtd html 3.0 aswedit + extensions//",
    u"-//advasoft ltd//dtd html 3.0 aswedit + extensions//",
    u"-//ietf//dtd html 2.0 level 1//",
    u"-//ietf//dtd html 2.0 level 2//",
    u"-//ietf//dtd html 2.0 strict level 1//",
    u"-//ietf//dtd html 2.0 strict level 2//",
    u"-//ietf//dtd html 2.0 strict//",
    u"-//ietf//dtd html 2.0//",
    u"-//ietf//dtd html 2.1e//",
    u"-//ietf//dtd html 3.0//",
    u"-//ietf//dtd html 3.2 final//",
    u"-//ietf//dtd html 3.2//",
    u"-//ietf//dtd html 3//",
    u"-//ietf//dtd html level 0//",
    u"-//ietf//dtd html level 1//",
    u"-//ietf//dtd html level 2//",
    u"-//ietf//dtd html level 3//",
    u"-//ietf//dtd html strict level 0//",
    u"-//ietf//dtd html strict level 1//",
    u"-//ietf//dtd html strict level 2//",
    u"-//ietf//dtd html strict level 3//",
    u"-//ietf//dtd html strict//",
    u"-//ietf//dtd html//",
    u"-//metrius//dtd metrius presentational//",
    u"-//microsoft//dtd internet explorer 2.0 html strict//",
    u"-//microsoft//dtd internet explorer 2.0 html//",
    u"-//microsoft//dtd internet explorer 2.0 tables//",
    u"-//microsoft//dtd internet explorer 3.0 html strict//",
    u"-//microsoft//dtd internet explorer 3.0 html//",
    u"-//microsoft//dtd internet explorer 3.0 tables//",
    u"-//netscape comm. corp.//dtd html//",
    u"-//netscape comm. corp.//dtd strict html//",
    u"-//o'reilly and associates//dtd html 2.0//",
    u"-//o'reilly and associates//dtd html extended 1.0//",
    u"-//o'reilly and associates//dtd html extended relaxed 1.0//",
    u"-//sq//dtd html 2.0 hotmetal + extensions//",
    u"-//softquad software//dtd hotmetal pro 6.0::19990601::extensions to html 4.0//",
    u"-//softquad//dtd hotmetal pro 4.0::19971010::extensions to html 4.0//",
    u"-//spyglass//dtd html 2.0 extended//",
    u"-//sun microsystems corp.//dtd hotjava html//",
    u"-//sun microsystems corp.//dtd hotjava strict html//",
    u"-//w3c//dtd html 3 1995-03-24//",
    u"-//w3c//dtd html 3.2 draft//",
    u"-//w3c//dtd html 3.2 final//",
    u"-//w3c//dtd html 3.2//",
    u"-//w3c//dtd html 3.2s draft//",
    u"-//w3c//dtd html 4.0 frameset//",
    u"-//w3c//dtd html 4.0 transitional//",
    u"-//w3c//dtd html experimental 19960712//",
    u"-//w3c//dtd html experimental 970421//",
    u"-//w3c//dtd w3 html//",
    u"-//w3o//dtd w3 html 3.0//",
    u"-//webtechs//dtd mozilla html 2.0//",
    u"-//webtechs//dtd mozilla html//",
};

// Compares exactly, so S must already be in lower case to match the prefixes used here. An S
// shorter than Prefix does not match.
bool StartsWith(const htString& S, const char16_t* Prefix) {
  size_t i = 0;
  for (; Prefix[i]; ++i)
    if (i >= S.size() || S[i] != Prefix[i]) return false;
  return true;
}

bool IsSpace(htChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\f'; }

}  // namespace

ThtCompatMode CompatModeOfDoctype(bool Found, const htString& Name, bool HasPublic, const htString& PublicId,
                                  bool HasSystem, const htString& SystemId) {
  if (!Found || htLowerCase(Name) != u"html") return cmQuirks;
  const htString pub = htLowerCase(PublicId), sys = htLowerCase(SystemId);
  if (HasPublic) {
    // These three must equal the whole identifier; a longer one that merely begins with "html" is
    // not caught here.
    if (pub == u"-//w3o//dtd w3 html strict 3.0//en//" || pub == u"-/w3c/dtd html 4.0 transitional/en" ||
        pub == u"html")
      return cmQuirks;
    for (const char16_t* p : QuirksPrefixes)
      if (StartsWith(pub, p)) return cmQuirks;
    const bool html401 =
        StartsWith(pub, u"-//w3c//dtd html 4.01 frameset//") || StartsWith(pub, u"-//w3c//dtd html 4.01 transitional//");
    // Has to come before the next test, which also accepts html401: "-//W3C//DTD HTML 4.01
    // Transitional//EN" gives quirks mode on its own, but limited quirks mode with a system
    // identifier.
    if (html401 && !HasSystem) return cmQuirks;
    if (html401 || StartsWith(pub, u"-//w3c//dtd xhtml 1.0 frameset//") ||
        StartsWith(pub, u"-//w3c//dtd xhtml 1.0 transitional//"))
      return cmLimitedQuirks;
  }
  // Reached only when the public identifier, if there is one, has not settled the mode.
  if (HasSystem && sys == u"http://www.ibm.com/data/dtd/v11/ibmxhtml1-transitional.dtd") return cmQuirks;
  return cmNoQuirks;
}

ThtCompatMode DetectCompatMode(TBuffer& Doc) {
  const int start = Doc.Position();
  // The doctype is read from at most this many characters; a document that has not begun by
  // then has no doctype.
  constexpr int Budget = 16384;
  int read = 0;
  htChar c = Doc.NextChar();
  // The first character was read before counting began, so 16383 calls can read on, 16384
  // characters in all. After that c stays 0, which ends every loop below.
  auto next = [&] {
    c = ++read < Budget ? Doc.NextChar() : htChar(0);
  };
  auto skipSpace = [&] {
    while (c != 0 && IsSpace(c)) next();
  };
  // A quoted identifier; false when the text holds none (the doctype is then malformed).
  auto quoted = [&](htString& Out) {
    skipSpace();
    if (c != u'"' && c != u'\'') return false;
    const htChar q = c;
    next();
    // The other kind of quote may stand inside the identifier. A > or a 0 before the closing quote
    // makes the read fail, though Out keeps what was gathered.
    while (c != 0 && c != q && c != u'>') {
      Out.push_back(c);
      next();
    }
    if (c != q) return false;
    next();
    return true;
  };
  auto word = [&] {
    htString w;
    while (c != 0 && !IsSpace(c) && c != u'>') {
      w.push_back(c);
      next();
    }
    return w;
  };
  // The result for each break below that is taken before a doctype has been recognised.
  ThtCompatMode mode = cmQuirks;
  for (;;) {
    skipSpace();
    if (c == 0xFEFF) {
      next();
      continue;
    }
    if (c != u'<') break;
    next();
    if (c == u'?') {  // a processing instruction such as <?xml ...?>: passed over like a comment
      while (c != 0 && c != u'>') next();
      next();
      continue;
    }
    if (c != u'!') break;
    next();
    if (c == u'-') {
      next();
      if (c != u'-') break;
      next();
      // Counts the hyphens directly before c: for "a-->" it goes 0, 1, 2 and the > then closes the
      // comment, while a > after fewer hyphens is comment text.
      int dashes = 0;
      while (c != 0 && !(c == u'>' && dashes >= 2)) {
        dashes = c == u'-' ? dashes + 1 : 0;
        next();
      }
      next();
      continue;
    }
    if (htLowerCase(word()) != u"doctype") break;
    skipSpace();
    const htString name = word();
    skipSpace();
    // For "<!DOCTYPE html>" word() stops at once on the >, so keyword is empty and the doctype is
    // well formed without identifiers.
    htString keyword = htLowerCase(word()), pub, sys;
    bool hasPub = false, hasSys = false, malformed = name.empty();
    if (keyword == u"public") {
      hasPub = quoted(pub);
      malformed = malformed || !hasPub;
      skipSpace();
      // The system identifier is optional after a public one, so its absence does not make the
      // doctype malformed.
      if (c == u'"' || c == u'\'') hasSys = quoted(sys);
    } else if (keyword == u"system") {
      hasSys = quoted(sys);
      malformed = malformed || !hasSys;
    } else if (!keyword.empty()) {
      malformed = true;
    }
    mode = malformed ? cmQuirks : CompatModeOfDoctype(true, name, hasPub, pub, hasSys, sys);
    break;
  }
  Doc.SetPosition(start);
  return mode;
}

}  // namespace pagivo
