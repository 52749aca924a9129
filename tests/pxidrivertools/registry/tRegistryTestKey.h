// Test helper: writes raw values below HKEY_LOCAL_MACHINE in the 32-bit view of
// the registry, and puts back what was there before when it goes away.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

class tRegistryTestKey
{
public:
   // `subkey` below HKEY_LOCAL_MACHINE; `view` KEY_WOW64_32KEY or KEY_WOW64_64KEY.
   explicit tRegistryTestKey(const std::wstring& subkey, REGSAM view = KEY_WOW64_32KEY)
      : _subkey(subkey), _view(view)
   {
      HKEY key = nullptr;
      _existed = RegOpenKeyExW(HKEY_LOCAL_MACHINE, subkey.c_str(), 0, KEY_READ | view, &key) ==
                 ERROR_SUCCESS;
      if (_existed)
      {
         saveValues(key);
         RegCloseKey(key);
      }
      // The keys above it that the test may create, deepest last.
      std::wstring parent = subkey;
      for (size_t cut = parent.rfind(L'\\'); cut != std::wstring::npos; cut = parent.rfind(L'\\'))
      {
         parent.resize(cut);
         HKEY probe = nullptr;
         if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, parent.c_str(), 0, KEY_READ | view, &probe) ==
             ERROR_SUCCESS)
         {
            RegCloseKey(probe);
            break;
         }
         _newParents.push_back(parent);
      }
   }

   ~tRegistryTestKey()
   {
      remove();
      if (_existed)
         for (const tSaved& saved : _saved)
            set(saved.name, saved.type, saved.data.data(), static_cast<DWORD>(saved.data.size()));
      else
         for (const std::wstring& parent : _newParents)
            RegDeleteKeyExW(HKEY_LOCAL_MACHINE, parent.c_str(), _view, 0);
   }

   tRegistryTestKey(const tRegistryTestKey&) = delete;
   tRegistryTestKey& operator=(const tRegistryTestKey&) = delete;

   // Stores exactly `size` bytes (no terminator is added); true on success.
   bool set(const std::wstring& name, DWORD type, const void* data, DWORD size)
   {
      HKEY key = nullptr;
      if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, _subkey.c_str(), 0, nullptr, 0,
                          KEY_ALL_ACCESS | _view, nullptr, &key, nullptr) != ERROR_SUCCESS)
         return false;
      const bool stored =
         RegSetValueExW(key, name.c_str(), 0, type, static_cast<const BYTE*>(data), size) ==
         ERROR_SUCCESS;
      RegCloseKey(key);
      return stored;
   }

   // A REG_SZ text with its terminator.
   bool setText(const std::wstring& name, const std::wstring& text)
   {
      return set(name, REG_SZ, text.c_str(),
                 static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
   }

   bool setDword(const std::wstring& name, DWORD value)
   {
      return set(name, REG_DWORD, &value, sizeof value);
   }

   // Deletes the key with its values (it has no subkeys).
   void remove()
   {
      RegDeleteKeyExW(HKEY_LOCAL_MACHINE, _subkey.c_str(), _view, 0);
   }

private:
   struct tSaved
   {
      std::wstring name;
      DWORD type;
      std::vector<BYTE> data;
   };

   void saveValues(HKEY key)
   {
      for (DWORD index = 0;; ++index)
      {
         wchar_t name[16384];
         DWORD nameLength = 16384;
         DWORD type = 0;
         DWORD size = 0;
         if (RegEnumValueW(key, index, name, &nameLength, nullptr, &type, nullptr, &size) !=
             ERROR_SUCCESS)
            break;
         tSaved saved{std::wstring(name, nameLength), type, std::vector<BYTE>(size)};
         if (RegQueryValueExW(key, saved.name.c_str(), nullptr, &saved.type,
                              saved.data.data(), &size) == ERROR_SUCCESS)
         {
            saved.data.resize(size);
            _saved.push_back(saved);
         }
      }
   }

   std::wstring _subkey;
   REGSAM _view;
   bool _existed = false;
   std::vector<tSaved> _saved;
   std::vector<std::wstring> _newParents;  // deepest first
};
