/*
 * Compiles expressions into trees and evaluates them against a context that supplies fields,
 * variables, parameters and totals. TnzoExpression::Compile runs TExprParser, which builds the
 * tree and notes the names, parameters and totals it meets; TEval then walks the tree without
 * changing it, so one tree serves many evaluations. TnzoReportCalc is the context of a report: it
 * caches trees by their text and, once Install has run, answers the report's OnCalc and
 * OnCalcHtml. Errors found on the way are raised through Fail, which puts the expression's text
 * into an EnzoCalcError.
 */
#include "report_engine/report_calc.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <optional>

#include "common/strings.h"
#include "report_engine/datasets.h"
#include "report_engine/report_host.h"

namespace pagivo {

namespace {

enum TTokKind { tkEnd, tkNumber, tkString, tkQuotedName, tkIdent, tkOp };

// One token. The text of a string comes without its quotes; Start is the token's offset in the
// expression, from which Function cuts the source text of a total.
struct TTok {
  TTokKind Kind = tkEnd;
  htString Text;  // identifier (as written), string content, operator
  long double Number = 0;
  size_t Start = 0;
};

// Bounds the recursion of the parser, and with it that of the tree walk. Or, Not, Unary and
// Function each count a level, so a nested call costs two, one for Function and one for the Or of
// its argument: about 100 calls fit inside each other.
constexpr int kMaxDepth = 200;
// Longest text an expression may make (16 M characters): nested replacements could otherwise
// grow a value past any memory.
constexpr size_t kMaxText = size_t(1) << 24;

}  // namespace

// ---- the tree ------------------------------------------------------------------------------

enum TNodeKind {
  nConst, nField, nName, nNeg, nPlus, nNot, nCompare, nChain, nCall, nAggregate
};

// Operators of a chain (left to right, all of one precedence level).
enum TChainOp { coOr, coAnd, coAdd, coSub, coMul, coDiv, coIntDiv, coMod };

// A node owns its operands through Kids. Agg is not owned: the call belongs to the expression's
// FAggregates, so a node must not outlive its TnzoExpression.
struct TExprNode {
  TNodeKind Kind = nConst;
  TnzoValue Const;
  htString A, B;  // field: data set and field; name; call: function (upper case); compare: op
  std::vector<std::unique_ptr<TExprNode>> Kids;
  std::vector<TChainOp> Ops;  // chain: Ops[k] joins Kids[k] and Kids[k + 1]
  const TnzoAggregateCall* Agg = nullptr;
};

TnzoExpression::~TnzoExpression() = default;

void TnzoExpression::Fail(const htString& why) const {
  throw EnzoCalcError(u"error in expression \"" + FText + u"\": " + why);
}

// The default for a context that computes no totals; TnzoReportCalc also ends up here while its
// OnAggregate is unset.
TnzoValue TnzoCalcContext::GetAggregate(const TnzoAggregateCall& Call) {
  throw EhtException(u"totals are not available here (" + Call.Text + u")");
}

// Recursive descent with one token of lookahead: FTok is the current token and FPos the offset
// just past it. From loosest to tightest the levels are or, and, not, comparison, + and -, then *
// / div mod, then the signs; each level calls the next tighter one for its operands.
class TExprParser {
 public:
  TExprParser(TnzoExpression& e, const std::function<bool(const htString&)>& isBand)
      : E(e), FExpr(e.FText), FIsBand(isBand) {
    // Reads the first token already, through FExpr, which refers to the expression's FText.
    // Compile therefore has to set FText before it makes the parser.
    Advance();
  }

  void Parse() {
    if (FTok.Kind == tkEnd) E.Fail(u"empty expression");
    E.FRoot = Or();
    // A token left over after the outermost level is text the grammar could not use, such as the 2
    // in "1 2".
    if (FTok.Kind != tkEnd) E.Fail(u"unexpected '" + FTok.Text + u"'");
  }

 private:
  using TNode = std::unique_ptr<TExprNode>;
  [[noreturn]] void Fail(const htString& why) { E.Fail(why); }

  // ---- tokens ----
  void Advance() {
    const htString& s = FExpr;
    while (FPos < s.size() && s[FPos] <= ' ') ++FPos;
    FTok = TTok();
    FTok.Start = FPos;
    if (FPos >= s.size()) return;
    const htChar c = s[FPos];
    // A point starts a number only when a digit follows, so ".5" is a number while the point in
    // Orders.Total stays an operator.
    if (IsDigit(c) || (c == '.' && FPos + 1 < s.size() && IsDigit(s[FPos + 1]))) {
      size_t e = FPos;
      while (e < s.size() && IsDigit(s[e])) ++e;
      if (e < s.size() && s[e] == '.') {
        ++e;
        while (e < s.size() && IsDigit(s[e])) ++e;
      }
      if (e < s.size() && (s[e] == 'e' || s[e] == 'E')) {
        // The exponent is taken only when it has digits: "2e3" is one number, but "2e" gives the
        // number 2 and then the identifier e.
        size_t f = e + 1;
        if (f < s.size() && (s[f] == '+' || s[f] == '-')) ++f;
        if (f < s.size() && IsDigit(s[f])) {
          e = f;
          while (e < s.size() && IsDigit(s[e])) ++e;
        }
      }
      double d = 0;
      const htString t = s.substr(FPos, e - FPos);
      if (!TryStrToFloat(t, d)) Fail(u"bad number '" + t + u"'");
      FTok = {tkNumber, t, d, FPos};
      FPos = e;
      return;
    }
    if (c == '\'' || c == '"') {
      htString t;
      size_t p = FPos + 1;
      for (;;) {
        if (p >= s.size()) Fail(u"unterminated string");
        if (s[p] == c) {
          // A doubled quote stands for one quote character, so 'it''s' reads as it's; a single one
          // ends the string.
          if (p + 1 < s.size() && s[p + 1] == c) {
            t.push_back(c);
            p += 2;
            continue;
          }
          break;
        }
        t.push_back(s[p++]);
      }
      // Single quotes make a text, double quotes a field name, which Primary accepts only after a
      // data set name and a point.
      FTok = {c == '\'' ? tkString : tkQuotedName, t, 0, FPos};
      FPos = p + 1;
      return;
    }
    if (IsAlpha(c) || c == '_') {
      size_t e = FPos;
      while (e < s.size() && (IsAlpha(s[e]) || IsDigit(s[e]) || s[e] == '_')) ++e;
      FTok = {tkIdent, s.substr(FPos, e - FPos), 0, FPos};
      FPos = e;
      return;
    }
    // The first match wins, so the two-character operators must come first; otherwise "<=" would
    // be read as "<" and then "=".
    static const char16_t* const kOps[] = {u"<>", u"<=", u">=", u"+", u"-", u"*", u"/",
                                           u"=",  u"<",  u">",  u"(", u")", u",", u"."};
    for (const char16_t* op : kOps) {
      htString o(op);
      if (s.compare(FPos, o.size(), o) == 0) {
        FTok = {tkOp, o, 0, FPos};
        FPos += o.size();
        return;
      }
    }
    Fail(u"unexpected character '" + htString(1, c) + u"'");
  }

  bool IsOp(const char16_t* op) const { return FTok.Kind == tkOp && FTok.Text == op; }
  bool IsWord(const char16_t* w) const {
    return FTok.Kind == tkIdent && htSameText(FTok.Text, w);
  }
  void Expect(const char16_t* op) {
    if (!IsOp(op)) Fail(u"'" + htString(op) + u"' expected");
    Advance();
  }

  // Counts one nesting level for as long as it lives, so returning from a grammar method gives the
  // level back.
  struct TDepth {
    TExprParser& P;
    explicit TDepth(TExprParser& p) : P(p) {
      if (++P.FDepth > kMaxDepth) P.Fail(u"nested too deeply");
    }
    ~TDepth() { --P.FDepth; }
  };

  static TNode Make(TNodeKind k) {
    auto n = std::make_unique<TExprNode>();
    n->Kind = k;
    return n;
  }
  // ---- grammar ----
  TNode Or() {
    TDepth d(*this);
    TNode l = And();
    bool chained = false;
    while (IsWord(u"or")) {
      Advance();
      l = Chain(std::move(l), coOr, And(), chained);
    }
    return l;
  }
  // Joins onto the chain this level started (never onto an operand that is itself a chain).
  TNode Chain(TNode l, TChainOp op, TNode r, bool& chained) {
    // The first operator of a level wraps l in a new chain node and later ones extend that node: 1
    // - 2 + 3 becomes Kids 1, 2, 3 with Ops coSub, coAdd. A sum of thousands of terms thus stays
    // flat and adds no recursion. The flag belongs to the calling level, so in (1 - 2) + 3 the
    // bracketed chain remains a single operand.
    if (!chained) {
      TNode c = Make(nChain);
      c->Kids.push_back(std::move(l));
      l = std::move(c);
      chained = true;
    }
    l->Ops.push_back(op);
    l->Kids.push_back(std::move(r));
    return l;
  }
  TNode And() {
    TNode l = Not();
    bool chained = false;
    while (IsWord(u"and")) {
      Advance();
      l = Chain(std::move(l), coAnd, Not(), chained);
    }
    return l;
  }
  TNode Not() {
    // Binds looser than a comparison, so "not a = b" negates the whole comparison.
    if (IsWord(u"not")) {
      TDepth d(*this);
      Advance();
      TNode n = Make(nNot);
      n->Kids.push_back(Not());
      return n;
    }
    return Compare();
  }
  TNode Compare() {
    TNode l = Add();
    static const char16_t* const kCmp[] = {u"=", u"<>", u"<", u">", u"<=", u">="};
    // A level takes at most one comparison. In "1 < 2 < 3" the second "<" is left over and raises
    // an error; brackets are needed to compare a result again.
    for (const char16_t* op : kCmp) {
      if (!IsOp(op)) continue;
      Advance();
      TNode n = Make(nCompare);
      n->A = op;
      n->Kids.push_back(std::move(l));
      n->Kids.push_back(Add());
      return n;
    }
    return l;
  }
  TNode Add() {
    TNode l = Mul();
    bool chained = false;
    while (IsOp(u"+") || IsOp(u"-")) {
      // Must be read before Advance replaces the current token.
      const TChainOp op = IsOp(u"+") ? coAdd : coSub;
      Advance();
      l = Chain(std::move(l), op, Mul(), chained);
    }
    return l;
  }
  TNode Mul() {
    TNode l = Unary();
    bool chained = false;
    for (;;) {
      // div and mod arrive as identifiers, so they are matched as words, in any letter case.
      TChainOp op;
      if (IsOp(u"*")) op = coMul;
      else if (IsOp(u"/")) op = coDiv;
      else if (IsWord(u"div")) op = coIntDiv;
      else if (IsWord(u"mod")) op = coMod;
      else break;
      Advance();
      l = Chain(std::move(l), op, Unary(), chained);
    }
    return l;
  }
  TNode Unary() {
    if (IsOp(u"-") || IsOp(u"+")) {
      TDepth d(*this);
      TNode n = Make(IsOp(u"-") ? nNeg : nPlus);
      Advance();
      // Calling itself lets signs repeat: --5 is a negation of a negation of 5.
      n->Kids.push_back(Unary());
      return n;
    }
    return Primary();
  }
  TNode Primary() {
    switch (FTok.Kind) {
      case tkNumber: {
        TNode n = Make(nConst);
        n->Const = TnzoValue::Num(FTok.Number);
        Advance();
        return n;
      }
      case tkString: {
        // Text written in the template is HTML where it goes into HTML.
        TNode n = Make(nConst);
        n->Const = TnzoValue::Html(FTok.Text);
        Advance();
        return n;
      }
      case tkOp:
        if (IsOp(u"(")) {
          Advance();
          TNode v = Or();
          Expect(u")");
          return v;
        }
        // Fail does not return, so control cannot run on into the next case; the same holds for
        // the two cases below.
        Fail(u"unexpected '" + FTok.Text + u"'");
      case tkQuotedName:
        Fail(u"a field name in double quotes must follow a data set name");
      case tkEnd:
        Fail(u"unexpected end");
      case tkIdent:
        break;
    }
    // Name and offset are saved before reading on, because the next token decides the meaning: a
    // point makes the name a data set, a bracket makes it a function, and otherwise it is a
    // constant or a variable.
    const htString name = FTok.Text;
    const size_t start = FTok.Start;
    Advance();
    if (IsOp(u".")) {
      Advance();
      if (FTok.Kind != tkIdent && FTok.Kind != tkQuotedName) Fail(u"field name expected after '.'");
      TNode n = Make(nField);
      n->A = name;
      n->B = FTok.Text;
      // A quoted field name ends the reference. After an unquoted one, further members are
      // gathered into B: Orders.customer.city gives A = Orders and B = customer.city.
      const bool quoted = FTok.Kind == tkQuotedName;
      Advance();
      // Nested members read as dotted names: Orders.customer.address.city.
      while (!quoted && IsOp(u".")) {
        Advance();
        if (FTok.Kind != tkIdent) Fail(u"field name expected after '.'");
        n->B += u"." + FTok.Text;
        Advance();
      }
      return n;
    }
    if (IsOp(u"(")) return Function(name, start);
    TNode n = Make(nConst);
    if (htSameText(name, u"true")) n->Const = TnzoValue::Bool(true);
    else if (htSameText(name, u"false")) n->Const = TnzoValue::Bool(false);
    else if (htSameText(name, u"null")) n->Const = TnzoValue();
    else {
      n->Kind = nName;
      n->A = name;
      // Names are listed here before their role is known; Aggregate takes those of bands and
      // resets out again.
      E.FNames.push_back(name);
    }
    return n;
  }

  // A band or reset argument of a total: a bare name or a string.
  static bool NameArg(const TExprNode& n, htString& out) {
    if (n.Kind == nName) return out = n.A, true;
    if (n.Kind == nConst && n.Const.Kind == vkString) return out = n.Const.Text, true;
    return false;
  }
  // Separates the total Max(Price, Detail) from the plain function Max(A, B): a name counts as a
  // band only when FIsBand confirms it, so without FIsBand such a call is the plain function.
  bool IsBandArg(const TExprNode& n) const {
    htString b;
    if (!NameArg(n, b)) return false;
    return b.empty() || (FIsBand && FIsBand(b));
  }

  TNode Function(const htString& name, size_t start) {
    TDepth d(*this);
    Expect(u"(");
    std::vector<TNode> a;
    if (!IsOp(u")")) {
      a.push_back(Or());
      while (IsOp(u",")) {
        Advance();
        a.push_back(Or());
      }
    }
    // FPos already stands just past the closing bracket, while Expect reads on to the next token.
    // In "Sum(A) + 1" end is 6 here, which cuts out "Sum(A)"; taken after Expect it would include
    // the "+".
    const size_t end = FPos;
    Expect(u")");
    const htString f = htUpperCase(name);
    const bool sumLike = f == u"SUM" || f == u"AVG" || f == u"COUNT";
    // Sum, Avg and Count are totals whatever their arguments. Min and Max are totals with one
    // argument, or with two or three when the second is a band; otherwise they become an nCall for
    // CallNumber.
    const bool minMax = f == u"MIN" || f == u"MAX";
    if (sumLike || (minMax && (a.size() == 1 || (a.size() >= 2 && a.size() <= 3 && IsBandArg(*a[1])))))
      return Aggregate(f, name, std::move(a), FExpr.substr(start, end - start));
    // Only a name written as a literal can be listed at compile time. Param('a' + 'b') is still
    // looked up during evaluation but does not appear in FParams.
    if (f == u"PARAM" && a.size() == 1 && a[0]->Kind == nConst && a[0]->Const.Kind == vkString)
      E.FParams.push_back(a[0]->Const.Text);
    // Neither the function's name nor the number of its arguments is checked here; both errors
    // appear when the node is evaluated.
    TNode n = Make(nCall);
    n->A = f;
    n->B = name;
    n->Kids = std::move(a);
    return n;
  }

  TNode Aggregate(const htString& f, const htString& name, std::vector<TNode> a,
                  const htString& text) {
    auto call = std::make_unique<TnzoAggregateCall>();
    call->Kind = f == u"SUM" ? akSum : f == u"AVG" ? akAvg : f == u"COUNT" ? akCount
               : f == u"MIN" ? akMin : akMax;
    call->Text = text;
    // Count may stand without an expression, as Count() or Count(Band). When FIsBand is given and
    // does not know Price as a band, Count(Price) keeps Price as its expression; without FIsBand a
    // single bare name is taken as a band.
    const bool bandOnly = a.empty() || (a.size() == 1 && a[0]->Kind == nName &&
                                         (!FIsBand || FIsBand(a[0]->A)));
    if (call->Kind == akCount && bandOnly) {
      // Count() or Count(Band): the band's records.
      if (a.size() == 1) {
        call->Band = a[0]->A;
        E.FNames.erase(std::remove(E.FNames.begin(), E.FNames.end(), a[0]->A), E.FNames.end());
      }
      a.clear();
    } else if (a.empty() || a.size() > 3) {
      Fail(name + u" takes an expression, then optionally a data band and a reset");
    }
    if (!a.empty()) {
      // Sum(Expr, Band, Reset).
      if (a.size() > 1 && !NameArg(*a[1], call->Band))
        Fail(name + u": the second argument must name a data band");
      if (a.size() > 2 && !NameArg(*a[2], call->Reset))
        Fail(name + u": the third argument must be 'report', 'page', 'group' or a group band");
      // The band and reset are names, not values.
      for (size_t k = 1; k < a.size(); ++k)
        if (a[k]->Kind == nName)
          E.FNames.erase(std::remove(E.FNames.begin(), E.FNames.end(), a[k]->A), E.FNames.end());
    }
    TNode n = Make(nAggregate);
    if (!a.empty()) {
      // Only the first argument stays in the tree. Moving the unique_ptr does not move the node it
      // owns, so the raw Arg pointer is valid as long as the tree is.
      n->Kids.push_back(std::move(a[0]));
      call->Arg = n->Kids[0].get();
    }
    // The call has its own heap block, so this pointer survives when FAggregates grows and moves
    // its owners about.
    n->Agg = call.get();
    E.FAggregates.push_back(std::move(call));
    return n;
  }

  TnzoExpression& E;
  // A reference, like FIsBand below, so the parser must not outlive the Compile call that made it.
  const htString& FExpr;
  const std::function<bool(const htString&)>& FIsBand;
  size_t FPos = 0;
  TTok FTok;
  int FDepth = 0;
};

namespace {

// ---- evaluation ----------------------------------------------------------------------------

class TEval {
 public:
  // Keeps references only, so it has to be gone before the expression or the context is.
  TEval(const TnzoExpression& e, TnzoCalcContext& ctx) : E(e), C(ctx) {}

  [[noreturn]] void Fail(const htString& why) { E.Fail(why); }

  static bool IsText(const TnzoValue& v) { return v.Kind == vkString; }
  // Null counts as 0, and a date or boolean gives its stored number. Text is tried as a number
  // first and as a date second; text that is neither raises an error.
  long double ToNumber(const TnzoValue& v) {
    switch (v.Kind) {
      case vkNull: return 0;
      case vkNumber:
      case vkDate:
      case vkBoolean: return v.Number;
      case vkString: {
        double d;
        if (TryStrToFloat(htTrim(v.Text), d)) return d;
        long double dt;
        if (TryTextToDate(v.Text, dt)) return dt;
        Fail(u"'" + v.Text + u"' is not a number");
      }
    }
    return 0;
  }
  // Null is false. Text other than true and false goes through ToNumber, so '0' is false, '2' is
  // true and 'abc' raises an error.
  bool ToBool(const TnzoValue& v) {
    if (v.Kind == vkNull) return false;
    if (v.Kind == vkString) {
      if (htSameText(v.Text, u"true")) return true;
      if (htSameText(v.Text, u"false") || v.Text.empty()) return false;
    }
    return ToNumber(v) != 0;
  }
  static htString Html(const TnzoValue& v) { return ValueToHtml(v); }

  int CompareValues(const TnzoValue& l, const TnzoValue& r) {
    // Two texts are compared as texts even when both look like numbers; '9' against the number 10
    // goes on to the numeric comparison and is less.
    if (IsText(l) && IsText(r)) return htCompareStr(l.Text, r.Text);
    if (IsText(l) || IsText(r)) {
      // Text against a number: as numbers when the text reads as one, else as text.
      double d;
      const TnzoValue& t = IsText(l) ? l : r;
      if (!TryStrToFloat(htTrim(t.Text), d)) return htCompareStr(ValueToText(l), ValueToText(r));
    }
    // With no text involved null counts as 0, so null = 0 is true.
    const long double a = ToNumber(l), b = ToNumber(r);
    return a < b ? -1 : (a > b ? 1 : 0);
  }

  TnzoValue Eval(const TExprNode& n) {
    switch (n.Kind) {
      case nConst: return n.Const;
      case nField: {
        TnzoValue v;
        if (!C.GetField(n.A, n.B, v)) Fail(u"unknown field " + n.A + u".\"" + n.B + u"\"");
        return v;
      }
      case nName: {
        TnzoValue v;
        if (!C.GetVariable(n.A, v)) Fail(u"unknown name '" + n.A + u"'");
        return v;
      }
      case nNeg:
      case nPlus: {
        // Either sign forces a number: +'5' is the number 5, and a date with a sign is no longer a
        // date.
        const long double x = ToNumber(Eval(*n.Kids[0]));
        return TnzoValue::Num(n.Kind == nNeg ? -x : x);
      }
      case nNot: return TnzoValue::Bool(!ToBool(Eval(*n.Kids[0])));
      case nCompare: {
        const TnzoValue l = Eval(*n.Kids[0]), r = Eval(*n.Kids[1]);
        const int c = CompareValues(l, r);
        const htString& o = n.A;
        return TnzoValue::Bool(o == u"=" ? c == 0 : o == u"<>" ? c != 0 : o == u"<" ? c < 0
                               : o == u">" ? c > 0 : o == u"<=" ? c <= 0 : c >= 0);
      }
      case nChain: return Chain(n);
      case nCall: return Call(n);
      case nAggregate:
        try {
          return C.GetAggregate(*n.Agg);
        } catch (const EnzoCalcError&) {
          // This error already carries the text of an expression, so it passes unchanged; the
          // handler below adds that text to other errors.
          throw;
        } catch (const Exception& e) {
          Fail(e.Message());
        }
    }
    return TnzoValue();
  }

  TnzoValue Chain(const TExprNode& n) {
    // The chain is folded from the left into l, whose kind may change on the way: 1 + 2 + 'a' adds
    // first and gives 3a, while 'a' + 1 + 2 joins each time and gives a12.
    TnzoValue l = Eval(*n.Kids[0]);
    for (size_t k = 0; k < n.Ops.size(); ++k) {
      const TChainOp op = n.Ops[k];
      if (op == coOr || op == coAnd) {
        // Both sides count, as before, but the right one only when it can change the result.
        const bool lb = ToBool(l);
        if (op == coOr && lb) {
          l = TnzoValue::Bool(true);
          continue;
        }
        if (op == coAnd && !lb) {
          l = TnzoValue::Bool(false);
          continue;
        }
        // The operand is reduced to a boolean as well, so 0 or 5 gives true and not 5.
        l = TnzoValue::Bool(ToBool(Eval(*n.Kids[k + 1])));
        continue;
      }
      TnzoValue r = Eval(*n.Kids[k + 1]);
      if (op == coAdd && (IsText(l) || IsText(r))) {
        // Joined in place: a long chain of texts costs the length of the result.
        const bool markup = (IsText(l) && l.Markup) || (IsText(r) && r.Markup);
        if (markup) {
          // The HTML form of l has to be made here, while l still holds its original kind and
          // text; both are changed below. From then on HtmlText and Text grow side by side.
          if (!(IsText(l) && l.Markup)) {
            l.HtmlText = Html(l);
            l.Markup = true;
          }
          l.HtmlText += Html(r);
        }
        if (!IsText(l)) {
          htString t = ValueToText(l);
          l.Kind = vkString;
          l.Text = std::move(t);
        }
        l.Text += ValueToText(r);
        // Both forms are checked because either can be the longer one.
        if (l.Text.size() > kMaxText || l.HtmlText.size() > kMaxText) Fail(u"the text grows too long");
        continue;
      }
      if (op == coAdd || op == coSub) {
        // A date plus or minus a number stays a date. Date minus date is a plain number, so day
        // 45000 minus day 44990 gives 10, and number minus date is a plain number too.
        const bool date = (l.Kind == vkDate) != (r.Kind == vkDate) && (op == coAdd || l.Kind == vkDate);
        const long double v = op == coAdd ? ToNumber(l) + ToNumber(r) : ToNumber(l) - ToNumber(r);
        l = date ? TnzoValue::Date(v) : TnzoValue::Num(v);
        continue;
      }
      const long double a = ToNumber(l), b = ToNumber(r);
      if (op == coMul) {
        l = TnzoValue::Num(a * b);
        continue;
      }
      // Catches a divisor of exactly 0; div and mod need the second test below, since in 7 div 0.5
      // the divisor becomes 0 only by truncation.
      if (b == 0) Fail(u"division by zero");
      if (op == coDiv) {
        l = TnzoValue::Num(a / b);
      } else {
        // Both operands lose their fractions first, so 7.9 div 2.9 is 7 div 2 = 3. fmod takes the
        // sign of the dividend, so -7 mod 3 is -1.
        const long double ta = std::trunc(a), tb = std::trunc(b);
        if (tb == 0) Fail(u"division by zero");
        l = TnzoValue::Num(op == coIntDiv ? std::trunc(ta / tb) : std::fmod(ta, tb));
      }
    }
    return l;
  }

  // A hi of size_t(-1) means no upper limit. The message uses n.B, the name as it was written,
  // because n.A is upper case.
  void Arity(const TExprNode& n, size_t lo, size_t hi) {
    const size_t c = n.Kids.size();
    if (c >= lo && c <= hi) return;
    htString want = IntToStr(int64_t(lo));
    if (hi != lo) want += hi == size_t(-1) ? u" or more" : u" to " + IntToStr(int64_t(hi));
    Fail(n.B + u" takes " + want + u" argument" + (lo == 1 && hi == lo ? u"" : u"s"));
  }

  // Text and Number evaluate the argument anew on each call, so a function that needs a value
  // twice keeps it in a variable.
  htString Text(const TExprNode& n, size_t k) { return ValueToText(Eval(*n.Kids[k])); }
  long double Number(const TExprNode& n, size_t k) { return ToNumber(Eval(*n.Kids[k])); }
  int64_t Whole(long double x) {
    // The range is checked before the cast because converting a floating value that does not fit
    // into int64_t is undefined. The fraction is cut toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (!std::isfinite(static_cast<double>(x)) || std::fabs(x) > 1e15L) Fail(u"number out of range");
    return static_cast<int64_t>(std::trunc(x));
  }

  // The text functions: formatting, case, parts of a text, replacing.
  std::optional<TnzoValue> CallText(const TExprNode& n) {
    const htString& f = n.A;
    const TnzoFormatSettings& fs = C.FormatSettings();
    if (f == u"FORMATFLOAT") {
      Arity(n, 2, 2);
      const TnzoValue v = Eval(*n.Kids[1]);
      // Null formats as no text at all, where ToNumber would have turned it into 0.
      if (v.Kind == vkNull) return TnzoValue::Str(htString());
      return TnzoValue::Str(FormatFloat(Text(n, 0), ToNumber(v), fs));
    }
    if (f == u"FORMATDATETIME") {
      Arity(n, 2, 2);
      const TnzoValue v = Eval(*n.Kids[1]);
      if (v.Kind == vkNull) return TnzoValue::Str(htString());
      return TnzoValue::Str(FormatDateTime(Text(n, 0), ToNumber(v), fs));
    }
    if (f == u"UPPERCASE" || f == u"LOWERCASE" || f == u"TRIM") {
      Arity(n, 1, 1);
      const htString t = Text(n, 0);
      return TnzoValue::Str(f == u"UPPERCASE" ? htUpperCase(t) : f == u"LOWERCASE" ? htLowerCase(t)
                                                                                  : htTrim(t));
    }
    if (f == u"COPY") {
      // Copy(S, Index, Count): Count characters from Index (1-based).
      Arity(n, 2, 3);
      const htString s = Text(n, 0);
      int64_t from = Whole(Number(n, 1));
      int64_t count = n.Kids.size() > 2 ? Whole(Number(n, 2)) : int64_t(s.size());
      // Only the start moves, the count is not shortened: Copy('abcdef', -1, 2) gives ab.
      // Copy('abcdef', 3, 2) becomes substr(2, 2) and gives cd; a count past the end is cut by
      // substr.
      if (from < 1) from = 1;
      if (count <= 0 || from > int64_t(s.size())) return TnzoValue::Str(htString());
      return TnzoValue::Str(s.substr(size_t(from - 1), size_t(count)));
    }
    if (f == u"LENGTH") {
      Arity(n, 1, 1);
      return TnzoValue::Num(static_cast<long double>(Text(n, 0).size()));
    }
    if (f == u"POS") {
      // Pos(Sub, S): where Sub first stands in S (1-based), 0 when nowhere.
      Arity(n, 2, 2);
      const htString sub = Text(n, 0), s = Text(n, 1);
      if (sub.empty()) return TnzoValue::Num(0);
      // The search is exact, so letter case matters: Pos('b', 'abc') is 2 and Pos('B', 'abc') is
      // 0.
      const size_t p = s.find(sub);
      return TnzoValue::Num(p == htString::npos ? 0 : static_cast<long double>(p + 1));
    }
    if (f == u"STRINGREPLACE") {
      // StringReplace(S, Old, New): every Old in S becomes New.
      Arity(n, 3, 3);
      const htString s = Text(n, 0), from = Text(n, 1), to = Text(n, 2);
      // An empty Old would match at the same place again and again without moving p, so S is
      // returned as it is.
      if (from.empty()) return TnzoValue::Str(s);
      htString r;
      size_t p = 0;
      for (;;) {
        const size_t q = s.find(from, p);
        if (q == htString::npos) break;
        r.append(s, p, q - p);
        r += to;
        // Goes on behind the match in S and not in the result, so inserted text is not searched
        // again: replacing 'a' by 'aa' in 'aba' gives aabaa.
        p = q + from.size();
        if (r.size() > kMaxText) Fail(u"the text grows too long");
      }
      r.append(s, p, htString::npos);
      return TnzoValue::Str(r);
    }
    if (f == u"FORMAT") {
      Arity(n, 1, size_t(-1));
      std::vector<TnzoValue> args;
      for (size_t k = 1; k < n.Kids.size(); ++k) args.push_back(Eval(*n.Kids[k]));
      return TnzoValue::Str(Format(Text(n, 0), args, fs));
    }
    return std::nullopt;
  }

  // The number functions: rounding, truncating, the absolute value, the least and the greatest.
  std::optional<TnzoValue> CallNumber(const TExprNode& n) {
    const htString& f = n.A;
    if (f == u"ROUND") {
      // Round(X[, Digits]): halves away from zero.
      Arity(n, 1, 2);
      const long double x = Number(n, 0);
      const int64_t digits = n.Kids.size() > 1 ? Whole(Number(n, 1)) : 0;
      if (digits < -15 || digits > 15) Fail(u"Round takes 0 to 15 digits");
      const long double scale = std::pow(10.0L, static_cast<long double>(digits));
      // Round(1.005, 2) scales to about 100.49999999999999; the nudge below, 1e-15 of the value,
      // lifts it just past 100.5, so it rounds to 101 and gives 1.01.
      long double y = x * scale;
      // A value such as 1.005 is stored a hair below itself: round what it was written as.
      y = std::round(y + (y >= 0 ? 1 : -1) * std::fabs(y) * 1e-15L);
      return TnzoValue::Num(y / scale);
    }
    if (f == u"TRUNC" || f == u"ABS") {
      Arity(n, 1, 1);
      const long double x = Number(n, 0);
      return TnzoValue::Num(f == u"TRUNC" ? std::trunc(x) : std::fabs(x));
    }
    if (f == u"MIN" || f == u"MAX") {
      // The smallest (largest) of the values that are not null.
      Arity(n, 2, size_t(-1));
      TnzoValue best;
      for (size_t k = 0; k < n.Kids.size(); ++k) {
        TnzoValue v = Eval(*n.Kids[k]);
        if (v.Kind == vkNull) continue;
        // Only a strictly smaller or larger value replaces best, so the first of several equal
        // ones is returned with its own kind; when all are null, best stays null.
        if (best.Kind == vkNull || (f == u"MIN" ? CompareValues(v, best) < 0 : CompareValues(v, best) > 0))
          best = std::move(v);
      }
      return best;
    }
    return std::nullopt;
  }

  // The date functions: parts of a date, the day of the week, months later.
  std::optional<TnzoValue> CallDate(const TExprNode& n) {
    const htString& f = n.A;
    if (f == u"YEAR" || f == u"MONTH" || f == u"DAY") {
      Arity(n, 1, 1);
      const TnzoValue v = Eval(*n.Kids[0]);
      if (v.Kind == vkNull) return TnzoValue();
      int y, m, d;
      DecodeDate(ToNumber(v), y, m, d);
      return TnzoValue::Num(f == u"YEAR" ? y : f == u"MONTH" ? m : d);
    }
    if (f == u"DAYOFWEEK") {
      // 1 for Sunday to 7 for Saturday.
      Arity(n, 1, 1);
      const TnzoValue v = Eval(*n.Kids[0]);
      if (v.Kind == vkNull) return TnzoValue();
      int y, m, d;
      DecodeDate(ToNumber(v), y, m, d);  // checks the range
      const int64_t day = static_cast<int64_t>(std::floor(ToNumber(v)));
      // In C++ the remainder of a negative number is not positive, hence the + 7 for days before
      // 1: day 1 gives 1, day 0 gives 7 and day -1 gives 6.
      return TnzoValue::Num(static_cast<long double>(((day - 1) % 7 + 7) % 7 + 1));
    }
    if (f == u"INCMONTH") {
      // IncMonth(Date[, N]): N months later (earlier when negative), the day kept or cut to
      // the month's last; the time of day is kept.
      Arity(n, 1, 2);
      const TnzoValue d0 = Eval(*n.Kids[0]);
      if (d0.Kind == vkNull) return TnzoValue();
      const long double v = ToNumber(d0);
      const int64_t k = n.Kids.size() > 1 ? Whole(Number(n, 1)) : 1;
      if (k < -120000 || k > 120000) Fail(u"IncMonth: month count out of range");
      int y, m, d;
      DecodeDate(v, y, m, d);
      // Counts whole months with January as 0. January 2024 plus one is 24288 + 0 + 1 = 24289,
      // which splits into year 2024 and remainder 1, February.
      int64_t months = int64_t(y) * 12 + (m - 1) + k;
      const int ny = int(months / 12), nm = int(months % 12) + 1;
      int nd = d;
      // Lowers the day until EncodeDate accepts it: 31 tried in February 2024 ends at 29. No month
      // is shorter than 28 days, so the loop stops there; if the failure had another cause, the
      // EncodeDate below raises it again.
      while (nd > 28) {
        try {
          EncodeDate(ny, nm, nd);
          break;
        } catch (const EConvertError&) {
          --nd;
        }
      }
      return TnzoValue::Date(EncodeDate(ny, nm, nd) + (v - std::floor(v)));
    }
    return std::nullopt;
  }

  // The functions that choose a value: by a condition, the first that is not null, a
  // parameter, HTML as it is.
  std::optional<TnzoValue> CallChoice(const TExprNode& n) {
    const htString& f = n.A;
    if (f == u"IIF") {
      Arity(n, 3, 3);
      // Only the chosen branch is evaluated, so IIF(B = 0, 0, A / B) does not divide by zero.
      return ToBool(Eval(*n.Kids[0])) ? Eval(*n.Kids[1]) : Eval(*n.Kids[2]);
    }
    if (f == u"ISNULL") {
      // IsNull(X): whether X is null; IsNull(X, Y): Y when X is null, else X.
      Arity(n, 1, 2);
      TnzoValue v = Eval(*n.Kids[0]);
      if (n.Kids.size() == 1) return TnzoValue::Bool(v.Kind == vkNull);
      // Y is evaluated only when X is null; Coalesce below likewise stops at its first value that
      // is not null.
      return v.Kind == vkNull ? Eval(*n.Kids[1]) : v;
    }
    if (f == u"COALESCE") {
      Arity(n, 1, size_t(-1));
      for (size_t k = 0; k < n.Kids.size(); ++k) {
        TnzoValue v = Eval(*n.Kids[k]);
        if (v.Kind != vkNull) return v;
      }
      return TnzoValue();
    }
    if (f == u"PARAM") {
      Arity(n, 1, 1);
      const htString name = Text(n, 0);
      TnzoValue v;
      if (!C.GetParam(name, v))
        Fail(u"parameter '" + name + u"' is not given (pagivo report --param " + name + u"=VALUE)");
      return v;
    }
    if (f == u"HTML") {
      // The text is HTML: it goes into an HTML object as it is.
      Arity(n, 1, 1);
      const TnzoValue v = Eval(*n.Kids[0]);
      if (v.Kind == vkNull) return TnzoValue();
      // Wraps the value the way Primary wraps a quoted literal, so text from a field counts as
      // markup from here on.
      TnzoValue r = TnzoValue::Html(ValueToText(v));
      return r;
    }
    return std::nullopt;
  }

  // A built-in function of the expression, by its name (in upper case) in n.A.
  TnzoValue Call(const TExprNode& n) {
    // Each group answers nullopt for a name it does not know, and the next one is tried. A null
    // result is still a TnzoValue, so it ends the search.
    if (std::optional<TnzoValue> v = CallText(n)) return *std::move(v);
    if (std::optional<TnzoValue> v = CallNumber(n)) return *std::move(v);
    if (std::optional<TnzoValue> v = CallDate(n)) return *std::move(v);
    if (std::optional<TnzoValue> v = CallChoice(n)) return *std::move(v);
    Fail(u"unknown function '" + n.B + u"'");
  }

  // Format(Fmt, Args...): %s text, %d whole number, %f %.Nf fixed, %n with thousands
  // separators, %e exponent, %x hexadecimal, %% a percent sign; a width (%8s, %-8s left
  // aligned) and a precision may stand after the percent sign.
  htString Format(const htString& fmt, const std::vector<TnzoValue>& args,
                  const TnzoFormatSettings& fs) {
    htString r;
    // Index of the next value to use. "%%" takes none, and values beyond the last code are
    // ignored.
    size_t next = 0;
    for (size_t i = 0; i < fmt.size(); ++i) {
      if (fmt[i] != '%') {
        r.push_back(fmt[i]);
        continue;
      }
      if (++i >= fmt.size()) Fail(u"Format: '%' at the end of the format");
      if (fmt[i] == '%') {
        r.push_back('%');
        continue;
      }
      bool left = false;
      if (fmt[i] == '-') {
        left = true;
        ++i;
      }
      // A prec of -1 means that no precision was written, so each code can apply its own default:
      // 2 decimals for f and n, 6 for e, and no cut for s.
      int width = 0, prec = -1;
      while (i < fmt.size() && IsDigit(fmt[i]) && width < 1000) width = width * 10 + (fmt[i++] - '0');
      if (i < fmt.size() && fmt[i] == '.') {
        prec = 0;
        ++i;
        while (i < fmt.size() && IsDigit(fmt[i]) && prec < 100) prec = prec * 10 + (fmt[i++] - '0');
      }
      if (i >= fmt.size()) Fail(u"Format: the format ends inside a '%' code");
      // Setting this bit turns an ASCII capital into its small letter, so %S works like %s.
      const htChar code = htChar(fmt[i] | 0x20);
      if (next >= args.size()) Fail(u"Format: more codes than values");
      const TnzoValue& v = args[next++];
      htString piece;
      if (code == 's') {
        piece = ValueToText(v);
        // For text the precision is the greatest length: %.3s of 'report' gives rep.
        if (prec >= 0 && piece.size() > size_t(prec)) piece.resize(size_t(prec));
      } else if (code == 'd') {
        piece = IntToStr(Whole(ToNumber(v)));
        while (prec > 0 && piece.size() < size_t(prec)) piece.insert(piece.begin(), '0');
      } else if (code == 'f' || code == 'n') {
        // Builds a pattern for FormatFloat: %.3f becomes 0.000, and %n without a precision becomes
        // #,##0.00.
        htString f = code == 'n' ? u"#,##0" : u"0";
        const int p = prec < 0 ? 2 : prec;
        if (p > 0) f += u"." + htString(size_t(p), '0');
        piece = FormatFloat(f, ToNumber(v), fs);
      } else if (code == 'e' || code == 'x') {
        char b[64];
        if (code == 'e')
          std::snprintf(b, sizeof b, "%.*Le", prec < 0 ? 6 : prec, ToNumber(v));
        else
          std::snprintf(b, sizeof b, "%llX", static_cast<unsigned long long>(Whole(ToNumber(v))));
        piece = Utf8ToHt(b);
      } else {
        Fail(u"Format: unknown code '%" + htString(1, fmt[i]) + u"'");
      }
      if (piece.size() < size_t(width)) {
        // The width is a minimum; a longer piece is kept whole.
        const htString pad(size_t(width) - piece.size(), ' ');
        piece = left ? piece + pad : pad + piece;
      }
      r += piece;
      if (r.size() > kMaxText) Fail(u"the text grows too long");
    }
    return r;
  }

  const TnzoExpression& E;
  TnzoCalcContext& C;
};

}  // namespace

std::shared_ptr<const TnzoExpression> TnzoExpression::Compile(
    const htString& Text, const std::function<bool(const htString&)>& IsBand) {
  std::shared_ptr<TnzoExpression> e(new TnzoExpression());
  e->FText = Text;
  TExprParser p(*e, IsBand);
  // Throws on a syntax error, which also frees the half-built expression, so an expression that is
  // returned has a complete tree.
  p.Parse();
  return e;
}

TnzoValue TnzoExpression::Evaluate(TnzoCalcContext& Context) const {
  TEval ev(*this, Context);
  try {
    return ev.Eval(*FRoot);
  } catch (const EConvertError& e) {
    // A value a function cannot take (a date past the year 9999, ...).
    Fail(e.Message());
  }
}

TnzoValue TnzoExpression::EvaluateArgument(const TnzoAggregateCall& Call,
                                           TnzoCalcContext& Context) const {
  // Count() and Count(Band) have no argument; each evaluation then yields 1, so adding up these
  // values counts records.
  if (!Call.Arg) return TnzoValue::Num(1);
  TEval ev(*this, Context);
  try {
    return ev.Eval(*Call.Arg);
  } catch (const EConvertError& e) {
    Fail(e.Message());
  }
}

TnzoValue nzoEvaluate(const htString& Expr, TnzoCalcContext& Context) {
  // Compiles anew on each call and passes no band test; TnzoReportCalc::Evaluate is the way that
  // uses a cache.
  return TnzoExpression::Compile(Expr)->Evaluate(Context);
}

// Local time as a day number whose fraction is the time of day: 18:00 adds 64800 / 86400 = 0.75.
// tm_year counts from 1900 and tm_mon from 0, hence the corrections.
long double nzoNow() {
  const std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
         (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) / 86400.0L;
}

// ---- the report's context ----------------------------------------------------------------

TnzoReportCalc::~TnzoReportCalc() {
  // The installed handlers hold a pointer to this object and must go before it does. An object
  // that was never installed leaves the report's handlers alone.
  if (FInstalled) {
    FReport.OnCalc = nullptr;
    FReport.OnCalcHtml = nullptr;
  }
}

bool TnzoReportCalc::GetVariable(const htString& Name, TnzoValue& Value) {
  // Built-in names are tested first, so OnVariable cannot redefine them; it receives the name as
  // written. A result of false makes TEval report an unknown name.
  const htString n = htUpperCase(Name);
  if (n == u"DATE") Value = TnzoValue::Date(std::floor(Vars.Now));
  else if (n == u"TIME") Value = TnzoValue::Date(Vars.Now - std::floor(Vars.Now));
  else if (n == u"PAGE") Value = TnzoValue::Num(Vars.Page);
  else if (n == u"TOTALPAGES") {
    // Notes that an evaluation really read the page total; a branch that was skipped does not set
    // it.
    Vars.TotalPagesAsked = true;
    Value = TnzoValue::Num(Vars.TotalPages);
  } else if (n == u"LINE") Value = TnzoValue::Num(Vars.Line);
  else return OnVariable && OnVariable(Name, Value);
  return true;
}

bool TnzoReportCalc::GetField(const htString& DataSet, const htString& Field, TnzoValue& Value) {
  TnzoDataSet* ds = FReport.FindDataSet(DataSet);
  if (!ds || !ds->HasField(Field)) return false;
  // A table data set gives typed values through GetValue, another one only text. Such text still
  // works in arithmetic through ToNumber, but + with a text on either side joins.
  if (auto* t = dynamic_cast<TnzoTableDataSet*>(ds)) {
    if (t->IsBlobField(Field)) Value = TnzoValue::Str(t->GetBlobText(Field));
    else Value = t->GetValue(Field);
  } else {
    Value = TnzoValue::Str(ds->IsBlobField(Field) ? ds->GetBlobText(Field) : ds->GetFieldValue(Field));
  }
  return true;
}

bool TnzoReportCalc::GetParam(const htString& Name, TnzoValue& Value) {
  for (auto& [k, v] : Params)
    if (htSameText(k, Name)) {
      // Parameters are handed over as text: with N given as 5, Param('N') * 2 is 10, while
      // Param('N') + 1 joins to 51.
      Value = TnzoValue::Str(v);
      return true;
    }
  return false;
}

TnzoValue TnzoReportCalc::GetAggregate(const TnzoAggregateCall& Call) {
  if (OnAggregate) return OnAggregate(Call);
  return TnzoCalcContext::GetAggregate(Call);
}

std::shared_ptr<const TnzoExpression> TnzoReportCalc::Compile(const htString& Expr) {
  // The key is the exact text. IsBand is asked only while a text is compiled, so it must be set
  // before that: the choice between a total and a plain function stays in the cached tree.
  auto it = FCache.find(Expr);
  if (it != FCache.end()) return it->second;
  // Texts met in data (every record different) must not pile up; trees held elsewhere (the
  // runner keeps the template's, whose totals it counts) stay.
  if (FCache.size() >= 4096)
    for (auto i = FCache.begin(); i != FCache.end();) i = i->second.use_count() > 1 ? std::next(i) : FCache.erase(i);
  auto e = TnzoExpression::Compile(Expr, IsBand);
  // A text that does not compile has thrown before this point, so it is not cached and fails again
  // on the next call.
  FCache.emplace(Expr, e);
  return e;
}

TnzoValue TnzoReportCalc::Evaluate(const htString& Expr) {
  // The tree stays alive while it is evaluated, also when the cache is cleared meanwhile.
  const std::shared_ptr<const TnzoExpression> e = Compile(Expr);
  return e->Evaluate(*this);
}

htString TnzoReportCalc::Calc(const htString& Expr) {
  const TnzoValue v = Evaluate(Expr);
  // Evaluate has already dealt with its own conversion errors; making text of the result can raise
  // another, which gets the same wording here.
  try {
    return ValueToText(v);
  } catch (const EConvertError& e) {
    throw EnzoCalcError(u"error in expression \"" + Expr + u"\": " + e.Message());
  }
}

htString TnzoReportCalc::CalcHtml(const htString& Expr) {
  const TnzoValue v = Evaluate(Expr);
  try {
    return ValueToHtml(v);
  } catch (const EConvertError& e) {
    throw EnzoCalcError(u"error in expression \"" + Expr + u"\": " + e.Message());
  }
}

void TnzoReportCalc::Install() {
  // Both handlers capture this, so once installed the object has to stay at its address until its
  // destructor clears them.
  FReport.OnCalc = [this](const htString& e) { return Calc(e); };
  FReport.OnCalcHtml = [this](const htString& e) { return CalcHtml(e); };
  FInstalled = true;
}

}  // namespace pagivo
