// The character buffer: the raw bytes of one input text, handed out as UTF-16 code units one
// character per call and decoded on demand by a converter chosen from the code page registry.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/set.h"
#include "common/streams.h"
#include "common/types.h"

namespace pagivo {

// A position in a buffer's bytes. Converters read through these pointers; the buffer turns
// them into byte offsets from its first byte for `Position`.
using TBuffPointer = const uint8_t*;
// The input bytes followed by two zero bytes acting as a terminator.
using TBuffArray = std::vector<uint8_t>;

class TBuffConverter;

// A "class reference" for converters: creates an instance of one converter class. Entries of
// the converter registry hold one of these; two entries name the same class when their
// TBuffConverterClass pointers are equal. Get one with ConverterClassOf<T>().
struct TBuffConverterClassRec {
  const char* ClassName;
  std::unique_ptr<TBuffConverter> (*Create)(TBuffPointer CurrPtr, TBuffPointer EndPtr,
                                            int CodePage, int InitalCodePage);
};
using TBuffConverterClass = const TBuffConverterClassRec*;

// Base of the converter family. On its own it decodes UTF-16 LE (initial code page 1200),
// UTF-16 BE (1201) and ISO 8859-1 (any other: the byte is the code point).
class TBuffConverter {
 public:
  static constexpr const char* ClassNameStr = "TBuffConverter";
  TBuffConverter(TBuffPointer CurrPtr, TBuffPointer EndPtr, int CodePage, int InitalCodePage);
  virtual ~TBuffConverter() = default;

  // Selects tables or decoders for the code page; called once right after construction by
  // the class reference's Create.
  virtual void AfterConstruction() {}
  // Copies the read pointer, end and code pages; descendants extend it to copy their
  // decoding state (only from a source of their own class) or to re-select their tables.
  virtual void Assign(const TBuffConverter& Source);
  // The next character (one UTF-16 code unit); 0 at the end of the data, and again after.
  virtual htChar NextChar();
  // The rest of the text from the read position up to the end or the first character 0.
  // The read position and state are left as they were.
  virtual htString AsString();
  // The class reference of this object's class.
  virtual TBuffConverterClass ClassType() const;
  // The decoding state carried from call to call (a shift state, leftover bits), packed into
  // one value; 0 for converters without one. Together with the read pointer it is all that
  // NextChar changes, so PeekChar and TBuffer::GetString put both back instead of copying.
  virtual uint64_t SaveState() const { return 0; }
  virtual void RestoreState(uint64_t State) { (void)State; }

  // A new converter of class Cls that continues where Source stands (Cls->Create, then
  // Assign(Source)).
  static std::unique_ptr<TBuffConverter> CreateCopy(TBuffConverterClass Cls,
                                                    const TBuffConverter& Source);
  // A copy of this converter with the same class and decoding state.
  std::unique_ptr<TBuffConverter> Clone() const { return CreateCopy(ClassType(), *this); }
  // What NextChar would return; this converter is not changed.
  htChar PeekChar() const;

  int CodePage() const { return FCodePage; }
  void SetCodePage(int Value) { FCodePage = Value; }
  int InitalCodePage() const { return FInitalCodePage; }
  void SetInitalCodePage(int Value) { FInitalCodePage = Value; }
  TBuffPointer Pos() const { return FPos; }
  void SetPos(TBuffPointer P) { FPos = P; }
  TBuffPointer End() const { return FEnd; }

 protected:
  // One raw unit: a 16-bit word (1200 little-endian, 1201 big-endian) or a byte; 0 at the
  // end without moving.
  uint32_t GetNext() {
    if (FPos >= FEnd) return 0;
    if (FInitalCodePage == 1200) {
      uint32_t W = uint32_t(FPos[0]) | (uint32_t(FPos[1]) << 8);
      FPos += 2;
      return W;
    }
    if (FInitalCodePage == 1201) {
      uint32_t W = (uint32_t(FPos[0]) << 8) | uint32_t(FPos[1]);
      FPos += 2;
      return W;
    }
    return *FPos++;
  }
  // Raw units left before the end.
  ptrdiff_t UnitsLeft() const {
    ptrdiff_t Bytes = FEnd - FPos;
    if (Bytes <= 0) return 0;
    return (FInitalCodePage == 1200 || FInitalCodePage == 1201) ? (Bytes + 1) / 2 : Bytes;
  }
  // The size of one raw unit in bytes.
  int UnitSize() const { return (FInitalCodePage == 1200 || FInitalCodePage == 1201) ? 2 : 1; }

  TBuffPointer FPos;
  TBuffPointer FEnd;
  int FCodePage;
  int FInitalCodePage;
};

template <class T>
std::unique_ptr<TBuffConverter> CreateConverterOf(TBuffPointer CurrPtr, TBuffPointer EndPtr,
                                                  int CodePage, int InitalCodePage) {
  auto C = std::make_unique<T>(CurrPtr, EndPtr, CodePage, InitalCodePage);
  C->AfterConstruction();
  return C;
}

template <class T>
struct TBuffConverterClassHolder {
  static inline const TBuffConverterClassRec Rec{T::ClassNameStr, &CreateConverterOf<T>};
};

// The class reference of converter class T (T declares `static constexpr const char*
// ClassNameStr`).
template <class T>
TBuffConverterClass ConverterClassOf() {
  return &TBuffConverterClassHolder<T>::Rec;
}

// Declares the members every converter class carries for its class reference.
#define PAGIVO_CONVERTER_CLASS(Name)                                              \
 public:                                                                          \
  static constexpr const char* ClassNameStr = #Name;                              \
  TBuffConverterClass ClassType() const override { return ConverterClassOf<Name>(); }

enum TBufferStates { bsFixedCodePage };
using TBufferState = TSet<TBufferStates, 8>;

class TBuffer {
 public:
  // From a stream (its current position to its end); the code page is detected.
  TBuffer(TStream& Stream, const htString& Name);
  // From a stream in the given code page; no detection, no byte order mark handling.
  TBuffer(TStream& Stream, int CodePage, const htString& Name);
  // ByteCount bytes at Text, in CodePage, raw units fetched by InitialCodePage.
  TBuffer(const uint8_t* Text, size_t ByteCount, int CodePage, int InitialCodePage,
          const htString& Name);
  TBuffer(const uint8_t* Text, size_t ByteCount, int CodePage, const htString& Name);
  // Raw bytes held in a std::string (convenience over the pointer form).
  TBuffer(std::string_view Bytes, int CodePage, const htString& Name = htString());
  // From the UTF-16 code units of a string (2 bytes each, little-endian), raw units fetched as
  // 16-bit values and decoded in CodePage; the code page is then fixed.
  explicit TBuffer(const htString& Text, int CodePage = 1200, const htString& Name = htString());
  TBuffer(const htString& Text, const htString& Name, int CodePage);
  // A copy of Doc (see Assign).
  TBuffer(const TBuffer& Doc);
  TBuffer& operator=(const TBuffer&) = delete;
  ~TBuffer();

  // From a file read whole; the code page is detected. Raises EStreamError when the file
  // cannot be read. Name is the file name.
  static std::unique_ptr<TBuffer> CreateFromFile(const std::string& FileName);
  // From a file read whole, in the given code page (no detection).
  static std::unique_ptr<TBuffer> CreateFromFile(const std::string& FileName, int CodePage);

  // Decode a whole text through a temporary buffer.
  static htString Convert(const uint8_t* Text, size_t ByteCount, int CodePage,
                          int InitialCodePage);
  static htString Convert(const uint8_t* Text, size_t ByteCount, int CodePage);
  // The code units of Text stand for bytes (fetched as 16-bit values) decoded in CodePage.
  static htString Convert(const htString& Text, int CodePage);

  // Next character (0 at the end and after it; a zero byte inside the data also gives 0).
  htChar NextChar() { return FConverter ? FConverter->NextChar() : htChar(0); }
  // The character NextChar would return; position and converter state are untouched.
  htChar PeekChar() const { return FConverter ? FConverter->PeekChar() : htChar(0); }
  // The characters from the read position to the end or the first 0; position restored.
  htString AsString();
  // The characters decoded from byte position FromIndex while the position is below
  // UntilIndex; position restored (also on an exception). Empty when UntilIndex - FromIndex < 1.
  htString GetString(int FromIndex, int UntilIndex);

  // Number of input bytes.
  int Size() const { return static_cast<int>(FBuffer.size()) - 2; }
  // Byte offset of the read pointer from the very first byte (byte order mark included).
  int Position() const {
    return FConverter ? static_cast<int>(FConverter->Pos() - FBuffer.data()) : FStart;
  }
  // Moves the read pointer to that byte offset (clamped to the data); the converter's shift
  // state is kept.
  void SetPosition(int Value);

  // The converter's code page, -1 when there is none.
  int CodePage() const { return FConverter ? FConverter->CodePage() : -1; }
  // Ignored while bsFixedCodePage is set; otherwise SetCodePages(CodePage, current initial).
  void SetCodePage(int CodePage);
  // Switches the converter, keeping the read position (not subject to bsFixedCodePage).
  void SetCodePages(int CodePage, int InitialCodePage);

  const htString& Name() const { return FName; }
  void SetName(const htString& Value) { FName = Value; }
  uint32_t BomLength() const { return FBomLength; }
  TBufferState State() const { return FState; }
  void SetState(TBufferState Value) { FState = Value; }
  // The current converter (nullptr when there is none).
  const TBuffConverter* Converter() const { return FConverter.get(); }

  // Copies the bytes, start, name, state, mark length and a fresh converter of the source's
  // class at the start.
  void Assign(const TBuffer& Source);
  // Writes the raw input bytes (without the terminator) into a memory stream.
  void AssignTo(TMemoryStream& Destin) const;
  // Byte order mark and pattern detection (see the stream constructor).
  void DetectCodePage();

 private:
  TBuffer();
  void Fill(const uint8_t* Text, size_t ByteCount);

  TBuffArray FBuffer{0, 0};
  int FStart = 0;                 // offset of the first byte to decode
  int FEnd = 0;                   // offset one past the last input byte
  htString FName;
  std::unique_ptr<TBuffConverter> FConverter;
  TBufferState FState;
  uint32_t FBomLength = 0;
};

}  // namespace pagivo
