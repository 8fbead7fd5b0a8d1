// The list and table routines of the tree builder (TnzoHtmlParser::DoLists, DoListItem and
// DoTable, defined in list_table_reader.cpp) and the column slot bookkeeping the table reader
// uses for tables with col and colgroup specifications.
#pragma once

#include <vector>

#include "common/types.h"

namespace pagivo {

class TnzoHtmlTable;
class TnzoHtfrcHtCellObjBase;

// One string per table row, one character per column specification: 'o' for a free slot, 'x'
// for one covered by a cell. Cells of such tables never span beyond the declared columns.
class TCellManager {
 public:
  explicit TCellManager(TnzoHtmlTable* ATable) : Table(ATable) {}

  // The 0-based first free column of Row (rows are added as needed); -1 when none is free.
  int FindColNum(int Row);
  // Marks the slots CellObj covers from the first free column of Row on, and reduces its
  // column span when fewer declared columns are free.
  void AddCell(int Row, TnzoHtfrcHtCellObjBase* CellObj);

  int Count() const { return static_cast<int>(FRows.size()); }
  const htString& Strings(int I) const { return FRows[I]; }

  TnzoHtmlTable* Table;

 private:
  void EnsureRows(int Last);
  std::vector<htString> FRows;
};

}  // namespace pagivo
