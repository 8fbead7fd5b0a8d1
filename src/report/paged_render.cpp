/*
 * Works out page geometry from text lengths, the document's page rule and the caller's options,
 * then splits a laid-out copy of the document into pages and paints them to PDF or bitmaps. The
 * constructor fixes the order: header and footer heights give the body room, the room and width
 * drive the layout, the layout fills the break map, and pagination reads that map. Its result is a
 * list of pages, each made of pieces that map rows of the layout to a place on the page, with
 * table header and footer rows repeated where wanted. Painting, link targets and the PDF outline
 * all go through these pieces, so they agree on where a row appears. Links are gathered by a
 * callback during painting and are placed once the page is drawn.
 */
#include "report/paged_render.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <stdexcept>

#include "common/strings.h"
#include "layout/document.h"
#include "layout/section.h"
#include "platform/metafile.h"
#include "resources/images.h"
#include "style/style_list.h"

namespace pagivo {

// ---- page geometry ---------------------------------------------------------------------------

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which
// bytes of non-ASCII UTF-8 text can be.
std::string Lower(std::string S) {
  for (char& C : S) C = static_cast<char>(std::tolower(static_cast<unsigned char>(C)));
  return S;
}

std::vector<std::string> Words(const std::string& S) {
  std::vector<std::string> R;
  std::string W;
  for (char C : S) {
    if (C == ' ' || C == '\t' || C == '\n' || C == '\r') {
      if (!W.empty()) R.push_back(W);
      W.clear();
    } else {
      W += C;
    }
  }
  if (!W.empty()) R.push_back(W);
  return R;
}

// Lengths are kept in pixels of 1/96 inch, so 210 mm becomes about 793.7.
constexpr double PxPerMm = 96.0 / 25.4;

struct TNamedSize {
  const char* Name;
  double W, H;  // millimetres
};
// Names are in lower case because they are compared with lower-cased input, and sizes are given
// upright; landscape is applied later by swapping the sides.
const TNamedSize kSizes[] = {{"a3", 297, 420},    {"a4", 210, 297},       {"a5", 148, 210},
                             {"letter", 215.9, 279.4}, {"legal", 215.9, 355.6}};

}  // namespace

// Whatever follows the number must be exactly a known unit, so "2.54cm" gives 96 and "10 mm"
// fails. A bare number takes DefaultUnit and is refused if that is empty.
bool ParsePageLength(const std::string& Text, double& Px, const std::string& DefaultUnit) {
  const std::string T = Lower(Text);
  if (T.empty()) return false;
  char* End = nullptr;
  const double V = std::strtod(T.c_str(), &End);
  // strtod also accepts "inf" and "nan", hence the test for a finite value.
  if (End == T.c_str() || !std::isfinite(V) || V < 0) return false;
  std::string Unit = End;
  if (Unit.empty()) Unit = DefaultUnit;
  double K;
  if (Unit == "mm") K = PxPerMm;
  else if (Unit == "cm") K = 10 * PxPerMm;
  else if (Unit == "in") K = 96;
  else if (Unit == "pt") K = 96.0 / 72;
  else if (Unit == "pc") K = 16;
  else if (Unit == "px") K = 1;
  else return false;
  Px = V * K;
  // Px has already been overwritten when a value is refused as too large.
  return Px < 1e6;
}

// Takes a known name, "WxH" in one word, or two lengths parted by white space. W may already be
// changed when the second length fails, so callers must not use the results after false.
bool ParsePageSize(const std::string& Text, double& W, double& H) {
  const std::string T = Lower(Text);
  for (const TNamedSize& S : kSizes)
    if (T == S.Name) {
      W = S.W * PxPerMm;
      H = S.H * PxPerMm;
      return true;
    }
  std::vector<std::string> P = Words(T);
  if (P.size() == 1) {
    const size_t X = T.find('x');
    if (X == std::string::npos) return false;
    P = {T.substr(0, X), T.substr(X + 1)};
  }
  if (P.size() != 2) return false;
  // "8.5x11in": the first number takes the unit of the second.
  if (!P[0].empty() && std::isdigit(static_cast<unsigned char>(P[0].back()))) {
    // For "210x297mm" this finds "mm" at position 3 of "297mm" and turns the first part into
    // "210mm".
    size_t U = P[1].find_first_not_of("0123456789.");
    if (U != std::string::npos) P[0] += P[1].substr(U);
  }
  // A PDF page is at most 200 inches on a side.
  return ParsePageLength(P[0], W) && ParsePageLength(P[1], H) && W >= 1 && H >= 1 &&
         W <= 19200 && H <= 19200;
}

// Fills in missing sides in CSS order top, right, bottom, left: "10mm 20mm" gives 10, 20, 10, 20.
// All values are parsed into V first, so Margin is untouched on failure.
bool ParsePageMargins(const std::string& Text, double Margin[4]) {
  const std::vector<std::string> P = Words(Text);
  if (P.empty() || P.size() > 4) return false;
  double V[4];
  for (size_t I = 0; I < P.size(); ++I)
    if (!ParsePageLength(P[I], V[I])) return false;
  const size_t N = P.size();
  Margin[0] = V[0];
  Margin[1] = N > 1 ? V[1] : V[0];
  Margin[2] = N > 2 ? V[2] : V[0];
  Margin[3] = N > 3 ? V[3] : Margin[1];
  return true;
}

// Declarations are applied in order, a later one overriding an earlier one. One that can't be read
// is skipped and leaves the value already in Page.
void ApplyPageRule(const std::vector<std::pair<htString, htString>>& Rule, TPageSetup& Page) {
  static const char* const KSides[] = {"margin-top", "margin-right", "margin-bottom",
                                       "margin-left"};
  for (const auto& D : Rule) {
    const std::string Name = Lower(HtToUtf8(D.first));
    const std::string Value = Lower(HtToUtf8(D.second));
    if (Name == "size") {
      std::vector<std::string> W = Words(Value);
      bool Landscape = false, Portrait = false;
      std::vector<std::string> Rest;
      for (const std::string& X : W) {
        if (X == "landscape") Landscape = true;
        else if (X == "portrait") Portrait = true;
        else Rest.push_back(X);
      }
      // Starting from the present size lets a lone "landscape" turn the page as it stands.
      double PW = Page.Width, PH = Page.Height;
      if (Rest.size() == 1 && !ParsePageSize(Rest[0], PW, PH)) {
        // One length: a square page.
        if (!ParsePageLength(Rest[0], PW, "px")) continue;
        PH = PW;
      } else if (Rest.size() == 2) {
        if (!ParsePageLength(Rest[0], PW, "px") || !ParsePageLength(Rest[1], PH, "px")) continue;
      } else if (Rest.size() > 2) {
        continue;
      }
      if ((Landscape && PW < PH) || (Portrait && PW > PH)) std::swap(PW, PH);
      if (PW >= 1 && PH >= 1 && PW <= 19200 && PH <= 19200) {
        Page.Width = PW;
        Page.Height = PH;
      }
    } else if (Name == "margin") {
      double M[4];
      std::string V;
      // A zero without a unit is valid in a style sheet, but ParsePageMargins passes on no default
      // unit, so "0 10mm" is rewritten as "0px 10mm".
      for (const std::string& X : Words(Value)) V += (X == "0" ? "0px" : X) + " ";
      if (ParsePageMargins(V, M)) std::copy(M, M + 4, Page.Margin);
    } else {
      for (int I = 0; I < 4; ++I)
        if (Name == KSides[I]) {
          double M;
          if (ParsePageLength(Value == "0" ? "0px" : Value, M, "px")) Page.Margin[I] = M;
        }
    }
  }
}

// Later sources win: A4 with 10mm margins, then the document's page rule, then Size, Landscape and
// Margin from the caller. E may be null, which skips the page rule.
TPageSetup ResolvePageSetup(const TnzoPagivo* E, const std::string& Size, bool Landscape,
                            const std::string& Margin) {
  TPageSetup P;
  ParsePageSize("A4", P.Width, P.Height);
  double M = 0;
  ParsePageLength("10mm", M);
  for (double& X : P.Margin) X = M;
  if (E && E->SectionList() && E->SectionList()->Styles)
    ApplyPageRule(E->SectionList()->Styles->PageRule, P);
  if (!Size.empty() && !ParsePageSize(Size, P.Width, P.Height))
    throw EPageSetupError(EPageSetupError::wSize,
                          "unknown page size '" + Size +
                              "': give A3, A4, A5, letter, legal or WxH up to 200in "
                              "(210x297mm, 8.5x11in)");
  // Runs after the size is settled, and only turns an upright page, so one that is already wide
  // stays as it is.
  if (Landscape && P.Width < P.Height) std::swap(P.Width, P.Height);
  if (!Margin.empty() && !ParsePageMargins(Margin, P.Margin))
    throw EPageSetupError(EPageSetupError::wMargin,
                          "needs one to four lengths (10mm, 0.5in, 20px), not '" + Margin + "'");
  // Checked last because size and margins may come from different sources and only clash once
  // combined.
  if (P.ContentWidth() < 1 || P.ContentHeight() < 1)
    throw EPageSetupError(EPageSetupError::wRoom, "the page margins are larger than the page");
  return P;
}

std::string TodayIso() {
  std::time_t T = std::time(nullptr);
  std::tm TM{};
  localtime_r(&T, &TM);
  char B[16];
  std::strftime(B, sizeof B, "%Y-%m-%d", &TM);
  return B;
}

// ---- the paged document ----------------------------------------------------------------------

TPagedRender::TPagedRender(TnzoPagivo& E, const TPagedOptions& O) : FEngine(E), FOptions(O) {
  const TPageSetup& P = FOptions.Page;
  if (P.ContentWidth() < 1 || P.ContentHeight() < 1)
    throw std::runtime_error("the page margins are larger than the page");
  FTop = P.Margin[0];
  FBottom = P.Margin[2];
  // The body gives way to a tall header: with a 38 pixel margin, a 50 pixel header and a spacing
  // of 10, it starts at 60.
  if (FOptions.HeaderEngine) {
    FHeaderH = MeasureMargin(FOptions.HeaderEngine, FOptions.HeaderHtml, FOptions.HeaderFile);
    FTop = std::max(FTop, FHeaderH + FOptions.HeaderSpacing);
  }
  if (FOptions.FooterEngine) {
    FFooterH = MeasureMargin(FOptions.FooterEngine, FOptions.FooterHtml, FOptions.FooterFile);
    FBottom = std::max(FBottom, FFooterH + FOptions.HeaderSpacing);
  }
  if (P.Height - FTop - FBottom < 1)
    throw std::runtime_error(FOptions.HeaderEngine && FHeaderH + FOptions.HeaderSpacing >= P.Height
                                 ? "the header is taller than the page"
                             : FOptions.FooterEngine &&
                                     FFooterH + FOptions.HeaderSpacing >= P.Height
                                 ? "the footer is taller than the page"
                                 : "the header and footer leave no room on the page");
  // The small addend keeps a width that rounding left just below a whole number from losing a
  // pixel.
  const int CW = std::max(1, static_cast<int>(std::floor(P.ContentWidth() + 1e-6)));
  FWidth = FOptions.LayoutWidth > 0 ? FOptions.LayoutWidth : CW;
  // A layout wider than the page is shrunk to fit, but a narrower one is not enlarged. At 1400
  // over a content width of 700 the scale is 0.5, and 1000 page pixels then hold 2000 layout rows,
  // which is what FRoom counts.
  FScale = FWidth > P.ContentWidth() ? P.ContentWidth() / FWidth : 1.0;
  FRoom = std::max(1, static_cast<int>(std::floor((P.Height - FTop - FBottom) / FScale + 1e-6)));

  FCopy = std::make_unique<TnzoHtDocument>(*E.SectionList());
  int ScrollW = 0, Curs = 0;
  FHeight = FCopy->DoLogic(&E.PaintBitmap().Canvas(), 0, FWidth, FRoom, 300, ScrollW, Curs, 0);
  // Collect reads drawn positions, so it must follow DoLogic, and Paginate below needs the filled
  // map.
  FMap.Collect(*FCopy, FHeight);
  FCopy->LinkDrawnEvent = [this](TnzoPagivoBase*, int, const htString& Url, const htString&,
                                 const TRect& R) {
    // Pagination paints trial bands through the same copy, so links count only while PaintPage has
    // switched collecting on. The callback holds this, so the object must stay at its address.
    if (!FCollect || Url.empty()) return;
    TLink L;
    L.Url = Url;
    // The box arrives in layout pixels relative to the painted band; scale and offset turn it into
    // page pixels.
    L.Box = Rect(static_cast<int>(std::lround(FLinkDX + R.Left * FScale)),
                 static_cast<int>(std::lround(FLinkDY + R.Top * FScale)),
                 static_cast<int>(std::lround(FLinkDX + R.Right * FScale)),
                 static_cast<int>(std::lround(FLinkDY + R.Bottom * FScale)));
    FLinks.push_back(L);
  };
  Paginate();
}

TPagedRender::~TPagedRender() = default;

// The page count isn't known yet, as it depends on this height, so the placeholders are filled
// with 1 of 1. Loading replaces the document E held.
int TPagedRender::MeasureMargin(TnzoPagivo* E, const htString& Html, const htString& File) {
  const int CW = std::max(1, static_cast<int>(std::floor(FOptions.Page.ContentWidth() + 1e-6)));
  E->LoadFromString(Substitute(Html, 1, 1), File);
  return std::max(0, E->FullDisplaySize(CW).cy);
}

// Paints layout rows [Y, Y + H) at the top of Canvas. The background comes first, and the offset
// must be set before Draw.
void TPagedRender::PaintBand(TCanvas& Canvas, int Y, int H) {
  const TRect R = Rect(0, 0, FWidth, H);
  DrawBackground(Canvas, R, 0, 0, 0, 0, nullptr, 0, 0, FEngine.PaintColor());
  FCopy->SetYOffset(Y);
  FCopy->Draw(&Canvas, R, 100000, 0, 0, 0, 0);
}

void TPagedRender::Paginate() {
  // Blank rows below the last visible content get no page of their own: with a height of 2500, ink
  // ending at 1990 and cuts at every 1000 rows, there are two pages, not three.
  const int Last = std::min(FHeight, FMap.InkBottom);
  int Y = 0;
  while (Y < Last) {
    std::vector<TPagePiece> Pg;
    int Room = FRoom, Dest = 0;
    // A table continuing from the page before shows its header rows first.
    const TPageBreakMap::TTable* T = FMap.TableAt(Y);
    if (T && T->Head.Bottom > T->Head.Top && Y >= T->Head.Bottom) {
      const int HH = T->Head.Bottom - T->Head.Top;
      // Repeated rows must take less than half the room, so that body rows still fit. With a room
      // of 1000, a 40 row header leaves 960 and the body starts at row 40.
      if (HH < Room / 2) {
        Pg.push_back({T->Head.Top, HH, 0});
        Dest = HH;
        Room -= HH;
      }
    }
    // The cut is nearly always found near the bottom of the room: the lower part is painted
    // first, the whole room only when the answer lies higher up.
    std::unique_ptr<TBitmap> Band;
    int BandTop = 0;
    auto PaintFrom = [&](int Top) {
      BandTop = Top;
      Band = std::make_unique<TBitmap>(FWidth, Room - Top, pf24bit);
      PaintBand(Band->Canvas(), Y + Top, Room - Top);
    };
    auto Cut = [&](int R) {
      // A negative answer means the cut needs rows above the painted strip. R may be smaller than
      // Room, in which case CutPage ignores the rows of the band below R.
      int C = CutPage(FMap, Band.get(), Y, R, BandTop);
      if (C < 0) {
        // The whole room, unless that is a huge picture (a very wide layout scaled down):
        // then the layout alone says where the page may end.
        if (static_cast<int64_t>(FWidth) * Room <= (int64_t{1} << 26)) {
          PaintFrom(0);
        } else {
          Band.reset();
          BandTop = 0;
        }
        C = CutPage(FMap, Band.get(), Y, R, 0);
      }
      return C;
    };
    // When the rest fits, no band is needed, because CutPage returns before looking at colours.
    if (FHeight - Y > Room) PaintFrom(std::max(0, Room - 128));
    int H = Cut(Room);
    // A table going on to the next page ends this one with its footer rows.
    int FH = 0;
    const TPageBreakMap::TTable* F = Y + H < Last ? FMap.TableAt(Y + H) : nullptr;
    if (F && F->Foot.Bottom > F->Foot.Top) {
      FH = F->Foot.Bottom - F->Foot.Top;
      if (FH < Room / 2) {
        // The page is cut again to leave room for the footer rows. The shorter cut may fall
        // outside this table, for instance above it; the footer would then be out of place, so the
        // first cut is kept without it.
        const int H2 = Cut(Room - FH);
        if (H2 >= 1 && FMap.TableAt(Y + H2) == F)
          H = H2;
        else
          FH = 0;
      } else {
        FH = 0;
      }
    }
    // Y has to advance or the loop would not end; Y is below FHeight here, so this gives at least
    // one row.
    if (H < 1) H = std::min(Room, FHeight - Y);
    Pg.push_back({Y, H, Dest});
    if (FH > 0) Pg.push_back({F->Foot.Top, FH, Dest + H});
    FPages.push_back(std::move(Pg));
    // Only body rows move the position on; repeated header and footer rows do not count.
    Y += H;
  }
  // A document with nothing visible still gets one page, even at height zero.
  if (FPages.empty()) FPages.push_back({TPagePiece{0, std::min(FHeight, FRoom), 0}});
}

// Makes a single pass, so placeholders inside an inserted title or address are not expanded in
// turn. Matching is case-sensitive, and unknown bracketed text is copied as it is.
htString TPagedRender::Substitute(const htString& Html, int PageNo, int Total) const {
  auto Escape = [](const htString& S) {
    htString R;
    for (htChar C : S) {
      if (C == u'&') R += u"&amp;";
      else if (C == u'<') R += u"&lt;";
      else if (C == u'>') R += u"&gt;";
      else R += C;
    }
    return R;
  };
  const std::pair<htString, htString> Names[] = {
      {u"[Page]", Utf8ToHt(std::to_string(PageNo))},
      {u"[TotalPages]", Utf8ToHt(std::to_string(Total))},
      {u"[Title]", Escape(FEngine.DocumentTitle())},
      {u"[Date]", Escape(FOptions.Date)},
      {u"[Url]", Escape(FOptions.Url)}};
  htString R;
  size_t P = 0;
  while (P < Html.size()) {
    bool Done = false;
    if (Html[P] == u'[')
      for (const auto& N : Names)
        if (Html.compare(P, N.first.size(), N.first) == 0) {
          R += N.second;
          P += N.first.size();
          Done = true;
          break;
        }
    if (!Done) R += Html[P++];
  }
  return R;
}

void TPagedRender::PaintMarginBox(TCanvas* Canvas, TnzoPagivo* E, const htString& Html,
                                  const htString& File, int I, bool Top) {
  const TPageSetup& P = FOptions.Page;
  const int CW = std::max(1, static_cast<int>(std::floor(P.ContentWidth() + 1e-6)));
  // Loaded afresh for each page because the page number changes the text, and with it perhaps the
  // height.
  E->LoadFromString(Substitute(Html, I + 1, PageCount()), File);
  const int H = std::max(0, E->FullDisplaySize(CW).cy);
  if (H < 1) return;
  std::unique_ptr<TMetafile> MF = E->MakeMetaFile(0, CW, CW, H);
  if (!MF) return;
  const double Y =
      Top ? FTop - FOptions.HeaderSpacing - H : P.Height - FBottom + FOptions.HeaderSpacing;
  const int X0 = static_cast<int>(std::lround(P.Margin[3]));
  // A header ends one spacing above the body and a footer starts one spacing below it. The clamp
  // keeps a box that came out taller than first measured from starting above the page.
  const int Y0 = static_cast<int>(std::lround(std::max(0.0, Y)));
  Canvas->StretchDraw(Rect(X0, Y0, X0 + CW, Y0 + H), *MF);
}

void TPagedRender::PaintPage(TCanvas* Canvas, TPdfWriter* Pdf, int I) {
  const TPageSetup& P = FOptions.Page;
  FLinks.clear();
  for (const TPagePiece& Pc : FPages[I]) {
    if (Pc.Height < 1) continue;
    TMetafile MF;
    MF.SetSize(FWidth, Pc.Height);
    // Set before PaintBand, since the link callback uses these offsets while the piece is painted.
    FLinkDX = P.Margin[3];
    FLinkDY = FTop + Pc.DestY * FScale;
    {
      TMetafileCanvas C(MF);
      FCollect = Pdf != nullptr;
      PaintBand(C, Pc.SrcY, Pc.Height);
      FCollect = false;
      C.Close();
    }
    // Both edges are rounded from the same formula, so the bottom of one piece equals the top of
    // the next and no gap or overlap appears.
    const TRect Dest =
        Rect(static_cast<int>(std::lround(P.Margin[3])),
             static_cast<int>(std::lround(FTop + Pc.DestY * FScale)),
             static_cast<int>(std::lround(P.Margin[3] + FWidth * FScale)),
             static_cast<int>(std::lround(FTop + (Pc.DestY + Pc.Height) * FScale)));
    Canvas->StretchDraw(Dest, MF);
  }
  if (FOptions.HeaderEngine)
    PaintMarginBox(Canvas, FOptions.HeaderEngine, FOptions.HeaderHtml, FOptions.HeaderFile, I,
                   true);
  if (FOptions.FooterEngine)
    PaintMarginBox(Canvas, FOptions.FooterEngine, FOptions.FooterHtml, FOptions.FooterFile, I,
                   false);
  if (!Pdf) return;
  for (const TLink& L : FLinks) {
    if (!L.Url.empty() && L.Url[0] == u'#') {
      int Page;
      double X, Y;
      // A target that is not found, or lies on no page, gets no link. Page counts from zero here,
      // while the writer counts from one.
      const int AY = AnchorY(L.Url.substr(1));
      if (AY >= 0 && Locate(AY, Page, X, Y)) Pdf->AddPageLink(L.Box, Page + 1, P.Margin[3], Y);
    } else {
      Pdf->AddLink(L.Box, HtToUtf8(L.Url));
    }
  }
}

// Pages are searched in order. The minimum height of one lets row 0 be found on the single page of
// an empty document.
bool TPagedRender::Locate(int Y, int& Page, double& PX, double& PY) const {
  for (int I = 0; I < PageCount(); ++I)
    for (const TPagePiece& Pc : FPages[I]) {
      // The first showing of a row (a repeated table header is a later one).
      if (Y >= Pc.SrcY && Y < Pc.SrcY + std::max(Pc.Height, 1)) {
        Page = I;
        PX = FOptions.Page.Margin[3];
        PY = FTop + (Pc.DestY + (Y - Pc.SrcY)) * FScale;
        return true;
      }
    }
  return false;
}

// Returns -1 when the name is unknown; the clamps to zero keep a real position from being taken
// for that.
int TPagedRender::AnchorY(const htString& Name) {
  TnzoHtIDObjectList* L = FEngine.NameList();
  if (!L || Name.empty()) return -1;
  TnzoHtIDObject* O = L->ObjectOf(Name);
  // The second lookup lets a link to "intro" find a name stored as "INTRO".
  if (!O) O = L->ObjectOf(htUpperCase(Name));
  if (!O) return -1;
  if (auto* C = dynamic_cast<TnzoHtChPosObj*>(O)) {
    // A named anchor: the line of the section holding its display position.
    const int D = FEngine.FindDisplayPos(C->ChPos(), false);
    TnzoHtDocument* M = FEngine.SectionList();
    if (!M->PositionList) return -1;
    TnzoHtSectionBase* Found = nullptr;
    for (TnzoHtSectionBase* S : *M->PositionList) {
      // Relies on the list being in ascending order of StartCurs, so Found ends as the last
      // section starting at or before D.
      if (S->StartCurs > D) break;
      Found = S;
    }
    if (!Found) return 0;
    if (auto* T = dynamic_cast<TnzoHtSection*>(Found)) {
      int Y = T->YDraw;
      for (auto& LR : T->Lines) {
        // Takes the first line ending beyond D. In a section starting at 100 with lines of 40 and
        // 35 characters, D = 150 is past 140 but before 175, so the second line is chosen.
        if (D < Found->StartCurs + LR->Start + LR->Ln) return Y;
        Y += LR->LineImgHt;
      }
    }
    return Found->YDraw;
  }
  if (auto* S = dynamic_cast<TnzoHtSectionBase*>(O)) return std::max(0, S->DrawTop);
  return std::max(0, O->GetYPosition());
}

void TPagedRender::WritePdf(const std::string& FileName) {
  TPdfWriter Pdf(FileName);
  if (!FEngine.DocumentTitle().empty()) Pdf.SetTitle(HtToUtf8(FEngine.DocumentTitle()));
  for (int I = 0; I < PageCount(); ++I) {
    TCanvas& C = Pdf.NewPage(FOptions.Page.Width, FOptions.Page.Height);
    PaintPage(&C, &Pdf, I);
    if (FOptions.OnPage) FOptions.OnPage(I + 1, PageCount());
  }
  // The outline: headings nested by level.
  std::vector<std::pair<int, int>> Open;  // level, outline id
  // Open holds the chain of headings above the current one. Levels 1, 2, 2, 3 put both
  // second-level entries under the first and the last under the second of them; a level 3 straight
  // after a level 1 nests directly in it.
  for (const TPageBreakMap::THeading& H : FMap.Headings) {
    int Page;
    double X, Y;
    if (H.Text.empty() || !Locate(H.Y, Page, X, Y)) continue;
    while (!Open.empty() && Open.back().first >= H.Level) Open.pop_back();
    const int Id = Pdf.AddOutline(Open.empty() ? 0 : Open.back().second, H.Text, Page + 1, X, Y);
    Open.push_back({H.Level, Id});
  }
  if (!Pdf.Close()) throw std::runtime_error("cannot write the PDF file");
}

std::unique_ptr<TBitmap> TPagedRender::RenderPage(int I) {
  // Rounded up so a fractional last pixel is kept, A4 giving 794 by 1123, while the small
  // subtraction stops rounding noise from adding one.
  const int W = std::max(1, static_cast<int>(std::ceil(FOptions.Page.Width - 1e-6)));
  const int H = std::max(1, static_cast<int>(std::ceil(FOptions.Page.Height - 1e-6)));
  auto B = std::make_unique<TBitmap>(W, H, pf24bit);
  // The pieces cover only the body, so the margins need their own white fill.
  DrawBackground(B->Canvas(), Rect(0, 0, W, H), 0, 0, 0, 0, nullptr, 0, 0, clWhite);
  PaintPage(&B->Canvas(), nullptr, I);
  if (FOptions.OnPage) FOptions.OnPage(I + 1, PageCount());
  return B;
}

}  // namespace pagivo
