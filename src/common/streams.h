// Byte streams: memory, file and string streams with a common interface.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/types.h"

namespace pagivo {

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Reads up to count bytes; returns how many were read.
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, TSeekOrigin origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t size);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t p) { Seek(p, soBeginning); }
  // Read or write exactly count bytes or raise EStreamError.
  void ReadBuffer(void* buffer, int64_t count);
  void WriteBuffer(const void* buffer, int64_t count);
  // Copies count bytes from source's position (count 0: the whole source from its start).
  int64_t CopyFrom(TStream& source, int64_t count);
  // What is left from the position to the end, as bytes.
  std::string ReadRest();
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string bytes) : FData(bytes.begin(), bytes.end()) {}
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t size) override;
  void Clear() { FData.clear(); FPos = 0; }
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  std::string Bytes() const { return std::string(FData.begin(), FData.end()); }
  void LoadFromFile(const std::string& path);  // raises EStreamError when unreadable
  void SaveToFile(const std::string& path) const;
  void LoadFromStream(TStream& s);

 private:
  std::vector<uint8_t> FData;
  int64_t FPos = 0;
};

enum TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite };

class TFileStream : public TStream {
 public:
  // Raises EStreamError with the file name when the file cannot be opened.
  TFileStream(const std::string& path, TFileMode mode);
  ~TFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, TSeekOrigin origin) override;
  const std::string& FileName() const { return FPath; }

 private:
  std::string FPath;
  FILE* FFile = nullptr;
};

// A memory stream over the bytes of a string.
class TStringStream : public TMemoryStream {
 public:
  explicit TStringStream(const std::string& bytes = std::string()) : TMemoryStream(bytes) {}
  std::string DataString() const { return Bytes(); }
};

// File-system helpers over UTF-8 path names.
bool FileExists(const std::string& path);       // a regular file
bool DirectoryExists(const std::string& path);
std::string ExpandFileName(const std::string& path);  // absolute, with . and .. folded
std::string ExtractFilePath(const std::string& path); // folder with its trailing '/'
std::string ExtractFileName(const std::string& path);
std::string ExtractFileExt(const std::string& path);  // with its dot, "" when none
// Reads the whole file; false when it cannot be read.
bool ReadFileBytes(const std::string& path, std::string& out);

}  // namespace pagivo
