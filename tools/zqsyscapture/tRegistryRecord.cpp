/*
 * Reads one value through the 32-bit and then the 64-bit registry view and builds a JSON record of
 * both. A view whose key or value cannot be read becomes null, whatever the error code was. Text
 * from the 32-bit view is also kept as a wide string, the form that fitsCodePage takes.
 */
#include "tools/zqsyscapture/tRegistryRecord.h"

#include <windows.h>

#include <cstdio>
#include <vector>

#include "tools/common/tWideText.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"

namespace nZqSysCapture {

namespace {

std::string typeName(DWORD type)
{
   switch (type)
   {
   case REG_SZ: return "REG_SZ";
   case REG_EXPAND_SZ: return "REG_EXPAND_SZ";
   case REG_MULTI_SZ: return "REG_MULTI_SZ";
   case REG_BINARY: return "REG_BINARY";
   case REG_DWORD: return "REG_DWORD";
   case REG_QWORD: return "REG_QWORD";
   default: return "type " + std::to_string(type);
   }
}

}  // namespace

tRegistryRecord::tRegistryRecord(const char* key, const char* value)
{
   _record["key"] = std::string("HKEY_LOCAL_MACHINE\\") + key;
   const std::wstring wideKey = nZqTools::wideOf(key), wideValue = nZqTools::wideOf(value);
   for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY})
   {
      const char* viewName = view == KEY_WOW64_32KEY ? "32" : "64";
      HKEY opened = nullptr;
      if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, wideKey.c_str(), 0, KEY_QUERY_VALUE | view, &opened) != ERROR_SUCCESS)
      {
         _record[viewName] = nullptr;
         continue;
      }
      nZQAPAL000::tUniqueKey handle(opened);
      DWORD type = 0, size = 0;
      // Asks for type and size only; a value with no data succeeds with size 0 and needs no second
      // read.
      LONG result = RegQueryValueExW(handle.get(), wideValue.c_str(), nullptr, &type, nullptr, &size);
      std::vector<BYTE> data(size);
      if (result == ERROR_SUCCESS && size > 0)
         result = RegQueryValueExW(handle.get(), wideValue.c_str(), nullptr, &type, data.data(), &size);
      if (result != ERROR_SUCCESS)
      {
         _record[viewName] = nullptr;
         continue;
      }
      // The second call sets size to the bytes it delivered, which may be fewer than the buffer
      // holds.
      data.resize(size);
      ordered_json record{{"type", typeName(type)}};
      std::string hexText;
      for (BYTE b : data)
      {
         char two[3];
         std::snprintf(two, sizeof two, "%02x", b);
         hexText += two;
      }
      record["data"] = hexText;
      if (type == REG_SZ || type == REG_EXPAND_SZ)
      {
         // The length comes from the data, as registry text need not end in a null; 7 bytes give 3
         // characters.
         std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
         while (!text.empty() && text.back() == L'\0')
            text.pop_back();
         record["text"] = nZqTools::utf8Of(text);
         if (view == KEY_WOW64_32KEY)
         {
            _text = text;
            _hasText = true;
         }
      }
      _record[viewName] = record;
   }
}

bool fitsCodePage(const std::wstring& text)
{
   // WideCharToMultiByte fails on a length of 0, so empty text is answered here.
   if (text.empty())
      return true;
   BOOL lossy = FALSE;
   // Without an output buffer this only counts bytes and sets lossy; the flag keeps a look-alike
   // character from passing as a match.
   const int n = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()), nullptr,
                                     0, nullptr, &lossy);
   return n > 0 && !lossy;
}

}  // namespace nZqSysCapture
