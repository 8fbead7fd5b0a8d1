// The list and table routines of the tree builder (TnzoHtmlParser::DoLists, DoListItem and
// DoTable, defined in list_table_reader.cpp) and the column slot bookkeeping the table reader
// uses for tables with col and colgroup specifications.
#pragma once

#include <vector>

#include "common/types.h"

namespace pagivo {

class TnzoHtmlTable;
class TnzoHtfrcHtCellObjBase;

// The column slots of a table with col and colgroup specifications: which declared columns of
// a row are free and which are covered by a cell, from this row or spanning down from above.
// Cells of such tables never span beyond the declared columns.
//
// Rows are asked about in reading order (a row index never goes down), so a column is covered
// at the current row and below exactly up to the last row any cell placed in it reaches: one
// number per declared column holds everything, whatever the spans ask for.
class TCellManager {
 public:
  explicit TCellManager(TnzoHtmlTable* ATable) : Table(ATable) {}

  // The 0-based first free column of Row; -1 when none is free.
  int FindColNum(int Row);
  // Marks the slots CellObj covers from the first free column of Row on, and reduces its
  // column span when fewer declared columns are free.
  void AddCell(int Row, TnzoHtfrcHtCellObjBase* CellObj);

  // The number of rows asked about or covered so far.
  int Count() const { return FRowCount; }
  // Row I as one character per declared column, "o" free and "x" covered (for rows at or
  // below the last one asked about).
  htString Strings(int I) const;

  TnzoHtmlTable* Table;

 private:
  void SizeColumns();
  std::vector<int> FCoveredTo;  // per declared column: the last row a cell covers, -1 for none
  int FRowCount = 0;
  // No declared column before FFirstFree is free at row FFirstFreeRow.
  int FFirstFreeRow = -1;
  size_t FFirstFree = 0;
};

}  // namespace pagivo
