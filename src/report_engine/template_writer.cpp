/*
 * Turns a report template in memory into a UTF-8 XML string. SaveTemplateToString makes a TWriter
 * for one call; Write builds a pugixml tree from the report down through pages, bands and objects,
 * then prints it. Many empty or default values are left out, either by Attr or by a test on the
 * spot. Data file names pass through Name, which needs the output folder worked out in the
 * constructor, and objects supply their own properties, content and stored blocks.
 */
#include "report_engine/template_writer.h"

#include <pugixml.hpp>

#include <sstream>

#include "common/strings.h"
#include "host/base64.h"
#include "report_engine/report_values.h"

namespace pagivo {

namespace {

// Holds references to the template and the options, so it must not outlive the call: the options
// may be the temporary of a default argument.
class TWriter {
 public:
  TWriter(const TnzoReportTemplate& T, const std::string& OutFile,
          const TnzoTemplateSaveOptions& O)
      : T(T), O(O), FOutFolder(ExtractFilePath(ExpandFileName(OutFile))) {
    if (!T.FileName.empty()) FTemplateFile = ExpandFileName(T.FileName);
  }

  std::string Write() {
    pugi::xml_document doc;
    pugi::xml_node r = doc.append_child("report");
    Attr(r, "title", T.Title);
    Attr(r, "author", T.Author);
    Attr(r, "subject", T.Subject);
    if (!T.Locale.empty()) r.append_attribute("locale") = T.Locale.c_str();
    for (const TnzoParameterDef& p : T.Parameters) {
      pugi::xml_node n = r.append_child("parameter");
      Attr(n, "name", p.Name);
      // Tested by the flag, not by emptiness, so that an empty default stays different from no
      // default.
      if (p.HasDefault) n.append_attribute("default") = HtToUtf8(p.Default).c_str();
    }
    for (const TnzoVariableDef& v : T.Variables) {
      pugi::xml_node n = r.append_child("variable");
      Attr(n, "name", v.Name);
      n.append_attribute("expression") = HtToUtf8(v.Expression).c_str();
    }
    for (const TnzoDataSetDef& d : T.DataSetDefs) DataSet(r.append_child("dataset"), d);
    for (const TnzoScriptSource& s : T.Scripts) {
      pugi::xml_node n = r.append_child("script");
      n.append_attribute("name") = s.Name.c_str();
      n.append_child(pugi::node_cdata).set_value(s.Code.c_str());
    }
    for (const TnzoReportPage& p : T.Pages) Page(r.append_child("page"), p);
    std::ostringstream out;
    doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    return out.str();
  }

 private:
  static void Attr(pugi::xml_node n, const char* name, const htString& v) {
    if (!v.empty()) n.append_attribute(name) = HtToUtf8(v).c_str();
  }
  static void Num(pugi::xml_node n, const char* name, long double v) {
    n.append_attribute(name) = HtToUtf8(FloatToText(v)).c_str();
  }

  // A file name relative to the written file's folder when it lies inside it.
  std::string Name(const std::string& file) const {
    if (file.empty()) return file;
    const std::string full = ExpandFileName(file);
    // Both the prefix test and the cut count on FOutFolder ending in a separator. With /out/ as
    // the folder, /out/data/a.csv becomes data/a.csv, while /other/a.csv stays absolute.
    if (!FOutFolder.empty() && full.rfind(FOutFolder, 0) == 0) return full.substr(FOutFolder.size());
    return full;
  }

  // Types with attributes of their own write them and return; what reaches the end is handled as
  // delimited text. The json type has two forms: one reads a field of another data set and has no
  // file, so it must be tested before the file attribute is written.
  void DataSet(pugi::xml_node n, const TnzoDataSetDef& d) {
    Attr(n, "name", d.Name);
    n.append_attribute("type") = d.Type.c_str();
    if (d.Type == "postgresql") {
      if (!d.Connection.empty()) n.append_attribute("connection") = d.Connection.c_str();
      n.append_attribute("query") = d.Query.c_str();
      return;
    }
    if (d.Type == "sqlite") {
      if (!d.File.empty())
        n.append_attribute(d.ScriptFile ? "script" : "database") = Name(d.File).c_str();
      n.append_attribute("query") = d.Query.c_str();
      return;
    }
    if (d.Type == "json" && !d.Field.empty()) {
      Attr(n, "field", d.FieldSet + u"." + d.Field);
      if (!d.JsonPath.empty()) n.append_attribute("path") = d.JsonPath.c_str();
      return;
    }
    n.append_attribute("file") = Name(d.File).c_str();
    if (d.Type == "json") {
      if (!d.JsonPath.empty()) n.append_attribute("path") = d.JsonPath.c_str();
      return;
    }
    auto Char = [](char c) { return c == '\t' ? std::string("tab") : std::string(1, c); };
    if (d.Csv.Delimiter != ',') n.append_attribute("delimiter") = Char(d.Csv.Delimiter).c_str();
    // A zero quote character is written as an empty attribute, because a missing attribute stands
    // for the double quote.
    if (d.Csv.Quote != '"')
      n.append_attribute("quote") = d.Csv.Quote ? Char(d.Csv.Quote).c_str() : "";
    if (!d.Csv.Header) n.append_attribute("header") = "false";
    // 65001 is the code page number of UTF-8; another page is written by its number, such as
    // encoding="1252".
    if (d.Csv.CodePage != 65001)
      n.append_attribute("encoding") = std::to_string(d.Csv.CodePage).c_str();
  }

  void Page(pugi::xml_node n, const TnzoReportPage& p) {
    Num(n, "width", p.Width);
    Num(n, "height", p.Height);
    Num(n, "margin-left", p.LeftMargin);
    Num(n, "margin-top", p.TopMargin);
    Num(n, "margin-right", p.RightMargin);
    Num(n, "margin-bottom", p.BottomMargin);
    for (const TnzoBand& b : p.Bands) Band(n.append_child("band"), b);
  }

  void Band(pugi::xml_node n, const TnzoBand& b) {
    Attr(n, "type", BandTypeName(b.BandType));
    Attr(n, "name", b.Name);
    if (b.Height != 0) Num(n, "height", b.Height);
    if (b.Stretch) n.append_attribute("stretch") = "true";
    Attr(n, "dataset", b.DataSetName);
    Attr(n, "visible", b.Visible);
    Attr(n, "condition", b.Condition);
    if (b.Reprint) n.append_attribute("reprint") = "true";
    if (b.NewPage) n.append_attribute("newpage") = "true";
    if (b.KeepTogether) n.append_attribute("keeptogether") = "true";
    Attr(n, "group", b.Group);
    Attr(n, "master", b.Master);
    Attr(n, "filter", b.Filter);
    htString keys;
    for (auto& [detail, master] : b.Keys) keys += (keys.empty() ? u"" : u",") + detail + u"=" + master;
    Attr(n, "keys", keys);
    // ObjectVisible runs parallel to Objects: entry k holds the Visible expression of object k, so
    // it needs an entry for each object.
    for (size_t k = 0; k < b.Objects.size(); ++k)
      Object(n.append_child("object"), *b.Objects[k], b.ObjectVisible[k]);
  }

  // The object is not const because DefineProperties, used here to collect stored blocks, also
  // serves reading them back.
  void Object(pugi::xml_node n, TnzoView& o, const htString& visible) {
    const htString cls = o.TemplateClassName();
    Attr(n, "class", cls);
    Attr(n, "name", o.Name());
    Attr(n, "Visible", visible);
    TnzoPropertyList props;
    o.GetProperties(props);
    for (auto& [name, value] : props) {
      htString v = value;
      if (htSameText(name, u"FilePath")) {
        // The template itself is where relative names resolve anyway.
        if (HtToUtf8(v) == FTemplateFile) continue;
        v = Utf8ToHt(Name(HtToUtf8(v)));
      } else if (htSameText(name, u"FileName") && cls == u"TnzoPicture" &&
                 v.find(u'[') == htString::npos && !FTemplateFile.empty()) {
        // A picture file named relative to the template, relative to the written file.
        std::string file = HtToUtf8(v);
        // With the template /t/a.xml, img/x.png first becomes /t/img/x.png. Name then gives
        // img/x.png for output in /t/ and the absolute name for output in /t/new/. A name holding
        // [ may be an expression, whose value is not known here, so it is left as it stands.
        if (!file.empty() && file[0] != '/') file = ExtractFilePath(FTemplateFile) + file;
        v = Utf8ToHt(Name(file));
      }
      n.append_attribute(HtToUtf8(name).c_str()) = HtToUtf8(v).c_str();
    }
    htString content;
    if (o.GetContent(content) && !content.empty()) {
      // HTML goes into a child element as CDATA, so its markup is not escaped; other content
      // becomes the element's own text, which pugixml escapes.
      if (cls == u"TnzoHtmlView")
        n.append_child("html").append_child(pugi::node_cdata).set_value(HtToUtf8(content).c_str());
      else
        n.append_child(pugi::node_pcdata).set_value(HtToUtf8(content).c_str());
    }
    if (!O.Caches) return;
    TnzoStoredProperties stored;
    TnzoPropertyWriter w(stored);
    o.DefineProperties(w);
    // Going by Order gives the blocks in the listed sequence, whatever order Binary keeps. A name
    // without a binary value is skipped.
    for (const htString& name : stored.Order) {
      // The text and the file name are written above, as the content and FilePath.
      if (name == u"Pagivo" || name == u"FilePath") continue;
      auto b = stored.Binary.find(name);
      if (b == stored.Binary.end()) continue;
      pugi::xml_node p = n.append_child("property");
      Attr(p, "name", name);
      p.append_attribute("encoding") = "base64";
      p.append_child(pugi::node_pcdata).set_value(nzBase64Encode(b->second).c_str());
    }
  }

  const TnzoReportTemplate& T;
  const TnzoTemplateSaveOptions& O;
  std::string FOutFolder, FTemplateFile;
};

}  // namespace

std::string SaveTemplateToString(const TnzoReportTemplate& T, const std::string& OutFile,
                                 const TnzoTemplateSaveOptions& Options) {
  return TWriter(T, OutFile, Options).Write();
}

}  // namespace pagivo
