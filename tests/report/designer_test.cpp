/*
 * Tests the designer's side of the HTML object without a window system: its registrations, script
 * properties, component editor, dialog and list of recent fonts. The dialog reaches the outside
 * through the callbacks in nzoDesigner(), and the tests put lambdas there to play the user or the
 * host. Some tests open the dialog with Show and call its handlers directly; others go through the
 * component editor, whose ShowModal callback fills in the form and closes it. The callbacks and
 * registries are shared by the whole process, so the fixture clears the callbacks around each
 * test, and the test that unregisters the package registers it again.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "common/exceptions.h"
#include "common/strings.h"
#include "report_engine/registries.h"
#include "report/designer.h"
#include "report/html_view.h"
#include "report/script_rtti.h"

using namespace pagivo;
namespace fs = std::filesystem;

namespace {

// Holds report.html with a style sheet and a picture beside it, named relative to the page.
const std::string kSite = std::string(PAGIVO_TEST_DATA) + "/report/caches/site";

// Every test starts with the designer's services cleared and a config folder of its own.
class DesignerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A default-made value has no callbacks set, so a test sees only those it installs itself.
    nzoDesigner() = TnzoDesignerServices();
    // The process id and test name keep tests running side by side apart.
    Config = fs::temp_directory_path() /
             ("pagivo-designer-" + std::to_string(::getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The folder is removed but not made again, so the recent-font list has to create it when it
    // saves.
    fs::remove_all(Config);
    // Taken as a copy before setenv, which may invalidate the pointer getenv returned.
    OldXdg = std::getenv("XDG_CONFIG_HOME") ? std::getenv("XDG_CONFIG_HOME") : "";
    ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);
    View = std::make_unique<TnzoHtmlView>(&Report);
    // The preview test counts on this size: it looks for the object's edges at x = 220 and y =
    // 120.
    View->Width = 220;
    View->Height = 120;
  }
  void TearDown() override {
    // Many callbacks capture locals of the test by reference, so they must not stay installed once
    // it has ended.
    nzoDesigner() = TnzoDesignerServices();
    if (OldXdg.empty())
      ::unsetenv("XDG_CONFIG_HOME");
    else
      ::setenv("XDG_CONFIG_HOME", OldXdg.c_str(), 1);
    fs::remove_all(Config);
  }
  // A dialog shown for the view, as the component editor shows it.
  std::unique_ptr<TnzoHTMLEditorForm> Show() {
    // The view is handed over first, because the form is filled from it. After these calls the
    // memo and the edits hold the view's values.
    auto f = std::make_unique<TnzoHTMLEditorForm>();
    f->SetHtmlView(View.get());
    f->FormCreate();
    f->FormShow();
    return f;
  }

  // Declared before View, which is built on it, so that View is destroyed first.
  TnzoReport Report;
  std::unique_ptr<TnzoHtmlView> View;
  fs::path Config;
  std::string OldXdg;
};

// ---- registrations -------------------------------------------------------------------------

TEST_F(DesignerTest, PackageRegistersWithEveryDesignerRegistryAndUnregisters) {
  RegisterHtmlPackage();
  RegisterHtmlPackage();  // twice does no harm
  const TnzoObjectInfo* info = nzoObjects().Find(u"TnzoHtmlView");
  ASSERT_TRUE(info);
  EXPECT_EQ(info->Hint, u"HTML");
  EXPECT_EQ(info->Category, u"");
  EXPECT_EQ(info->Group, 0);
  EXPECT_EQ(info->ImageIndex, 84);
  EXPECT_TRUE(dynamic_cast<TnzoHtmlView*>(nzoObjects().Create(u"TnzoHtmlView", &Report).get()));
  EXPECT_TRUE(nzoHideProperties().IsHidden(u"TnzoHtmlView", u"FilePath"));
  EXPECT_TRUE(dynamic_cast<TnzoHTMLEditor*>(nzoComponentEditors().Create(View.get()).get()));
  const auto inPlace = nzoRegEditorsClasses().Find(u"TnzoHtmlView");
  ASSERT_EQ(inPlace.size(), 1u);
  EXPECT_EQ(inPlace[0].EditorName, u"TnzoInPlaceDataLinkEditor");
  EXPECT_EQ(inPlace[0].Visibility, ievInPlace);
  const TnzoScriptClass* script = ksRTTIModules().Find(u"TnzoHtmlView");
  ASSERT_TRUE(script);
  EXPECT_EQ(script->Ancestor, u"TnzoStretcheable");
  std::vector<std::pair<htString, htString>> props;
  // The comparison with the list below includes the order: integer properties by name first, then
  // the string ones.
  for (const TnzoScriptProperty& p : script->Properties) props.emplace_back(p.Name, p.Type);
  EXPECT_EQ(props, (std::vector<std::pair<htString, htString>>{
                       {u"DefBackground", u"Integer"},
                       {u"DefFontColor", u"Integer"},
                       {u"DefFontSize", u"Integer"},
                       {u"DefHotSpotColor", u"Integer"},
                       {u"MarginHeight", u"Integer"},
                       {u"MarginWidth", u"Integer"},
                       {u"DefFontName", u"String"},
                       {u"DefPreFontName", u"String"}}));

  // A single call undoes both registrations above, so they are not counted.
  UnregisterHtmlPackage();
  EXPECT_FALSE(nzoObjects().Find(u"TnzoHtmlView"));
  EXPECT_FALSE(nzoHideProperties().IsHidden(u"TnzoHtmlView", u"FilePath"));
  EXPECT_FALSE(nzoComponentEditors().Create(View.get()));
  EXPECT_TRUE(nzoRegEditorsClasses().Find(u"TnzoHtmlView").empty());
  EXPECT_FALSE(ksRTTIModules().Find(u"TnzoHtmlView"));
  RegisterHtmlPackage();  // the other tests create objects by class name
}

// ---- script properties ---------------------------------------------------------------------

TEST_F(DesignerTest, ScriptsReadTheObjectsOwnValues) {
  View->SetDefPreFontName(u"DejaVu Sans Mono");
  View->SetDefFontName(u"Liberation Sans");
  View->SetMarginWidth(17);
  View->SetMarginHeight(3);
  View->SetDefFontSize(9);
  View->SetDefBackground(RGBColor(1, 2, 3));
  // The class looks properties up by their names in capitals. Each value set above differs from
  // the others, so a getter wired to the wrong property would show. WIDTH is a real member of the
  // view but not in the class, and gives an empty value, not 0.
  const TnzoScriptClass c = HtmlViewScriptClass();
  struct TCase {
    htString Name;
    TnzoScriptValue Expected;
  } cases[] = {
      {u"DEFPREFONTNAME", htString(u"DejaVu Sans Mono")},
      {u"DEFFONTNAME", htString(u"Liberation Sans")},
      {u"MARGINWIDTH", int64_t(17)},
      {u"MARGINHEIGHT", int64_t(3)},
      {u"DEFFONTSIZE", int64_t(9)},
      {u"DEFBACKGROUND", int64_t(RGBColor(1, 2, 3))},
      // A system colour reads as the signed value scripts hold.
      {u"DEFFONTCOLOR", int64_t(int32_t(clBtnText))},
      {u"DEFHOTSPOTCOLOR", int64_t(RGBColor(0, 0, 255))},
      {u"WIDTH", TnzoScriptValue()},
  };
  for (const TCase& k : cases)
    EXPECT_EQ(c.GetProp(View.get(), k.Name), k.Expected) << HtToUtf8(k.Name);
}

TEST_F(DesignerTest, ScriptsWriteThroughTheObjectsSetters) {
  View->Pagivo().LoadFromString(u"<p>x</p>");
  const TnzoScriptClass c = HtmlViewScriptClass();
  c.SetProp(View.get(), u"MARGINWIDTH", int64_t(33));
  // Values are converted to the property's type: the text "14" becomes the number 14 here, and the
  // number 7 becomes the text "7" for the font name below.
  c.SetProp(View.get(), u"DEFFONTSIZE", htString(u"14"));
  c.SetProp(View.get(), u"DEFFONTNAME", htString(u"Liberation Mono"));
  // Sends back the signed form that scripts read, which must arrive as the same system colour.
  c.SetProp(View.get(), u"DEFFONTCOLOR", int64_t(int32_t(clBtnText)));
  c.SetProp(View.get(), u"DEFPREFONTNAME", int64_t(7));
  EXPECT_EQ(View->MarginWidth(), 33);
  EXPECT_EQ(View->DefFontSize(), 14);
  EXPECT_EQ(View->DefFontName(), u"Liberation Mono");
  EXPECT_EQ(View->DefFontColor(), clBtnText);
  EXPECT_EQ(View->DefPreFontName(), u"7");
  // Text that is not a number raises an error; it is not read as 0.
  EXPECT_THROW(c.SetProp(View.get(), u"MARGINHEIGHT", htString(u"tall")), EConvertError);
  c.SetProp(View.get(), u"DEFFONTSIZE", int64_t(-4));  // clamped like the property
  EXPECT_EQ(View->DefFontSize(), 1);
}

TEST_F(DesignerTest, ScriptsSeeOnlyExactHtmlViews) {
  // Adds nothing of its own, so if it is turned away, the reason is its class and not its content.
  class TDerived : public TnzoHtmlView {
   public:
    using TnzoHtmlView::TnzoHtmlView;
  } derived(&Report);
  TnzoView plain;
  const TnzoScriptClass c = HtmlViewScriptClass();
  for (TnzoComponent* o : std::vector<TnzoComponent*>{&derived, &plain, nullptr}) {
    // An object of another class, and a null pointer as well, reads as the integer 0, even for a
    // property that holds text. Writes to it are dropped without an error.
    EXPECT_EQ(c.GetProp(o, u"MARGINWIDTH"), TnzoScriptValue(int64_t(0)));
    EXPECT_EQ(c.GetProp(o, u"DEFFONTNAME"), TnzoScriptValue(int64_t(0)));
    c.SetProp(o, u"MARGINWIDTH", int64_t(99));
  }
  // Still the default of 10, so the 99 written in the loop did not reach it.
  EXPECT_EQ(derived.MarginWidth(), 10);
}

// ---- component editor ----------------------------------------------------------------------

TEST_F(DesignerTest, ContextMenuAndAllowExpressionsForTheSelection) {
  TnzoHTMLEditor editor(View.get());
  EXPECT_TRUE(editor.HasEditor());
  std::vector<TnzoMenuItem> items;
  editor.GetMenuItems(items);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Caption, u"Hyperlink");
  EXPECT_EQ(items[0].Tag, 50);
  EXPECT_EQ(items[1].Caption, u"-");
  EXPECT_EQ(items[1].Tag, -1);
  EXPECT_EQ(items[2].Caption, u"Allow Expressions");
  EXPECT_EQ(items[2].Tag, 1);
  EXPECT_TRUE(items[2].Checked);

  TnzoHtmlView other(&Report), locked(&Report);
  TnzoView plain;
  // Stands in for a host that protects one object; the captured locals live until the end of the
  // test.
  nzoDesigner().IsModifyProtected = [&](TnzoComponent* c) { return c == &locked; };
  // A mixed selection: two views that may change, a component that is no HTML view and a protected
  // view. The last two are passed over without stopping the rest, and the result is true because
  // something changed.
  editor.Selection = {View.get(), &plain, &other, &locked};
  EXPECT_TRUE(editor.Execute(1, false));
  EXPECT_FALSE(View->AllowExpressions());
  EXPECT_FALSE(other.AllowExpressions());
  EXPECT_TRUE(locked.AllowExpressions());

  editor.Selection = {&plain, &locked};
  // Nothing in this selection may be changed, so the result is false.
  EXPECT_FALSE(editor.Execute(1, false));
}

TEST_F(DesignerTest, EditIsTrueOnlyWhenTheDialogClosesWithOk) {
  View->Pagivo().LoadFromString(u"<p>old</p>");
  TnzoHTMLEditor editor(View.get());
  EXPECT_FALSE(editor.Edit());  // no window system: the dialog closes at once
  EXPECT_EQ(View->Pagivo().GetDocumentSource(), u"<p>old</p>");

  // Plays the user while the dialog is open. The value returned is the form's ModalResult, which
  // OkBClick sets, and Edit turns it into true or false.
  nzoDesigner().ShowModal = [](TnzoHTMLEditorForm& f) {
    EXPECT_EQ(f.Memo()->Text, u"<p>old</p>");
    f.Memo()->Text = u"<p>new</p>";
    f.MarginWidthEdit.Text = u"25";
    f.OkBClick();
    return f.ModalResult;
  };
  EXPECT_TRUE(editor.Edit());
  EXPECT_EQ(View->Pagivo().GetDocumentSource(), u"<p>new</p>");
  EXPECT_EQ(View->MarginWidth(), 25);
}

// ---- the dialog ----------------------------------------------------------------------------

TEST_F(DesignerTest, CancelAfterPreviewsLeavesTheObjectAsItWas) {
  View->SetFilePath(Utf8ToHt(kSite + "/report.html"));
  // Loading under the file's name gives the engine a current file, which a preview could lose as
  // easily as the text.
  View->Pagivo().LoadFromString(u"<p>kept</p>", View->FilePath());
  View->Pagivo().Width = 640;
  View->Pagivo().Height = 480;
  // A new view with default settings. The test sets none of the compared ones on View, so after
  // Cancel the two must agree.
  TnzoHtmlView before(&Report);
  nzoDesigner().ShowModal = [](TnzoHTMLEditorForm& f) {
    f.Memo()->Text = u"<p>changed</p>";
    f.DefBackgroundColorBox = RGBColor(9, 9, 9);
    f.DefFontNameComboBox.FontName = u"Liberation Mono";
    f.DefPreFontNameComboBox.FontName = u"Liberation Sans";
    f.DefFontSizeComboBox = u"30";
    f.DefFontColorColorBox = RGBColor(1, 1, 1);
    f.DefHotSpotColorColorBox = RGBColor(2, 2, 2);
    f.MarginWidthEdit.Text = u"77";
    f.MarginHeightEdit.Text = u"66";
    // The paint runs a real preview, and the width button's click below runs another. Each borrows
    // the view's engine with the changed form, so Cancel has something that could have been left
    // behind.
    f.HTMLPaintBox.Width = 300;
    f.HTMLPaintBoxPaint();
    f.WidthToolButtonDown = true;
    f.WidthToolButtonClick();
    f.CancelBClick();
    return f.ModalResult;
  };
  TnzoHTMLEditor editor(View.get());
  EXPECT_FALSE(editor.Edit());
  TnzoPagivo& e = View->Pagivo();
  EXPECT_EQ(e.GetDocumentSource(), u"<p>kept</p>");
  EXPECT_EQ(e.CurrentFile(), View->FilePath());
  EXPECT_EQ(e.Width, 640);
  EXPECT_EQ(e.Height, 480);
  EXPECT_EQ(View->DefBackground(), before.DefBackground());
  EXPECT_EQ(View->DefFontName(), before.DefFontName());
  EXPECT_EQ(View->DefPreFontName(), before.DefPreFontName());
  // Read from the engine and not from the view, to catch a size restored in only one of the two.
  EXPECT_EQ(e.DefFontSize(), before.Pagivo().DefFontSize());
  EXPECT_EQ(View->DefFontColor(), before.DefFontColor());
  EXPECT_EQ(View->DefHotSpotColor(), before.DefHotSpotColor());
  EXPECT_EQ(View->MarginWidth(), before.MarginWidth());
  EXPECT_EQ(View->MarginHeight(), before.MarginHeight());
}

TEST_F(DesignerTest, DialogShowsAndWritesTheEnginesSettings) {
  View->SetDefFontSize(16);
  View->SetMarginWidth(4);
  View->SetDefHotSpotColor(RGBColor(5, 6, 7));
  View->Pagivo().LoadFromString(u"<p>a</p>");
  auto f = Show();
  EXPECT_EQ(f->Memo()->Text, u"<p>a</p>");
  EXPECT_EQ(f->DefFontSizeComboBox, u"16");
  EXPECT_EQ(f->MarginWidthEdit.Position(), 4);
  // The margin height was not set above, so this is its default.
  EXPECT_EQ(f->MarginHeightEdit.Position(), 5);
  EXPECT_EQ(f->DefHotSpotColorColorBox, RGBColor(5, 6, 7));
  EXPECT_EQ(f->DefFontNameComboBox.FontName, u"Serif");
  EXPECT_EQ(f->ActivePage, TnzoHTMLEditorForm::SourceTabSheet);
  EXPECT_EQ(f->Caption, u"HTML");
  EXPECT_EQ(f->Text(u"ExprB")->Hint, u"Insert Expression");
  EXPECT_EQ(f->Text(u"MarginHeightLabel")->Caption, u"Margin Height:");

  f->DefFontSizeComboBox = u"0";  // a size below 1 counts as 1
  f->MarginHeightEdit.Text = u"20000";  // the up-down stops at 10000
  // The same step OK uses to carry the form's values into the view, called here without closing
  // the dialog.
  f->SetViewerByForm();
  EXPECT_EQ(View->DefFontSize(), 1);
  EXPECT_EQ(View->MarginHeight(), 10000);
  // An empty size is refused with an error, unlike "0", which is raised to 1.
  f->DefFontSizeComboBox = u"";
  EXPECT_THROW(f->SetViewerByForm(), EConvertError);
}

TEST_F(DesignerTest, KeyFilterPassesDigitsAndBackspaceOnly) {
  // The last case is a digit in Unicode but not one of 0 to 9, so a general digit test would let
  // it through.
  const std::pair<htChar, htChar> cases[] = {
      {u'0', u'0'}, {u'9', u'9'}, {htChar(VK_BACK), htChar(VK_BACK)}, {u'a', 0}, {u'-', 0},
      {u' ', 0},    {u'.', 0},    {u'\x0661', 0} /* ARABIC-INDIC ONE */};
  for (auto [in, out] : cases) {
    htChar k = in;
    // The handler changes the key in place; 0 means the key is swallowed.
    TnzoHTMLEditorForm::DefFontSizeComboBoxKeyPress(k);
    EXPECT_EQ(k, out) << int(in);
  }
}

TEST_F(DesignerTest, InsertingAnExpression) {
  // Delimiters holds the opening and closing marks with a comma between them. One pair of angle
  // brackets around the whole expression is taken off before the marks go on: <Page> with {{,}}
  // gives {{Page}}. Where the text does not start with "<", as in a<b>, it stays as it is.
  struct TCase {
    htString Delimiters;
    htString Returned;
    htString Expected;
  } cases[] = {
      {u"[,]", u"<Items.\"Name\">", u"ab[Items.\"Name\"]ef"},
      {u"[,]", u"Items.\"Name\"", u"ab[Items.\"Name\"]ef"},
      {u"[,]", u"<a<b>", u"ab[<a<b>]ef"},  // two "<": kept as it is
      {u"[,]", u"a<b>", u"ab[a<b>]ef"},
      {u"{{,}}", u"<Page>", u"ab{{Page}}ef"},
      {u"[,]", u"", u"abcdef"},  // the editor was cancelled
      {u"none", u"x", u"abxef"},  // no comma: no delimiters
  };
  for (const TCase& c : cases) {
    View->SetExpressionDelimiters(c.Delimiters);
    View->Pagivo().LoadFromString(u"abcdef");
    nzoDesigner().EditExpression = [&] { return c.Returned; };
    auto f = Show();
    // Selects "cd", which the expression replaces. When the editor returns an empty string, the
    // selection must survive too.
    f->Memo()->SelStart = 2;
    f->Memo()->SelLength = 2;
    f->ExprBClick();
    EXPECT_EQ(f->Memo()->Text, c.Expected) << HtToUtf8(c.Returned);
  }
}

TEST_F(DesignerTest, DataTreeFieldsGoInOnTheSourcePageOnly) {
  View->Pagivo().LoadFromString(u"x\ny");
  nzoDesigner().SelectedDataSet = u"Items";
  // The quote inside the name is doubled on insertion, so Na"me is written as "Na""me" and the
  // expression stays readable.
  nzoDesigner().SelectedField = u"Na\"me";
  auto f = Show();
  f->Memo()->SelStart = 3;
  EXPECT_EQ(f->Memo()->CaretLine(), 2);
  EXPECT_EQ(f->Memo()->CaretColumn(), 2);
  // With the preview page in front there is no visible caret to insert at, so the double click
  // leaves the text alone.
  f->ActivePage = TnzoHTMLEditorForm::HTMLTabSheet;
  f->DataTreeDblClick();
  EXPECT_EQ(f->Memo()->Text, u"x\ny");
  f->ActivePage = TnzoHTMLEditorForm::SourceTabSheet;
  f->DataTreeDblClick();
  EXPECT_EQ(f->Memo()->Text, u"x\ny[Items.\"Na\"\"me\"]");

  // The callback returns a finished expression with its delimiters, which goes in as it is.
  // Returning true stands for OK.
  nzoDesigner().EditAggregate = [](htString& t) {
    t = u"[SUM(Items.\"Price\")]";
    return true;
  };
  // Ctrl+A selects everything, so the aggregate replaces the whole text.
  f->Memo()->KeyDown('A', true);
  f->AggregateBClick();
  EXPECT_EQ(f->Memo()->Text, u"[SUM(Items.\"Price\")]");
}

TEST_F(DesignerTest, WordWrapKeepsTheTextAndSwitchesScrollBars) {
  View->Pagivo().LoadFromString(u"<p>long line</p>");
  auto f = Show();
  EXPECT_EQ(f->Memo()->ScrollBars, ssBoth);
  // The click handler reads the button's state, so the state has to be set before the call.
  f->WordWrapDown = true;
  f->WordWrapBClick();
  EXPECT_TRUE(f->Memo()->WordWrap);
  EXPECT_EQ(f->Memo()->ScrollBars, ssVertical);
  EXPECT_EQ(f->Memo()->Text, u"<p>long line</p>");
  f->WordWrapDown = false;
  f->WordWrapBClick();
  EXPECT_EQ(f->Memo()->ScrollBars, ssBoth);
}

// A file loaded into the dialog keeps its folder: relative names resolve on preview and after
// OK.
TEST_F(DesignerTest, LoadedFileResolvesRelativeNames) {
  const htString page = Utf8ToHt(kSite + "/report.html");
  // Stands in for the file dialog: it checks the filter it is offered and hands back the page's
  // path.
  nzoDesigner().OpenFile = [&](const htString& filter, htString& name) {
    EXPECT_EQ(filter, u"HTML|*.htm; *.html|Any File|*.*");
    name = page;
    return true;
  };
  auto f = Show();
  f->LoadBClick();
  EXPECT_EQ(f->FileName(), page);
  EXPECT_NE(f->Memo()->Text.find(u"pic.png"), htString::npos);
  // The preview bitmap takes the paint box's size, so this must be large enough to hold the points
  // read below.
  f->HTMLPaintBox.Width = 200;
  f->HTMLPaintBox.Height = 100;
  f->HTMLPaintBoxPaint();
  TBitmap& b = *f->HTMLPaintBox.Bitmap;
  EXPECT_EQ(b.GetPixel(30, 25), RGBColor(0, 255, 0));   // the sheet beside the file
  EXPECT_EQ(b.GetPixel(150, 80), RGBColor(255, 0, 0));  // the picture beside the file
  f->OkBClick();
  EXPECT_EQ(View->Pagivo().CurrentFile(), page);
  // The picture is cached under the name the page uses, which shows that OK loaded it relative to
  // the page's folder.
  EXPECT_TRUE(View->Pagivo().ImageCache()->Find(u"pic.png"));
}

TEST_F(DesignerTest, PreviewShowsTheControlSizeAsDottedEdges) {
  // The blue block is 300 high without a margin, more than the paint box's 200, so every point
  // inside the page is blue and other colours can only come from the edges or the space outside.
  View->Pagivo().LoadFromString(
      u"<body style=\"margin:0\"><div style=\"background:#0000ff;height:300px\"></div></body>");
  auto f = Show();
  f->HTMLPaintBox.Width = 400;
  f->HTMLPaintBox.Height = 200;
  f->WidthToolButtonDown = true;  // the object's width (220)
  f->ControlSizeToolButtonDown = true;
  f->HTMLPaintBoxPaint();
  TBitmap& b = *f->HTMLPaintBox.Bitmap;
  ASSERT_EQ(b.Width(), 400);
  EXPECT_EQ(b.GetPixel(100, 50), RGBColor(0, 0, 255));
  EXPECT_NE(b.GetPixel(300, 50), RGBColor(0, 0, 255));  // beyond the object's width
  ASSERT_TRUE(f->Graphic());
  // The two sizes come from different places: 220 is the object's width, and 200 is the paint
  // box's height, because only the width button is down.
  EXPECT_EQ(f->Graphic()->Width(), 220);
  EXPECT_EQ(f->Graphic()->Height(), 200);
  // Right edge at x = 220 from 0 to 120, bottom edge at y = 120: dotted, so both ink and gaps.
  auto Dotted = [&](bool vertical) {
    // Looks at 116 points along the edge and asks for more than 10 of each kind. A solid line
    // would have no gaps, and a missing one no ink.
    int ink = 0, gaps = 0;
    for (int t = 2; t < 118; ++t) {
      const TColor c = vertical ? b.GetPixel(220, t) : b.GetPixel(t, 120);
      if (c == clBlack)
        ++ink;
      else
        ++gaps;
    }
    return ink > 10 && gaps > 10;
  };
  EXPECT_TRUE(Dotted(true));
  EXPECT_TRUE(Dotted(false));
  // This point lies right of the vertical edge and below the horizontal one, so neither may run on
  // beyond their meeting point.
  EXPECT_NE(b.GetPixel(221, 130), clBlack);  // nothing past the corner

  f->ControlSizeToolButtonDown = false;
  // Changing the flag alone draws nothing; the click paints the preview again. The loop below
  // therefore fetches the bitmap from the paint box anew.
  f->WidthToolButtonClick();
  int ink = 0;
  for (int t = 2; t < 118; ++t) ink += f->HTMLPaintBox.Bitmap->GetPixel(220, t) == clBlack;
  EXPECT_EQ(ink, 0);
}

TEST_F(DesignerTest, FailedPreviewStillRestoresTheEngine) {
  View->Pagivo().LoadFromString(u"<p>kept</p>");
  // An unusual width, so that a reset to some default would not pass for a restore.
  View->Pagivo().Width = 123;
  auto f = Show();
  f->Memo()->Text = u"<p>other</p>";
  // The empty size makes the preview fail while it holds the engine, so the restore has to happen
  // on the way out of an exception as well.
  f->DefFontSizeComboBox = u"";
  EXPECT_THROW(f->HTMLPaintBoxPaint(), EConvertError);
  EXPECT_EQ(View->Pagivo().GetDocumentSource(), u"<p>kept</p>");
  EXPECT_EQ(View->Pagivo().Width, 123);
}

// ---- recently-used fonts -------------------------------------------------------------------

TEST_F(DesignerTest, RecentFontsLiveInTheUsersConfigFolder) {
  EXPECT_EQ(TnzoMRUFontList::DefaultFileName(), (Config / "nzoria" / "mrufont").string());
  ::setenv("XDG_CONFIG_HOME", "relative/dir", 1);  // not absolute: ignored
  // The fallback path is built from HOME, so the check is skipped where HOME is unset or not
  // absolute.
  const char* home = std::getenv("HOME");
  if (home && home[0] == '/') {
    EXPECT_EQ(TnzoMRUFontList::DefaultFileName(), std::string(home) + "/.config/nzoria/mrufont");
  }
  ::setenv("XDG_CONFIG_HOME", Config.c_str(), 1);

  TnzoMRUFontList list;
  // After 15 fonts the list keeps the newest 12, from "Font 14" down to "Font 3".
  for (int i = 0; i < 15; ++i) list.Add(u"Font " + IntToStr(i));
  // Spaces around the name are trimmed and case is ignored, so this matches the oldest entry left,
  // and the count stays at 12.
  list.Add(u"  font 3 ");  // moves to the front, as written now
  list.Add(u"");
  // Refused like the empty name above. The file holds one name to a line, so this one would come
  // back as two.
  list.Add(u"Bad\nName");
  ASSERT_EQ(list.Items().size(), 12u);
  EXPECT_EQ(list.Items()[0], u"font 3");
  EXPECT_EQ(list.Items()[1], u"Font 14");
  ASSERT_TRUE(list.Save());
  // The folder did not exist before, so Save made it, and with access for its owner only.
  EXPECT_EQ(fs::status(Config / "nzoria").permissions() & fs::perms::all, fs::perms::owner_all);

  TnzoMRUFontList again;
  again.Load();
  EXPECT_EQ(again.Items(), list.Items());
}

TEST_F(DesignerTest, DamagedRecentFontFileGivesWhatItCan) {
  fs::create_directories(Config / "nzoria");
  {
    // The inner block closes the stream, so the content is on disk before the list reads it.
    std::ofstream out(Config / "nzoria" / "mrufont", std::ios::binary);
    // Line by line: "Serif" is kept, the blank line skipped, "serif" dropped as a repeat in other
    // case, the 1000 letters as too long and the name with a control character as invalid, while
    // "Mono" loses its carriage return. The literal is split after \x01 because B is a hex digit
    // and would be read as part of the escape.
    out << "Serif\n\nserif\n" << std::string(1000, 'x') << "\nA\x01" "B\nMono\r\n";
  }
  TnzoMRUFontList list;
  list.Load();
  EXPECT_EQ(list.Items(), (std::vector<htString>{u"Serif", u"Mono"}));

  // Neither the folder nor the file exists, and that counts as an empty list, not an error.
  TnzoMRUFontList missing((Config / "none" / "file").string());
  missing.Load();
  EXPECT_TRUE(missing.Items().empty());
}

TEST_F(DesignerTest, OkRemembersTheChosenFonts) {
  View->Pagivo().LoadFromString(u"<p>a</p>");
  auto f = Show();
  f->DefFontNameComboBox.FontName = u"Liberation Sans";
  f->DefPreFontNameComboBox.FontName = u"DejaVu Sans Mono";
  f->OkBClick();
  EXPECT_EQ(f->ModalResult, mrOk);
  EXPECT_EQ(View->DefFontName(), u"Liberation Sans");

  // A second dialog reads the list the first one saved when it closed with OK.
  auto g = Show();
  // The font of ordinary text comes ahead of the one for preformatted text, although both were
  // chosen in the same dialog.
  EXPECT_EQ(g->DefFontNameComboBox.Items(),
            (std::vector<htString>{u"Liberation Sans", u"DejaVu Sans Mono"}));
  // The drop-down is sized for a full list of 12, even with only two names in it.
  EXPECT_EQ(g->DefFontNameComboBox.DropDownCount, 12);
}

}  // namespace
