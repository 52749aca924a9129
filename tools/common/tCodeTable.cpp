#include "tools/common/tCodeTable.h"

#include "zqerr/codes.h"

namespace nZqTools {

namespace {

// The platform layer's registry and loader codes have no name a reader
// knows them by: they are shown by number and meaning.
const tCodeEntry kCodes[] = {
   {kKvxManSuccess, "kKvxManSuccess", "success"},
   {kKvxManErrSoftwareFault, "kKvxManErrSoftwareFault", "the code the host is given for a failure inside discovery"},
   {kKvxManErrInvalidParam, "kKvxManErrInvalidParam", "invalid parameter"},
   {kKvxManErrAttributeNotSupported, "kKvxManErrAttributeNotSupported", "the attribute is not supported"},
   {kKvxManErrUnidentified, "kKvxManErrUnidentified", "unidentified"},
   {zqapalerr_memoryFull, "zqapalerr_memoryFull", "out of memory"},
   {zqapalerr_notLoaded, "", "the registry value has the wrong type, or an entry point is missing"},
   {zqapalerr_notFound, "", "not found (registry value or key missing)"},
   {zqapalerr_accessDenied, "", "access denied"},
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
   {kPciBrdErrBufferTooSmall, "kPciBrdErrBufferTooSmall", "the buffer is too small"},
   {kPciBrdErrNotFound, "kPciBrdErrNotFound", "not found"},
   {kPciBrdErrNotLoaded, "kPciBrdErrNotLoaded", "the driver's entry point is not loaded"},
};

}  // namespace

const tCodeEntry* codeEntry(int32_t code)
{
   for (const tCodeEntry& entry : kCodes)
      if (entry.code == code)
         return &entry;
   return nullptr;
}

const char* codeName(int32_t code)
{
   // The plug-in's own codes are those the public header names.
   if (code != 0 && kvxPlugin_codeName(code) == nullptr)
      return "not a plug-in code";
   const tCodeEntry* entry = codeEntry(code);
   return entry != nullptr ? entry->name : "not a plug-in code";
}

}  // namespace nZqTools
