/*
 * Moves bytes between memory, files and strings through one read, write and seek interface, and
 * splits path names. The base class builds its size query, exact transfers and copying from the
 * three virtual calls, so they work on each kind of stream. Stream objects report failure by
 * raising EStreamError, while the path helpers return false, an empty string or the path they were
 * given. Loading a memory stream from a file goes through ReadFileBytes.
 */
#include "common/streams.h"

#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "common/exceptions.h"

namespace pagivo {

// Finds the size by seeking to the end, then puts the position back, so callers can ask in the
// middle of reading.
int64_t TStream::Size() {
  int64_t P = Seek(0, soCurrent);
  int64_t S = Seek(0, soEnd);
  Seek(P, soBeginning);
  return S;
}

// Fallback for streams that do not override it; a file stream therefore raises here, while a
// memory stream resizes.
void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* Buffer, int64_t Count) {
  if (Count > 0 && Read(Buffer, Count) != Count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* Buffer, int64_t Count) {
  if (Count > 0 && Write(Buffer, Count) != Count) throw EStreamError("Stream write error");
}

// Copies in blocks of at most 64 KB. A source that ends early stops the loop without an error, so
// the result can be less than Count; a short write raises through WriteBuffer.
int64_t TStream::CopyFrom(TStream& Source, int64_t Count) {
  if (Count == 0) {
    Source.SetPosition(0);
    Count = Source.Size();
  }
  char Buf[65536];
  int64_t Done = 0;
  while (Done < Count) {
    int64_t N = std::min<int64_t>(sizeof Buf, Count - Done);
    int64_t Got = Source.Read(Buf, N);
    if (Got <= 0) break;
    WriteBuffer(Buf, Got);
    Done += Got;
  }
  return Done;
}

std::string TStream::ReadRest() {
  std::string Out;
  char Buf[65536];
  for (;;) {
    int64_t Got = Read(Buf, sizeof Buf);
    if (Got <= 0) break;
    Out.append(Buf, static_cast<size_t>(Got));
  }
  return Out;
}

int64_t TMemoryStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0 || FPos >= Size()) return 0;
  int64_t N = std::min<int64_t>(Count, Size() - FPos);
  std::memcpy(Buffer, FData.data() + FPos, static_cast<size_t>(N));
  FPos += N;
  return N;
}

// Overwrites from the position and grows the data only when the write passes the end. After a seek
// beyond the end, the resize fills the gap with zero bytes.
int64_t TMemoryStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  if (FPos + Count > Size()) FData.resize(static_cast<size_t>(FPos + Count));
  std::memcpy(FData.data() + FPos, Buffer, static_cast<size_t>(Count));
  FPos += Count;
  return Count;
}

// The position is held at 0 or above but may lie past the end: reads there return 0, and a write
// extends the data.
int64_t TMemoryStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int64_t Base = Origin == soBeginning ? 0 : Origin == soCurrent ? FPos : Size();
  FPos = std::max<int64_t>(0, Base + Offset);
  return FPos;
}

void TMemoryStream::SetSize(int64_t Size) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(0, Size)));
  if (FPos > Size) FPos = Size;
}

void TMemoryStream::LoadFromFile(const std::string& Path) {
  std::string Bytes;
  // The bytes go into a local string first, so a failed load leaves the old content and position
  // as they were.
  if (!ReadFileBytes(Path, Bytes)) throw EStreamError("Cannot open file \"" + Path + "\"");
  FData.assign(Bytes.begin(), Bytes.end());
  FPos = 0;
}

void TMemoryStream::SaveToFile(const std::string& Path) const {
  std::ofstream F(Path, std::ios::binary | std::ios::trunc);
  if (!F) throw EStreamError("Cannot create file \"" + Path + "\"");
  F.write(reinterpret_cast<const char*>(FData.data()), static_cast<std::streamsize>(FData.size()));
  if (!F) throw EStreamError("Cannot write file \"" + Path + "\"");
}

void TMemoryStream::LoadFromStream(TStream& S) {
  S.SetPosition(0);
  FData.clear();
  FPos = 0;
  CopyFrom(S, S.Size());
  FPos = 0;
}

TFileStream::TFileStream(const std::string& Path, TFileMode Mode) : FPath(Path) {
  // Creating empties an existing file; the read-write mode needs the file to exist already.
  const char* M = Mode == fmOpenRead ? "rb" : Mode == fmCreate ? "w+b" : "r+b";
  if (Mode != fmCreate) {
    struct stat St;
    // On Linux fopen can open a folder for reading and fail only at the first read, so folders are
    // refused here with a clear message.
    if (stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode))
      throw EStreamError("Cannot open file \"" + Path + "\": it is a folder");
  }
  FFile = std::fopen(Path.c_str(), M);
  if (!FFile) throw EStreamError("Cannot open file \"" + Path + "\": " + std::strerror(errno));
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

int64_t TFileStream::Read(void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  return static_cast<int64_t>(std::fread(Buffer, 1, static_cast<size_t>(Count), FFile));
}

int64_t TFileStream::Write(const void* Buffer, int64_t Count) {
  if (Count <= 0) return 0;
  return static_cast<int64_t>(std::fwrite(Buffer, 1, static_cast<size_t>(Count), FFile));
}

int64_t TFileStream::Seek(int64_t Offset, TSeekOrigin Origin) {
  int W = Origin == soBeginning ? SEEK_SET : Origin == soCurrent ? SEEK_CUR : SEEK_END;
  // Asking for the position (offset 0 from the current one) moves nothing, so it goes straight to
  // ftello.
  if (Offset != 0 || Origin != soCurrent) fseeko(FFile, Offset, W);
  return ftello(FFile);
}

bool FileExists(const std::string& Path) {
  struct stat St;
  return !Path.empty() && stat(Path.c_str(), &St) == 0 && S_ISREG(St.st_mode);
}

bool DirectoryExists(const std::string& Path) {
  struct stat St;
  return !Path.empty() && stat(Path.c_str(), &St) == 0 && S_ISDIR(St.st_mode);
}

// Works on the text of the path: the file need not exist, and symbolic links are not resolved. In
// the folder "/w", "a/../b" becomes "/w/b".
std::string ExpandFileName(const std::string& Path) {
  if (Path.empty()) return Path;
  std::error_code Ec;
  std::filesystem::path P = std::filesystem::absolute(Path, Ec);
  if (Ec) return Path;
  std::string R = P.lexically_normal().string();
  return R;
}

std::string ExtractFilePath(const std::string& Path) {
  size_t P = Path.find_last_of('/');
  return P == std::string::npos ? std::string() : Path.substr(0, P + 1);
}

std::string ExtractFileName(const std::string& Path) {
  size_t P = Path.find_last_of('/');
  return P == std::string::npos ? Path : Path.substr(P + 1);
}

std::string ExtractFileExt(const std::string& Path) {
  // The folder is cut off first so that a dot in it does not count: "/a.d/x" has no extension, and
  // "x.tar.gz" gives ".gz".
  std::string Name = ExtractFileName(Path);
  size_t P = Name.find_last_of('.');
  return P == std::string::npos ? std::string() : Name.substr(P);
}

bool ReadFileBytes(const std::string& Path, std::string& Out) {
  // Folders and other non-regular files fail here, before Out is touched. An empty file succeeds
  // with an empty Out.
  if (!FileExists(Path)) return false;
  std::ifstream F(Path, std::ios::binary);
  if (!F) return false;
  std::ostringstream Ss;
  Ss << F.rdbuf();
  Out = Ss.str();
  return true;
}

}  // namespace pagivo
