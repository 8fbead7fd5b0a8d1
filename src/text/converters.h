// The converter family: descendants of TBuffConverter that decode the legacy and Unicode
// encodings, one UTF-16 code unit per NextChar call.
#pragma once

#include <cstdint>

#include "text/buffer.h"

namespace pagivo {

using ThtAnsiCharMap = htChar[256];      // one character per byte value
using ThtAnsiCharHighMap = htChar[128];  // the bytes 0x80-0xFF
using ThtAnsiCharISOMap = htChar[96];    // the bytes 0xA0-0xFF

// UTF-7 (RFC 2152); the run state carries over from call to call.
class TBuffConvUTF7 : public TBuffConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvUTF7)
  using TBuffConverter::TBuffConverter;
  void Assign(const TBuffConverter& Source) override;
  htChar NextChar() override;
  uint64_t SaveState() const override;
  void RestoreState(uint64_t State) override;

  // Decoder state: inside a base64 run or not, the bits carried over (NBits of them) and
  // whether a high surrogate was read whose pair is still being read.
  bool InRun = false;
  uint32_t Bits = 0;
  int NBits = 0;
  bool PendingHigh = false;
};

// UTF-8: one unit per character, U+FFFF for bad sequences and characters beyond U+FFFF.
class TBuffConvUTF8 : public TBuffConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvUTF8)
  using TBuffConverter::TBuffConverter;
  htChar NextChar() override;
};

// Code page 29001: every byte through a 256-entry table.
class TBuffConvSingleByteMap : public TBuffConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvSingleByteMap)
  using TBuffConverter::TBuffConverter;
  void AfterConstruction() override { UpdateMap(); }
  void Assign(const TBuffConverter& Source) override;
  htChar NextChar() override {
    uint32_t U = GetNext();
    return U <= 0xFF ? FMap[U] : htChar(U);
  }
  void UpdateMap();
  ThtAnsiCharMap FMap{};
};

// Bytes below 0x80 themselves, 0x80-0xFF from the code page's table.
class TBuffConvHighMap : public TBuffConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvHighMap)
  using TBuffConverter::TBuffConverter;
  void AfterConstruction() override { UpdateMap(); }
  void Assign(const TBuffConverter& Source) override;
  htChar NextChar() override {
    uint32_t U = GetNext();
    return (U < 0x80 || U > 0xFF) ? htChar(U) : FMap[U - 0x80];
  }
  void UpdateMap();
  ThtAnsiCharHighMap FMap{};
};

// Bytes below 0xA0 themselves, 0xA0-0xFF from the ISO 8859 part's table.
class TBuffConvIsoMap : public TBuffConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvIsoMap)
  using TBuffConverter::TBuffConverter;
  void AfterConstruction() override { UpdateMap(); }
  void Assign(const TBuffConverter& Source) override;
  htChar NextChar() override {
    uint32_t U = GetNext();
    return (U < 0xA0 || U > 0xFF) ? htChar(U) : FMap[U - 0xA0];
  }
  void UpdateMap();
  ThtAnsiCharISOMap FMap{};
};

// Microsoft code page 932 (Shift_JIS with the NEC and IBM extensions).
class TBuffConvShiftJis932 : public TBuffConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvShiftJis932)
  using TBuffConverter::TBuffConverter;
  htChar NextChar() override;
};

// Microsoft code page 950 (Big5 with the ETEN additions).
class TBuffConvBig5CP950 : public TBuffConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvBig5CP950)
  using TBuffConverter::TBuffConverter;
  htChar NextChar() override;
};

// Shared decoding functions of the converters below. A raw unit above 0xFF (text fetched as
// 16-bit units) is already a character and is passed through by every converter.
class TBuffBaseConverter : public TBuffConverter {
  PAGIVO_CONVERTER_CLASS(TBuffBaseConverter)
  using TBuffConverter::TBuffConverter;
  htChar MultiByteToWideCharDecodeChar(uint8_t B) const;
  static htChar ASCIIDecodeChar(uint8_t B) { return B < 0x80 ? htChar(B) : htChar(0xFFFD); }
  static htChar GB2312DecodeChar(uint8_t Row, uint8_t Col);
  static htChar GBKDecodeChar(uint8_t Lead, uint8_t Trail);
  static htChar JIS_X0201DecodeChar(uint8_t B);
  static htChar JIS_X0208DecodeChar(uint8_t Row, uint8_t Col);
  static htChar JIS_X0212DecodeChar(uint8_t Row, uint8_t Col);
  static htChar KSC5601DecodeChar(uint8_t Row, uint8_t Col);
  static htChar ISO8859_5DecodeChar(uint8_t B);
  static htChar ISO8859_6DecodeChar(uint8_t B);
  static htChar ISO8859_7DecodeChar(uint8_t B);
  static htChar ISO8859_8DecodeChar(uint8_t B);
  static htChar ISO8859_9DecodeChar(uint8_t B);
  static htChar ISO8859_11DecodeChar(uint8_t B);
  static htChar ISO8859_15DecodeChar(uint8_t B);
  static htChar Latin1EuroDecodeChar(uint8_t B);
  static htChar CP922EstonianDecodeChar(uint8_t B);

 protected:
  // 256-entry table of the platform's conversion of FCodePage (filled on first use).
  mutable const htChar* FPlatformTable = nullptr;
};

// Single bytes through a decoding function chosen by the code page; by default the platform's
// conversion of the code page.
class TBuffConvSingleByte : public TBuffBaseConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvSingleByte)
  using TBuffBaseConverter::TBuffBaseConverter;
  void AfterConstruction() override { UpdateDecoder(); }
  void Assign(const TBuffConverter& Source) override;
  htChar NextChar() override;
  void UpdateDecoder();
  using TBuffSingleByteDecoder = htChar (*)(uint8_t);
  TBuffSingleByteDecoder FDecoder = nullptr;  // nullptr: the platform table
};

// EUC-CN (51936) and EUC-KR (51949).
class TBuffConvDoubleByte : public TBuffBaseConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvDoubleByte)
  using TBuffBaseConverter::TBuffBaseConverter;
  void AfterConstruction() override { UpdateDecoder(); }
  void Assign(const TBuffConverter& Source) override;
  htChar NextChar() override;
  void UpdateDecoder();
  using TBuffDoubleByteDecoder = htChar (*)(uint8_t, uint8_t);
  TBuffDoubleByteDecoder FDecoder = nullptr;
};

// Microsoft code page 936 (GBK).
class TBuffConvIBM936 : public TBuffBaseConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvIBM936)
  using TBuffBaseConverter::TBuffBaseConverter;
  htChar NextChar() override;
};

// Microsoft code page 949 (Unified Hangul Code).
class TBuffConvHangeul949 : public TBuffBaseConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvHangeul949)
  using TBuffBaseConverter::TBuffBaseConverter;
  htChar NextChar() override;
};

// GB 18030 within the Basic Multilingual Plane.
class TBuffConvGB18030 : public TBuffBaseConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvGB18030)
  using TBuffBaseConverter::TBuffBaseConverter;
  htChar NextChar() override;
};

// EUC-JP (51932).
class TBuffConvEUC_JP : public TBuffBaseConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvEUC_JP)
  using TBuffBaseConverter::TBuffBaseConverter;
  htChar NextChar() override;
};

enum TJPState {
  JPS_ASCII, JPS_JISX0201ROMAN, JPS_JISX0208, JPS_JISX0212, JPS_GB2312, JPS_KSC5601,
  JPS_8859_1, JPS_8859_7
};

// ISO-2022-JP (50220, 50221, 50222).
class TBuffConvISO2022JP : public TBuffBaseConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvISO2022JP)
  using TBuffBaseConverter::TBuffBaseConverter;
  void Assign(const TBuffConverter& Source) override;
  htChar NextChar() override;
  uint64_t SaveState() const override;
  void RestoreState(uint64_t State) override;
  TJPState JPState = JPS_ASCII;
};

enum TKRState1 { KRSTATE_ASCII, KRSTATE_TWOBYTE };
enum TKRState2 { KRSTATE2_NONE, STATE2_DESIGNATED_KSC5601 };

// ISO-2022-KR (50225).
class TBuffConvISO2022KR : public TBuffBaseConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvISO2022KR)
  using TBuffBaseConverter::TBuffBaseConverter;
  void Assign(const TBuffConverter& Source) override;
  htChar NextChar() override;
  uint64_t SaveState() const override;
  void RestoreState(uint64_t State) override;
  TKRState1 KRState1 = KRSTATE_ASCII;
  TKRState2 KRState2 = KRSTATE2_NONE;
};

enum TCNState1 { CNSTATE_ASCII, CNSTATE_TWOBYTE };
enum TCNState2 { CNSTATE2_NONE, STATE2_DESIGNATED_GB2312, STATE2_DESIGNATED_CNS11643_1 };
enum TCNState3 { CNSTATE3_NONE, STATE3_DESIGNATED_CNS11643_2 };

// ISO-2022-CN (50227).
class TBuffConvISO2022CN : public TBuffBaseConverter {
  PAGIVO_CONVERTER_CLASS(TBuffConvISO2022CN)
  using TBuffBaseConverter::TBuffBaseConverter;
  void Assign(const TBuffConverter& Source) override;
  htChar NextChar() override;
  uint64_t SaveState() const override;
  void RestoreState(uint64_t State) override;
  static htChar CNS11643_1DecodeChar(uint8_t Row, uint8_t Col);
  static htChar CNS11643_2DecodeChar(uint8_t Row, uint8_t Col);
  TCNState1 CNState1 = CNSTATE_ASCII;
  TCNState2 CNState2 = CNSTATE2_NONE;
  TCNState3 CNState3 = CNSTATE3_NONE;
};

}  // namespace pagivo
