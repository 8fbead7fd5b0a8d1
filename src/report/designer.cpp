/*
 * Provides the dialog that edits an HTML object of a report, the component editor that opens it
 * and the registration of both with the designer. TnzoHTMLEditor::Edit runs the dialog in a fixed
 * order: the view is set, then come FormCreate, FormShow, the modal loop and FormClose.
 * SetFormByViewer copies the engine's settings and source into the controls and SetViewerByForm
 * writes them back, for good on OK and temporarily for the preview. What the host program
 * supplies, such as dialogs and the selected field, comes through the shared nzoDesigner() object,
 * whose callbacks may be unset and are tested before use.
 */
#include "report/designer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "common/exceptions.h"
#include "common/math.h"
#include "common/strings.h"
#include "platform/canvas.h"
#include "report/script_rtti.h"

namespace pagivo {

TnzoDesignerServices& nzoDesigner() {
  // Created on the first call and shared by all callers, so what the host sets here is seen by
  // every form.
  static TnzoDesignerServices services;
  return services;
}

htString nzoBuildFieldExpression(const htString& DataSet, const htString& Field, int Line,
                                 int Column, const htString& Open, const htString& Close) {
  // Quotes inside the field name are doubled so that they do not end the quoted part: data set
  // Orders, field a"b and the delimiters [ and ] give [Orders."a""b"].
  return Open + DataSet + u".\"" + StringReplaceAll(Field, u"\"", u"\"\"") + u"\"" + Close;
}

// ---- recently-used fonts -------------------------------------------------------------------

namespace {

constexpr size_t kMaxFontName = 255;
// Upper limit on what Load reads, however large the file is.
constexpr int64_t kMaxMRUFileSize = 64 * 1024;

bool AbsoluteDir(const char* v) { return v && v[0] == '/'; }

bool MakeDirs(const std::string& Dir) {
  // Each missing level is made private to the user.
  for (size_t p = 1; p <= Dir.size(); ++p) {
    if (p != Dir.size() && Dir[p] != '/') continue;
    const std::string Part = Dir.substr(0, p);
    if (DirectoryExists(Part)) continue;
    // EEXIST is accepted because another process may create the directory between the test and
    // this call. If the name belongs to a plain file, the final DirectoryExists still reports
    // failure.
    if (::mkdir(Part.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return DirectoryExists(Dir);
}

}  // namespace

// A relative value of either variable is ignored. With only HOME set to /home/u the result is
// /home/u/.config/nzoria/mrufont. With neither usable the result is empty, and a list built with
// an empty name neither loads nor saves.
std::string TnzoMRUFontList::DefaultFileName() {
  std::string Base;
  const char* Xdg = std::getenv("XDG_CONFIG_HOME");
  const char* Home = std::getenv("HOME");
  if (AbsoluteDir(Xdg))
    Base = Xdg;
  else if (AbsoluteDir(Home))
    Base = std::string(Home) + "/.config";
  else
    return std::string();
  while (Base.size() > 1 && Base.back() == '/') Base.pop_back();
  return Base + "/nzoria/mrufont";
}

TnzoMRUFontList::TnzoMRUFontList(std::string FileName) : FFileName(std::move(FileName)) {}

// Replaces the current items. A file that cannot be opened or read leaves the list empty without
// an error, and each name passes the checks in Add.
void TnzoMRUFontList::Load() {
  FItems.clear();
  if (FFileName.empty()) return;
  std::string Bytes;
  try {
    TFileStream F(FFileName, fmOpenRead);
    Bytes.resize(static_cast<size_t>(kMaxMRUFileSize));
    // Cuts the buffer to the bytes really read, with a negative count taken as 0.
    Bytes.resize(static_cast<size_t>(std::max<int64_t>(F.Read(Bytes.data(), kMaxMRUFileSize), 0)));
  } catch (const Exception&) {
    return;
  }
  std::vector<htString> Names;
  size_t Start = 0;
  // MaxCount limits the lines taken, so blank or rejected lines use up places too.
  while (Start < Bytes.size() && static_cast<int>(Names.size()) < MaxCount) {
    size_t End = Bytes.find('\n', Start);
    // A last line without a newline runs to the end of the data.
    if (End == std::string::npos) End = Bytes.size();
    Names.push_back(Utf8ToHt(Bytes.substr(Start, End - Start)));
    Start = End + 1;
  }
  // Added from the last, so the first line stays first.
  for (auto it = Names.rbegin(); it != Names.rend(); ++it) Add(*it);
}

// Writes a temporary file beside the target and renames it over the old one, so a failed write
// leaves the previous list intact. Returns false on any failure, after removing a temporary file
// that could not be completed or renamed.
bool TnzoMRUFontList::Save() const {
  if (FFileName.empty()) return false;
  const std::string Dir = ExtractFilePath(FFileName);
  // The trailing slash is cut off before the directories are made, except when the path is just
  // the root.
  if (!Dir.empty() && !MakeDirs(Dir.size() > 1 ? Dir.substr(0, Dir.size() - 1) : Dir))
    return false;
  std::string Bytes;
  for (const htString& N : FItems) Bytes += HtToUtf8(N) + "\n";
  const std::string Temp = FFileName + ".tmp" + std::to_string(::getpid());
  // The process id in the name keeps two running programs from writing the same temporary file.
  // O_NOFOLLOW makes the open fail if that name is a symbolic link, and a new file is readable by
  // its owner only.
  const int Fd = ::open(Temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (Fd < 0) return false;
  size_t Done = 0;
  while (Done < Bytes.size()) {
    // A write may take fewer bytes than asked, so the rest is offered again. An error or a zero
    // result ends the loop, and the shortfall shows in Done.
    const ssize_t W = ::write(Fd, Bytes.data() + Done, Bytes.size() - Done);
    if (W <= 0) break;
    Done += static_cast<size_t>(W);
  }
  // close stands first in the condition so that it runs even after a short write. It can also
  // report a late write error.
  const bool Ok = ::close(Fd) == 0 && Done == Bytes.size();
  if (!Ok || std::rename(Temp.c_str(), FFileName.c_str()) != 0) {
    ::unlink(Temp.c_str());
    return false;
  }
  return true;
}

// Puts the name at the front, moving it there if it is already listed. Empty, overlong and
// control-character names are ignored; a newline inside a name would split it into two entries in
// the saved file.
void TnzoMRUFontList::Add(const htString& FontName) {
  const htString Name = htTrim(FontName);
  if (Name.empty() || Name.size() > kMaxFontName) return;
  for (htChar c : Name)
    if (c < 32 || c == 127) return;
  FItems.erase(std::remove_if(FItems.begin(), FItems.end(),
                              [&](const htString& s) { return htSameText(s, Name); }),
               FItems.end());
  FItems.insert(FItems.begin(), Name);
  // The entries cut off are those used longest ago.
  if (static_cast<int>(FItems.size()) > MaxCount) FItems.resize(MaxCount);
}

// ---- controls --------------------------------------------------------------------------------

void TnzoMemo::SelectAll() {
  SelStart = 0;
  SelLength = static_cast<int>(Text.size());
}

htString TnzoMemo::SelText() const {
  // The start is brought into the text first because substr throws beyond the end. Too large a
  // length is simply cut by substr.
  const size_t S = std::min<size_t>(std::max(SelStart, 0), Text.size());
  return Text.substr(S, std::max(SelLength, 0));
}

// Replaces the selection, or inserts at the caret when nothing is selected, and leaves the caret
// behind the new text. With abcd, start 1 and length 2, inserting X gives aXd with the caret at 2.
void TnzoMemo::SetSelText(const htString& S) {
  const size_t Start = std::min<size_t>(std::max(SelStart, 0), Text.size());
  const size_t Len = std::min<size_t>(std::max(SelLength, 0), Text.size() - Start);
  Text.replace(Start, Len, S);
  SelStart = static_cast<int>(Start + S.size());
  SelLength = 0;
}

int TnzoMemo::CaretLine() const {
  const size_t End = std::min<size_t>(std::max(SelStart, 0), Text.size());
  return 1 + static_cast<int>(std::count(Text.begin(), Text.begin() + End, u'\n'));
}

int TnzoMemo::CaretColumn() const {
  const size_t End = std::min<size_t>(std::max(SelStart, 0), Text.size());
  // The search begins just before the caret, so a newline at the caret still belongs to the
  // current line. Position 0 is handled apart because End - 1 would wrap around. For ab, newline,
  // cd and position 4, the newline is at 2 and the column is 4 - 2 - 1 + 1 = 2.
  const size_t Nl = End == 0 ? htString::npos : Text.rfind(u'\n', End - 1);
  return static_cast<int>(Nl == htString::npos ? End : End - Nl - 1) + 1;
}

void TnzoMemo::KeyDown(int Key, bool Ctrl) {
  if (Ctrl && (Key == 'A' || Key == 'a')) SelectAll();
}

// Text that is not a number counts as Min, and a number outside the range is moved to the nearer
// bound.
int TnzoUpDownEdit::Position() const {
  int V;
  if (!TryStrToInt(htTrim(Text), V)) return Min;
  return std::clamp(V, Min, Max);
}

void TnzoUpDownEdit::SetPosition(int V) { Text = IntToStr(std::clamp(V, Min, Max)); }

// ---- the dialog ------------------------------------------------------------------------------

namespace {

// The font size as the runtime converts it: a decimal integer or EConvertError.
int DecimalToInt(const htString& S) {
  const htString T = htTrim(S);
  // The digits are checked here first, so forms other than an optional sign and decimal digits are
  // refused whatever TryStrToInt accepts. "+12" passes, while a lone sign, "1.5" and empty text
  // throw. A number too large for TryStrToInt throws as well.
  bool Digits = !T.empty();
  for (size_t i = 0; i < T.size() && Digits; ++i)
    Digits = (T[i] >= u'0' && T[i] <= u'9') || (i == 0 && T.size() > 1 && (T[i] == u'-' || T[i] == u'+'));
  int V;
  if (!Digits || !TryStrToInt(T, V)) throw EConvertError(u"'" + S + u"' is not a valid integer value");
  return V;
}

int RoundToInt(long double V) {
  return SaturateToInt(Round(V));
}

// The engine's settings the dialog edits, the preview viewport and the document's text,
// remembered so that they can be put back exactly.
struct TEngineState {
  // Takes copies of the values, so later changes to the engine do not reach the saved state.
  explicit TEngineState(TnzoPagivo& V)
      : Source(V.GetDocumentSource()),
        Reference(V.CurrentFile()),
        DocType(V.CurrentFileType()),
        Background(V.DefBackground()),
        FontColor(V.DefFontColor()),
        HotSpotColor(V.DefHotSpotColor()),
        FontName(V.DefFontName()),
        PreFontName(V.DefPreFontName()),
        FontSize(V.DefFontSize()),
        MarginWidth(V.MarginWidth()),
        MarginHeight(V.MarginHeight()),
        Width(V.Width),
        Height(V.Height) {}

  void Restore(TnzoPagivo& V) const {
    V.SetDefBackground(Background);
    V.SetFontColor(FontColor);
    V.SetHotSpotColor(HotSpotColor);
    V.SetFontName(FontName);
    V.SetPreFontName(PreFontName);
    // The setter stores its argument scaled to the screen; this puts the stored value back.
    V.SetFontSize(FontSize * ScreenPixelsPerInch / 96.0);
    V.SetMarginWidth(MarginWidth);
    V.SetMarginHeight(MarginHeight);
    V.Width = Width;
    V.Height = Height;
    // The text is loaded last, when settings and viewport are back in place. Plain text and XHTML
    // keep their type, and any other type is loaded as HTML.
    V.LoadFromString(Source, Reference, DocType == TextType || DocType == XHtmlType ? DocType : HTMLType);
  }

  htString Source, Reference;
  ThtDocType DocType;
  TColor Background, FontColor, HotSpotColor;
  htString FontName, PreFontName;
  double FontSize;
  int MarginWidth, MarginHeight, Width, Height;
};

}  // namespace

const std::vector<htString>& TnzoHTMLEditorForm::FontSizeItems() {
  static const std::vector<htString> items = {u"5",  u"6",  u"7",  u"8",  u"9",  u"10", u"11",
                                              u"12", u"14", u"16", u"18", u"20", u"22", u"24",
                                              u"26", u"28", u"36", u"48", u"72"};
  return items;
}

TnzoHTMLEditorForm::TnzoHTMLEditorForm() {
  // Starting values for a form without a view; SetFormByViewer replaces them with the engine's
  // margins.
  MarginWidthEdit.SetPosition(10);
  MarginHeightEdit.SetPosition(5);
  // Tag is the resource number of a caption and HintId that of a hint. A 0 means the control has
  // none, and UpdateResouces then leaves that text alone.
  const struct {
    const char16_t* Name;
    int Tag, HintId;
  } texts[] = {
      {u"Form", 3850, 0},
      {u"LoadB", 0, 3851},
      {u"CancelB", 0, 2},
      {u"OkB", 0, 1},
      {u"SourceTabSheet", 3860, 0},
      {u"ExprB", 0, 3861},
      {u"AggregateB", 0, 3862},
      {u"WordWrapB", 0, 3864},
      {u"HTMLTabSheet", 3870, 0},
      {u"WidthToolButton", 0, 3871},
      {u"ControlSizeToolButton", 0, 3872},
      {u"DefaultTabSheet", 3880, 0},
      {u"DefBackgroundLabel", 3881, 0},
      {u"DefFontColorLabel", 3882, 0},
      {u"DefFontNameLabel", 3883, 0},
      {u"DefFontSizeLabel", 3884, 0},
      {u"DefHotSpotColorLabel", 3885, 0},
      {u"DefPreFontNameLabel", 3886, 0},
      {u"MarginWidthLabel", 3887, 0},
      {u"MarginHeightLabel", 3888, 0},
  };
  for (const auto& t : texts) {
    TControlText c;
    c.Name = t.Name;
    c.Tag = t.Tag;
    c.HintId = t.HintId;
    Texts.push_back(c);
  }
}

TnzoHTMLEditorForm::~TnzoHTMLEditorForm() = default;

void TnzoHTMLEditorForm::SetHtmlView(TnzoHtmlView* Value) {
  // Both pointers are borrowed, the engine being part of the view, so the view has to outlive its
  // use by the form.
  FHtmlView = Value;
  FViewer = Value ? &Value->Pagivo() : nullptr;
}

const TnzoHTMLEditorForm::TControlText* TnzoHTMLEditorForm::Text(const htString& Name) const {
  // The result points into Texts, so it is valid only while that vector is unchanged. An unknown
  // name gives null.
  for (const TControlText& t : Texts)
    if (htSameText(t.Name, Name)) return &t;
  return nullptr;
}

void TnzoHTMLEditorForm::UpdateResouces() {
  for (TControlText& t : Texts) {
    if (t.Tag) t.Caption = nzoResources().Get(t.Tag);
    if (t.HintId) t.Hint = nzoResources().Get(t.HintId);
  }
  // The form's title changes only if the resource supplied a text.
  if (const TControlText* f = Text(u"Form"); f && !f->Caption.empty()) Caption = f->Caption;
}

void TnzoHTMLEditorForm::FormCreate() {
  Mirrored = nzoDesigner().RightToLeft;
  ActivePage = SourceTabSheet;
  MRUFonts.Load();
  UpdateResouces();
}

void TnzoHTMLEditorForm::FormShow() {
  // The memo exists from here on. Handlers that need it return early when it is null, so calling
  // one before FormShow has no effect.
  FMemo = std::make_unique<TnzoMemo>();
  FMemo->ScrollBars = ssBoth;
  FMemo->TabOrder = 1;
  FMemo->WordWrap = WordWrapDown;
  FMemo->ScrollBars = WordWrapDown ? ssVertical : ssBoth;
  const TnzoDesignerServices& d = nzoDesigner();
  FMemo->FontName = d.UseCourierMemoFont ? htString(u"Courier New") : d.MemoFontName;
  FMemo->FontSize = d.UseCourierMemoFont ? 12 : d.MemoFontSize;
  if (FHtmlView) {
    // The file the object's text came from, so that relative names keep resolving.
    FFileName = FViewer->CurrentFile().empty() ? FHtmlView->FilePath() : FViewer->CurrentFile();
    // Needs the memo created above, since it also fills in the source text.
    SetFormByViewer();
  }
  // Puts the caret at the start with nothing selected.
  FMemo->SelStart = 0;
  FMemo->SelLength = 0;
}

void TnzoHTMLEditorForm::FormClose() { FGraphic.reset(); }

void TnzoHTMLEditorForm::FormKeyDown(int Key) {
  if (Key == VK_F1 && nzoDesigner().ShowHelp) nzoDesigner().ShowHelp(Tag);
}

htString TnzoHTMLEditorForm::Reference() const { return FFileName; }

void TnzoHTMLEditorForm::SetFormByViewer() {
  if (!FViewer) return;
  if (FMemo) FMemo->Text = FViewer->GetDocumentSource();
  DefBackgroundColorBox = FViewer->DefBackground();
  DefFontColorColorBox = FViewer->DefFontColor();
  DefHotSpotColorColorBox = FViewer->DefHotSpotColor();
  DefFontNameComboBox.FontName = FViewer->DefFontName();
  DefPreFontNameComboBox.FontName = FViewer->DefPreFontName();
  // The engine's size is scaled back to the screen for display, the reverse of what its setter
  // does: at 120 pixels per inch a stored 12 shows as 15.
  DefFontSizeComboBox =
      IntToStr(RoundToInt(static_cast<long double>(FViewer->DefFontSize()) * ScreenPixelsPerInch / 96));
  MarginWidthEdit.SetPosition(FViewer->MarginWidth());
  MarginHeightEdit.SetPosition(FViewer->MarginHeight());
}

void TnzoHTMLEditorForm::SetViewerByForm() {
  if (!FViewer) return;
  // Converted before anything is written, so an invalid size throws while the engine still has all
  // its old settings.
  const int Size = DecimalToInt(DefFontSizeComboBox);
  FViewer->SetDefBackground(DefBackgroundColorBox);
  FViewer->SetFontColor(DefFontColorColorBox);
  FViewer->SetFontName(DefFontNameComboBox.FontName);
  FViewer->SetFontSize(Size);  // a size below 1 counts as 1
  FViewer->SetHotSpotColor(DefHotSpotColorColorBox);
  FViewer->SetPreFontName(DefPreFontNameComboBox.FontName);
  FViewer->SetMarginWidth(MarginWidthEdit.Position());
  FViewer->SetMarginHeight(MarginHeightEdit.Position());
  // Loading again builds the document with the settings just made. Without a memo the engine's own
  // source is used, and the reference lets relative names resolve against the file the text came
  // from.
  FViewer->LoadFromString(FMemo ? FMemo->Text : FViewer->GetDocumentSource(), Reference());
}

void TnzoHTMLEditorForm::OkBClick() {
  // If the font size is invalid this throws, so ModalResult is not set to mrOk and the font list
  // is left unchanged.
  SetViewerByForm();
  ModalResult = mrOk;
  MRUFonts.Add(DefPreFontNameComboBox.FontName);
  // Added second and therefore listed first, ahead of the preformatted font.
  MRUFonts.Add(DefFontNameComboBox.FontName);
  MRUFonts.Save();
}

void TnzoHTMLEditorForm::CancelBClick() { ModalResult = mrCancel; }

void TnzoHTMLEditorForm::LoadBClick() {
  if (!FMemo || !nzoDesigner().OpenFile) return;
  htString Name;
  if (!nzoDesigner().OpenFile(OpenDialogFilter, Name) || Name.empty()) return;
  std::string Bytes;
  // The file is read completely before the memo is touched, so a failure leaves both the text and
  // the current file name as they were.
  if (!ReadFileBytes(HtToUtf8(Name), Bytes))
    throw EStreamError(u"Cannot open file \"" + Name + u"\"");
  FMemo->Text = Utf8ToHt(Bytes);
  FMemo->SelStart = 0;
  FMemo->SelLength = 0;
  // From now on relative names resolve against the loaded file.
  FFileName = Name;
}

void TnzoHTMLEditorForm::ExprBClick() {
  if (!FMemo || !FHtmlView || !nzoDesigner().EditExpression) return;
  htString Expr = nzoDesigner().EditExpression();
  if (Expr.empty()) return;
  htString Open, Close;
  FHtmlView->GetExpressionDelimiters(Open, Close);
  if (Close.size() > 255) Close.resize(255);
  // One enclosing pair of angle brackets is removed, but only if the text has a single opening
  // one. <Total> becomes Total, while <A> + <B> stays whole because its first and last brackets do
  // not belong together.
  if (Expr.size() >= 2 && Expr.front() == u'<' && Expr.back() == u'>' &&
      std::count(Expr.begin(), Expr.end(), u'<') == 1)
    Expr = Expr.substr(1, Expr.size() - 2);
  FMemo->SetSelText(Open + Expr + Close);
}

void TnzoHTMLEditorForm::AggregateBClick() {
  if (!FMemo || !nzoDesigner().EditAggregate) return;
  htString T;
  if (nzoDesigner().EditAggregate(T)) FMemo->SetSelText(T);
}

void TnzoHTMLEditorForm::DataTreeDblClick() {
  if (ActivePage != SourceTabSheet || !FMemo) return;
  const TnzoDesignerServices& d = nzoDesigner();
  if (d.SelectedField.empty()) return;
  // A double click inserts the selected field just as dropping it on the memo would, at the caret
  // or over the selection.
  MemoDragDrop(d.SelectedDataSet, d.SelectedField);
}

void TnzoHTMLEditorForm::MemoDragDrop(const htString& DataSet, const htString& Field) {
  if (!FMemo || !FHtmlView || Field.empty()) return;
  htString Open, Close;
  FHtmlView->GetExpressionDelimiters(Open, Close);
  FMemo->SetSelText(nzoBuildFieldExpression(DataSet, Field, FMemo->CaretLine(),
                                            FMemo->CaretColumn(), Open, Close));
}

void TnzoHTMLEditorForm::WordWrapBClick() {
  if (!FMemo) return;
  const htString Keep = FMemo->Text;
  FMemo->WordWrap = WordWrapDown;
  FMemo->ScrollBars = WordWrapDown ? ssVertical : ssBoth;
  FMemo->Text = Keep;
}

void TnzoHTMLEditorForm::WidthToolButtonClick() { HTMLPaintBoxPaint(); }

void TnzoHTMLEditorForm::DefFontSizeComboBoxKeyPress(htChar& Key) {
  // Setting the key to 0 discards it, which leaves digits and backspace.
  if (!((Key >= u'0' && Key <= u'9') || Key == VK_BACK)) Key = 0;
}

// Draws the preview by applying the form's settings to the real engine, recording the page as a
// metafile and painting that into the box's bitmap. The engine's former state returns when the
// function ends.
void TnzoHTMLEditorForm::HTMLPaintBoxPaint() {
  const int BoxW = std::max(HTMLPaintBox.Width, 0);
  const int BoxH = std::max(HTMLPaintBox.Height, 0);
  if (!HTMLPaintBox.Bitmap) HTMLPaintBox.Bitmap = std::make_unique<TBitmap>();
  TBitmap& B = *HTMLPaintBox.Bitmap;
  // The box may have no area, so the bitmap is kept at least 1 by 1.
  B.SetSize(std::max(BoxW, 1), std::max(BoxH, 1));
  TCanvas& C = B.Canvas();
  C.Brush().Color = clBtnFace;
  C.Brush().Style = bsSolid;
  // Filled before the test for a view, so the box is cleared of old content even when there is
  // nothing to show.
  C.FillRect(TRect{0, 0, B.Width(), B.Height()});
  if (!FViewer || !FHtmlView) return;

  // Everything the preview changes in the engine is put back, also when it fails: the object
  // prints with its own width, viewport and settings afterwards.
  const TEngineState Saved(*FViewer);
  // The destructor runs on every way out, including an exception from SetViewerByForm when the
  // size field holds no number. It swallows its own errors because an exception leaving a
  // destructor would end the program.
  struct TRestore {
    const TEngineState& S;
    TnzoPagivo& V;
    ~TRestore() {
      try {
        S.Restore(V);
      } catch (...) {
      }
    }
  } Restore{Saved, *FViewer};

  SetViewerByForm();
  // With the button down the page is laid out at the object's printed width, otherwise at the
  // width of the box.
  const int W = WidthToolButtonDown ? RoundToInt(FHtmlView->Width) : BoxW;
  FViewer->Width = W;
  // The picture is no taller than the document at this width, nor than the box.
  const int H = std::min(BoxH, FViewer->FullDisplaySize(W).cy);
  // The old picture is released first, so with a zero width or height none remains and only the
  // background is shown.
  FGraphic.reset();
  if (W > 0 && H > 0) FGraphic = FViewer->MakeMetaFile(0, W, W, H);
  C.Lock();
  if (FGraphic) C.Draw(0, 0, *FGraphic);
  // Marks the object's size with dotted lines along its right and bottom edges; the other two
  // edges coincide with those of the box.
  if (ControlSizeToolButtonDown) {
    const int OW = RoundToInt(FHtmlView->Width), OH = RoundToInt(FHtmlView->Height);
    C.Pen().Style = psDot;
    C.Pen().Color = clBlack;
    C.Pen().Width = 1;
    C.MoveTo(OW, 0);
    C.LineTo(OW, OH);
    C.LineTo(0, OH);
  }
  C.Unlock();
}

// ---- the component editor --------------------------------------------------------------------

bool TnzoHTMLEditor::Edit() {
  // A component of another type, or none, is not edited, and the result is false.
  auto* View = dynamic_cast<TnzoHtmlView*>(FComponent);
  if (!View) return false;
  TnzoHTMLEditorForm Form;
  Form.SetHtmlView(View);
  Form.FormCreate();
  Form.FormShow();
  // Without a host that can show the form, the edit counts as cancelled.
  Form.ModalResult = nzoDesigner().ShowModal ? nzoDesigner().ShowModal(Form) : mrCancel;
  Form.FormClose();
  return Form.ModalResult == mrOk;
}

void TnzoHTMLEditor::GetMenuItems(std::vector<TnzoMenuItem>& Items) {
  auto* View = dynamic_cast<TnzoHtmlView*>(FComponent);
  Items.push_back({nzoResources().Get(u"mvHyperlink"), 50, false});
  Items.push_back({u"-", -1, false});
  // Tag 1 is the value Execute tests for, and the item shows as checked when the view allows
  // expressions.
  Items.push_back({nzoResources().Get(u"mvExpr"), 1, View && View->AllowExpressions()});
  // The inherited entries follow after these.
  TnzoComponentEditor::GetMenuItems(Items);
}

bool TnzoHTMLEditor::Execute(int Tag, bool Checked) {
  // The base class handles the command first, whatever the selection holds.
  const bool Inherited = TnzoComponentEditor::Execute(Tag, Checked);
  std::vector<TnzoComponent*> Objects = Selection;
  // With nothing selected the command applies to the component this editor was made for.
  if (Objects.empty() && FComponent) Objects.push_back(FComponent);
  bool Met = false;
  for (TnzoComponent* C : Objects) {
    auto* View = dynamic_cast<TnzoHtmlView*>(C);
    if (!View) continue;
    if (nzoDesigner().IsModifyProtected && nzoDesigner().IsModifyProtected(C)) continue;
    // Set for any HTML view that is not protected, even if the tag is not 1, so the result can be
    // true without a change having been made.
    Met = true;
    if (Tag == 1) View->SetAllowExpressions(Checked);
  }
  return Met || Inherited;
}

// ---- start-up and shutdown -------------------------------------------------------------------

void RegisterHtmlPackage() {
  TnzoObjectInfo Info;
  Info.ClassName = u"TnzoHtmlView";
  // The designer creates the object through this function and receives ownership of it.
  Info.Create = [](TnzoComponent* Owner) -> std::unique_ptr<TnzoComponent> {
    return std::make_unique<TnzoHtmlView>(Owner);
  };
  Info.Hint = nzoResources().Get(u"obHTML");
  Info.Category = htString();
  Info.Group = 0;
  Info.ImageIndex = 84;
  nzoObjects().RegisterObject(Info);
  nzoHideProperties().Hide(u"TnzoHtmlView", u"FilePath");
  nzoComponentEditors().Register(u"TnzoHtmlView", [](TnzoComponent* C) {
    return std::unique_ptr<TnzoComponentEditor>(std::make_unique<TnzoHTMLEditor>(C));
  });
  // An earlier registration for this class is removed first, so the one below takes its place.
  nzoRegEditorsClasses().Unregister(u"TnzoInPlaceDataLinkEditor", u"TnzoHtmlView");
  nzoRegEditorsClasses().Register(u"TnzoInPlaceDataLinkEditor", u"TnzoHtmlView", ievInPlace);
  RegisterHtmlViewScript();
}

void UnregisterHtmlPackage() {
  // Undoes the steps of RegisterHtmlPackage in reverse order, so the class itself is withdrawn
  // last, after everything registered under its name.
  UnregisterHtmlViewScript();
  nzoRegEditorsClasses().Unregister(u"TnzoInPlaceDataLinkEditor", u"TnzoHtmlView");
  nzoComponentEditors().Unregister(u"TnzoHtmlView");
  nzoHideProperties().Unhide(u"TnzoHtmlView", u"FilePath");
  nzoObjects().UnregisterObject(u"TnzoHtmlView");
}

}  // namespace pagivo
