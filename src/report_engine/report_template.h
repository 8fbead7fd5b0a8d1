// Report templates: an XML file that names the data sets and lays out pages of bands with
// objects on them.
//
//   <report title="Invoice">
//     <dataset name="Items" type="sqlite" database="shop.db" query="SELECT ..."/>
//     <dataset name="Items" type="sqlite" script="shop.sql" query="SELECT ..."/>
//     <dataset name="Customers" type="csv" file="customers.csv"/>
//     <page width="794" height="1123" margin="38">   (or margin-left, -top, -right, -bottom)
//       <band type="PageHeader" height="30"> ... </band>
//       <band type="ReportTitle" height="60"> ... </band>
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
#include "text/resource_policy.h"

namespace pagivo {

PAGIVO_EXCEPTION(EnzoTemplateError, EhtException)

enum TnzoBandType { btReportTitle, btPageHeader, btMasterData, btPageFooter, btReportSummary };
htString BandTypeName(TnzoBandType t);

struct TnzoBand {
  TnzoBandType BandType = btMasterData;
  long double Height = 0;
  bool Stretch = false;
  htString DataSetName;
  std::vector<TnzoView*> Objects;  // owned by the template
  int Line = 0;
};

struct TnzoReportPage {
  long double Width = 794, Height = 1123;  // A4
  long double LeftMargin = 38, TopMargin = 38, RightMargin = 38, BottomMargin = 38;
  std::vector<TnzoBand> Bands;
};

struct TnzoDataSetDef {
  htString Name;
  std::string Type;      // "csv" or "sqlite"
  std::string File;      // CSV file, SQLite database, or SQLite script (ScriptFile set)
  bool ScriptFile = false;
  std::string Query;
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
  // data set name to another file. Raises EnzoDataError naming the data set and file.
  void OpenDataSets(const std::map<std::string, std::string>& Overrides = {});
  TnzoTableDataSet* DataSet(const htString& Name) const;

  TnzoReport& Report() { return *FReport; }
  std::vector<TnzoReportPage> Pages;
  std::vector<TnzoDataSetDef> DataSetDefs;
  htString Title;
  std::string FileName;
  // Every object of the template, in the order they were read.
  const std::vector<std::unique_ptr<TnzoComponent>>& Objects() const { return FObjects; }
  void AddObject(std::unique_ptr<TnzoComponent> c) { FObjects.push_back(std::move(c)); }

 private:
  void Parse(const std::string& Xml);
  TResourcePolicy FPolicy;
  std::unique_ptr<TnzoReport> FReport;
  std::vector<std::unique_ptr<TnzoComponent>> FObjects;
  std::vector<std::unique_ptr<TnzoTableDataSet>> FDataSets;
  bool FOpened = false;
};

}  // namespace pagivo
