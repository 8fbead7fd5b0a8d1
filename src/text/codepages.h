// The process-wide code page registries: code page number -> converter class, font charset
// and descriptive name; and charset names as documents write them -> code page number.
// Both are built with their built-in content on first use and can be changed at run time.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/types.h"
#include "text/buffer.h"

namespace pagivo {

// One converter registry entry.
class TBuffConvInfo {
 public:
  TBuffConvInfo(const htString& Name, int CodePage, int16_t CharSet,
                TBuffConverterClass Converter)
      : FName(Name), FCodePage(CodePage), FCharSet(CharSet), FConverter(Converter) {}
  const htString& Name() const { return FName; }
  int CodePage() const { return FCodePage; }
  int16_t CharSet() const { return FCharSet; }
  TBuffConverterClass Converter() const { return FConverter; }

 private:
  friend class TBuffConvInfoList;
  friend void RegisterCodePageToUnicodeConverter(int, TBuffConverterClass, const htString&,
                                                 int16_t);
  htString FName;
  int FCodePage;
  int16_t FCharSet;  // Windows font charset, -1 for none
  TBuffConverterClass FConverter;
};

// The converter registry: owns its entries; sorted by code page lazily before a look-up.
class TBuffConvInfoList {
 public:
  void Add(std::unique_ptr<TBuffConvInfo> Item);
  void Delete(int Index);
  int Count() const { return static_cast<int>(FItems.size()); }
  TBuffConvInfo* Items(int Index) const { return FItems[Index].get(); }
  bool Sorted() const { return FSorted; }
  // The entry of a code page, or nullptr.
  TBuffConvInfo* Find(int CodePage);
  // Index of the entry of a code page, or -1.
  int IndexOf(int CodePage);

 private:
  void Sort();
  std::vector<std::unique_ptr<TBuffConvInfo>> FItems;
  bool FSorted = false;
};

// One name registry entry.
class TBuffCodePageName {
 public:
  TBuffCodePageName(const htString& Name, int CodePage) : FName(Name), FCodePage(CodePage) {}
  const htString& Name() const { return FName; }
  int CodePage() const { return FCodePage; }

 private:
  htString FName;
  int FCodePage;
};

// The registries themselves (created with their built-in content on first use); nullptr
// after FinalizeCodePageRegistries.
TBuffConvInfoList* CodePageToUnicodeConverters();
// Names in the order StrToCodePage searches them: the built-in names sorted alphabetically
// ignoring case, then names registered later in the order they were added.
const std::vector<std::unique_ptr<TBuffCodePageName>>* CodePageNames();

// The code page for a charset name (or a whole content-type value), -1 when none.
int StrToCodePage(const htString& Name);
// The Windows font charset for a code page; 1 (DEFAULT_CHARSET) when the code page is not
// registered or registered with -1.
int CodePageToCharSet(int CodePage);
void RegisterCodePageName(const htString& Name, int CodePage);
// Removes the name StrToCodePage would find for Name.
void UnregisterCodePageName(const htString& Name);
// Registers or replaces the converter entry of a code page.
void RegisterCodePageToUnicodeConverter(int CodePage, TBuffConverterClass Converter,
                                        const htString& Name, int16_t CharSet);
void UnregisterCodePageToUnicodeConverter(int CodePage);

// The converter class for a code page: its entry's, else the entry for -1's; nullptr when
// neither exists.
TBuffConverterClass FindConverterClass(int CodePage);

// Frees both registries; afterwards look-ups answer "not found" and registrations do nothing.
// For the end of the process (and tests).
void FinalizeCodePageRegistries();
// Rebuilds both registries with their built-in content (undoes registrations; for tests).
void ResetCodePageRegistries();

}  // namespace pagivo
