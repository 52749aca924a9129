// The fields of a trace line and the cut-to-fit formatting.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "zqapal/trace/traceFields.h"

using namespace nZQAPAL000;

namespace {

// Checks the fixed-width prefix of a trace line and the formatting that cuts text to its buffer.
// The writers share one convention: they advance a pointer, lower the remaining room by the same
// amount and leave a terminator at the returned position. This helper verifies that bookkeeping on
// every call and returns the text, which the tests compare with literal columns or cut at each
// possible room.
std::string prefix(const char* name, uint32_t line)
{
   char buffer[kTraceBufferSize];
   size_t remaining = sizeof buffer;
   char* end = traceWritePrefix(buffer, remaining, name, line);
   EXPECT_EQ(static_cast<size_t>(end - buffer), sizeof buffer - remaining);
   EXPECT_EQ(*end, '\0');
   return buffer;
}

TEST(TraceFields, PrefixOfAShortName)
{
   EXPECT_EQ(prefix("cPxiKvxDeviceCache", 42),
             "[  zqkvxpxi|              cPxiKvxDeviceCache|0042] ");
   EXPECT_EQ(prefix("", 0), "[  zqkvxpxi|                                |0000] ");
   // The width does not depend on the name: 1 + 10 + 1 + 32 + 1 + 4 + 2 gives 51.
   EXPECT_EQ(std::strlen(prefix("x", 1).c_str()), 51u);
}

TEST(TraceFields, LongNamesKeepTheirLastCharactersAndLinesTheirLastDigits)
{
   const std::string name = "pxiHardwareDatabase/cDeviceDatabaseManager.cpp";
   // The name has 46 characters, so the first 14 go and "abase/cDeviceDatabaseManager.cpp" stays.
   // The line keeps 123456 modulo 10000, which is 3456.
   EXPECT_EQ(prefix(name.c_str(), 123456), "[  zqkvxpxi|" + name.substr(name.size() - 32) + "|3456] ");
   EXPECT_EQ(prefix(std::string(32, 'n').c_str(), 9999), "[  zqkvxpxi|" + std::string(32, 'n') + "|9999] ");
   EXPECT_EQ(prefix("n", 10000), "[  zqkvxpxi|" + std::string(31, ' ') + "n|0000] ");
   EXPECT_EQ(prefix(nullptr, 7), "[  zqkvxpxi|" + std::string(32, ' ') + "|0007] ");
}

TEST(TraceFields, ComponentIsRightAlignedInTen)
{
   char buffer[32];
   size_t remaining = sizeof buffer;
   traceWriteComponent(buffer, remaining, "ab");
   EXPECT_STREQ(buffer, "        ab");
   remaining = sizeof buffer;
   // Unlike the name column, a component that is too long keeps its first characters.
   traceWriteComponent(buffer, remaining, "abcdefghijkl");
   EXPECT_STREQ(buffer, "abcdefghij");
   EXPECT_EQ(remaining, sizeof buffer - 10);
}

// Every writer stops at the room it is given and still terminates the text.
TEST(TraceFields, WritersNeverPassTheRoomGiven)
{
   const std::string full = prefix("cPxiKvxDeviceCache", 42);
   // The last round gives 52 bytes, the exact fit for 51 characters and the terminator.
   for (size_t room = 0; room <= full.size() + 1; ++room)
   {
      char buffer[80];
      std::memset(buffer, '#', sizeof buffer);
      size_t remaining = room;
      char* end = traceWritePrefix(buffer, remaining, "cPxiKvxDeviceCache", 42);
      // No room means no terminator either, so the buffer must not be read as a string, and room -
      // 1 below would wrap around.
      if (room == 0)
      {
         EXPECT_EQ(end, buffer);
         EXPECT_EQ(buffer[0], '#');
         continue;
      }
      // One byte is set aside for the terminator: a room of 10 gives 9 characters and leaves 1
      // remaining.
      const size_t written = room - 1 < full.size() ? room - 1 : full.size();
      EXPECT_EQ(std::string(buffer), full.substr(0, written)) << room;
      EXPECT_EQ(static_cast<size_t>(end - buffer), written) << room;
      EXPECT_EQ(remaining, room - written) << room;
      for (size_t i = room; i < sizeof buffer; ++i)
         ASSERT_EQ(buffer[i], '#') << "room " << room << " byte " << i;
   }
}

TEST(TraceFields, FormatCutsToFitAndTerminates)
{
   char buffer[8];
   std::memset(buffer, '#', sizeof buffer);
   // The full text "abc-12" has 6 characters. The result is the 3 that were stored, not the full
   // length that snprintf would return.
   EXPECT_EQ(traceFormat(buffer, 4, "%s-%d", "abc", 12), 3u);
   EXPECT_STREQ(buffer, "abc");
   EXPECT_EQ(buffer[4], '#');
   EXPECT_EQ(traceFormat(buffer, sizeof buffer, "%d", 12), 2u);
   EXPECT_STREQ(buffer, "12");
   // With size 0 the buffer keeps the "12" of the call before.
   EXPECT_EQ(traceFormat(buffer, 0, "%d", 12), 0u);
   EXPECT_STREQ(buffer, "12");

   char big[kTraceBufferSize];
   const std::string long_text(600, 'm');
   EXPECT_EQ(traceFormat(big, sizeof big, "%s", long_text.c_str()), 511u);
   EXPECT_EQ(std::string(big), long_text.substr(0, 511));
}

}  // namespace
