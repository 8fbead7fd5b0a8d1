/*
 * Finds the first opening bracket from a given position and the closing one that balances it. The
 * search counts from 0, while the caller's positions count from 1 and are converted on the way in
 * and out.
 */
#include "host/bracket.h"

namespace pagivo {

namespace {

bool At(const htString& s, size_t p, const htString& sub) {
  return p + sub.size() <= s.size() && s.compare(p, sub.size(), sub) == 0;
}

// Index of the first character of the Close that ends the expression starting at from,
// npos when none.
size_t FindClose(const htString& s, size_t from, const htString& Open, const htString& Close,
                 bool quotes) {
  // With equal marks an opening could not be told from a closing, so the first Close ends the
  // expression.
  const bool nests = Open != Close;
  int depth = 0;
  htChar quote = 0;
  for (size_t p = from; p < s.size();) {
    const htChar c = s[p];
    if (quote) {
      if (c == quote) quote = 0;
      ++p;
    } else if (quotes && (c == '\'' || c == '"')) {
      quote = c;
      ++p;
    } else if (At(s, p, Close)) {
      if (depth == 0) return p;
      --depth;
      p += Close.size();
    } else if (nests && At(s, p, Open)) {
      ++depth;
      p += Open.size();
    } else {
      ++p;
    }
  }
  return htString::npos;
}

}  // namespace

htString nzoGetBrackedVariableW(const htString& s, const htString& Open, const htString& Close,
                                int& i, int& j) {
  // Set before the early returns, so every failure leaves i untouched and j equal to it.
  j = i;
  if (Open.empty() || Close.empty() || s.empty()) return htString();
  const size_t start = static_cast<size_t>(i < 1 ? 0 : i - 1);
  if (start >= s.size()) return htString();
  const size_t o = s.find(Open, start);
  if (o == htString::npos) return htString();
  const size_t inner = o + Open.size();
  size_t c = FindClose(s, inner, Open, Close, true);
  // In "[it's]" the apostrophe opens a quote that hides the bracket, so a second pass treats
  // quotes as plain characters.
  if (c == htString::npos) c = FindClose(s, inner, Open, Close, false);
  if (c == htString::npos) return htString();
  // For "a[b]c" o is 1 and c is 3, which gives i = 2 and j = 4.
  i = static_cast<int>(o) + 1;
  j = static_cast<int>(c + Close.size());
  return s.substr(inner, c - inner);
}

}  // namespace pagivo
