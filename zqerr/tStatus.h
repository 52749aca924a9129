// Status object: a code plus an owned, growable JSON description.
#pragma once
#include <cstdint>

struct tStatus;

// (status, size): size 0 releases the buffer and returns true; a larger size makes
// the capacity at least that size, keeping the text, and returns false when it
// cannot.
typedef bool (*tDescriptionHandler)(tStatus* status, uint32_t size);

bool defaultDescriptionHandler(tStatus* status, uint32_t size);

struct tStatus
{
   int32_t code;
   uint32_t descriptionCapacity;
   tDescriptionHandler descriptionHandler;
   char* description;

   tStatus();   // code 0, no description, defaultDescriptionHandler
   ~tStatus();  // reset()
   tStatus(const tStatus&) = delete;
   tStatus& operator=(const tStatus&) = delete;

   // code 0, description released through the handler
   void reset();

   bool isFatal() const { return code < 0; }
   bool isNotFatal() const { return code >= 0; }

   // the description text, or "" when there is none
   const char* descriptionText() const;
};

// The replacement rule: true when `next` replaces `current` (first error wins).
bool statusCodeReplaces(int32_t current, int32_t next);

// Takes the source's code and description over when the replacement rule allows.
// With the same handler on both sides the buffer moves and the source keeps only
// its code.
bool mergeStatus(tStatus* destination, tStatus* source);

// Throws a zqerr::Exception that has taken the status over when its code is
// negative; nothing for 0 or a warning.
void raiseIfFailed(tStatus* status);

// Makes the capacity at least `size` through the status's handler.
bool statusReserveDescription(tStatus* status, uint32_t size);

// Resets the description to "{}" when a buffer exists.
void statusClearDescription(tStatus* status);
