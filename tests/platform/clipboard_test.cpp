/*
 * Checks what the copy functions place on the clipboard: HTML behind a header of byte offsets, and
 * UTF-16 text that ends in a zero. The tests read the raw bytes back by format number and compare
 * them with the header or the source string. Clipboard contents are shared state, and a later copy
 * replaces what an earlier one left.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/strings.h"

using namespace pagivo;

namespace {

// The value of a "Name:digits" header line.
size_t HeaderValue(const std::string& Data, const std::string& Name) {
  size_t P = Data.find(Name + ":");
  EXPECT_NE(P, std::string::npos) << Name;
  // EXPECT_NE records the failure but does not leave the function, so a missing name has to return
  // before the position is used.
  if (P == std::string::npos) return 0;
  // Ten characters may reach past a short number; stoul stops at the first one that is not a
  // digit.
  return std::stoul(Data.substr(P + Name.size() + 1, 10));
}

}  // namespace

TEST(Clipboard, FormatsAreRegisteredOnceByName) {
  unsigned A = RegisterClipboardFormatW(u"HTML Format");
  EXPECT_GE(A, 0xC000u);
  // Names are matched without regard to case.
  EXPECT_EQ(RegisterClipboardFormatW(u"html format"), A);
  unsigned B = RegisterClipboardFormatW(u"Another Format");
  EXPECT_NE(B, A);
  // 0 stands for failure, and it is not accepted as a format either.
  EXPECT_EQ(RegisterClipboardFormatW(u""), 0u);
  EXPECT_FALSE(SetClipboardData(0, "x"));
}

TEST(Clipboard, HtmlFormatOffsetsPointAtTheHtmlAndTheFragment) {
  // Multi-byte characters: the offsets count UTF-8 bytes, not characters.
  for (const htString& S :
       {htString(u"<b>bold</b>"), htString(u""), htString(u"Gr\u00FC\u00DFe \u20AC \U0001F600")}) {
    SCOPED_TRACE(HtToUtf8(S));
    CopyToClipBoardAsHtml(S);
    std::string Data;
    ASSERT_TRUE(GetClipboardData(RegisterClipboardFormatW(u"HTML Format"), Data));
    EXPECT_EQ(Data.rfind("Version:0.9\r\n", 0), 0u);
    const size_t StartHTML = HeaderValue(Data, "StartHTML");
    const size_t EndHTML = HeaderValue(Data, "EndHTML");
    const size_t StartFragment = HeaderValue(Data, "StartFragment");
    const size_t EndFragment = HeaderValue(Data, "EndFragment");
    ASSERT_LE(EndHTML, Data.size());
    EXPECT_EQ(EndHTML, Data.size());
    EXPECT_EQ(Data.substr(StartHTML, 6), "<html>");
    EXPECT_EQ(Data.substr(StartFragment, EndFragment - StartFragment), HtToUtf8(S));
    // The marker is 20 characters long, so the fragment has to start directly after it, with no
    // line break between.
    EXPECT_EQ(Data.substr(StartFragment - 20, 20), "<!--StartFragment-->");
    EXPECT_EQ(Data.substr(EndFragment, 18), "<!--EndFragment-->");
    EXPECT_EQ(Data.substr(EndHTML - 7), "</html>");
  }
}

TEST(Clipboard, TextReplacesTheHtmlAndEndsWithAZero) {
  CopyToClipBoardAsHtml(u"<p>x</p>");
  CopyToClipBoardAsText(u"plain \u20AC");
  EXPECT_FALSE(IsClipboardFormatAvailable(RegisterClipboardFormatW(u"HTML Format")));
  std::string Data;
  ASSERT_TRUE(GetClipboardData(CF_UNICODETEXT, Data));
  ASSERT_EQ(Data.size() % 2, 0u);
  htString Text(Data.size() / 2, u' ');
  std::memcpy(Text.data(), Data.data(), Data.size());
  EXPECT_EQ(Text, htString(u"plain \u20AC") + htChar(0));
  EmptyClipboard();
  EXPECT_FALSE(GetClipboardData(CF_UNICODETEXT, Data));
  // A failed read also empties the output string, which still held the earlier text.
  EXPECT_EQ(Data, "");
}
