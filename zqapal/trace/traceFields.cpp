/*
 * Builds trace text in buffers of fixed size and cuts what does not fit instead of failing. The
 * field writers all end in put, which alone copies characters and updates the remaining room. Each
 * writer continues from the cursor and room the previous one left, so a prefix comes out right
 * only when they run in order on the same pair. Free-form messages go through traceFormatV
 * instead, which reports the length it really stored.
 */
#include "zqapal/trace/traceFields.h"

#include <cstdio>
#include <cstring>

namespace nZQAPAL000 {

namespace {

// Appends `count` characters of `text`, cut to the room.
char* put(char* cursor, size_t& remaining, const char* text, size_t count)
{
   if (remaining == 0)
      return cursor;
   // Leaves a byte for the NUL: with 5 bytes of room and 10 characters, 4 are copied and
   // `remaining` becomes 1. It never drops to 0 from here, so later calls just write the NUL
   // again.
   if (count > remaining - 1)
      count = remaining - 1;
   std::memcpy(cursor, text, count);
   cursor[count] = '\0';
   remaining -= count;
   return cursor + count;
}

// `text` right-aligned in `width` characters; a longer text keeps its first
// characters (keepEnd false) or its last ones (keepEnd true).
char* putAligned(char* cursor, size_t& remaining, const char* text, size_t width, bool keepEnd)
{
   if (!text)
      text = "";
   size_t length = std::strlen(text);
   if (length > width)
   {
      // A name of 40 characters in a width of 32 skips its first 8.
      if (keepEnd)
         text += length - width;
      length = width;
   }
   static const char spaces[] = "                                ";  // 32
   for (size_t pad = width - length; pad > 0;)
   {
      // One pass writes at most 32 spaces, so a wider gap takes several.
      const size_t chunk = pad < sizeof spaces - 1 ? pad : sizeof spaces - 1;
      cursor = put(cursor, remaining, spaces, chunk);
      pad -= chunk;
   }
   return put(cursor, remaining, text, length);
}

}  // namespace

char* traceWriteOpen(char* cursor, size_t& remaining)
{
   return put(cursor, remaining, "[", 1);
}

char* traceWriteComponent(char* cursor, size_t& remaining, const char* component)
{
   return putAligned(cursor, remaining, component, 10, false);
}

char* traceWriteSeparator(char* cursor, size_t& remaining)
{
   return put(cursor, remaining, "|", 1);
}

char* traceWriteName(char* cursor, size_t& remaining, const char* name)
{
   return putAligned(cursor, remaining, name, 32, true);
}

char* traceWriteLine(char* cursor, size_t& remaining, uint32_t line)
{
   char digits[8];
   std::snprintf(digits, sizeof digits, "%04u", static_cast<unsigned>(line % 10000));
   return put(cursor, remaining, digits, 4);
}

char* traceWriteClose(char* cursor, size_t& remaining)
{
   return put(cursor, remaining, "] ", 2);
}

char* traceWritePrefix(char* cursor, size_t& remaining, const char* name, uint32_t line)
{
   cursor = traceWriteOpen(cursor, remaining);
   cursor = traceWriteComponent(cursor, remaining, kTraceComponent);
   cursor = traceWriteSeparator(cursor, remaining);
   cursor = traceWriteName(cursor, remaining, name);
   cursor = traceWriteSeparator(cursor, remaining);
   cursor = traceWriteLine(cursor, remaining, line);
   return traceWriteClose(cursor, remaining);
}

size_t traceFormat(char* buffer, size_t size, const char* format, ...)
{
   va_list arguments;
   va_start(arguments, format);
   const size_t length = traceFormatV(buffer, size, format, arguments);
   va_end(arguments);
   return length;
}

size_t traceFormatV(char* buffer, size_t size, const char* format, va_list arguments)
{
   if (size == 0)
      return 0;
   const int needed = std::vsnprintf(buffer, size, format, arguments);
   if (needed < 0)
   {
      buffer[0] = '\0';
      return 0;
   }
   buffer[size - 1] = '\0';
   // vsnprintf returns the length the full text would have had: 600 characters for a 512-byte
   // buffer are reported as the 511 stored.
   return static_cast<size_t>(needed) < size ? static_cast<size_t>(needed) : size - 1;
}

}  // namespace nZQAPAL000
