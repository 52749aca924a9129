// A registry value of the machine (the 32-bit view), put back as it was when
// the owner goes: for benchmarks that point the plug-in at systems of their own.
#pragma once
#include <windows.h>

#include <string>

namespace zqbench {

class tRegistryValue
{
public:
   tRegistryValue(const char* key, const char* name) : _key(key), _name(name)
   {
      HKEY handle = nullptr;
      if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE | KEY_WOW64_32KEY, &handle) != ERROR_SUCCESS)
         return;
      char buffer[1024];
      DWORD size = sizeof buffer;
      DWORD type = 0;
      if (RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
          type == REG_SZ)
      {
         _had = true;
         _old.assign(buffer, size ? size - 1 : 0);
      }
      RegCloseKey(handle);
   }
   ~tRegistryValue()
   {
      if (_had)
         set(_old);
      else
      {
         HKEY handle = nullptr;
         if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, _key, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &handle) == ERROR_SUCCESS)
         {
            RegDeleteValueA(handle, _name);
            RegCloseKey(handle);
         }
      }
   }
   bool set(const std::string& text) const
   {
      HKEY handle = nullptr;
      if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, _key, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                          &handle, nullptr) != ERROR_SUCCESS)
         return false;
      const bool ok = RegSetValueExA(handle, _name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                                     static_cast<DWORD>(text.size() + 1)) == ERROR_SUCCESS;
      RegCloseKey(handle);
      return ok;
   }

private:
   const char* _key;
   const char* _name;
   bool _had = false;
   std::string _old;
};

}  // namespace zqbench
