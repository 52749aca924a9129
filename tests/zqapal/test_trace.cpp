// Trace output to the debugger. Under Wine (as under Windows without a
// debugger), OutputDebugStringA raises a debug-print exception that a vectored
// exception handler of the process sees first; the tests read the text there.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "zqapal/trace/tConsoleTraceDestination.h"
#include "zqapal/trace/tTrace.h"

using namespace nZQAPAL000;

namespace {

#ifndef DBG_PRINTEXCEPTION_WIDE_C
// Checks trace output at two points: the text that reaches the debugger and the text that a trace
// object hands to its destination. For the first, a fixture registers an exception handler around
// each test, and the handler appends every debug string to a global list under a mutex. For the
// second, a recording destination keeps the lines in memory. Tests that print use a trace object
// of their own, because the process-wide one must stay without a lock.
#define DBG_PRINTEXCEPTION_WIDE_C 0x4001000AL
#endif

std::mutex gCapturedLock;
std::vector<std::string> gCaptured;

LONG CALLBACK captureDebugOutput(EXCEPTION_POINTERS* exception)
{
   const EXCEPTION_RECORD* record = exception->ExceptionRecord;
   const char* text = nullptr;
   // The narrow form of the exception carries a length and then the text pointer, so the text is
   // parameter 1. The wide form puts the wide length and pointer first, which moves the narrow
   // text to parameter 3. The parameter count is checked before either is read.
   if (record->ExceptionCode == DBG_PRINTEXCEPTION_C && record->NumberParameters >= 2)
      text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
   else if (record->ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C && record->NumberParameters >= 4)
      text = reinterpret_cast<const char*>(record->ExceptionInformation[3]);
   if (text)
   {
      std::lock_guard<std::mutex> guard(gCapturedLock);
      gCaptured.push_back(text);
   }
   // The handler only looks on: the search continues, so the exception is still dealt with as if
   // the handler were not there.
   return EXCEPTION_CONTINUE_SEARCH;
}

class DebugOutput : public ::testing::Test
{
protected:
   void SetUp() override
   {
      // Emptied before the handler is registered, so no debug string of this test can be lost.
      gCaptured.clear();
      // The nonzero first argument puts this handler at the front of the chain.
      _handler = AddVectoredExceptionHandler(1, captureDebugOutput);
      ASSERT_NE(_handler, nullptr);
   }
   void TearDown() override { RemoveVectoredExceptionHandler(_handler); }

   // Returns a copy, so the comparison in the test runs without holding the lock.
   std::vector<std::string> captured()
   {
      std::lock_guard<std::mutex> guard(gCapturedLock);
      return gCaptured;
   }

private:
   void* _handler = nullptr;
};

// Checked before any test traces: nothing in the process has used tracing.
TEST(Trace, TheProcessWideLockIsNotCreatedUntilUsed)
{
   EXPECT_FALSE(gTrace.isLockCreated());
}

TEST_F(DebugOutput, WriteWithALengthOutputsThatMany)
{
   gConsoleTraceDestination.write("abcdef", 3);
   // The length is an upper limit: 10 stops at the end of "abc", while 0 still sends one empty
   // string.
   gConsoleTraceDestination.write("abc", 10);
   gConsoleTraceDestination.write("abc", 0);
   EXPECT_EQ(captured(), (std::vector<std::string>{"abc", "abc", ""}));
}

TEST_F(DebugOutput, WriteOutputsTheTextAsItIs)
{
   // The percent signs must arrive unchanged; used as a format, this text would read arguments
   // that were not passed.
   gConsoleTraceDestination.write("100% %s %d\n");
   EXPECT_EQ(captured(), (std::vector<std::string>{"100% %s %d\n"}));
}

TEST_F(DebugOutput, LongTextsAreCutTo511)
{
   std::string text;
   for (int i = 0; i < 700; ++i)
      text += static_cast<char>('a' + i % 26);
   // Covers no length, a length above the limit and one exactly at it. All three give 511
   // characters, which leaves one byte of a 512-byte buffer for the terminator.
   gConsoleTraceDestination.write(text.c_str());
   gConsoleTraceDestination.write(text.c_str(), 600);
   gConsoleTraceDestination.write(text.c_str(), 511);
   const std::string cut = text.substr(0, 511);
   EXPECT_EQ(captured(), (std::vector<std::string>{cut, cut, cut}));
}

TEST_F(DebugOutput, APrintedLineCarriesThePrefix)
{
   tTrace trace;
   EXPECT_FALSE(trace.isLockCreated());
   trace.print(gConsoleTraceDestination, "cPxiKvxDeviceCache", 42, "found %u devices", 3u);
   EXPECT_TRUE(trace.isLockCreated());
   EXPECT_EQ(captured(),
             (std::vector<std::string>{"[  zqkvxpxi|              cPxiKvxDeviceCache|0042] found 3 devices"}));
   // The print above created the lock of the local object only.
   EXPECT_FALSE(gTrace.isLockCreated());
}

// Text that a destination receives, to check what the trace object sends.
class tRecordingDestination : public iTraceDestination
{
public:
   // Both overloads add one entry per call, so a test can count messages whichever of them the
   // trace object uses.
   void write(const char* text, uint32_t length) override { lines.emplace_back(text, length); }
   void write(const char* text) override { lines.emplace_back(text); }
   void flush() override {}
   void getCommandLineOption(char*, uint32_t, uint32_t*) override {}
   bool isAvailable() override { return true; }
   void close() override {}
   const char* getName() override { return "recording"; }

   std::vector<std::string> lines;  // written under the trace's lock
};

TEST(Trace, ALongMessageIsCutToTheBuffer)
{
   tTrace trace;
   tRecordingDestination destination;
   // The prefix takes 51 characters, so 460 of the 1000 letters fit before the cut at 511.
   trace.print(destination, "n", 1, "%s", std::string(1000, 'z').c_str());
   ASSERT_EQ(destination.lines.size(), 1u);
   EXPECT_EQ(destination.lines[0].size(), 511u);
   EXPECT_EQ(destination.lines[0].substr(0, 51), "[  zqkvxpxi|" + std::string(31, ' ') + "n|0001] ");
}

TEST(Trace, ThreadsTracingForTheFirstTimeShareOneLock)
{
   for (int round = 0; round < 20; ++round)
   {
      // A new trace object in each round has no lock yet, so the race to create it is run 20
      // times.
      tTrace trace;
      tRecordingDestination destination;
      std::atomic<bool> go{false};
      std::vector<std::thread> threads;
      for (int t = 0; t < 8; ++t)
         threads.emplace_back([&, t] {
            // The threads spin until all eight exist, which makes their first prints fall close
            // together.
            while (!go)
               std::this_thread::yield();
            for (int i = 0; i < 20; ++i)
               trace.print(destination, "thread", static_cast<uint32_t>(t), "%d", i);
         });
      go = true;
      for (std::thread& thread : threads)
         thread.join();
      // 8 threads with 20 messages each give 160. The recording vector has no lock of its own, so
      // two threads holding different locks could corrupt it or lose entries.
      ASSERT_EQ(destination.lines.size(), 160u);
      EXPECT_TRUE(trace.isLockCreated());
   }
}

TEST(ConsoleTraceDestination, CommandLineOption)
{
   char buffer[32];
   uint32_t needed = 0;

   std::memset(buffer, '#', sizeof buffer);
   // The option has 19 characters and needs 20 bytes with its terminator. A size of 5 holds four
   // characters and the terminator, leaves buffer[5] alone and still reports the full 20.
   gConsoleTraceDestination.getCommandLineOption(buffer, 5, &needed);
   EXPECT_STREQ(buffer, " --d");
   EXPECT_EQ(buffer[5], '#');
   EXPECT_EQ(needed, 20u);

   gConsoleTraceDestination.getCommandLineOption(buffer, sizeof buffer, &needed);
   EXPECT_STREQ(buffer, " --destination apal");
   EXPECT_EQ(needed, 20u);

   std::memset(buffer, '#', sizeof buffer);
   // 20 is the exact fit; with 19 the last letter gives way to the terminator.
   gConsoleTraceDestination.getCommandLineOption(buffer, 20, &needed);
   EXPECT_STREQ(buffer, " --destination apal");
   gConsoleTraceDestination.getCommandLineOption(buffer, 19, &needed);
   EXPECT_STREQ(buffer, " --destination apa");

   std::memset(buffer, '#', sizeof buffer);
   needed = 0;
   // A size of 0 writes nothing, not even a terminator, yet reports the size needed, so a caller
   // can ask for it first.
   gConsoleTraceDestination.getCommandLineOption(buffer, 0, &needed);
   EXPECT_EQ(buffer[0], '#');
   EXPECT_EQ(needed, 20u);
}

TEST(ConsoleTraceDestination, NameAndAvailability)
{
   iTraceDestination& destination = gConsoleTraceDestination;
   EXPECT_STREQ(destination.getName(), "zqsdbg_printf");
   EXPECT_TRUE(destination.isAvailable());
   destination.flush();
   destination.close();
}

TEST(ConsoleTraceDestination, TheBufferThatIsWritten)
{
   char buffer[kTraceBufferSize];
   // The result counts the characters written without the terminator; null text counts as 0.
   EXPECT_EQ(tConsoleTraceDestination::formatText(buffer, "abcdef", 3), 3u);
   EXPECT_STREQ(buffer, "abc");
   EXPECT_EQ(tConsoleTraceDestination::formatText(buffer, std::string(600, 'q').c_str()), 511u);
   EXPECT_EQ(std::string(buffer), std::string(511, 'q'));
   EXPECT_EQ(tConsoleTraceDestination::formatText(buffer, nullptr), 0u);
}

}  // namespace
