// The allocation functions that record -52000 instead of throwing, and the
// status-aware text buffer with its growth rule.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "pxidrivertools/StatusChainedAllocators.h"
#include "pxidrivertools/containers/cAllocator.h"
#include "pxidrivertools/containers/tTextBuffer.h"
#include "zqapal/quarks/memory/tMemory.h"
#include "zqerr/codes.h"

using nZqPxiDriverTools_1_0::cAllocator;
using nZqPxiDriverTools_1_0::tTextBuffer;
namespace StatusChainedAllocators = nZqPxiDriverTools_1_0::StatusChainedAllocators;

namespace {

// Too large for any heap to supply, yet small enough that adding a few bytes doesn't wrap around.
// The request therefore fails in the allocation itself and not in size arithmetic.
constexpr size_t kImpossible = SIZE_MAX / 2;

// Holds one pair of functions, so that the same tests run on both allocators and differ only in
// the file that records the failure.
struct tAllocator
{
   const char* name;
   void* (*allocate)(size_t, tStatusRecord&);
   void (*release)(void*);
   const char* file;  // the recording site
};

class Allocators : public ::testing::TestWithParam<tAllocator>
{};

TEST_P(Allocators, AllocateAndRelease)
{
   tStatusRecord status;
   // Even a size of 0 gives a pointer that must be released, so null can only mean failure.
   void* zero = GetParam().allocate(0, status);
   void* some = GetParam().allocate(100, status);
   EXPECT_NE(zero, nullptr);
   ASSERT_NE(some, nullptr);
   // Writes to the whole block to show that all 100 bytes are usable. The assertion before it ends
   // the test if there is no block.
   std::memset(some, 0xA5, 100);
   EXPECT_EQ(status.code, 0);
   GetParam().release(zero);
   GetParam().release(some);
   GetParam().release(nullptr);
}

TEST_P(Allocators, AFailedAllocationRecordsMemoryFull)
{
   tStatusRecord status;
   EXPECT_EQ(GetParam().allocate(kImpossible, status), nullptr);
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
   EXPECT_STREQ(status.component, "zqkvxpxi");
   EXPECT_NE(std::strstr(status.file, GetParam().file), nullptr) << status.file;
   EXPECT_GT(status.line, 0u);
}

TEST_P(Allocators, NothingIsAllocatedWhenTheStatusHoldsAnError)
{
   tStatusRecord status;
   ZQ_SET_CODE(&status, -313316);
   // 16 bytes would be easy to get, so the null comes from the failed status alone.
   EXPECT_EQ(GetParam().allocate(16, status), nullptr);
   EXPECT_EQ(status.code, -313316);
}

TEST_P(Allocators, AWarningIsReplacedByMemoryFull)
{
   tStatusRecord status;
   ZQ_SET_CODE(&status, 313300);
   // A warning doesn't stop the attempt, but the error that follows takes its place, because an
   // error outranks a warning.
   EXPECT_EQ(GetParam().allocate(kImpossible, status), nullptr);
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
}

// The function at the end names each test after its allocator instead of its index. Test names may
// hold only letters, digits and underscores, so the name field must keep to those.
INSTANTIATE_TEST_SUITE_P(
   Both, Allocators,
   ::testing::Values(
      tAllocator{"cAllocator", &cAllocator::allocate, &cAllocator::release,
                 "pxidrivertools/containers/cAllocator"},
      tAllocator{"StatusChainedAllocators", &StatusChainedAllocators::allocate,
                 &StatusChainedAllocators::release, "pxidrivertools/StatusChainedAllocators"}),
   [](const ::testing::TestParamInfo<tAllocator>& param) { return std::string(param.param.name); });

TEST(StatusChainedAllocators, CreateConstructsAndDestroyReleases)
{
   // Has no default constructor, so create can only succeed by passing its further arguments on to
   // this one.
   struct tPair
   {
      int a;
      int b;
      tPair(int x, int y) : a(x), b(y) {}
   };
   tStatusRecord status;
   tPair* pair = StatusChainedAllocators::create<tPair>(status, 3, 4);
   ASSERT_NE(pair, nullptr);
   EXPECT_EQ(pair->a + pair->b, 7);
   StatusChainedAllocators::destroy(pair);
   // The type has to be given here, since none can be deduced from nullptr.
   StatusChainedAllocators::destroy<tPair>(nullptr);
}

// The growth rule: capacity 0 or too small gives the largest of 127, the need
// and one and a half times the old capacity.
TEST(TextBuffer, ReserveFollowsTheGrowthRule)
{
   struct tStep
   {
      size_t need;
      size_t capacity;
   };
   // The order matters, because each step starts from the capacity the one before left. One and a
   // half times 127 is rounded down to 190. For 1000, half as much again as 190 is only 285, so
   // the need wins; for 1001 it is 1500 and exceeds the need.
   const tStep steps[] = {
      {0, 127},     // no buffer yet
      {10, 127},    // kept
      {127, 127},   // kept
      {128, 190},   // 1.5 x 127
      {1000, 1000}, // the need
      {1001, 1500}, // 1.5 x 1000
      {1500, 1500},
   };
   tTextBuffer text;
   tStatusRecord status;
   for (const tStep& step : steps)
   {
      EXPECT_TRUE(text.reserve(step.need, status)) << step.need;
      EXPECT_EQ(text.capacity(), step.capacity) << step.need;
   }
   EXPECT_EQ(status.code, 0);
}

TEST(TextBuffer, GrowingKeepsTheText)
{
   tTextBuffer text;
   tStatusRecord status;
   std::string expected;
   // The pieces come to 20 + 270 + 400 = 690 characters, so the buffer grows through 190, 285, 427
   // and 640 to 960, and the text has to be carried over each time.
   for (int i = 0; i < 200; ++i)
   {
      const std::string piece = std::to_string(i) + ",";
      ASSERT_TRUE(text.append(piece.c_str(), status));
      expected += piece;
   }
   EXPECT_EQ(text.c_str(), expected);
   EXPECT_EQ(text.length(), expected.size());
   EXPECT_GE(text.capacity(), expected.size());
   EXPECT_EQ(text.c_str()[text.length()], '\0');
}

TEST(TextBuffer, AppendingItsOwnTextAcrossAGrowth)
{
   tTextBuffer text;
   tStatusRecord status;
   const std::string block(100, 'x');
   text.append(block.c_str(), status);
   ASSERT_EQ(text.capacity(), 127u);
   // The source lies in the buffer that is being replaced, so the old block must stay until its
   // characters have been copied. 200 is more than both 127 and 190, which forces the growth.
   text.append(text.c_str(), text.length(), status);  // needs 200: grows
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(text.c_str(), block + block);
}

TEST(TextBuffer, AnOverflowingSizeRecordsMemoryFullAndKeepsTheBuffer)
{
   tTextBuffer text;
   tStatusRecord status;
   text.append("abc", status);
   const char* before = text.c_str();
   // The capacity doesn't count the closing zero, so this size plus one would wrap around to 0 and
   // ask for a tiny block.
   EXPECT_FALSE(text.reserve(SIZE_MAX, status));
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
   // Compares the two addresses and not the characters: the buffer must be the same one as before.
   EXPECT_EQ(text.c_str(), before);
   EXPECT_STREQ(text.c_str(), "abc");
   EXPECT_EQ(text.capacity(), 127u);

   tStatusRecord status2;
   // 3 + SIZE_MAX wraps around to 2, which would seem to fit in 127. The check has to catch this
   // before anything is read from "x".
   EXPECT_FALSE(text.append("x", SIZE_MAX, status2));
   EXPECT_EQ(status2.code, zqapalerr_memoryFull);
   EXPECT_STREQ(text.c_str(), "abc");

   tStatusRecord status3;
   // This size passes the arithmetic and fails only in the allocator, hence the allocator's file
   // in the record.
   EXPECT_FALSE(text.reserve(kImpossible, status3));
   EXPECT_EQ(status3.code, zqapalerr_memoryFull);
   EXPECT_NE(std::strstr(status3.file, "pxidrivertools/containers/cAllocator"), nullptr);
   EXPECT_STREQ(text.c_str(), "abc");
}

TEST(TextBuffer, AFailedGrowthLeavesTheTextAsItWas)
{
   tTextBuffer text;
   tStatusRecord status;
   // Fills the capacity exactly, so a single further character needs 128 and makes the buffer
   // grow.
   const std::string full(127, 'y');
   text.append(full.c_str(), status);
   nZQAPAL000::tMemory::failAfter(0);
   const bool grown = text.append("z", status);
   nZQAPAL000::tMemory::failAfter(-1);
   EXPECT_FALSE(grown);
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
   EXPECT_EQ(text.c_str(), full);
   EXPECT_EQ(text.capacity(), 127u);
}

TEST(TextBuffer, NothingHappensWhenTheStatusHoldsAnError)
{
   tTextBuffer text;
   tStatusRecord status;
   ZQ_SET_CODE(&status, -313325);
   EXPECT_FALSE(text.append("abc", status));
   EXPECT_FALSE(text.appendFormat(status, "%d", 1));
   EXPECT_FALSE(text.reserve(10, status));
   // Not even the first 127 characters are allocated, and c_str still has to give an empty text
   // without a buffer.
   EXPECT_EQ(text.capacity(), 0u);
   EXPECT_STREQ(text.c_str(), "");
   EXPECT_EQ(status.code, -313325);
}

TEST(TextBuffer, FormatTruncateClearAndMove)
{
   tTextBuffer text;
   tStatusRecord status;
   text.appendFormat(status, "MR%02X:", 0xE0);
   // Longer than the first buffer of 127, so formatting has to grow it while keeping the "MRE0:"
   // already there.
   text.appendFormat(status, "%s|%u", std::string(300, 'q').c_str(), 7u);
   EXPECT_EQ(text.length(), 5 + 300 + 2u);
   EXPECT_EQ(std::string(text.c_str()).substr(0, 6), "MRE0:q");
   EXPECT_EQ(std::string(text.c_str()).substr(text.length() - 3), "q|7");
   text.truncate(3);
   EXPECT_STREQ(text.c_str(), "MRE");
   // A length beyond the end changes nothing: truncating never lengthens the text.
   text.truncate(10);
   EXPECT_STREQ(text.c_str(), "MRE");

   tTextBuffer moved(std::move(text));
   EXPECT_STREQ(moved.c_str(), "MRE");
   // The source of a move gives its buffer away but can still be asked for its text and capacity.
   EXPECT_STREQ(text.c_str(), "");
   EXPECT_EQ(text.capacity(), 0u);

   // Clearing empties the text and keeps the memory for the next use, unlike the move above, which
   // leaves capacity 0.
   const size_t capacity = moved.capacity();
   moved.clear();
   EXPECT_STREQ(moved.c_str(), "");
   EXPECT_TRUE(moved.isEmpty());
   EXPECT_EQ(moved.capacity(), capacity);
   EXPECT_EQ(status.code, 0);
}

}  // namespace
