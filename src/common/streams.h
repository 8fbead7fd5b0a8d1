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
  virtual int64_t Read(void* Buffer, int64_t Count) = 0;
  virtual int64_t Write(const void* Buffer, int64_t Count) = 0;
  virtual int64_t Seek(int64_t Offset, TSeekOrigin Origin) = 0;
  virtual int64_t Size();
  virtual void SetSize(int64_t Size);

  int64_t Position() { return Seek(0, soCurrent); }
  void SetPosition(int64_t P) { Seek(P, soBeginning); }
  // Read or write exactly count bytes or raise EStreamError.
  void ReadBuffer(void* Buffer, int64_t Count);
  void WriteBuffer(const void* Buffer, int64_t Count);
  // Copies count bytes from source's position (count 0: the whole source from its start).
  int64_t CopyFrom(TStream& Source, int64_t Count);
  // What is left from the position to the end, as bytes.
  std::string ReadRest();
};

class TMemoryStream : public TStream {
 public:
  TMemoryStream() = default;
  explicit TMemoryStream(std::string Bytes) : FData(Bytes.begin(), Bytes.end()) {}
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  int64_t Size() override { return static_cast<int64_t>(FData.size()); }
  void SetSize(int64_t Size) override;
  void Clear() { FData.clear(); FPos = 0; }
  const uint8_t* Memory() const { return FData.data(); }
  uint8_t* Memory() { return FData.data(); }
  std::string Bytes() const { return std::string(FData.begin(), FData.end()); }
  void LoadFromFile(const std::string& Path);  // raises EStreamError when unreadable
  void SaveToFile(const std::string& Path) const;
  void LoadFromStream(TStream& S);

 private:
  std::vector<uint8_t> FData;
  int64_t FPos = 0;
};

enum TFileMode { fmOpenRead, fmCreate, fmOpenReadWrite };

class TFileStream : public TStream {
 public:
  // Raises EStreamError with the file name when the file cannot be opened.
  TFileStream(const std::string& Path, TFileMode Mode);
  ~TFileStream() override;
  int64_t Read(void* Buffer, int64_t Count) override;
  int64_t Write(const void* Buffer, int64_t Count) override;
  int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
  const std::string& FileName() const { return FPath; }

 private:
  std::string FPath;
  FILE* FFile = nullptr;
};

// A memory stream over the bytes of a string.
class TStringStream : public TMemoryStream {
 public:
  explicit TStringStream(const std::string& Bytes = std::string()) : TMemoryStream(Bytes) {}
  std::string DataString() const { return Bytes(); }
};

// File-system helpers over UTF-8 path names.
bool FileExists(const std::string& Path);       // a regular file
bool DirectoryExists(const std::string& Path);
std::string ExpandFileName(const std::string& Path);  // absolute, with . and .. folded
std::string ExtractFilePath(const std::string& Path); // folder with its trailing '/'
std::string ExtractFileName(const std::string& Path);
std::string ExtractFileExt(const std::string& Path);  // with its dot, "" when none
// Reads the whole file; false when it cannot be read.
bool ReadFileBytes(const std::string& Path, std::string& Out);

}  // namespace pagivo
