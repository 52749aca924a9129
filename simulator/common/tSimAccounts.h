// Reads the stand-ins' event log back and settles the accounts: every library
// unloaded as often as it was loaded, every session, bridge, list, item handle
// and container closed exactly once. For tests of anything that drives the
// simulated platform (link with zqsim_accounts). Pure logic.
#pragma once
#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace nZqSim_1_0
{

struct tSimAccounts
{
   // Loads and unloads per library ("zqqpxi", ...).
   std::map<std::string, size_t> loads;
   std::map<std::string, size_t> unloads;
   // Calls per entry point name.
   std::map<std::string, size_t> calls;
   // Counts of the accountable events, by event name ("item.open", ...).
   std::map<std::string, size_t> events;
   // Everything that does not add up, one sentence each.
   std::vector<std::string> problems;

   bool balanced() const { return problems.empty(); }
   size_t count(const std::string& event) const
   {
      auto found = events.find(event);
      return found == events.end() ? 0 : found->second;
   }
   size_t callsOf(const std::string& entry) const
   {
      auto found = calls.find(entry);
      return found == calls.end() ? 0 : found->second;
   }
   // The problems as one text, for a test's failure message.
   std::string describe() const;
};

// Settles the accounts of a log's text (lines "<library> <event> <values>").
// Handles are counted per load: each load of a library starts afresh, and
// whatever is still open when it is unloaded (or when the log ends) is a problem.
tSimAccounts settleSimAccounts(const std::string& logText);

} // namespace nZqSim_1_0
