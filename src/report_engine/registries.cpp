/*
 * Holds the process-wide tables behind nzoResources, nzoObjects and their siblings. Names are
 * matched without regard to letter case: the map-based tables upper-case a name when storing and
 * when looking up, the list-based ones compare with htSameText. Registering something again
 * replaces the old entry or, for a hidden property, changes nothing; removing an unknown name does
 * nothing either. Nothing here takes a lock, so a change must not overlap with other use from
 * another thread.
 */
#include "report_engine/registries.h"

#include "common/strings.h"

namespace pagivo {

// ---- localised texts ---------------------------------------------------------------------

TnzoResources::TnzoResources() {
  Set(u"obHTML", u"HTML");
  Set(u"mvHyperlink", u"Hyperlink");
  Set(u"mvExpr", u"Allow Expressions");
  // Numbers and text keys live in separate maps: Get(1) gives "OK", while Get(u"1") finds no such
  // key and gives "1" back.
  const std::pair<int, const char16_t*> Numbered[] = {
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
  for (const auto& [id, text] : Numbered) Set(id, text);
}

htString TnzoResources::Get(const htString& Key) const {
  // The upper-cased key is used for the search only; a miss returns the caller's own spelling.
  auto It = FByKey.find(htUpperCase(Key));
  return It == FByKey.end() ? Key : It->second;
}

htString TnzoResources::Get(int Id) const {
  auto It = FById.find(Id);
  return It == FById.end() ? htString() : It->second;
}

void TnzoResources::Set(const htString& Key, const htString& Text) {
  FByKey[htUpperCase(Key)] = Text;
}

void TnzoResources::Set(int Id, const htString& Text) { FById[Id] = Text; }

TnzoResources& nzoResources() {
  // Built on the first call, so static initialisers in other source files can already register
  // here. The accessors below work the same way.
  static TnzoResources Resources;
  return Resources;
}

// ---- object classes ----------------------------------------------------------------------

void TnzoObjects::RegisterObject(const TnzoObjectInfo& Info) {
  // Dropping the old entry first keeps one entry per class name; a class registered again moves to
  // the end of the list.
  UnregisterObject(Info.ClassName);
  FObjects.push_back(Info);
}

void TnzoObjects::UnregisterObject(const htString& ClassName) {
  for (auto It = FObjects.begin(); It != FObjects.end(); ++It)
    if (htSameText(It->ClassName, ClassName)) {
      // Erasing invalidates the iterator, so the loop has to end here; names are unique, so one
      // removal is enough.
      FObjects.erase(It);
      return;
    }
}

// The pointer leads into FObjects and holds only until the next RegisterObject or
// UnregisterObject.
const TnzoObjectInfo* TnzoObjects::Find(const htString& ClassName) const {
  for (const TnzoObjectInfo& O : FObjects)
    if (htSameText(O.ClassName, ClassName)) return &O;
  return nullptr;
}

std::unique_ptr<TnzoComponent> TnzoObjects::Create(const htString& ClassName,
                                                   TnzoComponent* Owner) const {
  const TnzoObjectInfo* O = Find(ClassName);
  // An unknown class and an entry without a Create function both give nullptr.
  return O && O->Create ? O->Create(Owner) : nullptr;
}

TnzoObjects& nzoObjects() {
  static TnzoObjects Objects;
  return Objects;
}

// ---- hidden properties -------------------------------------------------------------------

void TnzoHideProperties::Hide(const htString& ClassName, const htString& Property) {
  // Without this check a property could be listed twice, and Unhide, which removes one entry,
  // would leave it hidden.
  if (!IsHidden(ClassName, Property)) FHidden[htUpperCase(ClassName)].push_back(Property);
}

void TnzoHideProperties::Unhide(const htString& ClassName, const htString& Property) {
  auto It = FHidden.find(htUpperCase(ClassName));
  if (It == FHidden.end()) return;
  auto& V = It->second;
  for (auto P = V.begin(); P != V.end(); ++P)
    if (htSameText(*P, Property)) {
      V.erase(P);
      return;
    }
}

bool TnzoHideProperties::IsHidden(const htString& ClassName, const htString& Property) const {
  auto It = FHidden.find(htUpperCase(ClassName));
  if (It == FHidden.end()) return false;
  for (const htString& P : It->second)
    if (htSameText(P, Property)) return true;
  return false;
}

TnzoHideProperties& nzoHideProperties() {
  static TnzoHideProperties Hidden;
  return Hidden;
}

// ---- component editors -------------------------------------------------------------------

void TnzoComponentEditors::Register(const htString& ClassName, TFactory Factory) {
  FEditors[htUpperCase(ClassName)] = std::move(Factory);
}

void TnzoComponentEditors::Unregister(const htString& ClassName) {
  FEditors.erase(htUpperCase(ClassName));
}

std::unique_ptr<TnzoComponentEditor> TnzoComponentEditors::Create(TnzoComponent* Component) const {
  if (!Component) return nullptr;
  // The component's own class name is looked up, not its ancestors', and an empty factory counts
  // as none.
  auto It = FEditors.find(htUpperCase(Component->ClassName()));
  return It == FEditors.end() || !It->second ? nullptr : It->second(Component);
}

TnzoComponentEditors& nzoComponentEditors() {
  static TnzoComponentEditors Editors;
  return Editors;
}

// ---- in-place editors --------------------------------------------------------------------

void TnzoRegEditorsClasses::Register(const htString& EditorName, const htString& ClassName,
                                     TnzoEditorVisibility Visibility) {
  // Editor and class name together identify an entry, so a class can have several editors, and
  // registering a pair again replaces its visibility.
  Unregister(EditorName, ClassName);
  FEditors.push_back(TnzoInPlaceEditorInfo{EditorName, ClassName, Visibility});
}

void TnzoRegEditorsClasses::Unregister(const htString& EditorName, const htString& ClassName) {
  for (auto It = FEditors.begin(); It != FEditors.end(); ++It)
    if (htSameText(It->EditorName, EditorName) && htSameText(It->ClassName, ClassName)) {
      FEditors.erase(It);
      return;
    }
}

std::vector<TnzoInPlaceEditorInfo> TnzoRegEditorsClasses::Find(const htString& ClassName) const {
  // Copies in order of registration, which stay valid when the registry changes later.
  std::vector<TnzoInPlaceEditorInfo> Out;
  for (const auto& E : FEditors)
    if (htSameText(E.ClassName, ClassName)) Out.push_back(E);
  return Out;
}

TnzoRegEditorsClasses& nzoRegEditorsClasses() {
  static TnzoRegEditorsClasses Editors;
  return Editors;
}

// ---- script classes ----------------------------------------------------------------------

void TnzoRTTIModules::Add(const TnzoScriptClass& Cls) {
  // Find stops at the first match, so the earlier entry must go before the new one is appended.
  Remove(Cls.ClassName);
  FClasses.push_back(Cls);
}

void TnzoRTTIModules::Remove(const htString& ClassName) {
  for (auto It = FClasses.begin(); It != FClasses.end(); ++It)
    if (htSameText(It->ClassName, ClassName)) {
      FClasses.erase(It);
      return;
    }
}

const TnzoScriptClass* TnzoRTTIModules::Find(const htString& ClassName) const {
  for (const auto& C : FClasses)
    if (htSameText(C.ClassName, ClassName)) return &C;
  return nullptr;
}

TnzoRTTIModules& ksRTTIModules() {
  static TnzoRTTIModules Modules;
  return Modules;
}

}  // namespace pagivo
