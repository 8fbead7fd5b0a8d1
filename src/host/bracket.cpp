/*
 * Finds a bracketed expression by locating the opening text and scanning forward, counting nested
 * pairs until the closing text that balances it. The scan first skips over quoted text, and runs
 * again with quotes as plain characters if no end was found.
 */
#include "host/bracket.h"

namespace pagivo {

namespace {

bool At(const htString& S, size_t P, const htString& Sub) {
  return P + Sub.size() <= S.size() && S.compare(P, Sub.size(), Sub) == 0;
}

// Index of the first character of the Close that ends the expression starting at from,
// npos when none.
size_t FindClose(const htString& S, size_t From, const htString& Open, const htString& Close,
                 bool Quotes) {
  const bool Nests = Open != Close;
  int Depth = 0;
  htChar Quote = 0;
  for (size_t P = From; P < S.size();) {
    const htChar C = S[P];
    if (Quote) {
      if (C == Quote) Quote = 0;
      ++P;
    } else if (Quotes && (C == '\'' || C == '"')) {
      Quote = C;
      ++P;
    } else if (At(S, P, Close)) {
      if (Depth == 0) return P;
      --Depth;
      P += Close.size();
    } else if (Nests && At(S, P, Open)) {
      ++Depth;
      P += Open.size();
    } else {
      ++P;
    }
  }
  return htString::npos;
}

}  // namespace

htString nzoGetBrackedVariableW(const htString& S, const htString& Open, const htString& Close,
                                int& I, int& J) {
  J = I;
  if (Open.empty() || Close.empty() || S.empty()) return htString();
  const size_t Start = static_cast<size_t>(I < 1 ? 0 : I - 1);
  if (Start >= S.size()) return htString();
  const size_t O = S.find(Open, Start);
  if (O == htString::npos) return htString();
  const size_t Inner = O + Open.size();
  size_t C = FindClose(S, Inner, Open, Close, true);
  // In "[it's]" the apostrophe opens a quote that never ends and hides the closing bracket; this
  // second pass finds it.
  if (C == htString::npos) C = FindClose(S, Inner, Open, Close, false);
  if (C == htString::npos) return htString();
  // Converts to 1-based inclusive positions: in "a[b]c" O is 1 and C is 3, giving I = 2 and J = 4.
  I = static_cast<int>(O) + 1;
  J = static_cast<int>(C + Close.size());
  return S.substr(Inner, C - Inner);
}

}  // namespace pagivo
