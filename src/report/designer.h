// The report object in the report designer, without a window system: the registrations with
// the designer's registries (palette entry, component editor, in-place editor, hidden
// property, script class), the component editor with its context menu, and the model of the
// HTML dialog — the settings it edits, its source editor, the preview that renders through
// the engine into a bitmap, and the recently-used font list.
//
// A user interface drives the dialog through its controls' state and its event handlers; the
// designer's own dialogs and the modal loop are reached through nzoDesigner().
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/colors.h"
#include "common/types.h"
#include "report_engine/registries.h"
#include "platform/bitmap.h"
#include "platform/metafile.h"
#include "report/html_view.h"

namespace pagivo {

class TnzoHTMLEditorForm;

enum TModalResult { mrNone, mrOk, mrCancel };

// ---- what the dialog needs of the designer -----------------------------------------------
struct TnzoDesignerServices {
  // The expression editor: the expression, or "" when cancelled.
  std::function<htString()> EditExpression;
  // The aggregate-function dialog in its aggregate mode: true with its text when confirmed.
  std::function<bool(htString& Text)> EditAggregate;
  // The open-file dialog with a filter: true with the chosen name when confirmed.
  std::function<bool(const htString& Filter, htString& FileName)> OpenFile;
  // Runs a dialog modally (the user closes it through OkBClick or CancelBClick) and returns
  // its result; without one a dialog closes at once with mrCancel.
  std::function<TModalResult(TnzoHTMLEditorForm& Form)> ShowModal;
  // Opens help for a help context (the dialog's tag).
  std::function<void(int HelpContext)> ShowHelp;
  // Whether an object is protected against modification.
  std::function<bool(TnzoComponent* Component)> IsModifyProtected;
  // The memo font: "Courier New" 12 when UseCourierMemoFont, else this name and size.
  bool UseCourierMemoFont = false;
  htString MemoFontName = u"Monospace";
  int MemoFontSize = 10;
  // Right-to-left languages mirror the dialog.
  bool RightToLeft = false;
  // The data tree's selected field.
  htString SelectedDataSet, SelectedField;
};
TnzoDesignerServices& nzoDesigner();

// The expression text for a data field, between the delimiters: Open + DataSet."Field" +
// Close (the field in quotes; an embedded quote doubled). Line and Column (1-based) are where
// it goes in the text; the text itself does not depend on them.
htString nzoBuildFieldExpression(const htString& DataSet, const htString& Field, int Line,
                                 int Column, const htString& Open, const htString& Close);

// ---- recently-used fonts -------------------------------------------------------------------
// Kept one name a line (UTF-8, most recent first) in "nzoria/mrufont" under the user's config
// folder: $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config.
class TnzoMRUFontList {
 public:
  static constexpr int MaxCount = 12;
  // The settings file; "" when no config folder is known.
  static std::string DefaultFileName();
  explicit TnzoMRUFontList(std::string FileName = DefaultFileName());

  const std::string& FileName() const { return FFileName; }
  const std::vector<htString>& Items() const { return FItems; }
  // Reads the file (a missing or unreadable one gives an empty list; at most MaxCount names
  // of sensible length are taken, duplicates dropped).
  void Load();
  // Writes the file through a temporary one renamed over it, creating the folders (private
  // to the user); false when it could not be written.
  bool Save() const;
  // Puts the name first (trimmed; letter case ignored when matching an entry already there);
  // the list keeps MaxCount names. Empty names and names with control characters are not
  // kept.
  void Add(const htString& FontName);

 private:
  std::string FFileName;
  std::vector<htString> FItems;
};

// ---- controls of the dialog ------------------------------------------------------------------
enum TScrollStyle { ssNone, ssHorizontal, ssVertical, ssBoth };

// The source editor: text with a selection (0-based positions in UTF-16 units).
class TnzoMemo {
 public:
  htString Text;
  int SelStart = 0;
  int SelLength = 0;
  bool WordWrap = false;
  TScrollStyle ScrollBars = ssBoth;
  int TabOrder = 1;
  htString FontName;
  int FontSize = 10;

  void SelectAll();
  htString SelText() const;
  // Replaces the selection with S; the caret goes after it.
  void SetSelText(const htString& S);
  // The caret's 1-based line and column.
  int CaretLine() const;
  int CaretColumn() const;
  // Ctrl+A selects everything.
  void KeyDown(int Key, bool Ctrl);
};

// A font-name box of the designer: the name and the recently-used names it offers first.
class TnzoFontComboBox {
 public:
  explicit TnzoFontComboBox(TnzoMRUFontList& MRU) : FMRU(MRU) {}
  htString FontName;
  int DropDownCount = 12;
  std::vector<htString> Items() const { return FMRU.Items(); }

 private:
  TnzoMRUFontList& FMRU;
};

// An edit with up-down buttons between Min and Max.
class TnzoUpDownEdit {
 public:
  int Min = 0, Max = 10000;
  htString Text = u"0";
  // The edit's number, kept between Min and Max (Min for text that is not a number).
  int Position() const;
  void SetPosition(int V);
};

// The paint box of the preview page and the bitmap it paints on.
struct TnzoPaintBox {
  int Width = 400;
  int Height = 300;
  std::unique_ptr<TBitmap> Bitmap;
};

// Key codes the dialog handles.
constexpr int VK_BACK = 8;
constexpr int VK_F1 = 0x70;

// ---- the dialog ------------------------------------------------------------------------------
class TnzoHTMLEditorForm {
 public:
  enum TPage { SourceTabSheet, HTMLTabSheet, DefaultTabSheet };

  TnzoHTMLEditorForm();
  ~TnzoHTMLEditorForm();
  TnzoHTMLEditorForm(const TnzoHTMLEditorForm&) = delete;
  TnzoHTMLEditorForm& operator=(const TnzoHTMLEditorForm&) = delete;

  // The edited object and its engine.
  void SetHtmlView(TnzoHtmlView* Value);
  TnzoHtmlView* HtmlView() const { return FHtmlView; }

  // ---- form ------------------------------------------------------------------------------
  htString Caption = u"HTML";
  int Tag = 3850;
  int MinWidth = 408, MinHeight = 408;
  bool KeyPreview = true;
  bool CenteredOnScreen = true;
  bool Mirrored = false;
  TModalResult ModalResult = mrNone;
  TPage ActivePage = SourceTabSheet;

  // Captions and hints by tag and resource number, filled from the host's texts.
  struct TControlText {
    htString Name;
    int Tag = 0;        // caption from this resource (0: none)
    int HintId = 0;     // hint from this resource (0: none)
    htString Caption;
    htString Hint;
  };
  std::vector<TControlText> Texts;
  const TControlText* Text(const htString& Name) const;
  void UpdateResouces();

  // ---- controls ---------------------------------------------------------------------------
  TnzoMemo* Memo() const { return FMemo.get(); }  // created by FormShow
  bool WordWrapDown = false;
  bool WidthToolButtonDown = false;
  bool ControlSizeToolButtonDown = false;
  TColor DefBackgroundColorBox = RGBColor(255, 255, 255);
  TColor DefFontColorColorBox = clBtnText;
  TColor DefHotSpotColorColorBox = RGBColor(0, 0, 255);
  TnzoMRUFontList MRUFonts;
  TnzoFontComboBox DefFontNameComboBox{MRUFonts};
  TnzoFontComboBox DefPreFontNameComboBox{MRUFonts};
  htString DefFontSizeComboBox = u"12";
  static const std::vector<htString>& FontSizeItems();
  TnzoUpDownEdit MarginWidthEdit, MarginHeightEdit;
  TnzoPaintBox HTMLPaintBox;
  htString OpenDialogFilter = u"HTML|*.htm; *.html|Any File|*.*";

  // ---- events -------------------------------------------------------------------------------
  void FormCreate();
  void FormShow();
  void FormClose();
  void FormKeyDown(int Key);
  void OkBClick();
  void CancelBClick();
  void LoadBClick();
  void ExprBClick();
  void AggregateBClick();
  void WordWrapBClick();
  // Either check button of the preview: repaints it.
  void WidthToolButtonClick();
  // The data tree's selected field inserted as an expression (on the Source page only).
  void DataTreeDblClick();
  // Dragging from the data tree onto the memo, and dropping a field there.
  bool MemoDragOverFromDataTree() const { return FMemo != nullptr; }
  void MemoDragDrop(const htString& DataSet, const htString& Field);
  // The key filter of the font-size box and both margin edits: digits and backspace pass,
  // any other key becomes 0.
  static void DefFontSizeComboBoxKeyPress(htChar& Key);
  // The preview: renders the dialog's text and settings at the preview width into the paint
  // box's bitmap, then puts the engine back as it was.
  void HTMLPaintBoxPaint();

  // Settings between the engine and the dialog.
  void SetFormByViewer();
  // Writes the dialog's settings straight into the engine (the object is not reloaded) and
  // loads the memo's text; raises EConvertError for a font size that is not a number.
  void SetViewerByForm();

  TMetafile* Graphic() const { return FGraphic.get(); }
  const htString& FileName() const { return FFileName; }
  // The file a user interface loaded into the memo itself (as LoadBClick does).
  void SetFileName(const htString& Name) { FFileName = Name; }

 private:
  // The reference the text loads with: the file last loaded into the memo, else the one the
  // object's text came from.
  htString Reference() const;

  TnzoHtmlView* FHtmlView = nullptr;
  TnzoPagivo* FViewer = nullptr;
  std::unique_ptr<TnzoMemo> FMemo;
  std::unique_ptr<TMetafile> FGraphic;
  htString FFileName;
};

// ---- the component editor --------------------------------------------------------------------
class TnzoHTMLEditor : public TnzoComponentEditor {
 public:
  using TnzoComponentEditor::TnzoComponentEditor;
  bool HasEditor() override { return true; }
  // Shows the dialog for the object modally; true when it closed with OK.
  bool Edit() override;
  // "Hyperlink" (tag 50), a separator (tag -1) and "Allow Expressions" (tag 1, checked as the
  // object's AllowExpressions), then the inherited items.
  void GetMenuItems(std::vector<TnzoMenuItem>& Items) override;
  // Tag 1 sets AllowExpressions of every selected HTML object that is not protected; true
  // when any such object was met, else the inherited result.
  bool Execute(int Tag, bool Checked) override;
};

// Stands for the report object on the development environment's palette.
class TnzoHTMLObject : public TnzoComponent {
 public:
  using TnzoComponent::TnzoComponent;
  htString ClassName() const override { return u"TnzoHTMLObject"; }
};

// ---- start-up and shutdown -------------------------------------------------------------------
// The palette entry (hint "obHTML", image 84, "FilePath" hidden from the inspector), the
// component editor, the in-place data-link editor (shown while editing in place) and the
// script class. Registering twice does no harm; Unregister undoes all of it.
void RegisterHtmlPackage();
void UnregisterHtmlPackage();

}  // namespace pagivo
