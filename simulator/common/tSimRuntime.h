// What every stand-in library shares at run time: finding and reading the system
// file once per load, the event log that outlives the library, and the faults.
#pragma once
#include "simulator/common/tSimSystem.h"

#include <cstdint>
#include <string>

namespace nZqSim_1_0
{

// Environment variables (documented in simulator/README.md).
constexpr const char* kSystemVariable = "ZQ_SIM_SYSTEM";
constexpr const char* kEventLogVariable = "ZQ_SIM_EVENTLOG";
constexpr const char* kDefaultSystemFile = "zqsim-system.json";

class tSimRuntime
{
public:
   // `library` names the stand-in in messages and log lines ("zqpcibrd").
   explicit tSimRuntime(const char* library);

   // Records the module so that the default system file can be found beside it,
   // logs "load" and reads the system file. False when the system says that this
   // library is missing from the machine: DllMain then refuses the load. Call
   // from DllMain's process attach, holding the library's entry lock: memory
   // that runs out while the file is read is caught here (the file is read
   // again at the first call), and the lock lends the exception state that a
   // thread may not be able to allocate.
   bool attach(void* module) noexcept;
   // Logs "unload". Call from DllMain's process detach; allocates nothing.
   void detach();

   // The system of this load: read on first use; null when the file is missing or
   // does not parse (the reason is printed once on standard error).
   tSimSystem* system();

   // Appends one line "<library> <event>" to the event log, when one is named.
   // Allocates nothing (DllMain logs too). Callers hold the entry lock, or are
   // DllMain, when no entry point runs: the line and the path are built in
   // buffers of this object.
   void log(const char* format, ...)
#if defined(__MINGW_PRINTF_FORMAT)
      __attribute__((format(__MINGW_PRINTF_FORMAT, 2, 3)))
#elif defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

   // Counts a call of `entry` (with `attribute` for attribute and container
   // calls) and returns the fault that applies to this call, or null. Also logs
   // "call <entry>".
   tSimFault* fault(const char* entry, const uint32_t* attribute = nullptr);

   const char* library() const { return m_library; }
   // This load's number among the loads of the library in this process, from 1.
   uint32_t loadNumber() const { return m_loadNumber; }
   const std::string& systemError() const { return m_error; }

private:
   bool hideExport(const char* name);
   // Reads and parses the system file; false with the reason in `why`.
   bool read(std::string& path, std::string& why);
   // The Windows path of the event log that m_logNamed names, into m_logOpenable.
   void openableLogPath();

   const char* m_library;
   void* m_module = nullptr;
   uint32_t m_loadNumber = 0;
   bool m_loaded = false;
   bool m_failed = false;
   std::string m_error;
   tSimSystem m_system;
   // The event log last appended to, as named and as opened, and what the
   // variable names now (an environment variable holds at most 32767
   // characters). Members, not function statics: a first-use guard takes
   // runtime memory and a TLS index that no unload gives back.
   static constexpr unsigned kPathCapacity = 32768;
   wchar_t m_logNamed[kPathCapacity] = {};
   wchar_t m_logPath[kPathCapacity] = {};
   wchar_t m_logOpenable[kPathCapacity] = {};
   char m_logUtf8[3 * kPathCapacity] = {};
};

// Applies a fault around one entry point's work.
struct tSimCall
{
   tSimFault* fault;

   // The entry point fails at once, without touching anything.
   bool failsBefore() const { return fault && fault->status && !fault->after; }
   // The entry point reports success (or its fault status) and writes nothing.
   bool skipsOut() const { return fault && fault->skipOut; }
   bool nullText() const { return fault && fault->nullText; }
   int32_t beforeStatus() const { return fault && fault->status ? *fault->status : 0; }
   // A replacement for a text or a number/handle out-value, or null.
   const std::string* text() const { return fault && fault->text ? &*fault->text : nullptr; }
   const uint64_t* value() const { return fault && fault->value ? &*fault->value : nullptr; }

   // The status once the work is done: the fault's "count" replaces the count or
   // size out-value, an "after" fault replaces the status.
   int32_t finish(int32_t status, uint32_t* count = nullptr) const
   {
      if (fault && fault->count && count) *count = *fault->count;
      if (fault && fault->status && fault->after) return *fault->status;
      return status;
   }
};

} // namespace nZqSim_1_0
