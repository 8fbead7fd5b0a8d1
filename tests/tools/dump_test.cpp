// "pagivo dump --tree": the laid-out tree as the program prints it.
#include <string>
#include <vector>

#include "e2e_util.h"

using namespace e2e;

namespace {

std::vector<std::string> Lines(const std::string& S) {
  std::vector<std::string> Out;
  std::istringstream In(S);
  for (std::string L; std::getline(In, L);) Out.push_back(L);
  return Out;
}

struct DumpTree : TScratch {
  // The dump of Html laid out at Width, line by line; the run must succeed.
  std::vector<std::string> Dump(const std::string& Html, int Width) {
    Write("doc.html", Html);
    TRun R = Pagivo("dump --tree --layout described -w " + std::to_string(Width) + " doc.html", Dir);
    EXPECT_EQ(R.Code, 0) << R.Err;
    EXPECT_EQ(R.Err, "");
    return Lines(R.Out);
  }
};

// The body has no margin and the text is one word per box, so every number below follows
// from the styles: widths, margins, paddings and borders, and line heights of the default
// 12 pt serif face (20 pixels a line).
TEST_F(DumpTree, OneLinePerNodeIndentedByDepthWithBoxesAndTextLines) {
  auto L = Dump(
      "<body style='margin:0'>"
      "<div id=Outer class='wide  Note' style='margin:5px 10px;padding:4px;"
      "border:2px solid red'>"
      "<p id=inner style='margin:0;width:100px'>one</p></div>"
      "<div style='margin:0;height:30px'>two</div>",
      400);
  ASSERT_GE(L.size(), 9u);
  EXPECT_EQ(L[0], "document 400x72");
  EXPECT_EQ(L[1], "TnzoHtBodyBlock <body> 0,0 400x72");
  // The border box: margins outside it, padding and border inside.
  EXPECT_EQ(L[2], "  TnzoHtBlock <div> id=outer class=note.wide 10,5 380x32");
  EXPECT_EQ(L[3], "    TnzoHtBlock <p> id=inner 16,11 100x20");
  EXPECT_EQ(L[4].rfind("      TnzoHtSection <p> 16,11 ", 0), 0u) << L[4];
  EXPECT_EQ(L[5], "        line \"one \" at 16,11 height 20");
  // A fixed height gives the box its height whatever the content needs.
  EXPECT_EQ(L[6], "  TnzoHtBlock <div> 0,42 400x30");
  EXPECT_EQ(L[8], "      line \"two \" at 0,42 height 20");
}

TEST_F(DumpTree, TablesShowTheirRowsAndCells) {
  auto L = Dump(
      "<body style='margin:0'><table id=t cellspacing=0 cellpadding=0 border=0>"
      "<tr><td style='width:50px'>a<td style='width:70px'>b"
      "<tr><td colspan=2>c</table>",
      300);
  std::string All;
  for (const auto& S : L) All += S + "\n";
  // Cells sit side by side in the first row; the spanning cell covers both columns below.
  EXPECT_NE(All.find("    TnzoHtmlTable <table> id=t 0,0 120x40\n"
                     "      row 1 0,0 120x20\n"
                     "        cell 1 0,0 50x20\n"),
            std::string::npos)
      << All;
  EXPECT_NE(All.find("        cell 2 50,0 70x20\n"), std::string::npos) << All;
  EXPECT_NE(All.find("      row 2 0,20 120x20\n"
                     "        cell 1 0,20 120x20\n"),
            std::string::npos)
      << All;
  EXPECT_NE(All.find("line \"c \" at 0,20 height 20"), std::string::npos) << All;
}

TEST_F(DumpTree, FloatsRulesAndHiddenText) {
  auto L = Dump(
      "<body style='margin:0'><div id=f style='float:left;width:100px'>left</div>"
      "<p style='margin:0'>beside</p>"
      "<hr style='margin:0' width=200 align=right>"
      "<div style='visibility:hidden'>gone</div>",
      400);
  std::string All;
  for (const auto& S : L) All += S + "\n";
  EXPECT_NE(All.find("TnzoHtBlock <div> id=f 0,0 100x20\n"), std::string::npos) << All;
  // Text beside the float starts at its right edge.
  EXPECT_NE(All.find("line \"beside \" at 100,0 height 20"), std::string::npos) << All;
  // A right-aligned rule of 200 in 400 pixels starts at 200.
  EXPECT_NE(All.find("TnzoHtHorzLine <hr> 200,20 200x2\n"), std::string::npos) << All;
  // Hidden text takes its room but has no painted position.
  EXPECT_NE(All.find("line \"gone \" not painted height 20"), std::string::npos) << All;
}

TEST_F(DumpTree, ImagesShowBelowTheirTextAtThePlaceTheyArePainted) {
  auto L = Dump(
      "<body style='margin:0'><p style='margin:0'>"
      "<img id=pic src=missing.png width=30 height=15 align=left>text</p>",
      300);
  std::string All;
  for (const auto& S : L) All += S + "\n";
  // A left-floating image sits at the left edge; the text starts after it.
  EXPECT_NE(All.find("  TnzoFrHtImageObj <img> id=pic 0,0 30x15\n"), std::string::npos) << All;
  EXPECT_NE(All.find("line \"\\itext \" at 30,0"), std::string::npos) << All;
}

TEST_F(DumpTree, ReadsStandardInput) {
  Write("in.html", "<p id=x>hi");
  TRun R = Pagivo("dump --tree -w 200 - < in.html", Dir);
  EXPECT_EQ(R.Code, 0) << R.Err;
  EXPECT_NE(R.Out.find("TnzoHtBlock <p> id=x "), std::string::npos) << R.Out;
  EXPECT_NE(R.Out.find("line \"hi \" at "), std::string::npos) << R.Out;
}

// Usage errors and unreadable input: one line on standard error, a non-zero exit code and
// nothing on standard output.
TEST_F(DumpTree, ErrorsAreOneLineAndNoOutput) {
  Write("doc.html", "<p>x");
  for (const char* Args : {"dump --tree doc.html", "dump --tree -w 0 doc.html",
                           "dump --tree -w 40000 doc.html", "dump --tree -w abc doc.html",
                           "dump --tree -w 100 missing.html", "dump --tree -w 100",
                           "dump --tree --tokens -w 100 doc.html"}) {
    TRun R = Pagivo(Args, Dir);
    EXPECT_NE(R.Code, 0) << Args;
    EXPECT_EQ(R.Out, "") << Args;
    ASSERT_FALSE(R.Err.empty()) << Args;
    EXPECT_EQ(R.Err.find('\n'), R.Err.size() - 1) << Args << ": " << R.Err;
  }
}

}  // namespace
