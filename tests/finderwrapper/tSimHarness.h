// Test harness for the driver wrappers over the simulated platform: a scratch
// folder per test with the system file and the event log, named to the stand-in
// libraries through their environment variables, and the accounts of the log.
// Shared by the finder and the PCI bridge wrapper tests.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "simulator/common/tSimAccounts.h"

namespace wrappertest {

// The folder of the test program, where the stand-ins land.
inline std::string binFolder()
{
   char path[MAX_PATH];
   DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
   std::string p(path, n);
   return p.substr(0, p.find_last_of("\\/") + 1);
}

// A stand-in variant lacking chosen entry points, by path.
inline std::string variant(const std::string& name, const std::string& library)
{
   return binFolder() + "variants\\" + name + "\\" + library;
}

inline std::string readFile(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream s;
   s << in.rdbuf();
   return s.str();
}

class tSimTest : public ::testing::Test
{
protected:
   tSimTest()
   {
      char temp[MAX_PATH];
      GetTempPathA(sizeof temp, temp);
      static unsigned counter = 0;
      _folder = std::string(temp) + "zqwrappertest-" + std::to_string(GetCurrentProcessId()) +
                "-" + std::to_string(++counter) + "\\";
      CreateDirectoryA(_folder.c_str(), nullptr);
   }
   ~tSimTest() override
   {
      DeleteFileA(systemPath().c_str());
      DeleteFileA(logPath().c_str());
      RemoveDirectoryA(_folder.c_str());
   }

   void SetUp() override
   {
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", systemPath().c_str());
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", logPath().c_str());
   }
   void TearDown() override
   {
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", nullptr);
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", nullptr);
   }

   // Writes the system file that the next load of a stand-in reads.
   void system(const std::string& json)
   {
      std::ofstream out(systemPath(), std::ios::binary | std::ios::trunc);
      out << json;
   }
   std::string logText() const { return readFile(logPath()); }
   std::vector<std::string> logLines() const
   {
      std::vector<std::string> lines;
      std::istringstream in(logText());
      std::string line;
      while (std::getline(in, line))
      {
         if (!line.empty() && line.back() == '\r')
            line.pop_back();
         lines.push_back(line);
      }
      return lines;
   }
   // Lines of the log that start with `prefix`, e.g. "zqkvxf list.close".
   size_t logged(const std::string& prefix) const
   {
      size_t n = 0;
      for (const std::string& line : logLines())
         n += line.compare(0, prefix.size(), prefix) == 0;
      return n;
   }
   // Position of the first line starting with `prefix`, or -1.
   int firstLine(const std::string& prefix) const
   {
      std::vector<std::string> lines = logLines();
      for (size_t i = 0; i < lines.size(); ++i)
         if (lines[i].compare(0, prefix.size(), prefix) == 0)
            return static_cast<int>(i);
      return -1;
   }
   nZqSim_1_0::tSimAccounts accounts() const { return nZqSim_1_0::settleSimAccounts(logText()); }

   std::string systemPath() const { return _folder + "system.json"; }
   std::string logPath() const { return _folder + "events.log"; }

private:
   std::string _folder;
};

}  // namespace wrappertest
