// zqallocsweep: refuses allocations of the plug-in one at a time, or from one on,
// and checks every run: no crash, no exception out of an export, a success only
// with the answers of a clean run, the stand-ins' event log balanced.
//
//   zqallocsweep [--sample NAME]... [--scenario initialize|queries]...
//                [--mode one|from]... [--step K] [--plugin PATH] [--fresh-thread]
//
// Defaults: every sample, both scenarios, both modes, every allocation (step 1).
// "initialize" refuses allocations of kvxPlugin_initialize and then compares the
// whole device list; "queries" initializes cleanly and refuses allocations while
// every attribute of every device is asked. Each run loads the plug-in afresh.
// With --fresh-thread the refused calls run on a thread of their own, new to
// the plug-in (its first exception there needs per-thread state).
// The runs of one sweep go to a child process (the same program with --child),
// which is started again after the allocation at which it died. The runs must be
// one for every N up to the allocations of the clean reference run (a child
// whose reference run fails, or that stops between runs, fails the sweep). Exit
// code 0 when no run went wrong and some run was made, 1 otherwise, 2 for a
// usage error.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "simulator/common/tSimAccounts.h"
#include "tests/robustness/tAllocSeam.h"
#include "tests/robustness/tPluginHost.h"
#include "tests/support/TextFiles.h"

namespace {

using zqtest::tAllocSeam;

const char* const kSamples[] = {"one-chassis", "two-chassis", "finder-items", "empty"};

// ---- child: the runs ----------------------------------------------------

enum class tVerdict
{
   clean,     // success with the clean answers
   failed,    // a failure code
   wrong,     // success with other answers, or a non-failure code that differs
   escaped,   // an exception left an export
   unbalanced // the stand-ins' event log does not add up
};

const char* verdictName(tVerdict v)
{
   switch (v)
   {
   case tVerdict::clean: return "clean";
   case tVerdict::failed: return "failed";
   case tVerdict::wrong: return "wrong";
   case tVerdict::escaped: return "escaped";
   case tVerdict::unbalanced: return "unbalanced";
   }
   return "?";
}

struct tRunResult
{
   tVerdict verdict;
   int32_t code;        // the first failure code met, or 0
   uint64_t allocations;
   uint64_t refusals;
   std::string problem;
};

// An export call that must not let an exception out.
template <typename F>
bool guarded(F call)
{
   try
   {
      call();
      return true;
   }
   catch (...)
   {
      return false;
   }
}

DWORD WINAPI runCall(void* call)
{
   (*static_cast<std::function<void()>*>(call))();
   return 0;
}

// Runs `call` on a new thread and waits for it.
void onFreshThread(std::function<void()> call)
{
   HANDLE thread = CreateThread(nullptr, 0, runCall, &call, 0, nullptr);
   if (thread == nullptr)
   {
      call();
      return;
   }
   WaitForSingleObject(thread, INFINITE);
   CloseHandle(thread);
}

// Compares replies with the clean ones: any success must give the clean value.
tVerdict judge(const std::vector<zqtest::tReply>& clean, const std::vector<zqtest::tReply>& got, int32_t& firstCode)
{
   tVerdict verdict = tVerdict::clean;
   for (size_t i = 0; i < clean.size() && i < got.size(); ++i)
   {
      if (got[i] == clean[i])
         continue;
      if (got[i].code < 0 && got[i].code != clean[i].code)
      {
         if (firstCode == 0)
            firstCode = got[i].code;
         if (verdict == tVerdict::clean)
            verdict = tVerdict::failed;
         continue;
      }
      return tVerdict::wrong;
   }
   return clean.size() == got.size() ? verdict : tVerdict::wrong;
}

class tChild
{
public:
   tChild(const std::string& plugin, const std::string& log, bool freshThread)
      : _plugin(plugin), _log(log), _freshThread(freshThread)
   {
   }

   // A clean run without refusals: the reference answers and allocation counts.
   bool reference(std::string& why)
   {
      DeleteFileA(_log.c_str());
      zqtest::tPluginHost host(_plugin);
      if (!host.loaded() || !tAllocSeam::install(host.module()))
      {
         why = "the plug-in cannot be loaded or has no allocation imports";
         return false;
      }
      tAllocSeam::arm(tAllocSeam::tMode::off, 0);
      const int32_t code = host.initialize();
      initAllocations = tAllocSeam::allocations();
      if (code != 0)
      {
         why = "a clean initialize fails with " + std::to_string(code);
         return false;
      }
      plan = host.questions();
      tAllocSeam::arm(tAllocSeam::tMode::off, 0);
      clean = host.ask(plan);
      queryAllocations = tAllocSeam::allocations();
      host.finalize();
      tAllocSeam::restore();
      return true;
   }

   tRunResult run(bool queries, tAllocSeam::tMode mode, uint64_t n)
   {
      tRunResult r{tVerdict::clean, 0, 0, 0, std::string()};
      DeleteFileA(_log.c_str());
      {
         zqtest::tPluginHost host(_plugin);
         tAllocSeam::install(host.module());
         int32_t code = 0;
         std::vector<zqtest::tReply> got;
         bool ok = true;
         if (queries)
         {
            ok = guarded([&] { code = host.initialize(); });
            if (ok && code != 0)
            {
               r.verdict = tVerdict::wrong;
               r.problem = "clean initialize failed";
            }
            tAllocSeam::arm(mode, n);
            ok = armed([&] { got = host.ask(plan); }) && ok;
         }
         else
         {
            tAllocSeam::arm(mode, n);
            ok = armed([&] { code = host.initialize(); });
         }
         r.allocations = tAllocSeam::allocations();
         r.refusals = tAllocSeam::refusals();
         tAllocSeam::disarm();
         if (!ok)
            r.verdict = tVerdict::escaped;
         else if (!queries)
         {
            if (code < 0)
            {
               r.verdict = tVerdict::failed;
               r.code = code;
               uint32_t count = 0;
               if (host.getDeviceCount(&count) != kKvxManErrSoftwareFault)
               {
                  r.verdict = tVerdict::wrong;
                  r.problem = "a cache is left after a failed first initialize";
               }
            }
            else if (code > 0)
               r.verdict = tVerdict::wrong;
            else
            {
               got = host.ask(plan);
               r.verdict = judge(clean, got, r.code);
               if (r.verdict == tVerdict::failed)
               {
                  r.verdict = tVerdict::wrong;
                  r.problem = "a query of a successful initialize fails";
               }
            }
         }
         else if (r.verdict == tVerdict::clean)
            r.verdict = judge(clean, got, r.code);
         if (r.verdict == tVerdict::wrong && r.problem.empty())
            r.problem = "success with other answers";
         guarded([&] { host.finalize(); });
         tAllocSeam::restore();
      }
      const nZqSim_1_0::tSimAccounts accounts = nZqSim_1_0::settleSimAccounts(zqtest::readFile(_log));
      if (!accounts.balanced() && (r.verdict == tVerdict::clean || r.verdict == tVerdict::failed))
      {
         r.verdict = tVerdict::unbalanced;
         r.problem = accounts.describe();
      }
      return r;
   }

   std::vector<zqtest::tQuestion> plan;
   std::vector<zqtest::tReply> clean;
   uint64_t initAllocations = 0;
   uint64_t queryAllocations = 0;

private:
   // Runs a call with refusals armed, where the sweep asks for it.
   bool armed(const std::function<void()>& call)
   {
      bool ok = true;
      if (_freshThread)
         onFreshThread([&] { ok = guarded(call); });
      else
         ok = guarded(call);
      return ok;
   }

   std::string _plugin;
   std::string _log;
   bool _freshThread;
};

LONG WINAPI reportCrash(EXCEPTION_POINTERS* info)
{
   std::printf("crash 0x%08lx\n", static_cast<unsigned long>(info->ExceptionRecord->ExceptionCode));
   std::fflush(stdout);
   TerminateProcess(GetCurrentProcess(), 0xC0DE);
   return EXCEPTION_EXECUTE_HANDLER;
}

// --child PLUGIN SCENARIO MODE FROM STEP THREAD: runs N = FROM, FROM+STEP, ... until a
// run refuses nothing, one line per run ("start N" first, so that the parent
// knows where a crash happened).
int child(char** argv)
{
   SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
   SetUnhandledExceptionFilter(reportCrash);
   const std::string plugin = argv[0];
   const bool queries = std::strcmp(argv[1], "queries") == 0;
   const tAllocSeam::tMode mode = std::strcmp(argv[2], "from") == 0 ? tAllocSeam::tMode::failFrom
                                                                    : tAllocSeam::tMode::failOne;
   const uint64_t from = std::strtoull(argv[3], nullptr, 10);
   const uint64_t step = std::strtoull(argv[4], nullptr, 10);
   const bool freshThread = std::strcmp(argv[5], "fresh-thread") == 0;
   char log[MAX_PATH];
   GetEnvironmentVariableA("ZQ_SIM_EVENTLOG", log, sizeof log);

   tChild runs(plugin, log, freshThread);
   std::string why;
   if (!runs.reference(why))
   {
      std::printf("error %s\n", why.c_str());
      return 1;
   }
   std::printf("reference %llu %llu %zu\n", static_cast<unsigned long long>(runs.initAllocations),
               static_cast<unsigned long long>(runs.queryAllocations), runs.clean.size());
   std::fflush(stdout);
   for (uint64_t n = from;; n += step)
   {
      std::printf("start %llu\n", static_cast<unsigned long long>(n));
      std::fflush(stdout);
      const tRunResult r = runs.run(queries, mode, n);
      if (r.refusals == 0)
         break;
      std::printf("run %llu %s %ld %s\n", static_cast<unsigned long long>(n), verdictName(r.verdict),
                  static_cast<long>(r.code), r.problem.c_str());
      std::fflush(stdout);
   }
   std::printf("end\n");
   std::fflush(stdout);
   return 0;
}

// ---- parent: the sweeps -------------------------------------------------

struct tTally
{
   uint64_t runs = 0;
   std::map<std::string, uint64_t> verdicts;
   std::map<int32_t, uint64_t> codes;
   std::vector<std::string> troubles;  // "N: what", the first few
   bool referenced = false;            // a child reported its reference run
   uint64_t initAllocations = 0;
   uint64_t queryAllocations = 0;

   void trouble(const std::string& text)
   {
      if (troubles.size() < 12)
         troubles.push_back(text);
   }
};

// How a child process ended.
struct tChildEnd
{
   uint64_t crashedAt = 0;  // the N of the run it died in, or 0
   bool silent = false;     // exit code 1 before printing anything or loading a stand-in
   bool refused = false;    // the start failed with ERROR_INTERNAL_ERROR (1359)
};

std::string exitText(DWORD exitCode)
{
   char text[32];
   std::snprintf(text, sizeof text, "exit code 0x%lx", static_cast<unsigned long>(exitCode));
   return text;
}

// Runs the child from `from` on. A child that dies in a run gives that run's N;
// one that does not make its reference run, stops between runs, or exits with
// another code than 0 after its last run sets `error`.
tChildEnd runChild(const std::string& command, const std::string& log, tTally& tally, std::string& error)
{
   tChildEnd end;
   SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
   HANDLE readEnd = nullptr, writeEnd = nullptr;
   if (!CreatePipe(&readEnd, &writeEnd, &sa, 0))
   {
      error = "no pipe";
      return end;
   }
   SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
   STARTUPINFOA si{};
   si.cb = sizeof si;
   si.dwFlags = STARTF_USESTDHANDLES;
   si.hStdOutput = writeEnd;
   si.hStdError = writeEnd;
   si.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
   PROCESS_INFORMATION pi{};
   std::vector<char> line(command.begin(), command.end());
   line.push_back('\0');
   // the log tells afterwards whether the child loaded a stand-in
   DeleteFileA(log.c_str());
   if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi))
   {
      const DWORD why = GetLastError();
      CloseHandle(readEnd);
      CloseHandle(writeEnd);
      end.refused = why == ERROR_INTERNAL_ERROR;
      error = "the child cannot be started (error " + std::to_string(why) + ")";
      return end;
   }
   CloseHandle(writeEnd);
   std::string pending;
   bool printed = false;
   bool referenced = false;
   uint64_t started = 0;
   bool ended = false;
   std::string crash;
   std::string childError;
   std::string other;  // the first line the child should not have printed
   char buffer[4096];
   DWORD got = 0;
   while (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
   {
      printed = true;
      pending.append(buffer, got);
      size_t eol;
      while ((eol = pending.find('\n')) != std::string::npos)
      {
         std::string text = pending.substr(0, eol);
         pending.erase(0, eol + 1);
         if (!text.empty() && text.back() == '\r')
            text.pop_back();
         unsigned long long a = 0, b = 0;
         size_t c = 0;
         if (text.compare(0, 6, "start ") == 0)
            started = std::strtoull(text.c_str() + 6, nullptr, 10);
         else if (text == "end")
            ended = true;
         else if (std::sscanf(text.c_str(), "reference %llu %llu %zu", &a, &b, &c) == 3)
         {
            if (tally.referenced && (tally.initAllocations != a || tally.queryAllocations != b))
               tally.trouble("the reference runs disagree: " + std::to_string(tally.initAllocations) + "/" +
                             std::to_string(tally.queryAllocations) + " and " + std::to_string(a) + "/" +
                             std::to_string(b) + " allocations");
            tally.referenced = referenced = true;
            tally.initAllocations = a;
            tally.queryAllocations = b;
         }
         else if (text.compare(0, 4, "run ") == 0)
         {
            char verdict[32] = {};
            long code = 0;
            int used = 0;
            std::sscanf(text.c_str(), "run %llu %31s %ld %n", &a, verdict, &code, &used);
            ++tally.runs;
            ++tally.verdicts[verdict];
            if (code != 0)
               ++tally.codes[static_cast<int32_t>(code)];
            if (std::strcmp(verdict, "clean") != 0 && std::strcmp(verdict, "failed") != 0)
               tally.trouble(std::to_string(a) + ": " + verdict + " " + text.substr(used));
            started = 0;
         }
         else if (text.compare(0, 6, "crash ") == 0)
            crash = text.substr(6);
         else if (text.compare(0, 6, "error ") == 0)
            childError = text.substr(6);
         else
         {
            std::printf("    the child says: %s\n", text.c_str());
            if (other.empty())
               other = text;
         }
      }
   }
   CloseHandle(readEnd);
   WaitForSingleObject(pi.hProcess, INFINITE);
   DWORD exitCode = 0;
   GetExitCodeProcess(pi.hProcess, &exitCode);
   CloseHandle(pi.hProcess);
   CloseHandle(pi.hThread);
   const std::string how = crash.empty() ? exitText(exitCode) : "crash " + crash;
   if (!childError.empty())
      error = childError;
   else if (!referenced)
   {
      end.silent = exitCode == 1 && !printed && GetFileAttributesA(log.c_str()) == INVALID_FILE_ATTRIBUTES;
      error = "the reference run did not end (" + how + ")" + (other.empty() ? "" : ": " + other);
   }
   else if (ended && exitCode != 0)
      error = "the child ended its runs with " + how;
   else if (!ended && started == 0)
      error = "the child stopped between two runs (" + how + ")";
   else if (!ended)
   {
      ++tally.runs;
      ++tally.verdicts["crash"];
      tally.trouble(std::to_string(started) + ": crash " + (crash.empty() ? exitText(exitCode) : crash));
      end.crashedAt = started;
   }
   return end;
}

// The runs a sweep makes: one for every N of 1, 1+step, ... up to the reference's
// allocations (allocation N is made, and refused, in exactly those).
uint64_t expectedRuns(uint64_t allocations, uint64_t step)
{
   return allocations == 0 ? 0 : (allocations - 1) / step + 1;
}

// One sweep; adds its runs to `runs`.
bool sweep(const std::string& self, const std::string& plugin, const std::string& sample, const char* scenario,
           const char* mode, uint64_t step, bool freshThread, uint64_t& runs)
{
   char log[MAX_PATH] = {};
   GetEnvironmentVariableA("ZQ_SIM_EVENTLOG", log, sizeof log);
   const bool queries = std::strcmp(scenario, "queries") == 0;
   tTally tally;
   std::string error;
   uint64_t from = 1;
   unsigned processes = 0;
   bool retried = false;
   for (;;)
   {
      const std::string command = "\"" + self + "\" --child \"" + plugin + "\" " + scenario + " " + mode + " " +
                                  std::to_string(from) + " " + std::to_string(step) +
                                  (freshThread ? " fresh-thread" : " same-thread");
      ++processes;
      const tChildEnd end = runChild(command, log, tally, error);
      if ((end.silent || end.refused) && !retried)
      {
         // Wine now and then fails to start a program: exit code 1 with nothing
         // said, or, under load, the start itself refused with error 1359
         std::printf("%-13s %-10s %-4s %s; started once more\n", sample.c_str(), scenario, mode,
                     end.refused ? "the child's start failed with error 1359"
                                 : "the child exited with code 1 before printing anything or loading a stand-in");
         retried = true;
         error.clear();
         continue;
      }
      if (!error.empty() || end.crashedAt == 0)
         break;
      // a crash in the run that refuses nothing would come again in every restart
      if (end.crashedAt > (queries ? tally.queryAllocations : tally.initAllocations))
         break;
      from = end.crashedAt + step;
   }
   if (!error.empty())
   {
      std::printf("%-13s %-10s %-4s error: %s\n", sample.c_str(), scenario, mode, error.c_str());
      return false;
   }
   std::printf("%-13s %-10s %-4s allocations %llu/%llu, runs %llu:", sample.c_str(), scenario, mode,
               static_cast<unsigned long long>(tally.initAllocations),
               static_cast<unsigned long long>(tally.queryAllocations), static_cast<unsigned long long>(tally.runs));
   for (const auto& v : tally.verdicts)
      std::printf(" %s %llu", v.first.c_str(), static_cast<unsigned long long>(v.second));
   if (tally.runs == 0)
      std::printf(" nothing to refuse");
   std::printf(" (%u processes)\n", processes);
   if (!tally.codes.empty())
   {
      std::printf("    codes:");
      for (const auto& c : tally.codes)
         std::printf(" %ld x%llu", static_cast<long>(c.first), static_cast<unsigned long long>(c.second));
      std::printf("\n");
   }
   const uint64_t expected = expectedRuns(queries ? tally.queryAllocations : tally.initAllocations, step);
   if (tally.runs != expected)
      tally.trouble(std::to_string(tally.runs) + " runs where the reference's allocations call for " +
                    std::to_string(expected));
   for (const std::string& t : tally.troubles)
      std::printf("    %s\n", t.c_str());
   std::fflush(stdout);
   runs += tally.runs;
   return tally.troubles.empty() &&
          tally.verdicts.size() == tally.verdicts.count("clean") + tally.verdicts.count("failed");
}

int usage()
{
   std::fprintf(stderr, "usage: zqallocsweep [--sample NAME]... [--scenario initialize|queries]... "
                        "[--mode one|from]... [--step K] [--plugin PATH] [--fresh-thread]\n");
   return 2;
}

}  // namespace

int main(int argc, char** argv)
{
   if (argc >= 8 && std::strcmp(argv[1], "--child") == 0)
      return child(argv + 2);

   std::vector<std::string> samples, scenarios, modes;
   std::string plugin = zqtest::programFolder() + "zqkvxpxi.dll";
   uint64_t step = 1;
   bool freshThread = false;
   for (int i = 1; i < argc; ++i)
   {
      const std::string a = argv[i];
      if (a == "--fresh-thread")
      {
         freshThread = true;
         continue;
      }
      if (i + 1 >= argc)
         return usage();
      const std::string v = argv[++i];
      if (a == "--sample")
         samples.push_back(v);
      else if (a == "--scenario" && (v == "initialize" || v == "queries"))
         scenarios.push_back(v);
      else if (a == "--mode" && (v == "one" || v == "from"))
         modes.push_back(v);
      else if (a == "--step" && std::strtoull(v.c_str(), nullptr, 10) > 0)
         step = std::strtoull(v.c_str(), nullptr, 10);
      else if (a == "--plugin")
         plugin = v;
      else
         return usage();
   }
   if (samples.empty())
      samples.assign(std::begin(kSamples), std::end(kSamples));
   if (scenarios.empty())
      scenarios = {"initialize", "queries"};
   if (modes.empty())
      modes = {"one", "from"};

   const std::string root = zqtest::tempFolder() + "zqallocsweep-" + std::to_string(GetCurrentProcessId());
   bool good = true;
   uint64_t runs = 0;
   const DWORD start = GetTickCount();
   for (const std::string& sample : samples)
   {
      zqtest::useSample(sample, root);
      for (const std::string& scenario : scenarios)
         for (const std::string& mode : modes)
            good = sweep(zqtest::programPath(), plugin, sample, scenario.c_str(), mode.c_str(), step, freshThread,
                         runs) &&
                   good;
   }
   zqtest::removeTree(root);
   if (runs == 0)
   {
      std::printf("no run was made: the sweep refused nothing\n");
      good = false;
   }
   std::printf("%s in %.1f s\n", good ? "no run went wrong" : "some runs went wrong",
               (GetTickCount() - start) / 1000.0);
   return good ? 0 : 1;
}
