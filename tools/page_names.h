// File names of pages: a name with a page-number pattern ("%d", or "%03d" zero-padded to three
// digits) gives one file per page.
#pragma once

#include <cstddef>
#include <string>

namespace pagivo::cli {

// Whether Name holds a page-number pattern: %d, or %0Nd (zero-padded to N digits). At and Len
// give its place, Digits the padding (0 for %d).
bool FindPageNumber(const std::string& Name, size_t& At, size_t& Len, int& Digits);
// Pattern with its page-number pattern replaced by Page (Pattern itself when it has none).
std::string PageFileName(const std::string& Pattern, int Page);

}  // namespace pagivo::cli
