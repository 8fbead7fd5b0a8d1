/*
 * Decodes the raw bytes of a text into UTF-16 code units on demand, guessing the encoding when the
 * caller gives none. A buffer owns the bytes plus two zero bytes, and its converter reads them
 * through bare pointers. The bytes must therefore be in place before a converter is made, and must
 * not be reallocated while it is in use. Constructors fill the storage first, then select code
 * pages, which creates the converter. Switching code pages later replaces the converter but
 * carries the read position over.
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

void TBuffConverter::Assign(const TBuffConverter& Source) {
  FPos = Source.FPos;
  FEnd = Source.FEnd;
  FCodePage = Source.FCodePage;
  FInitalCodePage = Source.FInitalCodePage;
}

htChar TBuffConverter::NextChar() { return static_cast<htChar>(GetNext()); }

// Reads through a clone, so this object's shift state is never advanced. A zero character inside
// the data ends the result just as the end of the data does.
htString TBuffConverter::AsString() {
  TBuffPointer Saved = FPos;
  auto Copy = Clone();
  htString Result;
  for (;;) {
    htChar C = Copy->NextChar();
    if (C == 0) break;
    Result.push_back(C);
  }
  FPos = Saved;
  return Result;
}

TBuffConverterClass TBuffConverter::ClassType() const {
  return ConverterClassOf<TBuffConverter>();
}

std::unique_ptr<TBuffConverter> TBuffConverter::CreateCopy(TBuffConverterClass Cls,
                                                           const TBuffConverter& Source) {
  // Create selects the tables for the source's code page first; Assign then runs on a ready object
  // and can lay the source's decoding state over it. Cls must not be null.
  auto C = Cls->Create(Source.FPos, Source.FEnd, Source.FCodePage, Source.FInitalCodePage);
  C->Assign(Source);
  return C;
}

htChar TBuffConverter::PeekChar() const {
  // Reading and putting the read pointer and the state back leaves the converter as it was,
  // without the cost of a copy per peek.
  auto* Self = const_cast<TBuffConverter*>(this);
  TBuffPointer Saved = FPos;
  // NextChar is virtual and may change a descendant's shift state as well as the pointer, so both
  // are saved.
  uint64_t State = SaveState();
  htChar C = Self->NextChar();
  Self->FPos = Saved;
  Self->RestoreState(State);
  return C;
}

// ---- TBuffer -----------------------------------------------------------------------------

TBuffer::TBuffer() = default;

TBuffer::~TBuffer() = default;

void TBuffer::Fill(const uint8_t* Text, size_t ByteCount) {
  // The two extra zeros let a 16-bit fetch at an odd end stay inside the storage: with 3 bytes,
  // the unit at offset 2 takes its high byte from the terminator at offset 3.
  FBuffer.assign(ByteCount + 2, 0);
  if (ByteCount > 0 && Text) std::memcpy(FBuffer.data(), Text, ByteCount);
  FStart = 0;
  FEnd = static_cast<int>(ByteCount);
}

TBuffer::TBuffer(TStream& Stream, const htString& Name) : FName(Name) {
  std::string Bytes = Stream.ReadRest();
  Fill(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  DetectCodePage();
}

TBuffer::TBuffer(TStream& Stream, int CodePage, const htString& Name) : FName(Name) {
  std::string Bytes = Stream.ReadRest();
  Fill(reinterpret_cast<const uint8_t*>(Bytes.data()), Bytes.size());
  // No converter exists yet, so CodePage also becomes the initial code page that sets the raw unit
  // size.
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
  for (size_t I = 0; I < Text.size(); ++I) {
    // Low byte first, to match the initial code page 1200 set below: U+20AC is stored as AC 20.
    FBuffer[2 * I] = static_cast<uint8_t>(Text[I] & 0xFF);
    FBuffer[2 * I + 1] = static_cast<uint8_t>(Text[I] >> 8);
  }
  FStart = 0;
  FEnd = static_cast<int>(Text.size() * 2);
  SetCodePages(CodePage, 1200);
  // Set after the converter is made; from here SetCodePage does nothing, while SetCodePages still
  // switches.
  FState.Include(bsFixedCodePage);
}

TBuffer::TBuffer(const htString& Text, const htString& Name, int CodePage)
    : TBuffer(Text, CodePage, Name) {}

TBuffer::TBuffer(const TBuffer& Doc) { Assign(Doc); }

std::unique_ptr<TBuffer> TBuffer::CreateFromFile(const std::string& FileName) {
  TFileStream S(FileName, fmOpenRead);
  return std::make_unique<TBuffer>(S, Utf8ToHt(FileName));
}

std::unique_ptr<TBuffer> TBuffer::CreateFromFile(const std::string& FileName, int CodePage) {
  TFileStream S(FileName, fmOpenRead);
  return std::make_unique<TBuffer>(S, CodePage, Utf8ToHt(FileName));
}

htString TBuffer::Convert(const uint8_t* Text, size_t ByteCount, int CodePage,
                          int InitialCodePage) {
  TBuffer B(Text, ByteCount, CodePage, InitialCodePage, htString());
  return B.AsString();
}

htString TBuffer::Convert(const uint8_t* Text, size_t ByteCount, int CodePage) {
  return Convert(Text, ByteCount, CodePage, CodePage);
}

htString TBuffer::Convert(const htString& Text, int CodePage) {
  TBuffer B(Text, CodePage, htString());
  return B.AsString();
}

htString TBuffer::AsString() {
  if (!FConverter) return htString();
  if (FConverter->CodePage() == 1200 && FConverter->InitalCodePage() == 1200) {
    // Copied as they are, terminator bytes beyond the end never included.
    TBuffPointer P = FConverter->Pos();
    TBuffPointer E = FConverter->End();
    htString Result;
    if (P < E) {
      // Counts whole units only: 5 remaining bytes give 2 characters.
      size_t N = static_cast<size_t>(E - P) / 2;
      Result.resize(N);
      for (size_t I = 0; I < N; ++I)
        Result[I] = static_cast<htChar>(P[2 * I] | (P[2 * I + 1] << 8));
    }
    return Result;
  }
  return FConverter->AsString();
}

htString TBuffer::GetString(int FromIndex, int UntilIndex) {
  htString Result;
  if (!FConverter || UntilIndex - FromIndex < 1) return Result;
  // The read position and the decoding state are put back however this ends, so that the
  // reader goes on in the shift state it was in.
  struct Restore {
    TBuffConverter* C;
    TBuffPointer P;
    uint64_t State;
    // Runs on each way out of GetString, including an exception from a converter or from growing
    // the result.
    ~Restore() {
      C->SetPos(P);
      C->RestoreState(State);
    }
  } Restore{FConverter.get(), FConverter->Pos(), FConverter->SaveState()};
  SetPosition(FromIndex);
  // The limit is tested before each character, so one that starts below UntilIndex is taken whole.
  // With 16-bit units, 0 to 3 reads at offsets 0 and 2 and stops at 4.
  while (Position() < UntilIndex) {
    TBuffPointer Before = FConverter->Pos();
    htChar C = NextChar();
    if (FConverter->Pos() == Before) break;  // at the end: nothing more to read
    Result.push_back(C);
  }
  return Result;
}

void TBuffer::SetPosition(int Value) {
  if (!FConverter) return;
  // Offsets count from the first stored byte, so a position inside the byte order mark is allowed.
  // FEnd itself is valid and means nothing is left to read.
  int V = std::clamp(Value, 0, FEnd);
  FConverter->SetPos(FBuffer.data() + V);
}

void TBuffer::SetCodePage(int CodePage) {
  if (FState.Contains(bsFixedCodePage)) return;
  // Keeping the initial code page preserves the raw unit size, so only the decoding of the units
  // changes.
  SetCodePages(CodePage, FConverter ? FConverter->InitalCodePage() : CodePage);
}

void TBuffer::SetCodePages(int CodePage, int InitialCodePage) {
  // CodePage alone decides whether there is work to do; when it is unchanged, InitialCodePage is
  // not applied.
  if (FConverter && FConverter->CodePage() == CodePage) return;
  TBuffConverterClass Cls = FindConverterClass(CodePage);
  // A code page without a registered class falls back to the base converter.
  if (!Cls) Cls = ConverterClassOf<TBuffConverter>();
  if (FConverter) {
    // The old converter gets the new code pages first because CreateCopy takes them, along with
    // the position, from its source.
    FConverter->SetCodePage(CodePage);
    FConverter->SetInitalCodePage(InitialCodePage);
    FConverter = TBuffConverter::CreateCopy(Cls, *FConverter);
  } else {
    FConverter = Cls->Create(FBuffer.data() + FStart, FBuffer.data() + FEnd, CodePage,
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
  // The source's converter points into the source's bytes, so it can't be cloned; a new one is
  // built over this buffer's own copy and starts at FStart, not at the source's read position.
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
int FindSeq(const uint8_t* P, int From, int End, uint8_t A, uint8_t B, uint8_t C) {
  for (int I = From; I < End; ++I) {
    if (P[I] == 0) return -1;
    // The bound is checked before the later bytes are read, so a sequence cut off by End does not
    // match.
    if (P[I] == A && I + 2 < End && P[I + 1] == B && P[I + 2] == C) return I;
  }
  return -1;
}

}  // namespace

void TBuffer::DetectCodePage() {
  // Without a converter, SetCodePages builds one at FStart instead of carrying an old position
  // over.
  FConverter.reset();
  const uint8_t* P = FBuffer.data();
  int N = FEnd;
  auto Fixed = [&](int Start, int Cp, uint32_t Bom) {
    // FStart must be set before SetCodePages, which places the new converter there, past any mark.
    FStart = Start;
    FBomLength = Bom;
    SetCodePages(Cp, Cp);
    FState.Include(bsFixedCodePage);
  };
  if (N >= 2) {
    if (P[0] == 0xEF && P[1] == 0xBB && N >= 3 && P[2] == 0xBF) return Fixed(3, 65001, 3);
    if (P[0] == 0xFF && P[1] == 0xFE) return Fixed(2, 1200, 2);
    if (P[0] == 0xFE && P[1] == 0xFF) return Fixed(2, 1201, 2);
    // Without a mark, one zero among the first two bytes suggests 16-bit text: 41 00 is taken as
    // little-endian, 00 41 as big-endian.
    if (P[0] != 0 && P[1] == 0) return Fixed(0, 1200, 0);
    if (P[0] == 0 && P[1] != 0) return Fixed(0, 1201, 0);
  }
  int A = FindSeq(P, FStart, N, 0x1B, 0x24, 0x40);
  int B = FindSeq(P, FStart, N, 0x1B, 0x24, 0x42);
  // Takes the later of the two first matches, or -1 when neither is found. With matches at 4 and
  // 20, a closing escape counts only from 20 onward.
  int From = std::max(A, B);
  if (From >= 0) {
    if (FindSeq(P, From, N, 0x1B, 0x28, 0x4A) >= 0 || FindSeq(P, From, N, 0x1B, 0x28, 0x42) >= 0)
      return Fixed(FStart, 50220, 0);
  }
  // Nothing was recognised, so the code page is left unfixed and a later SetCodePage can still
  // choose one; initial code page 0 fetches single bytes.
  SetCodePages(0, 0);
}

}  // namespace pagivo
