#include "report_engine/report_template.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <set>

#include "common/strings.h"
#include "host/base64.h"
#include "report_engine/registries.h"
#include "report_engine/text_view.h"

namespace pagivo {

htString BandTypeName(TnzoBandType t) {
  switch (t) {
    case btReportTitle: return u"ReportTitle";
    case btPageHeader: return u"PageHeader";
    case btMasterData: return u"MasterData";
    case btPageFooter: return u"PageFooter";
    case btReportSummary: return u"ReportSummary";
  }
  return htString();
}

TnzoReportTemplate::TnzoReportTemplate() : FReport(std::make_unique<TnzoReport>()) {}

TnzoReportTemplate::~TnzoReportTemplate() {
  FObjects.clear();  // before the report they belong to
}

namespace {

class TReader {
 public:
  TReader(TnzoReportTemplate& t, const std::string& xml) : T(t), Xml(xml) {
    Folder = t.FileName.empty() ? std::string() : ExtractFilePath(ExpandFileName(t.FileName));
  }

  int LineOf(ptrdiff_t offset) const {
    if (offset < 0) return 1;
    const size_t end = std::min(Xml.size(), size_t(offset));
    return 1 + int(std::count(Xml.begin(), Xml.begin() + ptrdiff_t(end), '\n'));
  }
  int LineOf(const pugi::xml_node& n) const { return LineOf(n.offset_debug()); }

  [[noreturn]] void Fail(int line, const std::string& why) const {
    const std::string name = T.FileName.empty() ? std::string("template") : T.FileName;
    throw EnzoTemplateError(Utf8ToHt(name + ":" + std::to_string(line) + ": " + why));
  }

  std::string Path(const std::string& name) const {
    if (name.empty() || name[0] == '/' || Folder.empty()) return name;
    return Folder + name;
  }

  // The limits are whole numbers: 30000, not 3e+04.
  static std::string Limit(long double v) { return std::to_string(static_cast<int64_t>(v)); }

  long double Number(const pugi::xml_node& n, const char* attr, long double def, long double lo,
                     long double hi) const {
    pugi::xml_attribute a = n.attribute(attr);
    if (!a) return def;
    double d;
    if (!TryStrToFloat(htTrim(Utf8ToHt(a.value())), d) || !std::isfinite(d) || d < lo || d > hi)
      Fail(LineOf(n), std::string("attribute '") + attr + "' needs a number from " +
                          Limit(lo) + " to " + Limit(hi) + ", not '" + a.value() + "'");
    return d;
  }

  void Only(const pugi::xml_node& n, std::initializer_list<const char*> allowed) const {
    for (pugi::xml_attribute a : n.attributes()) {
      bool ok = false;
      for (const char* k : allowed) ok = ok || std::string(a.name()) == k;
      if (!ok)
        Fail(LineOf(n), std::string("unknown attribute '") + a.name() + "' of <" + n.name() + ">");
    }
  }

  void Read() {
    pugi::xml_document doc;
    pugi::xml_parse_result r = doc.load_buffer(Xml.data(), Xml.size(),
                                               pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) Fail(LineOf(r.offset), std::string("XML error: ") + r.description());
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "report")
      Fail(LineOf(root), std::string("the root element must be <report>, not <") + root.name() + ">");
    Only(root, {"title"});
    T.Title = Utf8ToHt(root.attribute("title").value());
    std::set<htString> names;
    for (pugi::xml_node n : root.children()) {
      if (n.type() != pugi::node_element) continue;
      const std::string tag = n.name();
      if (tag == "dataset") DataSet(n, names);
      else if (tag == "page") Page(n);
      else Fail(LineOf(n), "unknown element <" + tag + "> in <report>");
    }
    if (T.Pages.empty()) Fail(LineOf(root), "the report has no <page>");
  }

  void DataSet(const pugi::xml_node& n, std::set<htString>& names) {
    Only(n, {"name", "type", "file", "database", "script", "query"});
    TnzoDataSetDef d;
    d.Line = LineOf(n);
    d.Name = htTrim(Utf8ToHt(n.attribute("name").value()));
    if (d.Name.empty()) Fail(d.Line, "a <dataset> needs a name");
    if (!names.insert(htUpperCase(d.Name)).second)
      Fail(d.Line, "data set '" + HtToUtf8(d.Name) + "' is defined twice");
    d.Type = n.attribute("type").value();
    if (d.Type == "csv") {
      d.File = n.attribute("file").value();
      if (d.File.empty()) Fail(d.Line, "a CSV data set needs a file");
    } else if (d.Type == "sqlite") {
      const std::string db = n.attribute("database").value(), script = n.attribute("script").value();
      if (db.empty() == script.empty())
        Fail(d.Line, "an SQLite data set needs either a database or a script");
      d.File = db.empty() ? script : db;
      d.ScriptFile = !script.empty();
      d.Query = n.attribute("query").value();
      if (d.Query.empty()) Fail(d.Line, "an SQLite data set needs a query");
    } else {
      Fail(d.Line, "data set type must be csv or sqlite, not '" + d.Type + "'");
    }
    d.File = Path(d.File);
    T.DataSetDefs.push_back(d);
  }

  void Page(const pugi::xml_node& n) {
    Only(n, {"width", "height", "margin", "margin-left", "margin-top", "margin-right",
             "margin-bottom"});
    TnzoReportPage p;
    p.Width = Number(n, "width", p.Width, 16, 30000);
    p.Height = Number(n, "height", p.Height, 16, 30000);
    const long double m = Number(n, "margin", 38, 0, 10000);
    p.LeftMargin = Number(n, "margin-left", m, 0, 10000);
    p.TopMargin = Number(n, "margin-top", m, 0, 10000);
    p.RightMargin = Number(n, "margin-right", m, 0, 10000);
    p.BottomMargin = Number(n, "margin-bottom", m, 0, 10000);
    if (p.LeftMargin + p.RightMargin >= p.Width || p.TopMargin + p.BottomMargin >= p.Height)
      Fail(LineOf(n), "the margins leave no room on the page");
    for (pugi::xml_node b : n.children()) {
      if (b.type() != pugi::node_element) continue;
      if (std::string(b.name()) != "band")
        Fail(LineOf(b), std::string("unknown element <") + b.name() + "> in <page>");
      p.Bands.push_back(Band(b));
    }
    T.Pages.push_back(std::move(p));
  }

  TnzoBand Band(const pugi::xml_node& n) {
    Only(n, {"type", "height", "stretch", "dataset"});
    TnzoBand b;
    b.Line = LineOf(n);
    const std::string type = n.attribute("type").value();
    static const std::pair<const char*, TnzoBandType> kTypes[] = {
        {"ReportTitle", btReportTitle}, {"PageHeader", btPageHeader}, {"MasterData", btMasterData},
        {"PageFooter", btPageFooter},   {"ReportSummary", btReportSummary}};
    bool found = false;
    for (auto& [name, t] : kTypes)
      if (type == name) {
        b.BandType = t;
        found = true;
      }
    if (!found)
      Fail(b.Line, "band type must be ReportTitle, PageHeader, MasterData, PageFooter or "
                   "ReportSummary, not '" + type + "'");
    b.Height = Number(n, "height", 0, 0, 30000);
    const std::string st = n.attribute("stretch").value();
    if (!st.empty() && st != "true" && st != "false")
      Fail(b.Line, "attribute 'stretch' needs true or false, not '" + st + "'");
    b.Stretch = st == "true";
    b.DataSetName = Utf8ToHt(n.attribute("dataset").value());
    if (b.BandType == btMasterData) {
      if (b.DataSetName.empty()) Fail(b.Line, "a MasterData band needs a dataset");
      if (!HasDataSet(b.DataSetName))
        Fail(b.Line, "unknown data set '" + HtToUtf8(b.DataSetName) + "'");
    } else if (!b.DataSetName.empty()) {
      Fail(b.Line, "only MasterData bands take a dataset");
    }
    for (pugi::xml_node o : n.children()) {
      if (o.type() != pugi::node_element) continue;
      if (std::string(o.name()) != "object")
        Fail(LineOf(o), std::string("unknown element <") + o.name() + "> in <band>");
      b.Objects.push_back(Object(o));
    }
    return b;
  }

  bool HasDataSet(const htString& name) const {
    for (auto& d : T.DataSetDefs)
      if (htSameText(d.Name, name)) return true;
    return false;
  }

  TnzoView* Object(const pugi::xml_node& n) {
    const int line = LineOf(n);
    const htString cls = Utf8ToHt(n.attribute("class").value());
    if (cls.empty()) Fail(line, "an <object> needs a class");
    std::unique_ptr<TnzoComponent> c = nzoObjects().Create(cls, &T.Report());
    if (!c) Fail(line, "unknown object class '" + HtToUtf8(cls) + "'");
    auto* v = dynamic_cast<TnzoView*>(c.get());
    if (!v) Fail(line, "class '" + HtToUtf8(cls) + "' is no report view");
    v->ComponentState().Include(csLoading);
    v->ComponentState().Include(csReading);
    htString name = Utf8ToHt(n.attribute("name").value());
    if (name.empty()) name = cls + IntToStr(int64_t(T.Objects().size()) + 1);
    v->SetName(name);
    try {
      for (pugi::xml_attribute a : n.attributes()) {
        const std::string an = a.name();
        if (an == "class" || an == "name") continue;
        if (!v->SetProperty(Utf8ToHt(an), Utf8ToHt(a.value())))
          Fail(line, "class '" + HtToUtf8(cls) + "' has no property '" + an + "'");
      }
      if (!v->DataSetName.empty() && !HasDataSet(v->DataSetName))
        Fail(line, "unknown data set '" + HtToUtf8(v->DataSetName) + "'");
      if (v->Width < 0 || v->Height < 0 || v->Width > 30000 || v->Height > 30000)
        Fail(line, "an object's width and height must lie between 0 and 30000");
      TnzoStoredProperties stored;
      bool hasContent = false;
      htString text;
      for (pugi::xml_node ch : n.children()) {
        if (ch.type() == pugi::node_pcdata || ch.type() == pugi::node_cdata) {
          text += Utf8ToHt(ch.value());
          continue;
        }
        if (ch.type() != pugi::node_element) continue;
        const std::string tag = ch.name();
        if (tag == "html") {
          Only(ch, {"src"});
          const std::string src = ch.attribute("src").value();
          htString html;
          std::string file = T.FileName;
          if (!src.empty()) {
            file = Path(src);
            std::string bytes;
            std::string why;
            if (!T.Policy().ReadFile(file, bytes, why))
              Fail(LineOf(ch), "cannot read HTML file '" + file + "'" +
                                   (why.empty() ? std::string() : " (" + why + ")"));
            html = Utf8ToHt(bytes);
          } else {
            html = Utf8ToHt(ch.child_value());
          }
          if (!v->SetContent(html, Utf8ToHt(file.empty() ? file : ExpandFileName(file))))
            Fail(LineOf(ch), "class '" + HtToUtf8(cls) + "' takes no HTML");
          hasContent = true;
        } else if (tag == "property") {
          Only(ch, {"name", "encoding"});
          const htString pn = Utf8ToHt(ch.attribute("name").value());
          const std::string enc = ch.attribute("encoding").value();
          if (pn.empty()) Fail(LineOf(ch), "a <property> needs a name");
          if (enc == "base64") {
            std::string bytes;
            if (!nzBase64Decode(std::string_view(ch.child_value()), bytes)) {
              // Line breaks and spaces inside the text are allowed.
              bytes = nzBase64Decode(std::string_view(ch.child_value()));
            }
            stored.Binary[pn] = bytes;
          } else if (enc.empty()) {
            stored.Text[pn] = Utf8ToHt(ch.child_value());
          } else {
            Fail(LineOf(ch), "property encoding must be base64, not '" + enc + "'");
          }
          stored.Order.push_back(pn);
        } else {
          Fail(LineOf(ch), "unknown element <" + tag + "> in <object>");
        }
      }
      if (!htTrim(text).empty()) {
        if (hasContent || !v->SetContent(text, Utf8ToHt(T.FileName)))
          Fail(line, "unexpected text inside <object>");
      }
      if (!stored.Order.empty()) {
        TnzoPropertyReader r(stored);
        v->DefineProperties(r);
      }
      v->SetFileAccess(T.Policy(), Utf8ToHt(T.FileName.empty() ? T.FileName
                                                               : ExpandFileName(T.FileName)));
      v->Loaded();
    } catch (const EnzoTemplateError&) {
      throw;
    } catch (const Exception& e) {
      Fail(line, HtToUtf8(e.Message()));
    }
    T.AddObject(std::move(c));
    return v;
  }

  TnzoReportTemplate& T;
  const std::string& Xml;
  std::string Folder;
};

}  // namespace

void TnzoReportTemplate::Parse(const std::string& Xml) {
  TReader r(*this, Xml);
  r.Read();
}

std::unique_ptr<TnzoReportTemplate> TnzoReportTemplate::LoadFromString(
    const std::string& Xml, const std::string& FileName, const TResourcePolicy& Roots) {
  auto t = std::make_unique<TnzoReportTemplate>();
  t->FileName = FileName;
  t->FPolicy = Roots;
  if (!FileName.empty()) t->FPolicy.SetDocumentFolder(ExtractFilePath(ExpandFileName(FileName)));
  t->Parse(Xml);
  return t;
}

std::unique_ptr<TnzoReportTemplate> TnzoReportTemplate::LoadFromFile(
    const std::string& FileName, const TResourcePolicy& Roots) {
  std::string xml;
  std::string why;
  if (!TResourcePolicy::ReadNamedFile(FileName, xml, why))
    throw EnzoTemplateError(Utf8ToHt("Cannot read report template '" + FileName + "'" +
                                     (why.empty() ? std::string() : " (" + why + ")")));
  return LoadFromString(xml, FileName, Roots);
}

TnzoTableDataSet* TnzoReportTemplate::DataSet(const htString& Name) const {
  for (auto& d : FDataSets)
    if (htSameText(d->Name, Name)) return d.get();
  return nullptr;
}

void TnzoReportTemplate::OpenDataSets(const std::map<std::string, std::string>& Overrides) {
  if (FOpened) return;
  for (auto& [name, file] : Overrides) {
    bool known = false;
    for (auto& d : DataSetDefs) known = known || htSameText(d.Name, Utf8ToHt(name));
    if (!known) throw EnzoDataError(Utf8ToHt("The template has no data set '" + name + "'"));
  }
  std::vector<std::unique_ptr<TnzoTableDataSet>> opened;
  for (const TnzoDataSetDef& d : DataSetDefs) {
    std::string file = d.File;
    bool script = d.ScriptFile;
    for (auto& [name, f] : Overrides)
      if (htSameText(Utf8ToHt(name), d.Name)) {
        file = f;
        // A replacement ending in .sql is a script, anything else a database.
        script = ExtractFileExt(f) == ".sql";
      }
    std::unique_ptr<TnzoTableDataSet> ds;
    try {
      // A file given on the command line is the caller's own choice; the template's files
      // are read through its policy.
      const TResourcePolicy* policy = file == d.File ? &FPolicy : nullptr;
      if (d.Type == "csv") ds = LoadCsvDataSet(file, policy);
      else if (script) ds = LoadSqliteScriptDataSet(file, d.Query, policy);
      else ds = LoadSqliteDataSet(file, d.Query, policy);
    } catch (const EnzoDataError& e) {
      throw EnzoDataError(u"Data set '" + d.Name + u"': " + e.Message());
    }
    ds->Name = d.Name;
    opened.push_back(std::move(ds));
  }
  FDataSets = std::move(opened);
  FOpened = true;
  for (auto& ds : FDataSets) FReport->AddDataSet(ds.get());
  // Bind the objects to their data sets.
  for (auto& c : FObjects)
    if (auto* v = dynamic_cast<TnzoView*>(c.get()); v && !v->DataSetName.empty())
      v->DataSet = DataSet(v->DataSetName);
}

}  // namespace pagivo
