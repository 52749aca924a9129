// A plug-in with the five exports that goes wrong in one chosen way, for the
// tests of the sweep program: a sweep over it must fail. ZQ_FAULTY_PLUGIN names
// the fault:
//   crash-in-initialize  every initialize allocates and then crashes
//   crash-on-refusal     initialize uses its allocation without checking it
//   no-allocation        initialize succeeds without allocating: nothing to refuse
//   crash-at-exit        clean, but the process ends with a crash's exit code
//                        once every run is done
//   silent               initialize ends its process with exit code 1, printing
//                        nothing, as a program that Wine fails to start does
//   exit-3               initialize ends its process with exit code 3, printing
//                        nothing: not a failed start
//   silent-after-stand-in  initialize loads a stand-in, which logs its load, and
//                        then ends its process with exit code 1, printing
//                        nothing: not a failed start either
//   silent-once          the same as silent the first time only (ZQ_FAULTY_PLUGIN_MARKER
//                        names the file that remembers it); clean afterwards
// Anything else (or nothing) gives a clean plug-in with no devices.
#include <windows.h>

#include <cstdlib>
#include <cstring>

#include "zqkvxpxi.h"

namespace {

bool isFault(const char* name)
{
   const char* fault = std::getenv("ZQ_FAULTY_PLUGIN");
   return fault != nullptr && std::strcmp(fault, name) == 0;
}

bool gInitialized = false;

}  // namespace

extern "C" {

__declspec(dllexport) int32_t kvxPlugin_initialize()
{
   if (isFault("silent"))
      TerminateProcess(GetCurrentProcess(), 1);
   if (isFault("exit-3"))
      TerminateProcess(GetCurrentProcess(), 3);
   if (isFault("silent-after-stand-in") && LoadLibraryA("zqkvxf.dll") != nullptr)
      TerminateProcess(GetCurrentProcess(), 1);
   if (isFault("silent-once"))
   {
      // the marker file says that the silent exit has happened once
      const char* marker = std::getenv("ZQ_FAULTY_PLUGIN_MARKER");
      if (marker != nullptr && GetFileAttributesA(marker) == INVALID_FILE_ATTRIBUTES)
      {
         HANDLE file = CreateFileA(marker, GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
         CloseHandle(file);
         TerminateProcess(GetCurrentProcess(), 1);
      }
   }
   if (isFault("crash-at-exit"))
   {
      // stays loaded until the process ends, and fails it then
      HMODULE self = nullptr;
      GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         reinterpret_cast<const char*>(&kvxPlugin_initialize), &self);
   }
   if (!isFault("no-allocation"))
   {
      char* block = static_cast<char*>(std::malloc(64));
      if (isFault("crash-in-initialize"))
         block = nullptr;
      else if (block == nullptr && !isFault("crash-on-refusal"))
         return kKvxManErrSoftwareFault;
      *static_cast<volatile char*>(block) = 1;
      std::free(block);
   }
   gInitialized = true;
   return kKvxManSuccess;
}

__declspec(dllexport) void kvxPlugin_finalize()
{
   gInitialized = false;
}

__declspec(dllexport) int32_t kvxPlugin_getDeviceCount(uint32_t* count)
{
   if (!gInitialized)
      return kKvxManErrSoftwareFault;
   *count = 0;
   return kKvxManSuccess;
}

__declspec(dllexport) int32_t kvxPlugin_getDeviceAttributeI32(uint32_t, uint32_t, int32_t*)
{
   return gInitialized ? kKvxManErrInvalidParam : kKvxManErrSoftwareFault;
}

__declspec(dllexport) int32_t kvxPlugin_getDeviceAttributeUTF8(uint32_t, uint32_t, char*)
{
   return gInitialized ? kKvxManErrInvalidParam : kKvxManErrSoftwareFault;
}

}  // extern "C"

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, void* reserved)
{
   // reserved is set when the process ends with the module still loaded
   if (reason == DLL_PROCESS_DETACH && reserved != nullptr && isFault("crash-at-exit"))
      TerminateProcess(GetCurrentProcess(), static_cast<UINT>(EXCEPTION_ACCESS_VIOLATION));
   return TRUE;
}
