// Slot paths: the "MR" text form in both directions, nodes, traversal maps and
// the passing on of failures.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "pxidrivertools/slotpath/cSlotPath.h"
#include "zqapal/quarks/memory/tMemory.h"
#include "zqerr/codes.h"

using nZqPxiDriverTools_1_0::cSlotPath;
using nZqPxiDriverTools_1_0::tTextBuffer;
using Nodes = std::vector<uint8_t>;

namespace {

// Lists the nodes from index 0, the front, which is also the node written first in the text form.
Nodes nodesOf(const cSlotPath& path)
{
   Nodes nodes;
   for (size_t i = 0; i < path.getNodeCount(); ++i)
      nodes.push_back(path.getNode(i));
   return nodes;
}

// Copies the text into a standard string before the local buffer is destroyed. A failed toText
// marks the test as failed but doesn't end it.
std::string textOf(const cSlotPath& path)
{
   tStatusRecord status;
   tTextBuffer text;
   path.toText(text, status);
   EXPECT_EQ(status.code, 0);
   return text.c_str();
}

// Builds the starting path for other tests with a status of its own, so a caller's status is still
// untouched when the operation under test begins.
cSlotPath pathOf(const char* text)
{
   cSlotPath path;
   tStatusRecord status;
   path.fromText(text, status);
   EXPECT_EQ(status.code, 0) << text;
   return path;
}

// One text and what the path must hold after reading it. For a failing text, nodes lists those
// read before the faulty place.
struct tFromTextCase
{
   const char* text;
   uint8_t root;
   Nodes nodes;
   int32_t code;
};

class SlotPathFromText : public ::testing::TestWithParam<tFromTextCase>
{};

TEST_P(SlotPathFromText, ReadsRootNodesAndCode)
{
   const tFromTextCase& c = GetParam();
   cSlotPath path;
   tStatusRecord scratch;
   // Leaves node 0x3F, from (7 << 3) | 7, and root 0x55, which no row expects, so anything not
   // replaced shows up. Even a text without a prefix has to set the root back to 0.
   path.addNode(7, 7, scratch);  // replaced by fromText
   path.setRoot(0x55);
   tStatusRecord status;
   path.fromText(c.text, status);
   EXPECT_EQ(status.code, c.code);
   EXPECT_EQ(path.getRoot(), c.root);
   EXPECT_EQ(nodesOf(path), c.nodes);
}

// The prefix counts only with exactly two root digits, and a text without it is read as nodes with
// root 0. A node takes at most two digits, of either case: "123" gives 0x12, and the "3" left over
// is no comma, so reading ends without an error. A comma at the end is accepted, but one with no
// node before it is an error. In "1C,ZZ" the first node stays and the second fails.
INSTANTIATE_TEST_SUITE_P(
   Texts, SlotPathFromText,
   ::testing::Values(
      tFromTextCase{"MR00:", 0, {}, 0},
      tFromTextCase{"", 0, {}, 0},
      tFromTextCase{"MR00:E0,08", 0, {0xE0, 0x08}, 0},
      tFromTextCase{"MR02:1C,00,", 2, {0x1C, 0x00}, 0},
      tFromTextCase{"1C,08", 0, {0x1C, 0x08}, 0},
      tFromTextCase{"MRa5:e0,0f", 0xA5, {0xE0, 0x0F}, 0},
      tFromTextCase{"MR00:1C,ZZ", 0, {0x1C}, kZqDtErrInvalidArgument},
      tFromTextCase{"MR00:,1C", 0, {}, kZqDtErrInvalidArgument},
      tFromTextCase{"MR0:08", 0, {}, kZqDtErrInvalidArgument},  // no prefix: "M" is no node
      tFromTextCase{"ZZ", 0, {}, kZqDtErrInvalidArgument},
      // anything after a node that is not followed by "," is ignored
      tFromTextCase{"MR00:1C 08", 0, {0x1C}, 0},
      tFromTextCase{"MR00:1C;08", 0, {0x1C}, 0},
      tFromTextCase{"MR00:123", 0, {0x12}, 0},
      // blanks before the digits are skipped
      tFromTextCase{"MR00: 1C, 08", 0, {0x1C, 0x08}, 0},
      // one-digit nodes, also at the very end of the text
      tFromTextCase{"MR01:1,2", 1, {0x01, 0x02}, 0},
      tFromTextCase{"MR00:1", 0, {0x01}, 0},
      tFromTextCase{"MR00:1C,8", 0, {0x1C, 0x08}, 0}));

TEST(SlotPath, TextFormIsUpperCaseWithTwoDigitsPerNode)
{
   cSlotPath path;
   tStatusRecord status;
   path.addNode(1, 0, status);    // 0x08, ends at the back
   path.addNode(28, 0, status);   // 0xE0, the front
   ASSERT_EQ(status.code, 0);
   EXPECT_EQ(textOf(path), "MR00:E0,08");
   path.setRoot(0xAB);
   EXPECT_EQ(textOf(path), "MRAB:E0,08");
   // Clearing removes the nodes and keeps the root, so the prefix still shows AB.
   path.clear();
   EXPECT_EQ(textOf(path), "MRAB:");
   EXPECT_EQ(textOf(cSlotPath()), "MR00:");
}

TEST(SlotPath, TextRoundTrips)
{
   // These texts are already in the form toText writes, with upper-case digits, two per node, and
   // no comma at the end. Other accepted spellings would not come back letter for letter.
   for (const char* text : {"MR00:", "MR02:1C,00", "MRFF:00,01,FE,FF,10,08,E0,E1,E2,E3"})
   {
      EXPECT_EQ(textOf(pathOf(text)), text);
      EXPECT_TRUE(pathOf(text) == pathOf(textOf(pathOf(text)).c_str()));
   }
}

TEST(SlotPath, ToTextReplacesTheBufferContents)
{
   tStatusRecord status;
   tTextBuffer text;
   // Appending adds to a buffer, whereas toText must start it afresh. Otherwise the result would
   // begin with "left over".
   text.append("left over", status);
   pathOf("MR01:08").toText(text, status);
   EXPECT_EQ(status.code, 0);
   EXPECT_STREQ(text.c_str(), "MR01:08");
}

TEST(SlotPath, AddNodePutsTheByteAtTheFrontAndTruncates)
{
   cSlotPath path;
   tStatusRecord status;
   // A node holds the first number shifted left by three, combined with the second: (3 << 3) | 1 =
   // 0x19.
   path.addNode(3, 1, status);
   EXPECT_EQ(nodesOf(path), (Nodes{0x19}));
   path.addNode(31, 7, status);
   EXPECT_EQ(nodesOf(path), (Nodes{0xFF, 0x19}));
   // Numbers too large for their bits are no error: only the low eight bits of 0x149 are kept,
   // giving 0x49, and the status stays 0.
   path.addNode(40, 9, status);  // (40 << 3) | 9 = 0x149
   EXPECT_EQ(nodesOf(path), (Nodes{0x49, 0xFF, 0x19}));
   EXPECT_EQ(status.code, 0);
}

struct tMapCase
{
   const char* start;  // "MR" text of the path before the map
   const char* map;
   Nodes nodes;
   int32_t code;
   size_t refusedAt = std::string::npos;  // where the refused token begins
};

class SlotPathTraversalMap : public ::testing::TestWithParam<tMapCase>
{};

TEST_P(SlotPathTraversalMap, AppliesTokensLeftToRight)
{
   const tMapCase& c = GetParam();
   cSlotPath path = pathOf(c.start);
   tStatusRecord status;
   size_t refusedAt = 12345;
   path.applyTraversalMap(c.map, status, &refusedAt);
   EXPECT_EQ(status.code, c.code);
   EXPECT_EQ(nodesOf(path), c.nodes);
   EXPECT_EQ(refusedAt, c.refusedAt);

   // the standard string overload behaves the same
   cSlotPath again = pathOf(c.start);
   tStatusRecord status2;
   again.applyTraversalMap(std::string(c.map), status2);
   EXPECT_EQ(status2.code, c.code);
   EXPECT_EQ(nodesOf(again), c.nodes);
}

INSTANTIATE_TEST_SUITE_P(
   Maps, SlotPathTraversalMap,
   ::testing::Values(
      tMapCase{"", "d3f1", {0x19}, 0},
      tMapCase{"", "d3f1x", {}, kZqDtErrInvalidArgument, 0},
      tMapCase{"", "-", {}, 0},
      tMapCase{"", "d1f0,,d2f0", {0x08}, kZqDtErrInvalidArgument, 5},
      tMapCase{"MR00:E0", "d1f0,-", {0xE0}, 0},
      tMapCase{"", "d1f0,d2f0", {0x10, 0x08}, 0},
      tMapCase{"MR00:E0", "d1f0,", {0x08, 0xE0}, 0},
      tMapCase{"MR00:E0", "", {0xE0}, 0},
      tMapCase{"MR00:10,08,E0", "-,-", {0xE0}, 0},
      tMapCase{"MR00:E0", "-,-,-,d0f1", {0x01}, 0},
      tMapCase{"MR00:E0", "d31f7", {0xFF, 0xE0}, 0},
      tMapCase{"MR00:E0", "d1f0,-x,d2f0", {0x08, 0xE0}, kZqDtErrInvalidArgument, 5},
      tMapCase{"", ",", {}, kZqDtErrInvalidArgument, 0},
      tMapCase{"", "d1", {}, kZqDtErrInvalidArgument, 0},
      tMapCase{"", "d1f", {}, kZqDtErrInvalidArgument, 0},
      tMapCase{"", "f0d1", {}, kZqDtErrInvalidArgument, 0},
      tMapCase{"", "D1F0", {}, kZqDtErrInvalidArgument, 0},
      tMapCase{"", " d1f0", {}, kZqDtErrInvalidArgument, 0},
      tMapCase{"", "d1f0 ", {}, kZqDtErrInvalidArgument, 0},
      tMapCase{"", "--", {}, kZqDtErrInvalidArgument, 0},
      tMapCase{"", "d99999999999f0", {}, kZqDtErrInvalidArgument, 0},
      // an empty token anywhere is refused where it stands; a comma at the end is none
      tMapCase{"", ",d0f0,-", {}, kZqDtErrInvalidArgument, 0},
      tMapCase{"MR00:E0", "d0f0,d1f0,,", {0x08, 0x00, 0xE0}, kZqDtErrInvalidArgument, 10}));

TEST(SlotPath, NothingHappensWhenTheCallersStatusHoldsAnError)
{
   cSlotPath path = pathOf("MR01:08");
   tStatusRecord status;
   ZQ_SET_CODE(&status, -313317);
   path.addNode(1, 1, status);
   path.fromText("MR02:10", status);
   path.applyTraversalMap("d2f0", status);
   tTextBuffer text;
   tStatusRecord scratch;
   // Filled through a separate status, since append does nothing either once its status holds an
   // error.
   text.append("kept", scratch);
   path.toText(text, status);
   EXPECT_EQ(status.code, -313317);
   EXPECT_EQ(path.getRoot(), 1);
   EXPECT_EQ(nodesOf(path), (Nodes{0x08}));
   EXPECT_STREQ(text.c_str(), "kept");
}

TEST(SlotPath, AWarningDoesNotStopAnOperation)
{
   cSlotPath path;
   tStatusRecord status;
   // Positive codes are warnings. Both operations run, and their success leaves the warning in the
   // status instead of resetting it to 0.
   ZQ_SET_CODE(&status, 313300);
   path.fromText("MR00:08", status);
   path.applyTraversalMap("d2f0", status);
   EXPECT_EQ(status.code, 313300);
   EXPECT_EQ(nodesOf(path), (Nodes{0x10, 0x08}));
}

TEST(SlotPath, CopiesAreIndependent)
{
   cSlotPath original = pathOf("MR03:10,08");
   cSlotPath copy(original);
   tStatusRecord status;
   // Removes 0x10 and puts (5 << 3) | 2 = 0x2A in its place. The original must not see this, so
   // the copy needs nodes of its own.
   copy.applyTraversalMap("-,d5f2", status);
   EXPECT_EQ(textOf(original), "MR03:10,08");
   EXPECT_EQ(textOf(copy), "MR03:2A,08");
   original = copy;
   EXPECT_TRUE(original == copy);
   // The added node is 0x00, so the paths differ by their number of nodes and not only by a
   // non-zero byte.
   copy.addNode(0, 0, status);
   EXPECT_TRUE(original != copy);
}

// Memory runs out while the path is being built.
class SlotPathOutOfMemory : public ::testing::Test
{
protected:
   // Runs even when a fatal assertion ends the test early, so a failure setting can't reach the
   // next test.
   void TearDown() override { nZQAPAL000::tMemory::failAfter(-1); }
};

TEST_F(SlotPathOutOfMemory, AddNodeRecordsMemoryFullAndAddsNothing)
{
   // Built before the limit is set, so that the allocation that fails is the one made by addNode.
   cSlotPath path = pathOf("MR00:08");
   tStatusRecord status;
   nZQAPAL000::tMemory::failAfter(0);
   path.addNode(2, 0, status);
   nZQAPAL000::tMemory::failAfter(-1);
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
   EXPECT_EQ(nodesOf(path), (Nodes{0x08}));
}

TEST_F(SlotPathOutOfMemory, FromTextKeepsTheNodesReadSoFar)
{
   cSlotPath path;
   tStatusRecord status;
   // Each node takes one allocation: 01 and 02 succeed and 03 fails. Reading stops there, and the
   // nodes already added are not taken back.
   nZQAPAL000::tMemory::failAfter(2);
   path.fromText("MR00:01,02,03,04", status);
   nZQAPAL000::tMemory::failAfter(-1);
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
   EXPECT_EQ(nodesOf(path), (Nodes{0x01, 0x02}));
}

TEST_F(SlotPathOutOfMemory, ToTextRecordsMemoryFull)
{
   cSlotPath path = pathOf("MR00:08");
   tStatusRecord status;
   tTextBuffer text;
   // The buffer is still without memory, so its first growth fails, and c_str then gives an empty
   // text.
   nZQAPAL000::tMemory::failAfter(0);
   path.toText(text, status);
   nZQAPAL000::tMemory::failAfter(-1);
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
   EXPECT_STREQ(text.c_str(), "");
}

TEST_F(SlotPathOutOfMemory, AnIncompleteCopyPassesItsErrorToEveryCaller)
{
   cSlotPath original = pathOf("MR00:01,02,03");
   // The copy gets node 01 and fails at 02. A copy constructor has no status parameter, so the
   // copy keeps the error itself and hands it over at the next call that brings a status.
   nZQAPAL000::tMemory::failAfter(1);
   cSlotPath copy(original);
   nZQAPAL000::tMemory::failAfter(-1);

   tStatusRecord status;
   copy.getStatus(status);
   EXPECT_EQ(status.code, zqapalerr_memoryFull);
   // The whole record is passed on, including the place of the failure, and not just the code.
   EXPECT_STRNE(status.file, "");

   // every operation passes the copy's error on and does nothing else
   struct tOperation
   {
      const char* name;
      void (*run)(cSlotPath&, tStatusRecord&);
   };
   const tOperation operations[] = {
      {"addNode", [](cSlotPath& p, tStatusRecord& s) { p.addNode(1, 0, s); }},
      {"fromText", [](cSlotPath& p, tStatusRecord& s) { p.fromText("MR00:08", s); }},
      {"applyTraversalMap", [](cSlotPath& p, tStatusRecord& s) { p.applyTraversalMap("-", s); }},
      {"toText", [](cSlotPath& p, tStatusRecord& s) { tTextBuffer t; p.toText(t, s); }},
      {"getStatus", [](cSlotPath& p, tStatusRecord& s) { p.getStatus(s); }},
   };
   for (const tOperation& operation : operations)
   {
      // A new record for each operation. A status already failed by the one before would stop the
      // next by itself and hide whether the copy passes its error on.
      tStatusRecord caller;
      operation.run(copy, caller);
      EXPECT_EQ(caller.code, zqapalerr_memoryFull) << operation.name;
      // If they ran, addNode, fromText and "-" would each change the nodes, so finding just 01
      // shows that they did nothing.
      EXPECT_EQ(nodesOf(copy), (Nodes{0x01})) << operation.name;
   }

   // a copy of the failed path carries the error too
   cSlotPath copyOfCopy(copy);
   tStatusRecord caller;
   // Memory is available again by now, so this error can only come from the path that was copied.
   copyOfCopy.addNode(1, 0, caller);
   EXPECT_EQ(caller.code, zqapalerr_memoryFull);
}

TEST(SlotPath, GetStatusOfAHealthyPathRecordsNothing)
{
   tStatusRecord status;
   pathOf("MR00:08").getStatus(status);
   EXPECT_EQ(status.code, 0);
}

}  // namespace
