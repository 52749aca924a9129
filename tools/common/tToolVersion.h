// Versions as the programs report them with --version: the program's own, which
// is the release's (the public header's), and the version resource of a file.
// The first two are pure (also for the programs built natively); the version
// resource is read through Windows.
#pragma once
#include <string>

#include "zqkvxpxi.h"

namespace nZqTools {

// "MAJOR.MINOR.PATCH" of the release the program belongs to.
inline std::string releaseVersion()
{
   return std::to_string(KVXPLUGIN_VERSION_MAJOR) + "." + std::to_string(KVXPLUGIN_VERSION_MINOR) + "." +
          std::to_string(KVXPLUGIN_VERSION_PATCH);
}

// The first line of a program's --version: "<program> MAJOR.MINOR.PATCH".
inline std::string versionLine(const char* program)
{
   return std::string(program) + " " + releaseVersion();
}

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
