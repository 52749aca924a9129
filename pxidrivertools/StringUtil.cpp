/*
 * Converts text with the Win32 calls, using UTF-16 as the middle step between the system code page
 * and UTF-8. Each conversion writes to a scratch buffer first and assigns the output only after
 * success, releasing the scratch on either path.
 */
#include "pxidrivertools/StringUtil.h"

#include <windows.h>

#include <cstring>
#include <cwchar>
#include <new>

#include "pxidrivertools/StatusChainedAllocators.h"
#include "zqerr/codes.h"

namespace nZqPxiDriverTools_1_0 {
namespace StringUtil {

namespace {

void recordConversionFailure(DWORD error, tStatusRecord& status)
{
   if (error == ERROR_NO_UNICODE_TRANSLATION)
      ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
   else
      ZQ_SET_CODE(&status, kZqDtErrConversion);
}

// The Win32 calls take int lengths.
constexpr size_t kMaxLength = 0x1FFFFFFF;

}  // namespace

void toWide(const char* text, std::wstring& out, int codePage, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   // The code page is this module's own index, 0 or 1, not a Win32 identifier: 65001 is rejected
   // here.
   if (!text || (codePage != kCodePageSystem && codePage != kCodePageUtf8))
   {
      ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
      return;
   }
   const size_t length = std::strlen(text);
   if (length > kMaxLength)
   {
      ZQ_SET_CODE(&status, kZqDtErrConversion);
      return;
   }
   // The NUL is counted too, so an empty text still passes a length of 1; the Win32 call fails on
   // a length of 0.
   const int units = static_cast<int>(length + 1);
   // One UTF-16 unit of two bytes per input byte is enough: a four-byte UTF-8 sequence, for
   // example, becomes just two units.
   auto* scratch = static_cast<wchar_t*>(StatusChainedAllocators::allocate(2 * (length + 1), status));
   if (!scratch)
      return;
   const UINT page = codePage == kCodePageUtf8 ? CP_UTF8 : CP_ACP;
   const int converted = MultiByteToWideChar(page, MB_ERR_INVALID_CHARS, text, units, scratch, units);
   if (converted <= 0)
   {
      // The error is fetched before the scratch is released, since a later call may overwrite it.
      recordConversionFailure(GetLastError(), status);
   }
   else
   {
      try
      {
         // The converted count includes the NUL, which the string must not contain.
         out.assign(scratch, static_cast<size_t>(converted - 1));
      }
      catch (const std::bad_alloc&)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
      }
   }
   StatusChainedAllocators::release(scratch);
}

void toWide(const std::string& text, std::wstring& out, int codePage, tStatusRecord& status)
{
   toWide(text.c_str(), out, codePage, status);
}

void toUtf8(const wchar_t* text, std::string& out, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   if (!text)
   {
      ZQ_SET_CODE(&status, kZqDtErrInvalidArgument);
      return;
   }
   const size_t length = std::wcslen(text);
   // Divided by 8 because the largest buffer, 8 * (length + 1) bytes, must still fit an int.
   if (length > kMaxLength / 8)
   {
      ZQ_SET_CODE(&status, kZqDtErrConversion);
      return;
   }
   const int units = static_cast<int>(length + 1);
   DWORD error = ERROR_SUCCESS;
   // Tries growing buffers instead of asking for the size first. Three euro signs need 9 bytes
   // plus the NUL: factor 2 offers 8 and fails, factor 4 offers 16 and succeeds.
   for (size_t factor : {2, 4, 8})
   {
      const size_t size = factor * (length + 1);
      auto* scratch = static_cast<char*>(StatusChainedAllocators::allocate(size, status));
      if (!scratch)
         return;
      const int converted = WideCharToMultiByte(CP_UTF8, 0, text, units, scratch,
                                                static_cast<int>(size), nullptr, nullptr);
      error = converted > 0 ? ERROR_SUCCESS : GetLastError();
      if (converted > 0)
      {
         try
         {
            out.assign(scratch, static_cast<size_t>(converted - 1));
         }
         catch (const std::bad_alloc&)
         {
            ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         }
      }
      StatusChainedAllocators::release(scratch);
      // Only a buffer that was too small is worth another round; success, a failed assign and
      // other errors end the loop.
      if (error != ERROR_INSUFFICIENT_BUFFER)
         break;
   }
   if (error != ERROR_SUCCESS)
      recordConversionFailure(error, status);
}

void toUtf8(const std::wstring& text, std::string& out, tStatusRecord& status)
{
   toUtf8(text.c_str(), out, status);
}

void systemToUtf8(const char* text, std::string& out, tStatusRecord& status)
{
   std::wstring wide;
   toWide(text, wide, kCodePageSystem, status);
   if (status.isNotFatal())
      toUtf8(wide, out, status);
}

}  // namespace StringUtil
}  // namespace nZqPxiDriverTools_1_0
