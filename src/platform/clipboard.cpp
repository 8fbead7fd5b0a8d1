/*
 * Stores clipboard contents inside the process, in one object built on first use that holds
 * registered names and a map from format number to bytes. Emptying clears the map alone, so format
 * numbers handed out earlier stay valid. The two copy functions empty the map and then store a
 * single format, which leaves nothing of an earlier copy beside the new one.
 */
#include "platform/clipboard.h"

#include <cstdio>
#include <map>
#include <vector>

#include "common/strings.h"

namespace pagivo {

namespace {

struct TClipboard {
  std::vector<htString> Names;  // registered formats, number 0xC000 + index
  std::map<unsigned, std::string> Data;
};

TClipboard& Board() {
  static TClipboard B;
  return B;
}

constexpr unsigned FirstRegisteredFormat = 0xC000;

// Offsets in the header have a fixed width, so the header's length does not depend on them.
std::string Offset(size_t N) {
  char Buf[16];
  std::snprintf(Buf, sizeof Buf, "%010zu", N);
  return Buf;
}

}  // namespace

unsigned RegisterClipboardFormatW(const htString& Name) {
  if (Name.empty()) return 0;
  TClipboard& B = Board();
  for (size_t I = 0; I < B.Names.size(); ++I)
    if (htSameText(B.Names[I], Name)) return FirstRegisteredFormat + unsigned(I);
  // A name's position gives its number, so names may only be appended, never removed or reordered.
  B.Names.push_back(Name);
  return FirstRegisteredFormat + unsigned(B.Names.size() - 1);
}

bool EmptyClipboard() {
  Board().Data.clear();
  return true;
}

bool SetClipboardData(unsigned Format, const std::string& Data) {
  if (Format == 0) return false;
  Board().Data[Format] = Data;
  return true;
}

bool GetClipboardData(unsigned Format, std::string& Data) {
  Data.clear();
  auto It = Board().Data.find(Format);
  if (It == Board().Data.end()) return false;
  Data = It->second;
  return true;
}

bool IsClipboardFormatAvailable(unsigned Format) { return Board().Data.count(Format) > 0; }

std::string HtmlClipboardData(const htString& S) {
  const std::string Before = "<html>\r\n<body>\r\n<!--StartFragment-->";
  const std::string After = "<!--EndFragment-->\r\n</body>\r\n</html>";
  const std::string Fragment = HtToUtf8(S);
  auto Header = [](size_t StartHTML, size_t EndHTML, size_t StartFragment, size_t EndFragment) {
    return "Version:0.9\r\nStartHTML:" + Offset(StartHTML) + "\r\nEndHTML:" + Offset(EndHTML) +
           "\r\nStartFragment:" + Offset(StartFragment) + "\r\nEndFragment:" +
           Offset(EndFragment) + "\r\n";
  };
  // Sizes are in UTF-8 bytes. The header takes 105 and Before 36, so the 8-byte fragment <b>x</b>
  // runs from 141 to 149 and EndHTML is 185.
  const size_t H = Header(0, 0, 0, 0).size();
  const size_t StartFragment = H + Before.size(), EndFragment = StartFragment + Fragment.size();
  const size_t EndHTML = EndFragment + After.size();
  return Header(H, EndHTML, StartFragment, EndFragment) + Before + Fragment + After;
}

void CopyToClipBoardAsHtml(const htString& S) {
  EmptyClipboard();
  SetClipboardData(RegisterClipboardFormatW(u"HTML Format"), HtmlClipboardData(S));
}

void CopyToClipBoardAsText(const htString& S) {
  EmptyClipboard();
  htString Z = S;
  // The terminator is part of the stored bytes: "ab" gives 6.
  Z.push_back(0);
  SetClipboardData(CF_UNICODETEXT,
                   std::string(reinterpret_cast<const char*>(Z.data()), Z.size() * sizeof(htChar)));
}

}  // namespace pagivo
