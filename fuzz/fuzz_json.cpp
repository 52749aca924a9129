// Description texts: any text put into a buffer is either refused by the reader
// or extended in place, and an extended text is always read back as valid.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "zqerr/json.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 2)
      return 0;
   // first byte: free room after the text; the rest, up to a NUL, the text; what
   // follows the NUL, the key and value of a member to append
   const size_t room = data[0];
   const char* rest = reinterpret_cast<const char*>(data + 1);
   const size_t restSize = size - 1;
   const size_t textSize = strnlen(rest, restSize);
   const std::string text(rest, textSize);
   const std::string member = textSize < restSize ? std::string(rest + textSize + 1, restSize - textSize - 1) : "";
   const std::string key = member.substr(0, member.size() / 2);
   const std::string value = member.substr(member.size() / 2);

   const uint32_t capacity = static_cast<uint32_t>(text.size() + 2 + room);
   char* buffer = static_cast<char*>(std::malloc(capacity));
   if (jsonSetText(buffer, capacity, text.c_str()) == nullptr)
      std::abort();  // the capacity is always enough
   char* cursor = jsonLocate(buffer);
   if (cursor != nullptr)
   {
      // members of an object have keys, elements of an array have none
      const char* memberKey = buffer[0] == '{' ? key.c_str() : nullptr;
      char* after = jsonAppendString(cursor, memberKey, value.c_str());
      if (after != nullptr)
         after = jsonAppendObject(after, memberKey);
      if (after != nullptr)
         jsonAppendInt(after - 1, "n", -7);  // inside the new object
      // whatever was appended, the text is still valid and still ends in the layout
      if (jsonLocate(buffer) == nullptr || buffer[capacity - 1] != kJsonEndMark)
         std::abort();
   }
   std::free(buffer);
   return 0;
}
