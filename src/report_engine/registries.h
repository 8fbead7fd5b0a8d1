// The report host's registries: localised texts, the object classes the designer offers, the
// component editors and in-place editors, properties hidden from the inspector, and the
// classes known to report scripts. Report objects register themselves here at start-up and
// unregister at shutdown.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <variant>
#include <vector>

#include "common/types.h"
#include "report_engine/report_host.h"

namespace pagivo {

// ---- localised texts ---------------------------------------------------------------------
class TnzoResources {
 public:
  TnzoResources();  // the English texts
  // The text for a key ("obHTML") or a number (3851); the key itself (or "") when unknown.
  htString Get(const htString& Key) const;
  htString Get(int Id) const;
  void Set(const htString& Key, const htString& Text);
  void Set(int Id, const htString& Text);

 private:
  std::map<htString, htString> FByKey;  // keys upper case
  std::map<int, htString> FById;
};
TnzoResources& nzoResources();

// ---- object classes ----------------------------------------------------------------------
struct TnzoObjectInfo {
  htString ClassName;
  std::function<std::unique_ptr<TnzoComponent>(TnzoComponent* Owner)> Create;
  htString Hint;
  htString Category;
  int Group = 0;
  int ImageIndex = -1;
};

class TnzoObjects {
 public:
  void RegisterObject(const TnzoObjectInfo& Info);  // replaces one of the same class name
  void UnregisterObject(const htString& ClassName);
  const TnzoObjectInfo* Find(const htString& ClassName) const;  // letter case ignored
  std::unique_ptr<TnzoComponent> Create(const htString& ClassName, TnzoComponent* Owner) const;
  int Count() const { return static_cast<int>(FObjects.size()); }

 private:
  std::vector<TnzoObjectInfo> FObjects;
};
TnzoObjects& nzoObjects();

// ---- properties hidden from the designer's inspector --------------------------------------
class TnzoHideProperties {
 public:
  void Hide(const htString& ClassName, const htString& Property);
  void Unhide(const htString& ClassName, const htString& Property);
  bool IsHidden(const htString& ClassName, const htString& Property) const;

 private:
  std::map<htString, std::vector<htString>> FHidden;  // class (upper case) -> properties
};
TnzoHideProperties& nzoHideProperties();

// ---- component editors -------------------------------------------------------------------
struct TnzoMenuItem {
  htString Caption;
  int Tag = 0;
  bool Checked = false;
};

class TnzoComponentEditor {
 public:
  explicit TnzoComponentEditor(TnzoComponent* Component) : FComponent(Component) {}
  virtual ~TnzoComponentEditor() = default;
  virtual bool HasEditor() { return false; }
  // Opens the editing dialog; true when it closed with OK.
  virtual bool Edit() { return false; }
  virtual void GetMenuItems(std::vector<TnzoMenuItem>& Items) {}
  // Handles a menu item for the selection; true when it applied to any object.
  virtual bool Execute(int Tag, bool Checked) { return false; }
  TnzoComponent* Component() const { return FComponent; }
  std::vector<TnzoComponent*> Selection;  // the designer's selected objects

 protected:
  TnzoComponent* FComponent;
};

class TnzoComponentEditors {
 public:
  using TFactory = std::function<std::unique_ptr<TnzoComponentEditor>(TnzoComponent*)>;
  void Register(const htString& ClassName, TFactory Factory);
  void Unregister(const htString& ClassName);
  // The editor for the component's class, nullptr when none is registered.
  std::unique_ptr<TnzoComponentEditor> Create(TnzoComponent* Component) const;

 private:
  std::map<htString, TFactory> FEditors;  // class upper case
};
TnzoComponentEditors& nzoComponentEditors();

// ---- in-place editors --------------------------------------------------------------------
// The host's two visibility states of an in-place editor: shown always, or only while the
// object is edited in place.
enum TnzoEditorVisibility { ievAlways, ievInPlace };

struct TnzoInPlaceEditorInfo {
  htString EditorName;
  htString ClassName;
  TnzoEditorVisibility Visibility = ievAlways;
};

class TnzoRegEditorsClasses {
 public:
  void Register(const htString& EditorName, const htString& ClassName,
                TnzoEditorVisibility Visibility);
  void Unregister(const htString& EditorName, const htString& ClassName);
  std::vector<TnzoInPlaceEditorInfo> Find(const htString& ClassName) const;

 private:
  std::vector<TnzoInPlaceEditorInfo> FEditors;
};
TnzoRegEditorsClasses& nzoRegEditorsClasses();

// ---- script classes ----------------------------------------------------------------------
using TnzoScriptValue = std::variant<std::monostate, int64_t, htString>;

struct TnzoScriptProperty {
  htString Name;
  htString Type;  // "Integer", "String"
};

struct TnzoScriptClass {
  htString ClassName;
  htString Ancestor;
  std::vector<TnzoScriptProperty> Properties;
  // The property name arrives upper-cased.
  std::function<TnzoScriptValue(TnzoComponent* Instance, const htString& PropName)> GetProp;
  std::function<void(TnzoComponent* Instance, const htString& PropName,
                     const TnzoScriptValue& Value)> SetProp;
};

class TnzoRTTIModules {
 public:
  void Add(const TnzoScriptClass& Cls);  // replaces one of the same class name
  void Remove(const htString& ClassName);
  const TnzoScriptClass* Find(const htString& ClassName) const;

 private:
  std::vector<TnzoScriptClass> FClasses;
};
TnzoRTTIModules& ksRTTIModules();

}  // namespace pagivo
