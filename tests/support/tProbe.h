// Probes: a copy of the running test program started from a folder of its own,
// where a load by bare name finds first what was copied beside it. The copy runs
// one disabled test of the program and its output is kept.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/ProgramFolder.h"
#include "tests/support/TextFiles.h"
#include "tests/support/tScratch.h"

namespace zqtest {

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
// under their own names. The environment is inherited. A copy or a start that
// fails is a failure of the calling test.
inline tProbe runProbe(const tScratch& folder, const std::string& test, const std::vector<std::string>& libraries = {})
{
   tProbe probe;
   const std::string exe = folder.path("probe.exe");
   if (!CopyFileA(programPath().c_str(), exe.c_str(), FALSE))
   {
      ADD_FAILURE() << "cannot copy the program to " << exe;
      probe.output = "cannot copy the program";
      return probe;
   }
   for (const std::string& library : libraries)
   {
      const std::string name = library.substr(library.find_last_of("\\/") + 1);
      if (!CopyFileA((programFolder() + library).c_str(), folder.path(name).c_str(), FALSE))
         ADD_FAILURE() << "cannot copy " << library;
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
   else
      ADD_FAILURE() << "cannot start " << exe << ": " << GetLastError();
   CloseHandle(output);
   probe.output += readFile(outputPath);
   DeleteFileA(exe.c_str());
   return probe;
}

}  // namespace zqtest
