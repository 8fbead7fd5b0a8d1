/*
 * Reads a report template from XML and later opens the data sets it defines. TReader walks the
 * document once in order and fills the template's definitions, pages, bands and objects, failing
 * with file and line at the first mistake; because names are looked up as they are met, a data set
 * must stand before the pages that use it. Sections then groups each page's bands, and CheckTotals
 * tests the totals once all bands are known. OpenDataSets is a separate, later step that loads the
 * data, binds the objects to it and checks the key fields of detail bands.
 */
#include "report_engine/report_template.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <set>

#include "common/strings.h"
#include "host/base64.h"
#include "host/bracket.h"
#include "report_engine/pg_dataset.h"
#include "report_engine/report_calc.h"
#include "text/codepages.h"
#include "report_engine/registries.h"
#include "report_engine/text_view.h"

namespace pagivo {

namespace {

// The names are the values of a band's type attribute, matched exactly. BandTypeName reads the
// same table backwards, for messages and for the names of unnamed bands.
const std::pair<const char*, TnzoBandType> kBandTypes[] = {
    {"ReportTitle", btReportTitle},     {"PageHeader", btPageHeader},
    {"ColumnHeader", btColumnHeader},   {"GroupHeader", btGroupHeader},
    {"MasterData", btMasterData},       {"DetailData", btDetailData},
    {"GroupFooter", btGroupFooter},     {"ColumnFooter", btColumnFooter},
    {"ReportSummary", btReportSummary}, {"PageFooter", btPageFooter},
    {"NoData", btNoData}};

bool IsDataBand(TnzoBandType t) { return t == btMasterData || t == btDetailData; }

}  // namespace

htString BandTypeName(TnzoBandType t) {
  for (auto& [name, type] : kBandTypes)
    if (type == t) return Utf8ToHt(name);
  return htString();
}

TnzoReportTemplate::TnzoReportTemplate() : FReport(std::make_unique<TnzoReport>()) {}

TnzoReportTemplate::~TnzoReportTemplate() {
  // The objects were created with the report as their owner, so they have to go while it still
  // exists.
  FObjects.clear();  // before the report they belong to
}

namespace {

// Lives for one Parse call: it keeps references to the template and the XML text. Band names and
// the per-type counters are members, so they cover the whole template and not just a page.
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
    // Relative names are taken from the template's folder. Absolute names, empty names and names
    // in a template without a file stay as they are.
    if (name.empty() || name[0] == '/' || Folder.empty()) return name;
    return Folder + name;
  }

  // The limits are whole numbers: 30000, not 3e+04.
  static std::string Limit(long double v) { return std::to_string(static_cast<int64_t>(v)); }

  long double Number(const pugi::xml_node& n, const char* attr, long double def, long double lo,
                     long double hi) const {
    // A missing attribute returns the default without a range check. A present one must be a
    // finite number within lo and hi, both included; an empty value is an error and not the
    // default.
    pugi::xml_attribute a = n.attribute(attr);
    if (!a) return def;
    double d;
    if (!TryStrToFloat(htTrim(Utf8ToHt(a.value())), d) || !std::isfinite(d) || d < lo || d > hi)
      Fail(LineOf(n), std::string("attribute '") + attr + "' needs a number from " +
                          Limit(lo) + " to " + Limit(hi) + ", not '" + a.value() + "'");
    return d;
  }

  // Rejecting attributes that are not listed turns a misspelled name into an error with its line,
  // where it would otherwise be ignored in silence. The comparison is case-sensitive.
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
    // With this flag, text of nothing but spaces is kept only when it is an element's sole
    // content. Blank lines between elements, or before a CDATA section, therefore make no nodes.
    pugi::xml_parse_result r = doc.load_buffer(Xml.data(), Xml.size(),
                                               pugi::parse_default | pugi::parse_ws_pcdata_single);
    if (!r) Fail(LineOf(r.offset), std::string("XML error: ") + r.description());
    pugi::xml_node root = doc.document_element();
    if (std::string(root.name()) != "report")
      Fail(LineOf(root), std::string("the root element must be <report>, not <") + root.name() + ">");
    Only(root, {"title", "author", "subject", "locale"});
    T.Title = Utf8ToHt(root.attribute("title").value());
    T.Author = Utf8ToHt(root.attribute("author").value());
    T.Subject = Utf8ToHt(root.attribute("subject").value());
    T.Locale = root.attribute("locale").value();
    // The locale is resolved here only to have a bad name reported with its line; the result is
    // dropped and the template keeps the name.
    if (!T.Locale.empty()) {
      try {
        TnzoFormatSettings::FromLocale(T.Locale);
      } catch (const EConvertError& e) {
        Fail(LineOf(root), "attribute 'locale': " + HtToUtf8(e.Message()));
      }
    }
    std::set<htString> names, vars;
    // Elements are handled in document order, and DataSet, Band and Object look only at what has
    // been read so far. names and vars hold upper-cased names to find duplicates that differ in
    // case.
    for (pugi::xml_node n : root.children()) {
      if (n.type() != pugi::node_element) continue;
      const std::string tag = n.name();
      if (tag == "dataset") DataSet(n, names);
      else if (tag == "page") Page(n);
      else if (tag == "variable") Variable(n, vars);
      else if (tag == "parameter") Parameter(n);
      else if (tag == "script") Script(n);
      else Fail(LineOf(n), "unknown element <" + tag + "> in <report>");
    }
    if (T.Pages.empty()) Fail(LineOf(root), "the report has no <page>");
    // A total may name a band on a later page, so this waits until every page is read.
    CheckTotals();
  }

  static bool IsIdentifier(const htString& n) {
    if (n.empty() || !(IsAlpha(n[0]) || n[0] == '_')) return false;
    for (htChar c : n)
      if (!(IsAlpha(c) || IsDigit(c) || c == '_')) return false;
    return true;
  }

  // Lua code as the element's text (CDATA); report_engine/report_script.h runs it.
  void Script(const pugi::xml_node& n) {
    Only(n, {"name"});
    TnzoScriptSource s;
    // Unnamed scripts are called "script", then "script2", "script3" and so on by their position
    // among all scripts: an unnamed one after a single named one becomes "script2".
    s.Name = n.attribute("name") ? n.attribute("name").value()
                                 : "script" + (T.Scripts.empty() ? std::string() : std::to_string(T.Scripts.size() + 1));
    // The name is the chunk name in Lua's messages, by which the script's error report finds the
    // source and its template line, so two scripts must not share one.
    for (auto& o : T.Scripts)
      if (o.Name == s.Name) Fail(LineOf(n), "script '" + s.Name + "' is defined twice");
    s.Code = n.text().get();
    s.Where = (T.FileName.empty() ? std::string("template") : T.FileName) + ":";
    // The code starts on the line of its text node (after "<script>" or "<![CDATA[").
    s.FirstLine = LineOf(n);
    if (pugi::xml_node t = n.first_child()) s.FirstLine = LineOf(t);
    T.Scripts.push_back(s);
  }

  void Variable(const pugi::xml_node& n, std::set<htString>& vars) {
    Only(n, {"name", "expression"});
    TnzoVariableDef v;
    v.Line = LineOf(n);
    v.Name = htTrim(Utf8ToHt(n.attribute("name").value()));
    v.Expression = Utf8ToHt(n.attribute("expression").value());
    if (!IsIdentifier(v.Name)) Fail(v.Line, "a <variable> needs a name of letters, digits and _");
    static const char16_t* const kBuiltIn[] = {u"Date", u"Time", u"Page", u"TotalPages", u"Line",
                                               u"true", u"false", u"null", u"and", u"or",
                                               u"not", u"div", u"mod"};
    // These names have a meaning of their own in expressions, so a variable may not take one, in
    // any letter case.
    for (const char16_t* b : kBuiltIn)
      if (htSameText(v.Name, b)) Fail(v.Line, "variable '" + HtToUtf8(v.Name) + "' hides a built-in name");
    if (htTrim(v.Expression).empty()) Fail(v.Line, "variable '" + HtToUtf8(v.Name) + "' needs an expression");
    if (!vars.insert(htUpperCase(v.Name)).second)
      Fail(v.Line, "variable '" + HtToUtf8(v.Name) + "' is defined twice");
    T.Variables.push_back(v);
  }

  void Parameter(const pugi::xml_node& n) {
    Only(n, {"name", "default"});
    TnzoParameterDef p;
    p.Line = LineOf(n);
    p.Name = htTrim(Utf8ToHt(n.attribute("name").value()));
    if (!IsIdentifier(p.Name)) Fail(p.Line, "a <parameter> needs a name of letters, digits and _");
    for (auto& q : T.Parameters)
      if (htSameText(q.Name, p.Name)) Fail(p.Line, "parameter '" + HtToUtf8(p.Name) + "' is defined twice");
    // Keeps default="" apart from no default at all: the first gives SQL an empty value, while the
    // second leaves the parameter unknown unless the caller supplies it.
    p.HasDefault = bool(n.attribute("default"));
    p.Default = Utf8ToHt(n.attribute("default").value());
    T.Parameters.push_back(p);
  }

  void DataSet(const pugi::xml_node& n, std::set<htString>& names) {
    Only(n, {"name", "type", "file", "database", "script", "query", "delimiter", "quote", "header",
             "encoding", "path", "connection", "field"});
    TnzoDataSetDef d;
    d.Line = LineOf(n);
    d.Name = htTrim(Utf8ToHt(n.attribute("name").value()));
    if (d.Name.empty()) Fail(d.Line, "a <dataset> needs a name");
    if (!names.insert(htUpperCase(d.Name)).second)
      Fail(d.Line, "data set '" + HtToUtf8(d.Name) + "' is defined twice");
    d.Type = n.attribute("type").value();
    // Attributes of another data set type are errors, so that an option without effect doesn't go
    // unnoticed. The tests after the type branches do the same for field and connection.
    if (d.Type != "csv")
      for (const char* a : {"delimiter", "quote", "header", "encoding"})
        if (n.attribute(a)) Fail(d.Line, std::string("attribute '") + a + "' is for CSV data sets");
    if (d.Type != "json" && n.attribute("path"))
      Fail(d.Line, "attribute 'path' is for JSON data sets");
    if (d.Type == "csv") {
      d.File = n.attribute("file").value();
      if (d.File.empty()) Fail(d.Line, "a CSV data set needs a file");
      CsvOptions(n, d);
    } else if (d.Type == "json") {
      d.File = n.attribute("file").value();
      const htString field = htTrim(Utf8ToHt(n.attribute("field").value()));
      // The two tests are equal both when neither is given and when both are, so this one
      // comparison rejects either mistake.
      if (d.File.empty() == field.empty())
        Fail(d.Line, "a JSON data set needs a file or a field (DATASET.FIELD), one of them");
      if (!field.empty()) {
        // Splits at the first dot and drops one pair of double quotes around the field:
        // orders."line items" gives the set orders and the field line items, and a.b.c gives the
        // set a and the field b.c.
        const size_t dot = field.find(u'.');
        if (dot == htString::npos || dot == 0 || dot + 1 == field.size())
          Fail(d.Line, "attribute 'field' needs DATASET.FIELD, not '" + HtToUtf8(field) + "'");
        d.FieldSet = htTrim(field.substr(0, dot));
        d.Field = htTrim(field.substr(dot + 1));
        if (d.Field.size() >= 2 && d.Field.front() == u'"' && d.Field.back() == u'"')
          d.Field = d.Field.substr(1, d.Field.size() - 2);
        // The set's own name is already in names at this point, so reading from itself needs its
        // own test. Demanding an earlier set rules out cycles and lets OpenDataSets fill such sets
        // in template order.
        if (!names.count(htUpperCase(d.FieldSet)) || htSameText(d.FieldSet, d.Name))
          Fail(d.Line, "attribute 'field' names data set '" + HtToUtf8(d.FieldSet) +
                           "', which is not defined before it");
      }
      d.JsonPath = n.attribute("path").value();
    } else if (d.Type == "sqlite") {
      const std::string db = n.attribute("database").value(), script = n.attribute("script").value();
      if (!db.empty() && !script.empty())
        Fail(d.Line, "an SQLite data set takes a database or a script, not both");
      d.File = db.empty() ? script : db;
      // Records which of the two attributes File came from. Both may be missing; the query then
      // runs over the other data sets alone.
      d.ScriptFile = !script.empty();
      d.Query = n.attribute("query").value();
      if (d.Query.empty()) Fail(d.Line, "an SQLite data set needs a query");
    } else if (d.Type == "postgresql") {
      for (const char* a : {"file", "database", "script"})
        if (n.attribute(a)) Fail(d.Line, std::string("attribute '") + a + "' is not for PostgreSQL data sets");
      d.Connection = n.attribute("connection").value();
      // The connection text is checked while reading, so that a mistake is reported with its
      // template line before any data set is opened.
      try {
        CheckPostgresConnection(d.Connection);
      } catch (const EnzoDataError& e) {
        Fail(d.Line, "data set '" + HtToUtf8(d.Name) + "': " + HtToUtf8(e.Message()));
      }
      d.Query = n.attribute("query").value();
      if (d.Query.empty()) Fail(d.Line, "a PostgreSQL data set needs a query");
    } else {
      Fail(d.Line, "data set type must be csv, json, sqlite or postgresql, not '" + d.Type + "'");
    }
    if (d.Type != "json" && n.attribute("field"))
      Fail(d.Line, "attribute 'field' is for JSON data sets");
    if (d.Type != "postgresql" && n.attribute("connection"))
      Fail(d.Line, "attribute 'connection' is for PostgreSQL data sets");
    if (!d.File.empty()) d.File = Path(d.File);
    T.DataSetDefs.push_back(d);
  }

  void CsvOptions(const pugi::xml_node& n, TnzoDataSetDef& d) {
    // Reads an attribute of one ASCII character. A tab can be written as the word tab, as \t or as
    // the character itself. Where nothing is allowed, an empty value gives 0, which stands for no
    // character.
    auto OneChar = [&](const char* attr, char def, bool allowNone) -> char {
      pugi::xml_attribute a = n.attribute(attr);
      if (!a) return def;
      const std::string v = a.value();
      if (v == "tab" || v == "\\t" || v == "\t") return '\t';
      if (v.empty() && allowNone) return 0;
      if (v.size() != 1 || (unsigned char)v[0] >= 128 || v[0] == '\n' || v[0] == '\r')
        Fail(d.Line, std::string("attribute '") + attr + "' needs one character" +
                         (allowNone ? " (or nothing)" : "") + ", not '" + v + "'");
      return v[0];
    };
    d.Csv.Delimiter = OneChar("delimiter", ',', false);
    d.Csv.Quote = OneChar("quote", '"', true);
    // A quote of 0 means quoting is off, and there is nothing to compare.
    if (d.Csv.Quote && d.Csv.Quote == d.Csv.Delimiter)
      Fail(d.Line, "the quote and the delimiter must differ");
    const std::string h = n.attribute("header").value();
    if (!h.empty() && h != "true" && h != "false")
      Fail(d.Line, "attribute 'header' needs true or false, not '" + h + "'");
    // A header row is the default: only an explicit false turns it off.
    d.Csv.Header = h != "false";
    if (pugi::xml_attribute e = n.attribute("encoding")) {
      const htString v = htTrim(Utf8ToHt(e.value()));
      // A charset name ("windows-1252", "iso-8859-2", "shift_jis") or a code page number the
      // project has a name for.
      int cp = -1;
      if (TryStrToInt(v, cp)) {
        bool known = cp == 1200 || cp == 1201 || cp == 65001;
        // A bare number is accepted if one of the prefixes makes a charset name that maps back to
        // the same number: 1252 is tried as windows-1252 first. A number that no prefix confirms
        // becomes -1 and is refused below.
        for (const char16_t* pre : {u"windows-", u"cp", u"ibm", u"x-cp"})
          known = known || StrToCodePage(pre + IntToStr(cp)) == cp;
        if (!known) cp = -1;
      } else {
        cp = StrToCodePage(v);
      }
      if (cp <= 0) Fail(d.Line, "unknown encoding '" + std::string(e.value()) + "'");
      d.Csv.CodePage = cp;
    }
  }

  void Page(const pugi::xml_node& n) {
    Only(n, {"width", "height", "margin", "margin-left", "margin-top", "margin-right",
             "margin-bottom"});
    TnzoReportPage p;
    p.Width = Number(n, "width", p.Width, 16, 30000);
    p.Height = Number(n, "height", p.Height, 16, 30000);
    // The common margin serves as the default of each side: margin="50" with margin-left="20"
    // gives 20 on the left and 50 on the other three.
    const long double m = Number(n, "margin", 38, 0, 10000);
    p.LeftMargin = Number(n, "margin-left", m, 0, 10000);
    p.TopMargin = Number(n, "margin-top", m, 0, 10000);
    p.RightMargin = Number(n, "margin-right", m, 0, 10000);
    p.BottomMargin = Number(n, "margin-bottom", m, 0, 10000);
    // The margins must leave some width and height over; a sum equal to the page size is refused
    // as well.
    if (p.LeftMargin + p.RightMargin >= p.Width || p.TopMargin + p.BottomMargin >= p.Height)
      Fail(LineOf(n), "the margins leave no room on the page");
    for (pugi::xml_node b : n.children()) {
      if (b.type() != pugi::node_element) continue;
      if (std::string(b.name()) != "band")
        Fail(LineOf(b), std::string("unknown element <") + b.name() + "> in <page>");
      p.Bands.push_back(Band(b));
    }
    // Sections stores bands by their index in p.Bands, so it runs after the last band is added and
    // the order must not change later.
    Sections(p);
    T.Pages.push_back(std::move(p));
  }

  // Groups the page's data bands into sections: what stands before a MasterData band (column
  // headers, group headers, no-data bands) belongs to it, and so do the detail bands, group
  // footers, column footers and no-data bands after it.
  void Sections(TnzoReportPage& p) {
    // Indexes of bands still waiting for a MasterData band: column headers, group headers and
    // no-data bands. cur is the section of the latest MasterData band, or -1 before the first.
    std::vector<int> ch, gh, nd;
    int cur = -1;
    auto Name = [&](int k) { return "band " + HtToUtf8(p.Bands[size_t(k)].Name); };
    for (int k = 0; k < int(p.Bands.size()); ++k) {
      TnzoBand& b = p.Bands[size_t(k)];
      // Taken anew for each band, because adding a section can move the others in memory.
      TnzoDataSection* s = cur >= 0 ? &p.Sections[size_t(cur)] : nullptr;
      switch (b.BandType) {
        case btColumnHeader: ch.push_back(k); break;
        case btGroupHeader: gh.push_back(k); break;
        case btNoData: nd.push_back(k); break;
        case btMasterData: {
          TnzoDataSection n;
          n.Master = k;
          n.ColumnHeaders = ch;
          n.Groups = gh;
          // GroupFooters runs parallel to Groups, with -1 for a group that has no footer yet.
          n.GroupFooters.assign(gh.size(), -1);
          n.NoData = nd;
          ch.clear(), gh.clear(), nd.clear();
          p.Sections.push_back(n);
          cur = int(p.Sections.size()) - 1;
          break;
        }
        case btDetailData: {
          // Waiting headers mean that a new section has begun whose MasterData band has not come
          // yet, so a detail band cannot be placed there.
          if (!s || !gh.empty() || !ch.empty())
            Fail(b.Line, Name(k) + ": a DetailData band must follow its MasterData band");
          // Without a master attribute the detail hangs on the section's MasterData band. A named
          // master must be that band or a detail already in the section, so links point upwards
          // only and cannot form a circle.
          if (b.Master.empty()) b.Master = p.Bands[size_t(s->Master)].Name;
          bool found = false;
          for (int m : s->Details) found = found || htSameText(p.Bands[size_t(m)].Name, b.Master);
          found = found || htSameText(p.Bands[size_t(s->Master)].Name, b.Master);
          if (!found)
            Fail(b.Line, Name(k) + ": no data band '" + HtToUtf8(b.Master) +
                             "' above it to be its master");
          s->Details.push_back(k);
          break;
        }
        case btGroupFooter: {
          if (!s || !gh.empty())
            Fail(b.Line, Name(k) + ": a GroupFooter band must follow the data band of its group");
          int g = -1;
          if (!b.Group.empty()) {
            for (size_t m = 0; m < s->Groups.size(); ++m)
              if (htSameText(p.Bands[size_t(s->Groups[m])].Name, b.Group)) g = int(m);
            if (g < 0)
              Fail(b.Line, Name(k) + ": no GroupHeader '" + HtToUtf8(b.Group) + "' for it");
          } else {
            // An unnamed footer closes the innermost group still open. With group headers at 0 and
            // 1, the master at 2 and footers at 3 and 4, footer 3 takes group 1 and footer 4 takes
            // group 0, so GroupFooters ends as 4, 3.
            for (int m = int(s->Groups.size()) - 1; m >= 0 && g < 0; --m)
              if (s->GroupFooters[size_t(m)] < 0) g = m;
            if (g < 0) Fail(b.Line, Name(k) + ": a GroupFooter band without a GroupHeader");
          }
          if (s->GroupFooters[size_t(g)] >= 0)
            Fail(b.Line, Name(k) + ": the group already has a footer");
          s->GroupFooters[size_t(g)] = k;
          break;
        }
        case btColumnFooter:
          if (!s || !gh.empty() || !ch.empty())
            Fail(b.Line, Name(k) + ": a ColumnFooter band must follow a data band");
          s->ColumnFooters.push_back(k);
          break;
        // Titles, page headers and footers and the summary belong to no section and are left where
        // they are.
        default: break;
      }
    }
    // No-data bands belong to the MasterData band after them, the last ones to the one before.
    if (!nd.empty() && cur >= 0 && ch.empty() && gh.empty()) {
      auto& s = p.Sections[size_t(cur)].NoData;
      s.insert(s.end(), nd.begin(), nd.end());
      nd.clear();
    }
    for (const std::vector<int>* left : {&ch, &gh, &nd})
      if (!left->empty())
        Fail(p.Bands[size_t(left->front())].Line,
             Name(left->front()) + ": no MasterData band follows it");
  }

  bool BoolAttr(const pugi::xml_node& n, const char* attr, int line) const {
    const std::string v = n.attribute(attr).value();
    if (!v.empty() && v != "true" && v != "false")
      Fail(line, std::string("attribute '") + attr + "' needs true or false, not '" + v + "'");
    // A missing or empty attribute counts as false.
    return v == "true";
  }

  TnzoBand Band(const pugi::xml_node& n) {
    Only(n, {"type", "name", "height", "stretch", "dataset", "visible", "Visible", "condition",
             "reprint", "newpage", "keeptogether", "group", "master", "filter", "keys"});
    TnzoBand b;
    b.Line = LineOf(n);
    const std::string type = n.attribute("type").value();
    bool found = false;
    for (auto& [name, t] : kBandTypes)
      if (type == name) {
        b.BandType = t;
        found = true;
      }
    if (!found) {
      std::string all;
      for (auto& [name, t] : kBandTypes) all += std::string(all.empty() ? "" : ", ") + name;
      Fail(b.Line, "unknown band type '" + type + "' (the types are " + all + ")");
    }
    b.Name = htTrim(Utf8ToHt(n.attribute("name").value()));
    // Unnamed bands are numbered per type over the whole template: MasterData1, MasterData2, and
    // so on. Named bands don't advance the count, so a band explicitly called MasterData1 can
    // clash with a generated name, which the next check reports.
    if (b.Name.empty()) b.Name = BandTypeName(b.BandType) + IntToStr(++FBandCount[b.BandType]);
    if (!IsIdentifier(b.Name)) Fail(b.Line, "a band name is letters, digits and _");
    if (!FBandNames.insert(htUpperCase(b.Name)).second)
      Fail(b.Line, "band name '" + HtToUtf8(b.Name) + "' is used twice");
    const std::string where = "band " + HtToUtf8(b.Name) + ": ";
    b.Height = Number(n, "height", 0, 0, 30000);
    b.Stretch = BoolAttr(n, "stretch", b.Line);
    b.Visible = Utf8ToHt(n.attribute("visible") ? n.attribute("visible").value()
                                                : n.attribute("Visible").value());
    b.DataSetName = Utf8ToHt(n.attribute("dataset").value());
    // Refuses an attribute on a band type that would not use it, instead of dropping it in
    // silence.
    auto OnlyFor = [&](const char* attr, TnzoBandType t) {
      if (n.attribute(attr) && b.BandType != t)
        Fail(b.Line, where + "attribute '" + attr + "' is for " + HtToUtf8(BandTypeName(t)) +
                         " bands");
    };
    for (const char* a : {"condition", "reprint", "newpage", "keeptogether"}) OnlyFor(a, btGroupHeader);
    for (const char* a : {"master", "filter", "keys"}) OnlyFor(a, btDetailData);
    OnlyFor("group", btGroupFooter);
    if (IsDataBand(b.BandType)) {
      if (b.DataSetName.empty())
        Fail(b.Line, where + "a " + HtToUtf8(BandTypeName(b.BandType)) + " band needs a dataset");
      // Finds only data sets defined above this page in the template.
      if (!HasDataSet(b.DataSetName))
        Fail(b.Line, where + "unknown data set '" + HtToUtf8(b.DataSetName) + "'");
    } else if (!b.DataSetName.empty()) {
      Fail(b.Line, where + "only MasterData and DetailData bands take a dataset");
    }
    if (b.BandType == btGroupHeader) {
      b.Condition = Utf8ToHt(n.attribute("condition").value());
      if (htTrim(b.Condition).empty()) Fail(b.Line, where + "a GroupHeader band needs a condition");
      b.Reprint = BoolAttr(n, "reprint", b.Line);
      b.NewPage = BoolAttr(n, "newpage", b.Line);
      b.KeepTogether = BoolAttr(n, "keeptogether", b.Line);
    }
    b.Group = htTrim(Utf8ToHt(n.attribute("group").value()));
    if (b.BandType == btDetailData) {
      // May stay empty here; Sections fills in the MasterData band or checks the given name.
      b.Master = htTrim(Utf8ToHt(n.attribute("master").value()));
      b.Filter = Utf8ToHt(n.attribute("filter").value());
      const htString keys = Utf8ToHt(n.attribute("keys").value());
      if (!htTrim(keys).empty()) {
        size_t p = 0;
        // Splits the pairs at commas or semicolons: "OrderID=ID; Line=No" gives OrderID to ID and
        // Line to No, detail field first. The loop also runs when p equals the length, so a
        // trailing separator yields an empty pair and is an error.
        while (p <= keys.size()) {
          size_t q = keys.find_first_of(u",;", p);
          const htString pair = htTrim(keys.substr(p, q == htString::npos ? htString::npos : q - p));
          const size_t eq = pair.find(u'=');
          if (eq == htString::npos || htTrim(pair.substr(0, eq)).empty() ||
              htTrim(pair.substr(eq + 1)).empty())
            Fail(b.Line, where + "attribute 'keys' needs DETAILFIELD=MASTERFIELD pairs, not '" +
                             HtToUtf8(keys) + "'");
          b.Keys.push_back({htTrim(pair.substr(0, eq)), htTrim(pair.substr(eq + 1))});
          if (q == htString::npos) break;
          p = q + 1;
        }
      }
      // A JSON set read from a field belongs to the record it was read from.
      bool fromField = false;
      for (const TnzoDataSetDef& d : T.DataSetDefs)
        fromField = fromField || (htSameText(d.Name, b.DataSetName) && !d.Field.empty());
      // Without a filter, keys or a field as its source, nothing would tie the detail rows to the
      // master's current record.
      if (htTrim(b.Filter).empty() && b.Keys.empty() && !fromField)
        Fail(b.Line, where + "a DetailData band needs a filter or keys linking it to its master");
    }
    for (pugi::xml_node o : n.children()) {
      if (o.type() != pugi::node_element) continue;
      if (std::string(o.name()) != "object")
        Fail(LineOf(o), std::string("unknown element <") + o.name() + "> in <band>");
      htString visible;
      std::vector<htString> exprs;
      // Objects, ObjectVisible, ObjectLines and ObjectExpressions are parallel: CheckTotals uses
      // one index for all four, so each object must add one entry to each.
      b.Objects.push_back(Object(o, visible, exprs));
      b.ObjectVisible.push_back(visible);
      b.ObjectLines.push_back(LineOf(o));
      b.ObjectExpressions.push_back(std::move(exprs));
    }
    return b;
  }

  // Every total names a data band and a reset that exist.
  void CheckTotals() {
    // Collects the names upper-cased from all pages first, since an expression on one page may
    // total a band of another.
    std::set<htString> dataBands, groups;
    for (auto& p : T.Pages)
      for (auto& b : p.Bands) {
        if (IsDataBand(b.BandType)) dataBands.insert(htUpperCase(b.Name));
        if (b.BandType == btGroupHeader) groups.insert(htUpperCase(b.Name));
      }
    auto IsBand = [&](const htString& n) { return dataBands.count(htUpperCase(n)) > 0; };
    auto Check = [&](const htString& text, int line, const std::string& where) {
      std::shared_ptr<const TnzoExpression> e;
      try {
        // The compiler is given the data band names through IsBand. The expression is compiled
        // only to list its totals and is then discarded.
        e = TnzoExpression::Compile(text, IsBand);
      } catch (const EnzoCalcError&) {
        return;  // reported where it is evaluated, with its page and object
      }
      for (auto& a : e->Aggregates()) {
        if (!a->Band.empty() && !IsBand(a->Band))
          Fail(line, where + "total " + HtToUtf8(a->Text) + " names no data band ('" +
                         HtToUtf8(a->Band) + "')");
        // An empty reset is accepted, as are the three fixed words in any letter case. Everything
        // else has to be the name of a GroupHeader band somewhere in the template.
        const htString r = htLowerCase(a->Reset);
        if (!r.empty() && r != u"report" && r != u"page" && r != u"group" &&
            !groups.count(htUpperCase(a->Reset)))
          Fail(line, where + "total " + HtToUtf8(a->Text) + ": reset '" + HtToUtf8(a->Reset) +
                         "' is none of report, page, group or a GroupHeader band");
      }
    };
    for (auto& v : T.Variables) Check(v.Expression, v.Line, "variable " + HtToUtf8(v.Name) + ": ");
    for (auto& p : T.Pages)
      for (auto& b : p.Bands) {
        const std::string where = "band " + HtToUtf8(b.Name) + ": ";
        for (const htString* e : {&b.Visible, &b.Condition, &b.Filter})
          if (!htTrim(*e).empty()) Check(*e, b.Line, where);
        // Object expressions are those Object took from the texts between delimiters, while
        // Visible is an expression as a whole and is checked without them.
        for (size_t k = 0; k < b.Objects.size(); ++k) {
          const std::string ow = where + "object " + HtToUtf8(b.Objects[k]->Name()) + ": ";
          if (!htTrim(b.ObjectVisible[k]).empty()) Check(b.ObjectVisible[k], b.ObjectLines[k], ow);
          for (auto& e : b.ObjectExpressions[k]) Check(e, b.ObjectLines[k], ow);
        }
      }
  }

  bool HasDataSet(const htString& name) const {
    for (auto& d : T.DataSetDefs)
      if (htSameText(d.Name, name)) return true;
    return false;
  }

  // The bracketed expressions of a text.
  static void Bracketed(const htString& text, const htString& delims, std::vector<htString>& out) {
    // The delimiters come as one text split at its first comma: "[,]" gives "[" and "]". Without a
    // comma, or with an empty side, the text is taken to hold no expressions.
    const size_t comma = delims.find(u',');
    if (comma == htString::npos) return;
    const htString open = delims.substr(0, comma), close = delims.substr(comma + 1);
    if (open.empty() || close.empty()) return;
    // Positions count from 1. The search sets i and j to the bounds of the next match and leaves
    // them equal when there is none; going on from j + 1 steps past the match and guarantees that
    // the loop ends.
    int pos = 1;
    for (;;) {
      int i = pos, j = 0;
      const htString e = nzoGetBrackedVariableW(text, open, close, i, j);
      if (i == j) break;
      out.push_back(e);
      pos = j + 1;
      if (pos > Length(text)) break;
    }
  }

  TnzoView* Object(const pugi::xml_node& n, htString& visible, std::vector<htString>& exprs) {
    const int line = LineOf(n);
    const htString cls = Utf8ToHt(n.attribute("class").value());
    if (cls.empty()) Fail(line, "an <object> needs a class");
    // The object stays in this unique_ptr until AddObject, so a failure on the way destroys it.
    // The raw pointer returned for the band remains valid because the template owns the object
    // from then on.
    std::unique_ptr<TnzoComponent> c = nzoObjects().Create(cls, &T.Report());
    if (!c) Fail(line, "unknown object class '" + HtToUtf8(cls) + "'");
    auto* v = dynamic_cast<TnzoView*>(c.get());
    if (!v) Fail(line, "class '" + HtToUtf8(cls) + "' is no report view");
    // The loading states are set before the first property, so setters can tell that the object is
    // still being built.
    v->ComponentState().Include(csLoading);
    v->ComponentState().Include(csReading);
    htString name = Utf8ToHt(n.attribute("name").value());
    // The number counts all objects read so far and not those of this class: the fifth object of
    // the template gets a 5 after its class name.
    if (name.empty()) name = cls + IntToStr(int64_t(T.Objects().size()) + 1);
    v->SetName(name);
    htString delims = u"[,]";
    std::vector<htString> texts;
    try {
      for (pugi::xml_attribute a : n.attributes()) {
        const std::string an = a.name();
        if (an == "class" || an == "name") continue;
        // Visible is an expression evaluated for each print, so it goes back to the band and is
        // not set as a property of the object.
        if (htSameText(Utf8ToHt(an), u"Visible")) {
          visible = Utf8ToHt(a.value());
          continue;
        }
        // The delimiters are noted and also passed on to the object as a property. Texts are
        // collected and searched only after the loop, so the order of the attributes doesn't
        // matter.
        if (htSameText(Utf8ToHt(an), u"ExpressionDelimiters")) delims = Utf8ToHt(a.value());
        if (htSameText(Utf8ToHt(an), u"Text") || htSameText(Utf8ToHt(an), u"HTML") ||
            htSameText(Utf8ToHt(an), u"FileName"))
          texts.push_back(Utf8ToHt(a.value()));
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
          // Text may arrive in several pieces, split by child elements or CDATA sections. It is
          // joined and judged after the loop, where blank text is ignored.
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
            // An HTML file becomes the base of its own content; inline HTML has the template file
            // as its base. The file is read through the template's policy, and a refusal gives its
            // reason in the message.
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
          texts.push_back(html);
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
          // The two maps hold the values by name, so Order is what keeps the sequence in which the
          // properties were written. It also tells below whether there are stored properties at
          // all.
          stored.Order.push_back(pn);
        } else {
          Fail(LineOf(ch), "unknown element <" + tag + "> in <object>");
        }
      }
      if (!htTrim(text).empty()) {
        // An object takes its content once, from an <html> element or from its own text. Text
        // beside <html>, or in a class that accepts none, is an error.
        if (hasContent || !v->SetContent(text, Utf8ToHt(T.FileName)))
          Fail(line, "unexpected text inside <object>");
        texts.push_back(text);
      }
      for (const htString& t : texts) Bracketed(t, delims, exprs);
      // The stored properties are handed over together and before Loaded, so the object is
      // complete when it is told that loading has ended.
      if (!stored.Order.empty()) {
        TnzoPropertyReader r(stored);
        v->DefineProperties(r);
      }
      v->SetFileAccess(T.Policy(), Utf8ToHt(T.FileName.empty() ? T.FileName
                                                               : ExpandFileName(T.FileName)));
      v->Loaded();
      // An object stored with picture-store indexes waits for the store before it loads its
      // text; a template has no store, so its text loads now (the pictures stay empty).
      if (auto* cv = dynamic_cast<InzoCachedView*>(v)) {
        TnzoPictureStore none;
        if (cv->IsUpdateRequired(cgtPrint)) cv->GetCachedGraphic(cgtPrint, none);
      }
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
  std::map<TnzoBandType, int> FBandCount;
  std::set<htString> FBandNames;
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
  // The policy and its document folder must be in place before Parse, because objects read their
  // HTML files through it while the template is being parsed.
  t->FPolicy = Roots;
  if (!FileName.empty()) t->FPolicy.SetDocumentFolder(ExtractFilePath(ExpandFileName(FileName)));
  t->Parse(Xml);
  return t;
}

std::unique_ptr<TnzoReportTemplate> TnzoReportTemplate::LoadFromFile(
    const std::string& FileName, const TResourcePolicy& Roots) {
  std::string xml;
  std::string why;
  // The template itself is named by the caller and is read without Roots, which applies to the
  // files the template refers to.
  if (!TResourcePolicy::ReadNamedFile(FileName, xml, why))
    throw EnzoTemplateError(Utf8ToHt("cannot read report template '" + FileName + "'" +
                                     (why.empty() ? std::string() : " (" + why + ")")));
  return LoadFromString(xml, FileName, Roots);
}

// Returns null for an unknown name, and for every name until OpenDataSets has run. The pointer
// belongs to the template.
TnzoTableDataSet* TnzoReportTemplate::DataSet(const htString& Name) const {
  for (auto& d : FDataSets)
    if (htSameText(d->Name, Name)) return d.get();
  return nullptr;
}

std::unique_ptr<TnzoTableDataSet> TnzoReportTemplate::JsonFromField(const TnzoDataSetDef& d,
                                                                    TnzoTableDataSet* From) const {
  const std::string source = "field " + HtToUtf8(d.FieldSet) + "." + HtToUtf8(d.Field);
  if (!From) throw EnzoDataError(Utf8ToHt(source + ": data set '" + HtToUtf8(d.FieldSet) + "' is not open"));
  if (From->FieldIndex(d.Field) < 0)
    throw EnzoDataError(u"data set '" + d.FieldSet + u"' has no field '" + d.Field + u"'");
  const TnzoFieldData* f = From->Current(d.Field);
  // A null or blank field, or no current record, gives an empty data set and no error, so a master
  // without nested data simply has no detail rows.
  if (!f || f->Null || htTrim(Utf8ToHt(f->Bytes)).empty()) return std::make_unique<TnzoTableDataSet>();
  return ParseJsonDataSet(f->Bytes, source, d.JsonPath);
}

// Reads the set again from the current record of the set it comes from; to be called when that
// record changes. Returns false for a set that doesn't read a field, including one replaced by a
// file.
bool TnzoReportTemplate::RefreshFromField(TnzoTableDataSet* ds) {
  if (!ds) return false;
  // DataSetDefs, FDataSets and FReadsField share their indexes. FReadsField is empty until the
  // sets are opened, so an early call ends here without touching FDataSets.
  for (size_t k = 0; k < DataSetDefs.size() && k < FReadsField.size(); ++k) {
    const TnzoDataSetDef& d = DataSetDefs[k];
    if (!FReadsField[k] || FDataSets[k].get() != ds) continue;
    std::unique_ptr<TnzoTableDataSet> fresh;
    try {
      fresh = JsonFromField(d, DataSet(d.FieldSet));
    } catch (const EnzoDataError& e) {
      throw EnzoDataError(Utf8ToHt(Where(d.Line)) + u"data set '" + d.Name + u"': " + e.Message());
    }
    // The set keeps its identity: objects and expressions hold it.
    fresh->Name = ds->Name;
    *ds = std::move(*fresh);
    return true;
  }
  return false;
}

std::string TnzoReportTemplate::Where(int Line) const {
  return (FileName.empty() ? std::string("template") : FileName) + ":" + std::to_string(Line) + ": ";
}

void TnzoReportTemplate::OpenDataSets(const std::map<std::string, std::string>& Overrides,
                                      const std::map<htString, htString>& Params) {
  if (FOpened) return;
  // A replacement for a name the template doesn't have is reported before any data is loaded, so a
  // misspelled name cannot pass unnoticed.
  for (auto& [name, file] : Overrides) {
    bool known = false;
    for (auto& d : DataSetDefs) known = known || htSameText(d.Name, Utf8ToHt(name));
    if (!known) throw EnzoDataError(Utf8ToHt("the template has no data set '" + name + "'"));
  }
  // Looks a parameter up for SQL: the caller's value comes first, then the template's default.
  // Returning false tells the query that the parameter has no value.
  const TnzoSqlParams param = [&](const htString& name, htString& value) {
    for (auto& [k, v] : Params)
      if (htSameText(k, name)) return value = v, true;
    for (auto& p : Parameters)
      if (htSameText(p.Name, name) && p.HasDefault) return value = p.Default, true;
    return false;
  };
  struct TSource {
    std::string File;
    bool Script;
  };
  std::vector<TSource> sources;
  for (const TnzoDataSetDef& d : DataSetDefs) {
    TSource src{d.File, d.ScriptFile};
    for (auto& [name, f] : Overrides)
      if (htSameText(Utf8ToHt(name), d.Name)) {
        // A replacement ending in .sql is a script, anything else a database.
        src = {f, ExtractFileExt(f) == ".sql"};
      }
    sources.push_back(src);
  }
  // The sets are gathered here and moved into the template only when all are open, so an error
  // halfway leaves FDataSets and FOpened untouched.
  std::vector<std::unique_ptr<TnzoTableDataSet>> opened(DataSetDefs.size());
  auto Open = [&](size_t k) {
    const TnzoDataSetDef& d = DataSetDefs[k];
    const TSource& src = sources[k];
    // A file given on the command line is the caller's own choice; the template's files are
    // read through its policy.
    const TResourcePolicy* policy = src.File == d.File ? &FPolicy : nullptr;
    try {
      if (d.Type == "csv") {
        opened[k] = LoadCsvDataSet(src.File, d.Csv, policy);
      } else if (d.Type == "json" && FReadsField[k]) {
        TnzoTableDataSet* from = nullptr;
        // DataSet required the source set to be defined earlier, so looking before k is enough,
        // and the order of the passes below has it open by now.
        for (size_t m = 0; m < k; ++m)
          if (htSameText(DataSetDefs[m].Name, d.FieldSet)) from = opened[m].get();
        opened[k] = JsonFromField(d, from);
      } else if (d.Type == "json") {
        opened[k] = LoadJsonDataSet(src.File, d.JsonPath, policy);
      } else if (d.Type == "postgresql") {
        if (src.File != d.File)
          throw EnzoDataError(u"a PostgreSQL data set cannot be replaced by a file");
        opened[k] = LoadPostgresDataSet(d.Connection, d.Query, param);
      } else {
        // SQL reads the CSV and JSON sets as tables beside its own.
        TnzoSqlTables tables;
        // Entries not opened yet are null and are left out. SQLite sets run before the sets read
        // from fields, so a query sees neither those nor the other SQLite sets, but it does see
        // PostgreSQL sets.
        for (size_t m = 0; m < DataSetDefs.size(); ++m)
          if (opened[m] && DataSetDefs[m].Type != "sqlite")
            tables.push_back({DataSetDefs[m].Name, opened[m].get()});
        if (src.File.empty())
          opened[k] = QueryDataSets(d.Query, "query", param, tables);
        else if (src.Script)
          opened[k] = LoadSqliteScriptDataSet(src.File, d.Query, policy, param, tables);
        else
          opened[k] = LoadSqliteDataSet(src.File, d.Query, policy, param, tables);
      }
    } catch (const EnzoDataError& e) {
      throw EnzoDataError(Utf8ToHt(Where(d.Line)) + u"data set '" + d.Name + u"': " + e.Message());
    }
    opened[k]->Name = d.Name;
  };
  // A JSON set named on the command line reads that file instead of its field.
  FReadsField.assign(DataSetDefs.size(), false);
  // Must be settled before the passes, which use it both to choose a set's turn and to choose its
  // loader.
  for (size_t k = 0; k < DataSetDefs.size(); ++k)
    FReadsField[k] = !DataSetDefs[k].Field.empty() && sources[k].File.empty();
  // CSV and JSON sets first: SQL queries can read them as tables; then the JSON sets read
  // from fields of the others (in template order: one may read a field of another).
  for (size_t k = 0; k < DataSetDefs.size(); ++k)
    if (DataSetDefs[k].Type != "sqlite" && !FReadsField[k]) Open(k);
  for (size_t k = 0; k < DataSetDefs.size(); ++k)
    if (DataSetDefs[k].Type == "sqlite") Open(k);
  for (size_t k = 0; k < DataSetDefs.size(); ++k)
    if (FReadsField[k]) Open(k);
  FDataSets = std::move(opened);
  FOpened = true;
  // The report and the views hold plain pointers into FDataSets. That is why RefreshFromField
  // replaces a set's contents and never the set object.
  for (auto& ds : FDataSets) FReport->AddDataSet(ds.get());
  // Bind the objects to their data sets.
  for (auto& c : FObjects)
    if (auto* v = dynamic_cast<TnzoView*>(c.get()); v && !v->DataSetName.empty())
      v->DataSet = DataSet(v->DataSetName);
  // Field names are known only once the data is open, so the keys cannot be checked while parsing.
  CheckLinks();
}

void TnzoReportTemplate::CheckLinks() {
  for (const TnzoReportPage& p : Pages)
    for (const TnzoBand& b : p.Bands) {
      if (b.BandType != btDetailData) continue;
      const TnzoBand* master = nullptr;
      // The master is looked up on the same page; Sections has already made sure that b.Master
      // names a band there.
      for (const TnzoBand& m : p.Bands)
        if (htSameText(m.Name, b.Master)) master = &m;
      TnzoTableDataSet* dd = DataSet(b.DataSetName);
      TnzoTableDataSet* md = master ? DataSet(master->DataSetName) : nullptr;
      for (auto& [detailField, masterField] : b.Keys) {
        // The first name of a pair must be a field of the detail's set and the second a field of
        // the master's: for OrderID=ID, OrderID is looked up in the detail and ID in the master. A
        // set that was not found is skipped.
        for (auto [ds, field] : {std::pair{dd, detailField}, std::pair{md, masterField}})
          if (ds && ds->FieldIndex(field) < 0)
            throw EnzoTemplateError(Utf8ToHt(Where(b.Line) + "band " + HtToUtf8(b.Name) +
                                             ": data set '" + HtToUtf8(ds->Name) +
                                             "' has no field '" + HtToUtf8(field) + "'"));
      }
    }
}

}  // namespace pagivo
