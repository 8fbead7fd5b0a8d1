// The report object as report scripts see it: the class TnzoHtmlView (ancestor
// "TnzoStretcheable") with eight properties, read and written through the object's own
// getters and setters.
//
//   "DefBackground", "DefFontColor", "DefFontSize", "DefHotSpotColor", "MarginHeight",
//   "MarginWidth"  (type "Integer"; colours as the signed 32-bit value scripts use)
//   "DefFontName", "DefPreFontName"  (type "String")
#pragma once

#include "report_engine/registries.h"

namespace pagivo {

// The script class with its properties and accessors.
TnzoScriptClass HtmlViewScriptClass();
// A property of Instance by its upper-cased name. An object whose class is not exactly
// TnzoHtmlView reads 0; a name that is none of the eight reads nothing (unassigned).
TnzoScriptValue HtmlViewGetProp(TnzoComponent* Instance, const htString& PropName);
// Sets a property through the object's setter (which reloads the object). Writes to an
// object that is not exactly a TnzoHtmlView, to other names and unassigned values are
// ignored. An Integer property takes a number or its decimal text, a String property text or
// a number; anything else raises EConvertError.
void HtmlViewSetProp(TnzoComponent* Instance, const htString& PropName,
                     const TnzoScriptValue& Value);

// Adds the class to the script modules (ksRTTIModules), and takes it away again.
void RegisterHtmlViewScript();
void UnregisterHtmlViewScript();

}  // namespace pagivo
