/*
 * Puts typed getters and setters on top of the C-style INI engine, turning the engine's numeric
 * results into codes in the caller's status record. An operation on the contents first checks the
 * record, then that a document is attached (for entry changes also that it may be changed), and
 * then calls the engine. Wide-text and list operations convert or split and go through getString
 * or setString, while plain decimal numbers use the engine's number reader and setPlain. All of
 * them share the one document that open creates and close frees, and changes reach the disk
 * through save.
 */
#include "pxidrivertools/inifile/cIniFile.h"

#include <windows.h>

#include <cstdio>
#include <new>

#include "pxidrivertools/StringUtil.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniText.h"
#include "zqerr/codes.h"

namespace nZqPxiDriverTools_1_0 {

namespace {

// Writes made by save when the file's time must be seen to change.
constexpr int kVerifiedSaveAttempts = 5;
// Pause between two of those writes. Five writes have four pauses between them, so a save that
// fails verification sleeps for about 20 ms.
constexpr DWORD kVerifyWaitMs = 5;

// The settings of a document that open reads into: no splitting of long
// values, " = " between key and value, written in place.
constexpr uint32_t kOpenLineWidth = kIniNoLineLimit;
constexpr uint32_t kOpenWriteFlags = kIniWriteSpacedSep;

// A hexadecimal number at the start of the text as "%x" reads it: blanks, a
// sign and "0x" before the digits are accepted, what follows the digits is
// ignored. A number beyond 32 bits is refused.
bool readHexPrefix(const char* text, uint32_t& value)
{
   while (iniIsSpace(*text))
      ++text;
   bool negative = false;
   if (*text == '+' || *text == '-')
      negative = *text++ == '-';
   // "0x" is skipped when a hex digit follows it. In "0xg" the prefix stays, the leading "0" is
   // read as the number and the result is 0, not a refusal.
   if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && iniHexDigit(text[2]) >= 0)
      text += 2;
   if (iniHexDigit(*text) < 0)
      return false;
   uint64_t number = 0;
   for (int digit; (digit = iniHexDigit(*text)) >= 0; ++text)
   {
      number = number * 16 + static_cast<uint64_t>(digit);
      // Checked after every digit, so the 64-bit number cannot overflow however long the text is.
      if (number > 0xFFFFFFFFull)
         return false;
   }
   // A minus sign wraps modulo 2^32: "-1" gives 0xFFFFFFFF.
   value = static_cast<uint32_t>(negative ? 0u - number : number);
   return true;
}

// A decimal i32 at the start of the text as "%d" reads it: blanks and a sign
// before the digits, what follows the digits is ignored. A number outside the
// i32 range is refused.
bool readIntPrefix(const char* text, int32_t& value)
{
   while (iniIsSpace(*text))
      ++text;
   bool negative = false;
   if (*text == '+' || *text == '-')
      negative = *text++ == '-';
   if (*text < '0' || *text > '9')
      return false;
   // The negative side reaches one further, so "-2147483648" is accepted and "2147483648" is
   // refused.
   const uint64_t limit = negative ? 2147483648ull : 2147483647ull;
   uint64_t number = 0;
   for (; *text >= '0' && *text <= '9'; ++text)
   {
      number = number * 10 + static_cast<uint64_t>(*text - '0');
      if (number > limit)
         return false;
   }
   // Negated in 64 bits, because 2147483648 does not fit an int32_t before the sign is applied.
   value = negative ? static_cast<int32_t>(0 - static_cast<int64_t>(number))
                    : static_cast<int32_t>(number);
   return true;
}

// The result of an engine lookup: true when the entry was found (1); a missing
// entry (0) records -313322, a failed read (negative) -313320.
bool foundByEngine(int32_t result, tStatusRecord& status)
{
   if (result > 0)
      return true;
   ZQ_SET_CODE(&status, result < 0 ? kZqDtErrReadFailed : kZqDtErrNotFound);
   return false;
}

// A number of the engine's iniGetInt or iniGetUInt; `value` is set only when it
// was found and valid.
template <typename Number>
void getEngineNumber(int32_t (*lookup)(tIniDocument*, const char*, const char*, Number*),
                     tIniDocument* document, const char* section, const char* key,
                     Number& value, tStatusRecord& status)
{
   Number number = 0;
   // A null name counts as a missing entry and does not reach the engine. The engine also answers
   // 0 for a blank value, so "key=" is recorded as not found, whereas text that is no number, or
   // one out of range, is a failed read.
   const int32_t result =
      section != nullptr && key != nullptr ? lookup(document, section, key, &number) : 0;
   if (foundByEngine(result, status))
      value = number;
}

// Calls `body`; a failed allocation inside it records -52000.
template <typename Body>
void withMemory(tStatusRecord& status, Body body)
{
   // A return inside `body` leaves the lambda and not the calling method, so callers with work
   // left must test the status after this call.
   try
   {
      body();
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

}  // namespace

cIniFile::cIniFile() : document(nullptr), readOnly(false), verifySave(false) {}

cIniFile::~cIniFile()
{
   // Changes that were not saved are dropped here.
   close();
}

bool cIniFile::isOpen(tStatusRecord& status)
{
   // Not a silent query: with no document it leaves an error in the record, which makes later
   // calls with the same record do nothing.
   if (document != nullptr)
      return true;
   ZQ_SET_CODE(&status, kZqDtErrNoFileOpen);
   return false;
}

bool cIniFile::isChangeable(tStatusRecord& status)
{
   // Asked first, so that a closed file is reported as not open even if readOnly is still set from
   // an earlier open.
   if (!isOpen(status))
      return false;
   if (!readOnly)
      return true;
   ZQ_SET_CODE(&status, kZqDtErrReadOnly);
   return false;
}

void cIniFile::open(const char* filePath, uint32_t mode, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // Refused before close, so a bad path leaves the document already open untouched.
   if (filePath == nullptr || *filePath == '\0')
   {
      ZQ_SET_CODE(&status, kZqDtErrEmptyPath);
      return;
   }
   close();
   try
   {
      path = filePath;
      // Emptied at once, so that the previous file's wide path does not remain if creating the
      // document fails below.
      pathW.clear();
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
      return;
   }

   document = iniCreate();
   // iniCreate returns null when one of its allocations fails.
   if (document == nullptr)
   {
      ZQ_SET_CODE(&status, kZqDtErrDocumentCreate);
      return;
   }
   // Replaces the defaults set by iniCreate. clear makes its document without these lines.
   document->lineWidth = kOpenLineWidth;
   document->splitChar = 0;
   document->writeFlags = kOpenWriteFlags;
   // The bits are independent: mode 3 gives a read-only document with case-sensitive names.
   readOnly = (mode & kIniOpenReadOnly) != 0;
   document->caseSensitive = (mode & kIniOpenCaseSensitive) != 0 ? 1 : 0;

   withMemory(status, [&] {
      StringUtil::toWide(path, pathW, StringUtil::kCodePageUtf8, status);
   });
   // The new document is already attached here, so after a failed conversion the object counts as
   // open, with no sections.
   if (status.isFatal())
      return;

   // Memory running out is told apart from a file that cannot be read, so that
   // a reader that leaves out unreadable files does not leave out good ones.
   const int32_t loaded = iniLoad(document, pathW.c_str());
   if (loaded == kIniErrNoMemory)
      ZQ_SET_CODE(&status, kZqDtErrDocumentCreate);
   else if (loaded < 0)
      ZQ_SET_CODE(&status, kZqDtErrFileOpen);
}

void cIniFile::openW(const wchar_t* filePath, uint32_t mode, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   if (filePath == nullptr || *filePath == L'\0')
   {
      ZQ_SET_CODE(&status, kZqDtErrEmptyPath);
      return;
   }
   std::string utf8;
   withMemory(status, [&] { StringUtil::toUtf8(filePath, utf8, status); });
   if (status.isFatal())
      return;
   // The UTF-8 text has to live until open returns. open copies it into `path` and converts it
   // back to fill pathW.
   open(utf8.c_str(), mode, status);
}

void cIniFile::getPathW(std::wstring& out, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // Needs no document: the path of the last open is still returned after close, and an empty text
   // before the first open.
   withMemory(status, [&] { out = pathW; });
}

void cIniFile::getPath(std::string& out, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   withMemory(status, [&] { out = path; });
}

void cIniFile::close()
{
   // iniFree accepts null, so closing twice does no harm. Pointers taken from getDocument, or from
   // the document itself, are invalid from here on.
   iniFree(document);
   // Marks the object as closed for isOpen and keeps the next open or the destructor from freeing
   // the same document again.
   document = nullptr;
}

void cIniFile::save(tStatusRecord& status)
{
   if (status.isFatal() || !isOpen(status))
      return;
   // Taken once before the loop, so every attempt is compared with the time before the first
   // write, not with that of the attempt before it.
   const uint64_t before = document->lastWriteTime;
   for (int attempt = 1;; ++attempt)
   {
      // A write that fails ends the save at once; the loop repeats writes that succeeded but left
      // the time unchanged.
      if (iniSave(document, path.c_str()) < 0)
      {
         ZQ_SET_CODE(&status, kZqDtErrStoreFailed);
         return;
      }
      if (!verifySave || document->lastWriteTime != before)
         return;
      // Tested before the pause, so there is no wait after the last write.
      if (attempt == kVerifiedSaveAttempts)
      {
         ZQ_SET_CODE(&status, kZqDtErrStoreFailed);
         return;
      }
      Sleep(kVerifyWaitMs);
   }
}

void cIniFile::clear(tStatusRecord& status)
{
   if (status.isFatal() || !isOpen(status))
      return;
   // The document is replaced, not emptied, so pointers into the old one become invalid. The new
   // one has the engine's default line width and write flags and compares names without regard to
   // case, whatever mode open was given.
   iniFree(document);
   document = iniCreate();  // the engine's own settings
}

void cIniFile::getSectionNames(std::vector<std::string>& names, tStatusRecord& status)
{
   if (status.isFatal() || !isOpen(status))
      return;
   // Names are appended in document order. If memory runs out, those already added stay in the
   // list.
   withMemory(status, [&] {
      for (const tIniSection* section : document->sections)
         names.push_back(section->name);
   });
}

bool cIniFile::hasSection(const char* section, tStatusRecord& status)
{
   // A null name is simply not present and records nothing, unlike a closed file.
   if (status.isFatal() || !isOpen(status) || section == nullptr)
      return false;
   // Even this lookup writes to the document: the engine remembers the section found and may build
   // a name index. Threads sharing one object therefore need a lock for reads too.
   return iniFindSection(document, section) != nullptr;
}

bool cIniFile::hasKey(const char* section, const char* key, tStatusRecord& status)
{
   if (status.isFatal() || !isOpen(status) || section == nullptr || key == nullptr)
      return false;
   return iniHasKey(document, section, key) > 0;
}

void cIniFile::deleteKey(const char* section, const char* key, tStatusRecord& status)
{
   if (status.isFatal() || !isChangeable(status))
      return;
   // A missing section, a missing key and a null name all end in the same code.
   if (section == nullptr || key == nullptr || iniDeleteKey(document, section, key) < 1)
      ZQ_SET_CODE(&status, kZqDtErrNotFound);
}

void cIniFile::deleteSection(const char* section, tStatusRecord& status)
{
   if (status.isFatal() || !isChangeable(status))
      return;
   if (section == nullptr || iniDeleteSection(document, section) < 1)
      ZQ_SET_CODE(&status, kZqDtErrNoSection);
}

void cIniFile::renameSection(const char* section, const char* newName, tStatusRecord& status)
{
   if (status.isFatal() || !isChangeable(status))
      return;
   // A name the file cannot hold (none, empty, "]", a line end) is refused by
   // the engine like a missing section.
   tIniSection* found = section != nullptr ? iniFindSection(document, section) : nullptr;
   if (found == nullptr || iniRenameSection(document, found, newName) < 1)
      ZQ_SET_CODE(&status, kZqDtErrNoSection);
}

void cIniFile::getWString(const char* section, const char* key, std::wstring& value,
                          tStatusRecord& status)
{
   std::string utf8;
   getString(section, key, utf8, status);
   if (status.isFatal())
      return;
   withMemory(status, [&] {
      StringUtil::toWide(utf8, value, StringUtil::kCodePageUtf8, status);
   });
}

void cIniFile::getString(const char* section, const char* key, std::string& value,
                         tStatusRecord& status)
{
   if (status.isFatal() || !isOpen(status))
      return;
   if (section == nullptr || key == nullptr)
   {
      ZQ_SET_CODE(&status, kZqDtErrNotFound);
      return;
   }
   // Will point into the document's scratch buffer, which the next iniGetString overwrites, hence
   // the copy into `value` right below.
   const char* text = nullptr;
   // Negative here means that the scratch buffer could not grow to hold the text; it is recorded
   // as a failed read, not as memory full.
   const int32_t result = iniGetString(document, section, key, &text);
   // A value reported found comes with its text.
   if (foundByEngine(result, status))
      withMemory(status, [&] { value = text; });
}

void cIniFile::setWString(const char* section, const char* key, const wchar_t* value,
                          tStatusRecord& status)
{
   if (status.isFatal())
      return;
   std::string utf8;
   if (value != nullptr)
   {
      withMemory(status, [&] { StringUtil::toUtf8(value, utf8, status); });
      if (status.isFatal())
         return;
   }
   // Null is passed on as null, so that setString refuses it instead of storing an empty text.
   setString(section, key, value != nullptr ? utf8.c_str() : nullptr, status);
}

void cIniFile::setString(const char* section, const char* key, const char* value,
                         tStatusRecord& status)
{
   if (status.isFatal() || !isChangeable(status))
      return;
   // Null has to be caught here, because iniSetString would take it for an empty text. A result
   // below 1 covers names the file cannot hold as well as lack of memory.
   if (section == nullptr || key == nullptr || value == nullptr ||
       iniSetString(document, section, key, value) < 1)
      ZQ_SET_CODE(&status, kZqDtErrStoreFailed);
}

void cIniFile::setPlain(const char* section, const char* key, const char* text,
                        tStatusRecord& status)
{
   if (status.isFatal() || !isChangeable(status))
      return;
   // With quote 0 the engine trims the text and nothing is escaped, so this suits texts without
   // line ends or outer blanks, such as formatted numbers.
   if (section == nullptr || key == nullptr || iniSetValue(document, section, key, text, 0) < 1)
      ZQ_SET_CODE(&status, kZqDtErrStoreFailed);
}

void cIniFile::getHex(const char* section, const char* key, uint32_t& value,
                      tStatusRecord& status)
{
   std::string text;
   getString(section, key, text, status);
   if (status.isFatal())
      return;
   // Read into a local first, so `value` keeps the caller's default when the text is no number.
   uint32_t number = 0;
   if (readHexPrefix(text.c_str(), number))
      value = number;
   else
      ZQ_SET_CODE(&status, kZqDtErrBadValue);
}

void cIniFile::setHex(const char* section, const char* key, uint32_t value,
                      tStatusRecord& status)
{
   // The longest text, "0xffffffff", takes 11 bytes with its terminator.
   char text[16];
   std::snprintf(text, sizeof text, "%#x", value);
   setString(section, key, text, status);
}

void cIniFile::getInt(const char* section, const char* key, int32_t& value,
                      tStatusRecord& status)
{
   if (status.isFatal() || !isOpen(status))
      return;
   // The engine wants the whole value to be a number: "12abc" is a failed read here, although
   // getIntList would take 12 from it.
   getEngineNumber(iniGetInt, document, section, key, value, status);
}

void cIniFile::setInt(const char* section, const char* key, int32_t value,
                      tStatusRecord& status)
{
   // "-2147483648" needs 12 bytes with its terminator.
   char text[16];
   std::snprintf(text, sizeof text, "%d", static_cast<int>(value));
   setPlain(section, key, text, status);
}

void cIniFile::getUInt(const char* section, const char* key, uint32_t& value,
                       tStatusRecord& status)
{
   if (status.isFatal() || !isOpen(status))
      return;
   // Any minus sign is refused, even in "-0"; "+5" and 4294967295 are accepted.
   getEngineNumber(iniGetUInt, document, section, key, value, status);
}

void cIniFile::setUInt(const char* section, const char* key, uint32_t value,
                       tStatusRecord& status)
{
   char text[16];
   std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(value));
   setPlain(section, key, text, status);
}

void cIniFile::getIntList(const char* section, const char* key, std::vector<int32_t>& values,
                          tStatusRecord& status)
{
   std::string text;
   getString(section, key, text, status);
   // An empty value is an empty list, not an error. setIntList stores an empty list as just such a
   // value.
   if (status.isFatal() || text.empty())
      return;
   withMemory(status, [&] {
      // For "1, 2," the first pass reads 1 and moves start to 2, the second skips the blank, reads
      // 2 and stops because the comma is the last character. In "1,,2" the empty piece is refused
      // after 1 has been added.
      for (size_t start = 0;;)
      {
         int32_t number = 0;
         // A piece ends at its comma: neither blanks nor digits run past one.
         if (!readIntPrefix(text.c_str() + start, number))
         {
            ZQ_SET_CODE(&status, kZqDtErrBadValue);
            return;
         }
         values.push_back(number);
         const size_t comma = text.find(',', start);
         if (comma == std::string::npos || comma + 1 == text.size())
            return;
         start = comma + 1;
      }
   });
}

void cIniFile::setIntList(const char* section, const char* key,
                          const std::vector<int32_t>& values, tStatusRecord& status)
{
   if (status.isFatal() || !isChangeable(status))
      return;
   std::string text;
   withMemory(status, [&] {
      // Large enough for the longest piece, ",-2147483648", at 13 bytes with its terminator.
      char item[16];
      for (size_t i = 0; i < values.size(); ++i)
      {
         std::snprintf(item, sizeof item, i == 0 ? "%d" : ",%d", static_cast<int>(values[i]));
         text += item;
      }
   });
   // Without this test a list cut short by lack of memory would be stored as if it were complete.
   if (status.isFatal())
      return;
   setString(section, key, text.c_str(), status);
}

void cIniFile::getWStringList(const char* section, const char* key,
                              std::vector<std::wstring>& values, tStatusRecord& status)
{
   std::vector<std::string> items;
   getStringList(section, key, items, status);
   if (status.isFatal())
      return;
   withMemory(status, [&] {
      for (const std::string& item : items)
      {
         std::wstring wide;
         StringUtil::toWide(item, wide, StringUtil::kCodePageUtf8, status);
         // Ends the lambda at the first item that cannot be converted; the items before it stay in
         // `values`.
         if (status.isFatal())
            return;
         values.push_back(wide);
      }
   });
}

void cIniFile::getStringList(const char* section, const char* key,
                             std::vector<std::string>& values, tStatusRecord& status)
{
   std::string text;
   getString(section, key, text, status);
   if (status.isFatal() || text.empty())
      return;
   withMemory(status, [&] {
      // "a,,b" gives "a", an empty item and "b", and "a,b," gives two items. Blanks around a comma
      // stay part of the items.
      for (size_t start = 0;;)
      {
         const size_t comma = text.find(',', start);
         if (comma == std::string::npos)
         {
            values.push_back(text.substr(start));
            return;
         }
         values.push_back(text.substr(start, comma - start));
         if (comma + 1 == text.size())
            return;
         start = comma + 1;
      }
   });
}

void cIniFile::setWStringList(const char* section, const char* key,
                              const std::vector<std::wstring>& values, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // All items are converted before anything is stored, so one that fails leaves the entry as it
   // was.
   std::vector<std::string> items;
   withMemory(status, [&] {
      for (const std::wstring& value : values)
      {
         std::string utf8;
         StringUtil::toUtf8(value, utf8, status);
         if (status.isFatal())
            return;
         items.push_back(utf8);
      }
   });
   if (status.isFatal())
      return;
   setStringList(section, key, items, status);
}

void cIniFile::setStringList(const char* section, const char* key,
                             const std::vector<std::string>& values, tStatusRecord& status)
{
   if (status.isFatal() || !isChangeable(status))
      return;
   std::string text;
   withMemory(status, [&] {
      for (size_t i = 0; i < values.size(); ++i)
      {
         // The comma goes before every item but the first, so {"a","b"} becomes "a,b" with none at
         // the end.
         if (i != 0)
            text += ',';
         text += values[i];
      }
   });
   if (status.isFatal())
      return;
   setString(section, key, text.c_str(), status);
}

bool cIniFile::changedOnDisk(tStatusRecord& status)
{
   if (status.isFatal())
      return false;
   if (document == nullptr)
   {
      // A closed file is recorded here with another code than isOpen uses, so callers that
      // recognise it by code must know both.
      ZQ_SET_CODE(&status, kZqDtErrConversion);
      return false;
   }
   return iniChangedOnDisk(document) != 0;
}

bool cIniFile::getVerifySave()
{
   return verifySave;
}

void cIniFile::setVerifySave(bool verify)
{
   // Takes effect at the next save and stays set through open, clear and close.
   verifySave = verify;
}

}  // namespace nZqPxiDriverTools_1_0
