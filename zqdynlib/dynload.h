// Run-time loading of libraries and their entry points, reporting into a status
// object with a JSON description of what failed.
//
// The owner of a module handle that zqdynlib_load returned frees it once with
// FreeLibrary. Both functions do nothing and return null when the status
// already holds an error, so the first failure's description stays in place.
#pragma once
#include <windows.h>

#include "zqerr/tStatus.h"

// Loads the library named by a UTF-8 file name or path through the system's
// standard search order. On failure: null, code -52005 and the description
// {"error_constant":"zqapalerr_invalidParameter","file":…,"line":…,
//  "component":"zqkvxpxi","zqdynlib_debug":{"debug":…,"path":…},
//  "internal_error":{"api":"win32","code":…,"string":…}}.
HMODULE zqdynlib_load(const char* path, tStatus* status);

// Resolves an exported symbol. On failure: null, code -52005 and a description
// like that of a failed load, with "zqdynlib_symbol" in place of "path".
FARPROC zqdynlib_getSymbol(HMODULE module, const char* name, tStatus* status);

// zqdynlib_getSymbol cast to the entry point's own type.
template <class F>
F zqdynlib_getSymbolAs(HMODULE module, const char* name, tStatus* status)
{
   return reinterpret_cast<F>(reinterpret_cast<void (*)()>(zqdynlib_getSymbol(module, name, status)));
}

// zqdynlib_getSymbolAs into an entry-point member, whose type names the cast.
template <class F>
void zqdynlib_resolve(HMODULE module, const char* name, F& entry, tStatus* status)
{
   entry = zqdynlib_getSymbolAs<F>(module, name, status);
}

// For the owner of an entry point that was never resolved (its load failure was
// not raised), called in place of a jump to address 0: when the status holds no
// error yet, code -52003 and the description
// {"error_constant":"zqapalerr_notLoaded","file":file,"line":line,
//  "component":"zqkvxpxi","zqdynlib_symbol":name}.
void zqdynlib_reportUnresolved(tStatus* status, const char* name, const char* file, int line);
