// Every entry point of the platform's libraries that the plug-in calls, made to
// fail at its first call and at every call on a sample with finder items, a
// chassis and its link module: the capture of that machine, replayed, must
// answer the host as the machine did, or the capture must say that the replay
// may differ (notReplayed, and an exit code that is not 0). The table of all
// cases is printed (replayed / said / differs).
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <windows.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/source/tPluginSystem.h"
#include "tests/support/tRunProgram.h"
#include "tests/support/tScratch.h"

namespace {

using nlohmann::json;
using zqtest::tRun;

std::string shown(const tRun& run)
{
   return "exit " + std::to_string(run.exitCode) + "\n" + run.out + "\nstandard error:\n" + run.err;
}

// What the host program shows, as text, as JSON and as the link tree.
std::string showDevices()
{
   return shown(zqtest::runProgram("kvxmanager.exe", false)) + shown(zqtest::runProgram("kvxmanager.exe --json", false)) +
          shown(zqtest::runProgram("kvxmanager.exe --tree", false));
}

// The entry points the stand-ins' event log shows called, by library.
std::map<std::string, std::set<std::string>> entryPointsCalled(const std::string& log)
{
   std::map<std::string, std::set<std::string>> out;
   std::istringstream lines(log);
   std::string library, event, entry;
   for (std::string line; std::getline(lines, line);)
   {
      std::istringstream words(line);
      if (words >> library >> event >> entry && event == "call")
         out[library].insert(entry);
   }
   return out;
}

// A failing status of each stand-in that means nothing more particular than
// "it did not work".
const std::map<std::string, int32_t> kFailure = {{"zqkvxf", -55090}, {"zqpcibrd", -313090}, {"zqqpxi", -380790}};

enum class tOutcome
{
   replayed,
   said,
   differs,
};

const char* outcomeText(tOutcome o)
{
   return o == tOutcome::replayed ? "replayed" : o == tOutcome::said ? "said" : "differs";
}

TEST(CaptureFaultTable, EveryFailureOfEveryEntryPointIsReplayedOrSaid)
{
   plugintest::tPluginSystem system;
   const std::string sample = "finder-items";
   system.use(sample);
   showDevices();
   const auto called = entryPointsCalled(zqtest::readFile(system.path("events.log")));
   ASSERT_FALSE(called.empty());

   zqtest::tScratch scratch;
   struct tRow
   {
      std::string library, entry;
      tOutcome first = tOutcome::replayed, every = tOutcome::replayed;
      std::string detail;
   };
   std::vector<tRow> rows;
   int n = 0;
   for (const auto& library : called)
      for (const std::string& entry : library.second)
      {
         tRow row{library.first, entry};
         for (const bool firstOnly : {true, false})
         {
            system.use(sample);
            json fault{{"entry", entry}, {"status", kFailure.at(library.first)}};
            if (firstOnly)
               fault["call"] = 1;
            system.addFault(fault);
            const std::string machine = showDevices();
            const std::string folder = scratch.path("c" + std::to_string(++n));
            const tRun captured =
               zqtest::runProgram("zqsyscapture.exe --no-machine-name --out \"" + folder + "\"", false);
            const json manifest = json::parse(zqtest::readFile(folder + "\\manifest.json"), nullptr, false);
            const bool said = captured.exitCode != 0 && manifest.is_object() && manifest.contains("notReplayed") &&
                              !manifest["notReplayed"].empty();
            system.useFolder(folder);
            const std::string replay = showDevices();
            const tOutcome outcome = replay == machine ? tOutcome::replayed : said ? tOutcome::said : tOutcome::differs;
            (firstOnly ? row.first : row.every) = outcome;
            if (outcome == tOutcome::differs)
               row.detail += std::string(firstOnly ? "first call" : "every call") + ": the machine showed\n" + machine +
                             "\nthe replay shows\n" + replay + "\n";
            zqtest::removeTree(folder);
         }
         rows.push_back(row);
      }

   std::map<std::string, size_t> counts;
   std::printf("%-48s %-9s %-9s\n", "entry point", "first", "every");
   for (const tRow& row : rows)
   {
      std::printf("%-48s %-9s %-9s\n", (row.library + " " + row.entry).c_str(), outcomeText(row.first),
                  outcomeText(row.every));
      ++counts[outcomeText(row.first)];
      ++counts[outcomeText(row.every)];
   }
   std::printf("%zu cases: %zu replayed, %zu said, %zu differ\n", rows.size() * 2, counts["replayed"], counts["said"],
               counts["differs"]);
   for (const tRow& row : rows)
      EXPECT_TRUE(row.first != tOutcome::differs && row.every != tOutcome::differs)
         << row.library << " " << row.entry << "\n" << row.detail;
}

}  // namespace
