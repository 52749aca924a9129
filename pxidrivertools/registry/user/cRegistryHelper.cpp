#include "pxidrivertools/registry/user/cRegistryHelper.h"

#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "pxidrivertools/StringUtil.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"
#include "zqerr/codes.h"

namespace nZqPxiDriverTools_1_0 {

namespace {

// KEY_READ in the 32-bit view of the registry.
constexpr REGSAM kReadAccess = KEY_READ | KEY_WOW64_32KEY;
static_assert(kReadAccess == 0x20219, "registry access mask");

// Room kept behind the data for the terminators that string values may lack
// (up to two characters, plus the missing half of a truncated wide character).
constexpr size_t kTerminatorRoom = 8;

// A value that keeps growing between the size query and the read is given up
// after this many reads.
constexpr int kReadAttempts = 4;

// Allocation failures of the value buffer are reported as the memory helpers'.
constexpr const char* kMemoryFile = "zqapal/quarks/memory/tMemory.cpp";

struct tWin32Mapping
{
   uint32_t win32Error;
   int32_t code;
};

const tWin32Mapping kWin32Mappings[] = {
   {0u, 0},                    // ERROR_SUCCESS
   {997u, 52011},              // ERROR_IO_PENDING (a warning)
   {8u, -52000},               // ERROR_NOT_ENOUGH_MEMORY
   {1450u, -52000},            // ERROR_NO_SYSTEM_RESOURCES
   {50u, -52002},              // ERROR_NOT_SUPPORTED
   {1u, -52002},               // ERROR_INVALID_FUNCTION
   {31u, -52003},              // ERROR_GEN_FAILURE
   {1117u, -52003},            // ERROR_IO_DEVICE
   {87u, -52005},              // ERROR_INVALID_PARAMETER
   {2u, -52006},               // ERROR_FILE_NOT_FOUND
   {121u, -52007},             // ERROR_SEM_TIMEOUT
   {1359u, -52008},            // ERROR_INTERNAL_ERROR
   {5u, -52009},               // ERROR_ACCESS_DENIED
   {21u, -52010},              // ERROR_NOT_READY
   {1617u, -52020},            // ERROR_DEVICE_REMOVED
   {38u, -52012},              // ERROR_HANDLE_EOF
   {122u, -52019},             // ERROR_INSUFFICIENT_BUFFER
   {639u, -52021},             // system error 639
   {183u, -52013},             // ERROR_ALREADY_EXISTS
   {0xE0000204u, -52006},      // device installation error 0xE0000204
   {258u, -52007},             // WAIT_TIMEOUT
   {170u, -52031},             // ERROR_BUSY
};

// The status code for a Win32 error: the table's, -52003 for an error it does
// not list, 0 for ERROR_SUCCESS.
int32_t codeForWin32Error(uint32_t win32Error)
{
   for (const tWin32Mapping& mapping : kWin32Mappings)
      if (mapping.win32Error == win32Error)
         return mapping.code;
   return zqapalerr_notLoaded;
}

// A failed registry call: the table's code, else -52003.
void recordRegistryFailure(LONG error, tStatusRecord& status)
{
   cRegistryHelper::mapWin32Error(static_cast<uint32_t>(error), status);
   ZQ_SET_CODE(&status, zqapalerr_notLoaded);
}

void recordMemoryFull(tStatusRecord& status)
{
   setCode(&status, zqapalerr_memoryFull, "zqkvxpxi", kMemoryFile,
           static_cast<uint32_t>(__LINE__));
}

// The 8-bit and the wide registry calls behind one face.
struct tWideCalls
{
   typedef wchar_t tChar;
   static LONG open(const wchar_t* subkey, HKEY* key)
   {
      return RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey, 0, kReadAccess, key);
   }
   static LONG query(HKEY key, const wchar_t* name, DWORD* type, BYTE* data, DWORD* size)
   {
      return RegQueryValueExW(key, name, nullptr, type, data, size);
   }
};

struct tAnsiCalls
{
   typedef char tChar;
   static LONG open(const char* subkey, HKEY* key)
   {
      return RegOpenKeyExA(HKEY_LOCAL_MACHINE, subkey, 0, kReadAccess, key);
   }
   static LONG query(HKEY key, const char* name, DWORD* type, BYTE* data, DWORD* size)
   {
      return RegQueryValueExA(key, name, nullptr, type, data, size);
   }
};

// Makes a string value end with its terminator (two for REG_MULTI_SZ). The
// buffer has kTerminatorRoom zero bytes behind `size`.
template <typename Char>
void terminateString(void* buffer, DWORD type, uint64_t& size)
{
   const uint64_t needed = type == REG_MULTI_SZ ? 2 : 1;
   // A byte count that is not a whole number of characters: the partial
   // character is completed with zero bytes.
   const uint64_t characters = (size + sizeof(Char) - 1) / sizeof(Char);
   const Char* text = static_cast<const Char*>(buffer);
   uint64_t present = 0;
   while (present < needed && present < characters && text[characters - 1 - present] == 0)
      ++present;
   size = (characters + (needed - present)) * sizeof(Char);
}

template <typename Calls>
void* readValue(const typename Calls::tChar* subkey, const typename Calls::tChar* valueName,
                uint32_t& typeOut, uint64_t& sizeOut, tStatusRecord& status)
{
   typedef typename Calls::tChar tChar;
   sizeOut = 0;
   typeOut = 0;
   if (status.isFatal())
      return nullptr;

   nZQAPAL000::tUniqueKey key;
   LONG result = Calls::open(subkey, key.put());
   if (result != ERROR_SUCCESS)
   {
      key.release();  // a failed open leaves no key to close
      recordRegistryFailure(result, status);
      return nullptr;
   }

   DWORD dataSize = 0;
   result = Calls::query(key.get(), valueName, nullptr, nullptr, &dataSize);
   if (result != ERROR_SUCCESS)
   {
      recordRegistryFailure(result, status);
      return nullptr;
   }

   void* buffer = nullptr;
   DWORD type = REG_NONE;
   for (int attempt = 0;; ++attempt)
   {
      void* grown = std::realloc(buffer, static_cast<size_t>(dataSize) + kTerminatorRoom);
      if (grown == nullptr)
      {
         recordMemoryFull(status);
         std::free(buffer);
         return nullptr;
      }
      buffer = grown;
      std::memset(buffer, 0, static_cast<size_t>(dataSize) + kTerminatorRoom);
      DWORD readSize = dataSize;
      result = Calls::query(key.get(), valueName, &type, static_cast<BYTE*>(buffer), &readSize);
      if (result == ERROR_MORE_DATA && attempt + 1 < kReadAttempts)
      {
         // The value grew since its size was asked for.
         dataSize = readSize > dataSize ? readSize : dataSize * 2 + 2;
         continue;
      }
      if (result != ERROR_SUCCESS)
      {
         recordRegistryFailure(result, status);
         std::free(buffer);
         return nullptr;
      }
      dataSize = readSize;
      break;
   }
   key.close();

   uint64_t size = dataSize;
   if (cRegistryHelper::isStringType(type))
      terminateString<tChar>(buffer, type, size);
   typeOut = type;
   sizeOut = size;
   return buffer;
}

}  // namespace

bool cRegistryHelper::isStringType(uint32_t type)
{
   return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ;
}

void cRegistryHelper::mapWin32Error(uint32_t win32Error, tStatusRecord& status)
{
   const int32_t code = codeForWin32Error(win32Error);
   if (code != 0)
      ZQ_SET_CODE(&status, code);
}

void* cRegistryHelper::readValueW(const wchar_t* subkey, const wchar_t* valueName,
                                  uint32_t& type, uint64_t& size, tStatusRecord& status)
{
   return readValue<tWideCalls>(subkey, valueName, type, size, status);
}

void* cRegistryHelper::readValueA(const char* subkey, const char* valueName,
                                  uint32_t& type, uint64_t& size, tStatusRecord& status)
{
   void* buffer = readValue<tAnsiCalls>(subkey, valueName, type, size, status);
   if (buffer == nullptr || !isStringType(type))
      return buffer;

   // System code page to UTF-8, string by string; the result keeps the value's
   // terminators (a REG_MULTI_SZ stays a list ending in two NULs).
   std::string converted;
   try
   {
      const char* text = static_cast<const char*>(buffer);
      const char* end = text + size;
      do
      {
         std::string utf8;
         StringUtil::systemToUtf8(text, utf8, status);
         if (status.isFatal())
            break;
         converted.append(utf8);
         converted.push_back('\0');
         text += std::strlen(text) + 1;
      } while (type == REG_MULTI_SZ && text < end && *text != '\0');
      if (type == REG_MULTI_SZ)
         converted.push_back('\0');
   }
   catch (const std::bad_alloc&)
   {
      recordMemoryFull(status);
   }
   if (status.isFatal())
   {
      std::free(buffer);
      type = 0;
      size = 0;
      return nullptr;
   }

   if (converted.size() > size)
   {
      void* larger = std::malloc(converted.size());
      if (larger == nullptr)
      {
         recordMemoryFull(status);
         std::free(buffer);
         type = 0;
         size = 0;
         return nullptr;
      }
      std::free(buffer);
      buffer = larger;
      size = converted.size();
   }
   std::memcpy(buffer, converted.data(), converted.size());
   std::memset(static_cast<char*>(buffer) + converted.size(), 0,
               static_cast<size_t>(size - converted.size()));
   return buffer;
}

}  // namespace nZqPxiDriverTools_1_0
