/*
 * Converts texts between UTF-16 and UTF-8 by asking Windows for the length first and then filling
 * a string of that size; an empty or failed conversion gives an empty string.
 */
#include "tools/common/tWideText.h"

#include <windows.h>

namespace nZqTools {

std::string utf8Of(const std::wstring& text)
{
   // Windows refuses a length of zero, so an empty text is answered here.
   if (text.empty())
      return std::string();
   const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                        nullptr, nullptr);
   if (size <= 0)
      return std::string();
   std::string out(static_cast<size_t>(size), '\0');
   WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size, nullptr, nullptr);
   return out;
}

std::wstring wideOf(const std::string& text)
{
   if (text.empty())
      return std::wstring();
   // Counts UTF-16 units, not characters: a code point above U+FFFF takes two.
   const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
   if (size <= 0)
      return std::wstring();
   std::wstring out(static_cast<size_t>(size), L'\0');
   MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), &out[0], size);
   return out;
}

}  // namespace nZqTools
