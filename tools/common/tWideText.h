// The programs' one conversion between Windows' UTF-16 texts (paths, names,
// the command line) and the UTF-8 they work and write in.
#pragma once
#include <string>

namespace nZqTools {

// A UTF-16 text as UTF-8 (an unpaired surrogate becomes U+FFFD).
std::string utf8Of(const std::wstring& text);

// A UTF-8 text as UTF-16 (a byte outside UTF-8 becomes U+FFFD).
std::wstring wideOf(const std::string& text);

}  // namespace nZqTools
