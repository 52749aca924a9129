// What the tests of the query-library layer and of the system description
// accessor share: a scratch folder with the system file and the event log of the
// simulated "zqqpxi.dll" (named through its environment variables), an audit of
// that log (every handle closed once, every container destroyed once, every load
// unloaded), and probes: a copy of the test program run from a folder of its own,
// where a load of "zqqpxi.dll" by bare name finds only what was copied beside it.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace qpxitest {

inline std::string programPath()
{
   char path[MAX_PATH];
   const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
   return std::string(path, n);
}

inline std::string programFolder()
{
   const std::string p = programPath();
   return p.substr(0, p.find_last_of("\\/") + 1);
}

inline void writeFile(const std::string& path, const std::string& text)
{
   std::ofstream out(path, std::ios::binary | std::ios::trunc);
   out << text;
}

inline std::string readFile(const std::string& path)
{
   std::ifstream in(path, std::ios::binary);
   std::stringstream s;
   s << in.rdbuf();
   return s.str();
}

inline std::vector<std::string> lines(const std::string& text)
{
   std::vector<std::string> out;
   std::istringstream in(text);
   std::string line;
   while (std::getline(in, line))
   {
      if (!line.empty() && line.back() == '\r')
         line.pop_back();
      out.push_back(line);
   }
   return out;
}

// A fresh folder below the temporary folder, removed with its files.
class tScratch
{
public:
   tScratch()
   {
      char temp[MAX_PATH];
      GetTempPathA(sizeof temp, temp);
      static unsigned counter = 0;
      _folder = std::string(temp) + "zqqpxitest-" + std::to_string(GetCurrentProcessId()) + "-" +
                std::to_string(++counter) + "\\";
      CreateDirectoryA(_folder.c_str(), nullptr);
   }
   ~tScratch()
   {
      WIN32_FIND_DATAA data;
      HANDLE h = FindFirstFileA((_folder + "*").c_str(), &data);
      if (h != INVALID_HANDLE_VALUE)
      {
         do
            DeleteFileA((_folder + data.cFileName).c_str());
         while (FindNextFileA(h, &data));
         FindClose(h);
      }
      RemoveDirectoryA(_folder.c_str());
   }
   tScratch(const tScratch&) = delete;
   tScratch& operator=(const tScratch&) = delete;

   const std::string& folder() const { return _folder; }
   std::string path(const std::string& name) const { return _folder + name; }

private:
   std::string _folder;
};

// What the event log says about the handles and loads of the query library.
struct tAudit
{
   unsigned loads = 0;
   unsigned unloads = 0;
   unsigned opened = 0;       // item.open
   unsigned duplicated = 0;   // item.dup
   unsigned closed = 0;       // item.close of an open handle
   unsigned containers = 0;   // container.make
   unsigned destroyed = 0;    // container.destroy of a live container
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

// Reads the query library's lines of an event log. Handles are numbered anew by
// every load, so each load is audited on its own.
inline tAudit auditLog(const std::vector<std::string>& log)
{
   tAudit audit;
   std::map<std::string, int> items;       // handle -> closes still owed
   std::map<std::string, int> containers;  // handle -> destroys still owed
   auto settle = [&] {
      for (const auto& i : items)
         if (i.second != 0)
            audit.problems.push_back("item " + i.first + " not closed");
      for (const auto& c : containers)
         if (c.second != 0)
            audit.problems.push_back("container " + c.first + " not destroyed");
      items.clear();
      containers.clear();
   };
   for (const std::string& line : log)
   {
      std::istringstream in(line);
      std::string library, event, handle;
      in >> library >> event >> handle;
      if (library != "zqqpxi")
         continue;
      if (event == "load")
      {
         settle();
         ++audit.loads;
      }
      else if (event == "unload")
      {
         ++audit.unloads;
         settle();
      }
      else if (event == "item.open" || event == "item.dup")
      {
         ++(event == "item.open" ? audit.opened : audit.duplicated);
         if (items.count(handle) && items[handle] != 0)
            audit.problems.push_back("handle " + handle + " issued twice");
         items[handle] = 1;
      }
      else if (event == "item.close")
      {
         ++audit.closed;
         if (--items[handle] < 0)
            audit.problems.push_back("item " + handle + " closed twice");
      }
      else if (event == "container.make")
      {
         ++audit.containers;
         containers[handle] = 1;
      }
      else if (event == "container.destroy")
      {
         ++audit.destroyed;
         if (--containers[handle] < 0)
            audit.problems.push_back("container " + handle + " destroyed twice");
      }
      else if (event.find("unknown") != std::string::npos || event.find("left-open") != std::string::npos)
      {
         audit.problems.push_back(line);
      }
   }
   settle();
   return audit;
}

inline size_t countLines(const std::vector<std::string>& log, const std::string& prefix)
{
   size_t n = 0;
   for (const std::string& l : log)
      n += l.compare(0, prefix.size(), prefix) == 0;
   return n;
}

// The outcome of a probe.
struct tProbe
{
   DWORD exitCode = 1;
   std::string output;

   // gtest ran exactly the one selected test and it passed
   bool passed() const { return exitCode == 0 && output.find("[  PASSED  ] 1 test.") != std::string::npos; }
};

// Runs the disabled test `test` (e.g. "Probe.DISABLED_MissingLibrary") in a copy
// of this program placed in `folder`, with `libraries` (paths below the program's
// folder, e.g. "variants\\qpxi-no-getU32Attribute\\zqqpxi.dll") copied beside it
// under their own file names. The environment is inherited.
inline tProbe runProbe(const tScratch& folder, const std::string& test,
                       const std::vector<std::string>& libraries = {})
{
   tProbe probe;
   const std::string exe = folder.path("probe.exe");
   if (!CopyFileA(programPath().c_str(), exe.c_str(), FALSE))
   {
      probe.output = "cannot copy the program";
      return probe;
   }
   for (const std::string& library : libraries)
   {
      const std::string name = library.substr(library.find_last_of("\\/") + 1);
      CopyFileA((programFolder() + library).c_str(), folder.path(name).c_str(), FALSE);
   }
   const std::string outputPath = folder.path("probe-output.txt");
   SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
   HANDLE output = CreateFileA(outputPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
   STARTUPINFOA startup = {};
   startup.cb = sizeof startup;
   startup.dwFlags = STARTF_USESTDHANDLES;
   startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
   startup.hStdOutput = output;
   startup.hStdError = output;
   PROCESS_INFORMATION process = {};
   std::string command = "\"" + exe + "\" --gtest_color=no --gtest_also_run_disabled_tests --gtest_filter=" + test;
   std::vector<char> line(command.begin(), command.end());
   line.push_back('\0');
   if (CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.folder().c_str(), &startup,
                      &process))
   {
      WaitForSingleObject(process.hProcess, 120000);
      GetExitCodeProcess(process.hProcess, &probe.exitCode);
      CloseHandle(process.hThread);
      CloseHandle(process.hProcess);
   }
   CloseHandle(output);
   probe.output += readFile(outputPath);
   DeleteFileA(exe.c_str());
   return probe;
}

// A test with its own system file and event log for the simulated query library.
class tQpxiFixture : public ::testing::Test
{
protected:
   void SetUp() override
   {
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", _scratch.path("system.json").c_str());
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", _scratch.path("events.log").c_str());
   }
   void TearDown() override
   {
      SetEnvironmentVariableA("ZQ_SIM_SYSTEM", nullptr);
      SetEnvironmentVariableA("ZQ_SIM_EVENTLOG", nullptr);
   }

   void system(const std::string& json) { writeFile(_scratch.path("system.json"), json); }
   std::vector<std::string> log() const { return lines(readFile(_scratch.path("events.log"))); }
   size_t logged(const std::string& prefix) const { return countLines(log(), prefix); }
   tAudit audit() const { return auditLog(log()); }
   // Forgets what was logged so far.
   void clearLog() { DeleteFileA(_scratch.path("events.log").c_str()); }

   // Every handle and container of the log released, every load unloaded, and
   // the library no longer in the process.
   void expectAllReleased()
   {
      const tAudit a = audit();
      EXPECT_TRUE(a.clean()) << problemsText(a);
      EXPECT_GE(a.loads, 1u);
      EXPECT_EQ(nullptr, GetModuleHandleA("zqqpxi.dll"));
   }

   tScratch _scratch;
};

// A system file with a chassis list and faults, from their JSON texts.
inline std::string systemFile(const std::string& chassis, const std::string& faults = "")
{
   return "{ \"chassis\": [" + chassis + "]" + (faults.empty() ? "" : ", \"faults\": [" + faults + "]") + " }";
}

}  // namespace qpxitest
