// Report templates: an XML file that names the data sets and lays out pages of bands with
// objects on them.
//
//   <report title="Invoice" locale="de_DE">
//     <parameter name="Customer" default="..."/>
//     <variable name="Net" expression="Items.qty * Items.price"/>
//     <dataset name="Items" type="sqlite" database="shop.db" query="SELECT ..."/>
//     <dataset name="Items" type="sqlite" script="shop.sql" query="SELECT ..."/>
//     <dataset name="Customers" type="csv" file="customers.csv"/>
//     <page width="794" height="1123" margin="38">   (or margin-left, -top, -right, -bottom)
//       <band type="PageHeader" height="30"> ... </band>
//       <band type="ReportTitle" height="60"> ... </band>
//       <band type="GroupHeader" condition="Items.category" height="20" reprint="true"/>
//       <band type="MasterData" dataset="Items" height="40" stretch="true">
//         <object class="TnzoHtmlView" name="Desc" left="0" top="0" width="718" height="20"
//                 DataSet="Items" DataField="Description" GapX="2">
//           <html src="part.html"/>   or   <html><![CDATA[<p>[Items."Name"]</p>]]></html>
//           <property name="Pagivo" encoding="base64">...</property>
//         </object>
//         <object class="TnzoText" left="0" top="0" width="200" height="16">Page [Page]</object>
//       </band>
//       <band type="PageFooter" height="20"> ... </band>
//       <band type="ReportSummary" height="40"> ... </band>
//     </page>
//   </report>
//
// Sizes are report units (document pixels, 96 per inch). Every attribute of an object other
// than class and name is one of its properties. File names are relative to the template's
// folder. Anything the reader cannot take raises EnzoTemplateError "FILE:LINE: ...".
// docs/templates.md describes every element and attribute.
//
// Every file a template names (<html src>, data files, an object's FilePath and what its HTML
// reads) goes through the template's resource policy: the template's folder plus the roots the
// caller gave (server root, added roots), regular files only, the size cap, no system files.
// A refused name reads as a missing one.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "report_engine/datasets.h"
#include "report_engine/report_host.h"
#include "report_engine/report_script.h"
#include "text/resource_policy.h"

namespace pagivo {

PAGIVO_EXCEPTION(EnzoTemplateError, EhtException)

// Band types, in the order a page prints them: the report title (first page), the page header,
// then per data section its column header, group headers (outermost first), master data with
// its detail data under each record, group footers (innermost first) and column footer, or its
// no-data band when the data set is empty; then the report summary; the page footer at the
// bottom of every page.
enum TnzoBandType {
  btReportTitle, btPageHeader, btColumnHeader, btGroupHeader, btMasterData, btDetailData,
  btGroupFooter, btColumnFooter, btReportSummary, btPageFooter, btNoData
};
htString BandTypeName(TnzoBandType t);

struct TnzoBand {
  TnzoBandType BandType = btMasterData;
  htString Name;  // given, or the type and a number (MasterData1)
  long double Height = 0;
  bool Stretch = false;
  htString DataSetName;
  std::vector<TnzoView*> Objects;       // owned by the template
  std::vector<htString> ObjectVisible;  // Visible expression per object ("" = shown)
  htString Visible;                     // the band's Visible expression ("" = shown)
  int Line = 0;
  // GroupHeader: the condition whose change starts a group, and its options.
  htString Condition;
  bool Reprint = false, NewPage = false, KeepTogether = false;
  // GroupFooter: the group header it closes (by name; "" = by position).
  htString Group;
  // DetailData: the band it prints under (by name; "" = the MasterData above), and the link:
  // a filter expression, or key fields (detail field = master field).
  htString Master, Filter;
  std::vector<std::pair<htString, htString>> Keys;
  // Per object: its line in the template and the bracketed expressions of its text.
  std::vector<int> ObjectLines;
  std::vector<std::vector<htString>> ObjectExpressions;
};

// One master data band with the bands that belong to it (indexes into the page's bands).
struct TnzoDataSection {
  int Master = -1;
  std::vector<int> ColumnHeaders, ColumnFooters, NoData;
  std::vector<int> Groups;        // group headers, outermost first
  std::vector<int> GroupFooters;  // per group (same index), -1 when it has none
  std::vector<int> Details;       // detail bands in template order
};

struct TnzoReportPage {
  long double Width = 794, Height = 1123;  // A4
  long double LeftMargin = 38, TopMargin = 38, RightMargin = 38, BottomMargin = 38;
  std::vector<TnzoBand> Bands;
  std::vector<TnzoDataSection> Sections;
};

struct TnzoDataSetDef {
  htString Name;
  std::string Type;      // "csv", "json", "sqlite" or "postgresql"
  std::string Connection;  // postgresql: the connection string ("" = the PG* variables)
  std::string File;      // CSV file, SQLite database, or SQLite script (ScriptFile set);
                         // empty for a query over the report's own database
  bool ScriptFile = false;
  std::string Query;
  std::string JsonPath;  // json: where the array of records is ("" = the document)
  // json: the field holding the document, "DataSet.Field" (instead of File); read from that
  // data set's current record when the set opens and again each time it prints under
  // another record (RefreshFromField).
  htString FieldSet, Field;
  TnzoCsvOptions Csv;
  int Line = 0;
};

struct TnzoVariableDef {
  htString Name, Expression;
  int Line = 0;
};

struct TnzoParameterDef {
  htString Name, Default;
  bool HasDefault = false;
  int Line = 0;
};

class TnzoReportTemplate {
 public:
  TnzoReportTemplate();
  ~TnzoReportTemplate();
  TnzoReportTemplate(const TnzoReportTemplate&) = delete;
  TnzoReportTemplate& operator=(const TnzoReportTemplate&) = delete;

  // Raise EnzoTemplateError. Roots holds the server root and the added roots (and OnRefused)
  // the template may read from besides its own folder.
  static std::unique_ptr<TnzoReportTemplate> LoadFromFile(
      const std::string& FileName, const TResourcePolicy& Roots = TResourcePolicy());
  static std::unique_ptr<TnzoReportTemplate> LoadFromString(
      const std::string& Xml, const std::string& FileName,
      const TResourcePolicy& Roots = TResourcePolicy());
  // What the template may read.
  const TResourcePolicy& Policy() const { return FPolicy; }

  // Reads every data set's file (once) and attaches the data sets to the report. Overrides maps a
  // data set name to another file; Params gives the values of the queries' :NAME parameters
  // (beside the template's defaults). Raises EnzoDataError naming the data set and file, and
  // EnzoTemplateError for a detail link naming a field its data set lacks.
  void OpenDataSets(const std::map<std::string, std::string>& Overrides = {},
                    const std::map<htString, htString>& Params = {});
  // "FILE:LINE: " for messages.
  std::string Where(int Line) const;
  TnzoTableDataSet* DataSet(const htString& Name) const;
  // For a JSON set read from a field: reads the document again from the field's current
  // value (null or empty: no records) and returns true; false for other sets. Raises
  // EnzoDataError naming the set and the field when the document is malformed.
  bool RefreshFromField(TnzoTableDataSet* DataSet);

  TnzoReport& Report() { return *FReport; }
  std::vector<TnzoReportPage> Pages;
  std::vector<TnzoDataSetDef> DataSetDefs;
  std::vector<TnzoVariableDef> Variables;
  std::vector<TnzoParameterDef> Parameters;
  std::vector<TnzoScriptSource> Scripts;  // <script> elements, in order
  htString Title, Author, Subject;  // the PDF's
  std::string Locale;  // "" = the default (English) formats
  std::string FileName;
  // Every object of the template, in the order they were read.
  const std::vector<std::unique_ptr<TnzoComponent>>& Objects() const { return FObjects; }
  void AddObject(std::unique_ptr<TnzoComponent> c) { FObjects.push_back(std::move(c)); }

 private:
  void Parse(const std::string& Xml);
  TResourcePolicy FPolicy;
  std::unique_ptr<TnzoReport> FReport;
  std::vector<std::unique_ptr<TnzoComponent>> FObjects;
  void CheckLinks();
  std::unique_ptr<TnzoTableDataSet> JsonFromField(const TnzoDataSetDef& Def,
                                                  TnzoTableDataSet* From) const;
  std::vector<std::unique_ptr<TnzoTableDataSet>> FDataSets;
  std::vector<bool> FReadsField;  // per definition: a JSON set read from a field
  bool FOpened = false;
};

}  // namespace pagivo
