// Description buffers: layout, in-place members, escaping and the validating
// reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zqerr/json.h"

namespace {

// A description buffer of a given capacity holding a text in the layout.
struct tBuffer
{
   std::vector<char> bytes;

   // The 0x55 fill is neither zero nor the end mark 'J', so a byte that jsonSetText should have
   // written but did not makes inLayout fail.
   tBuffer(uint32_t capacity, const char* text) : bytes(capacity, '\x55')
   {
      // A constructor cannot use googletest's ASSERT macros, because they return from the
      // function. A refused text is reported here and the test body still runs.
      EXPECT_NE(jsonSetText(bytes.data(), capacity, text), nullptr) << text;
   }

   char* data() { return bytes.data(); }
   std::string text() const { return std::string(bytes.data()); }
   // Reads the whole text again on each call and gives null when it is not valid. The append
   // functions accept that null, so the result can be passed on directly.
   char* locate() { return jsonLocate(bytes.data()); }

   // text, NUL, zeros up to the byte before last, end mark
   bool inLayout() const
   {
      const size_t length = std::strlen(bytes.data());
      // The 2 stands for the NUL and the end mark. For {"a":1} in 9 bytes this is 7 + 2 = 9, which
      // just fits.
      if (length + 2 > bytes.size() || bytes.back() != kJsonEndMark)
      {
         return false;
      }
      // Starts at the NUL itself and stops before the last byte, which holds the mark and was
      // checked above.
      for (size_t i = length; i + 1 < bytes.size(); ++i)
      {
         if (bytes[i] != '\0')
         {
            return false;
         }
      }
      return true;
   }
};

// ---------------------------------------------------------------------------
// Layout

TEST(JsonLayout, SmallestBufferHoldsEmptyObject)
{
   char four[4] = {'x', 'x', 'x', 'x'};
   char* last = jsonSetText(four, 4, "{}");
   // On success the result points at the last character of the text, here the closing brace at
   // offset 1, and not at the NUL.
   ASSERT_EQ(last, four + 1);
   EXPECT_EQ(four[0], '{');
   EXPECT_EQ(four[1], '}');
   EXPECT_EQ(four[2], '\0');
   EXPECT_EQ(four[3], 'J');

   char three[3] = {'x', 'x', 'x'};
   // Three bytes have no place for the end mark. The call must refuse before it writes, which the
   // untouched x bytes below prove.
   EXPECT_EQ(jsonSetText(three, 3, "{}"), nullptr);
   EXPECT_EQ(std::string(three, 3), "xxx");
}

TEST(JsonLayout, NullTextKeepsTextAndRestoresZeroFill)
{
   char buffer[16];
   std::memset(buffer, '#', sizeof buffer);
   std::memcpy(buffer, "{\"a\":1}", 8);  // with its NUL, garbage after it
   // A null text means: keep what is in the buffer, find its NUL within the capacity and rebuild
   // the zeros and the mark after it.
   char* last = jsonSetText(buffer, sizeof buffer, nullptr);
   ASSERT_NE(last, nullptr);
   EXPECT_EQ(*last, '}');
   EXPECT_STREQ(buffer, "{\"a\":1}");
   // The text takes offsets 0 to 6, so its NUL and the zero fill cover 7 to 14 and the mark sits
   // at 15.
   for (size_t i = 7; i < 15; ++i)
   {
      EXPECT_EQ(buffer[i], '\0') << i;
   }
   EXPECT_EQ(buffer[15], 'J');

   // a buffer without a NUL inside its capacity is refused
   char unterminated[4] = {'{', '}', '{', '}'};
   // The search for the NUL must stop at the capacity. Reading on would leave the array.
   EXPECT_EQ(jsonSetText(unterminated, 4, nullptr), nullptr);
}

TEST(JsonLayout, CapacityMustHoldTextNulAndMark)
{
   std::vector<char> buffer(9);
   EXPECT_EQ(jsonSetText(buffer.data(), 9, "{\"a\":1}"), buffer.data() + 6);  // 7 + 2
   EXPECT_EQ(jsonSetText(buffer.data(), 8, "{\"a\":1}"), nullptr);
}

// ---------------------------------------------------------------------------
// Members

TEST(JsonAppend, MembersGoBeforeTheClosingBraceWithCommas)
{
   tBuffer buffer(64, "{}");
   // The cursor returned stands on the closing brace, moved behind the new member, so the next
   // append can start from it without another jsonLocate.
   char* cursor = jsonAppendString(buffer.locate(), "a", "b");
   ASSERT_NE(cursor, nullptr);
   EXPECT_EQ(buffer.text(), "{\"a\":\"b\"}");
   EXPECT_EQ(*cursor, '}');
   cursor = jsonAppendInt(cursor, "n", 3);
   ASSERT_NE(cursor, nullptr);
   EXPECT_EQ(buffer.text(), "{\"a\":\"b\",\"n\":3}");
   EXPECT_EQ(*cursor, '}');
   EXPECT_TRUE(buffer.inLayout());
}

TEST(JsonAppend, NestedObjectWithStepBackAndForward)
{
   tBuffer buffer(64, "{}");
   char* cursor = jsonAppendObject(buffer.locate(), "o");
   ASSERT_NE(cursor, nullptr);
   EXPECT_EQ(buffer.text(), "{\"o\":{}}");
   // The cursor is on the outer brace, and the new {} lies directly before it. One step back is
   // therefore the inner closing brace, and x goes into the nested object.
   cursor = jsonAppendUInt(cursor - 1, "x", 1);
   ASSERT_NE(cursor, nullptr);
   // The append of x leaves the cursor on the inner closing brace. One step forward is the outer
   // one again, so y becomes a sibling of o.
   cursor = jsonAppendString(cursor + 1, "y", "z");
   ASSERT_NE(cursor, nullptr);
   EXPECT_EQ(buffer.text(), "{\"o\":{\"x\":1},\"y\":\"z\"}");
   EXPECT_NE(jsonLocate(buffer.data()), nullptr);
   EXPECT_TRUE(buffer.inLayout());
}

TEST(JsonAppend, CursorOnOpeningBraceInsertsFirst)
{
   tBuffer empty(64, "{}");
   // data() points at the opening brace, so the member goes right behind it. The object is empty
   // and no comma is needed on either side.
   ASSERT_NE(jsonAppendInt(empty.data(), "b", 2), nullptr);
   EXPECT_EQ(empty.text(), "{\"b\":2}");

   tBuffer filled(64, "{\"a\":1}");
   char* cursor = jsonAppendInt(filled.data(), "b", 2);
   ASSERT_NE(cursor, nullptr);
   EXPECT_EQ(filled.text(), "{\"b\":2,\"a\":1}");
   // After an insertion at the front the cursor stands behind the new member, here on the comma
   // that separates it from the old first member.
   EXPECT_EQ(*cursor, ',');
   EXPECT_NE(jsonLocate(filled.data()), nullptr);

   tBuffer spaced(64, "{ }");
   ASSERT_NE(jsonAppendInt(spaced.data(), "b", 2), nullptr);
   // The member goes directly behind the opening brace, so the blank ends up after it.
   EXPECT_EQ(spaced.text(), "{\"b\":2 }");
}

TEST(JsonAppend, WhiteSpaceBeforeClosingBraceStillCountsAsEmpty)
{
   tBuffer buffer(64, "{ \n}");
   ASSERT_NE(jsonAppendInt(buffer.locate(), "a", 1), nullptr);
   // With the cursor on the closing brace the white space stays in front of the member. The search
   // for an earlier member must skip it, or a comma would follow the opening brace.
   EXPECT_EQ(buffer.text(), "{ \n\"a\":1}");
   EXPECT_NE(jsonLocate(buffer.data()), nullptr);
}

TEST(JsonAppend, ArrayElementsHaveNoKey)
{
   tBuffer buffer(64, "[]");
   // A null key writes the bare value. The calls in between need no check, because a null cursor
   // passes through the later appends and shows up in the one ASSERT.
   char* cursor = jsonAppendInt(buffer.locate(), nullptr, -1);
   cursor = jsonAppendString(cursor, nullptr, "s");
   cursor = jsonAppendObject(cursor, nullptr);
   ASSERT_NE(cursor, nullptr);
   EXPECT_EQ(buffer.text(), "[-1,\"s\",{}]");
   EXPECT_NE(jsonLocate(buffer.data()), nullptr);
}

TEST(JsonAppend, NumberFormats)
{
   struct tCase
   {
      bool isSigned;
      // 64 bits wide so that one column can hold both INT32_MIN and UINT32_MAX. The casts below
      // bring it back to the type of the function called.
      int64_t value;
      const char* text;
   };
   const tCase cases[] = {
      {true, 0, "{\"v\":0}"},
      {true, -388801, "{\"v\":-388801}"},
      {true, INT32_MIN, "{\"v\":-2147483648}"},
      {true, INT32_MAX, "{\"v\":2147483647}"},
      {false, 7, "{\"v\":7}"},
      {false, UINT32_MAX, "{\"v\":4294967295}"},
   };
   for (const tCase& c : cases)
   {
      tBuffer buffer(64, "{}");
      // The unsigned path needs its own function: 4294967295 passed through a signed 32-bit value
      // would come out negative.
      char* cursor = c.isSigned ? jsonAppendInt(buffer.locate(), "v", static_cast<int32_t>(c.value))
                                : jsonAppendUInt(buffer.locate(), "v", static_cast<uint32_t>(c.value));
      ASSERT_NE(cursor, nullptr) << c.text;
      EXPECT_EQ(buffer.text(), c.text);
   }
}

TEST(JsonAppend, KeysAreEscapedToo)
{
   tBuffer buffer(64, "{}");
   // The key holds a quote and a backslash. Written raw, the quote would end the key early and the
   // text would no longer read back.
   ASSERT_NE(jsonAppendString(buffer.locate(), "a\"b\\", "\n"), nullptr);
   EXPECT_EQ(buffer.text(), "{\"a\\\"b\\\\\":\"\\n\"}");
   EXPECT_NE(jsonLocate(buffer.data()), nullptr);
}

// The member "a":"b" is 7 bytes; "{}" leaves capacity - 4 bytes of room, and a
// second member needs one byte more for its comma.
TEST(JsonAppend, ExactFitSucceedsAndOneByteMoreFailsUnchanged)
{
   struct tCase
   {
      const char* text;
      uint32_t capacity;
      bool fits;
   };
   const tCase cases[] = {
      {"{}", 11, true},
      {"{}", 10, false},
      {"{\"x\":1}", 17, true},  // 7 text + 8 member + 2
      {"{\"x\":1}", 16, false},
   };
   for (const tCase& c : cases)
   {
      tBuffer buffer(c.capacity, c.text);
      // A copy of the whole buffer and not just the text, so that a failed append which had
      // already moved the tail or put in a comma would be noticed.
      const std::vector<char> before = buffer.bytes;
      char* cursor = jsonAppendString(buffer.locate(), "a", "b");
      if (c.fits)
      {
         ASSERT_NE(cursor, nullptr) << c.text << " " << c.capacity;
         EXPECT_TRUE(buffer.inLayout());
         EXPECT_EQ(buffer.bytes[c.capacity - 2], '\0');  // the text's NUL takes the last zero
         EXPECT_NE(jsonLocate(buffer.data()), nullptr);
      }
      else
      {
         EXPECT_EQ(cursor, nullptr) << c.text << " " << c.capacity;
         EXPECT_EQ(buffer.bytes, before);
      }
   }
}

TEST(JsonAppend, MakeRoomReportsInsertionPoint)
{
   tBuffer buffer(32, "{\"a\":1}");
   char* close = buffer.locate();
   // Asks for 3 bytes. As the object already has a member, a comma is put in as well and the
   // closing brace moves by 4. The caller fills room[0] to room[2].
   char* room = jsonMakeRoom(close, 3);
   ASSERT_NE(room, nullptr);
   EXPECT_EQ(room, close + 1);  // after the comma
   EXPECT_EQ(room[-1], ',');
   EXPECT_EQ(room[3], '}');
   EXPECT_EQ(jsonMakeRoom(nullptr, 1), nullptr);
   EXPECT_EQ(jsonMakeRoom(buffer.locate(), 100), nullptr);
}

// Where a member goes and whether it takes a comma, by the cursor it is given.
TEST(JsonAppend, InsertionPointDecidesTheComma)
{
   struct tCase
   {
      const char* text;
      // Offset 0 is the opening character, and an offset equal to the text length is the NUL.
      int cursor;  // offset into the text; -1: where jsonLocate points
      const char* result;
   };
   const tCase cases[] = {
      {"{}", -1, "{\"k\":1}"},
      {"{\"a\":1}", -1, "{\"a\":1,\"k\":1}"},
      {"{\"a\":1}", 0, "{\"k\":1,\"a\":1}"},
      {"[ ]", 0, "[\"k\":1 ]"},
      // the end of the text counts as an empty container: no comma
      {"{\"a\":1}", 7, "{\"a\":1}\"k\":1"},
      {"{}", 2, "{}\"k\":1"},
   };
   for (const tCase& c : cases)
   {
      tBuffer buffer(64, c.text);
      char* cursor = c.cursor < 0 ? buffer.locate() : buffer.data() + c.cursor;
      ASSERT_NE(jsonAppendInt(cursor, "k", 1), nullptr) << c.text << " at " << c.cursor;
      // The key is written whatever the container is, so the array case ends up with a key in it.
      // Keeping keys out of arrays is up to the caller, who passes null.
      EXPECT_EQ(buffer.text(), c.result) << c.text << " at " << c.cursor;
      EXPECT_TRUE(buffer.inLayout());
   }
}

TEST(JsonAppend, NullCursorSkipsTheMember)
{
   // Null in gives null out, without touching a buffer. This lets a chain of appends be checked
   // once at its end.
   EXPECT_EQ(jsonAppendString(nullptr, "a", "b"), nullptr);
   EXPECT_EQ(jsonAppendInt(nullptr, "a", 1), nullptr);
   EXPECT_EQ(jsonAppendUInt(nullptr, "a", 1), nullptr);
   EXPECT_EQ(jsonAppendObject(nullptr, "a"), nullptr);
   const tJsonGrowth none = {nullptr, nullptr};
   EXPECT_EQ(jsonAppendStringGrow(none, nullptr, "a", "b"), nullptr);
}

TEST(JsonAppend, InvalidTextCannotBeExtended)
{
   // jsonSetText stores the text without parsing it, so the constructor succeeds. The missing
   // value is found by jsonLocate, whose null then stops an append.
   tBuffer buffer(32, "{\"a\":}");
   EXPECT_EQ(buffer.locate(), nullptr);
}

// ---------------------------------------------------------------------------
// Escaping

TEST(JsonEscape, Table)
{
   struct tCase
   {
      const char* in;
      const char* out;
   };
   const tCase cases[] = {
      {"plain", "plain"},
      {"a\tb\x01", "a\\tb\\u0001"},
      {"\b\f\n\r", "\\b\\f\\n\\r"},
      {"\"\\", "\\\"\\\\"},
      {"\x1f\x7f", "\\u001f\\u007f"},
      {"\xc3\xa9 \xc3", "\xc3\xa9 \xc3"},  // UTF-8 and a lone lead byte pass through
      {"/", "/"},
      {"C:\\dir\\file.cpp", "C:\\\\dir\\\\file.cpp"},
      {"", ""},
   };
   for (const tCase& c : cases)
   {
      char out[64] = {};
      char* end = jsonWriteEscaped(out, c.in);
      // The string is built up to the returned end, so the end pointer is tested along with the
      // characters.
      EXPECT_EQ(std::string(out, end), c.out) << c.in;
      // The computed length must agree with the bytes written. For a, tab, b and 0x01 it is 1 + 2
      // + 1 + 6 = 10.
      EXPECT_EQ(jsonEscapedLength(c.in), std::strlen(c.out)) << c.in;
   }
}

TEST(JsonEscape, EscapedStringReadsBack)
{
   tBuffer buffer(128, "{}");
   // The reader refuses raw control bytes and a raw 0x7f inside strings, so the writer has to
   // escape them for the text to stay readable. The two UTF-8 bytes go through as they are.
   ASSERT_NE(jsonAppendString(buffer.locate(), "k", "\t\x01\x7f\xc3\xa9\"\\"), nullptr);
   EXPECT_EQ(buffer.text(), "{\"k\":\"\\t\\u0001\\u007f\xc3\xa9\\\"\\\\\"}");
   EXPECT_NE(jsonLocate(buffer.data()), nullptr);
}

// ---------------------------------------------------------------------------
// Validating reader

TEST(JsonLocate, AcceptsValidObjectsAndArrays)
{
   // The reader is looser than the JSON standard in one respect seen here: a number may have
   // leading zeros, as in 007.
   const char* accepted[] = {
      "{}",
      "[]",
      "{\"a\":-1.5e3,\"b\":[true,null]}",
      "{ \"a\" :\t1 ,\n\"b\" : { } }\r\n",
      "{\"a\":007}",
      "{\"a\":1E+5,\"b\":1e-5,\"c\":2e5,\"d\":0.25}",
      "{\"a\":\"\\u00e9\\/\\n\\\"\\\\\\b\\f\\r\\t\"}",
      "{\"a\":\"\xc3\xa9\"}",
      "{\"a\":false,\"b\":{\"c\":[[],{}]}}",
      "[1,\"x\",{},[],null,true,false]",
      "[ ]",
   };
   for (const char* text : accepted)
   {
      // jsonLocate takes a writable text, so the literal is copied together with its NUL.
      std::vector<char> buffer(text, text + std::strlen(text) + 1);
      tJsonResult result = {};
      char* close = jsonLocate(buffer.data(), &result);
      ASSERT_NE(close, nullptr) << text;
      EXPECT_EQ(result.failure, kJsonOk) << text;
      EXPECT_EQ(result.kind, text[0] == '{' ? kJsonObject : kJsonArray) << text;
      // the cursor is the top-level closing character
      EXPECT_EQ(*close, text[0] == '{' ? '}' : ']') << text;
      // Both lengths are equal only if nothing but white space follows the closing character, so a
      // cursor left on an inner brace or bracket would fail here.
      EXPECT_EQ(std::strspn(close + 1, " \t\r\n"), std::strlen(close + 1)) << text;
   }
}

TEST(JsonLocate, RefusesInvalidTextsWithTheirFailureKind)
{
   struct tCase
   {
      const char* text;
      tJsonFailure failure;
   };
   // The kind tells a text that ends too early from one with a wrong character. A blank before the
   // opening character and a top-level number or string are refused too, although standard JSON
   // allows them.
   const tCase cases[] = {
      {"{\"a\":1,}", kJsonTrailingComma},
      {"[1,]", kJsonTrailingComma},
      {"{\"a\" 1}", kJsonMissingColon},
      {"{\"a\":1", kJsonEndInObject},
      {"{\"a\"", kJsonEndInObject},
      {"{\"a\":", kJsonEndInObject},
      {"{", kJsonEndInObject},
      {"[1,2", kJsonEndInArray},
      {"[", kJsonEndInArray},
      {"{\"a\":\"x\x01\"}", kJsonBadString},
      {"{\"a\":\"x\x7f\"}", kJsonBadString},
      {"{\"a\":\"\\q\"}", kJsonBadEscape},
      {"{\"a\":\"\\u12g4\"}", kJsonBadEscape},
      {"{\"a\":tru}", kJsonUnexpected},
      {"{\"a\":nul}", kJsonUnexpected},
      {"{\"a\":1.}", kJsonUnexpected},
      {"{\"a\":-}", kJsonUnexpected},
      {"{\"a\":1e}", kJsonUnexpected},
      {"{\"a\":1 \"b\":2}", kJsonUnexpected},
      {"{a:1}", kJsonUnexpected},
      {" {}", kJsonUnexpected},
      {"", kJsonUnexpected},
      {"1", kJsonUnexpected},
      {"\"s\"", kJsonUnexpected},
      {"{}x", kJsonUnexpected},
   };
   for (const tCase& c : cases)
   {
      std::vector<char> buffer(c.text, c.text + std::strlen(c.text) + 1);
      tJsonResult result = {};
      EXPECT_EQ(jsonLocate(buffer.data(), &result), nullptr) << c.text;
      EXPECT_EQ(result.failure, c.failure) << c.text;
   }
   EXPECT_EQ(jsonLocate(nullptr), nullptr);
}

TEST(JsonLocate, FailureKeepsTheAttemptThatGotFurthest)
{
   const char text[] = "{\"a\":fals}";
   tJsonResult result = {};
   // The cast holds only as long as jsonLocate does not write to its text, because the array is
   // const.
   ASSERT_EQ(jsonLocate(const_cast<char*>(text), &result), nullptr);
   EXPECT_EQ(result.failure, kJsonUnexpected);
   EXPECT_EQ(result.kind, kJsonBoolean);
   // The value starts at offset 5 and "fals" matches up to offset 8. Offset 9 holds the brace
   // where an e was needed, and that is the place reported.
   EXPECT_EQ(result.where, text + 9);
}

TEST(JsonReadValue, Kinds)
{
   struct tCase
   {
      const char* text;
      tJsonKind kind;
      // Bytes consumed by the value alone. A following comma or blank is not counted, so "false,"
      // gives 5.
      size_t length;
   };
   const tCase cases[] = {
      {"null", kJsonNull, 4},
      {"true", kJsonBoolean, 4},
      {"false,", kJsonBoolean, 5},
      {"-0.5e+2 ", kJsonNumber, 7},
      {"\"s\\\"\"", kJsonString, 5},
      {"[1,[2]]", kJsonArray, 7},
      {"{\"k\":{}}", kJsonObject, 8},
   };
   for (const tCase& c : cases)
   {
      tJsonResult result = {};
      const char* end = jsonReadValue(c.text, &result);
      ASSERT_NE(end, nullptr) << c.text;
      EXPECT_EQ(result.kind, c.kind) << c.text;
      EXPECT_EQ(result.failure, kJsonOk) << c.text;
      EXPECT_EQ(static_cast<size_t>(end - c.text), c.length) << c.text;
   }
   tJsonResult result = {};
   // The first letter fits null but the second does not, so no value is read.
   EXPECT_EQ(jsonReadValue("nope", &result), nullptr);
   EXPECT_EQ(result.failure, kJsonUnexpected);
}

TEST(JsonLocate, DeepNestingIsRefusedNotOverflowed)
{
   // A reader that recursed without a limit would use stack for each of the 100000 levels. The
   // text itself is well formed, so only its depth can be the reason for refusal.
   std::string deep(100000, '[');
   deep += std::string(100000, ']');
   EXPECT_EQ(jsonLocate(&deep[0]), nullptr);
   std::string fine(100, '[');
   fine += std::string(100, ']');
   // The limit must leave room for at least 100 levels.
   EXPECT_NE(jsonLocate(&fine[0]), nullptr);
}

// ---------------------------------------------------------------------------
// Growth context

struct tGrowCounter
{
   // Not owned. The vector stays in the test, and its storage is replaced at each growth.
   std::vector<char>* buffer;
   int calls;
   // Number of growths granted. The call after that is refused but still counted.
   int refuseAfter;
};

// Grows a vector-held buffer to twice its size.
char* growVector(char* cursor, void* argument)
{
   tGrowCounter& counter = *static_cast<tGrowCounter*>(argument);
   if (++counter.calls > counter.refuseAfter)
   {
      return nullptr;
   }
   // Must be taken before the swap, as the cursor points into the storage that is given up.
   const ptrdiff_t offset = cursor - counter.buffer->data();
   const size_t size = counter.buffer->size() * 2;
   std::vector<char> grown(size);
   // Copies the text and sets the zeros and the end mark for the new size. A plain byte copy would
   // leave the old mark in the middle of the buffer.
   jsonSetText(grown.data(), static_cast<uint32_t>(size), counter.buffer->data());
   counter.buffer->swap(grown);
   // The old storage is freed on return, so the caller must go on with this pointer, the same
   // offset in the new buffer.
   return counter.buffer->data() + offset;
}

TEST(JsonAppendGrow, GrowsUntilTheMemberFits)
{
   std::vector<char> buffer(8);
   jsonSetText(buffer.data(), 8, "{}");
   tGrowCounter counter = {&buffer, 0, 100};
   const tJsonGrowth growth = {&growVector, &counter};
   const std::string text(100, 'x');
   // The member takes 106 bytes, so with the braces, the NUL and the mark 110 are needed. The
   // buffer doubles through 16, 32 and 64 to 128, which makes four calls.
   char* cursor = jsonAppendStringGrow(growth, jsonLocate(buffer.data()), "t", text.c_str());
   ASSERT_NE(cursor, nullptr);
   EXPECT_EQ(counter.calls, 4);  // 8 -> 128 bytes
   EXPECT_EQ(std::string(buffer.data()), "{\"t\":\"" + text + "\"}");
   cursor = jsonAppendIntGrow(growth, cursor, "n", 1);
   cursor = jsonAppendUIntGrow(growth, cursor, "u", 2);
   // The text now has 120 bytes and this member adds 7. With the NUL and the mark that is 129, one
   // more than the buffer holds, so it grows a fifth time and the cursor moves with it.
   cursor = jsonAppendObjectGrow(growth, cursor, "o");
   ASSERT_NE(cursor, nullptr);
   EXPECT_EQ(std::string(buffer.data()), "{\"t\":\"" + text + "\",\"n\":1,\"u\":2,\"o\":{}}");
}

TEST(JsonAppendGrow, RefusedGrowthFailsWithTextUnchanged)
{
   std::vector<char> buffer(8);
   jsonSetText(buffer.data(), 8, "{}");
   tGrowCounter counter = {&buffer, 0, 1};
   const tJsonGrowth growth = {&growVector, &counter};
   // 26 bytes are needed. The first call grows 8 to 16, which is still too small, and the second
   // is refused. The buffer stays larger but the text is the same.
   EXPECT_EQ(jsonAppendStringGrow(growth, jsonLocate(buffer.data()), "t", "0123456789abcdef"), nullptr);
   EXPECT_EQ(counter.calls, 2);
   EXPECT_EQ(std::string(buffer.data()), "{}");

   const tJsonGrowth none = {nullptr, nullptr};
   // Without a growth function the append has to do with the 16 bytes left from above and fails
   // like the plain one.
   EXPECT_EQ(jsonAppendStringGrow(none, jsonLocate(buffer.data()), "t", "0123456789abcdef"), nullptr);
   EXPECT_EQ(std::string(buffer.data()), "{}");
}

}  // namespace
