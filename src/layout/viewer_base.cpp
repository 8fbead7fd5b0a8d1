/*
 * Keeps a viewer's default settings, the index of objects by id, and the link data that text runs
 * carry. Settings are normalised when set, so readers get the stored form. The id list frees an
 * object only when that object's FreeMe allows it. A link target gets a fresh number from Assign,
 * its copies keep that number, and SetLast later uses it to recognise the runs of one link.
 */
#include "layout/viewer_base.h"

#include <atomic>
#include <cmath>

#include "markup/attributes.h"


namespace pagivo {

TnzoHtViewerBase::TnzoHtViewerBase() = default;

void TnzoHtViewerBase::CopySettings(const TnzoHtViewerBase& Source) {
  SetActiveColor(Source.FOverColor);
  SetCharset(Source.FCharset);
  SetCodePage(Source.FCodePage);
  SetDefBackground(Source.FBackGround);
  SetFontColor(Source.FFontColor);
  SetFontName(Source.FFontName);
  // The stored size goes through unchanged: SetFontSize would rescale it a second time.
  FFontSize = Source.FFontSize;
  SetHistoryMaxCount(Source.FHistoryMaxCount);
  SetHotSpotColor(Source.FHotSpotColor);
  SetMarginHeight(Source.FMarginHeight);
  SetMarginWidth(Source.FMarginWidth);
  SetNoSelect(Source.FNoSelect);
  SetPreFontName(Source.FPreFontName);
  SetPrintMarginBottom(Source.FPrintMarginBottom);
  SetPrintMarginLeft(Source.FPrintMarginLeft);
  SetPrintMarginRight(Source.FPrintMarginRight);
  SetPrintMarginTop(Source.FPrintMarginTop);
  SetPrintMaxHPages(Source.FPrintMaxHPages);
  SetServerRoot(Source.FServerRoot);
  SetVisitedColor(Source.FVisitedColor);
  SetVisitedMaxCount(Source.FVisitedMaxCount);
}

void TnzoHtViewerBase::SetFontSize(double Value) {
  if (!(Value >= 1)) Value = 1;  // also catches NaN
  // At 120 pixels per inch a Value of 12 is stored as 9.6; at 96 it stays 12.
  FFontSize = Value * 96.0 / ScreenPixelsPerInch;
}

void TnzoHtViewerBase::SetServerRoot(const htString& Value) {
  htString S = htTrim(Value);
  // Drops one delimiter at most: "/srv/www/" becomes "/srv/www", and a lone "/" becomes empty.
  if (!S.empty() && (S.back() == u'/' || S.back() == u'\\')) S.pop_back();
  FServerRoot = S;
}

// ---- id list --------------------------------------------------------------------------------

void TnzoHtIDObjectList::AddObject(const htString& S, TnzoHtIDObject* AObject) {
  TnzoHtIDObject* Old = nullptr;
  if (FList.Put(S, AObject, Old)) {
    try {
      // Adding the same object again under its id must not free it, since the list still holds it.
      if (Old && Old != AObject && Old->FreeMe()) delete Old;
    } catch (...) {
    }
  }
}

void TnzoHtIDObjectList::RemoveObject(const htString& S, TnzoHtIDObject* AObject) {
  FList.Remove(S, AObject);
}

void TnzoHtIDObjectList::Clear() {
  std::vector<TnzoHtIDObject*> Owned;
  FList.ForEach([&](const htString&, TnzoHtIDObject* O) {
    try {
      if (O && O->FreeMe()) Owned.push_back(O);
    } catch (...) {
    }
  });
  // The list is emptied before the deletes, so a destructor that calls RemoveObject finds no entry
  // and cannot disturb the ForEach walk.
  FList.Clear();
  for (TnzoHtIDObject* O : Owned) {
    try {
      delete O;
    } catch (...) {
    }
  }
}

// ---- link targets ---------------------------------------------------------------------------

static int NextLinkID() {
  static std::atomic<int> Counter{10};  // documents on several threads take numbers at once
  return Counter++;
}

// Last and TabIndex keep their earlier values here; only Clear resets them.
void TnzoHtUrlTarget::Assign(const htString& AnUrl, const htString& ATarget,
                             const htString& AttrText, int AStart) {
  SetText(AnUrl, ATarget, AttrText);
  ID = NextLinkID();
  Start = AStart;
}

void TnzoHtUrlTarget::SetText(const htString& AnUrl, const htString& ATarget,
                              const htString& AttrText) {
  // The shared record is replaced, not edited, so other copies of this target keep their texts.
  if (AnUrl.empty() && ATarget.empty() && AttrText.empty())
    FText.reset();
  else
    FText = std::make_shared<const TText>(TText{AnUrl, ATarget, AttrText});
}

void TnzoHtUrlTarget::Assign(const htString& AnUrl, const htString& ATarget,
                             const TnzoHtAttributeList* L, int AStart) {
  htString Text;
  if (L) {
    htString Lines = L->CreateStringList()->Text();
    // Removes only the final line break; those between attributes stay as separators.
    if (!Lines.empty() && Lines.back() == u'\n') Lines.pop_back();
    Text = Lines;
  }
  Assign(AnUrl, ATarget, Text, AStart);
}

void TnzoHtUrlTarget::Clear() {
  FText.reset();
  ID = 0;
  TabIndex = 0;
  Start = -1;
  Last = -1;
}

void TnzoHtUrlTarget::SetLast(TnzoHtLinkList& List, int ALast) {
  Last = ALast;
  // Walks back from the end and stops at the first other link: with IDs 10, 11, 11 and ID 11, the
  // last two runs are updated.
  for (auto It = List.rbegin(); It != List.rend(); ++It) {
    if (!*It || (*It)->UrlTarget.ID != ID) break;
    (*It)->UrlTarget.Last = ALast;
  }
}

}  // namespace pagivo
