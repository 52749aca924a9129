/*
 * Each object keeps at most one module reference: open takes it, getSymbol looks names up in it,
 * and close, which the destructor also runs, gives it back. A fatal status on entry makes open and
 * getSymbol do nothing.
 */
#include "zqapal/quarks/library/tLibraryHandle.h"

#include "zqerr/codes.h"

namespace nZQAPAL000 {

tLibraryHandle::~tLibraryHandle()
{
   close();
}

void tLibraryHandle::open(const char* name, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // Runs before the load, so a failed open leaves the object empty.
   close();
   _module = LoadLibraryExA(name, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
   if (!_module)
      ZQ_SET_CODE(&status, zqapalerr_invalidParameter);
   _loaded = _module != nullptr && status.isNotFatal();
   if (!_loaded && _module)
   {
      FreeLibrary(_module);
      _module = nullptr;
   }
}

FARPROC tLibraryHandle::getSymbol(const char* name, tStatusRecord& status) const
{
   if (status.isFatal())
      return nullptr;
   if (!_loaded)
   {
      ZQ_SET_CODE(&status, zqapalerr_invalidParameter);
      return nullptr;
   }
   FARPROC entry = GetProcAddress(_module, name);
   if (!entry)
      ZQ_SET_CODE(&status, zqapalerr_invalidParameter);
   return entry;
}

void tLibraryHandle::close()
{
   if (_loaded)
   {
      FreeLibrary(_module);
      _loaded = false;
   }
   // With both fields cleared, a second close does nothing.
   _module = nullptr;
}

}  // namespace nZQAPAL000
