// The designer as a web page: what the program's local web server answers. The server itself
// (sockets, threads) lives in the command; this class takes a request already read and gives
// the answer, so that every rule it keeps can be tested without a network.
//
// It holds one report template, loaded from its file, and the page's requests act on it:
//   GET  /                    the page (web/index.html), /designer.js, /designer.css
//   GET  /api/report          pages, bands and objects with their places on the page picture,
//                             the data tree (data sets and their fields, variables, parameters)
//   GET  /api/page.png        ?page=N: the picture of a template page (bands and objects drawn
//                             by the engine as they stand in the template)
//   GET  /api/object          ?id=N: the HTML dialog's state for an object (SetFormByViewer)
//   GET  /api/menu            ?id=N: the component editor's menu items for the object
//   POST /api/menu            {id, tag, checked, url}: runs a menu item (Allow Expressions,
//                             Hyperlink) and saves the template
//   POST /api/preview         {id, form...}: the dialog's HTML page, a PNG rendered by the engine
//   POST /api/expression      {id, expression}: the text Insert Expression puts into the source
//   POST /api/aggregate       {id, function, expression, band, reset}: the text Aggregate puts in
//   GET  /api/files           ?filter=0|1: the files of the template's folder for Load
//   GET  /api/file            ?name=NAME: a file of the folder, for Load
//   POST /api/ok              {id, form...}: the dialog closed with OK; the template is saved
//   POST /api/cancel          {id}: the dialog closed with Cancel; nothing changes
//   POST /api/run             runs the whole report; GET /api/run/page.png?page=N its pages
//
// Every request must carry the token, as the header X-Pagivo-Token or the query parameter
// "token"; without it (or with another) the answer is 403 and nothing is done. Files are read
// only inside the template's folder (relative names without "..", symbolic links resolved and
// checked), and the only file written there is the template itself (through a temporary file
// renamed over it). Requests are answered one at a time.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace pagivo {

class TnzoReportTemplate;
class TnzoReportRunner;
class TnzoView;

struct TnzoDesignRequest {
  std::string Method = "GET";
  std::string Path;
  std::map<std::string, std::string> Query;
  std::string Token;  // the X-Pagivo-Token header ("" when absent)
  std::string Body;
};

struct TnzoDesignResponse {
  int Status = 200;
  std::string ContentType = "application/json";
  std::string Body;
};

// A file of the front end served under "/" + Name.
struct TnzoDesignAsset {
  std::string Name, ContentType, Bytes;
};

class TnzoDesignService {
 public:
  // Loads the template; raises std::runtime_error (one line) when it cannot.
  TnzoDesignService(const std::string& TemplateFile, std::string Token,
                    std::vector<TnzoDesignAsset> Assets);
  ~TnzoDesignService();
  TnzoDesignService(const TnzoDesignService&) = delete;
  TnzoDesignService& operator=(const TnzoDesignService&) = delete;

  TnzoDesignResponse Handle(const TnzoDesignRequest& R);

  // 32 hexadecimal digits from the system's random source; raises std::runtime_error when it
  // gives nothing.
  static std::string NewToken();
  // Compares in time that depends on the lengths only.
  static bool SameToken(std::string_view Given, std::string_view Expected);
  // A name the page gives for a file of the template's folder: relative, no ".." part, no
  // control characters, and (symbolic links resolved) a regular file inside the folder.
  // False with the reason otherwise.
  bool ResolveName(const std::string& Name, std::string& Path, std::string& Why) const;

  const std::string& Folder() const { return FFolder; }
  const std::string& TemplateFile() const { return FFile; }

 private:
  struct TObjectRef {
    int Page = 0, Band = 0;
    TnzoView* View = nullptr;
  };
  struct TDialogForm;

  TnzoDesignResponse Route(const TnzoDesignRequest& R);
  TnzoDesignResponse Index() const;
  TnzoDesignResponse ReportJson();
  TnzoDesignResponse PagePicture(int Page);
  TnzoDesignResponse ObjectJson(int Id);
  TnzoDesignResponse MenuJson(int Id);
  TnzoDesignResponse RunMenu(const std::string& Body);
  TnzoDesignResponse Preview(const std::string& Body);
  TnzoDesignResponse Expression(const std::string& Body);
  TnzoDesignResponse Aggregate(const std::string& Body);
  TnzoDesignResponse Files(bool AnyFile) const;
  TnzoDesignResponse FileText(const std::string& Name) const;
  TnzoDesignResponse Close(const std::string& Body, bool Ok);
  TnzoDesignResponse RunReport();
  TnzoDesignResponse RunPage(int Page);

  // The HTML object with this number (in page, band, object order), or null.
  TnzoView* Object(int Id) const;
  // The data sets' names and fields (and why they could not be read).
  struct TDataTree {
    std::vector<std::pair<std::u16string, std::vector<std::u16string>>> Sets;
    std::string Error;
  };
  const TDataTree& DataTree();
  std::unique_ptr<TDataTree> FDataTree;
  void IndexObjects();
  // A copy of the template as it stands, loaded from what saving it would write (pictures
  // and report runs never touch the edited objects).
  std::unique_ptr<TnzoReportTemplate> Copy() const;
  // Writes the template; raises std::runtime_error (nothing written) when it cannot, or when
  // the file is read-only or was changed by another program since it was read or saved.
  void Save();
  // Save, and on failure back to the template as Before (its XML) held it.
  void SaveOrUndo(const std::string& Before);
  void Undo(const std::string& Xml);
  // The file's size and time as last read or written.
  void Remember();
  struct {
    long long Size = -1, Seconds = 0, Nanoseconds = 0;
  } FStamp;
  std::string Png(const class TBitmap& B) const;

  std::string FFile, FFolder, FToken;
  // A private temporary folder for pictures, made only where memory files are not offered.
  mutable std::string FTemp;
  mutable std::mutex FTempLock;
  std::vector<TnzoDesignAsset> FAssets;
  std::unique_ptr<TnzoReportTemplate> FTemplate;
  std::vector<TObjectRef> FObjects;
  // The last whole-report run, kept for its pages.
  std::unique_ptr<TnzoReportTemplate> FRunTemplate;
  std::unique_ptr<TnzoReportRunner> FRun;
  std::mutex FLock;
};

}  // namespace pagivo
