/*
 * Byte streams over memory and over C files, plus helpers for paths and whole files. The TStream
 * methods are built only on the Read, Write and Seek of the derived class, so they work the same
 * for both kinds. Read and Write may handle fewer bytes than asked; ReadBuffer and WriteBuffer
 * turn that into an EStreamError. The path helpers work on text and know only '/' as separator.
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

// Finds the size by seeking to the end, then puts the old position back so callers don't notice.
int64_t TStream::Size() {
  int64_t p = Seek(0, soCurrent);
  int64_t s = Seek(0, soEnd);
  Seek(p, soBeginning);
  return s;
}

void TStream::SetSize(int64_t) { throw EStreamError("Stream size cannot be changed"); }

void TStream::ReadBuffer(void* buffer, int64_t count) {
  if (count > 0 && Read(buffer, count) != count) throw EStreamError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count > 0 && Write(buffer, count) != count) throw EStreamError("Stream write error");
}

// A count of 0 means the whole source from its start; any other count copies from the current
// position. The copy stops early when the source runs out, so compare the result with count if a
// short copy matters.
int64_t TStream::CopyFrom(TStream& source, int64_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  char buf[65536];
  int64_t done = 0;
  while (done < count) {
    int64_t n = std::min<int64_t>(sizeof buf, count - done);
    int64_t got = source.Read(buf, n);
    if (got <= 0) break;
    WriteBuffer(buf, got);
    done += got;
  }
  return done;
}

// Reads from the current position, not from the start, until Read delivers nothing more.
std::string TStream::ReadRest() {
  std::string out;
  char buf[65536];
  for (;;) {
    int64_t got = Read(buf, sizeof buf);
    if (got <= 0) break;
    out.append(buf, static_cast<size_t>(got));
  }
  return out;
}

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  // Seek can leave the position beyond the end, so this test also keeps the subtraction below from
  // going negative.
  if (count <= 0 || FPos >= Size()) return 0;
  int64_t n = std::min<int64_t>(count, Size() - FPos);
  std::memcpy(buffer, FData.data() + FPos, static_cast<size_t>(n));
  FPos += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  // Writing overwrites in place and grows the data only when needed: at position 10 of a 4-byte
  // stream, writing 2 bytes makes the size 12.
  if (FPos + count > Size()) FData.resize(static_cast<size_t>(FPos + count));
  std::memcpy(FData.data() + FPos, buffer, static_cast<size_t>(count));
  FPos += count;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? FPos : Size();
  // Only the lower side is clamped; a position past the end is kept and takes effect at the next
  // Write.
  FPos = std::max<int64_t>(0, base + offset);
  return FPos;
}

void TMemoryStream::SetSize(int64_t size) {
  FData.resize(static_cast<size_t>(std::max<int64_t>(0, size)));
  if (FPos > size) FPos = size;
}

void TMemoryStream::LoadFromFile(const std::string& path) {
  std::string bytes;
  // Reads into a local string first, so a failed load leaves the current data and position as they
  // were.
  if (!ReadFileBytes(path, bytes)) throw EStreamError("Cannot open file \"" + path + "\"");
  FData.assign(bytes.begin(), bytes.end());
  FPos = 0;
}

void TMemoryStream::SaveToFile(const std::string& path) const {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  if (!f) throw EStreamError("Cannot create file \"" + path + "\"");
  f.write(reinterpret_cast<const char*>(FData.data()), static_cast<std::streamsize>(FData.size()));
  if (!f) throw EStreamError("Cannot write file \"" + path + "\"");
}

void TMemoryStream::LoadFromStream(TStream& s) {
  // Takes the whole source whatever its position was, and leaves this stream at its start, ready
  // for reading.
  s.SetPosition(0);
  FData.clear();
  FPos = 0;
  CopyFrom(s, s.Size());
  FPos = 0;
}

TFileStream::TFileStream(const std::string& path, TFileMode mode) : FPath(path) {
  // fmCreate empties an existing file; the other modes need the file to exist already.
  const char* m = mode == fmOpenRead ? "rb" : mode == fmCreate ? "w+b" : "r+b";
  if (mode != fmCreate) {
    struct stat st;
    // On Linux fopen can open a folder for reading and only the later reads fail, so folders are
    // refused here.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
      throw EStreamError("Cannot open file \"" + path + "\": it is a folder");
  }
  FFile = std::fopen(path.c_str(), m);
  if (!FFile) throw EStreamError("Cannot open file \"" + path + "\": " + std::strerror(errno));
}

TFileStream::~TFileStream() {
  if (FFile) std::fclose(FFile);
}

int64_t TFileStream::Read(void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return static_cast<int64_t>(std::fread(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  if (count <= 0) return 0;
  return static_cast<int64_t>(std::fwrite(buffer, 1, static_cast<size_t>(count), FFile));
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int w = origin == soBeginning ? SEEK_SET : origin == soCurrent ? SEEK_CUR : SEEK_END;
  // A plain query of the position skips fseeko and leaves the stdio buffer alone.
  if (offset != 0 || origin != soCurrent) fseeko(FFile, offset, w);
  return ftello(FFile);
}

bool FileExists(const std::string& path) {
  struct stat st;
  // Only regular files count; stat follows symbolic links, so a link to a file passes.
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool DirectoryExists(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string ExpandFileName(const std::string& path) {
  if (path.empty()) return path;
  std::error_code ec;
  std::filesystem::path p = std::filesystem::absolute(path, ec);
  if (ec) return path;
  // Resolves . and .. in the text alone, so /a/b/../c becomes /a/c even if b is a symbolic link.
  // The path need not exist.
  std::string r = p.lexically_normal().string();
  return r;
}

std::string ExtractFilePath(const std::string& path) {
  size_t p = path.find_last_of('/');
  // Keeps the trailing slash, so path and name join back to the original: /a/b.txt gives /a/ and
  // b.txt.
  return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

std::string ExtractFileName(const std::string& path) {
  size_t p = path.find_last_of('/');
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::string ExtractFileExt(const std::string& path) {
  // Looks in the name alone, so the dot in /a.b/c is no extension. The result includes its dot.
  std::string name = ExtractFileName(path);
  size_t p = name.find_last_of('.');
  return p == std::string::npos ? std::string() : name.substr(p);
}

// On false, out is untouched. An empty file gives true and an empty string.
bool ReadFileBytes(const std::string& path, std::string& out) {
  if (!FileExists(path)) return false;
  std::ifstream f(path, std::ios::binary);
  if (!f) return false;
  std::ostringstream ss;
  ss << f.rdbuf();
  out = ss.str();
  return true;
}

}  // namespace pagivo
