// Status objects, status records, their guards and the memory-full helper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "zqerr/Exception.h"
#include "zqerr/codes.h"
#include "zqerr/json.h"
#include "zqerr/tStatus.h"
#include "zqerr/tStatusGuard.h"
#include "zqerr/tStatusRecord.h"
#include "zqhtl/err/Allocator.h"

namespace {

// Same check as for plain buffers, but on a status. The null test and the minimum of 4 bytes,
// enough for {}, NUL and mark, come before the last byte is read.
bool inLayout(const tStatus& status)
{
   if (!status.description || status.descriptionCapacity < 4 ||
       status.description[status.descriptionCapacity - 1] != kJsonEndMark)
   {
      return false;
   }
   const size_t length = std::strlen(status.description);
   // Runs from the NUL to the byte before the mark, so leftovers of a longer earlier text are
   // found.
   for (size_t i = length; i + 1 < status.descriptionCapacity; ++i)
   {
      if (status.description[i] != '\0')
      {
         return false;
      }
   }
   return true;
}

// Returns void because the ASSERT macros need it. A failure in here ends only this helper, and the
// calling test goes on.
void setDescription(tStatus& status, const char* text)
{
   // The 2 bytes are for the NUL and the end mark. The handler may reserve more than was asked
   // for.
   ASSERT_TRUE(statusReserveDescription(&status, static_cast<uint32_t>(std::strlen(text) + 2)));
   // Uses the real capacity and not the requested size, so that the mark lands on the last byte of
   // the buffer.
   ASSERT_NE(jsonSetText(status.description, status.descriptionCapacity, text), nullptr);
}

// ---------------------------------------------------------------------------
// Replacement rule

struct tReplaceCase
{
   int32_t current;
   int32_t next;
   bool replaces;
};
// Zero gives way to any other code, a positive code only to a negative one, and a negative code to
// nothing. So a warning never hides an error, and the first of its kind is kept.
const tReplaceCase kReplaceCases[] = {
   {0, 0, false},       {0, 5, true},      {0, -5, true},     {5, 6, false},
   {5, 5, false},       {5, -5, true},     {5, 0, false},     {-5, -6, false},
   {-5, 5, false},      {-5, 0, false},    {-5, -5, false},   {INT32_MAX, INT32_MIN, true},
};

TEST(StatusReplacement, Table)
{
   for (const tReplaceCase& c : kReplaceCases)
   {
      EXPECT_EQ(statusCodeReplaces(c.current, c.next), c.replaces) << c.current << " <- " << c.next;
   }
}

TEST(StatusRecord, SetCodeFollowsTheReplacementRule)
{
   for (const tReplaceCase& c : kReplaceCases)
   {
      tStatusRecord record;
      record.code = c.current;
      std::strcpy(record.file, "old.cpp");
      record.line = 1;
      // Taken after the old values are set, for the byte comparison in the refused cases.
      const tStatusRecord before = record;
      EXPECT_EQ(setCode(&record, c.next, "comp", "new.cpp", 2), c.replaces)
         << c.current << " <- " << c.next;
      if (c.replaces)
      {
         EXPECT_EQ(record.code, c.next);
         EXPECT_STREQ(record.file, "new.cpp");
         EXPECT_STREQ(record.component, "comp");
         EXPECT_EQ(record.line, 2u);
      }
      else
      {
         // Compares the whole record, so a refused code may not change the file, the line, the
         // extra words or anything else in it.
         EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << c.current << " <- " << c.next;
      }
   }
}

// ---------------------------------------------------------------------------
// Status record

TEST(StatusRecord, StartsEmpty)
{
   tStatusRecord record;
   // The stamp equals the real size. The functions below use it to decide which fields a record
   // has, so a new field changes both numbers here.
   EXPECT_EQ(record.structSize, 208u);
   EXPECT_EQ(sizeof record, 208u);
   EXPECT_EQ(record.code, 0);
   EXPECT_STREQ(record.component, "");
   EXPECT_STREQ(record.file, "");
   EXPECT_EQ(record.line, 0u);
   EXPECT_EQ(record.extra[0], 0u);
   EXPECT_TRUE(record.isNotFatal());
}

TEST(StatusRecord, TextsAreTruncatedToTheirFields)
{
   struct tCase
   {
      std::string component;
      std::string file;
      std::string storedComponent;
      std::string storedFile;
   };
   std::string f100;
   for (int i = 0; i < 100; ++i)
   {
      // A running alphabet makes each position recognizable, so a cut that is off by one character
      // shows in the comparison.
      f100 += static_cast<char>('a' + i % 26);
   }
   // One character too long. The Z at the end proves that the tail is kept: 49 + 2 + 49 gives the
   // 100 characters that the field can hold.
   const std::string f101 = f100 + "Z";
   const std::string f300 = std::string(150, 'p') + std::string(150, 'q');
   const tCase cases[] = {
      {"zqkvxpxi", f100, "zqkvxpxi", f100},
      // the first 49 characters, "..", the last 49
      {"123456789", f101, "123456789",
       "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvw..abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvZ"},
      {"123456789012", f300, "123456789", std::string(49, 'p') + ".." + std::string(49, 'q')},
      {"", "", "", ""},
   };
   for (const tCase& c : cases)
   {
      tStatusRecord record;
      // Garbage in both fields first, otherwise bytes that setCode leaves alone could already be
      // zero and the fill test would prove nothing.
      std::memset(record.component, '#', sizeof record.component);
      std::memset(record.file, '#', sizeof record.file);
      // The record still has code 0, so -1 is accepted and the texts are written. A component is
      // cut at 9 characters, without the dots used for files.
      ASSERT_TRUE(setCode(&record, -1, c.component.c_str(), c.file.c_str(), 9));
      EXPECT_EQ(std::string(record.component), c.storedComponent);
      EXPECT_EQ(std::string(record.file), c.storedFile);
      EXPECT_EQ(std::strlen(record.file), c.storedFile.size());
      // the rest of each field is zero-filled
      for (size_t i = c.storedComponent.size(); i < sizeof record.component; ++i)
      {
         EXPECT_EQ(record.component[i], '\0');
      }
      for (size_t i = c.storedFile.size(); i < sizeof record.file; ++i)
      {
         EXPECT_EQ(record.file[i], '\0');
      }
   }
}

TEST(StatusRecord, SetCodeClearsExtraAndAcceptsNullTexts)
{
   tStatusRecord record;
   // A left-over word from an earlier use. An accepted code starts a new entry, so the list must
   // be empty afterwards.
   record.extra[0] = 77;
   ASSERT_TRUE(setCode(&record, 5, nullptr, nullptr, 3));
   EXPECT_EQ(record.extra[0], 0u);
   EXPECT_STREQ(record.component, "");
   EXPECT_STREQ(record.file, "");
   EXPECT_EQ(record.line, 3u);
   // A null record is answered with false, the same result as for a code that was not taken.
   EXPECT_FALSE(setCode(nullptr, -1, "a", "b", 1));
}

TEST(StatusRecord, ShortStampTouchesOnlyTheCode)
{
   tStatusRecord record;
   // 8 bytes cover the stamp and the code. The later fields do not exist for setCode, even though
   // this object has memory for them, so the old values must remain.
   record.structSize = 8;
   std::strcpy(record.component, "keep");
   std::strcpy(record.file, "keep.cpp");
   record.line = 11;
   record.extra[0] = 5;
   ASSERT_TRUE(setCode(&record, -7, "new", "new.cpp", 12));
   EXPECT_EQ(record.code, -7);
   EXPECT_STREQ(record.component, "keep");
   EXPECT_STREQ(record.file, "keep.cpp");
   EXPECT_EQ(record.line, 11u);
   EXPECT_EQ(record.extra[0], 5u);
}

TEST(StatusRecord, SetCodeMacroRecordsTheCallingSite)
{
   tStatusRecord record;
   // The macro call has to stay on the very next line. A line put in between makes the comparison
   // of record.line fail.
   const uint32_t line = __LINE__ + 1;
   ASSERT_TRUE(ZQ_SET_CODE(&record, kZqDtErrBadValue));
   EXPECT_EQ(record.code, -313323);
   EXPECT_STREQ(record.component, "zqkvxpxi");
   // This is the path of the test source itself, so moving or renaming it means changing the text
   // here.
   EXPECT_STREQ(record.file, "tests/zqerr/test_status.cpp");
   EXPECT_EQ(record.line, line);
   EXPECT_FALSE(ZQ_SET_CODE(&record, kZqDtErrNotFound));  // the first error stays
   EXPECT_EQ(record.code, -313323);
}

TEST(StatusRecord, MergeCopiesFieldsAndExtraList)
{
   tStatusRecord source;
   ASSERT_TRUE(setCode(&source, -313320, "zqkvxpxi", "a/b.cpp", 40));
   // The words form a list ended by a zero. Two words and the terminator are copied, and the 99
   // behind them must stay out of the destination.
   source.extra[0] = 1;
   source.extra[1] = 2;
   source.extra[2] = 0;
   source.extra[3] = 99;  // after the terminator: not copied

   tStatusRecord destination;
   // Set by hand so that the zero expected at the end can only mean that the word was not copied.
   destination.extra[3] = 0;
   ASSERT_TRUE(mergeRecord(&destination, &source));
   EXPECT_EQ(destination.code, -313320);
   EXPECT_STREQ(destination.component, "zqkvxpxi");
   EXPECT_STREQ(destination.file, "a/b.cpp");
   EXPECT_EQ(destination.line, 40u);
   EXPECT_EQ(destination.extra[0], 1u);
   EXPECT_EQ(destination.extra[1], 2u);
   EXPECT_EQ(destination.extra[2], 0u);
   EXPECT_EQ(destination.extra[3], 0u);

   // first error wins
   tStatusRecord other;
   ASSERT_TRUE(setCode(&other, -1, "x", "x.cpp", 1));
   // The destination already holds an error, so the merge is refused as a whole and the file of
   // the first error stays too.
   EXPECT_FALSE(mergeRecord(&destination, &other));
   EXPECT_EQ(destination.code, -313320);
   EXPECT_STREQ(destination.file, "a/b.cpp");
}

TEST(StatusRecord, MergeOfFullSourcesCopiesAtMostTenWords)
{
   tStatusRecord source;
   ASSERT_TRUE(setCode(&source, -1, "c", "f", 1));
   // Every word is nonzero, so there is no terminator to stop at. The copy must end at kExtraWords
   // instead of running past the array.
   for (uint32_t i = 0; i < tStatusRecord::kExtraWords; ++i)
   {
      source.extra[i] = i + 1;
   }
   tStatusRecord destination;
   ASSERT_TRUE(mergeRecord(&destination, &source));
   for (uint32_t i = 0; i < tStatusRecord::kExtraWords; ++i)
   {
      EXPECT_EQ(destination.extra[i], i + 1);
   }
}

TEST(StatusRecord, MergeFromShortStampGivesEmptyTexts)
{
   tStatusRecord source;
   source.structSize = 8;
   source.code = 313300;
   // File and line lie beyond the 8 bytes that the stamp declares, so the merge must not read
   // them, although they are set.
   std::strcpy(source.file, "ignored.cpp");
   source.line = 5;
   tStatusRecord destination;
   // The destination has its full size. Its old file must be emptied, or the new code would appear
   // with the place of another error.
   std::strcpy(destination.file, "old");
   ASSERT_TRUE(mergeRecord(&destination, &source));
   EXPECT_EQ(destination.code, 313300);
   EXPECT_STREQ(destination.file, "");
   EXPECT_EQ(destination.line, 0u);
}

// The extra words are part of the full record only: a record of an older,
// shorter layout neither gives them nor has room for them.
TEST(StatusRecord, MergeCopiesExtraWordsOnlyBetweenFullRecords)
{
   // 207 is one byte short of the full record and already counts as having no extra words. A stamp
   // of 300 means a longer record that still contains the known 208 bytes.
   struct tCase
   {
      uint32_t sourceSize;
      uint32_t destinationSize;
      bool copied;
   };
   const tCase cases[] = {
      {208, 208, true},
      {300, 208, true},
      {207, 208, false},
      {8, 208, false},
      {208, 207, false},
      {208, 8, false},
   };
   for (const tCase& c : cases)
   {
      tStatusRecord source;
      source.structSize = c.sourceSize;
      source.code = -5;
      source.extra[0] = 7;
      source.extra[1] = 0;
      tStatusRecord destination;
      destination.structSize = c.destinationSize;
      // The code is merged in every case, so a short stamp on either side costs the extra words
      // but not the error.
      ASSERT_TRUE(mergeRecord(&destination, &source));
      EXPECT_EQ(destination.code, -5);
      // Where nothing is copied, the 0 is the value a new record starts with.
      EXPECT_EQ(destination.extra[0], c.copied ? 7u : 0u) << c.sourceSize << " into " << c.destinationSize;
   }
}

TEST(StatusRecord, MergesWithANullRecordDoNothing)
{
   tStatusRecord record;
   ASSERT_TRUE(setCode(&record, -7, "c", "f", 1));
   // mergeRecord reports whether the destination changed, hence false for a missing record.
   EXPECT_FALSE(mergeRecord(nullptr, &record));
   EXPECT_FALSE(mergeRecord(&record, nullptr));
   EXPECT_EQ(record.code, -7);
   tStatus status;
   // mergeRecordIntoStatus reports whether something failed. Having nothing to merge is no
   // failure, so it gives true where mergeRecord gives false.
   EXPECT_TRUE(mergeRecordIntoStatus(nullptr, &status));
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(status.description, nullptr);
   EXPECT_TRUE(mergeRecordIntoStatus(&record, nullptr));
}

TEST(StatusRecord, MergeHandlesFieldsWithoutTerminator)
{
   tStatusRecord source;
   source.code = -2;
   // Fills the field to its last byte and leaves no NUL. The merge has to stop at the field size,
   // as a plain strlen would run on into the next field.
   std::memset(source.component, 'c', sizeof source.component);
   std::memset(source.file, 'f', sizeof source.file);
   tStatusRecord destination;
   ASSERT_TRUE(mergeRecord(&destination, &source));
   // The destination gets its terminator back, which leaves 9 characters for the component and 100
   // for the file.
   EXPECT_EQ(std::string(destination.component), std::string(9, 'c'));
   EXPECT_EQ(std::strlen(destination.file), 100u);
}

// ---------------------------------------------------------------------------
// Record into status

TEST(StatusRecordIntoStatus, DescriptionHoldsFileLineComponentInOrder)
{
   tStatusRecord record;
   ASSERT_TRUE(setCode(&record, kZqDtErrNoFileOpen, "zqkvxpxi", "x", 7));
   tStatus status;
   // The status had no buffer. The merge obtains one and adds the members in the order file, line,
   // component.
   EXPECT_TRUE(mergeRecordIntoStatus(&record, &status));
   EXPECT_EQ(status.code, -313317);
   EXPECT_STREQ(status.descriptionText(), "{\"file\":\"x\",\"line\":7,\"component\":\"zqkvxpxi\"}");
   EXPECT_TRUE(inLayout(status));
}

TEST(StatusRecordIntoStatus, PartialRecords)
{
   struct tCase
   {
      const char* component;
      const char* file;
      const char* description;  // null: none
   };
   // The line is written only together with a file, as the second case shows. Without file and
   // component no buffer is requested at all. Backslashes in the path are escaped.
   const tCase cases[] = {
      {"", "", nullptr},
      {"zqkvxpxi", "", "{\"component\":\"zqkvxpxi\"}"},
      {"", "dir\\f.cpp", "{\"file\":\"dir\\\\f.cpp\",\"line\":4294967295}"},
   };
   for (const tCase& c : cases)
   {
      tStatusRecord record;
      // The largest line number, which must be written as an unsigned value.
      ASSERT_TRUE(setCode(&record, -9, c.component, c.file, 0xFFFFFFFFu));
      tStatus status;
      EXPECT_TRUE(mergeRecordIntoStatus(&record, &status));
      EXPECT_EQ(status.code, -9);
      if (c.description)
      {
         EXPECT_STREQ(status.descriptionText(), c.description);
      }
      else
      {
         EXPECT_EQ(status.description, nullptr);
      }
   }
}

TEST(StatusRecordIntoStatus, WarningIsReplacedAndItsDescriptionReset)
{
   tStatus status;
   // A warning gives way to the error. Its description must go as well, since it explains a code
   // that is no longer there.
   status.code = 42;
   setDescription(status, "{\"old\":1}");
   tStatusRecord record;
   ASSERT_TRUE(setCode(&record, -1, "", "", 0));
   EXPECT_TRUE(mergeRecordIntoStatus(&record, &status));
   EXPECT_EQ(status.code, -1);
   // The record has neither file nor component, so nothing is added. The buffer already existed
   // and therefore holds {} and not null.
   EXPECT_STREQ(status.descriptionText(), "{}");
}

TEST(StatusRecordIntoStatus, NothingHappensForZeroOrRefusedCodes)
{
   tStatus status;
   status.code = -3;
   setDescription(status, "{\"first\":1}");
   tStatusRecord record;
   ASSERT_TRUE(setCode(&record, -4, "zqkvxpxi", "f", 1));
   // An error does not replace an error. That counts as success, and the record's file and
   // component must not be added to the older description.
   EXPECT_TRUE(mergeRecordIntoStatus(&record, &status));
   EXPECT_EQ(status.code, -3);
   EXPECT_STREQ(status.descriptionText(), "{\"first\":1}");

   tStatusRecord empty;
   tStatus fresh;
   EXPECT_TRUE(mergeRecordIntoStatus(&empty, &fresh));
   EXPECT_EQ(fresh.code, 0);
   EXPECT_EQ(fresh.description, nullptr);
}

TEST(StatusRecordIntoStatus, ShortStampGivesTheCodeOnly)
{
   tStatusRecord record;
   record.structSize = 8;
   // The stamp covers the code but not the file set below, so the result is the code with no
   // description.
   record.code = -5;
   std::strcpy(record.file, "f.cpp");
   tStatus status;
   EXPECT_TRUE(mergeRecordIntoStatus(&record, &status));
   EXPECT_EQ(status.code, -5);
   EXPECT_EQ(status.description, nullptr);
}

// Follows the handler contract but never allocates. Size 0 releases the buffer; a larger request
// succeeds only if the present buffer has that size. On a new status, with capacity 0, that means
// each nonzero request is refused.
bool refusingHandler(tStatus* status, uint32_t size)
{
   if (size == 0)
   {
      std::free(status->description);
      // Pointer and capacity are cleared together, so that the status does not claim room in a
      // released buffer.
      status->description = nullptr;
      status->descriptionCapacity = 0;
      return true;
   }
   return size <= status->descriptionCapacity;
}

TEST(StatusRecordIntoStatus, DescriptionFailureStillSetsTheCode)
{
   tStatus status;
   status.descriptionHandler = &refusingHandler;
   tStatusRecord record;
   ASSERT_TRUE(setCode(&record, -6, "zqkvxpxi", "f.cpp", 1));
   // The result tells that the description is missing, but the code is set regardless. The caller
   // must not take false to mean that the error was not passed on.
   EXPECT_FALSE(mergeRecordIntoStatus(&record, &status));
   EXPECT_EQ(status.code, -6);
   EXPECT_EQ(status.description, nullptr);

   // without a component the result follows the file appends, which were not made
   tStatus other;
   other.descriptionHandler = &refusingHandler;
   tStatusRecord fileOnly;
   ASSERT_TRUE(setCode(&fileOnly, -6, "", "f.cpp", 1));
   EXPECT_TRUE(mergeRecordIntoStatus(&fileOnly, &other));
   EXPECT_EQ(other.code, -6);
}

TEST(StatusRecordIntoStatus, TooLongEscapedFileIsSkippedButComponentKept)
{
   // 100 control bytes escape to 600 bytes: more than the 512-byte buffer holds
   tStatusRecord record;
   const std::string file(100, '\x01');
   ASSERT_TRUE(setCode(&record, -6, "zqkvxpxi", file.c_str(), 1));
   tStatus status;
   // The file does not fit even though the buffer is empty, and the append does not ask for a
   // larger one. The line goes with the file, and the component still fits.
   EXPECT_TRUE(mergeRecordIntoStatus(&record, &status));
   EXPECT_EQ(status.descriptionCapacity, 512u);
   EXPECT_STREQ(status.descriptionText(), "{\"component\":\"zqkvxpxi\"}");
}

// ---------------------------------------------------------------------------
// Raising

TEST(StatusRaise, RecordRaisesWithItsDescription)
{
   tStatusRecord record;
   record.code = kZqDtErrNoFileOpen;
   std::strcpy(record.component, "zqkvxpxi");
   std::strcpy(record.file, "x");
   record.line = 7;
   try
   {
      raiseIfFailed(&record);
      FAIL() << "no exception";
   }
   catch (const zqerr::Exception& exception)
   {
      EXPECT_EQ(exception.code(), -313317);
      EXPECT_STREQ(exception.what(), "{\"file\":\"x\",\"line\":7,\"component\":\"zqkvxpxi\"}");
   }
   // Raising works on a copy of the data, so the record keeps its error and can be looked at
   // afterwards.
   EXPECT_EQ(record.code, -313317);
}

TEST(StatusRaise, EmptyRecordRaisesWithoutDescription)
{
   tStatusRecord record;
   record.code = -313316;
   try
   {
      raiseIfFailed(&record);
      FAIL() << "no exception";
   }
   catch (const zqerr::Exception& exception)
   {
      EXPECT_EQ(exception.code(), -313316);
      // A code alone leads to no description buffer, yet what() must return a valid empty text and
      // not null.
      EXPECT_EQ(exception.status().description, nullptr);
      EXPECT_STREQ(exception.what(), "");
   }
}

TEST(StatusRaise, SuccessAndWarningsDoNotRaise)
{
   // Only negative codes raise. The two positive ones are warnings and pass for records and for
   // statuses alike.
   for (int32_t code : {0, 1, 313300})
   {
      tStatusRecord record;
      record.code = code;
      EXPECT_NO_THROW(raiseIfFailed(&record));
      tStatus status;
      status.code = code;
      EXPECT_NO_THROW(raiseIfFailed(&status));
   }
   // The casts choose the overload, because a bare nullptr would fit both pointer types.
   EXPECT_NO_THROW(raiseIfFailed(static_cast<tStatus*>(nullptr)));
   EXPECT_NO_THROW(raiseIfFailed(static_cast<const tStatusRecord*>(nullptr)));
}

TEST(StatusRaise, StatusRaiseMovesTheDescription)
{
   tStatus status;
   status.code = -52005;
   setDescription(status, "{\"a\":1}");
   // Kept to show that the exception takes over this very buffer and does not make a copy.
   const char* buffer = status.description;
   try
   {
      raiseIfFailed(&status);
      FAIL() << "no exception";
   }
   catch (const zqerr::Exception& exception)
   {
      EXPECT_EQ(exception.code(), -52005);
      EXPECT_STREQ(exception.what(), "{\"a\":1}");
      EXPECT_EQ(exception.status().description, buffer);
   }
   EXPECT_EQ(status.code, -52005);
   // The exception now owns the buffer. The status must let go of it, or both would release the
   // same memory. Its code stays.
   EXPECT_EQ(status.description, nullptr);
   EXPECT_EQ(status.descriptionCapacity, 0u);
}

// ---------------------------------------------------------------------------
// Status object and its default handler

TEST(StatusObject, DefaultHandlerSizes)
{
   tStatus status;
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(status.descriptionCapacity, 0u);
   EXPECT_EQ(status.description, nullptr);
   EXPECT_EQ(status.descriptionHandler, &defaultDescriptionHandler);
   EXPECT_STREQ(status.descriptionText(), "");

   // The smallest request takes a first step of 512 bytes, and the new buffer already holds {} so
   // that members can be added at once.
   ASSERT_TRUE(defaultDescriptionHandler(&status, 1));
   EXPECT_EQ(status.descriptionCapacity, 512u);
   EXPECT_STREQ(status.description, "{}");
   EXPECT_TRUE(inLayout(status));

   // Puts a member in, so that the growth below also shows that the text is carried over.
   ASSERT_NE(jsonAppendInt(jsonLocate(status.description), "k", 1), nullptr);
   char* before = status.description;
   ASSERT_TRUE(defaultDescriptionHandler(&status, 512));  // fits: nothing changes
   EXPECT_EQ(status.description, before);

   // One byte more than the 512 available leads to 1024. The end mark has to move to the new last
   // byte, which inLayout checks.
   ASSERT_TRUE(defaultDescriptionHandler(&status, 513));
   EXPECT_EQ(status.descriptionCapacity, 1024u);
   EXPECT_STREQ(status.description, "{\"k\":1}");
   EXPECT_TRUE(inLayout(status));

   ASSERT_TRUE(defaultDescriptionHandler(&status, 4097));
   EXPECT_EQ(status.descriptionCapacity, 8192u);
   EXPECT_TRUE(inLayout(status));

   before = status.description;
   // Too large to be granted. A refusal must leave the old buffer in place, so the description
   // gathered so far is not lost.
   EXPECT_FALSE(defaultDescriptionHandler(&status, 0x80000000u));
   EXPECT_EQ(status.description, before);
   EXPECT_EQ(status.descriptionCapacity, 8192u);

   // Size 0 is the request to release and succeeds.
   ASSERT_TRUE(defaultDescriptionHandler(&status, 0));
   EXPECT_EQ(status.description, nullptr);
   EXPECT_EQ(status.descriptionCapacity, 0u);

   // a request of a whole step takes that step, no more
   for (uint32_t size : {512u, 1024u, 4096u})
   {
      tStatus fresh;
      ASSERT_TRUE(defaultDescriptionHandler(&fresh, size));
      EXPECT_EQ(fresh.descriptionCapacity, size);
   }
}

TEST(StatusObject, ReservingNothingReleasesTheDescription)
{
   tStatus status;
   setDescription(status, "{\"a\":1}");
   ASSERT_NE(status.description, nullptr);
   // The zero goes through as a release here too and is not taken as a request that already fits.
   EXPECT_TRUE(statusReserveDescription(&status, 0));
   EXPECT_EQ(status.description, nullptr);
   EXPECT_EQ(status.descriptionCapacity, 0u);
}

TEST(StatusObject, ResetReleasesTheDescription)
{
   tStatus status;
   status.code = -1;
   setDescription(status, "{\"a\":1}");
   // Goes back to the state of a new status: code, pointer and capacity are all cleared.
   status.reset();
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(status.description, nullptr);
   EXPECT_EQ(status.descriptionCapacity, 0u);
}

TEST(StatusObject, ClearDescriptionKeepsTheBuffer)
{
   tStatus status;
   // With no buffer there is nothing to clear, and the call must not create one.
   statusClearDescription(&status);
   EXPECT_EQ(status.description, nullptr);
   setDescription(status, "{\"a\":1}");
   char* buffer = status.description;
   statusClearDescription(&status);
   // The same address shows that the text was set back to {} in place, so the memory can be used
   // again.
   EXPECT_EQ(status.description, buffer);
   EXPECT_STREQ(status.description, "{}");
   EXPECT_TRUE(inLayout(status));
}

TEST(StatusMerge, SameHandlerMovesTheBuffer)
{
   tStatus source;
   source.code = -388807;
   setDescription(source, "{\"s\":1}");
   char* buffer = source.description;

   tStatus destination;
   // Gives the destination a buffer of its own, which the merge has to replace although the
   // destination has no code yet.
   setDescription(destination, "{\"d\":1}");
   ASSERT_TRUE(mergeStatus(&destination, &source));
   EXPECT_EQ(destination.code, -388807);
   // Both statuses use the default handler, so the buffer can change its owner without a copy.
   EXPECT_EQ(destination.description, buffer);
   EXPECT_EQ(destination.descriptionCapacity, 512u);
   EXPECT_STREQ(destination.description, "{\"s\":1}");
   // The source keeps its code and loses only the description, which now belongs to the
   // destination.
   EXPECT_EQ(source.code, -388807);
   EXPECT_EQ(source.description, nullptr);
   EXPECT_EQ(source.descriptionCapacity, 0u);
}

TEST(StatusMerge, RefusedMergeChangesNothing)
{
   tStatus source;
   source.code = -2;
   setDescription(source, "{\"s\":1}");
   tStatus destination;
   destination.code = -1;
   setDescription(destination, "{\"d\":1}");
   // -1 is the first error and stays. The source must keep its buffer as well, because nothing
   // took it over.
   EXPECT_FALSE(mergeStatus(&destination, &source));
   EXPECT_EQ(destination.code, -1);
   EXPECT_STREQ(destination.description, "{\"d\":1}");
   EXPECT_STREQ(source.description, "{\"s\":1}");
   EXPECT_FALSE(mergeStatus(&destination, &destination));
   EXPECT_FALSE(mergeStatus(&destination, nullptr));
   EXPECT_FALSE(mergeStatus(nullptr, &source));
   EXPECT_EQ(destination.code, -1);
   EXPECT_STREQ(source.description, "{\"s\":1}");
}

// A handler that is not the default one: merging copies the text.
bool otherHandler(tStatus* status, uint32_t size)
{
   // It allocates just as the default one does. The different function address alone makes
   // mergeStatus treat the two as unrelated.
   return defaultDescriptionHandler(status, size);
}

TEST(StatusMerge, DifferentHandlersCopyTheText)
{
   tStatus source;
   source.code = 3;
   setDescription(source, "{\"s\":\"text\"}");
   tStatus destination;
   destination.descriptionHandler = &otherHandler;
   ASSERT_TRUE(mergeStatus(&destination, &source));
   EXPECT_EQ(destination.code, 3);
   EXPECT_STREQ(destination.descriptionText(), "{\"s\":\"text\"}");
   // Two separate buffers, each left to the handler of its own status. The source keeps its text,
   // unlike in a merge by moving.
   EXPECT_NE(destination.description, source.description);
   EXPECT_STREQ(source.descriptionText(), "{\"s\":\"text\"}");
   EXPECT_TRUE(inLayout(destination));

   tStatus bare;
   bare.code = -1;
   tStatus copy;
   copy.descriptionHandler = &otherHandler;
   ASSERT_TRUE(mergeStatus(&copy, &bare));
   // The copying merge gives an empty object even when the source has no description.
   EXPECT_STREQ(copy.descriptionText(), "{}");
}

// ---------------------------------------------------------------------------
// Guards

TEST(StatusGuard, RaisesAtScopeEndAndResets)
{
   tStatus status;
   try
   {
      // Set up before the code is known. The guard holds on to the status and looks at it when the
      // scope closes, so an error set later is still seen.
      tStatusGuard guard(status);
      status.code = -52005;
      setDescription(status, "{\"g\":1}");
   }
   catch (const zqerr::Exception& exception)
   {
      EXPECT_EQ(exception.code(), -52005);
      EXPECT_STREQ(exception.what(), "{\"g\":1}");
      // The guard resets the status although it raises, so the same object can be used again after
      // the catch. The text lives on in the exception.
      EXPECT_EQ(status.code, 0);
      EXPECT_EQ(status.description, nullptr);
      // The way out when the test passes. Falling through to the end means that nothing was
      // raised.
      return;
   }
   FAIL() << "no exception";
}

TEST(StatusGuard, WarningIsResetWithoutRaising)
{
   tStatus status;
   EXPECT_NO_THROW({
      tStatusGuard guard(status);
      status.code = 7;
      setDescription(status, "{}");
   });
   // The warning is dropped together with its description. Code that needs it must read it before
   // the guard's scope ends.
   EXPECT_EQ(status.code, 0);
   EXPECT_EQ(status.description, nullptr);
}

TEST(StatusGuard, DoesNotRaiseWhileUnwinding)
{
   tStatus status;
   try
   {
      tStatusGuard guard(status);
      status.code = -1;
      // The guard runs while this exception is on its way. A second one leaving its destructor
      // would end the program through std::terminate, so the failure code is not raised.
      throw std::runtime_error("first");
   }
   catch (const std::runtime_error& error)
   {
      EXPECT_STREQ(error.what(), "first");
   }
   // The reset takes place even when raising is left out.
   EXPECT_EQ(status.code, 0);

   tStatusRecord record;
   try
   {
      tStatusRecordGuard guard(record);
      record.code = -1;
      throw std::runtime_error("second");
   }
   catch (const std::runtime_error& error)
   {
      EXPECT_STREQ(error.what(), "second");
   }
   // The record guard differs from the status guard here: it leaves the record as it was, so the
   // code can still be read.
   EXPECT_EQ(record.code, -1);
}

TEST(StatusRecordGuard, RaisesAtScopeEnd)
{
   tStatusRecord record;
   try
   {
      tStatusRecordGuard guard(record);
      // The guard was created while the code was 0, and the exception below carries this later
      // code with its place.
      ASSERT_TRUE(setCode(&record, -313322, "zqkvxpxi", "y", 3));
   }
   catch (const zqerr::Exception& exception)
   {
      EXPECT_EQ(exception.code(), -313322);
      EXPECT_STREQ(exception.what(), "{\"file\":\"y\",\"line\":3,\"component\":\"zqkvxpxi\"}");
      return;
   }
   FAIL() << "no exception";
}

TEST(StatusRecordGuard, SuccessAndWarningPass)
{
   tStatusRecord record;
   EXPECT_NO_THROW({ tStatusRecordGuard guard(record); });
   // The positive code is set inside the scope, so it is what the guard sees at the end, and it
   // must let it pass.
   EXPECT_NO_THROW({
      tStatusRecordGuard guard(record);
      record.code = 313300;
   });
}

// ---------------------------------------------------------------------------
// Memory full

TEST(MemoryFull, SetsCodeAndDescription)
{
   tStatus status;
   zqhtl::setMemoryFull(&status);
   EXPECT_EQ(status.code, -52000);
   // The text is compared as a whole, so the members, their order, the file and the line number
   // must all match.
   EXPECT_STREQ(status.descriptionText(),
                "{\"error_constant\":\"zqapalerr_memoryFull\",\"file\":\"zqhtl/err/Allocator.h\","
                "\"line\":32,\"component\":\"zqkvxpxi\"}");
}

TEST(MemoryFull, ReplacesWarningsKeepsErrors)
{
   tStatus warning;
   warning.code = 5;
   setDescription(warning, "{\"w\":1}");
   zqhtl::setMemoryFull(&warning);
   EXPECT_EQ(warning.code, -52000);
   // The warning's member must be gone. Otherwise the memory error would carry details of
   // something else.
   EXPECT_EQ(std::string(warning.descriptionText()).find("\"w\""), std::string::npos);

   tStatus error;
   error.code = -3;
   setDescription(error, "{\"e\":1}");
   zqhtl::setMemoryFull(&error);
   // An error that is already there is kept with its description, even when memory runs out after
   // it.
   EXPECT_EQ(error.code, -3);
   EXPECT_STREQ(error.descriptionText(), "{\"e\":1}");

   // A null status has to be accepted. There is nothing to compare, so the test is that the call
   // returns.
   zqhtl::setMemoryFull(nullptr);
}

TEST(MemoryFull, CodeIsSetEvenWithoutDescriptionMemory)
{
   tStatus status;
   // Stands in for a real shortage: no buffer can be obtained. The code must not depend on one, as
   // this error is reported just when memory is lacking.
   status.descriptionHandler = &refusingHandler;
   zqhtl::setMemoryFull(&status);
   EXPECT_EQ(status.code, -52000);
   EXPECT_EQ(status.description, nullptr);
}

}  // namespace
