// Prepared reports: the pages a run prepared, stored as the objects drawn on them so that they
// can be printed later without the template, its data or its files. docs/prepared-reports.md
// describes the file.
//
// Each object is kept as it was drawn: its class, name and geometry, its published properties
// (GetProperties), its content, and the blocks it stores through DefineProperties with
// csPreparedPages set ("Pagivo" with its text after expressions and its page-split state,
// "CSSCache", "ImageCache" or "IndexCache", "FilePath"; a picture object's "Picture", which
// goes to the picture store once however often it is drawn, a split text piece's "Lines").
// An HTML object that embeds nothing
// is kept as embedding its pictures and style sheets (edInternal), so the file holds
// everything it shows; one with edExternal hands its pictures to the report's picture store
// (SetCachedGraphic) and keeps their indexes. Printing makes each object again, reads its
// blocks, fills placeholders from the store (IsUpdateRequired, GetCachedGraphic), draws it
// and frees its pictures (ReleaseCachedGraphic). Printing reads no file: the objects' file
// access allows none.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/exceptions.h"
#include "host/cached_pictures.h"
#include "report_engine/report_host.h"
#include "report_engine/report_runner.h"

namespace pagivo {

PAGIVO_EXCEPTION(EnzoPreparedError, EhtException)

struct TnzoPreparedObject {
  htString ClassName, Name;
  long double Left = 0, Top = 0, Width = 0, Height = 0;
  TnzoPropertyList Properties;
  bool HasContent = false;
  htString Content;
  TnzoStoredProperties Blocks;
};

// Objects drawn together into one recording, at one offset.
struct TnzoPreparedGroup {
  long double OffsetX = 0, OffsetY = 0;
  std::vector<TnzoPreparedObject> Objects;
};

struct TnzoPreparedSheet {
  int Width = 0, Height = 0;
  std::vector<TnzoPreparedGroup> Groups;
};

// The picture store of a prepared report: pictures by index, kept with the bytes they are
// stored as.
class TnzoPreparedPictureStore : public InzoPictureCache {
 public:
  int AddGraphic(std::shared_ptr<TGraphic> graphic) override;
  std::shared_ptr<TGraphic> GetGraphic(int index) override;
  bool HasCachedGraphics() const override { return false; }
  InzoCachedGraphic* GetCachedGraphic(TnzoCachedGraphicType, int) override { return nullptr; }
  int Count() const { return static_cast<int>(FBytes.size()); }
  const std::string& Bytes(int index) const { return FBytes[index]; }
  // A stored picture; one that cannot be decoded stays empty (its images show nothing).
  void AddBytes(std::string bytes);
  // The index of a picture of these bytes, added when the store has none yet.
  int AddBytesOnce(const std::string& bytes);

 private:
  std::unordered_multimap<size_t, int> FByHash;  // AddBytesOnce's entries by their bytes' hash
  std::vector<std::shared_ptr<TGraphic>> FGraphics;
  std::vector<std::string> FBytes;
};

class TnzoPreparedReport {
 public:
  // Version 2 adds the author and subject; version 1 files are still read.
  static constexpr uint32_t Version = 2;
  htString Title, Author, Subject;
  std::vector<TnzoPreparedSheet> Pages;
  TnzoPreparedPictureStore Pictures;

  // Records what the runner draws (call before Run); Finish takes the page sizes.
  void Record(TnzoReportRunner& Runner);
  void Finish(const TnzoReportRunner& Runner);

  std::string SaveToString() const;
  // Raises EnzoPreparedError with one line saying what is wrong (not a prepared report, a
  // version this program does not read, truncated, a count or size out of range).
  static std::unique_ptr<TnzoPreparedReport> LoadFromString(const std::string& Bytes);

  // Draws page Index (0-based) again, as the run drew it.
  TnzoPreparedPage RenderPage(size_t Index);

 private:
  void Snapshot(int Page, std::span<TnzoView* const> Objects, long double OffsetX,
                long double OffsetY);
  TnzoReport FReport;  // what the printed objects belong to
};

}  // namespace pagivo
