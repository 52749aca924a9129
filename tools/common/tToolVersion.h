// Versions as the programs report them with --version: the program's own, which
// is the release's (the public header's), and the version resource of a file.
#pragma once
#include <string>

namespace nZqTools {

// "MAJOR.MINOR.PATCH" of the release the program belongs to.
std::string releaseVersion();

// The first line of a program's --version: "<program> MAJOR.MINOR.PATCH".
std::string versionLine(const char* program);

// The file version of a version resource: MAJOR, MINOR, PATCH, BUILD.
struct tFileVersion
{
   unsigned parts[4] = {0, 0, 0, 0};
   // The first `count` parts joined by dots: "15.0.0" for 3.
   std::string text(int count) const;
};

// The file version in the version resource of the file at `path` (UTF-16);
// false with `why` set when the file has none or it cannot be read.
bool fileVersion(const std::wstring& path, tFileVersion& version, std::string& why);

}  // namespace nZqTools
