// What the tests of the query-library layer and of the system description
// accessor share: the simulated "zqqpxi.dll" over a system file and an event log
// of each test's own (tests/support/tSimTest.h), and an audit of that log (every
// handle closed once, every container destroyed once, every load unloaded).
// Programs that use this link zqsim_accounts.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "simulator/common/tSimAccounts.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/tProbe.h"
#include "tests/support/tScratch.h"
#include "tests/support/tSimTest.h"

namespace qpxitest {

using namespace zqtest;

// What the event log says about the handles and loads of the query library.
struct tAudit
{
   unsigned loads = 0;
   unsigned unloads = 0;
   unsigned opened = 0;       // item.open
   unsigned duplicated = 0;   // item.dup
   unsigned closed = 0;       // item.close
   unsigned containers = 0;   // container.make
   unsigned destroyed = 0;    // container.destroy
   std::vector<std::string> problems;  // handles closed twice, never, unknown, ...

   bool clean() const { return problems.empty() && loads == unloads; }
};

inline std::string problemsText(const tAudit& audit)
{
   std::string text = "loads " + std::to_string(audit.loads) + ", unloads " + std::to_string(audit.unloads);
   for (const std::string& p : audit.problems)
      text += "\n  " + p;
   return text;
}

// The query library's part of the settled accounts of an event log. Handles are
// numbered anew by every load, so each load is settled on its own.
inline tAudit auditLog(const std::string& logText)
{
   const nZqSim_1_0::tSimAccounts accounts = nZqSim_1_0::settleSimAccounts(logText);
   const auto countOf = [](const std::map<std::string, size_t>& counts) {
      const auto found = counts.find("zqqpxi");
      return static_cast<unsigned>(found == counts.end() ? 0 : found->second);
   };
   tAudit audit;
   audit.loads = countOf(accounts.loads);
   audit.unloads = countOf(accounts.unloads);
   audit.opened = static_cast<unsigned>(accounts.count("zqqpxi item.open"));
   audit.duplicated = static_cast<unsigned>(accounts.count("zqqpxi item.dup"));
   audit.closed = static_cast<unsigned>(accounts.count("zqqpxi item.close"));
   audit.containers = static_cast<unsigned>(accounts.count("zqqpxi container.make"));
   audit.destroyed = static_cast<unsigned>(accounts.count("zqqpxi container.destroy"));
   audit.problems = accounts.problems;
   return audit;
}

// A test with its own system file and event log for the simulated query library.
class tQpxiFixture : public tSimTest
{
protected:
   tAudit audit() const { return auditLog(logText()); }

   // Every handle and container of the log released, every load unloaded, and
   // the library no longer in the process.
   void expectAllReleased()
   {
      const tAudit a = audit();
      EXPECT_TRUE(a.clean()) << problemsText(a);
      EXPECT_GE(a.loads, 1u);
      EXPECT_EQ(nullptr, GetModuleHandleA("zqqpxi.dll"));
   }
};

// A system file with a chassis list and faults, from their JSON texts.
inline std::string systemFile(const std::string& chassis, const std::string& faults = "")
{
   return "{ \"chassis\": [" + chassis + "]" + (faults.empty() ? "" : ", \"faults\": [" + faults + "]") + " }";
}

}  // namespace qpxitest
