// Runs a program of the build (found in the test program's folder) as a user
// runs it, and collects its exit code and output.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace zqtest {

struct tRun
{
   DWORD exitCode = 0xFFFFFFFF;
   std::string out;
   std::string err;  // empty when merged into `out`
   DWORD startError = 0;  // why the program could not be started, or 0
};

// Reads a pipe to its end.
inline std::string drainPipe(HANDLE pipe)
{
   std::string text;
   char chunk[4096];
   DWORD got = 0;
   while (ReadFile(pipe, chunk, sizeof chunk, &got, nullptr) && got > 0)
      text.append(chunk, got);
   return text;
}

// Runs `commandLine` once and waits for it.
inline tRun runProgramOnce(const std::string& commandLine, bool mergeErrors)
{
   SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
   HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
   CreatePipe(&outRead, &outWrite, &inherit, 0);
   SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
   if (!mergeErrors)
   {
      CreatePipe(&errRead, &errWrite, &inherit, 0);
      SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
   }
   STARTUPINFOA startup{};
   startup.cb = sizeof startup;
   startup.dwFlags = STARTF_USESTDHANDLES;
   startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
   startup.hStdOutput = outWrite;
   startup.hStdError = mergeErrors ? outWrite : errWrite;
   PROCESS_INFORMATION process{};
   std::string command = commandLine;
   tRun run;
   const bool started =
      CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process);
   if (!started)
      run.startError = GetLastError();
   CloseHandle(outWrite);
   if (errWrite)
      CloseHandle(errWrite);
   if (started)
   {
      run.out = drainPipe(outRead);
      if (errRead)
         run.err = drainPipe(errRead);
      WaitForSingleObject(process.hProcess, INFINITE);
      GetExitCodeProcess(process.hProcess, &run.exitCode);
      CloseHandle(process.hProcess);
      CloseHandle(process.hThread);
   }
   CloseHandle(outRead);
   if (errRead)
      CloseHandle(errRead);
   return run;
}

// Runs `commandLine` and waits for it. With `mergeErrors` standard error goes
// into the same pipe as standard output; otherwise it is read after standard
// output has ended, so it must stay small (a pipe's buffer). A program that
// exits with code 1 having printed nothing at all, or whose start fails with
// ERROR_INTERNAL_ERROR, is started once more, and that is said: Wine now and
// then fails to start a program so, before any of its code runs. Every program
// here prints something when it fails.
inline tRun runProgram(const std::string& commandLine, bool mergeErrors)
{
   tRun run = runProgramOnce(commandLine, mergeErrors);
   const bool failedStart = run.startError == ERROR_INTERNAL_ERROR ||
                            (run.startError == 0 && run.exitCode == 1 && run.out.empty() && run.err.empty());
   if (failedStart)
   {
      std::printf("%s: %s (a start that Wine failed); starting it once more\n", commandLine.c_str(),
                  run.startError ? "the start failed with error 1359"
                                 : "exited with code 1 before printing anything");
      std::fflush(stdout);
      run = runProgramOnce(commandLine, mergeErrors);
   }
   if (run.startError != 0)
      ADD_FAILURE() << "cannot start " << commandLine << ": " << run.startError;
   return run;
}

}  // namespace zqtest
