#include "report_engine/report_calc.h"

#include <chrono>
#include <cmath>
#include <ctime>

#include "common/strings.h"
#include "report_engine/datasets.h"
#include "report_engine/report_host.h"

namespace pagivo {

namespace {

enum TTokKind { tkEnd, tkNumber, tkString, tkQuotedName, tkIdent, tkOp };

struct TTok {
  TTokKind Kind = tkEnd;
  htString Text;  // identifier (as written), string content, operator
  long double Number = 0;
};

constexpr int kMaxDepth = 200;

class TParser {
 public:
  TParser(const htString& expr, TnzoCalcContext& ctx) : FExpr(expr), FCtx(ctx) { Advance(); }

  TnzoValue Parse() {
    if (FTok.Kind == tkEnd) Fail(u"empty expression");
    TnzoValue v = Or();
    if (FTok.Kind != tkEnd) Fail(u"unexpected '" + FTok.Text + u"'");
    return v;
  }

  [[noreturn]] void Fail(const htString& why) {
    throw EnzoCalcError(u"Error in expression \"" + FExpr + u"\": " + why);
  }

 private:
  // ---- tokens ----
  void Advance() {
    const htString& s = FExpr;
    while (FPos < s.size() && s[FPos] <= ' ') ++FPos;
    FTok = TTok();
    if (FPos >= s.size()) return;
    const htChar c = s[FPos];
    if (IsDigit(c) || (c == '.' && FPos + 1 < s.size() && IsDigit(s[FPos + 1]))) {
      size_t e = FPos;
      while (e < s.size() && IsDigit(s[e])) ++e;
      if (e < s.size() && s[e] == '.') {
        ++e;
        while (e < s.size() && IsDigit(s[e])) ++e;
      }
      if (e < s.size() && (s[e] == 'e' || s[e] == 'E')) {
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
      FTok = {tkNumber, t, d};
      FPos = e;
      return;
    }
    if (c == '\'' || c == '"') {
      htString t;
      size_t p = FPos + 1;
      for (;;) {
        if (p >= s.size()) Fail(u"unterminated string");
        if (s[p] == c) {
          if (p + 1 < s.size() && s[p + 1] == c) {
            t.push_back(c);
            p += 2;
            continue;
          }
          break;
        }
        t.push_back(s[p++]);
      }
      FTok = {c == '\'' ? tkString : tkQuotedName, t, 0};
      FPos = p + 1;
      return;
    }
    if (IsAlpha(c) || c == '_') {
      size_t e = FPos;
      while (e < s.size() && (IsAlpha(s[e]) || IsDigit(s[e]) || s[e] == '_')) ++e;
      FTok = {tkIdent, s.substr(FPos, e - FPos), 0};
      FPos = e;
      return;
    }
    static const char16_t* const kOps[] = {u"<>", u"<=", u">=", u"+", u"-", u"*", u"/",
                                           u"=",  u"<",  u">",  u"(", u")", u",", u"."};
    for (const char16_t* op : kOps) {
      htString o(op);
      if (s.compare(FPos, o.size(), o) == 0) {
        FTok = {tkOp, o, 0};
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

  struct TDepth {
    TParser& P;
    explicit TDepth(TParser& p) : P(p) {
      if (++P.FDepth > kMaxDepth) P.Fail(u"nested too deeply");
    }
    ~TDepth() { --P.FDepth; }
  };

  // ---- conversions ----
  static bool IsText(const TnzoValue& v) { return v.Kind == vkString; }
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
  bool ToBool(const TnzoValue& v) {
    if (v.Kind == vkString) {
      if (htSameText(v.Text, u"true")) return true;
      if (htSameText(v.Text, u"false") || v.Text.empty()) return false;
    }
    return ToNumber(v) != 0;
  }

  // ---- grammar ----
  TnzoValue Or() {
    TDepth d(*this);
    TnzoValue l = And();
    while (IsWord(u"or")) {
      Advance();
      TnzoValue r = And();
      l = TnzoValue::Bool(ToBool(l) || ToBool(r));
    }
    return l;
  }
  TnzoValue And() {
    TnzoValue l = Not();
    while (IsWord(u"and")) {
      Advance();
      TnzoValue r = Not();
      l = TnzoValue::Bool(ToBool(l) && ToBool(r));
    }
    return l;
  }
  TnzoValue Not() {
    if (IsWord(u"not")) {
      TDepth d(*this);
      Advance();
      return TnzoValue::Bool(!ToBool(Not()));
    }
    return Compare();
  }
  TnzoValue Compare() {
    TnzoValue l = Add();
    static const char16_t* const kCmp[] = {u"=", u"<>", u"<", u">", u"<=", u">="};
    for (const char16_t* op : kCmp) {
      if (!IsOp(op)) continue;
      const htString o = op;
      Advance();
      TnzoValue r = Add();
      int c;
      if (IsText(l) && IsText(r)) {
        c = htCompareStr(l.Text, r.Text);
      } else if (IsText(l) || IsText(r)) {
        // Text against a number: as numbers when the text reads as one, else as text.
        double d;
        const TnzoValue& t = IsText(l) ? l : r;
        if (TryStrToFloat(htTrim(t.Text), d)) {
          long double a = ToNumber(l), b = ToNumber(r);
          c = a < b ? -1 : (a > b ? 1 : 0);
        } else {
          c = htCompareStr(ValueToText(l), ValueToText(r));
        }
      } else {
        long double a = ToNumber(l), b = ToNumber(r);
        c = a < b ? -1 : (a > b ? 1 : 0);
      }
      bool res = o == u"=" ? c == 0 : o == u"<>" ? c != 0 : o == u"<" ? c < 0
               : o == u">" ? c > 0 : o == u"<=" ? c <= 0 : c >= 0;
      return TnzoValue::Bool(res);
    }
    return l;
  }
  TnzoValue Add() {
    TnzoValue l = Mul();
    while (IsOp(u"+") || IsOp(u"-")) {
      const bool plus = IsOp(u"+");
      Advance();
      TnzoValue r = Mul();
      if (plus && IsText(l)) {
        l.Text += ValueToText(r);  // in place: a chain of N terms costs N, not N squared
      } else if (plus && IsText(r)) {
        l = TnzoValue::Str(ValueToText(l) + r.Text);
      } else {
        const bool date = (l.Kind == vkDate) != (r.Kind == vkDate) && (plus || l.Kind == vkDate);
        long double v = plus ? ToNumber(l) + ToNumber(r) : ToNumber(l) - ToNumber(r);
        l = date ? TnzoValue::Date(v) : TnzoValue::Num(v);
      }
    }
    return l;
  }
  TnzoValue Mul() {
    TnzoValue l = Unary();
    for (;;) {
      htString op;
      if (IsOp(u"*") || IsOp(u"/")) op = FTok.Text;
      else if (IsWord(u"div")) op = u"div";
      else if (IsWord(u"mod")) op = u"mod";
      else break;
      Advance();
      TnzoValue r = Unary();
      long double a = ToNumber(l), b = ToNumber(r);
      if (op == u"*") {
        l = TnzoValue::Num(a * b);
        continue;
      }
      if (b == 0) Fail(u"division by zero");
      if (op == u"/") {
        l = TnzoValue::Num(a / b);
      } else {
        long double ta = std::trunc(a), tb = std::trunc(b);
        if (tb == 0) Fail(u"division by zero");
        l = TnzoValue::Num(op == u"div" ? std::trunc(ta / tb) : std::fmod(ta, tb));
      }
    }
    return l;
  }
  TnzoValue Unary() {
    if (IsOp(u"-") || IsOp(u"+")) {
      TDepth d(*this);
      const bool neg = IsOp(u"-");
      Advance();
      TnzoValue v = Unary();
      long double n = ToNumber(v);
      return TnzoValue::Num(neg ? -n : n);
    }
    return Primary();
  }
  TnzoValue Primary() {
    switch (FTok.Kind) {
      case tkNumber: {
        TnzoValue v = TnzoValue::Num(FTok.Number);
        Advance();
        return v;
      }
      case tkString: {
        TnzoValue v = TnzoValue::Str(FTok.Text);
        Advance();
        return v;
      }
      case tkOp:
        if (IsOp(u"(")) {
          Advance();
          TnzoValue v = Or();
          Expect(u")");
          return v;
        }
        Fail(u"unexpected '" + FTok.Text + u"'");
      case tkQuotedName:
        Fail(u"a field name in double quotes must follow a data set name");
      case tkEnd:
        Fail(u"unexpected end");
      case tkIdent:
        break;
    }
    const htString name = FTok.Text;
    Advance();
    if (IsOp(u".")) {
      Advance();
      if (FTok.Kind != tkIdent && FTok.Kind != tkQuotedName) Fail(u"field name expected after '.'");
      const htString field = FTok.Text;
      Advance();
      TnzoValue v;
      if (!FCtx.GetField(name, field, v)) Fail(u"unknown field " + name + u".\"" + field + u"\"");
      return v;
    }
    if (IsOp(u"(")) return Function(name);
    if (htSameText(name, u"true")) return TnzoValue::Bool(true);
    if (htSameText(name, u"false")) return TnzoValue::Bool(false);
    TnzoValue v;
    if (!FCtx.GetVariable(name, v)) Fail(u"unknown name '" + name + u"'");
    return v;
  }
  TnzoValue Function(const htString& name) {
    TDepth d(*this);
    Expect(u"(");
    std::vector<TnzoValue> a;
    if (!IsOp(u")")) {
      a.push_back(Or());
      while (IsOp(u",")) {
        Advance();
        a.push_back(Or());
      }
    }
    Expect(u")");
    auto Arity = [&](size_t n) {
      if (a.size() != n)
        Fail(name + u" takes " + IntToStr(static_cast<int64_t>(n)) + u" argument" +
             (n == 1 ? u"" : u"s"));
    };
    const htString f = htUpperCase(name);
    if (f == u"FORMATFLOAT") {
      Arity(2);
      return TnzoValue::Str(FormatFloat(ValueToText(a[0]), ToNumber(a[1])));
    }
    if (f == u"FORMATDATETIME") {
      Arity(2);
      return TnzoValue::Str(FormatDateTime(ValueToText(a[0]), ToNumber(a[1])));
    }
    if (f == u"UPPERCASE") {
      Arity(1);
      return TnzoValue::Str(htUpperCase(ValueToText(a[0])));
    }
    if (f == u"LOWERCASE") {
      Arity(1);
      return TnzoValue::Str(htLowerCase(ValueToText(a[0])));
    }
    if (f == u"TRIM") {
      Arity(1);
      return TnzoValue::Str(htTrim(ValueToText(a[0])));
    }
    if (f == u"IIF") {
      Arity(3);
      return ToBool(a[0]) ? a[1] : a[2];
    }
    Fail(u"unknown function '" + name + u"'");
  }

  const htString& FExpr;
  TnzoCalcContext& FCtx;
  size_t FPos = 0;
  TTok FTok;
  int FDepth = 0;
};

}  // namespace

TnzoValue nzoEvaluate(const htString& Expr, TnzoCalcContext& Context) {
  TParser p(Expr, Context);
  try {
    return p.Parse();
  } catch (const EConvertError& e) {
    // A value a function cannot take (a date past the year 9999, ...).
    p.Fail(e.Message());
  }
}

long double nzoNow() {
  const std::time_t t = std::time(nullptr);
  std::tm lt{};
  localtime_r(&t, &lt);
  return EncodeDate(lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday) +
         (lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec) / 86400.0L;
}

// ---- the report's context ----------------------------------------------------------------

TnzoReportCalc::~TnzoReportCalc() {
  if (FInstalled) FReport.OnCalc = nullptr;
}

bool TnzoReportCalc::GetVariable(const htString& Name, TnzoValue& Value) {
  const htString n = htUpperCase(Name);
  if (n == u"DATE") Value = TnzoValue::Date(std::floor(Vars.Now));
  else if (n == u"TIME") Value = TnzoValue::Date(Vars.Now - std::floor(Vars.Now));
  else if (n == u"PAGE") Value = TnzoValue::Num(Vars.Page);
  else if (n == u"TOTALPAGES") {
    Vars.TotalPagesAsked = true;
    Value = TnzoValue::Num(Vars.TotalPages);
  } else if (n == u"LINE") Value = TnzoValue::Num(Vars.Line);
  else return false;
  return true;
}

bool TnzoReportCalc::GetField(const htString& DataSet, const htString& Field, TnzoValue& Value) {
  TnzoDataSet* ds = FReport.FindDataSet(DataSet);
  if (!ds || !ds->HasField(Field)) return false;
  if (auto* t = dynamic_cast<TnzoTableDataSet*>(ds)) {
    if (t->IsBlobField(Field)) Value = TnzoValue::Str(t->GetBlobText(Field));
    else Value = t->GetValue(Field);
  } else {
    Value = TnzoValue::Str(ds->IsBlobField(Field) ? ds->GetBlobText(Field) : ds->GetFieldValue(Field));
  }
  return true;
}

htString TnzoReportCalc::Calc(const htString& Expr) {
  const TnzoValue v = nzoEvaluate(Expr, *this);
  try {
    return ValueToText(v);
  } catch (const EConvertError& e) {
    throw EnzoCalcError(u"Error in expression \"" + Expr + u"\": " + e.Message());
  }
}

void TnzoReportCalc::Install() {
  FReport.OnCalc = [this](const htString& e) { return Calc(e); };
  FInstalled = true;
}

}  // namespace pagivo
