// Status record: fixed-size failure record with component, file and line.
#include "zqerr/tStatusRecord.h"

#include <cstring>

#include "zqerr/Exception.h"
#include "zqerr/json.h"
#include "zqerr/tStatus.h"

namespace {

constexpr size_t kComponentLength = tStatusRecord::kComponentSize - 1;  // 9
constexpr size_t kFileLength = tStatusRecord::kFileSize - 1;            // 100
// Both halves and the two dots fill the 100 characters exactly: 49 + 2 + 49.
constexpr size_t kFileKeep = (kFileLength - 2) / 2;                     // 49 each side
constexpr uint32_t kRecordDescriptionSize = 258;

size_t boundedLength(const char* text, size_t limit)
{
   // No more than limit bytes are searched, so a field filled to its last byte without a NUL gives
   // the limit itself.
   const void* nul = std::memchr(text, '\0', limit);
   return nul ? static_cast<size_t>(static_cast<const char*>(nul) - text) : limit;
}

// A record's text field as a terminated string even when the field is full.
struct tFieldText
{
   // Sized for the file field, the longer of the two, plus a NUL.
   char text[tStatusRecord::kFileSize + 1];

   tFieldText(const char* field, size_t size)
   {
      const size_t length = boundedLength(field, size);
      std::memcpy(text, field, length);
      text[length] = '\0';
   }
};

bool hasFullStamp(const tStatusRecord* record)
{
   // Records stamped with a smaller size carry only the code for the functions here; their other
   // fields are neither read nor written.
   return record->structSize >= tStatusRecord::kStructSize;
}

}  // namespace

tStatusRecord::tStatusRecord()
   : structSize(kStructSize), code(0), component{}, file{}, line(0), extra{}
{
}

bool setCode(tStatusRecord* record, int32_t code, const char* component,
             const char* file, uint32_t line)
{
   if (!record || !statusCodeReplaces(record->code, code))
   {
      return false;
   }
   record->code = code;
   if (!hasFullStamp(record))
   {
      return true;
   }

   // Cleared in full, so nothing of an earlier, longer name remains; at most 9 bytes are copied
   // over it, which leaves the NUL.
   std::memset(record->component, 0, sizeof record->component);
   if (component)
   {
      std::memcpy(record->component, component, boundedLength(component, kComponentLength));
   }

   std::memset(record->file, 0, sizeof record->file);
   if (file)
   {
      const size_t length = std::strlen(file);
      if (length <= kFileLength)
      {
         std::memcpy(record->file, file, length);
      }
      else
      {
         // Keeps start and end: of a 150-character path, characters 0 to 48 and 101 to 149 remain,
         // joined by two dots.
         std::memcpy(record->file, file, kFileKeep);
         record->file[kFileKeep] = '.';
         record->file[kFileKeep + 1] = '.';
         std::memcpy(record->file + kFileKeep + 2, file + length - kFileKeep, kFileKeep);
      }
   }

   record->line = line;
   // A zero word ends the list, so this empties it.
   record->extra[0] = 0;
   return true;
}

bool mergeRecord(tStatusRecord* destination, const tStatusRecord* source)
{
   if (!destination || !source)
   {
      return false;
   }
   bool merged;
   if (hasFullStamp(source))
   {
      const tFieldText component(source->component, sizeof source->component);
      const tFieldText file(source->file, sizeof source->file);
      merged = setCode(destination, source->code, component.text, file.text, source->line);
   }
   else
   {
      merged = setCode(destination, source->code, "", "", 0);
   }
   // setCode has just emptied the destination's list; the words are copied up to and including the
   // first zero, or up to kExtraWords when there is none.
   if (merged && hasFullStamp(source) && hasFullStamp(destination))
   {
      for (uint32_t i = 0; i < tStatusRecord::kExtraWords; ++i)
      {
         destination->extra[i] = source->extra[i];
         if (source->extra[i] == 0)
         {
            break;
         }
      }
   }
   return merged;
}

bool mergeRecordIntoStatus(const tStatusRecord* record, tStatus* status)
{
   // True here means there was nothing to do: no code in the record, or a status code that stays
   // in force.
   if (!record || !status || record->code == 0 ||
       !statusCodeReplaces(status->code, record->code))
   {
      return true;
   }
   status->code = record->code;
   statusClearDescription(status);
   if (!hasFullStamp(record))
   {
      return true;
   }

   const tFieldText file(record->file, sizeof record->file);
   const tFieldText component(record->component, sizeof record->component);
   bool lastAppend = true;

   if (file.text[0] != '\0' && statusReserveDescription(status, kRecordDescriptionSize))
   {
      // jsonLocate gives the closing brace, and the cursor returned after "file" is where "line"
      // goes. A null cursor passes through jsonAppendString as null.
      char* cursor = jsonAppendString(jsonLocate(status->description), "file", file.text);
      lastAppend = (cursor != nullptr);
      if (cursor)
      {
         lastAppend = (jsonAppendUInt(cursor, "line", record->line) != nullptr);
      }
   }

   if (component.text[0] != '\0')
   {
      if (!statusReserveDescription(status, kRecordDescriptionSize))
      {
         return false;
      }
      // Located afresh, because the reserve may have moved the buffer. The closing brace puts this
      // member last, as in {"file":"a.c","line":7,"component":"x"}.
      lastAppend = (jsonAppendString(jsonLocate(status->description), "component",
                                     component.text) != nullptr);
   }
   return lastAppend;
}

void raiseIfFailed(const tStatusRecord* record)
{
   if (!record || record->code >= 0)
   {
      return;
   }
   zqerr::Exception exception;
   // The record is only read and keeps its code and fields, unlike a raised status, which can lose
   // its buffer to the exception.
   mergeRecordIntoStatus(record, &exception.status());
   throw exception;
}
