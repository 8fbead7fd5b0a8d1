// A zip archive of stored (uncompressed) entries: PNG pages are compressed already.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace pagivo::server {

// Entries are (name, bytes); names are stored as given (UTF-8). Raises std::length_error
// beyond the classic format's limits (65535 entries, 4 GiB).
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& Entries);

}  // namespace pagivo::server
