// TnzoBarcodeView ("TnzoBarcode"): a barcode or 2D symbol of its text, encoded by libzint and
// drawn as vectors (bars, modules and the human-readable text under linear codes).
#pragma once

#include <string>

#include "report_engine/report_host.h"

namespace pagivo {

enum TnzoBarcodeType { bcCode128, bcEAN13, bcUPCA, bcCode39, bcQRCode, bcDataMatrix, bcPDF417 };

class TnzoBarcodeView : public TnzoView {
 public:
  using TnzoView::TnzoView;
  htString ClassName() const override { return u"TnzoBarcodeView"; }
  htString TemplateClassName() const override { return u"TnzoBarcode"; }

  TnzoBarcodeType BarcodeType = bcCode128;
  // What is encoded: bracketed expressions are replaced at GetData; with DataField set, the
  // field's value.
  htString Text;
  bool ShowText = true;  // the human-readable text, where the symbology has one
  TColor BarColor = clBlack;
  htString ExpressionDelimiters = u"[,]";

  // BarcodeType (Code128, EAN13, UPCA, Code39, QRCode, DataMatrix, PDF417), Text, ShowText,
  // BarColor, ExpressionDelimiters, then the view's own.
  bool SetProperty(const htString& Name, const htString& Value) override;
  bool SetContent(const htString& Value, const htString& FileName) override;
  void GetProperties(TnzoPropertyList& List) const override;
  bool GetContent(htString& Value) const override;

  void BeforePrint() override { FSavedText = Text; }
  // Replaces the expressions and encodes the symbol; raises EhtException with libzint's
  // reason when the data cannot be encoded in the symbology.
  void GetData() override;
  void AfterPrint() override { Text = FSavedText; }
  void Draw(TCanvas& Canvas, long double ScaleX, long double ScaleY, long double OffsetX,
            long double OffsetY) override;

 private:
  htString FSavedText;
};

// The symbology names BarcodeType takes, in the order of TnzoBarcodeType.
htString BarcodeTypeName(TnzoBarcodeType T);

// Checks that Utf8Data can be encoded as T: "" when it can, else libzint's reason.
std::string BarcodeError(TnzoBarcodeType T, const std::string& Utf8Data);

// Registers "TnzoBarcode" with the object classes (once).
void RegisterBarcodeView();

}  // namespace pagivo
