// Library entry point: the plug-in's work happens in its exports only.
#include <windows.h>

#include "zqapal/trace/tConsoleTraceDestination.h"
#include "zqapal/trace/tTrace.h"

// The process-wide trace objects live from load to unload; referring to them here
// keeps them in the library.
extern const void* const gZqTraceObjects[];
const void* const gZqTraceObjects[] = {&nZQAPAL000::gTrace, &nZQAPAL000::gConsoleTraceDestination};

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
   if (reason == DLL_PROCESS_ATTACH)
      DisableThreadLibraryCalls(instance);
   return TRUE;
}
