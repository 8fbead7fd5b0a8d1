/*
 * Answers a browser page's requests to view and edit the HTML objects of one report template.
 * Handle checks the token, takes the lock and calls Route, which picks a handler by method and
 * path; what a handler throws becomes an error status. Objects are addressed by their position in
 * FObjects, whose pointers lead into FTemplate, so the index is rebuilt when the template is
 * replaced. Edits run through a dialog form made for the one request, with the designer's global
 * hooks set for its duration, and are then saved to the template file or undone. Page pictures and
 * report runs work on a copy of the template.
 */
#include "report/designer_service.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <nlohmann/json.hpp>
#include <stdexcept>

#include "common/colors.h"
#include "common/exceptions.h"
#include "common/math.h"
#include "common/streams.h"
#include "common/strings.h"
#include "platform/bitmap.h"
#include "platform/canvas.h"
#include "report/designer.h"
#include "report/html_view.h"
#include "report_engine/page_output.h"
#include "report_engine/report_runner.h"
#include "report_engine/report_template.h"
#include "report_engine/template_writer.h"
#include "report_engine/text_view.h"

namespace pagivo {

using json = nlohmann::json;

namespace {

// Puts a designer hook back as it was when the scope ends, however it ends (a hook set to a
// lambda over this function's locals must not outlive them).
template <class T>
class TRestoreOnExit {
 public:
  // Copies the hook's present value, so the guard must be declared before the hook is set. It must
  // also be declared after the locals that the new hook refers to: locals are destroyed in reverse
  // order, and the hook is then put back while they still exist.
  explicit TRestoreOnExit(T& Hook) : FHook(Hook), FSaved(Hook) {}
  ~TRestoreOnExit() { Restore(); }
  // May be called before the scope ends, as Close does. FSaved is copied and not moved, so the
  // destructor's second call sets the same value again.
  void Restore() { FHook = FSaved; }
  TRestoreOnExit(const TRestoreOnExit&) = delete;
  TRestoreOnExit& operator=(const TRestoreOnExit&) = delete;

 private:
  T& FHook;
  T FSaved;
};

// Room above each band on the page picture for its name.
constexpr int kBandLabel = 18;
// Upper limit for each side of the preview box the page asks for, which bounds the bitmap to 4000
// x 4000, or 16 million pixels.
constexpr int kMaxPreviewSide = 4000;

std::string U8(const htString& s) { return HtToUtf8(s); }

TnzoDesignResponse Error(int Status, const std::string& Message) {
  TnzoDesignResponse r;
  r.Status = Status;
  r.Body = json{{"error", Message}}.dump();
  return r;
}

TnzoDesignResponse Json(const json& j) {
  TnzoDesignResponse r;
  r.Body = j.dump();
  return r;
}

// A thrown error of the request itself (bad input): 400 with its message.
struct TBadRequest {
  // The type does not derive from std::exception, so Handle needs a catch clause of its own for
  // it; the general clause would let it through.
  std::string Message;
};

// The false argument makes the parser return a discarded value instead of throwing. Arrays and
// bare values are refused as well, because the field readers below look members up by name.
json ParseBody(const std::string& Body) {
  json j = json::parse(Body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) throw TBadRequest{"the request body is no JSON object"};
  return j;
}

// A missing or null field gives Def as it stands, without clamping. A number outside the range is
// moved to the nearer end and not refused: a boxWidth of 9000 becomes 4000, and an id of -7
// becomes -1, which Object answers with null. A fraction such as 2.5 is an error.
int IntField(const json& j, const char* Name, int Def, int Lo, int Hi) {
  auto it = j.find(Name);
  if (it == j.end() || it->is_null()) return Def;
  if (!it->is_number_integer()) throw TBadRequest{std::string("'") + Name + "' must be a whole number"};
  const long long v = it->get<long long>();
  return static_cast<int>(std::clamp<long long>(v, Lo, Hi));
}

// Missing and null both give Def, while a value of another type, such as a number, is an error.
// Callers that must tell a missing field from an empty one ask j.contains first.
std::string StrField(const json& j, const char* Name, const std::string& Def = std::string()) {
  auto it = j.find(Name);
  if (it == j.end() || it->is_null()) return Def;
  if (!it->is_string()) throw TBadRequest{std::string("'") + Name + "' must be text"};
  return it->get<std::string>();
}

// Only a JSON true counts. A missing field, the text "true" or the number 1 reads as false without
// an error, so a page that leaves a flag out switches it off.
bool BoolField(const json& j, const char* Name) {
  auto it = j.find(Name);
  return it != j.end() && it->is_boolean() && it->get<bool>();
}

// The value is not clamped, unlike in IntField, so the handlers that use it as an index check its
// range themselves.
int QueryInt(const std::map<std::string, std::string>& Q, const char* Name, int Def) {
  auto it = Q.find(Name);
  if (it == Q.end()) return Def;
  int v;
  if (!TryStrToInt(Utf8ToHt(it->second), v)) throw TBadRequest{std::string("'") + Name + "' must be a number"};
  return v;
}

// A browser colour field needs a plain #rrggbb. No colour and the default colour are shown as
// white, and ColorToRGB resolves system colours to their present value; pure blue gives "#0000ff".
// The buffer holds the seven characters and the closing zero.
std::string ColorText(TColor c) {
  if (c == clNone || c == clDefault) c = clWhite;
  c = ColorToRGB(c);
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", GetRValue(c), GetGValue(c), GetBValue(c));
  return buf;
}

// Takes exactly seven characters, with letters in either case. Each pair makes one byte: "#1a2b3c"
// gives 1*16+10 = 26, 2*16+11 = 43 and 3*16+12 = 60. The loop stops converting at the first
// character that is no hex digit, and the digits are used only when the six of them were read.
TColor ParseColor(const std::string& s, const char* Name) {
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  if (s.size() == 7 && s[0] == '#') {
    int v[6];
    bool ok = true;
    for (int i = 0; i < 6; ++i) ok = ok && (v[i] = hex(s[1 + i])) >= 0;
    if (ok) return RGBColor(v[0] * 16 + v[1], v[2] * 16 + v[3], v[4] * 16 + v[5]);
  }
  throw TBadRequest{std::string("'") + Name + "' must be a colour #rrggbb"};
}

// Digits only, as the dialog's key filter lets through.
bool AllDigits(const std::string& s) {
  // Nine digits at most keeps the number within an int (999999999 fits), so a later atoi cannot
  // overflow. Empty text is refused.
  return !s.empty() && s.size() <= 9 &&
         std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Clamps to half the range of int so that the sum of two results still fits, as where an object's
// offset is added to its band's top.
int RoundInt(long double v) {
  return static_cast<int>(std::clamp<long double>(Round(v), INT_MIN / 2, INT_MAX / 2));
}

// Also false for a null pointer, since dynamic_cast of null gives null. MenuJson relies on this
// for an unknown id.
bool IsHtml(const TnzoView* V) { return dynamic_cast<const TnzoHtmlView*>(V) != nullptr; }

// Where bands stand on the picture of a page: stacked from the top margin, each below a strip
// with its name.
std::vector<int> BandTops(const TnzoReportPage& P, int& PictureHeight) {
  // With a top margin of 40 and bands 100 and 2 high, the tops are 40+18 = 58 and 158+18 = 176,
  // and the stack ends at 180 because a band takes at least 4. The running position stays
  // unrounded so that rounding errors do not add up from band to band. ReportJson and PagePicture
  // both use these tops, which keeps the page's object boxes level with the picture.
  std::vector<int> tops;
  long double y = P.TopMargin;
  for (const TnzoBand& b : P.Bands) {
    y += kBandLabel;
    tops.push_back(RoundInt(y));
    y += std::max<long double>(b.Height, 4);
  }
  // The picture grows beyond the page's height when the name strips and bands need more room than
  // the page has.
  PictureHeight = std::max(RoundInt(P.Height), RoundInt(y + P.BottomMargin));
  return tops;
}

bool HasControl(const std::string& s) {
  // The unsigned char parameter matters: with a signed char the bytes of non-ASCII UTF-8 letters
  // would be negative and count as below 32.
  return std::any_of(s.begin(), s.end(), [](unsigned char c) { return c < 32 || c == 127; });
}

}  // namespace

// ---- the dialog's state as the page sends it ----------------------------------------------

struct TnzoDesignService::TDialogForm {
  // Fills the dialog from the page's JSON: the source, the file it was loaded from, the
  // Default page and the preview buttons.
  static void Apply(TnzoDesignService& S, TnzoHTMLEditorForm& F, const json& j) {
    // Needs a form that has been through FormShow, which creates the memo. Values go into the form
    // as they are checked, so an error halfway leaves it partly filled; callers must then abandon
    // the form and not go on with it.
    if (auto it = j.find("source"); it != j.end()) {
      if (!it->is_string()) throw TBadRequest{"'source' must be text"};
      F.Memo()->Text = Utf8ToHt(it->get<std::string>());
    }
    const std::string file = StrField(j, "fileName");
    // An empty or missing name leaves the form's file name as it was.
    if (!file.empty()) {
      std::string path, why;
      if (!S.ResolveName(file, path, why)) throw TBadRequest{"'" + file + "': " + why};
      // The model reads the file itself; the name it keeps is the checked one.
      F.SetFileName(Utf8ToHt(path));
    }
    // A colour the page sends back as it was shown keeps its own value (a system colour such
    // as the default font colour stays one).
    for (auto [n, box] : {std::pair<const char*, TColor*>{"background", &F.DefBackgroundColorBox},
                          {"fontColor", &F.DefFontColorColorBox},
                          {"hotSpotColor", &F.DefHotSpotColorColorBox}}) {
      // A null value counts as present here: StrField turns it into "", which ParseColor then
      // refuses.
      if (!j.contains(n)) continue;
      const TColor c = ParseColor(StrField(j, n), n);
      if (ColorText(c) != ColorText(*box)) *box = c;
    }
    if (j.contains("fontName")) F.DefFontNameComboBox.FontName = Utf8ToHt(StrField(j, "fontName"));
    if (j.contains("preFontName")) F.DefPreFontNameComboBox.FontName = Utf8ToHt(StrField(j, "preFontName"));
    // A name that was not sent reads as "" and passes. The limit of 255 counts UTF-8 bytes, not
    // letters.
    for (const char* n : {"fontName", "preFontName"})
      if (StrField(j, n).size() > 255 || HasControl(StrField(j, n)))
        throw TBadRequest{std::string("'") + n + "' is no font name"};
    if (j.contains("fontSize")) {
      const std::string size = StrField(j, "fontSize");
      // AllDigits comes first because it bounds the length for atoi. The second test refuses "0"
      // and "000", which consist of digits but are no usable size.
      if (!AllDigits(size) || std::atoi(size.c_str()) < 1)
        throw TBadRequest{"the default font size must be a whole number of at least 1"};
      F.DefFontSizeComboBox = Utf8ToHt(size);
    }
    for (auto [n, edit] : {std::pair<const char*, TnzoUpDownEdit*>{"marginWidth", &F.MarginWidthEdit},
                           {"marginHeight", &F.MarginHeightEdit}}) {
      if (!j.contains(n)) continue;
      const std::string v = StrField(j, n);
      if (!AllDigits(v)) throw TBadRequest{std::string("'") + n + "' takes digits only"};
      edit->Text = Utf8ToHt(v);
      // Position reads the text as a number within Min and Max, and writing it back replaces what
      // was typed with the kept value. With a Max of 10000, "12000" becomes 10000.
      edit->SetPosition(edit->Position());
    }
    F.WordWrapDown = BoolField(j, "wordWrap");
    F.WidthToolButtonDown = BoolField(j, "useControlWidth");
    F.ControlSizeToolButtonDown = BoolField(j, "showControlSize");
    F.HTMLPaintBox.Width = IntField(j, "boxWidth", F.HTMLPaintBox.Width, 1, kMaxPreviewSide);
    F.HTMLPaintBox.Height = IntField(j, "boxHeight", F.HTMLPaintBox.Height, 1, kMaxPreviewSide);
  }

  // The counterpart of Apply: the settings go out under the names Apply reads, so the page can
  // send them back unchanged. The font lists, row count, margin limit and file filter are for
  // display, and Apply ignores them. The form must have been shown, since the memo is read.
  static json State(const TnzoDesignService& S, TnzoHTMLEditorForm& F) {
    json fonts = json::array();
    for (const htString& n : F.DefFontNameComboBox.Items()) fonts.push_back(U8(n));
    json sizes = json::array();
    for (const htString& n : TnzoHTMLEditorForm::FontSizeItems()) sizes.push_back(U8(n));
    // With the folder /r, the file /r/img/a.html is shown as img/a.html, and /x/b.html as b.html.
    // The slash added to the folder keeps /r2/a.html from matching /r.
    std::string file = U8(F.FileName());
    // The page names files relative to the template's folder.
    if (file.rfind(S.FFolder + "/", 0) == 0) file = file.substr(S.FFolder.size() + 1);
    else if (!file.empty()) file = ExtractFileName(file);
    return json{{"source", U8(F.Memo()->Text)},
                {"fileName", file},
                {"background", ColorText(F.DefBackgroundColorBox)},
                {"fontColor", ColorText(F.DefFontColorColorBox)},
                {"hotSpotColor", ColorText(F.DefHotSpotColorColorBox)},
                {"fontName", U8(F.DefFontNameComboBox.FontName)},
                {"preFontName", U8(F.DefPreFontNameComboBox.FontName)},
                {"fontSize", U8(F.DefFontSizeComboBox)},
                {"fontSizes", sizes},
                {"recentFonts", fonts},
                {"fontRows", F.DefFontNameComboBox.DropDownCount},
                {"marginWidth", U8(F.MarginWidthEdit.Text)},
                {"marginHeight", U8(F.MarginHeightEdit.Text)},
                {"marginMax", F.MarginWidthEdit.Max},
                {"openFilter", U8(F.OpenDialogFilter)}};
  }
};

// ---- setting up ---------------------------------------------------------------------------

TnzoDesignService::TnzoDesignService(const std::string& TemplateFile, std::string Token,
                                     std::vector<TnzoDesignAsset> Assets)
    : FToken(std::move(Token)), FAssets(std::move(Assets)) {
  // Sixteen characters is the least accepted; NewToken makes 32.
  if (FToken.size() < 16) throw std::runtime_error("the token is too short");
  // Resolves symbolic links and makes the path absolute. Save renames a new file over FFile, which
  // would replace the link instead of its target if the path still named a link. An absolute path
  // also contains a slash, which the cut for FFolder relies on. The result comes from malloc and
  // has to be freed here.
  char* real = ::realpath(TemplateFile.c_str(), nullptr);
  if (!real) throw std::runtime_error("cannot read '" + TemplateFile + "': " + std::strerror(errno));
  FFile = real;
  std::free(real);
  FFolder = FFile.substr(0, FFile.rfind('/'));
  // A template directly in the root folder, such as /t.xml, leaves an empty folder name after the
  // cut.
  if (FFolder.empty()) FFolder = "/";
  std::string xml, why;
  if (!TResourcePolicy::ReadNamedFile(FFile, xml, why))
    throw std::runtime_error("cannot read '" + TemplateFile + "': " + why);
  RegisterHtmlView();
  RegisterTextView();
  Remember();
  FTemplate = TnzoReportTemplate::LoadFromString(xml, FFile);
  IndexObjects();
}

TnzoDesignService::~TnzoDesignService() {
  // The runner was built on a reference to FRunTemplate's object, so it goes before the template.
  FRun.reset();
  FRunTemplate.reset();
  if (!FTemp.empty()) {
    ::unlink((FTemp + "/picture.png").c_str());
    ::rmdir(FTemp.c_str());
  }
}

const TnzoDesignService::TDataTree& TnzoDesignService::DataTree() {
  // Read once, from a copy whose data sets are opened: editing HTML objects changes no data
  // set.
  if (FDataTree) return *FDataTree;
  // Built in a local and stored at the end, so FDataTree is either absent or complete. A failure
  // is stored too: the data sources are not tried again for the life of this service.
  auto tree = std::make_unique<TDataTree>();
  try {
    auto copy = Copy();
    copy->OpenDataSets();
    for (const TnzoDataSetDef& d : copy->DataSetDefs) {
      std::vector<htString> fields;
      // A definition without an open data set still appears in the tree, with no fields.
      if (TnzoTableDataSet* ds = copy->DataSet(d.Name))
        for (const TnzoColumn& c : ds->Columns()) fields.push_back(c.Name);
      tree->Sets.push_back({d.Name, fields});
    }
  } catch (const std::exception& e) {
    // The loop may have added some sets before the error, so the list is emptied and refilled with
    // the names alone. The page can then show the data sets together with the error text.
    tree->Error = e.what();
    tree->Sets.clear();
    for (const TnzoDataSetDef& d : FTemplate->DataSetDefs) tree->Sets.push_back({d.Name, {}});
  }
  FDataTree = std::move(tree);
  return *FDataTree;
}

// An object's id is its place in this list: page by page, band by band, in the order within the
// band. ReportJson counts ids in the same order, so the two loops must stay alike. The entries are
// plain pointers into FTemplate and go stale when it is replaced, so each replacement must be
// followed by this call.
void TnzoDesignService::IndexObjects() {
  FObjects.clear();
  for (size_t p = 0; p < FTemplate->Pages.size(); ++p)
    for (size_t b = 0; b < FTemplate->Pages[p].Bands.size(); ++b)
      for (TnzoView* v : FTemplate->Pages[p].Bands[b].Objects)
        FObjects.push_back({static_cast<int>(p), static_cast<int>(b), v});
}

// Null for an id outside the list, including the -1 that stands for a missing id. Callers turn it
// into a 404.
TnzoView* TnzoDesignService::Object(int Id) const {
  if (Id < 0 || Id >= static_cast<int>(FObjects.size())) return nullptr;
  return FObjects[Id].View;
}

std::string TnzoDesignService::NewToken() {
  unsigned char bytes[16];
  size_t got = 0;
  // The call may deliver fewer bytes than asked for or be interrupted by a signal, so the loop
  // goes on until the 16 bytes are filled.
  while (got < sizeof bytes) {
    const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error(std::string("no random numbers: ") + std::strerror(errno));
    got += static_cast<size_t>(n);
  }
  static const char* digits = "0123456789abcdef";
  std::string t;
  for (unsigned char c : bytes) {
    // The high half of the byte comes first: 0xa7 gives 'a' and then '7', so 16 bytes make 32
    // characters.
    t += digits[c >> 4];
    t += digits[c & 15];
  }
  return t;
}

bool TnzoDesignService::SameToken(std::string_view Given, std::string_view Expected) {
  // Differences are collected with OR, and the loop runs over the whole expected token without an
  // early exit, so the time taken does not tell how many leading characters were right. A shorter
  // given token is compared as if filled up with zeros; the difference in length already makes the
  // result false.
  unsigned diff = Given.size() != Expected.size();
  const size_t n = Expected.size();
  for (size_t i = 0; i < n; ++i)
    diff |= static_cast<unsigned char>(i < Given.size() ? Given[i] : 0) ^
            static_cast<unsigned char>(Expected[i]);
  // An empty expected token matches nothing, not even an empty given one.
  return diff == 0 && !Expected.empty();
}

bool TnzoDesignService::ResolveName(const std::string& Name, std::string& Path,
                                    std::string& Why) const {
  // Works in two stages: the name's text is checked first, then the policy checks the resulting
  // file. Path is set only on success and stays empty otherwise; Why is set on failure. Callers go
  // on with Path, not with the name they were given.
  Path.clear();
  if (Name.empty() || Name.size() > 1024 || HasControl(Name)) {
    Why = "not a file name";
    return false;
  }
  if (Name[0] == '/' || Name[0] == '\\' || Name[0] == '~' || Name.find(':') != std::string::npos) {
    Why = "only names inside the template's folder may be used";
    return false;
  }
  size_t start = 0;
  // Cuts the name at both kinds of slash and refuses a part that is exactly "..". In "img/../x"
  // the parts are "img" and "..", and the second one ends the check; a name such as "a..b.html"
  // passes.
  while (start <= Name.size()) {
    size_t end = Name.find_first_of("/\\", start);
    if (end == std::string::npos) end = Name.size();
    if (Name.compare(start, end - start, "..") == 0) {
      Why = "only names inside the template's folder may be used";
      return false;
    }
    start = end + 1;
  }
  TResourcePolicy policy;
  policy.SetDocumentFolder(FFolder);
  std::string canonical;
  const std::string full = FFolder + "/" + Name;
  if (!policy.MayRead(full, &canonical)) {
    struct stat st;
    // Uses lstat so that a symbolic link whose target does not exist still counts as present and
    // gets the folder message.
    Why = ::lstat(full.c_str(), &st) != 0 ? "no such file"
                                          : "only files inside the template's folder may be used";
    return false;
  }
  Path = canonical;
  return true;
}

// Writes the template out as XML and reads it back, which gives an independent object tree.
// Opening data sets, drawing or running the copy leaves the edited template as it is, and edits
// made so far are included.
std::unique_ptr<TnzoReportTemplate> TnzoDesignService::Copy() const {
  return TnzoReportTemplate::LoadFromString(SaveTemplateToString(*FTemplate, FFile), FFile);
}

void TnzoDesignService::Undo(const std::string& Xml) {
  // Replaces the whole template, so view pointers fetched before this call are no longer valid.
  // RunMenu and Close leave by an exception after it and do not touch theirs again.
  FTemplate = TnzoReportTemplate::LoadFromString(Xml, FFile);
  IndexObjects();
}

void TnzoDesignService::SaveOrUndo(const std::string& Before) {
  // Keeps memory and file in step: if the file could not be written, the edit is taken back in
  // memory as well, and the error goes on to Handle.
  try {
    Save();
  } catch (...) {
    Undo(Before);
    throw;
  }
}

// Size and modification time, to the nanosecond, identify the state of the file this service
// knows; Save compares them before it writes. If stat fails, the earlier stamp stays.
void TnzoDesignService::Remember() {
  struct stat st;
  if (::stat(FFile.c_str(), &st) == 0) {
    FStamp.Size = st.st_size;
    FStamp.Seconds = st.st_mtim.tv_sec;
    FStamp.Nanoseconds = st.st_mtim.tv_nsec;
  }
}

void TnzoDesignService::Save() {
  // The new text goes into a temporary file that is then renamed over the template, so a reader
  // finds either the old file or the new one, not a half-written one. An error before the rename
  // leaves the template untouched.
  const std::string xml = SaveTemplateToString(*FTemplate, FFile);
  struct stat st;
  if (::stat(FFile.c_str(), &st) != 0)
    throw std::runtime_error("cannot save '" + FFile + "': " + std::strerror(errno));
  // A read-only template is not replaced, nor one another program changed meanwhile.
  if ((st.st_mode & 0222) == 0) throw std::runtime_error("cannot save '" + FFile + "': it is read-only");
  if (st.st_size != FStamp.Size || st.st_mtim.tv_sec != FStamp.Seconds ||
      st.st_mtim.tv_nsec != FStamp.Nanoseconds)
    throw std::runtime_error("cannot save '" + FFile +
                             "': it was changed by another program since the designer read it "
                             "(start the designer again)");
  // Only the permission bits, without the file type. The temporary file is created readable and
  // writable by its owner alone, so the template's own mode is put on it before the rename.
  const mode_t mode = st.st_mode & 07777;
  // Made in the template's folder because rename does not work across file systems. mkostemp
  // writes the final name into this string, and the rename and the clean-up use it from there.
  std::string temp = FFolder + "/.pagivo-design-XXXXXX";
  const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot save '" + FFile + "': " + std::strerror(errno));
  size_t done = 0;
  // A write may take only part of the data, so the loop continues from where it stopped, and it
  // repeats a call that a signal interrupted.
  while (done < xml.size()) {
    const ssize_t w = ::write(fd, xml.data() + done, xml.size() - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += static_cast<size_t>(w);
  }
  // A write that returns 0 need not set errno, so EIO stands in when there is no code to report.
  const int err = done == xml.size() ? 0 : (errno ? errno : EIO);
  // fsync comes before the rename: otherwise a crash could leave the template's name on a file
  // whose contents had not reached the disk.
  const bool ok = err == 0 && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
  // Kept at once, because close may change errno.
  const int err2 = errno;
  ::close(fd);
  if (!ok || ::rename(temp.c_str(), FFile.c_str()) != 0) {
    // Reports the first step that failed: the write, then the mode or the sync, then the rename.
    // The code is taken before unlink can overwrite errno.
    const int e = !ok ? (err ? err : err2) : errno;
    ::unlink(temp.c_str());
    throw std::runtime_error("cannot save '" + FFile + "': " + std::strerror(e));
  }
  // Without the new stamp the next Save would take this one for a change by another program.
  Remember();
}

std::string TnzoDesignService::Png(const TBitmap& B) const {
  // Encoded into an anonymous memory file, so that nothing is written to disk; where there is
  // none, into the designer's private temporary folder.
  std::string bytes;
  // SavePng takes a file name, and /proc/self/fd/N gives the memory file one.
  const int fd = ::memfd_create("pagivo-design-picture", MFD_CLOEXEC);
  if (fd >= 0) {
    const bool saved = SavePng(B, "/proc/self/fd/" + std::to_string(fd));
    struct stat st;
    bool ok = saved && ::fstat(fd, &st) == 0;
    if (ok) {
      bytes.resize(static_cast<size_t>(st.st_size));
      size_t done = 0;
      while (ok && done < bytes.size()) {
        // pread takes its own offset, so the descriptor's position does not matter. Reaching the
        // end before the expected size counts as failure and leads to the temporary folder below.
        const ssize_t n = ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
      }
    }
    ::close(fd);
    if (ok) return bytes;
  }
  // The folder is made on first use and the picture has one fixed name, so creation, writing,
  // reading and removal have to happen under one lock.
  std::lock_guard<std::mutex> hold(FTempLock);
  if (FTemp.empty()) {
    // TMPDIR is used only when it is an absolute path; otherwise /tmp is.
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/pagivo-design-XXXXXX";
    if (!::mkdtemp(dir.data())) throw std::runtime_error(std::string("cannot make a temporary folder: ") + std::strerror(errno));
    // Set only once the folder exists, since the destructor removes whatever folder is named here.
    FTemp = dir;
  }
  const std::string name = FTemp + "/picture.png";
  if (!SavePng(B, name)) throw std::runtime_error("cannot write a picture");
  const bool ok = ReadFileBytes(name, bytes);
  ::unlink(name.c_str());
  if (!ok) throw std::runtime_error("cannot read a picture back");
  return bytes;
}

// ---- requests -----------------------------------------------------------------------------

TnzoDesignResponse TnzoDesignService::Handle(const TnzoDesignRequest& R) {
  // The token may come with the request itself or, for addresses the browser fetches on its own
  // such as pictures, as the query's "token"; the first wins when it is not empty. It is checked
  // before the lock, so a refused request does not wait for a running one.
  std::string given = R.Token;
  if (given.empty())
    if (auto it = R.Query.find("token"); it != R.Query.end()) given = it->second;
  if (!SameToken(given, FToken)) return Error(403, "this page needs the address the designer printed (with its token)");
  // Held for the whole request. Handlers share FTemplate, FObjects and the last run, and they set
  // the hooks of the global designer services, which two requests must not do at once.
  std::lock_guard<std::mutex> hold(FLock);
  try {
    // The clauses below are tried in order: bad input and unconvertible numbers give 400, the
    // engine's other errors 422, and the rest, such as a failed save, 500.
    return Route(R);
  } catch (const TBadRequest& e) {
    return Error(400, e.Message);
  } catch (const EConvertError& e) {
    return Error(400, U8(e.Message()));
  } catch (const EhtException& e) {
    return Error(422, U8(e.Message()));
  } catch (const std::exception& e) {
    return Error(500, e.what());
  }
}

TnzoDesignResponse TnzoDesignService::Route(const TnzoDesignRequest& R) {
  const std::string& p = R.Path;
  const bool get = R.Method == "GET", post = R.Method == "POST";
  // A missing id becomes -1, which matches no object, so the handler answers 404.
  auto id = [&] { return QueryInt(R.Query, "id", -1); };
  if (get) {
    if (p == "/" || p == "/index.html") return Index();
    if (p == "/api/report") return ReportJson();
    if (p == "/api/page.png") return PagePicture(QueryInt(R.Query, "page", 0));
    if (p == "/api/object") return ObjectJson(id());
    if (p == "/api/menu") return MenuJson(id());
    if (p == "/api/files") return Files(QueryInt(R.Query, "filter", 0) == 1);
    if (p == "/api/file") {
      auto it = R.Query.find("name");
      return FileText(it == R.Query.end() ? std::string() : it->second);
    }
    if (p == "/api/run/page.png") return RunPage(QueryInt(R.Query, "page", 0));
    // Compares the path with the names of the assets held in memory; the file system is not
    // consulted. It comes after the fixed paths, so an asset cannot take the place of one of them.
    for (const TnzoDesignAsset& a : FAssets)
      if (p == "/" + a.Name && a.Name != "index.html") {
        TnzoDesignResponse r;
        r.ContentType = a.ContentType;
        r.Body = a.Bytes;
        return r;
      }
  }
  if (post) {
    if (p == "/api/menu") return RunMenu(R.Body);
    if (p == "/api/preview") return Preview(R.Body);
    if (p == "/api/expression") return Expression(R.Body);
    if (p == "/api/aggregate") return Aggregate(R.Body);
    if (p == "/api/ok") return Close(R.Body, true);
    if (p == "/api/cancel") return Close(R.Body, false);
    if (p == "/api/run") return RunReport();
  }
  // Also reached when a known path is asked for with the wrong method, such as GET for /api/ok.
  return Error(404, "no such page: " + R.Method + " " + p);
}

TnzoDesignResponse TnzoDesignService::Index() const {
  for (const TnzoDesignAsset& a : FAssets)
    if (a.Name == "index.html") {
      TnzoDesignResponse r;
      r.ContentType = a.ContentType;
      // The page's own files are asked for with the token.
      r.Body = a.Bytes;
      // Searches from the start after each replacement, so the token must not contain the
      // placeholder itself or the loop would not end; the hex digits of NewToken cannot. The 9 is
      // the placeholder's length.
      for (size_t at; (at = r.Body.find("__TOKEN__")) != std::string::npos;)
        r.Body.replace(at, 9, FToken);
      return r;
    }
  return Error(404, "the designer's page is not built into this program");
}

TnzoDesignResponse TnzoDesignService::ReportJson() {
  json pages = json::array();
  int id = 0;
  for (const TnzoReportPage& P : FTemplate->Pages) {
    int height = 0;
    const std::vector<int> tops = BandTops(P, height);
    json bands = json::array();
    for (size_t b = 0; b < P.Bands.size(); ++b) {
      const TnzoBand& B = P.Bands[b];
      json objects = json::array();
      for (TnzoView* v : B.Objects) {
        // The id is counted here and not looked up, so these loops must visit objects in the order
        // of IndexObjects. The top is in picture coordinates: a band at 58 with an object at 10
        // gives 68.
        json o{{"id", id++},
               {"name", U8(v->Name())},
               {"class", U8(v->TemplateClassName())},
               {"html", IsHtml(v)},
               {"left", RoundInt(P.LeftMargin + v->Left)},
               {"top", tops[b] + RoundInt(v->Top)},
               {"width", RoundInt(v->Width)},
               {"height", RoundInt(v->Height)}};
        if (auto* h = dynamic_cast<TnzoHtmlView*>(v)) {
          o["allowExpressions"] = h->AllowExpressions();
          o["url"] = U8(h->URL);
        }
        objects.push_back(o);
      }
      bands.push_back(json{{"name", U8(B.Name)},
                           {"type", U8(BandTypeName(B.BandType))},
                           {"dataSet", U8(B.DataSetName)},
                           {"top", tops[b]},
                           {"height", RoundInt(B.Height)},
                           {"objects", objects}});
    }
    pages.push_back(json{{"width", RoundInt(P.Width)}, {"height", height}, {"bands", bands}});
  }
  // A data source that cannot be opened does not fail the request: the error text travels along as
  // dataError and the report still shows.
  const TDataTree& tree = DataTree();
  json sets = json::array();
  for (const auto& [name, fields] : tree.Sets) {
    json f = json::array();
    for (const htString& n : fields) f.push_back(U8(n));
    sets.push_back(json{{"name", U8(name)}, {"fields", f}});
  }
  const std::string& dataError = tree.Error;
  json vars = json::array(), params = json::array();
  for (const TnzoVariableDef& v : FTemplate->Variables) vars.push_back(U8(v.Name));
  for (const TnzoParameterDef& p : FTemplate->Parameters) params.push_back(U8(p.Name));
  json bandNames = json::array();
  // Only master and detail data bands are listed, as the bands the page offers by name.
  for (const TnzoReportPage& P : FTemplate->Pages)
    for (const TnzoBand& B : P.Bands)
      if (B.BandType == btMasterData || B.BandType == btDetailData) bandNames.push_back(U8(B.Name));
  return Json(json{{"title", U8(FTemplate->Title)},
                   {"file", ExtractFileName(FFile)},
                   {"pages", pages},
                   {"dataSets", sets},
                   {"dataError", dataError},
                   {"variables", vars},
                   {"parameters", params},
                   {"dataBands", bandNames}});
}

TnzoDesignResponse TnzoDesignService::PagePicture(int Page) {
  auto copy = Copy();
  if (Page < 0 || Page >= static_cast<int>(copy->Pages.size())) return Error(404, "no such page");
  const TnzoReportPage& P = copy->Pages[Page];
  int height = 0;
  const std::vector<int> tops = BandTops(P, height);
  TBitmap B;
  // At least one pixel each way, so that a page without size still gives a bitmap.
  B.SetSize(std::max(RoundInt(P.Width), 1), std::max(height, 1));
  TCanvas& C = B.Canvas();
  C.Brush().Style = bsSolid;
  C.Brush().Color = clWhite;
  C.FillRect(TRect{0, 0, B.Width(), B.Height()});
  const int left = RoundInt(P.LeftMargin), right = B.Width() - RoundInt(P.RightMargin);
  for (size_t b = 0; b < P.Bands.size(); ++b) {
    const TnzoBand& Band = P.Bands[b];
    // The same minimum of 4 as in BandTops; the two must agree, or a very low band's area would
    // not fit the room left for it.
    const int top = tops[b], h = std::max(RoundInt(Band.Height), 4);
    // The band's strip with its name, and its area.
    C.Brush().Color = RGBColor(232, 236, 244);
    C.FillRect(TRect{left, top - kBandLabel, right, top});
    C.Brush().Color = RGBColor(250, 251, 253);
    C.FillRect(TRect{left, top, right, top + h});
    C.Font().SetName(u"DejaVu Sans");
    // A negative height asks for the size of the characters themselves, in pixels, and not of the
    // whole line cell.
    C.Font().SetHeight(-11);
    C.Font().SetStyle(TFontStyles{});
    C.Font().SetColor(RGBColor(70, 80, 100));
    // A clear brush lets the text leave the strip's colour behind it. It is made solid again
    // afterwards because the fills need it.
    C.Brush().Style = bsClear;
    htString label = Band.Name + u": " + BandTypeName(Band.BandType);
    if (!Band.DataSetName.empty()) label += u" (" + Band.DataSetName + u")";
    C.TextOut(left + 4, top - kBandLabel + 3, label);
    C.Brush().Style = bsSolid;
    for (TnzoView* v : Band.Objects) {
      try {
        if (auto* h = dynamic_cast<TnzoHtmlView*>(v)) {
          // The HTML as the template holds it, expressions unexpanded, at the object's width.
          const int W = RoundInt(v->Width), H = RoundInt(v->Height);
          if (W <= 0 || H <= 0) continue;
          TnzoPagivo& E = h->Pagivo();
          // The height the whole text takes at this width. The picture is cut to the object's box
          // but is at least 1 high: a text of 200 in a box of 50 gives 50, and an empty one gives
          // 1.
          const int full = E.FullDisplaySize(W).cy;
          auto G = E.MakeMetaFile(0, W, W, std::min(H, std::max(full, 1)));
          if (G) {
            C.Lock();
            C.Draw(left + RoundInt(v->Left), top + RoundInt(v->Top), *G);
            C.Unlock();
          }
        } else {
          v->Draw(C, 1, 1, left, top);
        }
      } catch (const EhtException&) {
        // An object that cannot draw itself is still shown by its box.
      }
    }
    // Drawing an object may have changed the brush, and the next band starts with a fill.
    C.Brush().Style = bsSolid;
  }
  TnzoDesignResponse r;
  r.ContentType = "image/png";
  r.Body = Png(B);
  return r;
}

TnzoDesignResponse TnzoDesignService::ObjectJson(int Id) {
  auto* v = dynamic_cast<TnzoHtmlView*>(Object(Id));
  if (!v) return Error(404, "no HTML object " + std::to_string(Id));
  // A dialog is set up just to read the settings the way a user would see them. FormShow has to
  // run before State, because it creates the memo.
  TnzoHTMLEditorForm F;
  F.SetHtmlView(v);
  F.FormCreate();
  F.FormShow();
  json j = TDialogForm::State(*this, F);
  htString open, close;
  v->GetExpressionDelimiters(open, close);
  j["id"] = Id;
  j["name"] = U8(v->Name());
  j["caption"] = U8(F.Caption);
  j["width"] = RoundInt(v->Width);
  j["height"] = RoundInt(v->Height);
  j["delimiters"] = {U8(open), U8(close)};
  j["memoFont"] = {{"name", U8(F.Memo()->FontName)}, {"size", F.Memo()->FontSize}};
  // Each field's expression with this object's delimiters, for double-click and drag.
  json fields = json::object();
  // Line and column are given as 1 because the expression's text does not depend on them.
  for (const auto& [name, columns] : DataTree().Sets) {
    json one = json::object();
    for (const htString& c : columns)
      one[U8(c)] = U8(nzoBuildFieldExpression(name, c, 1, 1, open, close));
    fields[U8(name)] = one;
  }
  j["fieldExpressions"] = fields;
  json texts = json::object();
  for (const auto& t : F.Texts) texts[U8(t.Name)] = json{{"caption", U8(t.Caption)}, {"hint", U8(t.Hint)}};
  j["texts"] = texts;
  F.FormClose();
  return Json(j);
}

TnzoDesignResponse TnzoDesignService::MenuJson(int Id) {
  TnzoView* v = Object(Id);
  // Covers both an unknown id and an object of another kind.
  if (!IsHtml(v)) return Error(404, "no HTML object " + std::to_string(Id));
  TnzoHTMLEditor editor(v);
  std::vector<TnzoMenuItem> items;
  editor.GetMenuItems(items);
  json out = json::array();
  // The tag is what the page sends back to RunMenu to carry an item out.
  for (const TnzoMenuItem& m : items)
    out.push_back(json{{"caption", U8(m.Caption)}, {"tag", m.Tag}, {"checked", m.Checked}});
  return Json(json{{"items", out}, {"hasEditor", editor.HasEditor()}});
}

TnzoDesignResponse TnzoDesignService::RunMenu(const std::string& Body) {
  const json j = ParseBody(Body);
  const int Id = IntField(j, "id", -1, -1, INT_MAX);
  auto* v = dynamic_cast<TnzoHtmlView*>(Object(Id));
  if (!v) return Error(404, "no HTML object " + std::to_string(Id));
  const int tag = IntField(j, "tag", 0, INT_MIN, INT_MAX);
  // Taken before anything changes, since SaveOrUndo needs the earlier state to go back to.
  const std::string before = SaveTemplateToString(*FTemplate, FFile);
  bool met = false;
  if (tag == 50) {
    // The hyperlink the object leads to when clicked in a viewer of the output.
    const std::string url = StrField(j, "url");
    // An empty or missing url passes and clears the hyperlink. The limit counts UTF-8 bytes.
    if (url.size() > 2048 || HasControl(url)) throw TBadRequest{"not a hyperlink"};
    v->URL = Utf8ToHt(url);
    met = true;
  } else {
    TnzoHTMLEditor editor(v);
    // The selection is this one object, so Execute changes no other.
    editor.Selection = {v};
    met = editor.Execute(tag, BoolField(j, "checked"));
  }
  if (met) SaveOrUndo(before);
  // The view can still be read here: a failed save replaces the template but also throws, so this
  // line is not reached then.
  return Json(json{{"done", met}, {"allowExpressions", v->AllowExpressions()}, {"url", U8(v->URL)}});
}

TnzoDesignResponse TnzoDesignService::Preview(const std::string& Body) {
  const json j = ParseBody(Body);
  const int Id = IntField(j, "id", -1, -1, INT_MAX);
  auto* v = dynamic_cast<TnzoHtmlView*>(Object(Id));
  if (!v) return Error(404, "no HTML object " + std::to_string(Id));
  TnzoHTMLEditorForm F;
  F.SetHtmlView(v);
  F.FormCreate();
  F.FormShow();
  // Comes after FormShow, which creates the memo that Apply writes to. The page's unsaved settings
  // go into the dialog and not into the object.
  TDialogForm::Apply(*this, F, j);
  F.ActivePage = TnzoHTMLEditorForm::HTMLTabSheet;
  // Renders through the engine of the object itself, not of a copy, and puts the engine back
  // afterwards. That is why nothing is saved or undone here.
  F.HTMLPaintBoxPaint();
  TnzoDesignResponse r;
  r.ContentType = "image/png";
  r.Body = Png(*F.HTMLPaintBox.Bitmap);
  F.FormClose();
  return r;
}

TnzoDesignResponse TnzoDesignService::Expression(const std::string& Body) {
  const json j = ParseBody(Body);
  const int Id = IntField(j, "id", -1, -1, INT_MAX);
  auto* v = dynamic_cast<TnzoHtmlView*>(Object(Id));
  if (!v) return Error(404, "no HTML object " + std::to_string(Id));
  const htString expr = Utf8ToHt(StrField(j, "expression"));
  TnzoHTMLEditorForm F;
  F.SetHtmlView(v);
  F.FormShow();
  // Emptied so that what the memo holds after the click is just the inserted text, which the page
  // puts at its own caret.
  F.Memo()->Text.clear();
  // The dialog's own Insert Expression, with the expression the page's editor gave.
  TnzoDesignerServices& d = nzoDesigner();
  // Declared before the hook is set and after expr, which the hook refers to.
  TRestoreOnExit keep(d.EditExpression);
  d.EditExpression = [&] { return expr; };
  F.ExprBClick();
  return Json(json{{"text", U8(F.Memo()->Text)}});
}

TnzoDesignResponse TnzoDesignService::Aggregate(const std::string& Body) {
  const json j = ParseBody(Body);
  const int Id = IntField(j, "id", -1, -1, INT_MAX);
  auto* v = dynamic_cast<TnzoHtmlView*>(Object(Id));
  if (!v) return Error(404, "no HTML object " + std::to_string(Id));
  const std::string fn = StrField(j, "function", "Sum");
  if (fn != "Sum" && fn != "Avg" && fn != "Min" && fn != "Max" && fn != "Count")
    throw TBadRequest{"no aggregate function '" + fn + "'"};
  const std::string expr = StrField(j, "expression"), band = StrField(j, "band"),
                    reset = StrField(j, "reset");
  // Count may stand without an expression, as it can count a band's rows; the other functions need
  // something to work on.
  if (expr.empty() && fn != "Count") throw TBadRequest{"the aggregate needs an expression"};
  if (!reset.empty() && reset != "report" && reset != "page" && reset != "group")
    throw TBadRequest{"no reset '" + reset + "'"};
  if (HasControl(expr) || HasControl(band)) throw TBadRequest{"not an expression"};
  // Sum with the expression Price, the band Data1 and the reset page gives "Sum(Price, Data1,
  // 'page')". Count with only a band gives "Count(Data1)", without a leading comma.
  std::string text = fn + "(" + expr;
  if (!band.empty()) text += (expr.empty() ? "" : ", ") + band;
  if (!reset.empty()) text += ", '" + reset + "'";
  text += ")";
  htString open, close;
  v->GetExpressionDelimiters(open, close);
  // The dialog's Aggregate puts the aggregate dialog's text in as it stands: the text here is
  // the expression between the object's delimiters.
  TnzoHTMLEditorForm F;
  F.SetHtmlView(v);
  F.FormShow();
  F.Memo()->Text.clear();
  TnzoDesignerServices& d = nzoDesigner();
  TRestoreOnExit keep(d.EditAggregate);
  const htString full = open + Utf8ToHt(text) + close;
  d.EditAggregate = [&](htString& T) {
    T = full;
    return true;
  };
  F.AggregateBClick();
  return Json(json{{"text", U8(F.Memo()->Text)}});
}

TnzoDesignResponse TnzoDesignService::Files(bool AnyFile) const {
  // The folder and its sub-folders (not below four levels, at most 500 names), hidden names
  // and symbolic links left out.
  json out = json::array();
  // A std::function, because a lambda has no name by which it could call itself. Names are
  // collected relative to the template's folder, with slashes, in the form ResolveName accepts.
  std::function<void(const std::string&, const std::string&, int)> walk =
      [&](const std::string& dir, const std::string& prefix, int depth) {
        DIR* d = ::opendir(dir.c_str());
        // A folder that cannot be opened is passed over and the rest is still listed.
        if (!d) return;
        std::vector<std::pair<std::string, bool>> entries;
        while (dirent* e = ::readdir(d)) {
          const std::string n = e->d_name;
          if (n.empty() || n[0] == '.') continue;
          struct stat st;
          // lstat describes a link itself, so a link is neither folder nor file here and drops
          // out. This also keeps the walk from going round in circles.
          if (::lstat((dir + "/" + n).c_str(), &st) != 0) continue;
          if (S_ISDIR(st.st_mode)) entries.push_back({n, true});
          else if (S_ISREG(st.st_mode)) entries.push_back({n, false});
        }
        ::closedir(d);
        // The system returns entries in no particular order. Sorting makes the list steady, and
        // with it the choice of names kept when the limit is reached.
        std::sort(entries.begin(), entries.end());
        for (const auto& [n, isDir] : entries) {
          if (out.size() >= 500) return;
          if (isDir) {
            // The template's folder is depth 0, so folders down to depth 3 are read, which makes
            // four levels.
            if (depth < 3) walk(dir + "/" + n, prefix + n + "/", depth + 1);
            continue;
          }
          // Lower case first, so that "PAGE.HTML" is found too.
          const std::string ext = U8(htLowerCase(Utf8ToHt(ExtractFileExt(n))));
          if (AnyFile || ext == ".htm" || ext == ".html") out.push_back(prefix + n);
        }
      };
  walk(FFolder, "", 0);
  return Json(json{{"files", out}});
}

TnzoDesignResponse TnzoDesignService::FileText(const std::string& Name) const {
  std::string path, why, bytes;
  // A name that does not exist is answered with 403 as well; the text tells the cases apart.
  if (!ResolveName(Name, path, why)) return Error(403, "'" + Name + "': " + why);
  TResourcePolicy policy;
  policy.SetDocumentFolder(FFolder);
  if (!policy.ReadFile(path, bytes, why))
    return Error(403, "'" + Name + "': " + (why.empty() ? std::string("cannot be read") : why));
  return Json(json{{"name", Name}, {"text", U8(Utf8ToHt(bytes))}});
}

TnzoDesignResponse TnzoDesignService::Close(const std::string& Body, bool Ok) {
  const json j = ParseBody(Body);
  const int Id = IntField(j, "id", -1, -1, INT_MAX);
  auto* v = dynamic_cast<TnzoHtmlView*>(Object(Id));
  if (!v) return Error(404, "no HTML object " + std::to_string(Id));
  // The component editor's Edit, with the page as the modal dialog: it closes the way the
  // user closed it, with the user's settings.
  TnzoDesignerServices& d = nzoDesigner();
  TRestoreOnExit keep(d.ShowModal);
  std::exception_ptr failed;
  // Errors are caught inside the hook and kept in failed, so that Edit ends normally as cancelled
  // and they are raised again only after the hook and the template are back in place. With Cancel
  // the page's settings are not even read.
  d.ShowModal = [&](TnzoHTMLEditorForm& F) {
    try {
      if (!Ok) {
        F.CancelBClick();
        return F.ModalResult;
      }
      TDialogForm::Apply(*this, F, j);
      F.OkBClick();
    } catch (...) {
      failed = std::current_exception();
      return mrCancel;
    }
    return F.ModalResult;
  };
  TnzoHTMLEditor editor(v);
  // The state to return to, both when applying the settings fails and when the save fails.
  const std::string before = SaveTemplateToString(*FTemplate, FFile);
  const bool done = editor.Edit();
  // The hook refers to locals of this function and has done its work, so it is put back before the
  // undo or the save.
  keep.Restore();
  if (failed) {
    // The dialog stays open; the object is as it was before OK.
    Undo(before);
    // Reaches Handle with its own type, so bad input still gives 400. The object v points to is
    // gone after Undo and must not be used here.
    std::rethrow_exception(failed);
  }
  if (done) SaveOrUndo(before);
  return Json(json{{"saved", done}});
}

TnzoDesignResponse TnzoDesignService::RunReport() {
  // The previous run goes first, the runner before the template it refers to. If the new run
  // fails, none is kept and RunPage answers that the report has not been run.
  FRun.reset();
  FRunTemplate.reset();
  auto t = Copy();
  t->OpenDataSets();
  auto run = std::make_unique<TnzoReportRunner>(*t);
  run->Run();
  json pages = json::array();
  for (const TnzoPreparedPage& p : run->Pages) pages.push_back(json{{"width", p.Width}, {"height", p.Height}});
  // The runner keeps its reference to the template valid, because moving the pointer does not move
  // the object. Both must be stored: RunPage reads the runner's pages in later requests, and edits
  // made since do not show until the next run.
  FRunTemplate = std::move(t);
  FRun = std::move(run);
  return Json(json{{"pages", pages}});
}

TnzoDesignResponse TnzoDesignService::RunPage(int Page) {
  if (!FRun) return Error(404, "the report has not been run");
  // Pages count from 0. The picture is rendered anew for each request; only the prepared pages are
  // kept.
  if (Page < 0 || Page >= static_cast<int>(FRun->Pages.size())) return Error(404, "no such page");
  std::unique_ptr<TBitmap> B = RenderPage(FRun->Pages[Page], 96);
  TnzoDesignResponse r;
  r.ContentType = "image/png";
  r.Body = Png(*B);
  return r;
}

}  // namespace pagivo
