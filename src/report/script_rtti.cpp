/*
 * Lets report scripts read and write the HTML view's properties by name. A class description
 * carries the property list and two accessors, which check that the object is the right class,
 * match the upper-cased name and convert between script values and the view's own types.
 * Registration hands that description to the script modules, and removal finds it again by class
 * name.
 */
#include "report/script_rtti.h"

#include <typeinfo>

#include "common/exceptions.h"
#include "common/math.h"
#include "common/strings.h"
#include "report/html_view.h"

namespace pagivo {

namespace {

// Compares the object's runtime class, so an instance of a class derived from TnzoHtmlView is
// refused too. Both accessors depend on this check before they touch the view.
TnzoHtmlView* ExactView(TnzoComponent* Instance) {
  if (!Instance || typeid(*Instance) != typeid(TnzoHtmlView)) return nullptr;
  return static_cast<TnzoHtmlView*>(Instance);
}

// Goes through the signed 32-bit type so that the top bit becomes the sign: 0xFF000005 reaches the
// script as -16777211.
int64_t ColorValue(TColor c) { return static_cast<int32_t>(static_cast<uint32_t>(c)); }

// V must hold a number or text, since std::get throws on an unassigned value; HtmlViewSetProp
// returns before that case gets here.
int64_t AsInteger(const htString& Name, const TnzoScriptValue& V) {
  if (const int64_t* i = std::get_if<int64_t>(&V)) return *i;
  const htString& s = std::get<htString>(V);
  int r;
  if (!TryStrToInt(htTrim(s), r))
    throw EConvertError(u"'" + s + u"' is not a valid integer value (property " + Name + u")");
  return r;
}

htString AsString(const TnzoScriptValue& V) {
  if (const int64_t* i = std::get_if<int64_t>(&V)) return IntToStr(*i);
  return std::get<htString>(V);
}

}  // namespace

TnzoScriptValue HtmlViewGetProp(TnzoComponent* Instance, const htString& PropName) {
  TnzoHtmlView* v = ExactView(Instance);
  if (!v) return TnzoScriptValue(int64_t(0));
  const htString& n = PropName;
  if (n == u"DEFBACKGROUND") return ColorValue(v->DefBackground());
  if (n == u"DEFFONTCOLOR") return ColorValue(v->DefFontColor());
  if (n == u"DEFFONTSIZE") return int64_t(v->DefFontSize());
  if (n == u"DEFHOTSPOTCOLOR") return ColorValue(v->DefHotSpotColor());
  if (n == u"MARGINHEIGHT") return int64_t(v->MarginHeight());
  if (n == u"MARGINWIDTH") return int64_t(v->MarginWidth());
  if (n == u"DEFFONTNAME") return v->DefFontName();
  if (n == u"DEFPREFONTNAME") return v->DefPreFontName();
  return TnzoScriptValue();
}

void HtmlViewSetProp(TnzoComponent* Instance, const htString& PropName,
                     const TnzoScriptValue& Value) {
  TnzoHtmlView* v = ExactView(Instance);
  if (!v || std::holds_alternative<std::monostate>(Value)) return;
  const htString& n = PropName;
  // Keeps the low 32 bits, which undoes ColorValue: -16777211 becomes 0xFF000005 again. As a
  // lambda it converts only inside a colour branch, so a font name is not parsed as a number.
  auto Color = [&] { return static_cast<TColor>(static_cast<uint32_t>(AsInteger(n, Value))); };
  if (n == u"DEFBACKGROUND") v->SetDefBackground(Color());
  else if (n == u"DEFFONTCOLOR") v->SetDefFontColor(Color());
  else if (n == u"DEFFONTSIZE") v->SetDefFontSize(SaturateToInt(AsInteger(n, Value)));
  else if (n == u"DEFHOTSPOTCOLOR") v->SetDefHotSpotColor(Color());
  else if (n == u"MARGINHEIGHT") v->SetMarginHeight(SaturateToInt(AsInteger(n, Value)));
  else if (n == u"MARGINWIDTH") v->SetMarginWidth(SaturateToInt(AsInteger(n, Value)));
  else if (n == u"DEFFONTNAME") v->SetDefFontName(AsString(Value));
  else if (n == u"DEFPREFONTNAME") v->SetDefPreFontName(AsString(Value));
}

TnzoScriptClass HtmlViewScriptClass() {
  TnzoScriptClass c;
  c.ClassName = u"TnzoHtmlView";
  c.Ancestor = u"TnzoStretcheable";
  // A name added here also needs a branch, in upper case, in both accessors; without one it reads
  // as unassigned and writes to it are dropped.
  for (const char16_t* name : {u"DefBackground", u"DefFontColor", u"DefFontSize",
                               u"DefHotSpotColor", u"MarginHeight", u"MarginWidth"})
    c.Properties.push_back({name, u"Integer"});
  for (const char16_t* name : {u"DefFontName", u"DefPreFontName"})
    c.Properties.push_back({name, u"String"});
  c.GetProp = HtmlViewGetProp;
  c.SetProp = HtmlViewSetProp;
  return c;
}

void RegisterHtmlViewScript() { ksRTTIModules().Add(HtmlViewScriptClass()); }

void UnregisterHtmlViewScript() { ksRTTIModules().Remove(u"TnzoHtmlView"); }

}  // namespace pagivo
