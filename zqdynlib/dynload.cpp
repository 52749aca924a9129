#include "zqdynlib/dynload.h"

#include "zqdynlib/utf8ToUtf16.h"
#include "zqerr/codes.h"
#include "zqerr/json.h"

namespace {

// Sets `code` and starts the description at the raise site: "error_constant",
// "file", "line" and "component". Returns the cursor for the members that
// follow, or null when the status already holds an error or no description
// can be had (the code is set all the same).
char* beginDescription(tStatus* status, int32_t code, const char* constant, const char* file,
                       int line, const tJsonGrowth& growth)
{
   if (!status || status->isFatal())
      return nullptr;
   status->code = code;
   statusClearDescription(status);
   if (!statusReserveDescription(status, 4))
      return nullptr;
   char* cursor = jsonLocate(status->description);
   if (cursor)
      cursor = jsonAppendStringGrow(growth, cursor, "error_constant", constant);
   if (cursor)
      cursor = jsonAppendStringGrow(growth, cursor, "file", file);
   if (cursor)
      cursor = jsonAppendIntGrow(growth, cursor, "line", line);
   if (cursor)
      cursor = jsonAppendStringGrow(growth, cursor, "component", "zqkvxpxi");
   return cursor;
}

// Sets -52005 and describes the failure of `api` (a load or a resolution).
// `key` and `value` name what was asked for: "path" or "zqdynlib_symbol".
void describeFailure(tStatus* status, int line, const char* key, const char* value, DWORD error)
{
   const tJsonGrowth growth{jsonGrowStatus, status};
   char* cursor = beginDescription(status, zqapalerr_invalidParameter, "zqapalerr_invalidParameter",
                                   __FILE__, line, growth);

   if (cursor)
      cursor = jsonAppendObjectGrow(growth, cursor, "zqdynlib_debug");
   if (cursor)
      cursor = jsonAppendStringGrow(growth, cursor - 1, "debug", "failed to zqdynlib_load library");
   if (cursor)
      cursor = jsonAppendStringGrow(growth, cursor, key, value ? value : "");
   if (cursor)
      ++cursor;  // past the nested object's "}"

   if (cursor)
      cursor = jsonAppendObjectGrow(growth, cursor, "internal_error");
   if (cursor)
      cursor = jsonAppendStringGrow(growth, cursor - 1, "api", "win32");
   if (cursor)
      cursor = jsonAppendUIntGrow(growth, cursor, "code", error);
   if (cursor)
   {
      char* message = nullptr;
      const DWORD length = FormatMessageA(
         FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
         nullptr, error, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
         reinterpret_cast<char*>(&message), 0, nullptr);
      if (length != 0 && message)
         jsonAppendStringGrow(growth, cursor, "string", message);
      if (message)
         LocalFree(message);
   }
}

}  // namespace

HMODULE zqdynlib_load(const char* path, tStatus* status)
{
   if (!status || status->isFatal())
      return nullptr;
   wchar_t* widePath = zqdynlib_utf8ToUtf16(path, status);
   if (!widePath)
      return nullptr;
   HMODULE module = LoadLibraryExW(widePath, nullptr, 0);
   if (!module)
   {
      const DWORD error = GetLastError();
      describeFailure(status, __LINE__, "path", path, error);
   }
   zqdynlib_freeUtf16(widePath);
   return module;
}

FARPROC zqdynlib_getSymbol(HMODULE module, const char* name, tStatus* status)
{
   if (!status || status->isFatal())
      return nullptr;
   FARPROC entry = GetProcAddress(module, name);
   if (entry)
      return entry;
   const DWORD error = GetLastError();
   describeFailure(status, __LINE__, "zqdynlib_symbol", name, error);
   return nullptr;
}

void zqdynlib_reportUnresolved(tStatus* status, const char* name, const char* file, int line)
{
   const tJsonGrowth growth{jsonGrowStatus, status};
   char* cursor =
      beginDescription(status, zqapalerr_notLoaded, "zqapalerr_notLoaded", file, line, growth);
   if (cursor)
      jsonAppendStringGrow(growth, cursor, "zqdynlib_symbol", name ? name : "");
}
