// The report objects beside the HTML object, through `pagivo report`: pictures (a file, a BLOB
// field, a name made by an expression; each fit mode; hidden when empty), barcodes read back
// with zbarimg or compared with libzint's own rendering, lines and rectangles, text that wraps,
// stretches, splits over pages and ends in an ellipsis; JSON read from a field; the PDF's
// author and subject; --dpi; prepared reports and saved templates holding the new objects.
#include <cairo.h>
#include <gtest/gtest.h>
#include <zint.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e_util.h"

using namespace e2e;

namespace {

// Colours as 0xRRGGBB, the form in which the pixels of a TPicture are compared below.
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kWhite = 0xFFFFFF;

// Output of a shell command (standard error dropped).
std::string Shell(const std::string& Cmd) {
  std::string Out;
  // The redirection is added at the end of the command, so in a pipeline it would cover only the
  // last program.
  FILE* F = popen((Cmd + " 2>/dev/null").c_str(), "r");
  // A shell that cannot be started gives an empty text, and the exit status is dropped below.
  // Callers therefore notice a failed command only by the output they miss.
  if (!F) return Out;
  char Buf[4096];
  size_t N;
  while ((N = fread(Buf, 1, sizeof Buf, F)) > 0) Out.append(Buf, N);
  pclose(F);
  return Out;
}

// The name goes into the command unquoted, so it must be a plain program name.
bool HaveProgram(const std::string& Name) {
  return std::system(("command -v " + Name + " >/dev/null 2>&1").c_str()) == 0;
}

// Each test describes a report as XML, runs the program on it in the scratch folder and examines
// the PNG or PDF. Report leaves judging the result to its caller, while Page expects success.
// Every call overwrites t.xml, so a later direct run of t.xml uses the template written last.
struct ReportObjects : TScratch {
  TRun Report(const std::string& Xml, const std::string& Args) {
    Write("t.xml", Xml);
    return Pagivo("report t.xml -q " + Args, Dir);
  }
  // A page of Width x Height, no margins, one title band holding Objects; rendered to PNG.
  TPicture Page(const std::string& Objects, int Width = 100, int Height = 100,
                const std::string& DataSets = "", const std::string& Args = "") {
    // Without --dpi in Args one report unit becomes one pixel, so the tests can use the
    // coordinates of the XML as pixel positions.
    TRun R = Report("<report>" + DataSets + "<page width='" + std::to_string(Width) +
                        "' height='" + std::to_string(Height) +
                        "' margin='0'><band type='ReportTitle' height='" + std::to_string(Height) +
                        "'>" + Objects + "</band></page></report>",
                    "-o p.png " + Args);
    // ASSERT cannot be used in a function that returns a value, so after a failed run this goes on
    // and returns whatever was read.
    EXPECT_EQ(R.Code, 0) << R.Err;
    TPicture P;
    EXPECT_TRUE(ReadPng(Dir / "p.png", P));
    return P;
  }
  // The text of each page of out.pdf.
  std::vector<std::string> PdfPages() {
    // Blank pieces are dropped only at the end; a blank page in the middle stays, so that index K
    // remains page K + 1.
    std::vector<std::string> P;
    std::stringstream S(Shell("pdftotext '" + (Dir / "out.pdf").string() + "' -"));
    std::string Page;
    while (std::getline(S, Page, '\f')) P.push_back(Page);
    while (!P.empty() && P.back().find_first_not_of(" \n") == std::string::npos) P.pop_back();
    return P;
  }
  // A 40 x 20 picture: red left half, blue right half.
  std::string MakePicture(const std::string& Name) {
    // The 2:1 shape makes the fit modes differ in a square box, and the two colours show whether
    // the picture was shifted or cropped.
    cairo_surface_t* S = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 40, 20);
    cairo_t* C = cairo_create(S);
    cairo_set_source_rgb(C, 1, 0, 0);
    cairo_rectangle(C, 0, 0, 20, 20);
    cairo_fill(C);
    cairo_set_source_rgb(C, 0, 0, 1);
    cairo_rectangle(C, 20, 0, 20, 20);
    cairo_fill(C);
    cairo_destroy(C);
    cairo_surface_write_to_png(S, (Dir / Name).c_str());
    cairo_surface_destroy(S);
    // The file's bytes are returned as well, so that the same picture can be stored in a database.
    return Slurp(Dir / Name);
  }
  // Gives the digits for an SQL X'...' literal; the byte 0x89 becomes "89".
  static std::string Hex(const std::string& B) {
    static const char* D = "0123456789ABCDEF";
    std::string H;
    // The bytes must be unsigned: as a signed char, 0x89 would be negative and C >> 4 would index
    // before the digits.
    for (unsigned char C : B) {
      H += D[C >> 4];
      H += D[C & 15];
    }
    return H;
  }
  // For runs that must be refused: a failing exit code, exactly one line of error text containing
  // Part, and no output file. Out must not exist beforehand, so a test that has already written it
  // successfully has to remove it first.
  void ExpectOneLineAndNoOutput(const TRun& R, const std::string& Part, const std::string& Out) {
    EXPECT_NE(R.Code, 0);
    EXPECT_NE(R.Err.find(Part), std::string::npos) << R.Err;
    EXPECT_EQ(std::count(R.Err.begin(), R.Err.end(), '\n'), 1) << R.Err;
    EXPECT_FALSE(fs::exists(Dir / Out));
  }
};

// ---- pictures ------------------------------------------------------------------------------

TEST_F(ReportObjects, PictureFromFileFieldAndExpressionInEachFitMode) {
  // One picture serves all three sources: the two file names lead to pic.png, and the BLOB holds
  // the same bytes. The expected pixels are therefore the same for each source.
  const std::string Png = MakePicture("pic.png");
  Write("names.csv", "name\npic.png\n");
  Write("blobs.sql", "CREATE TABLE P(img BLOB); INSERT INTO P VALUES (X'" + Hex(Png) + "');");
  struct TSource {
    const char* Name;
    std::string DataSets, Attributes;
  } Sources[] = {
      {"file", "", "FileName='pic.png'"},
      {"BLOB field", "<dataset name='P' type='sqlite' script='blobs.sql' query='SELECT img FROM P'/>",
       "DataSet='P' DataField='img'"},
      {"expression", "<dataset name='N' type='csv' file='names.csv'/>", "FileName='[N.name]'"},
  };
  // The probes keep away from the red and blue border at x = 50 and from the picture's edges,
  // where scaling may mix colours. Together they tell the modes apart: (20,10) is red only when
  // stretched, and (20,50) is red in Fit but white in Center.
  struct TProbe {
    int X, Y;
    uint32_t Color;
  };
  struct TMode {
    const char* Name;
    std::vector<TProbe> Probes;
  } Modes[] = {
      // 40 x 20 into 100 x 100: the whole box.
      {"Stretch", {{20, 10, kRed}, {20, 90, kRed}, {80, 10, kBlue}, {80, 90, kBlue}}},
      // 100 x 50 in the middle: white above and below.
      {"Fit", {{50, 10, kWhite}, {50, 90, kWhite}, {20, 50, kRed}, {80, 50, kBlue}}},
      // 40 x 20 at its size in the middle (x 30-70, y 40-60).
      {"Center", {{20, 50, kWhite}, {80, 50, kWhite}, {50, 30, kWhite}, {35, 50, kRed}, {65, 50, kBlue}}},
  };
  // Every source is run with every mode, nine reports in all. The trace names the pair that
  // failed.
  for (const TSource& S : Sources)
    for (const TMode& M : Modes) {
      SCOPED_TRACE(std::string(S.Name) + ", " + M.Name);
      TPicture P = Page("<object class='TnzoPicture' left='0' top='0' width='100' height='100' " +
                            S.Attributes + " FitMode='" + M.Name + "'/>",
                        100, 100, S.DataSets);
      if (P.W != 100 || P.H != 100) continue;
      for (const TProbe& Q : M.Probes)
        EXPECT_TRUE(Near(P.At(Q.X, Q.Y), Q.Color, 24))
            << "at " << Q.X << "," << Q.Y << ": " << std::hex << P.At(Q.X, Q.Y);
    }
}

TEST_F(ReportObjects, AnEmptyPictureIsHidden) {
  // Row 1 holds NULL and row 2 a BLOB of length zero. The queries below pick them by rowid, as
  // both must count as "no picture".
  Write("blobs.sql", "CREATE TABLE P(img BLOB); INSERT INTO P VALUES (NULL); INSERT INTO P VALUES (X'');");
  // The id column keeps the record from being a blank line, while its name is still empty.
  Write("names.csv", "id,name\n1,\n");
  // Frame and Color make sure that a visible object leaves ink even without a picture, so a white
  // page proves that the whole object was hidden.
  const std::string Box = " left='0' top='0' width='100' height='100' Frame='all' Color='yellow'";
  for (const std::string& Where : {std::string("WHERE rowid = 1"), std::string("WHERE rowid = 2")}) {
    TPicture P = Page("<object class='TnzoPicture'" + Box + " DataSet='P' DataField='img'/>", 100, 100,
                      "<dataset name='P' type='sqlite' script='blobs.sql' query='SELECT img FROM P " +
                          Where + "'/>");
    EXPECT_TRUE(P.InkRows(kWhite).empty()) << "a null or empty BLOB drew something";
  }
  TPicture P = Page("<object class='TnzoPicture'" + Box + " FileName='[N.name]'/>", 100, 100,
                    "<dataset name='N' type='csv' file='names.csv'/>");
  EXPECT_TRUE(P.InkRows(kWhite).empty()) << "an empty name drew something";
}

TEST_F(ReportObjects, PictureErrorsNameTheObject) {
  Write("not.png", "plain text, no picture");
  // The expression case takes its name from the first record, which is why its message speaks of
  // not.png.
  Write("names.csv", "name\nnot.png\nmissing.png\n");
  // The file lies in the system's temporary folder under a fixed name. A copy left by an earlier
  // run is overwritten, and the test removes its own at the end.
  const std::string Outside = (fs::temp_directory_path() / "pagivo-objects-outside.png").string();
  MakePicture("pic.png");
  // A valid picture is copied, so its content gives no reason for the error; only its place does.
  fs::copy_file(Dir / "pic.png", Outside, fs::copy_options::overwrite_existing);
  struct {
    std::string Attributes, DataSets, Part;
  } Cases[] = {
      {"FileName='not.png'", "", "file 'not.png' is not a picture"},
      {"FileName='missing.png'", "", "cannot read picture file 'missing.png'"},
      // Outside the template's folder and the roots it was given.
      {"FileName='" + Outside + "'", "", "cannot read picture file"},
      {"FileName='[N.name]'", "<dataset name='N' type='csv' file='names.csv'/>",
       "object Pic: file 'not.png' is not a picture"},
  };
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Attributes);
    TRun R = Report("<report>" + C.DataSets +
                        "<page width='100' height='100' margin='0'><band type='ReportTitle' height='100'>"
                        "<object class='TnzoPicture' name='Pic' left='0' top='0' width='50' height='50' " +
                        C.Attributes + "/></band></page></report>",
                    "-o out.pdf");
    // All cases share one scratch folder and the name out.pdf. That works because no case is
    // expected to write it.
    ExpectOneLineAndNoOutput(R, C.Part, "out.pdf");
  }
  fs::remove(Outside);
}

// ---- barcodes ------------------------------------------------------------------------------

struct TCode {
  const char* Type;
  std::string Data;
};

// Stacks the codes in one column with 20 units between them. Four linear codes start at y 10, 110,
// 210 and 310, and a matrix code after them takes 410 to 510. The data is put into the XML as it
// is, so it must not contain < or &.
std::string BarcodeObjects(const std::vector<TCode>& Codes) {
  std::string O;
  int Y = 10;
  for (const TCode& C : Codes) {
    const bool Matrix = std::string(C.Type) == "QRCode";
    O += "<object class='TnzoBarcode' left='10' top='" + std::to_string(Y) + "' width='" +
         (Matrix ? "100" : "300") + "' height='" + (Matrix ? "100" : "80") + "' BarcodeType='" +
         C.Type + "'>" + C.Data + "</object>";
    Y += Matrix ? 120 : 100;
  }
  return O;
}

TEST_F(ReportObjects, BarcodesReadBackWithZbar) {
  if (!HaveProgram("zbarimg")) GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
  // EAN13 and UPCA are given without their check digit, which the program has to add. The expected
  // readings below include it.
  const std::vector<TCode> Codes = {{"Code128", "ABC-123/xyz"}, {"EAN13", "400638133393"},
                                    {"UPCA", "01234567890"},    {"Code39", "CODE-39"},
                                    {"QRCode", "https://example.org/q?1"}};
  // One more read from a data field.
  Write("codes.csv", "code\nFIELD-42\n");
  // The extra object starts at 560, below the QR code that ends at 510. At 200 dpi a unit covers
  // about two pixels, which gives zbarimg finer bars to read.
  Page(BarcodeObjects(Codes) +
           "<object class='TnzoBarcode' left='10' top='560' width='300' height='60' "
           "DataSet='C' DataField='code'/>",
       400, 640, "<dataset name='C' type='csv' file='codes.csv'/>", "--dpi 200");
  // A set, because the order in which zbarimg reports the symbols does not matter here.
  std::set<std::string> Read;
  std::stringstream S(Shell("zbarimg -q '" + (Dir / "p.png").string() + "'"));
  std::string Line;
  while (std::getline(S, Line)) Read.insert(Line);
  std::string All;
  for (const std::string& L : Read) All += L + "\n";
  EXPECT_TRUE(Read.count("CODE-128:ABC-123/xyz")) << All;
  // The digit follows from the data: the digits in odd places add up to 20, those in even places
  // to 23, and 20 + 3 * 23 = 89 needs 1 to reach 90.
  EXPECT_TRUE(Read.count("EAN-13:4006381333931")) << All;  // with its check digit
  // A UPC-A code is an EAN-13 code with a leading zero, so a reader may report it either way.
  EXPECT_TRUE(Read.count("UPC-A:012345678905") || Read.count("EAN-13:0012345678905")) << All;
  EXPECT_TRUE(Read.count("CODE-39:CODE-39")) << All;
  EXPECT_TRUE(Read.count("QR-Code:https://example.org/q?1")) << All;
  EXPECT_TRUE(Read.count("CODE-128:FIELD-42")) << All;
}

// zbar reads neither Data Matrix nor PDF417: their modules are compared with libzint's own
// raster rendering, one module per pixel, sampled at each module's middle in the report's PNG.
TEST_F(ReportObjects, MatrixSymbolsMatchLibzintsRendering) {
  struct {
    const char* Type;
    int Zint;
    std::string Data;
  } Cases[] = {{"DataMatrix", BARCODE_DATAMATRIX, "Matrix 42"},
               {"PDF417", BARCODE_PDF417, "PDF417 text 0123456789"},
               {"QRCode", BARCODE_QRCODE, "Q"}};
  // Several pixels per module leave a middle to sample that lies away from the module's edges.
  constexpr int K = 4;  // pixels per module in the report's picture
  for (auto& C : Cases) {
    SCOPED_TRACE(C.Type);
    zint_symbol* Z = ZBarcode_Create();
    Z->symbology = C.Zint;
    Z->input_mode = UNICODE_MODE;
    // Readable text under the symbol would add rows to the bitmap that are not modules.
    Z->show_hrt = 0;
    Z->scale = 0.5f;  // one pixel per module
    // Codes below ZINT_ERROR are warnings, after which the bitmap is still made.
    ASSERT_LT(ZBarcode_Encode_and_Buffer(Z, reinterpret_cast<const unsigned char*>(C.Data.data()),
                                         int(C.Data.size()), 0),
              ZINT_ERROR)
        << Z->errtxt;
    const int W = Z->bitmap_width, H = Z->bitmap_height;
    // The object is exactly K times the bitmap in both directions, so each module covers K x K
    // pixels and no scaling blurs it. The page is 10 units larger each way.
    TPicture P = Page("<object class='TnzoBarcode' left='0' top='0' width='" + std::to_string(W * K) +
                          "' height='" + std::to_string(H * K) + "' BarcodeType='" + C.Type + "'>" +
                          C.Data + "</object>",
                      W * K + 10, H * K + 10);
    // The loops below read pixels up to this size, so a smaller picture has to stop the test here.
    ASSERT_GE(P.W, W * K);
    ASSERT_GE(P.H, H * K);
    int Wrong = 0;
    for (int Y = 0; Y < H; ++Y)
      for (int X = 0; X < W; ++X) {
        // The bitmap has three bytes per pixel, row after row. The first byte is enough, as the
        // symbol is black on white.
        const bool Dark = Z->bitmap[(size_t(Y) * W + X) * 3] < 128;
        // For X = 2 the module covers pixels 8 to 11, and 2 * 4 + 2 = 10 lies inside it.
        const uint32_t Got = P.At(X * K + K / 2, Y * K + K / 2);
        Wrong += Dark != ((Got & 0xFF) < 128);
      }
    EXPECT_EQ(Wrong, 0) << W << " x " << H << " modules";
    // The bitmap belongs to the symbol, so the symbol may be deleted only after the comparison.
    ZBarcode_Delete(Z);
  }
}

TEST_F(ReportObjects, DataABarcodeCannotHoldIsOneLineNamingTheObject) {
  struct {
    const char* Type;
    const char* Data;
    const char* Part;
  } Cases[] = {{"EAN13", "12AB", "object Code: cannot encode '12AB' as EAN13"},
               {"EAN13", "4006381333932", "as EAN13"},  // a wrong check digit
               {"UPCA", "0123456789012345", "UPC-A takes 11 digits"},
               {"Code128", "", "there is no data to encode"}};
  for (auto& C : Cases) {
    SCOPED_TRACE(std::string(C.Type) + " " + C.Data);
    // The object has a name here because the message has to identify it: "object Code". The data
    // comes through the Text attribute instead of the element's content.
    TRun R = Report(std::string("<report><page width='300' height='100' margin='0'><band type='ReportTitle' "
                                "height='100'><object class='TnzoBarcode' name='Code' left='0' top='0' "
                                "width='200' height='60' BarcodeType='") +
                        C.Type + "' Text='" + C.Data + "'/></band></page></report>",
                    "-o out.pdf");
    ExpectOneLineAndNoOutput(R, C.Part, "out.pdf");
  }
  // This object has no data either, yet the message must be about the unknown type.
  TRun R = Report("<report><page><band type='ReportTitle' height='10'><object class='TnzoBarcode' "
                  "BarcodeType='Aztec'/></band></page></report>",
                  "-o out.pdf");
  ExpectOneLineAndNoOutput(R, "'Aztec' is not a barcode type", "out.pdf");
}

// ---- lines and rectangles ------------------------------------------------------------------

TEST_F(ReportObjects, LinesAndRectanglesDrawTheirPixels) {
  // A line runs from one corner of its box to the opposite one, so a height of 0 makes it
  // horizontal and a width of 0 vertical. The pixels checked for exact colours lie fully inside or
  // outside a shape, where smoothing of edges does not reach.
  TPicture P = Page(
      "<object class='TnzoLine' left='10' top='10' width='100' height='0' LineColor='red' LineWidth='4'/>"
      "<object class='TnzoLine' left='150' top='10' width='0' height='80' LineColor='blue' LineWidth='2'/>"
      "<object class='TnzoLine' left='10' top='100' width='80' height='80' LineColor='black' LineWidth='3'/>"
      "<object class='TnzoRectangle' left='200' top='20' width='80' height='60' Color='lime' "
      "LineColor='blue' LineWidth='6'/>"
      "<object class='TnzoRectangle' left='200' top='100' width='80' height='80' LineColor='red' "
      "LineWidth='4' Radius='30'/>",
      300, 200);
  ASSERT_EQ(P.W, 300);
  EXPECT_EQ(P.At(60, 10), kRed);                 // the horizontal line, 4 wide around y 10
  EXPECT_EQ(P.At(60, 14), kWhite);
  EXPECT_EQ(P.At(150, 50), kBlue);               // the vertical one
  EXPECT_EQ(P.At(153, 50), kWhite);
  // The line runs from (10,100) to (90,180), so its middle is (50,140). Its edges are slanted and
  // may be smoothed, hence a limit instead of exact black.
  EXPECT_LT(P.At(50, 140) & 0xFF, 64u);          // the diagonal through its middle
  EXPECT_EQ(P.At(80, 110), kWhite);
  // An outline 6 wide inside the box covers x 200 to 206. Centred on the edge it would reach from
  // 197 to 203 and also colour x 198, which must stay white.
  EXPECT_EQ(P.At(202, 50), kBlue);               // the outline inside the box
  EXPECT_EQ(P.At(198, 50), kWhite);
  EXPECT_EQ(P.At(240, 50), 0x00FF00u);           // the fill
  EXPECT_EQ(P.At(240, 101), kRed);               // the rounded one: straight edges drawn,
  // The corner's arc has its centre at (230,130) and a radius of 30. The pixel (202,102) is almost
  // 40 away from it and so lies outside the shape.
  EXPECT_EQ(P.At(202, 102), kWhite);             // corners cut off
  EXPECT_EQ(P.At(240, 140), kWhite);             // and no fill
}

// ---- text ----------------------------------------------------------------------------------

std::string Words(int From, int To) {
  // To is not included: Words(0, 3) gives "word0 word1 word2". The numbers make a lost, repeated
  // or misplaced word visible in a comparison.
  std::string S;
  for (int K = From; K < To; ++K) S += (S.empty() ? "" : " ") + ("word" + std::to_string(K));
  return S;
}

// Splits at any white space, so comparisons made with it do not depend on where lines break.
std::vector<std::string> Split(const std::string& S) {
  std::vector<std::string> W;
  std::stringstream In(S);
  std::string T;
  while (In >> T) W.push_back(T);
  return W;
}

TEST_F(ReportObjects, TextWrapsOrKeepsItsLine) {
  // 24 words in a box 150 wide and tall enough for many lines.
  auto Box = [&](const std::string& Extra) {
    return Page("<object class='TnzoText' left='0' top='0' width='150' height='190' " + Extra + ">" +
                    Words(0, 24) + "</object>",
                200, 200);
  };
  TPicture Wrapped = Box(""), OneLine = Box("WordWrap='false'");
  // Returns the rows that have a pixel other than white between the columns X0 and X1, from top to
  // bottom, so back() is the lowest one.
  auto InkOf = [](const TPicture& P, int X0, int X1) {
    std::vector<int> Rows;
    for (int Y = 0; Y < P.H; ++Y)
      if (P.Any(X0, Y, X1, Y + 1, [](uint32_t C) { return C != kWhite; })) Rows.push_back(Y);
    return Rows;
  };
  const std::vector<int> W = InkOf(Wrapped, 0, 200), O = InkOf(OneLine, 0, 200);
  ASSERT_FALSE(W.empty());
  ASSERT_FALSE(O.empty());
  // The single line must end above row 16, so ink below row 60 cannot come from only two or three
  // such lines.
  EXPECT_GT(W.back(), 60) << "wrapped text should run over several lines";
  EXPECT_LT(O.back(), 16) << "a text that does not wrap keeps to one line";
  // The box is 150 wide on a page of 200, so these columns lie to the right of it.
  EXPECT_TRUE(InkOf(Wrapped, 150, 200).empty()) << "wrapped text ran past the box";
  // All words, in order, on the wrapped one.
  TRun R = Report("<report><page width='200' height='200' margin='0'><band type='ReportTitle' height='190'>"
                  "<object class='TnzoText' left='0' top='0' width='150' height='190'>" + Words(0, 24) +
                      "</object></band></page></report>",
                  "-o out.pdf");
  ASSERT_EQ(R.Code, 0) << R.Err;
  const std::vector<std::string> P = PdfPages();
  ASSERT_EQ(P.size(), 1u);
  EXPECT_EQ(Split(P[0]), Split(Words(0, 24)));
  EXPECT_GT(std::count(P[0].begin(), P[0].end(), '\n'), 3);
}

TEST_F(ReportObjects, TextStretchesItsBandAndMovesWhatIsBelow) {
  // A red bar 20 units under a text object of one line's height; with stretch the text takes
  // several lines and the bar moves down below them.
  auto BarTop = [&](bool Stretch) {
    // Returns the first row that is pure red at x = 100, or -1 without any. The bar has no
    // outline, so that row is the top of its fill.
    TRun R = Report(std::string("<report><dataset name='D' type='csv' file='d.csv'/>"
                                "<page width='200' height='300' margin='0'><band type='MasterData' "
                                "dataset='D' height='40' stretch='") +
                        (Stretch ? "true" : "false") +
                        "'><object class='TnzoText' left='0' top='0' width='150' height='16'>[D.t]</object>"
                        "<object class='TnzoRectangle' left='0' top='20' width='200' height='10' Color='red' "
                        "LineWidth='0'/></band></page></report>",
                    "-o p.png");
    EXPECT_EQ(R.Code, 0) << R.Err;
    TPicture P;
    EXPECT_TRUE(ReadPng(Dir / "p.png", P));
    for (int Y = 0; Y < P.H; ++Y)
      if (P.At(100, Y) == kRed) return Y;
    return -1;
  };
  // One field without commas, so it needs no quotes. Its 20 words are far too long for one line of
  // the 150 wide object.
  Write("d.csv", "t\n" + Words(0, 20) + "\n");
  // Without stretch the bar stays at its own top of 20, whatever the length of the text above it.
  EXPECT_EQ(BarTop(false), 20);
  EXPECT_GT(BarTop(true), 60);
}

TEST_F(ReportObjects, TextSplitsOverPagesInWholeLines) {
  Write("d.csv", "t\n\"" + Words(0, 300) + "\"\n");
  TRun R = Report("<report><dataset name='D' type='csv' file='d.csv'/>"
                  "<page width='300' height='200' margin='10'>"
                  "<band type='PageFooter' height='14'><object class='TnzoText' left='0' top='0' "
                  "width='280' height='14'>Page [Page]</object></band>"
                  "<band type='MasterData' dataset='D' height='20' stretch='true'>"
                  "<object class='TnzoText' left='0' top='0' width='280' height='20'>[D.t]</object>"
                  "<object class='TnzoText' left='0' top='22' width='280' height='16'>After</object>"
                  "</band></page></report>",
                  "-o out.pdf");
  ASSERT_EQ(R.Code, 0) << R.Err;
  const std::vector<std::string> P = PdfPages();
  // Three pages or more guarantee a page in the middle, where the text both continues from the
  // page before and goes on to the next.
  ASSERT_GE(P.size(), 3u);
  std::vector<std::string> Got;
  for (size_t K = 0; K < P.size(); ++K) {
    std::vector<std::string> W = Split(P[K]);
    // Each page ends with its footer.
    ASSERT_GE(W.size(), 2u);
    // The footer is the lowest text on the page, so its two words come last. They are cut off
    // before the rest is collected.
    EXPECT_EQ(W[W.size() - 2], "Page");
    EXPECT_EQ(W.back(), std::to_string(K + 1));
    W.resize(W.size() - 2);
    // Only the last page may carry "After". On an earlier page the word would stay in Got and
    // break the comparison at the end.
    if (K + 1 == P.size()) {
      ASSERT_FALSE(W.empty());
      EXPECT_EQ(W.back(), "After") << "the object below follows the last piece";
      W.pop_back();
    }
    Got.insert(Got.end(), W.begin(), W.end());
  }
  // A line lost at a page break would leave a gap here, and one printed on both pages would appear
  // twice.
  EXPECT_EQ(Got, Split(Words(0, 300))) << "every word once, in order";
}

TEST_F(ReportObjects, EllipsisEndsTheCutText) {
  Write("d.csv", "t\n" + Words(0, 40) + "\n");
  for (const std::string& Wrap : {std::string("true"), std::string("false")}) {
    SCOPED_TRACE("WordWrap " + Wrap);
    // On a stretching band too: an ellipsis keeps the object's height.
    TRun R = Report("<report><dataset name='D' type='csv' file='d.csv'/><page width='200' height='200' "
                    "margin='0'><band type='MasterData' dataset='D' height='40' stretch='true'>"
                    "<object class='TnzoText' left='0' top='0' width='150' height='34' Ellipsis='true' "
                    "WordWrap='" + Wrap + "'>[D.t]</object>"
                    "<object class='TnzoText' left='0' top='40' width='150' height='16'>Below</object>"
                    "</band></page></report>",
                    "-o out.pdf");
    ASSERT_EQ(R.Code, 0) << R.Err;
    const std::vector<std::string> P = PdfPages();
    // The 40 words do not fit into a box 150 wide and 34 high. A single page shows that the text
    // was cut instead of being carried on.
    ASSERT_EQ(P.size(), 1u);
    EXPECT_NE(P[0].find("\xE2\x80\xA6"), std::string::npos) << P[0];
    // word39 is the last word of the data, so its absence shows that the end was cut, while word0
    // must still be there.
    EXPECT_EQ(P[0].find("word39"), std::string::npos) << P[0];
    EXPECT_NE(P[0].find("word0"), std::string::npos) << P[0];
    EXPECT_NE(P[0].find("Below"), std::string::npos) << P[0];
  }
}

// ---- JSON from a field ---------------------------------------------------------------------

TEST_F(ReportObjects, JsonFromAFieldWithDottedNames) {
  // Inside a quoted CSV field a doubled quote stands for one. The data covers the edge cases: the
  // second item of order 1 has no maker, and order 2 has no items at all.
  Write("orders.csv",
        "id,customer,items\n"
        "1,Ann,\"[{\"\"sku\"\":\"\"A1\"\",\"\"qty\"\":2,\"\"product\"\":{\"\"name\"\":\"\"Bolt\"\","
        "\"\"maker\"\":{\"\"city\"\":\"\"Graz\"\"}}},{\"\"sku\"\":\"\"B2\"\",\"\"qty\"\":5,"
        "\"\"product\"\":{\"\"name\"\":\"\"Nut\"\"}}]\"\n"
        "2,Bob,\n"
        "3,Cy,\"[{\"\"sku\"\":\"\"C3\"\",\"\"qty\"\":1,\"\"product\"\":{\"\"name\"\":\"\"Gear\"\","
        "\"\"maker\"\":{\"\"city\"\":\"\"Linz\"\"}}}]\"\n");
  // Items takes its records from a field of the current order, so it is defined after Orders and
  // printed in a detail band. The template uses dotted names both with and without quotes.
  const std::string Xml =
      "<report><dataset name='Orders' type='csv' file='orders.csv'/>"
      "<dataset name='Items' type='json' field='Orders.items'/>"
      "<page width='400' height='400' margin='10'>"
      "<band type='MasterData' dataset='Orders' height='16'><object class='TnzoText' left='0' top='0' "
      "width='300' height='16'>Order [Orders.id]</object></band>"
      "<band type='DetailData' dataset='Items' height='16'><object class='TnzoText' left='20' top='0' "
      "width='360' height='16'>[Items.sku] [Items.qty] [Items.product.name] "
      "[Items.\"product.maker.city\"]</object></band></page></report>";
  TRun R = Report(Xml, "-o out.pdf");
  ASSERT_EQ(R.Code, 0) << R.Err;
  const std::vector<std::string> P = PdfPages();
  ASSERT_EQ(P.size(), 1u);
  // The missing city of B2 prints as nothing, and order 2 is followed directly by order 3, without
  // a detail line.
  EXPECT_EQ(Split(P[0]), Split("Order 1 A1 2 Bolt Graz B2 5 Nut Order 2 Order 3 C3 1 Gear Linz"));

  // The successful run left out.pdf behind, and the checks below require that it does not exist.
  fs::remove(Dir / "out.pdf");
  // Malformed JSON in the first record (read when the report opens) and in a later one (read
  // when its detail band prints).
  for (const std::string& Row : {std::string("1"), std::string("3")}) {
    SCOPED_TRACE("record " + Row);
    std::string Csv = Slurp(Dir / "orders.csv");
    // The line break before the number and the comma after it pin the match to the start of a
    // record.
    const size_t At = Csv.find("\n" + Row + ",");
    const size_t Brace = Csv.find("{", At);
    // Turns the record's first "{" into "{,", which is not valid JSON, and leaves the quoting of
    // the CSV intact.
    Csv.insert(Brace + 1, ",");
    Write("bad.csv", Csv);
    TRun B = Report(Xml, "-o out.pdf --data Orders=bad.csv");
    ExpectOneLineAndNoOutput(B, "data set 'Items': field Orders.items: JSON error", "out.pdf");
  }
  // A data set that reads from a field can refer only to data sets defined before it, so an
  // unknown name is an error as well.
  TRun B = Report("<report><dataset name='Items' type='json' field='Nowhere.items'/></report>", "-o out.pdf");
  ExpectOneLineAndNoOutput(B, "names data set 'Nowhere', which is not defined before it", "out.pdf");
}

// ---- output --------------------------------------------------------------------------------

TEST_F(ReportObjects, PdfInformationAndDpi) {
  // Body already closes the report element, so each use puts only the opening tag with its
  // attributes before it.
  const std::string Body = "<page width='200' height='100' margin='0'><band type='ReportTitle' height='50'>"
                           "<object class='TnzoRectangle' left='0' top='0' width='100' height='50' "
                           "Color='red'/></band></page></report>";
  TRun R = Report("<report title='Stock' author='Ann Author' subject='Parts in stock'>" + Body, "-o out.pdf");
  ASSERT_EQ(R.Code, 0) << R.Err;
  const std::string Info = Shell("pdfinfo '" + (Dir / "out.pdf").string() + "'");
  // pdfinfo pads its labels to a fixed column, so the spaces are part of the searched text.
  EXPECT_NE(Info.find("Title:           Stock"), std::string::npos) << Info;
  EXPECT_NE(Info.find("Author:          Ann Author"), std::string::npos) << Info;
  EXPECT_NE(Info.find("Subject:         Parts in stock"), std::string::npos) << Info;
  // Printed later from the prepared report, the PDF says the same.
  R = Report("<report title='Stock' author='Ann Author' subject='Parts in stock'>" + Body,
             "-o out.pdf --prepared out.prepared");
  ASSERT_EQ(R.Code, 0) << R.Err;
  R = Pagivo("print out.prepared -o again.pdf", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  EXPECT_NE(Shell("pdfinfo '" + (Dir / "again.pdf").string() + "'").find("Author:          Ann Author"),
            std::string::npos);
  // --dpi scales PNG pages, in report and in print.
  for (const std::string& Cmd : {std::string("report t.xml -q"), std::string("print out.prepared")}) {
    SCOPED_TRACE(Cmd);
    R = Pagivo(Cmd + " -o big.png --dpi 192", Dir);
    ASSERT_EQ(R.Code, 0) << R.Err;
    TPicture P;
    ASSERT_TRUE(ReadPng(Dir / "big.png", P));
    // A unit is 1/96 inch, so 192 dpi doubles the page from 200 x 100 to 400 x 200 pixels.
    EXPECT_EQ(P.W, 400);
    EXPECT_EQ(P.H, 200);
    // The rectangle is 100 units wide and so ends at pixel 200: 190 lies inside it and 210
    // outside.
    EXPECT_EQ(P.At(190, 90), kRed);
    EXPECT_EQ(P.At(210, 90), kWhite);
  }
}

// Every new object in a report that runs over pages: printing the prepared report gives the
// same pages, and a saved template saves again to the same XML.
TEST_F(ReportObjects, PreparedReportsAndSavedTemplatesHoldTheObjects) {
  MakePicture("pic.png");
  // The JSON field holds an empty array at x.y, so the data set J has no records. It is there to
  // be saved with the template, and no band prints it.
  Write("d.csv", "t,code,j\n\"" + Words(0, 120) + "\",400638133393,\"{\"\"x\"\":{\"\"y\"\":[]}}\"\n");
  Write("t.xml",
        "<report title='All' author='A' subject='S'><dataset name='D' type='csv' file='d.csv'/>"
        "<dataset name='J' type='json' field='D.j' path='x.y'/>"
        "<page width='300' height='200' margin='10'>"
        "<band type='MasterData' dataset='D' height='120' stretch='true'>"
        "<object class='TnzoRectangle' left='0' top='0' width='280' height='100' LineColor='blue' "
        "LineWidth='3' Radius='12' Color='#ffeeee'/>"
        "<object class='TnzoLine' left='0' top='104' width='280' height='0' LineColor='red' LineWidth='2'/>"
        "<object class='TnzoPicture' left='10' top='10' width='60' height='40' FileName='pic.png' FitMode='Center'/>"
        "<object class='TnzoBarcode' left='80' top='10' width='150' height='60' BarcodeType='EAN13'>[D.code]</object>"
        "<object class='TnzoText' left='10' top='75' width='260' height='16'>[D.t]</object>"
        "<object class='TnzoText' left='10' top='110' width='260' height='16' WordWrap='false' "
        "Ellipsis='true'>[D.t]</object>"
        "</band></page></report>");
  // %d in the name is replaced by the page number, starting at 1, which gives one PNG for each
  // page.
  TRun R = Pagivo("report t.xml -q -o 'a-%d.png' --prepared t.prepared", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  R = Pagivo("print t.prepared -o 'b-%d.png'", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  // With a single page the comparison below would not cover an object that was split.
  ASSERT_TRUE(fs::exists(Dir / "a-2.png")) << "the text should split over pages";
  for (int K = 1; fs::exists(Dir / ("a-" + std::to_string(K) + ".png")); ++K) {
    SCOPED_TRACE("page " + std::to_string(K));
    TPicture A, B;
    ASSERT_TRUE(ReadPng(Dir / ("a-" + std::to_string(K) + ".png"), A));
    // A page missing from the printed set makes ReadPng fail here and stops the test.
    ASSERT_TRUE(ReadPng(Dir / ("b-" + std::to_string(K) + ".png"), B));
    EXPECT_TRUE(A == B);
  }
  R = Pagivo("report t.xml --save s1.xml", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  R = Pagivo("report s1.xml --save s2.xml", Dir);
  ASSERT_EQ(R.Code, 0) << R.Err;
  const std::string S1 = Slurp(Dir / "s1.xml");
  // Two saved files are compared because the first may differ from the handwritten t.xml in form,
  // for example in its quotes. Saving a saved template again must change nothing.
  EXPECT_EQ(S1, Slurp(Dir / "s2.xml"));
  // An attribute dropped by the first save would be missing from both files and leave them equal,
  // so the important ones are looked up by name.
  for (const char* Part : {"class=\"TnzoPicture\"", "FitMode=\"Center\"", "BarcodeType=\"EAN13\"",
                           "Radius=\"12\"", "class=\"TnzoLine\"", "Ellipsis=\"true\"",
                           "WordWrap=\"false\"", "field=\"D.j\"", "author=\"A\"", "subject=\"S\""})
    EXPECT_NE(S1.find(Part), std::string::npos) << Part;
}

}  // namespace
