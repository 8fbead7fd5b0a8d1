#include "report_engine/report_runner.h"

#include <algorithm>
#include <cmath>
#include <exception>

#include "common/math.h"
#include "common/strings.h"

namespace pagivo {

void TnzoPreparedPage::DrawInto(TCanvas& Canvas, const TRect& Dest) const {
  for (const auto& item : Items)
    if (item) Canvas.StretchDraw(Dest, *item);
}

TnzoReportRunner::TnzoReportRunner(TnzoReportTemplate& Template)
    : FTemplate(Template), FCalc(std::make_unique<TnzoReportCalc>(Template.Report())) {
  FCalc->Vars.Now = nzoNow();
  FCalc->Install();
}

TnzoReportRunner::~TnzoReportRunner() = default;

namespace {

// Room (half an inch) a page must have left for a split band to start on it.
constexpr long double kMinSplitRoom = 48;

// The object being worked on, for messages; it stays set while an error unwinds.
thread_local const TnzoView* CurrentObject = nullptr;

struct TCurrent {
  explicit TCurrent(const TnzoView* o) : Prev(CurrentObject), Unwinding(std::uncaught_exceptions()) {
    CurrentObject = o;
  }
  ~TCurrent() {
    if (std::uncaught_exceptions() == Unwinding) CurrentObject = Prev;
  }
  const TnzoView* Prev;
  int Unwinding;
};

}  // namespace

long double TnzoReportRunner::BodyTop(const TnzoReportPage& P) const {
  long double y = P.TopMargin;
  for (const TnzoBand& b : P.Bands)
    if (b.BandType == btPageHeader) y += b.Height;
  return y;
}

long double TnzoReportRunner::BodyBottom(const TnzoReportPage& P) const {
  long double y = P.Height - P.BottomMargin;
  for (const TnzoBand& b : P.Bands)
    if (b.BandType == btPageFooter) y -= b.Height;
  return y;
}

void TnzoReportRunner::Fail(const TnzoBand& B, const TnzoView* O, const Exception& e) {
  htString where = u"Page " + IntToStr(FCurrentPage + 1) + u", band " + BandTypeName(B.BandType);
  if (!B.DataSetName.empty()) where += u" (" + B.DataSetName + u")";
  if (O) where += u", object " + O->Name();
  throw EnzoReportError(where + u": " + e.Message());
}

void TnzoReportRunner::Run() {
  FCalc->Vars.TotalPages = 0;
  FCalc->Vars.TotalPagesAsked = false;
  RunPass();
  if (FCalc->Vars.TotalPagesAsked) {
    // The body showed TotalPages: run again with the count now known.
    FCalc->Vars.TotalPages = static_cast<int>(Pages.size());
    RunPass();
  }
}

void TnzoReportRunner::RunPass() {
  Pages.clear();
  FCurrentPage = -1;
  struct TSection {
    size_t First;
    const TnzoReportPage* Page;
  };
  std::vector<TSection> sections;
  for (const TnzoReportPage& P : FTemplate.Pages) {
    if (BodyBottom(P) - BodyTop(P) < 1)
      throw EnzoReportError(u"The page headers and footers leave no room for other bands");
    sections.push_back({Pages.size(), &P});
    StartPage(P);
    for (const TnzoBand& B : P.Bands)
      if (B.BandType == btReportTitle) PrintBand(P, B);
    for (const TnzoBand& B : P.Bands) {
      if (B.BandType != btMasterData) continue;
      TnzoTableDataSet* ds = FTemplate.DataSet(B.DataSetName);
      if (!ds)
        throw EnzoReportError(u"Band MasterData: data set '" + B.DataSetName + u"' is not open");
      ds->First();
      int line = 0;
      while (!ds->Eof()) {
        FCalc->Vars.Line = ++line;
        PrintBand(P, B);
        ds->Next();
      }
      FCalc->Vars.Line = 0;
    }
    for (const TnzoBand& B : P.Bands)
      if (B.BandType == btReportSummary) PrintBand(P, B);
  }
  // Headers and footers, with the page count known.
  const bool asked = FCalc->Vars.TotalPagesAsked;
  const int total = FCalc->Vars.TotalPages;
  FCalc->Vars.TotalPages = static_cast<int>(Pages.size());
  for (size_t s = 0; s < sections.size(); ++s)
    DrawPageBands(sections[s].First,
                  s + 1 < sections.size() ? sections[s + 1].First : Pages.size(),
                  *sections[s].Page);
  FCalc->Vars.TotalPages = total;
  FCalc->Vars.TotalPagesAsked = asked;
}

void TnzoReportRunner::StartPage(const TnzoReportPage& P) {
  TnzoPreparedPage page;
  page.Width = static_cast<int>(Round(P.Width));
  page.Height = static_cast<int>(Round(P.Height));
  Pages.push_back(std::move(page));
  FCurrentPage = static_cast<int>(Pages.size()) - 1;
  FCurY = BodyTop(P);
  FCalc->Vars.Page = FCurrentPage + 1;
  if (OnProgress) OnProgress(static_cast<int>(Pages.size()));
}

void TnzoReportRunner::DrawPageBands(size_t FirstPage, size_t EndPage, const TnzoReportPage& P) {
  for (size_t k = FirstPage; k < EndPage; ++k) {
    FCurrentPage = static_cast<int>(k);
    FCalc->Vars.Page = FCurrentPage + 1;
    long double y = P.TopMargin;
    long double footerY = BodyBottom(P);
    for (const TnzoBand& B : P.Bands) {
      if (B.BandType != btPageHeader && B.BandType != btPageFooter) continue;
      long double& at = B.BandType == btPageHeader ? y : footerY;
      std::vector<TGeometry> saved;
      CurrentObject = nullptr;
      try {
        Prepare(B, saved);
        for (TnzoView* o : B.Objects) {
          TCurrent c(o);
          DrawObject(*o, FCurrentPage, P.LeftMargin, at);
        }
        Finish(B, saved);
      } catch (const EnzoReportError&) {
        throw;
      } catch (const Exception& e) {
        Fail(B, CurrentObject, e);
      }
      at += B.Height;
    }
  }
}

void TnzoReportRunner::Prepare(const TnzoBand& B, std::vector<TGeometry>& saved) {
  saved.clear();
  for (TnzoView* o : B.Objects) saved.push_back({o->Left, o->Top, o->Width, o->Height});
  for (TnzoView* o : B.Objects) {
    TCurrent c(o);
    o->BeforePrint();
    o->GetData();
  }
}

long double TnzoReportRunner::Measure(const TnzoBand& B) {
  // Stretchable objects grow to their content; an object that lies below a grown one (its
  // top at or under that one's template bottom) moves down by the growth.
  struct TItem {
    TnzoView* O;
    long double Top, Bottom, Growth;
  };
  std::vector<TItem> items;
  for (TnzoView* o : B.Objects) items.push_back({o, o->Top, o->Top + o->Height, 0});
  std::stable_sort(items.begin(), items.end(),
                   [](const TItem& a, const TItem& b) { return a.Top < b.Top; });
  long double bh = B.Height;
  for (size_t k = 0; k < items.size(); ++k) {
    TnzoView* o = items[k].O;
    TCurrent c(o);
    long double shift = 0;
    for (size_t m = 0; m < k; ++m)
      if (items[m].Bottom <= items[k].Top) shift = std::max(shift, items[m].Growth);
    o->Top += shift;
    if (B.Stretch)
      if (auto* s = dynamic_cast<TnzoStretcheable*>(o)) {
        const long double need = s->CalcHeight() + s->PartPadding();
        if (need > o->Height) {
          items[k].Growth = need - o->Height;
          o->Height = need;
        }
      }
    items[k].Growth += shift;
    bh = std::max(bh, o->Top + o->Height);
  }
  return bh;
}

void TnzoReportRunner::Finish(const TnzoBand& B, const std::vector<TGeometry>& saved) {
  for (size_t k = 0; k < B.Objects.size(); ++k) {
    TnzoView* o = B.Objects[k];
    TCurrent c(o);
    o->AfterPrint();
    if (k < saved.size()) {
      o->Left = saved[k].Left;
      o->Top = saved[k].Top;
      o->Width = saved[k].Width;
      o->Height = saved[k].Height;
    }
  }
}

void TnzoReportRunner::PrintBand(const TnzoReportPage& P, const TnzoBand& B) {
  std::vector<TGeometry> saved;
  CurrentObject = nullptr;
  try {
    Prepare(B, saved);
    long double bh = Measure(B);
    const long double full = BodyBottom(P) - BodyTop(P);
    // A band that is split starts on this page only when the room left can take a few
    // lines; in a sliver of room a piece could only be cut through its first line.
    const bool sliver = BodyBottom(P) - FCurY < kMinSplitRoom;
    if (FCurY + bh > BodyBottom(P) && FCurY > BodyTop(P) &&
        (bh <= full || !B.Stretch || sliver)) {
      // Keep the band whole on the next page; its expressions see that page.
      Finish(B, saved);
      StartPage(P);
      Prepare(B, saved);
      bh = Measure(B);
    }
    if (FCurY + bh <= BodyBottom(P) || !B.Stretch) {
      for (TnzoView* o : B.Objects) {
        TCurrent c(o);
        DrawObject(*o, FCurrentPage, P.LeftMargin, FCurY);
      }
      FCurY = std::min(FCurY + bh, BodyBottom(P));
    } else {
      SplitBand(P, B, saved);
    }
    Finish(B, saved);
  } catch (const EnzoReportError&) {
    throw;
  } catch (const Exception& e) {
    Fail(B, CurrentObject, e);
  }
}

void TnzoReportRunner::SplitBand(const TnzoReportPage& P, const TnzoBand& B,
                                 const std::vector<TGeometry>& saved) {
  // Where an object ends: the page and the y on it.
  struct TEnd {
    int Page;
    long double Y;
    bool After(const TEnd& o) const { return Page != o.Page ? Page > o.Page : Y > o.Y; }
  };
  const int startPage = FCurrentPage;
  const long double y0 = FCurY;
  TEnd last{startPage, y0};
  // The objects in the order of their template tops. One that lies below others (its
  // template top at or under their template bottoms) starts the same distance below the
  // latest place where one of them ended, which after a split is on a later page.
  std::vector<size_t> order(B.Objects.size());
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return saved[a].Top < saved[b].Top; });
  std::vector<TEnd> ends(B.Objects.size(), TEnd{startPage, y0});
  std::vector<size_t> placed;
  for (size_t k : order) {
    TnzoView* o = B.Objects[k];
    TCurrent c(o);
    TEnd at{startPage, y0 + saved[k].Top};
    for (size_t m : placed) {
      const long double bottom = saved[m].Top + saved[m].Height;
      if (bottom > saved[k].Top) continue;
      const TEnd e{ends[m].Page, ends[m].Y + (saved[k].Top - bottom)};
      if (e.After(at)) at = e;
    }
    placed.push_back(k);
    while (at.Page >= static_cast<int>(Pages.size())) StartPage(P);
    auto* s = dynamic_cast<TnzoStretcheable*>(o);
    const bool fits = at.Y + o->Height <= BodyBottom(P);
    // A stretchable object that does not fit is split from here, unless only a sliver of
    // the page is left; anything else that does not fit starts the next page.
    const bool split = s && !fits && BodyBottom(P) - at.Y >= kMinSplitRoom;
    if (!fits && !split && at.Y > BodyTop(P)) at = TEnd{at.Page + 1, BodyTop(P)};
    while (at.Page >= static_cast<int>(Pages.size())) StartPage(P);
    if (!split && (!s || at.Y + o->Height <= BodyBottom(P))) {
      DrawObject(*o, at.Page, P.LeftMargin, at.Y - o->Top);
      ends[k] = TEnd{at.Page, std::min(at.Y + o->Height, BodyBottom(P))};
      if (ends[k].After(last)) last = ends[k];
      continue;
    }
    s->StartParts(s->CalcHeight());
    s->InitPart();
    int page = at.Page;
    long double top = at.Y;
    TEnd end = at;
    for (int pieces = 0;; ++pieces) {
      if (pieces >= MaxPieces) throw EhtException(u"too many pieces");
      while (page >= static_cast<int>(Pages.size())) StartPage(P);
      const long double box = BodyBottom(P) - top;
      s->Height = box;
      const long double freeSpace = s->DrawPart();
      const long double used = box - freeSpace;
      const bool more = s->HasNextDataPart(freeSpace);
      if (used > 0) {
        if (OnPiece) OnPiece(*s, page);
        s->Height = std::min(used + s->PartPadding(), box);
        DrawObject(*s, page, P.LeftMargin, top - o->Top);
        end = TEnd{page, top + s->Height};
      } else if (top <= BodyTop(P) && more) {
        throw EhtException(u"the object does not fit on a page");
      }
      if (!more) break;
      ++page;
      top = BodyTop(P);
    }
    ends[k] = end;
    if (end.After(last)) last = end;
  }
  while (last.Page >= static_cast<int>(Pages.size())) StartPage(P);
  FCurrentPage = last.Page;
  FCalc->Vars.Page = last.Page + 1;
  FCurY = last.Y;
}

void TnzoReportRunner::DrawObject(TnzoView& O, int Page, long double OffsetX,
                                  long double OffsetY) {
  TnzoPreparedPage& page = Pages[Page];
  // What the object shows of the page number is the page it is drawn on, also when a split
  // band has already started later pages.
  struct TPageNow {
    int& V;
    int Old;
    ~TPageNow() { V = Old; }
  } now{FCalc->Vars.Page, FCalc->Vars.Page};
  FCalc->Vars.Page = Page + 1;
  auto mf = std::make_shared<TMetafile>();
  mf->SetSize(page.Width, page.Height);
  {
    TMetafileCanvas c(*mf);
    O.Draw(c, 1, 1, OffsetX, OffsetY);
    c.Close();
  }
  page.Items.push_back(std::move(mf));
}

}  // namespace pagivo
