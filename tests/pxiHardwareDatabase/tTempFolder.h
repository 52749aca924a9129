// Test helper: a fresh folder in the temporary folder, with files written into
// it as the integrators write them; removed with everything in it.
#pragma once
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>

class tTempFolder
{
public:
   explicit tTempFolder(const std::wstring& tag)
   {
      static unsigned serial = 0;
      wchar_t temp[MAX_PATH + 1];
      GetTempPathW(MAX_PATH + 1, temp);
      _path = std::filesystem::path(temp) /
              (L"zqkvx-" + tag + L"-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(++serial));
      std::filesystem::remove_all(_path);
      std::filesystem::create_directories(_path);
   }
   ~tTempFolder()
   {
      std::error_code ignored;
      std::filesystem::remove_all(_path, ignored);
   }
   tTempFolder(const tTempFolder&) = delete;
   tTempFolder& operator=(const tTempFolder&) = delete;

   const std::filesystem::path& path() const { return _path; }

   // The folder (or a file below it) as a UTF-8 text; folders end with "\".
   std::string utf8(const std::filesystem::path& below = {}) const
   {
      return toUtf8((below.empty() ? _path : _path / below).wstring());
   }
   std::string folderText(const std::filesystem::path& below = {}) const
   {
      return utf8(below) + "\\";
   }

   // Writes `text` as it stands into the file below the folder (made with its
   // folders); returns the file's UTF-8 path.
   std::string write(const std::filesystem::path& name, const std::string& text) const
   {
      const std::filesystem::path file = _path / name;
      std::filesystem::create_directories(file.parent_path());
      std::ofstream(file, std::ios::binary | std::ios::trunc) << text;
      return utf8(name);
   }

   static std::string toUtf8(const std::wstring& wide)
   {
      const int length =
         WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
      std::string text(length > 0 ? length - 1 : 0, '\0');
      WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &text[0], length, nullptr, nullptr);
      return text;
   }

private:
   std::filesystem::path _path;
};
