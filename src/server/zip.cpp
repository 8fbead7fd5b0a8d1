/*
 * Builds a whole zip archive in memory in one pass over the entries. Each entry's header, name and
 * raw bytes go straight to the output, while a matching directory record gathers in a second
 * string. That directory is appended after the last entry, followed by the end record that tells
 * readers where it starts.
 */
#include "server/zip.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace pagivo::server {

namespace {

// Low byte first, as zip requires: 0x4b50 goes out as 50 4B, the letters "PK".
void Put16(std::string& O, uint32_t V) {
  O += char(V & 0xFF);
  O += char((V >> 8) & 0xFF);
}
void Put32(std::string& O, uint32_t V) {
  Put16(O, V & 0xFFFF);
  Put16(O, V >> 16);
}

}  // namespace

std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& Entries) {
  if (Entries.size() > 0xFFFF) throw std::length_error("too many entries for a zip archive");
  std::string Out, Central;
  // 1 January 2000, 00:00 in MS-DOS form: a fixed date keeps equal inputs equal archives.
  const uint32_t Time = 0, Date = ((2000 - 1980) << 9) | (1 << 5) | 1;
  for (auto& [Name, Bytes] : Entries) {
    // The size test comes before the subtraction, which therefore cannot wrap.
    if (Name.size() > 0xFFFF || Bytes.size() > 0xFFFFFFFEu || Out.size() > 0xFFFFFFFEu - Bytes.size())
      throw std::length_error("the zip archive would be too large");
    uint32_t Crc = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(Bytes.data()), 0));
    for (size_t At = 0; At < Bytes.size();) {
      // zlib takes a 32-bit length, so the checksum runs over pieces of at most 1 GiB; 2.5 GiB
      // takes three rounds.
      uInt N = uInt(std::min<size_t>(Bytes.size() - At, 1u << 30));
      Crc = uint32_t(crc32(Crc, reinterpret_cast<const Bytef*>(Bytes.data() + At), N));
      At += N;
    }
    // Read before the header is appended, so it points at the header: after a first entry "a" of 3
    // bytes, 30 + 1 + 3 = 34.
    const uint32_t Offset = uint32_t(Out.size()), Size = uint32_t(Bytes.size());
    Put32(Out, 0x04034b50);
    Put16(Out, 10);       // version needed: 1.0
    Put16(Out, 1 << 11);  // names are UTF-8
    Put16(Out, 0);        // stored
    Put16(Out, Time);
    Put16(Out, Date);
    Put32(Out, Crc);
    // Compressed and plain size, equal because the data is stored.
    Put32(Out, Size);
    Put32(Out, Size);
    Put16(Out, uint32_t(Name.size()));
    Put16(Out, 0);
    Out += Name;
    Out += Bytes;

    Put32(Central, 0x02014b50);
    Put16(Central, (3 << 8) | 10);  // made by: Unix, 1.0
    Put16(Central, 10);
    Put16(Central, 1 << 11);
    Put16(Central, 0);
    Put16(Central, Time);
    Put16(Central, Date);
    Put32(Central, Crc);
    Put32(Central, Size);
    Put32(Central, Size);
    Put16(Central, uint32_t(Name.size()));
    Put16(Central, 0);  // extra
    Put16(Central, 0);  // comment
    Put16(Central, 0);  // disk
    Put16(Central, 0);  // internal attributes
    Put32(Central, 0100644u << 16);  // a regular file, rw-r--r--
    Put32(Central, Offset);
    Central += Name;
  }
  if (Out.size() > 0xFFFFFFFFu - Central.size()) throw std::length_error("the zip archive would be too large");
  const uint32_t CentralAt = uint32_t(Out.size());
  Out += Central;
  // End record: two disk numbers, the entry count for this disk and in total, directory size and
  // start, and no comment.
  Put32(Out, 0x06054b50);
  Put16(Out, 0);
  Put16(Out, 0);
  Put16(Out, uint32_t(Entries.size()));
  Put16(Out, uint32_t(Entries.size()));
  Put32(Out, uint32_t(Central.size()));
  Put32(Out, CentralAt);
  Put16(Out, 0);
  return Out;
}

}  // namespace pagivo::server
