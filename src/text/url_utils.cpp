/*
 * Splits, joins, decodes and encodes addresses as text, and turns them into DOS paths, slash paths
 * or resource names; it never touches the file system. Positions held in int are 1-based with 0
 * for "not found", while size_t indexes are 0-based, so take care when mixing them. HTMLToDos,
 * HTMLToPath and HTMLToRes run DecodeURL themselves, so hand them text that is still escaped, or
 * it is decoded twice. GetURLBase yields the folder address to which CombineURL joins a relative
 * name.
 */
#include "text/url_utils.h"

#include "common/strings.h"

namespace pagivo {

namespace {

const htString kColonSlashSlash = u"://";

bool StartsWith(const htString& s, const htString& prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

bool StartsWithText(const htString& s, const htString& prefix) {
  return s.size() >= prefix.size() && htSameText(s.substr(0, prefix.size()), prefix);
}

int LastPos(htChar c, const htString& s) {
  size_t p = s.rfind(c);
  return p == htString::npos ? 0 : static_cast<int>(p) + 1;
}

// Removes every occurrence of "/./" (leaving one '/'), also overlapping ones.
void RemoveDotSlash(htString& s) {
  size_t p;
  while ((p = s.find(u"/./")) != htString::npos) s.erase(p + 1, 2);
}

int HexValue(htChar c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One "%XX" at index i (0-based); -1 when it is not a well-formed escape.
int EscapedByte(const htString& s, size_t i) {
  if (i + 2 >= s.size() || s[i] != '%') return -1;
  int hi = HexValue(s[i + 1]), lo = HexValue(s[i + 2]);
  if (hi < 0 || lo < 0) return -1;
  return hi * 16 + lo;
}

// Decodes one escaped character (a byte below 128 or a complete, shortest-form UTF-8 sequence)
// at index i; appends it to out and returns the number of characters consumed, 0 when the
// escape is malformed.
size_t DecodeEscapeAt(const htString& s, size_t i, htString& out) {
  int b0 = EscapedByte(s, i);
  if (b0 < 0) return 0;
  if (b0 < 0x80) {
    out.push_back(static_cast<htChar>(b0));
    return 3;
  }
  int more;
  uint32_t cp;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    more = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    more = 2;
    cp = b0 & 0x0F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    more = 3;
    cp = b0 & 0x07;
  } else {
    return 0;  // a continuation byte, or a lead byte that only starts overlong forms
  }
  // The bytes after the lead are escapes of their own, three characters each. For "%C3%A9" cp
  // starts as 3 and becomes (3 << 6) | 0x29 = 0xE9, with 6 characters consumed.
  size_t k = i + 3;
  for (int n = 0; n < more; ++n, k += 3) {
    int b = EscapedByte(s, k);
    // Also catches the -1 of a malformed escape. Nothing has been appended to out yet, so
    // DecodeURL can copy the text as it stands.
    if (b < 0x80 || b > 0xBF) return 0;
    cp = (cp << 6) | static_cast<uint32_t>(b & 0x3F);
  }
  // The lead byte alone can't rule these out: E0 80 80 spells a value that needs fewer bytes, and
  // F4 90 80 80 gives 0x110000, beyond the last code point.
  if ((more == 2 && (cp < 0x800 || IsSurrogate(cp))) ||
      (more == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
    return 0;
  AppendCodePoint(out, cp);
  return k - i;
}

}  // namespace

// ---- scheme, fragment and query splitting ------------------------------------------------

bool IsValidSchemeChar(htChar Ch) {
  return (Ch >= 'a' && Ch <= 'z') || (Ch >= 'A' && Ch <= 'Z') || (Ch >= '0' && Ch <= '9') ||
         Ch == '+' || Ch == '-' || Ch == '.';
}

// Pos is the 1-based start; on success it becomes the position of the colon, otherwise it keeps
// its value. At least two characters must precede the colon, so "C:\a" has no scheme, while
// "res:x" gives 4.
bool FindSchemeSep(const htString& S, int& Pos) {
  int start = Pos < 1 ? 1 : Pos;
  int p = start;
  const int n = Length(S);
  while (p <= n && IsValidSchemeChar(S[p - 1])) ++p;
  if (p - start >= 2 && p <= n && S[p - 1] == ':') {
    Pos = p;
    return true;
  }
  return false;
}

// The separator stays at the front of Rest: "a.htm#top" becomes "a.htm" and "#top". Without a
// separator S is unchanged and Rest is emptied.
void SplitString(htString& S, htChar Sep, htString& Rest) {
  size_t p = S.find(Sep);
  if (p == htString::npos) {
    Rest.clear();
    return;
  }
  Rest = S.substr(p);
  S.erase(p);
}

void SplitScheme(const htString& Src, htString& Scheme, htString& Specific) {
  int p = 1;
  if (FindSchemeSep(Src, p)) {
    htString src = Src;  // Src may alias an output
    Scheme = Copy(src, 1, p - 1);
    Specific = CopyFrom(src, p + 1);
  } else {
    // Specific is set before Scheme is cleared, because Scheme may be the same string as Src.
    Specific = Src;
    Scheme.clear();
  }
}

void SplitScheme(htString& Name, htString& Rest) {
  htString scheme, specific;
  SplitScheme(Name, scheme, specific);
  Name = scheme;
  Rest = specific;
}

htString SplitScheme(htString& Name) {
  htString rest;
  SplitScheme(Name, rest);
  return rest;
}

void SplitDest(const htString& Src, htString& Name, htString& Dest) {
  htString n = Src, d;
  SplitString(n, '#', d);
  Name = n;
  Dest = d;
}

void SplitDest(htString& Name, htString& Dest) { SplitString(Name, '#', Dest); }

htString SplitDest(htString& Name) {
  htString d;
  SplitString(Name, '#', d);
  return d;
}

void SplitQuery(const htString& Src, htString& Name, htString& Query) {
  htString n = Src, q;
  SplitString(n, '?', q);
  Name = n;
  Query = q;
}

void SplitQuery(htString& Name, htString& Query) { SplitString(Name, '?', Query); }

htString SplitQuery(htString& Name) {
  htString q;
  SplitString(Name, '?', q);
  return q;
}

bool IsFullURL(const htString& S) {
  int p = 1;
  return FindSchemeSep(S, p);
}

bool IsAbsolutePath(const htString& S) {
  return S.size() > 1 && (S[1] == ':' || (S[0] == '\\' && S[1] == '\\'));
}

// ---- joining -----------------------------------------------------------------------------

htString GetURLBase(const htString& URL) {
  htString R = htTrim(URL);
  int Q = htPos(u"?", R);
  const bool hasQuery = Q > 0;
  if (!hasQuery) Q = Length(R);
  int S = htPos(u"//", R);
  const bool hasAuthority = S > 0 && S <= Q;
  if (!hasAuthority) S = 1;
  for (int i = Q; i >= S && i >= 1; --i) {
    if (R[i - 1] != '/') continue;
    if (hasAuthority && i - 1 == S) break;  // the second slash of "//": no folder part
    return Copy(R, 1, i);
  }
  // No folder part: the whole address (without its query) is the folder.
  if (hasQuery) R = Copy(R, 1, Q - 1);
  return R + u"/";
}

htString CombineURL(const htString& BaseIn, const htString& RelIn) {
  htString Base = htTrim(BaseIn);
  const htString Proto = GetProtocol(Base);
  int A;
  if (StartsWith(Base, u"file:///")) {
    A = htPos(u"/", Base, 9);
    if (A == 0) A = 8;
  } else if (int P = htPos(kColonSlashSlash, Base); P > 0) {
    A = htPos(u"/", Base, P + 3);
    // A host with no folder after it: the root is the slash appended below.
    if (A == 0) A = Length(Base) + (Base.empty() || Base.back() != '/' ? 1 : 0);
  } else {
    A = htPos(u"/", Base);
  }
  if (A > 0) {
    if (Base.empty() || Base.back() != '/') Base.push_back('/');
  } else {
    Base.push_back('/');
    A = Length(Base);
  }

  const htString Rel = htTrim(RelIn);
  htString R;
  if (Rel.empty() || Rel[0] != '/') {
    R = Base + Rel;
  } else if (StartsWith(Rel, u"//")) {
    R = (Proto == u"file" ? htString(u"http") : Proto) + u":" + Rel;
  } else {
    R = Copy(Base, 1, A) + CopyFrom(Rel, 2);
  }

  // Dot segments: "/../" climbs one folder (never above the root A), then "/./" goes.
  for (;;) {
    int P = htPos(u"/../", R);
    if (P == 0) break;
    if (P > A) {
      int start = P;  // first character of the segment before "/../"
      while (start > 1 && R[start - 2] != '/') --start;
      if (start < 2) break;
      Delete(R, start, P + 4 - start);
    } else {
      Delete(R, P + 1, 3);
    }
  }
  RemoveDotSlash(R);
  return R;
}

htString CombineDos(const htString& Base, const htString& Rel) {
  const bool b = !Base.empty() && Base.back() == '\\';
  const bool r = !Rel.empty() && Rel[0] == '\\';
  if (b && r) return Base.substr(0, Base.size() - 1) + Rel;
  if (b || r) return Base + Rel;
  return Base + u"\\" + Rel;
}

htString CombinePath(const htString& Base, const htString& Rel) {
  if (Base.empty()) return Rel;
  const bool b = Base.back() == '/';
  const bool r = !Rel.empty() && Rel[0] == '/';
  if (b && r) return Base.substr(0, Base.size() - 1) + Rel;
  if (b || r) return Base + Rel;
  return Base + u"/" + Rel;
}

htString Normalize(const htString& URL) {
  htString R = htTrim(URL);
  if (StartsWithText(R, u"mailto:")) return R;
  // The query is set aside first, so a "://" or "/./" inside it is neither taken for the scheme
  // nor altered.
  htString Query;
  SplitString(R, '?', Query);
  if (StartsWithText(R, u"file://")) R = DosToHTML(R);
  if (htPos(kColonSlashSlash, R) == 0) R = u"http://" + R;
  RemoveDotSlash(R);
  if (htPos(u"/", R, htPos(u"//", R) + 2) == 0) R.push_back('/');
  return R + Query;
}

// ---- parts -------------------------------------------------------------------------------

htString GetProtocol(const htString& URL) {
  htString Proto, User, Password, Host, Port, Path;
  htString u = URL;
  size_t q = u.find('?');
  if (q != htString::npos) u.erase(q);
  ParseURL(u, Proto, User, Password, Host, Port, Path);
  return htLowerCase(Proto);
}

void ParseURL(const htString& URLIn, htString& Proto, htString& User, htString& Password,
              htString& Host, htString& Port, htString& Path) {
  const htString URL = URLIn;  // the outputs may alias the input
  Proto.clear();
  User.clear();
  Password.clear();
  Host.clear();
  Port.clear();
  Path.clear();
  if (URL.empty()) return;

  int K;
  if (int P = htPos(kColonSlashSlash, URL); P > 0) {
    Proto = Copy(URL, 1, P - 1);
    K = P + 2;
  } else if (URL[0] == '/') {
    Proto = u"http";
    if (URL.size() >= 2 && URL[1] != '/') {
      Path = URL;
      return;
    }
    K = URL.size() >= 2 ? 2 : 1;  // "//host/...": the host follows the two slashes
  } else if (StartsWithText(URL, u"http:")) {
    Proto = u"http";
    K = 6;
    if (URL.size() >= 7 && URL[6] != '/') {
      Path = CopyFrom(URL, 6);
      return;
    }
  } else if (StartsWithText(URL, u"mailto:")) {
    Proto = u"mailto";
    K = htPos(u":", URL);
  } else if (StartsWithText(URL, u"data:")) {
    Proto = u"data";
    K = htPos(u":", URL);
  } else {
    K = 1;
    if (FindSchemeSep(URL, K)) {
      Proto = Copy(URL, 1, K - 1);
    } else {
      K = 0;  // no scheme: the whole text is the rest
    }
  }

  htString Rest = CopyFrom(URL, K + 1);
  if (size_t s = Rest.find('/'); s != htString::npos) {
    Path = Rest.substr(s);
    Rest.erase(s);
  }
  // The last colon marks a port only when it comes after the last "@". In "u:p@h:80" C is 6 and T
  // is 4, giving port "80", host "h" and user part "u:p". In "u:p@h" the colon belongs to the user
  // part.
  const int C = LastPos(':', Rest);
  const int T = LastPos('@', Rest);
  htString UserPart;
  if (C == 0 && T == 0) {
    Host = Rest;
  } else if (T < C) {
    Port = CopyFrom(Rest, C + 1);
    Host = Copy(Rest, T + 1, C - T - 1);
    if (T > 0) UserPart = Copy(Rest, 1, T - 1);
  } else {
    Host = CopyFrom(Rest, T + 1);
    UserPart = Copy(Rest, 1, T - 1);
  }
  if (!UserPart.empty()) {
    int c = htPos(u":", UserPart);
    if (c > 0) {
      User = Copy(UserPart, 1, c - 1);
      Password = CopyFrom(UserPart, c + 1);
    } else {
      User = UserPart;
    }
  }
}

htString GetURLExtension(const htString& URL) {
  int E = htPos(u"?", URL);
  E = E > 0 ? E - 1 : Length(URL);
  int H = htPos(u"#", URL);
  if (H > 0 && H <= E) E = H - 1;
  // Only the last six characters are searched, so an extension has at most five: "page.xhtml"
  // gives "xhtml", and a longer ending gives an empty result.
  const int low = E - 5 > 1 ? E - 5 : 1;
  for (int i = E; i >= low; --i) {
    htChar c = URL[i - 1];
    if (c == '.') return Copy(URL, i + 1, E - i);
    if (c == '/' || c == '\\') break;  // a dot in a folder name is no extension
  }
  return htString();
}

htString GetURLFilenameAndExt(const htString& URL) {
  int p = LastPos('/', URL);
  if (p == 0) return URL;
  return Copy(URL, p + 1, 255);
}

// ---- path forms --------------------------------------------------------------------------

htString DosToHTML(const htString& S) {
  htString R = S;
  const size_t css = R.find(kColonSlashSlash);
  for (htChar& c : R) {
    if (c == ':') c = '|';
    else if (c == '\\') c = '/';
  }
  if (css != htString::npos) R[css] = ':';
  return R;
}

htString DosToHtmlNoSharp(const htString& S) {
  return StringReplaceAll(DosToHTML(S), u"#", u"%23");
}

htString HTMLToDos(const htString& S) {
  htString R = DecodeURL(S);
  if (R.find('/') == htString::npos) return R;
  const htString lower = htLowerCase(R);
  if (size_t p = lower.find(u"file:/"); p != htString::npos) {
    size_t n = 6;
    if (p + 6 < R.size() && R[p + 6] == '/') {
      n = 7;
      if (p + 7 < R.size() && R[p + 7] == '/') n = 8;
    }
    R.erase(p, n);
  }
  for (htChar& c : R) {
    if (c == '|') c = ':';
    else if (c == '/') c = '\\';
  }
  return R;
}

// Only a path that starts with a single backslash is put under Root: "/a.png" with Root "D:\www"
// gives "D:\www\a.png".
htString HTMLServerToDos(const htString& S, const htString& Root) {
  htString R = htTrim(HTMLToDos(S));
  if (!R.empty() && !Root.empty() && !StartsWith(R, u"\\\\") && CharAt(R, 2) != ':' &&
      R[0] == '\\')
    R = Root + R;
  return R;
}

htString HTMLToPath(const htString& S) {
  htString R = DecodeURL(S);
  if (StartsWithText(R, u"file:")) {
    R.erase(0, 5);
    if (StartsWith(R, u"//")) {
      R.erase(0, 2);  // the authority follows: empty or "localhost" name this machine
      if (StartsWithText(R, u"localhost/")) R.erase(0, 9);
      else if (!R.empty() && R[0] != '/') R.insert(R.begin(), 2, '/');  // another host
    }
  }
  for (htChar& c : R)
    if (c == '\\') c = '/';
  // A drive, "/C|/..." or "C|/...", keeps its Windows form "C:/...".
  auto isLetter = [](htChar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
  if (R.size() >= 3 && R[0] == '/' && isLetter(R[1]) && (R[2] == '|' || R[2] == ':') &&
      (R.size() == 3 || R[3] == '/'))
    R.erase(0, 1);
  if (R.size() >= 2 && isLetter(R[0]) && R[1] == '|' && (R.size() == 2 || R[2] == '/'))
    R[1] = ':';
  return R;
}

htString HTMLServerToPath(const htString& S, const htString& Root) {
  htString R = htTrim(HTMLToPath(S));
  if (!R.empty() && !Root.empty() && R[0] == '/' && !StartsWith(R, u"//")) {
    // Trailing slashes go because the path brings its own: "/srv/www/" and "/a.png" give
    // "/srv/www/a.png". A Root of "/" becomes empty and leaves the path as it is.
    htString root = Root;
    while (!root.empty() && root.back() == '/') root.pop_back();
    R = root + R;
  }
  return R;
}

void HTMLToRes(const htString& URL, htString& ResType, htString& ResName) {
  htString N = DecodeURL(URL);
  if (StartsWithText(N, u"res:")) N.erase(0, 4);
  size_t s = N.find_first_not_of(u'/');
  N.erase(0, s == htString::npos ? N.size() : s);
  int d = LastPos('.', N);
  if (d > 0) {
    ResType = CopyFrom(N, d + 1);
    ResName = Copy(N, 1, d - 1);
  } else {
    ResType.clear();
    ResName = N;
  }
}

// ---- escapes -----------------------------------------------------------------------------

htString DecodeURL(const htString& S) {
  if (S.find('%') == htString::npos) return S;
  // One pass over S, and decoded characters are not looked at again: "%252e" gives "%2e", not a
  // dot. A malformed escape stays in the text, its "%" copied like any other character.
  htString R;
  R.reserve(S.size());
  size_t i = 0;
  while (i < S.size()) {
    if (S[i] == '%') {
      size_t used = DecodeEscapeAt(S, i, R);
      if (used > 0) {
        i += used;
        continue;
      }
    }
    R.push_back(S[i]);
    ++i;
  }
  return R;
}

htString EncodeUrl(const htString& S) {
  // "%" is in the set, so encoding text twice changes it again: "%20" becomes "%2520". All entries
  // are below 128, which keeps c >> 4 inside kHex.
  static const htString kEscaped = u" *<>#%\"{}|\\^[]`+";
  static const char kHex[] = "0123456789ABCDEF";
  htString R;
  R.reserve(S.size());
  for (htChar c : S) {
    if (kEscaped.find(c) != htString::npos) {
      R.push_back('%');
      R.push_back(static_cast<htChar>(kHex[c >> 4]));
      R.push_back(static_cast<htChar>(kHex[c & 15]));
    } else {
      R.push_back(c);
    }
  }
  return R;
}

}  // namespace pagivo
