// A test over the simulated platform: a scratch folder of its own with the system
// file and the event log, named to the stand-in libraries through ZQ_SIM_SYSTEM
// and ZQ_SIM_EVENTLOG for the time of the test, and what the log says.
// accounts() and expectBalanced() need the test program to link zqsim_accounts.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulator/common/tSimAccounts.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TextFiles.h"
#include "tests/support/tScratch.h"

namespace zqtest {

// Names a system file and an event log to the stand-ins that load from now on
// (nullptr for none), or takes the names back.
inline void pointSimulatorAt(const char* systemFile, const char* eventLog)
{
   SetEnvironmentVariableA("ZQ_SIM_SYSTEM", systemFile);
   SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", eventLog);
}

// A stand-in in bin/ by path, e.g. library("zqkvxf.dll").
inline std::string library(const std::string& name) { return programFolder() + name; }

// A stand-in variant lacking chosen entry points, by path:
// bin/variants/<name>/<library>.
inline std::string variant(const std::string& name, const std::string& library)
{
   return programFolder() + "variants\\" + name + "\\" + library;
}

class tSimTest : public ::testing::Test
{
protected:
   void SetUp() override { pointSimulatorAt(systemPath().c_str(), logPath().c_str()); }
   void TearDown() override { pointSimulatorAt(nullptr, nullptr); }

   // Writes the system file that the next load of a stand-in reads.
   void system(const std::string& json) { writeFile(systemPath(), json); }

   std::string logText() const { return readFile(logPath()); }
   std::vector<std::string> log() const { return splitLines(logText()); }
   // Lines of the log that start with `prefix`, e.g. "zqkvxf list.close".
   size_t logged(const std::string& prefix) const { return countPrefix(log(), prefix); }
   // Position of the first line starting with `prefix`, or -1.
   int firstLine(const std::string& prefix) const { return firstWithPrefix(log(), prefix); }
   // Forgets what was logged so far.
   void clearLog() { DeleteFileA(logPath().c_str()); }

   nZqSim_1_0::tSimAccounts accounts() const { return nZqSim_1_0::settleSimAccounts(logText()); }
   // Everything closed once, and `library` ("zqkvxf", ...) loaded and unloaded
   // `loads` times.
   void expectBalanced(const std::string& library, size_t loads) const
   {
      nZqSim_1_0::tSimAccounts a = accounts();
      EXPECT_TRUE(a.balanced()) << a.describe();
      EXPECT_EQ(a.loads[library], loads);
      EXPECT_EQ(a.unloads[library], loads);
   }

   std::string systemPath() const { return scratch.path("system.json"); }
   std::string logPath() const { return scratch.path("events.log"); }

   tScratch scratch;
};

}  // namespace zqtest
