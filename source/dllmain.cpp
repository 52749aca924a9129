// Library entry point: the plug-in's work happens in its exports only.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
   if (reason == DLL_PROCESS_ATTACH)
      DisableThreadLibraryCalls(instance);
   return TRUE;
}
