// Where trace text goes.
#pragma once
#include <cstdint>

namespace nZQAPAL000 {

class iTraceDestination
{
public:
   virtual ~iTraceDestination() = default;
   // Outputs at most `length` characters of the text.
   virtual void write(const char* text, uint32_t length) = 0;
   // Outputs the text.
   virtual void write(const char* text) = 0;
   virtual void flush() = 0;
   // Copies the destination's command-line option into the buffer (cut to
   // `size`, always NUL-terminated when `size` is not 0) and reports the size it
   // needs, its NUL included.
   virtual void getCommandLineOption(char* buffer, uint32_t size, uint32_t* needed) = 0;
   virtual bool isAvailable() = 0;
   virtual void close() = 0;
   virtual const char* getName() = 0;
};

}  // namespace nZQAPAL000
