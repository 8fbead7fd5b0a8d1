// Paged output over the report object's page cutting, and the report runner set up with its
// parameters.
#include "api/internal.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "common/strings.h"
#include "engine/pagivo.h"
#include "report/paged_render.h"
#include "report_engine/report_runner.h"
#include "report_engine/report_template.h"
#include "style/style_list.h"

namespace pagivo::api {

namespace {

[[noreturn]] void Bad(const std::string& message) { throw Error(Error::InvalidArgument, message); }

// The page from the defaults, the document's @page rule and the options, in that order.
TPageSetup PageOf(const PageOptions& O, const TnzoPagivo* E) {
  try {
    return ResolvePageSetup(E, O.PageSize, O.Landscape, O.PageMargin);
  } catch (const EPageSetupError& Err) {
    Bad(Err.What == EPageSetupError::wMargin ? std::string("the page margin ") + Err.what()
                                             : std::string(Err.what()));
  }
}

}  // namespace

std::vector<std::vector<uint8_t>> RenderPaged(TnzoPagivo& E, const Settings& S,
                                              const PageOptions& O, bool Png) {
  if (O.Width < 0 || O.Width > 32767) Bad("the layout width must be from 0 to 32767 pixels");
  double Spacing = 0;
  if (!O.HeaderSpacing.empty() && !ParsePageLength(O.HeaderSpacing, Spacing))
    Bad("the header spacing needs a length (5mm, 0.2in, 10px), not '" + O.HeaderSpacing + "'");
  TPageSetup Page = PageOf(O, &E);
  std::unique_ptr<TnzoPagivo> Header, Footer;
  if (!O.HeaderHtml.empty()) {
    Header = std::make_unique<TnzoPagivo>();
    ApplySettings(*Header, S);
  }
  if (!O.FooterHtml.empty()) {
    Footer = std::make_unique<TnzoPagivo>();
    ApplySettings(*Footer, S);
  }
  TPagedOptions P;
  P.Page = Page;
  P.LayoutWidth = O.Width;
  P.HeaderEngine = Header.get();
  P.FooterEngine = Footer.get();
  P.HeaderHtml = Utf8ToHt(O.HeaderHtml);
  P.FooterHtml = Utf8ToHt(O.FooterHtml);
  P.HeaderFile = P.FooterFile = E.CurrentFile();
  P.HeaderSpacing = Spacing;
  P.Url = O.Url.empty() ? E.CurrentFile() : Utf8ToHt(O.Url);
  P.Date = Utf8ToHt(TodayIso());
  P.OnPage = O.OnPage;
  const int LayoutW =
      O.Width > 0 ? O.Width : std::max(1, int(std::floor(Page.ContentWidth() + 1e-6)));
  if (LayoutW != E.Width) {
    E.Width = LayoutW;
    E.DoLogic();  // anchors are found in the engine's own layout
  }
  if (Png && Page.Width * Page.Height > 1e8)
    Bad("pages this large cannot be made into PNG pictures; write a PDF");
  TPagedRender R(E, P);
  std::vector<std::vector<uint8_t>> Out;
  if (!Png) {
    TTempFile File;
    R.WritePdf(File.Path());
    Out.push_back(File.Bytes());
    return Out;
  }
  for (int I = 0; I < R.PageCount(); ++I) {
    std::unique_ptr<TBitmap> Bmp = R.RenderPage(I);
    Out.push_back(EncodePng(*Bmp));
  }
  return Out;
}


std::unique_ptr<TnzoReportRunner> OpenAndPrepare(TnzoReportTemplate& T,
                                                 const std::map<std::string, std::string>& Data,
                                                 const std::map<htString, htString>& Params) {
  T.OpenDataSets(Data, Params);
  auto R = std::make_unique<TnzoReportRunner>(T);  // wants the data sets open
  R->Calc().Params = Params;
  return R;
}

}  // namespace pagivo::api
