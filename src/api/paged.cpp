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
    // The message names the option it is about, as the other option messages do.
    Bad(Err.What == EPageSetupError::wMargin ? std::string("page-margin ") + Err.what()
                                             : std::string(Err.what()));
  }
}

// The header spacing in pixels; checks the options that need no document.
double CheckPageOptions(const PageOptions& O) {
  if (O.Width < 0 || O.Width > 32767) Bad("page-width must be from 0 to 32767 pixels");
  double Spacing = 0;
  if (!O.HeaderSpacing.empty() && !ParsePageLength(O.HeaderSpacing, Spacing))
    Bad("header-spacing needs a length (5mm, 0.2in, 10px), not '" + O.HeaderSpacing + "'");
  return Spacing;
}

int ContentWidth(const TPageSetup& Page) {
  return std::max(1, int(std::floor(Page.ContentWidth() + 1e-6)));
}

}  // namespace

}  // namespace pagivo::api

namespace pagivo {

Size PageContentSize(const PageOptions& options) {
  try {
    api::CheckPageOptions(options);
    TPageSetup Page = api::PageOf(options, nullptr);
    return Size{api::ContentWidth(Page), std::max(1, int(Page.ContentHeight()))};
  } catch (const Error&) {
    throw;
  } catch (...) {
    throw api::Translate(std::current_exception(), Error::InvalidArgument);
  }
}

}  // namespace pagivo

namespace pagivo::api {

void RenderPaged(TnzoPagivo& E, const Settings& S, const LoadOptions& L, const PageOptions& O,
                 const std::string* PdfPath, const Document::PageFn* OnPng) {
  const double Spacing = CheckPageOptions(O);
  TPageSetup Page = PageOf(O, &E);
  // The header and the footer have the document's settings and read what it may read.
  auto Engine = [&] {
    auto H = std::make_unique<TnzoPagivo>();
    ApplySettings(*H, S);
    ApplyRoots(*H, L);
    return H;
  };
  std::unique_ptr<TnzoPagivo> Header, Footer;
  if (!O.HeaderHtml.empty()) Header = Engine();
  if (!O.FooterHtml.empty()) Footer = Engine();
  TPagedOptions P;
  P.Page = Page;
  P.LayoutWidth = O.Width;
  P.HeaderEngine = Header.get();
  P.FooterEngine = Footer.get();
  P.HeaderHtml = Utf8ToHt(O.HeaderHtml);
  P.FooterHtml = Utf8ToHt(O.FooterHtml);
  P.HeaderFile = O.HeaderFile.empty() ? E.CurrentFile() : Utf8ToHt(O.HeaderFile);
  P.FooterFile = O.FooterFile.empty() ? E.CurrentFile() : Utf8ToHt(O.FooterFile);
  P.HeaderSpacing = Spacing;
  P.Url = O.Url.empty() ? E.CurrentFile() : Utf8ToHt(O.Url);
  P.Date = Utf8ToHt(TodayIso());
  P.OnPage = O.OnPage;
  const int LayoutW = O.Width > 0 ? O.Width : ContentWidth(Page);
  if (LayoutW != E.Width) {
    E.Width = LayoutW;
    E.DoLogic();  // anchors are found in the engine's own layout
  }
  if (OnPng && Page.Width * Page.Height > 1e8)
    Bad("pages this large cannot be written as PNG pictures; write a PDF");
  TPagedRender R(E, P);
  if (PdfPath) {
    R.WritePdf(*PdfPath);
    return;
  }
  for (int I = 0; I < R.PageCount(); ++I) {
    std::unique_ptr<TBitmap> Bmp = R.RenderPage(I);
    (*OnPng)(I + 1, R.PageCount(), EncodePng(*Bmp));
  }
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
