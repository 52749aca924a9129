// Versions as the programs report them: every program and DLL that the release
// ships carries the release's version in its version resource, and the
// programs' --version line is the same version.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ProgramFolder.h"
#include "tools/common/tPluginLibrary.h"
#include "tools/common/tToolVersion.h"

namespace {

using namespace nZqTools;

// The shipped DLLs and programs: the lines of the release's file list that
// name one in bin\ or simulator\bin\ (all of them land in the build's bin\).
std::vector<std::string> shippedBinaries()
{
   std::ifstream list(zqtest::sourceFolder() + "tests\\release\\release-files.txt");
   std::vector<std::string> names;
   for (std::string line; std::getline(list, line);)
   {
      if (!line.empty() && line.back() == '\r')
         line.pop_back();
      const size_t slash = line.rfind('/');
      const std::string name = slash == std::string::npos ? line : line.substr(slash + 1);
      const std::string folder = slash == std::string::npos ? "" : line.substr(0, slash);
      if ((folder == "bin" || folder == "simulator/bin") && name.size() > 4 &&
          (name.compare(name.size() - 4, 4, ".exe") == 0 || name.compare(name.size() - 4, 4, ".dll") == 0))
         names.push_back(name);
   }
   return names;
}

std::wstring besideTests(const std::string& name)
{
   std::wstring folder = pluginBesideProgram();
   folder.erase(folder.find_last_of(L'\\') + 1);
   return folder + std::wstring(name.begin(), name.end());
}

TEST(ToolVersion, EveryShippedBinaryCarriesTheReleaseVersion)
{
   const std::vector<std::string> names = shippedBinaries();
   ASSERT_GE(names.size(), 4u) << "the release's file list names no programs";
   for (const std::string& name : names)
   {
      tFileVersion version;
      std::string why;
      ASSERT_TRUE(fileVersion(besideTests(name), version, why)) << name << ": " << why;
      EXPECT_EQ(version.text(4), releaseVersion() + ".0") << name;
   }
}

TEST(ToolVersion, AFileWithoutAVersionResourceIsSaidSo)
{
   tFileVersion version;
   std::string why;
   EXPECT_FALSE(fileVersion(besideTests("fakeplugin.dll"), version, why));
   EXPECT_EQ(why, "no version resource");
   EXPECT_FALSE(fileVersion(besideTests("no such file.dll"), version, why));
   EXPECT_NE(why.find("no version resource"), std::string::npos) << why;
   EXPECT_EQ(versionLine("zqdesccheck"), "zqdesccheck " + releaseVersion());
}

}  // namespace
