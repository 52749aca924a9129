#include "tools/common/tSiblingProgram.h"

#include "tools/common/tWideText.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"

namespace nZqTools {

std::wstring modulePath(HMODULE module)
{
   std::wstring path(MAX_PATH, L'\0');
   for (;;)
   {
      const DWORD n = GetModuleFileNameW(module, &path[0], static_cast<DWORD>(path.size()));
      if (n == 0)
         return std::wstring();
      if (n < path.size())
      {
         path.resize(n);
         return path;
      }
      if (path.size() >= 32768)
         return std::wstring();
      path.resize(path.size() * 2);
   }
}

std::wstring programFolder()
{
   const std::wstring path = modulePath(nullptr);
   const size_t slash = path.find_last_of(L"\\/");
   return slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
}

tSiblingRun runSibling(const wchar_t* name, const std::wstring& arguments, tSiblingOutput output)
{
   tSiblingRun run;
   const std::wstring folder = programFolder();
   const std::wstring program = folder + name;
   if (folder.empty() || GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
   {
      run.missing = true;
      run.why = utf8Of(folder.empty() ? std::wstring(name) : program) + " is not there";
      return run;
   }
   SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
   nZQAPAL000::tUniqueFile reader, writer, nowhere;
   if (output == tSiblingOutput::captured || output == tSiblingOutput::outputOnly)
   {
      HANDLE readEnd = nullptr, writeEnd = nullptr;
      if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
      {
         run.why = "no pipe";
         return run;
      }
      reader = nZQAPAL000::tUniqueFile(readEnd);
      writer = nZQAPAL000::tUniqueFile(writeEnd);
      SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
   }
   if (output == tSiblingOutput::outputOnly || output == tSiblingOutput::errorsOnly)
      nowhere = nZQAPAL000::tUniqueFile(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                    &inherit, OPEN_EXISTING, 0, nullptr));
   STARTUPINFOW startup{};
   startup.cb = sizeof startup;
   startup.dwFlags = STARTF_USESTDHANDLES;
   startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
   switch (output)
   {
   case tSiblingOutput::ownErrors:
      startup.hStdOutput = GetStdHandle(STD_ERROR_HANDLE);
      startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
      break;
   case tSiblingOutput::errorsOnly:
      startup.hStdOutput = nowhere ? nowhere.get() : GetStdHandle(STD_ERROR_HANDLE);
      startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
      break;
   case tSiblingOutput::captured:
      startup.hStdOutput = writer.get();
      startup.hStdError = writer.get();
      break;
   case tSiblingOutput::outputOnly:
      startup.hStdOutput = writer.get();
      startup.hStdError = nowhere.get();
      break;
   }
   PROCESS_INFORMATION process{};
   std::wstring command = L"\"" + program + L"\" " + arguments;
   if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
   {
      run.why = "error " + std::to_string(GetLastError());
      return run;
   }
   nZQAPAL000::tUniqueFile processHandle(process.hProcess), thread(process.hThread);
   writer.close();
   nowhere.close();
   if (reader)
   {
      char chunk[4096];
      DWORD got = 0;
      while (ReadFile(reader.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
         run.text.append(chunk, got);
   }
   WaitForSingleObject(processHandle.get(), INFINITE);
   run.exitCode = 0;
   GetExitCodeProcess(processHandle.get(), &run.exitCode);
   run.ran = true;
   return run;
}

}  // namespace nZqTools
