// Trace destination that sends text to the debugger output (OutputDebugStringA).
#pragma once
#include <cstddef>
#include <cstdint>

#include "zqapal/trace/iTraceDestination.h"
#include "zqapal/trace/traceFields.h"

namespace nZQAPAL000 {

class tConsoleTraceDestination : public iTraceDestination
{
public:
   constexpr tConsoleTraceDestination() = default;
   ~tConsoleTraceDestination() override = default;

   void write(const char* text, uint32_t length) override;
   void write(const char* text) override;
   void flush() override {}
   void getCommandLineOption(char* buffer, uint32_t size, uint32_t* needed) override;
   bool isAvailable() override { return true; }
   void close() override {}
   const char* getName() override { return "zqsdbg_printf"; }

   // The text that write(text, length) and write(text) pass to the debugger:
   // formatted into `buffer` (kTraceBufferSize bytes), cut to fit, NUL-terminated.
   static size_t formatText(char* buffer, const char* text, uint32_t length);
   static size_t formatText(char* buffer, const char* text);
};

// The process-wide console destination.
extern tConsoleTraceDestination gConsoleTraceDestination;

}  // namespace nZQAPAL000
