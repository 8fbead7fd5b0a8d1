#include "report_engine/registries.h"

#include "common/strings.h"

namespace pagivo {

// ---- localised texts ---------------------------------------------------------------------

TnzoResources::TnzoResources() {
  Set(u"obHTML", u"HTML");
  Set(u"mvHyperlink", u"Hyperlink");
  Set(u"mvExpr", u"Allow Expressions");
  const std::pair<int, const char16_t*> numbered[] = {
      {1, u"OK"},
      {2, u"Cancel"},
      {3850, u"HTML"},
      {3851, u"Load"},
      {3860, u"Source"},
      {3861, u"Insert Expression"},
      {3862, u"Insert Aggregate Function"},
      {3864, u"Word Wrap"},
      {3870, u"HTML"},
      {3871, u"Use Control Width"},
      {3872, u"Show Control Size"},
      {3880, u"Default"},
      {3881, u"Background color:"},
      {3882, u"Font Color:"},
      {3883, u"Font Name:"},
      {3884, u"Font Size:"},
      {3885, u"Hot Spot Color:"},
      {3886, u"Pre Font Name:"},
      {3887, u"Margin Width:"},
      {3888, u"Margin Height:"},
  };
  for (const auto& [id, text] : numbered) Set(id, text);
}

htString TnzoResources::Get(const htString& key) const {
  auto it = FByKey.find(htUpperCase(key));
  return it == FByKey.end() ? key : it->second;
}

htString TnzoResources::Get(int id) const {
  auto it = FById.find(id);
  return it == FById.end() ? htString() : it->second;
}

void TnzoResources::Set(const htString& key, const htString& text) {
  FByKey[htUpperCase(key)] = text;
}

void TnzoResources::Set(int id, const htString& text) { FById[id] = text; }

TnzoResources& nzoResources() {
  static TnzoResources resources;
  return resources;
}

// ---- object classes ----------------------------------------------------------------------

void TnzoObjects::RegisterObject(const TnzoObjectInfo& info) {
  UnregisterObject(info.ClassName);
  FObjects.push_back(info);
}

void TnzoObjects::UnregisterObject(const htString& className) {
  for (auto it = FObjects.begin(); it != FObjects.end(); ++it)
    if (htSameText(it->ClassName, className)) {
      FObjects.erase(it);
      return;
    }
}

const TnzoObjectInfo* TnzoObjects::Find(const htString& className) const {
  for (const TnzoObjectInfo& o : FObjects)
    if (htSameText(o.ClassName, className)) return &o;
  return nullptr;
}

std::unique_ptr<TnzoComponent> TnzoObjects::Create(const htString& className,
                                                   TnzoComponent* owner) const {
  const TnzoObjectInfo* o = Find(className);
  return o && o->Create ? o->Create(owner) : nullptr;
}

TnzoObjects& nzoObjects() {
  static TnzoObjects objects;
  return objects;
}

// ---- hidden properties -------------------------------------------------------------------

void TnzoHideProperties::Hide(const htString& className, const htString& property) {
  if (!IsHidden(className, property)) FHidden[htUpperCase(className)].push_back(property);
}

void TnzoHideProperties::Unhide(const htString& className, const htString& property) {
  auto it = FHidden.find(htUpperCase(className));
  if (it == FHidden.end()) return;
  auto& v = it->second;
  for (auto p = v.begin(); p != v.end(); ++p)
    if (htSameText(*p, property)) {
      v.erase(p);
      return;
    }
}

bool TnzoHideProperties::IsHidden(const htString& className, const htString& property) const {
  auto it = FHidden.find(htUpperCase(className));
  if (it == FHidden.end()) return false;
  for (const htString& p : it->second)
    if (htSameText(p, property)) return true;
  return false;
}

TnzoHideProperties& nzoHideProperties() {
  static TnzoHideProperties hidden;
  return hidden;
}

// ---- component editors -------------------------------------------------------------------

void TnzoComponentEditors::Register(const htString& className, TFactory factory) {
  FEditors[htUpperCase(className)] = std::move(factory);
}

void TnzoComponentEditors::Unregister(const htString& className) {
  FEditors.erase(htUpperCase(className));
}

std::unique_ptr<TnzoComponentEditor> TnzoComponentEditors::Create(TnzoComponent* component) const {
  if (!component) return nullptr;
  auto it = FEditors.find(htUpperCase(component->ClassName()));
  return it == FEditors.end() || !it->second ? nullptr : it->second(component);
}

TnzoComponentEditors& nzoComponentEditors() {
  static TnzoComponentEditors editors;
  return editors;
}

// ---- in-place editors --------------------------------------------------------------------

void TnzoRegEditorsClasses::Register(const htString& editorName, const htString& className,
                                     TnzoEditorVisibility visibility) {
  Unregister(editorName, className);
  FEditors.push_back(TnzoInPlaceEditorInfo{editorName, className, visibility});
}

void TnzoRegEditorsClasses::Unregister(const htString& editorName, const htString& className) {
  for (auto it = FEditors.begin(); it != FEditors.end(); ++it)
    if (htSameText(it->EditorName, editorName) && htSameText(it->ClassName, className)) {
      FEditors.erase(it);
      return;
    }
}

std::vector<TnzoInPlaceEditorInfo> TnzoRegEditorsClasses::Find(const htString& className) const {
  std::vector<TnzoInPlaceEditorInfo> out;
  for (const auto& e : FEditors)
    if (htSameText(e.ClassName, className)) out.push_back(e);
  return out;
}

TnzoRegEditorsClasses& nzoRegEditorsClasses() {
  static TnzoRegEditorsClasses editors;
  return editors;
}

// ---- script classes ----------------------------------------------------------------------

void TnzoRTTIModules::Add(const TnzoScriptClass& cls) {
  Remove(cls.ClassName);
  FClasses.push_back(cls);
}

void TnzoRTTIModules::Remove(const htString& className) {
  for (auto it = FClasses.begin(); it != FClasses.end(); ++it)
    if (htSameText(it->ClassName, className)) {
      FClasses.erase(it);
      return;
    }
}

const TnzoScriptClass* TnzoRTTIModules::Find(const htString& className) const {
  for (const auto& c : FClasses)
    if (htSameText(c.ClassName, className)) return &c;
  return nullptr;
}

TnzoRTTIModules& ksRTTIModules() {
  static TnzoRTTIModules modules;
  return modules;
}

}  // namespace pagivo
