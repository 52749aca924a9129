// Status object: code, owned description buffer and the rules that merge and
// raise it.
#include "zqerr/tStatus.h"

#include <cstdlib>
#include <cstring>

#include "zqerr/Exception.h"
#include "zqerr/json.h"

namespace {

// Capacities are this size doubled as often as needed, so a request for 600 bytes gives 1024.
constexpr uint32_t kFirstDescriptionSize = 512;
constexpr uint32_t kLargestRequest = 0x7FFFFFFFu;
// Two below kLargestRequest, leaving room for the NUL and the end mark.
constexpr size_t kLongestCopiedText = 0x7FFFFFFDu;

}  // namespace

bool defaultDescriptionHandler(tStatus* status, uint32_t size)
{
   if (!status)
   {
      return false;
   }
   if (size == 0)
   {
      std::free(status->description);
      status->description = nullptr;
      status->descriptionCapacity = 0;
      return true;
   }
   // A smaller request does not shrink the buffer; only size 0 releases it.
   if (size <= status->descriptionCapacity && status->description)
   {
      return true;
   }
   if (size > kLargestRequest)
   {
      return false;
   }
   uint64_t capacity = kFirstDescriptionSize;
   while (capacity < size)
   {
      capacity *= 2;
   }
   // The old buffer is kept until the new one exists, so a failed allocation leaves the status as
   // it was.
   char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(capacity)));
   if (!buffer)
   {
      return false;
   }
   const char* text = "{}";
   if (status->description)
   {
      // the old text ends at its NUL; a buffer without one is not kept
      if (std::memchr(status->description, '\0', status->descriptionCapacity))
      {
         text = status->description;
      }
   }
   // Cannot fail here: an old text lies within the smaller old capacity, so text, NUL and end mark
   // fit. It has to run before the free below, since text may point into the old buffer.
   jsonSetText(buffer, static_cast<uint32_t>(capacity), text);
   std::free(status->description);
   status->description = buffer;
   status->descriptionCapacity = static_cast<uint32_t>(capacity);
   return true;
}

tStatus::tStatus()
   : code(0), descriptionCapacity(0), descriptionHandler(&defaultDescriptionHandler),
     description(nullptr)
{
}

tStatus::~tStatus()
{
   reset();
}

void tStatus::reset()
{
   code = 0;
   if (descriptionHandler)
   {
      descriptionHandler(this, 0);
   }
}

const char* tStatus::descriptionText() const
{
   return description ? description : "";
}

bool statusCodeReplaces(int32_t current, int32_t next)
{
   // From 0 to any nonzero code, and from a warning to an error: 5 gives way to -3, but -3 stays
   // when -7 follows.
   return (current == 0 && next != 0) || (current > 0 && next < 0);
}

bool statusReserveDescription(tStatus* status, uint32_t size)
{
   if (!status || !status->descriptionHandler)
   {
      return false;
   }
   // Size 0 is kept out of this shortcut, since it asks the handler to release the buffer.
   if (size > 0 && size <= status->descriptionCapacity && status->description)
   {
      return true;
   }
   return status->descriptionHandler(status, size) && (size == 0 || status->description);
}

void statusClearDescription(tStatus* status)
{
   if (!status || !status->description)
   {
      return;
   }
   // "{}", its NUL and the end mark take 4 bytes.
   if (status->descriptionCapacity < 4 && !statusReserveDescription(status, 4))
   {
      return;
   }
   jsonSetText(status->description, status->descriptionCapacity, "{}");
}

bool mergeStatus(tStatus* destination, tStatus* source)
{
   if (!destination || !source || destination == source ||
       !statusCodeReplaces(destination->code, source->code))
   {
      return false;
   }
   destination->code = source->code;
   // The old text is dropped first, so that the new code is not paired with it if the copy further
   // down fails.
   statusClearDescription(destination);

   // One handler on both sides means the buffer can change owner, as the same function will
   // release it. The destination's own buffer goes first, or its pointer would be overwritten and
   // lost.
   if (destination->descriptionHandler == source->descriptionHandler)
   {
      if (destination->descriptionHandler)
      {
         destination->descriptionHandler(destination, 0);
      }
      destination->description = source->description;
      destination->descriptionCapacity = source->descriptionCapacity;
      source->description = nullptr;
      source->descriptionCapacity = 0;
      return true;
   }

   const char* text = "{}";
   size_t length = 2;
   if (source->description)
   {
      const void* nul = std::memchr(source->description, '\0', source->descriptionCapacity);
      if (nul)
      {
         text = source->description;
         length = static_cast<size_t>(static_cast<const char*>(nul) - text);
      }
   }
   // Still true, because the code has been taken; just the text is left out.
   if (length > kLongestCopiedText)
   {
      return true;
   }
   const uint32_t needed = static_cast<uint32_t>(length + 2);
   if (statusReserveDescription(destination, needed))
   {
      jsonSetText(destination->description, destination->descriptionCapacity, text);
   }
   return true;
}

void raiseIfFailed(tStatus* status)
{
   if (!status || status->code >= 0)
   {
      return;
   }
   zqerr::Exception exception;
   mergeStatus(&exception.status(), status);
   throw exception;
}
