// A document and its owner for tree builder tests: parses HTML (or plain text, or bytes) into a
// fresh document and describes what was built.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/streams.h"
#include "common/strings.h"
#include "layout/block.h"
#include "layout/document.h"
#include "layout/section.h"
#include "reader/parser.h"
#include "reader/tree_dump.h"
#include "resources/image_cache.h"
#include "style/properties.h"
#include "style/style_list.h"

#include "../layout/document_fixture.h"
#include "text/buffer.h"

namespace pagivo::test {

// An owner that answers style sheet requests from a table of names.
struct TParserTestOwner : TnzoPagivoBase {
  void Load(const htString&) override {}
  htString HtmlExpandFilename(const htString& Filename, const htString&) override {
    return Filename;
  }
  void htStreamRequest(htString& Url, TStream*& Stream, htString& PathOfUrl) override {
    Requested.push_back(Url);
    Stream = nullptr;
    for (auto& [Name, S] : Sheets)
      if (Name == Url) Stream = S.get();
    PathOfUrl.clear();
  }
  void htStreamRequested(const htString& Url, TStream*) override { Returned.push_back(Url); }
  void AddSheet(const htString& Name, const std::string& Css) {
    Sheets.emplace_back(Name, std::make_unique<TMemoryStream>(Css));
  }
  std::vector<std::pair<htString, std::unique_ptr<TMemoryStream>>> Sheets;
  std::vector<htString> Requested, Returned;
};

struct TParsed {
  TParserTestOwner Owner;
  TnzoHtImageCache Cache;
  TnzoHtDocument Doc{&Owner};
  std::unique_ptr<TBuffer> Buffer;
  htString Title, Base, BaseTarget;

  TParsed() {
    Doc.ImageCache = &Cache;
    Owner.Width = 600;
    Owner.Height = 400;
  }
  void Reset() {
    Doc.Clear();
    testing_document::SetTestFonts(Doc, clBlue, Owner.MarginHeight(), Owner.MarginWidth());
  }
  // Parses HTML given as UTF-16 text.
  void Html(const htString& Text, TnzoHtmlParser* Custom = nullptr) {
    Reset();
    Buffer = std::make_unique<TBuffer>(Text);
    Run(Custom, false);
  }
  void Html(const char* Utf8) { Html(Utf8ToHt(Utf8)); }
  // Parses HTML given as bytes whose code page is detected.
  void Bytes(const std::string& B, bool XHtml = false) {
    Reset();
    TMemoryStream S(B);
    Buffer = std::make_unique<TBuffer>(S, htString());
    Run(nullptr, XHtml);
  }
  void Text(const htString& T) {
    Reset();
    Buffer = std::make_unique<TBuffer>(T);
    TnzoHtmlParser P(Buffer.get());
    P.ParseText(&Doc);
  }
  void Run(TnzoHtmlParser* Custom, bool XHtml) {
    std::unique_ptr<TnzoHtmlParser> Own;
    TnzoHtmlParser* P = Custom;
    if (!P) {
      Own = std::make_unique<TnzoHtmlParser>(Buffer.get());
      P = Own.get();
    }
    P->SetIsXHTML(XHtml);
    P->ParseHtml(&Doc, Include, Sound, Meta, Link, Media);
    Title = P->Title();
    Base = P->Base();
    BaseTarget = P->BaseTarget();
  }
  TnzoHtBodyBlock* Body() const {
    for (int I = 0; I < Doc.Count(); ++I)
      if (auto* B = dynamic_cast<TnzoHtBodyBlock*>(Doc.Items(I))) return B;
    return nullptr;
  }
  // The structure of the body's content (see TreeOutline).
  std::string Outline() const {
    TnzoHtBodyBlock* B = Body();
    return B ? TreeOutline(*B->MyCell) : std::string("<no body>");
  }

  TIncludeType Include;
  TSoundType Sound;
  TMetaType Meta;
  TLinkType Link;
  ThtMediaQueryEvent Media;
};

// The first item of class T anywhere below Cell, in document order.
template <class T>
T* FindFirst(const TnzoHtCellBasic& Cell) {
  for (int I = 0; I < Cell.Count(); ++I) {
    TnzoHtSectionBase* Item = Cell.Items(I);
    if (auto* Hit = dynamic_cast<T*>(Item)) return Hit;
    if (auto* B = dynamic_cast<TnzoHtBlock*>(Item))
      if (T* Inner = FindFirst<T>(*B->MyCell)) return Inner;
  }
  return nullptr;
}

}  // namespace pagivo::test
