// The description checker, run as an integrator runs it: over the sample
// systems through the registered folders, and over description files written
// into a scratch folder.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "tests/source/tPluginSystem.h"
#include "tests/support/tRunProgram.h"

namespace {

using zqtest::tRun;

// Runs the checker with stdout and stderr in one pipe.
tRun runChecker(const std::string& arguments)
{
   return zqtest::runProgram("zqdesccheck.exe " + arguments, true);
}

bool hasLine(const tRun& run, const std::string& line)
{
   for (const std::string& l : zqtest::splitLines(run.out))
      if (l == line)
         return true;
   return false;
}

const char* const kGoodModule =
   "[ModuleId]\nVendor=Zequora\nModel=ZQ PXIe-4410\n"
   "[ModuleParams]\nModuleStyle=Remote\nIntegrated=No\nPossibleLinkTypes=KVX-x4\n"
   "DownstreamPorts=1,2\nLabels=1,2,3\nLinkWidthPerLabel=4\n"
   "[UpstreamPort]\nTraversalMap=d0f0,-\n"
   "[DownstreamPort1]\nTraversalMap=d0f0\n"
   "[DownstreamPort2]\nTraversalMap=d1f0\n";

// The good module with one line replaced (or dropped, when `by` is empty).
std::string goodWith(const std::string& line, const std::string& by)
{
   std::string text = kGoodModule;
   const size_t at = text.find(line + "\n");
   EXPECT_NE(at, std::string::npos) << line;
   text.replace(at, line.size() + 1, by.empty() ? "" : by + "\n");
   return text;
}

TEST(ZqDescCheck, ListsTheLinkModulesOfEachSampleSystem)
{
   plugintest::tPluginSystem system;
   struct
   {
      const char* sample;
      const char* summary;
      bool has4411;
   } cases[] = {
      {"one-chassis", "2 remote controllers: 2 consistent, 0 inconsistent, 0 failed", true},
      {"two-chassis", "1 remote controllers: 1 consistent, 0 inconsistent, 0 failed", false},
      {"empty", "0 remote controllers: 0 consistent, 0 inconsistent, 0 failed", false},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.sample);
      system.use(c.sample);
      const tRun run = runChecker("");
      EXPECT_EQ(run.exitCode, 0u) << run.out;
      EXPECT_TRUE(hasLine(run, "  ResourceManager    \"" + system.path("rm\\") + "\"")) << run.out;
      EXPECT_TRUE(hasLine(run, "  ChassisDescription \"" + system.path("chassis\\") + "\"")) << run.out;
      EXPECT_TRUE(hasLine(run, c.summary)) << run.out;
      EXPECT_EQ(hasLine(run, "Zequora / ZQ PXIe-4411"), c.has4411) << run.out;
      // the embedded controller beside the link modules is no remote controller
      EXPECT_EQ(run.out.find("8840"), std::string::npos) << run.out;
   }

   // the layout of the module that both systems with a chassis hold, as discovery gets it
   system.use("one-chassis");
   const std::vector<std::string> lines = zqtest::splitLines(runChecker("").out);
   const int at = zqtest::firstWithPrefix(lines, "Zequora / ZQ PXIe-4410");
   ASSERT_GE(at, 0);
   ASSERT_GE(lines.size(), static_cast<size_t>(at + 6));
   EXPECT_EQ(lines[at + 1], "  UpstreamMap        \"d0f0,-\"");
   EXPECT_EQ(lines[at + 2], "  DownstreamMaps     \"d0f0\" \"d1f0\"");
   EXPECT_EQ(lines[at + 3], "  Labels             \"1\" \"2\" \"3\"");
   EXPECT_EQ(lines[at + 4], "  LinkWidthPerLabel  4");
   EXPECT_EQ(lines[at + 5], "  Layout             consistent: 2 downstream ports, walked at 4 lanes per label");
}

TEST(ZqDescCheck, DatabaseFaultsAreNamedAndExitNonZero)
{
   plugintest::tPluginSystem system;

   // a layout that discovery refuses: two downstream ports, two labels
   system.use("one-chassis");
   system.setDescription("ZQ PXIe-4410", goodWith("Labels=1,2,3", "Labels=1,2"));
   tRun run = runChecker("");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasLine(run, "  Layout             inconsistent: 2 downstream ports need at least 3 labels, 2 given"
                            " (discovery fails with -388802 kKvxManErrInvalidParam)"))
      << run.out;
   EXPECT_TRUE(hasLine(run, "2 remote controllers: 1 consistent, 1 inconsistent, 0 failed")) << run.out;

   // a module without ports is consistent and walks nothing
   system.setDescription("ZQ PXIe-4410", goodWith("DownstreamPorts=1,2", ""));
   run = runChecker("");
   EXPECT_EQ(run.exitCode, 0u) << run.out;
   EXPECT_TRUE(hasLine(run, "  Layout             consistent: no downstream ports")) << run.out;

   // the registered folder without its link module folder: the facade's code and the database's
   zqtest::removeTree(system.path("rm\\PXIe System Modules"));
   run = runChecker("");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasLine(run, "Listing failed: -388801 kKvxManErrSoftwareFault: the hardware description database failed"))
      << run.out;
   EXPECT_TRUE(hasLine(run, "  database: -313327 kZqDtErrSearchFailed: the folder cannot be listed (does it exist?)"))
      << run.out;

   // no resource manager folder registered
   HKEY key = nullptr;
   ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Zequora\\ZQ-PXIRM\\CurrentVersion", 0,
                           KEY_SET_VALUE | KEY_WOW64_32KEY, &key),
             ERROR_SUCCESS);
   RegDeleteValueA(key, "Path");
   RegCloseKey(key);
   run = runChecker("");
   system.use("one-chassis");  // registers the folder again for the programs after this one
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasLine(run, "  ResourceManager    missing: -52006: not found (registry value or key missing)"))
      << run.out;
   EXPECT_TRUE(hasLine(run, "  ChassisDescription \"" + system.path("chassis\\") + "\"")) << run.out;
   EXPECT_TRUE(hasLine(run, "  database: -52006: not found (registry value or key missing)")) << run.out;
}

TEST(ZqDescCheck, FilesAreCheckedBeforeTheyAreInstalled)
{
   zqtest::tScratch scratch;
   ASSERT_TRUE(scratch.created());
   struct
   {
      const char* name;
      std::string text;
      bool valid;
      std::vector<std::string> lines;
   } cases[] = {
      {"good", kGoodModule, true,
       {"  Vendor             \"Zequora\"", "  Model              \"ZQ PXIe-4410\"",
        "  DownstreamMaps     \"d0f0\" \"d1f0\"", "  valid"}},
      {"no width", goodWith("LinkWidthPerLabel=4", ""), true,
       {"  DownstreamMaps     none", "  LinkWidthPerLabel  0", "  Layout             consistent: no downstream ports",
        "  note: the file lists 2 downstream ports but no LinkWidthPerLabel; the module is handed out without ports"}},
      {"few labels", goodWith("Labels=1,2,3", "Labels=1"), false,
       {"  invalid: layout"}},
      {"width 2", goodWith("LinkWidthPerLabel=4", "LinkWidthPerLabel=2"), false,
       {"  invalid: -313323 kZqDtErrBadValue: a value is not one of those allowed",
        "  [ModuleParams] LinkWidthPerLabel is \"2\"; it must be 1, 4, 8 or 16"}},
      {"integrated", goodWith("Integrated=No", "Integrated=yes"), false,
       {"  [ModuleParams] Integrated is \"yes\"; it must be No or Yes"}},
      {"no model", goodWith("Model=ZQ PXIe-4410", ""), false,
       {"  invalid: -313322 kZqDtErrNotFound: a required key is missing", "  missing key: [ModuleId] Model"}},
      {"no port section", goodWith("TraversalMap=d1f0", ""), false,
       {"  missing key: [DownstreamPort2] TraversalMap"}},
      {"embedded", goodWith("ModuleStyle=Remote", "ModuleStyle=Embedded"), false,
       {"  invalid: -313325 kZqDtErrInvalidArgument: not a remote controller description (\"ModuleStyle\" is not "
        "\"Remote\")",
        "  [ModuleParams] ModuleStyle is \"Embedded\""}},
   };
   std::string all;
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.name);
      const std::string path = scratch.path(std::string(c.name) + ".ini");
      zqtest::writeFile(path, c.text);
      all += " \"" + path + "\"";
      const tRun run = runChecker("\"" + path + "\"");
      EXPECT_EQ(run.exitCode, c.valid ? 0u : 1u) << run.out;
      EXPECT_TRUE(hasLine(run, path)) << run.out;
      for (const std::string& line : c.lines)
         EXPECT_TRUE(hasLine(run, line)) << line << "\n" << run.out;
      EXPECT_TRUE(hasLine(run, c.valid ? "1 files: 1 valid, 0 invalid" : "1 files: 0 valid, 1 invalid")) << run.out;
   }

   // several files at once, one of them absent: valid only when every one is
   const tRun run = runChecker(all + " \"" + scratch.path("absent.ini") + "\"");
   EXPECT_EQ(run.exitCode, 1u) << run.out;
   EXPECT_TRUE(hasLine(run, "  invalid: -313316 kZqDtErrFileOpen: the file cannot be opened or read")) << run.out;
   EXPECT_TRUE(hasLine(run, "9 files: 2 valid, 7 invalid")) << run.out;
   const tRun good = runChecker("\"" + scratch.path("good.ini") + "\" \"" + scratch.path("no width.ini") + "\"");
   EXPECT_EQ(good.exitCode, 0u) << good.out;
}

TEST(ZqDescCheck, HelpAndUsageErrors)
{
   const tRun help = runChecker("--help");
   EXPECT_EQ(help.exitCode, 0u);
   EXPECT_EQ(help.out.find("Usage: zqdesccheck [FILE...]"), 0u) << help.out;
   const tRun wrong = runChecker("--bogus");
   EXPECT_EQ(wrong.exitCode, 2u);
   EXPECT_NE(wrong.out.find("unknown option --bogus"), std::string::npos) << wrong.out;
}

}  // namespace
