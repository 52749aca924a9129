// A loaded library that reports into a status record. The library is unloaded
// by close or by the destructor.
#pragma once
#include <windows.h>

#include "zqerr/tStatusRecord.h"

namespace nZQAPAL000 {

class tLibraryHandle
{
public:
   tLibraryHandle() = default;
   ~tLibraryHandle();
   tLibraryHandle(const tLibraryHandle&) = delete;
   tLibraryHandle& operator=(const tLibraryHandle&) = delete;

   // Loads an 8-bit library name (LOAD_WITH_ALTERED_SEARCH_PATH); -52005 when
   // it cannot be loaded. A library opened before is unloaded first.
   void open(const char* name, tStatusRecord& status);
   // The entry point, or null: -52005 when no library is loaded or the name is
   // not exported.
   FARPROC getSymbol(const char* name, tStatusRecord& status) const;
   template <class F>
   F getSymbolAs(const char* name, tStatusRecord& status) const
   {
      return reinterpret_cast<F>(reinterpret_cast<void (*)()>(getSymbol(name, status)));
   }
   // Unloads the library when one is loaded.
   void close();

   bool isLoaded() const { return _loaded; }
   HMODULE getModule() const { return _module; }

private:
   bool _loaded = false;
   HMODULE _module = nullptr;
};

}  // namespace nZQAPAL000
