/*
 * Turns a status code into one line of text for the check's reports. describeCode scans a constant
 * table from the top and puts the number, the symbolic name if there is one, and the meaning
 * together. The table is fixed at compile time and nothing here changes state, so a call depends
 * on its argument alone.
 */
#include "tools/zqdesccheck/tCodeText.h"

#include "zqerr/codes.h"

namespace nZqDescCheck {

namespace {

// One row of the table. Both texts must be non-null, because describeCode dereferences them
// without a test.
struct tCodeText
{
   int32_t code;
   // Empty for a code that is listed by number alone; describeCode then leaves the name out.
   const char* name;
   const char* meaning;
};

// The codes a description check can meet, with what they mean for the file,
// folder or system at hand.
const tCodeText kCodeTexts[] = {
   {zqapalerr_memoryFull, "zqapalerr_memoryFull", "out of memory"},
   {-52003, "", "the registry value has the wrong type, or an entry point is missing"},
   {-52006, "", "not found (registry value or key missing)"},
   {-52009, "", "access denied"},
   {kZqDtWarnNoMatch, "kZqDtWarnNoMatch", "no file or folder matched"},
   {kZqDtErrDocumentCreate, "kZqDtErrDocumentCreate", "out of memory while reading the file"},
   {kZqDtErrEmptyPath, "kZqDtErrEmptyPath", "the path is empty"},
   {kZqDtErrFileOpen, "kZqDtErrFileOpen", "the file cannot be opened or read"},
   {kZqDtErrNoFileOpen, "kZqDtErrNoFileOpen", "no file is open"},
   {kZqDtErrReadOnly, "kZqDtErrReadOnly", "the file is open read-only"},
   {kZqDtErrStoreFailed, "kZqDtErrStoreFailed", "the file cannot be written"},
   {kZqDtErrReadFailed, "kZqDtErrReadFailed", "a value cannot be read as the type it must have"},
   {kZqDtErrNoSection, "kZqDtErrNoSection", "a section is missing"},
   {kZqDtErrNotFound, "kZqDtErrNotFound", "a required key is missing"},
   {kZqDtErrBadValue, "kZqDtErrBadValue", "a value is not one of those allowed"},
   {kZqDtErrInvalidArgument, "kZqDtErrInvalidArgument", "a text is not of the form it must have"},
   {kZqDtErrEmptyPattern, "kZqDtErrEmptyPattern", "the search pattern is empty"},
   {kZqDtErrSearchFailed, "kZqDtErrSearchFailed", "the folder cannot be listed (does it exist?)"},
   {kZqDtErrConversion, "kZqDtErrConversion", "a text conversion or system call failed"},
   {kZqDtErrDatabase, "kZqDtErrDatabase", "the database has no table for the kind of description"},
   {kZqDtErrDatabase2, "kZqDtErrDatabase2", "the database holds no description of that vendor and model"},
   {kKvxManErrSoftwareFault, "kKvxManErrSoftwareFault", "the plug-in's software fault"},
   {kKvxManErrInvalidParam, "kKvxManErrInvalidParam", "invalid parameter"},
};

}  // namespace

// The first row with the code wins, so a second row with the same number would never be reached.
std::string describeCode(int32_t code)
{
   std::string text = std::to_string(code);
   for (const tCodeText& entry : kCodeTexts)
      if (entry.code == code)
      {
         // Without this test a nameless row would get a stray blank before the colon; with it,
         // -52009 gives "-52009: access denied".
         if (*entry.name != '\0')
            text += std::string(" ") + entry.name;
         return text + ": " + entry.meaning;
      }
   // A code outside the table still shows its number, so the report never loses it.
   return text + ": unknown code";
}

}  // namespace nZqDescCheck
