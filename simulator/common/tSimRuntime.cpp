#include "simulator/common/tSimRuntime.h"

#include <windows.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace nZqSim_1_0
{

namespace
{

// A wide environment variable's value, or "" when it is not set: a path may
// hold characters that no code page has.
std::wstring wideEnvironment(const char* name)
{
   std::wstring wideName(name, name + std::strlen(name));
   wchar_t small[512];
   DWORD n = GetEnvironmentVariableW(wideName.c_str(), small, 512);
   if (n == 0) return std::wstring();
   if (n < 512) return std::wstring(small, n);
   std::vector<wchar_t> big(n + 1);
   n = GetEnvironmentVariableW(wideName.c_str(), big.data(), n + 1);
   return std::wstring(big.data(), n);
}

std::string utf8(const std::wstring& text)
{
   if (text.empty()) return std::string();
   int n = WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
   std::string out(n > 0 ? n : 0, '\0');
   if (n > 0) WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n, nullptr, nullptr);
   return out;
}

std::wstring fromCodePage(const std::string& text, UINT codePage)
{
   if (text.empty()) return std::wstring();
   int n = MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0);
   std::wstring out(n > 0 ? n : 0, L'\0');
   if (n > 0) MultiByteToWideChar(codePage, 0, text.c_str(), static_cast<int>(text.size()), &out[0], n);
   return out;
}

// The path as a wide text for CreateFileW. Under Wine a path that starts with
// "/" is taken as a Linux path (as the variables are usually set from a Linux
// shell) and turned into the Windows path that reaches the same file.
std::wstring openablePath(const std::wstring& path)
{
   if (!path.empty() && path[0] == L'/')
   {
      typedef WCHAR*(CDECL * toDos_t)(const char*);
      HMODULE kernel = GetModuleHandleA("kernel32.dll");
      toDos_t toDos = kernel ? reinterpret_cast<toDos_t>(
                                  reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")))
                             : nullptr;
      if (toDos)
      {
         // Wine takes the Linux path in its Unix encoding, UTF-8 here.
         if (WCHAR* dos = toDos(utf8(path).c_str()))
         {
            std::wstring wide(dos);
            HeapFree(GetProcessHeap(), 0, dos);
            return wide;
         }
      }
   }
   return path;
}

std::wstring moduleFolder(void* module)
{
   wchar_t path[MAX_PATH];
   DWORD n = GetModuleFileNameW(static_cast<HMODULE>(module), path, MAX_PATH);
   if (n == 0 || n >= MAX_PATH) return std::wstring();
   std::wstring p(path, n);
   size_t slash = p.find_last_of(L"\\/");
   return slash == std::wstring::npos ? std::wstring() : p.substr(0, slash + 1);
}

bool readWholeFile(const std::wstring& path, std::string& text, std::string& error)
{
   HANDLE h = CreateFileW(openablePath(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
   if (h == INVALID_HANDLE_VALUE)
   {
      DWORD e = GetLastError();
      error = e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND ? "the file does not exist"
                                                                     : "the file cannot be opened (error " + std::to_string(e) + ")";
      return false;
   }
   text.clear();
   char buffer[16384];
   DWORD got = 0;
   bool ok = true;
   while ((ok = ReadFile(h, buffer, sizeof buffer, &got, nullptr) != FALSE) && got > 0)
      text.append(buffer, got);
   CloseHandle(h);
   if (!ok) error = "the file cannot be read";
   return ok;
}

} // namespace

tSimRuntime::tSimRuntime(const char* library) : m_library(library) {}

bool tSimRuntime::attach(void* module) noexcept
{
   m_module = module;
   // The count of loads lives in the process's environment, which outlives the
   // library between loads.
   char counter[64];
   std::snprintf(counter, sizeof counter, "ZQ_SIM_LOADS_%s", m_library);
   char count[16] = "";
   const DWORD n = GetEnvironmentVariableA(counter, count, sizeof count);
   m_loadNumber = static_cast<uint32_t>(n > 0 && n < sizeof count ? std::strtoul(count, nullptr, 10) : 0) + 1;
   std::snprintf(count, sizeof count, "%u", static_cast<unsigned>(m_loadNumber));
   SetEnvironmentVariableA(counter, count);
   log("load");
   // Read now, so that a library the system leaves out can refuse to load. A file
   // that cannot be used is reported by the first call, as before.
   try
   {
      std::string path, why;
      m_loaded = read(path, why);
      if (m_loaded && isMissing(m_system, m_library))
      {
         log("load-refused");
         return false;
      }
   }
   catch (...)
   {
      // Memory ran out: the load goes on without the system, which the first
      // call reads again (or reports, when it still cannot be had).
      m_loaded = false;
      m_system = tSimSystem();
   }
   if (m_loaded)
   {
      auto lacking = m_system.lacking.find(std::string(m_library) + ".dll");
      if (lacking != m_system.lacking.end())
         for (const std::string& entry : lacking->second)
            if (hideExport(entry.c_str()))
               log("entry-hidden %s", entry.c_str());
   }
   return true;
}

// Takes `name` out of this library's exports, as a build without it would
// have: its address in the export table becomes 0, which the loader answers
// as a name it does not have. False when the library has no such export.
bool tSimRuntime::hideExport(const char* name)
{
   auto* base = static_cast<unsigned char*>(m_module);
   const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
   const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
   const IMAGE_DATA_DIRECTORY& directory = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
   if (directory.VirtualAddress == 0)
      return false;
   const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
   const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
   const auto* ordinals = reinterpret_cast<const WORD*>(base + exports->AddressOfNameOrdinals);
   auto* functions = reinterpret_cast<DWORD*>(base + exports->AddressOfFunctions);
   for (DWORD i = 0; i < exports->NumberOfNames; ++i)
   {
      if (std::strcmp(reinterpret_cast<const char*>(base + names[i]), name) != 0)
         continue;
      DWORD* slot = &functions[ordinals[i]];
      DWORD previous = 0;
      if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &previous))
         return false;
      *slot = 0;
      VirtualProtect(slot, sizeof *slot, previous, &previous);
      return true;
   }
   return false;
}

bool tSimRuntime::read(std::string& path, std::string& why)
{
   std::wstring wide = wideEnvironment(kSystemVariable);
   if (wide.empty()) wide = moduleFolder(m_module) + fromCodePage(kDefaultSystemFile, CP_UTF8);
   path = utf8(wide);
   std::string text;
   return readWholeFile(wide, text, why) && readSimSystem(text, m_system, why);
}

void tSimRuntime::detach()
{
   log("unload");
}

tSimSystem* tSimRuntime::system()
{
   if (m_loaded) return &m_system;
   if (m_failed) return nullptr;
   std::string path, why;
   if (read(path, why))
   {
      m_loaded = true;
      return &m_system;
   }
   m_failed = true;
   m_error = "cannot use the system file \"" + path + "\": " + why;
   std::fprintf(stderr, "%s (simulated): %s (set %s to a system file)\n", m_library, m_error.c_str(),
                kSystemVariable);
   std::fflush(stderr);
   log("system-error");
   return nullptr;
}

void tSimRuntime::log(const char* format, ...)
{
   const DWORD named = GetEnvironmentVariableW(L"ZQ_SIM_EVENTLOG", m_logNamed, kPathCapacity);
   if (named == 0 || named >= kPathCapacity) return;
   char line[512];
   int head = std::snprintf(line, sizeof line, "%s ", m_library);
   va_list args;
   va_start(args, format);
   int body = std::vsnprintf(line + head, sizeof line - head - 2, format, args);
   va_end(args);
   size_t n = head + (body < 0 ? 0 : std::min<size_t>(body, sizeof line - head - 3));
   line[n++] = '\r';
   line[n++] = '\n';
   // One append per event, opened and closed each time: the log survives the
   // library and is complete whenever the library is unloaded or the process dies.
   if (std::wcscmp(m_logNamed, m_logPath) != 0)
   {
      openableLogPath();
      std::wcscpy(m_logPath, m_logNamed);
   }
   HANDLE h = CreateFileW(m_logOpenable, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                          nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
   if (h == INVALID_HANDLE_VALUE)
   {
      static bool told = false;
      if (!told)
         std::fprintf(stderr, "%s (simulated): cannot append to the event log \"%ls\" (error %lu)\n", m_library,
                      m_logNamed, static_cast<unsigned long>(GetLastError()));
      told = true;
      return;
   }
   DWORD written = 0;
   WriteFile(h, line, static_cast<DWORD>(n), &written, nullptr);
   CloseHandle(h);
}

void tSimRuntime::openableLogPath()
{
   // As openablePath, in this object's buffers: a Linux path is turned into the
   // Windows path of the same file (Wine hands it out from the process heap).
   std::wcscpy(m_logOpenable, m_logNamed);
   if (m_logNamed[0] != L'/') return;
   typedef WCHAR*(CDECL * toDos_t)(const char*);
   HMODULE kernel = GetModuleHandleA("kernel32.dll");
   toDos_t toDos = kernel ? reinterpret_cast<toDos_t>(
                               reinterpret_cast<void*>(GetProcAddress(kernel, "wine_get_dos_file_name")))
                          : nullptr;
   if (!toDos) return;
   const int bytes = WideCharToMultiByte(CP_UTF8, 0, m_logNamed, -1, m_logUtf8, sizeof m_logUtf8, nullptr, nullptr);
   if (bytes <= 0) return;
   if (WCHAR* dos = toDos(m_logUtf8))
   {
      if (std::wcslen(dos) < kPathCapacity) std::wcscpy(m_logOpenable, dos);
      HeapFree(GetProcessHeap(), 0, dos);
   }
}

tSimFault* tSimRuntime::fault(const char* entry, const uint32_t* attribute)
{
   log("call %s", entry);
   if (!m_loaded) return nullptr;
   tSimFault* chosen = nullptr;
   for (tSimFault& f : m_system.faults)
   {
      if (f.entry != entry) continue;
      if (f.attribute && (!attribute || *attribute != *f.attribute)) continue;
      if (f.load && f.load != m_loadNumber) continue;
      ++f.seen;
      if (!chosen && (f.call == 0 || f.call == f.seen)) chosen = &f;
   }
   return chosen;
}

} // namespace nZqSim_1_0
