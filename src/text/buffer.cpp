/*
 * Keeps the raw bytes of a text, with two zero bytes behind them, and decodes them to UTF-16 code
 * units on demand. TBuffer owns the bytes; its converter holds bare pointers into them plus two
 * code pages, one deciding how raw units are fetched, the other which converter class is used. The
 * bytes must therefore be stored before a converter is made. Changing the code page replaces the
 * converter but hands over its read pointer, so reading goes on mid-text.
 */
#include "text/buffer.h"

#include <algorithm>
#include <cstring>

#include "common/exceptions.h"
#include "common/strings.h"
#include "text/codepages.h"

namespace pagivo {

// ---- TBuffConverter ----------------------------------------------------------------------

TBuffConverter::TBuffConverter(TBuffPointer CurrPtr, TBuffPointer EndPtr, int CodePage,
                               int InitalCodePage)
    : FPos(CurrPtr), FEnd(EndPtr), FCodePage(CodePage), FInitalCodePage(InitalCodePage) {}

// Only pointers are copied, so both converters read the same bytes and neither may outlive the
// buffer that owns them.
void TBuffConverter::Assign(const TBuffConverter& Source) {
  FPos = Source.FPos;
  FEnd = Source.FEnd;
  FCodePage = Source.FCodePage;
  FInitalCodePage = Source.FInitalCodePage;
}

htChar TBuffConverter::NextChar() { return static_cast<htChar>(GetNext()); }

htString TBuffConverter::AsString() {
  TBuffPointer saved = FPos;
  // The clone does the reading, so a descendant's decoding state in this object stays untouched.
  auto copy = Clone();
  htString result;
  for (;;) {
    htChar c = copy->NextChar();
    if (c == 0) break;
    result.push_back(c);
  }
  FPos = saved;
  return result;
}

// Clone picks the class to create from this result, so a descendant has to override it or its
// clones would be plain TBuffConverter objects.
TBuffConverterClass TBuffConverter::ClassType() const {
  return ConverterClassOf<TBuffConverter>();
}

std::unique_ptr<TBuffConverter> TBuffConverter::CreateCopy(TBuffConverterClass Cls,
                                                           const TBuffConverter& Source) {
  // Create runs AfterConstruction with the source's code pages, so tables are selected before
  // Assign brings over position and state. Cls may differ from the source's class.
  auto c = Cls->Create(Source.FPos, Source.FEnd, Source.FCodePage, Source.FInitalCodePage);
  c->Assign(Source);
  return c;
}

htChar TBuffConverter::PeekChar() const {
  // Reading and putting the read pointer and the state back leaves the converter as it was,
  // without the cost of a copy per peek.
  auto* self = const_cast<TBuffConverter*>(this);
  TBuffPointer saved = FPos;
  uint64_t state = SaveState();
  htChar c = self->NextChar();
  self->FPos = saved;
  self->RestoreState(state);
  return c;
}

// ---- TBuffer -----------------------------------------------------------------------------

TBuffer::TBuffer() = default;

TBuffer::~TBuffer() = default;

// Replacing the contents can move the vector's storage, so this has to run before a converter
// takes pointers into it. The two extra zero bytes let a 16-bit fetch starting on the last byte of
// an odd-sized text stay inside the storage. A null Text leaves ByteCount zero bytes.
void TBuffer::Fill(const uint8_t* Text, size_t ByteCount) {
  FBuffer.assign(ByteCount + 2, 0);
  if (ByteCount > 0 && Text) std::memcpy(FBuffer.data(), Text, ByteCount);
  FStart = 0;
  FEnd = static_cast<int>(ByteCount);
}

TBuffer::TBuffer(TStream& Stream, const htString& Name) : FName(Name) {
  std::string bytes = Stream.ReadRest();
  Fill(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  DetectCodePage();
}

TBuffer::TBuffer(TStream& Stream, int CodePage, const htString& Name) : FName(Name) {
  std::string bytes = Stream.ReadRest();
  Fill(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  SetCodePage(CodePage);
}

TBuffer::TBuffer(const uint8_t* Text, size_t ByteCount, int CodePage, int InitialCodePage,
                 const htString& Name)
    : FName(Name) {
  Fill(Text, ByteCount);
  SetCodePages(CodePage, InitialCodePage);
}

TBuffer::TBuffer(const uint8_t* Text, size_t ByteCount, int CodePage, const htString& Name)
    : TBuffer(Text, ByteCount, CodePage, CodePage, Name) {}

TBuffer::TBuffer(std::string_view Bytes, int CodePage, const htString& Name)
    : TBuffer(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size(), CodePage, CodePage,
              Name) {}

TBuffer::TBuffer(const htString& Text, int CodePage, const htString& Name) : FName(Name) {
  FBuffer.assign(Text.size() * 2 + 2, 0);
  for (size_t i = 0; i < Text.size(); ++i) {
    // Low byte first, matching the 1200 passed below: 0x3042 is stored as 0x42, 0x30 and fetched
    // again as 0x3042.
    FBuffer[2 * i] = static_cast<uint8_t>(Text[i] & 0xFF);
    FBuffer[2 * i + 1] = static_cast<uint8_t>(Text[i] >> 8);
  }
  FStart = 0;
  FEnd = static_cast<int>(Text.size() * 2);
  SetCodePages(CodePage, 1200);
  FState.Include(bsFixedCodePage);
}

TBuffer::TBuffer(const htString& Text, const htString& Name, int CodePage)
    : TBuffer(Text, CodePage, Name) {}

TBuffer::TBuffer(const TBuffer& Doc) { Assign(Doc); }

std::unique_ptr<TBuffer> TBuffer::CreateFromFile(const std::string& FileName) {
  TFileStream s(FileName, fmOpenRead);
  return std::make_unique<TBuffer>(s, Utf8ToHt(FileName));
}

std::unique_ptr<TBuffer> TBuffer::CreateFromFile(const std::string& FileName, int CodePage) {
  TFileStream s(FileName, fmOpenRead);
  return std::make_unique<TBuffer>(s, CodePage, Utf8ToHt(FileName));
}

htString TBuffer::Convert(const uint8_t* Text, size_t ByteCount, int CodePage,
                          int InitialCodePage) {
  TBuffer b(Text, ByteCount, CodePage, InitialCodePage, htString());
  return b.AsString();
}

htString TBuffer::Convert(const uint8_t* Text, size_t ByteCount, int CodePage) {
  return Convert(Text, ByteCount, CodePage, CodePage);
}

htString TBuffer::Convert(const htString& Text, int CodePage) {
  TBuffer b(Text, CodePage, htString());
  return b.AsString();
}

htString TBuffer::AsString() {
  if (!FConverter) return htString();
  if (FConverter->CodePage() == 1200 && FConverter->InitalCodePage() == 1200) {
    // Copied as they are, terminator bytes beyond the end never included.
    TBuffPointer p = FConverter->Pos();
    TBuffPointer e = FConverter->End();
    htString result;
    // With an odd byte count, a 16-bit fetch can leave the read pointer one past the end; the
    // difference would then be negative and turn into a huge size_t.
    if (p < e) {
      size_t n = static_cast<size_t>(e - p) / 2;
      result.resize(n);
      for (size_t i = 0; i < n; ++i)
        result[i] = static_cast<htChar>(p[2 * i] | (p[2 * i + 1] << 8));
    }
    return result;
  }
  return FConverter->AsString();
}

htString TBuffer::GetString(int FromIndex, int UntilIndex) {
  htString result;
  if (!FConverter || UntilIndex - FromIndex < 1) return result;
  // The read position and the decoding state are put back however this ends, so that the
  // reader goes on in the shift state it was in.
  struct Restore {
    TBuffConverter* C;
    TBuffPointer P;
    uint64_t State;
    ~Restore() {
      C->SetPos(P);
      C->RestoreState(State);
    }
  } restore{FConverter.get(), FConverter->Pos(), FConverter->SaveState()};
  SetPosition(FromIndex);
  // A character is taken whole if it starts below UntilIndex. In 1200 text, from 2 until 5 reads
  // at 2 and 4 and stops at 6, giving two characters.
  while (Position() < UntilIndex) {
    TBuffPointer before = FConverter->Pos();
    htChar c = NextChar();
    // NextChar gives 0 both for a zero in the data and at the end; only a pointer that did not
    // move tells the end.
    if (FConverter->Pos() == before) break;  // at the end: nothing more to read
    result.push_back(c);
  }
  return result;
}

void TBuffer::SetPosition(int Value) {
  if (!FConverter) return;
  // The lower limit is 0 rather than FStart, because offsets include the byte order mark: after a
  // three-byte mark the text begins at 3.
  int v = std::clamp(Value, 0, FEnd);
  FConverter->SetPos(FBuffer.data() + v);
}

void TBuffer::SetCodePage(int CodePage) {
  if (FState.Contains(bsFixedCodePage)) return;
  // Keeping the initial code page means raw units are still fetched the same way after the switch.
  // Without a converter, CodePage serves for both.
  SetCodePages(CodePage, FConverter ? FConverter->InitalCodePage() : CodePage);
}

void TBuffer::SetCodePages(int CodePage, int InitialCodePage) {
  if (FConverter && FConverter->CodePage() == CodePage) return;
  TBuffConverterClass cls = FindConverterClass(CodePage);
  // A code page without a registered class falls back to the base converter, which decodes by the
  // initial code page alone.
  if (!cls) cls = ConverterClassOf<TBuffConverter>();
  if (FConverter) {
    // CreateCopy reads the code pages from its source, so the old converter gets the new values
    // before it is replaced.
    FConverter->SetCodePage(CodePage);
    FConverter->SetInitalCodePage(InitialCodePage);
    FConverter = TBuffConverter::CreateCopy(cls, *FConverter);
  } else {
    FConverter = cls->Create(FBuffer.data() + FStart, FBuffer.data() + FEnd, CodePage,
                             InitialCodePage);
  }
}

void TBuffer::Assign(const TBuffer& Source) {
  FBuffer = Source.FBuffer;
  FStart = Source.FStart;
  FEnd = Source.FEnd;
  FName = Source.FName;
  FState = Source.FState;
  FBomLength = Source.FBomLength;
  // The source's converter points into the source's bytes, so a new one is created over this
  // buffer's own copy. It starts at FStart, whatever the source's read position.
  FConverter.reset();
  if (Source.FConverter)
    FConverter = Source.FConverter->ClassType()->Create(
        FBuffer.data() + FStart, FBuffer.data() + FEnd, Source.FConverter->CodePage(),
        Source.FConverter->InitalCodePage());
}

void TBuffer::AssignTo(TMemoryStream& Destin) const {
  Destin.SetSize(Size());
  if (Size() > 0) std::memcpy(Destin.Memory(), FBuffer.data(), static_cast<size_t>(Size()));
}

namespace {

// Offset of the first occurrence of a three-byte sequence at or after from, stopping at the
// first zero byte; -1 when none.
int FindSeq(const uint8_t* p, int from, int end, uint8_t a, uint8_t b, uint8_t c) {
  for (int i = from; i < end; ++i) {
    if (p[i] == 0) return -1;
    if (p[i] == a && i + 2 < end && p[i + 1] == b && p[i + 2] == c) return i;
  }
  return -1;
}

}  // namespace

void TBuffer::DetectCodePage() {
  // Without a converter, SetCodePages cannot return early on an equal code page, and it creates
  // the new one at the FStart just chosen.
  FConverter.reset();
  const uint8_t* p = FBuffer.data();
  int n = FEnd;
  auto fixed = [&](int start, int cp, uint32_t bom) {
    FStart = start;
    FBomLength = bom;
    SetCodePages(cp, cp);
    FState.Include(bsFixedCodePage);
  };
  if (n >= 2) {
    if (p[0] == 0xEF && p[1] == 0xBB && n >= 3 && p[2] == 0xBF) return fixed(3, 65001, 3);
    if (p[0] == 0xFF && p[1] == 0xFE) return fixed(2, 1200, 2);
    if (p[0] == 0xFE && p[1] == 0xFF) return fixed(2, 1201, 2);
    // No mark, but one zero byte in the first pair suggests 16-bit text: 0x41 0x00 is taken as
    // 1200, 0x00 0x41 as 1201. The marks are tested first.
    if (p[0] != 0 && p[1] == 0) return fixed(0, 1200, 0);
    if (p[0] == 0 && p[1] != 0) return fixed(0, 1201, 0);
  }
  int a = FindSeq(p, FStart, n, 0x1B, 0x24, 0x40);
  int b = FindSeq(p, FStart, n, 0x1B, 0x24, 0x42);
  // FindSeq gives -1 for a missing sequence, so the maximum is negative only when both are absent;
  // otherwise it is the later of the two first hits. With a = -1 and b = 10, the search for a
  // closing sequence starts at 10.
  int from = std::max(a, b);
  if (from >= 0) {
    if (FindSeq(p, from, n, 0x1B, 0x28, 0x4A) >= 0 || FindSeq(p, from, n, 0x1B, 0x28, 0x42) >= 0)
      return fixed(FStart, 50220, 0);
  }
  // Nothing recognised: bsFixedCodePage is not set here, so a later SetCodePage can still choose
  // the code page.
  SetCodePages(0, 0);
}

}  // namespace pagivo
