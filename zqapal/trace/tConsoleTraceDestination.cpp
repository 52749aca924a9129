/*
 * Formats trace text into a stack buffer and hands it to OutputDebugStringA in a single call for
 * each write, keeping no state between calls.
 */
#include "zqapal/trace/tConsoleTraceDestination.h"

#include <windows.h>

#include <climits>
#include <cstring>

namespace nZQAPAL000 {

tConsoleTraceDestination gConsoleTraceDestination;

namespace {
constexpr char kCommandLineOption[] = " --destination apal";
}

size_t tConsoleTraceDestination::formatText(char* buffer, const char* text, uint32_t length)
{
   // The precision of "%.*s" is an int, and a negative one counts as not given, so a length above
   // INT_MAX is clamped instead of cast.
   const int precision = length > INT_MAX ? INT_MAX : static_cast<int>(length);
   return traceFormat(buffer, kTraceBufferSize, "%.*s", precision, text ? text : "");
}

size_t tConsoleTraceDestination::formatText(char* buffer, const char* text)
{
   return traceFormat(buffer, kTraceBufferSize, "%s", text ? text : "");
}

void tConsoleTraceDestination::write(const char* text, uint32_t length)
{
   char buffer[kTraceBufferSize];
   formatText(buffer, text, length);
   OutputDebugStringA(buffer);
}

void tConsoleTraceDestination::write(const char* text)
{
   char buffer[kTraceBufferSize];
   formatText(buffer, text);
   OutputDebugStringA(buffer);
}

void tConsoleTraceDestination::getCommandLineOption(char* buffer, uint32_t size, uint32_t* needed)
{
   if (buffer && size != 0)
   {
      // One byte is kept for the NUL: with size 8 the 7 characters " --dest" are copied, while
      // `needed` still reports the full 20.
      const size_t count = size - 1 < sizeof kCommandLineOption - 1 ? size - 1 : sizeof kCommandLineOption - 1;
      std::memcpy(buffer, kCommandLineOption, count);
      buffer[count] = '\0';
   }
   if (needed)
      *needed = sizeof kCommandLineOption;
}

}  // namespace nZQAPAL000
