/*
 * Reads the four numbers of a file's version resource through Windows and joins them, or the first
 * few, into dotted text.
 */
#include "tools/common/tToolVersion.h"

#include <windows.h>

#include <vector>

namespace nZqTools {

std::string tFileVersion::text(int count) const
{
   std::string out;
   // A count above 4 gives all four parts; zero or less gives an empty text.
   for (int i = 0; i < count && i < 4; ++i)
      out += (i ? "." : "") + std::to_string(parts[i]);
   return out;
}

bool fileVersion(const std::wstring& path, tFileVersion& version, std::string& why)
{
   DWORD ignored = 0;
   const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
   if (size == 0)
   {
      // Taken before another call can overwrite it.
      const DWORD error = GetLastError();
      why = error == ERROR_RESOURCE_DATA_NOT_FOUND || error == ERROR_RESOURCE_TYPE_NOT_FOUND
               ? "no version resource"
               : "no version resource (Windows error " + std::to_string(error) + ")";
      return false;
   }
   std::vector<char> data(size);
   VS_FIXEDFILEINFO* info = nullptr;
   UINT length = 0;
   // `info` points into `data`, so the parts are copied out while the buffer lives.
   if (!GetFileVersionInfoW(path.c_str(), 0, size, data.data()) ||
       !VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &length) || length < sizeof *info)
   {
      why = "no version resource";
      return false;
   }
   // Each DWORD holds two parts, high word first: 0x000F0002 gives 15 and 2.
   version.parts[0] = HIWORD(info->dwFileVersionMS);
   version.parts[1] = LOWORD(info->dwFileVersionMS);
   version.parts[2] = HIWORD(info->dwFileVersionLS);
   version.parts[3] = LOWORD(info->dwFileVersionLS);
   return true;
}

}  // namespace nZqTools
