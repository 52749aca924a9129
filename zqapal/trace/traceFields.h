// Formatting of trace lines. A trace line starts with the prefix
//    [  zqkvxpxi|                            name|0042] 
// (component right-aligned in 10 characters, name right-aligned in 32 keeping
// its last 32 characters, line as its last 4 decimal digits with leading zeros).
//
// Each field writer appends at `cursor`, which has `remaining` bytes of room,
// the NUL included: it writes what fits of its field and a NUL (nothing at all
// when `remaining` is 0), reduces `remaining` and returns the cursor at the NUL.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace nZQAPAL000 {

constexpr size_t kTraceBufferSize = 512;
constexpr const char* kTraceComponent = "zqkvxpxi";

char* traceWriteOpen(char* cursor, size_t& remaining);
char* traceWriteComponent(char* cursor, size_t& remaining, const char* component);
char* traceWriteSeparator(char* cursor, size_t& remaining);
char* traceWriteName(char* cursor, size_t& remaining, const char* name);
char* traceWriteLine(char* cursor, size_t& remaining, uint32_t line);
char* traceWriteClose(char* cursor, size_t& remaining);

// The seven fields in order, with the component kTraceComponent.
char* traceWritePrefix(char* cursor, size_t& remaining, const char* name, uint32_t line);

// printf into a buffer of `size` bytes, cut to fit and always NUL-terminated
// when `size` is not 0; returns the length of the text written.
size_t traceFormat(char* buffer, size_t size, const char* format, ...)
   __attribute__((format(printf, 3, 4)));
size_t traceFormatV(char* buffer, size_t size, const char* format, va_list arguments)
   __attribute__((format(printf, 3, 0)));

}  // namespace nZQAPAL000
