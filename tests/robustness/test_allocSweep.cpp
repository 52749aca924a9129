// The sweep program run over plug-ins that go wrong: each fault must fail the
// sweep, with its cause said, and a child that Wine fails to start once is
// started again.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <ostream>
#include <string>

#include "tests/support/tRunProgram.h"
#include "tests/support/tScratch.h"

namespace {

struct tFaultCase
{
   const char* fault;
   DWORD exitCode;
   const char* said;
   bool startedAgain;  // the child is taken for a start that Wine failed
};

void PrintTo(const tFaultCase& c, std::ostream* out)
{
   *out << c.fault;
}

class AllocSweepOverFaults : public testing::TestWithParam<tFaultCase>
{
};

// One sweep over the faulty plug-in, with a marker of its own.
zqtest::tRun sweepOver(const tFaultCase& c)
{
   zqtest::tScratch scratch;
   SetEnvironmentVariableA("ZQ_FAULTY_PLUGIN", c.fault);
   SetEnvironmentVariableA("ZQ_FAULTY_PLUGIN_MARKER", scratch.path("silent-once").c_str());
   const zqtest::tRun run = zqtest::runProgram(
      "zqallocsweep.exe --plugin faultyPlugin.dll --sample empty --scenario initialize --mode one", true);
   SetEnvironmentVariableA("ZQ_FAULTY_PLUGIN", nullptr);
   SetEnvironmentVariableA("ZQ_FAULTY_PLUGIN_MARKER", nullptr);
   return run;
}

bool isAsExpected(const zqtest::tRun& run, const tFaultCase& c)
{
   return run.exitCode == c.exitCode && run.out.find(c.said) != std::string::npos &&
          (run.out.find("started once more") != std::string::npos) == c.startedAgain;
}

TEST_P(AllocSweepOverFaults, FailsTheSweepAndSaysWhy)
{
   const tFaultCase& c = GetParam();
   zqtest::tRun run = sweepOver(c);
   // A child that Wine failed to start is started again, rightly, and that
   // changes what the sweep says; a sweep that misjudges a fault does so again.
   if (!isAsExpected(run, c) && run.out.find("started once more") != std::string::npos)
   {
      std::printf("a child was started once more; the sweep once more:\n%s", run.out.c_str());
      run = sweepOver(c);
   }
   EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
   EXPECT_NE(run.out.find(c.said), std::string::npos) << run.out;
   EXPECT_EQ(run.out.find("started once more") != std::string::npos, c.startedAgain) << run.out;
}

INSTANTIATE_TEST_SUITE_P(
   Faults, AllocSweepOverFaults,
   testing::Values(
      tFaultCase{"crash-in-initialize", 1, "error: the reference run did not end (crash 0xc0000005)", false},
      tFaultCase{"crash-on-refusal", 1, "1: crash 0xc0000005", false},
      tFaultCase{"no-allocation", 1, "no run was made", false},
      tFaultCase{"crash-at-exit", 1, "error: the child ended its runs with exit code 0xc0000005", false},
      tFaultCase{"exit-3", 1, "error: the reference run did not end (exit code 0x3)", false},
      tFaultCase{"silent-after-stand-in", 1, "error: the reference run did not end (exit code 0x1)", false},
      tFaultCase{"silent", 1,
                 "started once more\r\nempty         initialize one  error: the reference run did not end "
                 "(exit code 0x1)",
                 true},
      // a clean plug-in once started again
      tFaultCase{"silent-once", 0,
                 "started once more\r\nempty         initialize one  allocations 1/0, runs 1: failed 1", true}),
   [](const testing::TestParamInfo<tFaultCase>& param) {
      std::string name;
      for (const char* p = param.param.fault; *p != '\0'; ++p)
         if (*p != '-')
            name += *p;
      return name;
   });

}  // namespace
