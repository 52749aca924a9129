// Versions as the programs report them: every program and DLL that the release
// ships carries the release's version in its version resource, and the
// programs' --version line is the same version. Every shipped program answers
// --version and --help alike, and a wrong command line the same way.
#include <gtest/gtest.h>
#include <windows.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/ProgramFolder.h"
#include "tests/support/tRunProgram.h"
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

std::string firstLine(const std::string& text)
{
   std::string line = text.substr(0, text.find('\n'));
   if (!line.empty() && line.back() == '\r')
      line.pop_back();
   return line;
}

std::string lower(std::string text)
{
   std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
   return text;
}

// The same answers from every program of the release: --version prints
// "<program> MAJOR.MINOR.PATCH" first, --help the usage, both on standard output
// with exit code 0; a wrong command line says what was wrong first, on
// standard error, then the usage (or where to find it), with exit code 2 and
// nothing on standard output.
TEST(ToolVersion, EveryShippedProgramAnswersVersionHelpAndUsageErrors)
{
   std::vector<std::string> programs;
   for (const std::string& name : shippedBinaries())
      if (name.compare(name.size() - 4, 4, ".exe") == 0)
         programs.push_back(name.substr(0, name.size() - 4));
   ASSERT_GE(programs.size(), 5u) << "the release's file list names too few programs";
   for (const std::string& program : programs)
   {
      SCOPED_TRACE(program);
      const zqtest::tRun version = zqtest::runProgram(program + ".exe --version", false);
      EXPECT_EQ(version.exitCode, 0u) << version.err;
      EXPECT_EQ(firstLine(version.out), versionLine(program.c_str())) << version.out;

      const zqtest::tRun help = zqtest::runProgram(program + ".exe --help", false);
      EXPECT_EQ(help.exitCode, 0u) << help.err;
      EXPECT_EQ(lower(help.out).find("usage: " + program + " "), 0u) << help.out;
      EXPECT_NE(help.out.find("--version"), std::string::npos) << help.out;
      EXPECT_EQ(help.err, "");

      for (const char* wrong : {"--no-such-option", "--version-x"})
      {
         const zqtest::tRun run = zqtest::runProgram(program + ".exe " + wrong, false);
         EXPECT_EQ(run.exitCode, 2u) << wrong;
         EXPECT_EQ(run.out, "") << wrong;
         const std::string first = firstLine(run.err);
         EXPECT_EQ(first.find(program + ": "), 0u) << run.err;
         EXPECT_NE(first.find(wrong), std::string::npos) << run.err;
         // then the usage, or where it is (a long one)
         EXPECT_TRUE(lower(run.err).find("usage: " + program) != std::string::npos ||
                     first.find("(see --help)") != std::string::npos)
            << run.err;
      }
   }
}

// Asked for JSON, the checker's version is JSON too.
TEST(ToolVersion, TheCheckersVersionInJson)
{
   for (const char* arguments : {"--json --version", "--version --json"})
   {
      const zqtest::tRun run = zqtest::runProgram(std::string("zqdesccheck.exe ") + arguments, false);
      EXPECT_EQ(run.exitCode, 0u) << arguments;
      const nlohmann::json doc = nlohmann::json::parse(run.out, nullptr, false);
      ASSERT_TRUE(doc.is_object()) << arguments << ": " << run.out;
      EXPECT_EQ(doc.value("tool", ""), "zqdesccheck");
      EXPECT_EQ(doc.value("version", ""), releaseVersion());
   }
}

}  // namespace
