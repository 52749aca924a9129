// The status exception: copy semantics, raising with an error constant, growth
// of its description and the mapping of exceptions to codes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "zqerr/Exception.h"
#include "zqerr/codes.h"
#include "zqerr/json.h"
#include "zqerr/tStatus.h"

namespace {

using tOrdered = nlohmann::ordered_json;

// Follows an error from the place where it is raised to the code a caller gets. Raising fills a
// status with a code and a JSON description, whose buffer grows through a handler stored in the
// status. Copying an exception moves that description into the copy, and a last step turns
// whatever is in flight into a code. This helper raises, catches and returns a copy, so the tests
// can inspect the description after the catch block has ended.
zqerr::Exception caught(int32_t code, const char* constant, const char* file, int line,
                        const char* message = nullptr)
{
   try
   {
      zqerr::raiseWithConstant(code, constant, file, line, message);
   }
   catch (const zqerr::Exception& exception)
   {
      return exception;  // the copy takes the description over
   }
   ADD_FAILURE() << "no exception";
   return zqerr::Exception();
}

std::vector<std::string> keysOf(const tOrdered& object)
{
   std::vector<std::string> keys;
   for (auto it = object.begin(); it != object.end(); ++it)
   {
      keys.push_back(it.key());
   }
   return keys;
}

// ---------------------------------------------------------------------------
// Copying

TEST(Exception, StartsEmpty)
{
   zqerr::Exception exception;
   EXPECT_EQ(exception.code(), 0);
   EXPECT_EQ(exception.status().description, nullptr);
   EXPECT_EQ(exception.status().descriptionHandler, &defaultDescriptionHandler);
   // Without a description the text is empty, not null, so callers can print it unchecked.
   EXPECT_STREQ(exception.what(), "");
   const std::exception& standard = exception;
   EXPECT_STREQ(standard.what(), "");
}

TEST(Exception, CopyMovesTheDescription)
{
   zqerr::Exception source;
   source.status().code = -388801;
   // The first reservation creates a buffer holding "{}", and the append then puts the member
   // inside it.
   ASSERT_TRUE(statusReserveDescription(&source.status(), 4));
   ASSERT_NE(jsonAppendString(jsonLocate(source.status().description), "a", "b"), nullptr);

   const zqerr::Exception copy(source);
   EXPECT_EQ(copy.code(), -388801);
   EXPECT_STREQ(copy.what(), "{\"a\":\"b\"}");
   // The code stays in both objects; only the text moves. Whoever copies an exception must
   // therefore read the description from the copy.
   EXPECT_EQ(source.code(), -388801);
   EXPECT_STREQ(source.what(), "");
   EXPECT_EQ(source.status().description, nullptr);

   // both bases answer with the same description
   const std::exception& standard = copy;
   // Both bases are asked for what(), since a handler may catch the exception as either of them.
   const zqerr::ExceptionBase& base = copy;
   EXPECT_STREQ(standard.what(), "{\"a\":\"b\"}");
   EXPECT_STREQ(base.what(), "{\"a\":\"b\"}");
}

TEST(Exception, CopyOfCodeZeroIsEmpty)
{
   // Code 0 means that there is no error to pass on: the copy starts empty and the source keeps
   // its buffer.
   zqerr::Exception source;
   ASSERT_TRUE(statusReserveDescription(&source.status(), 4));
   const zqerr::Exception copy(source);
   EXPECT_EQ(copy.code(), 0);
   EXPECT_EQ(copy.status().description, nullptr);
   EXPECT_NE(source.status().description, nullptr);
}

TEST(Exception, BaseCopyMovesTooAndWarningsCopy)
{
   zqerr::ExceptionBase source;
   // A positive code is a warning, and its description moves just like that of an error.
   source.status().code = 12;
   ASSERT_TRUE(statusReserveDescription(&source.status(), 4));
   const zqerr::ExceptionBase copy(source);
   EXPECT_EQ(copy.code(), 12);
   EXPECT_STREQ(copy.what(), "{}");
   EXPECT_STREQ(source.what(), "");
   EXPECT_EQ(source.code(), 12);
}

TEST(Exception, CatchAsStandardException)
{
   try
   {
      ZQ_RAISE(kKvxManErrInvalidParam);
   }
   catch (const std::exception& exception)
   {
      EXPECT_NE(std::string(exception.what()).find("\"kKvxManErrInvalidParam\""), std::string::npos);
      return;
   }
   FAIL();
}

// ---------------------------------------------------------------------------
// Raising with an error constant

TEST(RaiseWithConstant, DescriptionMembersInOrder)
{
   const zqerr::Exception exception = caught(kKvxManErrUnidentified, "kKvxManErrUnidentified",
                                             "source/cSystemDescriptionAccessor.cpp", 120);
   EXPECT_EQ(exception.code(), -388807);
   EXPECT_STREQ(exception.what(),
                "{\"error_constant\":\"kKvxManErrUnidentified\","
                "\"file\":\"source/cSystemDescriptionAccessor.cpp\",\"line\":120,"
                "\"component\":\"zqkvxpxi\"}");
   // This short text fits the first buffer of 512 bytes, the base for the growth steps tested
   // further down.
   EXPECT_EQ(exception.status().descriptionCapacity, 512u);
}

TEST(RaiseWithConstant, MessageAndEscapedFile)
{
   const zqerr::Exception exception =
      caught(kKvxManErrInvalidParam, "kKvxManErrInvalidParam", "source\\cache.cpp", -4,
             "Tried to specify an index on a non-indexable attribute.");
   // Parsing gives the single backslash back, while the last check looks for the doubled one in
   // the raw text. The negative line shows that the number is written with its sign.
   const tOrdered parsed = tOrdered::parse(exception.what());
   EXPECT_EQ(keysOf(parsed),
             (std::vector<std::string>{"error_constant", "file", "line", "component", "Message"}));
   EXPECT_EQ(parsed["file"], "source\\cache.cpp");
   EXPECT_EQ(parsed["line"], -4);
   EXPECT_EQ(parsed["Message"], "Tried to specify an index on a non-indexable attribute.");
   EXPECT_NE(std::string(exception.what()).find("\"source\\\\cache.cpp\""), std::string::npos);
}

TEST(RaiseWithConstant, MacroRecordsTheCallingSite)
{
   // The offset of 3 is the distance to the raising macro, so a line added or removed between the
   // two breaks the test.
   const int line = __LINE__ + 3;
   try
   {
      ZQ_RAISE_MESSAGE(kKvxManErrAttributeNotSupported, "no value");
   }
   catch (const zqerr::Exception& exception)
   {
      const tOrdered parsed = tOrdered::parse(exception.what());
      EXPECT_EQ(parsed["error_constant"], "kKvxManErrAttributeNotSupported");
      EXPECT_EQ(parsed["file"], __FILE__);
      // Holds only if the build passes the source path relative to the project's root.
      EXPECT_EQ(parsed["file"], "tests/zqerr/test_exception.cpp");
      EXPECT_EQ(parsed["line"], line);
      EXPECT_EQ(parsed["Message"], "no value");
      return;
   }
   FAIL();
}

TEST(RaiseWithConstant, DescriptionGrowsPastTheFirstBuffer)
{
   struct tCase
   {
      size_t messageLength;
      // The buffer doubles until the text fits. With about 90 bytes in front, 300 characters stay
      // within 512, 500 need 1024, 1000 just pass 1024 and need 2048, and 5000 pass 4096 and need
      // 8192.
      uint32_t capacity;
   };
   // the members before "Message" take about 90 bytes
   const tCase cases[] = {{300, 512}, {500, 1024}, {1000, 2048}, {5000, 8192}};
   for (const tCase& c : cases)
   {
      const std::string message(c.messageLength, 'm');
      const zqerr::Exception exception =
         caught(kKvxManErrSoftwareFault, "kKvxManErrSoftwareFault", "f.cpp", 1, message.c_str());
      EXPECT_EQ(exception.status().descriptionCapacity, c.capacity) << c.messageLength;
      const tOrdered parsed = tOrdered::parse(exception.what());
      EXPECT_EQ(parsed["Message"], message);
      EXPECT_EQ(parsed["component"], "zqkvxpxi");
   }
}

// A handler that pretends to hold huge buffers without allocating them, so the
// growth limit can be reached: it reports the capacity asked for, keeps the real
// 512-byte buffer and records every request.
std::vector<uint32_t> gRequests;

bool pretendingHandler(tStatus* status, uint32_t size)
{
   gRequests.push_back(size);
   // Size 0 is the request to release the buffer, which must reach the real handler because the
   // buffer is real.
   if (size == 0)
   {
      return defaultDescriptionHandler(status, 0);
   }
   // The first request creates the real buffer; later ones only raise the recorded capacity.
   if (!status->description)
   {
      return defaultDescriptionHandler(status, size);
   }
   if (size > status->descriptionCapacity)
   {
      status->descriptionCapacity = size;
   }
   return true;
}

TEST(DescriptionGrowth, LimitStopsGrowingAndKeepsTheText)
{
   struct tCase
   {
      uint32_t startCapacity;
      // Each step asks for twice the capacity minus 2. From 0x20000000 that is 0x3FFFFFFE and then
      // 0x7FFFFFFA, after which the limit refuses a third step.
      std::vector<uint32_t> requests;  // sizes asked of the handler by the growth steps
   };
   const tCase cases[] = {
      // twice the capacity minus 4 reaches 0x7FFFFFFC: one more growth, then refused
      {0x40000000u, {0x7FFFFFFEu}},
      // 0x40000001 * 2 - 4 exceeds 0x7FFFFFFD: refused at once
      {0x40000001u, {}},
      {0x20000000u, {0x3FFFFFFEu, 0x7FFFFFFAu}},
   };
   for (const tCase& c : cases)
   {
      tStatus status;
      status.descriptionHandler = &pretendingHandler;
      status.code = -1;
      ASSERT_TRUE(statusReserveDescription(&status, 4));
      status.descriptionCapacity = c.startCapacity;
      // Forgets what the reservation above recorded, so only the growth steps are compared.
      gRequests.clear();

      const std::string text(1000, 't');  // never fits the real 512 bytes
      const tJsonGrowth growth = {&jsonGrowStatus, &status};
      EXPECT_EQ(jsonAppendStringGrow(growth, jsonLocate(status.description), "t", text.c_str()),
                nullptr);
      EXPECT_EQ(gRequests, c.requests) << c.startCapacity;
      // A refused growth must leave the text as it was, with no half-written member.
      EXPECT_STREQ(status.description, "{}");
      status.descriptionCapacity = 512;  // the real size, for the release
   }
}

TEST(DescriptionGrowth, GrowthStepKeepsTheCursorOffset)
{
   tStatus status;
   ASSERT_TRUE(statusReserveDescription(&status, 4));
   char* cursor = jsonAppendObject(jsonLocate(status.description), "o");
   ASSERT_NE(cursor, nullptr);
   // Growing may move the buffer, so old pointers into it no longer count. The offset from its
   // start is what must survive, and the caller has to go on with the returned pointer.
   const ptrdiff_t offset = (cursor - 1) - status.description;
   char* grown = jsonGrowStatus(cursor - 1, &status);
   ASSERT_NE(grown, nullptr);
   EXPECT_EQ(status.descriptionCapacity, 1024u);
   EXPECT_EQ(grown - status.description, offset);
   const std::string inner(1500, 'i');
   const tJsonGrowth growth = {&jsonGrowStatus, &status};
   // One step back from the cursor put the position inside the new object, so "x" lands in "o".
   // The 1500 characters do not fit 1024 bytes and bring the capacity to 2048.
   cursor = jsonAppendStringGrow(growth, grown, "x", inner.c_str());
   ASSERT_NE(cursor, nullptr);
   // One step forward leaves the inner object, so "n" becomes a member of the outer one, as the
   // final text shows.
   cursor = jsonAppendIntGrow(growth, cursor + 1, "n", 5);
   ASSERT_NE(cursor, nullptr);
   EXPECT_EQ(status.descriptionCapacity, 2048u);
   EXPECT_EQ(std::string(status.description), "{\"o\":{\"x\":\"" + inner + "\"},\"n\":5}");
}

TEST(DescriptionGrowth, InvalidTextIsNotGrown)
{
   tStatus status;
   ASSERT_TRUE(statusReserveDescription(&status, 4));
   // The object is never closed, so growth is refused although the status has a buffer.
   ASSERT_NE(jsonSetText(status.description, status.descriptionCapacity, "{\"a\":"), nullptr);
   EXPECT_EQ(jsonGrowStatus(status.description + 1, &status), nullptr);
   EXPECT_EQ(jsonGrowStatus(nullptr, &status), nullptr);
   // A status without a description has nothing to grow, even when the cursor is valid in another
   // one.
   tStatus bare;
   EXPECT_EQ(jsonGrowStatus(status.description, &bare), nullptr);
}

// ---------------------------------------------------------------------------
// Exceptions to codes

zqerr::Exception withCode(int32_t code)
{
   zqerr::Exception exception;
   exception.status().code = code;
   return exception;
}

TEST(ExceptionToCode, Table)
{
   struct tCase
   {
      const char* name;
      // A plain function pointer is enough, since none of the lambdas captures anything.
      void (*raise)();
      int32_t code;
   };
   // Codes from -388999 to -388800 pass unchanged, and both ends and their outer neighbours are
   // tested. Any other code, including 0 and positive ones, becomes -388801. Of the standard
   // exceptions, out_of_range gives -388802, also when a vector throws it, and the others tested
   // give -388801.
   const tCase cases[] = {
      {"-52005", [] { throw withCode(-52005); }, -388801},
      {"-313317", [] { throw withCode(-313317); }, -388801},
      {"-388807", [] { throw withCode(-388807); }, -388807},
      {"-388800", [] { throw withCode(-388800); }, -388800},
      {"-388999", [] { throw withCode(-388999); }, -388999},
      {"-389000", [] { throw withCode(-389000); }, -388801},
      {"-388799", [] { throw withCode(-388799); }, -388801},
      {"0", [] { throw withCode(0); }, -388801},
      {"warning", [] { throw withCode(388800); }, -388801},
      {"raised constant", [] { ZQ_RAISE(kKvxManErrAttributeNotSupported); }, -388804},
      {"base only", [] { zqerr::ExceptionBase base; base.status().code = -388802; throw base; }, -388802},
      {"out_of_range", [] { throw std::out_of_range("x"); }, -388802},
      {"vector at", [] { std::vector<int>().at(1); }, -388802},
      {"bad_alloc", [] { throw std::bad_alloc(); }, -388801},
      {"runtime_error", [] { throw std::runtime_error("x"); }, -388801},
      {"int", [] { throw 5; }, -388801},
   };
   for (const tCase& c : cases)
   {
      // No case expects 0, so a lambda that failed to throw would be noticed.
      int32_t code = 0;
      try
      {
         c.raise();
      }
      catch (...)
      {
         // The function takes no argument and works on the exception being handled, so it has to
         // be called inside the catch block.
         code = zqerr::exceptionToCode();
      }
      EXPECT_EQ(code, c.code) << c.name;
   }
}

TEST(ExceptionToCode, NoExceptionInFlight)
{
   // Outside a catch block a bare rethrow would end the program; the function must return its
   // fallback code instead.
   EXPECT_EQ(zqerr::exceptionToCode(), kKvxManErrSoftwareFault);
}

// ---------------------------------------------------------------------------
// The memory-full description names line 32 of the allocator header.

TEST(MemoryFullSite, HeaderLineNamesTheHelper)
{
   // The header is read from the source tree at run time, so the test is skipped where the
   // environment does not say where that is.
   const char* root = std::getenv("ZQ_SOURCE_DIR");
   if (!root)
   {
      GTEST_SKIP() << "ZQ_SOURCE_DIR not set";
   }
   std::ifstream header(std::string(root) + "/zqhtl/err/Allocator.h");
   ASSERT_TRUE(header.good());
   std::string line;
   // The empty loop leaves the thirty-second line in the variable. Adding or removing lines above
   // the helper in that header makes this test fail.
   for (int i = 0; i < 32 && std::getline(header, line); ++i)
   {
   }
   EXPECT_NE(line.find("setMemoryFull"), std::string::npos) << line;
}

}  // namespace
