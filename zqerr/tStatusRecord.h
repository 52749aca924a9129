// Status record: a fixed-size status with component, file and line, no heap memory.
#pragma once
#include <cstdint>

struct tStatus;

struct tStatusRecord
{
   static constexpr uint32_t kStructSize = 208;
   static constexpr uint32_t kComponentSize = 10;
   static constexpr uint32_t kFileSize = 101;
   static constexpr uint32_t kExtraWords = 10;

   uint32_t structSize;
   int32_t code;
   char component[kComponentSize];
   char file[kFileSize];
   uint32_t line;
   uint64_t extra[kExtraWords];

   tStatusRecord();  // stamp 208, code 0, empty texts, line 0, first extra word 0

   bool isFatal() const { return code < 0; }
   bool isNotFatal() const { return code >= 0; }
};
static_assert(sizeof(tStatusRecord) == tStatusRecord::kStructSize, "status record layout");

bool setCode(tStatusRecord* record, int32_t code, const char* component,
             const char* file, uint32_t line);
bool mergeRecord(tStatusRecord* destination, const tStatusRecord* source);
bool mergeRecordIntoStatus(const tStatusRecord* record, tStatus* status);

// Throws a zqerr::Exception carrying the record (code, and "file", "line",
// "component" in its description) when the code is negative.
void raiseIfFailed(const tStatusRecord* record);

// Records `code` at the calling site with the plug-in's component name.
#define ZQ_SET_CODE(record, code) \
   ::setCode((record), (code), "zqkvxpxi", __FILE__, static_cast<uint32_t>(__LINE__))
