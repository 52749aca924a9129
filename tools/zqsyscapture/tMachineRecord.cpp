#include "tools/zqsyscapture/tMachineRecord.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/common/tDeviceJson.h"
#include "tools/common/tDeviceList.h"
#include "tools/common/tPluginLibrary.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"

namespace nZqSysCapture {

// The path and file version of a loaded library.
ordered_json libraryFacts(HMODULE module)
{
   ordered_json facts = ordered_json::object();
   wchar_t path[MAX_PATH];
   const DWORD n = module ? GetModuleFileNameW(module, path, MAX_PATH) : 0;
   if (n == 0 || n >= MAX_PATH)
      return facts;
   facts["path"] = narrow(std::wstring(path, n));
   facts["version"] = nullptr;
   DWORD ignored = 0;
   const DWORD size = GetFileVersionInfoSizeW(path, &ignored);
   std::vector<char> data(size);
   VS_FIXEDFILEINFO* info = nullptr;
   UINT infoSize = 0;
   if (size > 0 && GetFileVersionInfoW(path, 0, size, data.data()) &&
       VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&info), &infoSize) && info &&
       infoSize >= sizeof(VS_FIXEDFILEINFO))
   {
      char text[64];
      std::snprintf(text, sizeof text, "%lu.%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(info->dwFileVersionMS)),
                    static_cast<unsigned long>(LOWORD(info->dwFileVersionMS)),
                    static_cast<unsigned long>(HIWORD(info->dwFileVersionLS)),
                    static_cast<unsigned long>(LOWORD(info->dwFileVersionLS)));
      facts["version"] = text;
   }
   return facts;
}

// What the plug-in itself answers on this machine, as the host program shows
// it: its path and version, initialize's code and, when it worked, every device.
ordered_json pluginAnswer()
{
   ordered_json out = ordered_json::object();
   nZqTools::tPluginLibrary plugin;
   std::string why;
   const bool opened = plugin.open(nZqTools::pluginBesideProgram(), why);
   out["plugin"] = plugin.pathText();
   out["version"] = nullptr;
   if (!opened)
   {
      out["loaded"] = why;
      return out;
   }
   const ordered_json facts = libraryFacts(GetModuleHandleW(plugin.path().c_str()));
   if (facts.contains("version"))
      out["version"] = facts["version"];
   const nZqTools::tDeviceList list = nZqTools::askDevices(plugin.exports());
   const bool initialized = !(list.failedCall && std::strcmp(list.failedCall, "kvxPlugin_initialize") == 0);
   const int32_t code = initialized ? 0 : list.code;
   // Success by its constant's name, as every other code.
   out["initialize"] = ordered_json{{"code", code}, {"name", code == 0 ? "kKvxManSuccess" : nZqTools::codeName(code)}};
   if (!initialized)
      return out;
   if (list.failedCall)
   {
      out["failed"] = ordered_json{{"call", list.failedCall}, {"code", list.code}, {"name", nZqTools::codeName(list.code)}};
      return out;
   }
   out["deviceCount"] = list.devices.size();
   ordered_json devices = ordered_json::array();
   for (size_t i = 0; i < list.devices.size(); ++i)
      devices.push_back(ordered_json::parse(nZqTools::deviceJson(list.devices[i], i)));
   out["devices"] = devices;
   return out;
}

namespace {

// Runs the program `name` beside this one (or this program, for a null name)
// with `arguments`: false with the reason in `text` when it cannot be run;
// else its exit code and what it wrote on standard output (and standard error
// with `withErrors`; without, standard error goes nowhere, so that a JSON
// document stays whole).
bool runBesideOnce(const wchar_t* name, const wchar_t* arguments, bool withErrors, DWORD& exitCode, std::string& text)
{
   wchar_t self[MAX_PATH];
   const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
   std::wstring program(self, n < MAX_PATH ? n : 0);
   if (name)
      program = program.substr(0, program.find_last_of(L"\\/") + 1) + name;
   if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES)
   {
      text = "not run: " + narrow(program) + " is not there";
      return false;
   }
   SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
   HANDLE readEnd = nullptr, writeEnd = nullptr;
   if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0))
   {
      text = "not run: no pipe";
      return false;
   }
   nZQAPAL000::tUniqueFile reader(readEnd), writer(writeEnd);
   SetHandleInformation(reader.get(), HANDLE_FLAG_INHERIT, 0);
   nZQAPAL000::tUniqueFile nowhere;
   if (!withErrors)
      nowhere = nZQAPAL000::tUniqueFile(CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                                    OPEN_EXISTING, 0, nullptr));
   STARTUPINFOW startup{};
   startup.cb = sizeof startup;
   startup.dwFlags = STARTF_USESTDHANDLES;
   startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
   startup.hStdOutput = writer.get();
   startup.hStdError = withErrors ? writer.get() : nowhere.get();
   PROCESS_INFORMATION process{};
   std::wstring command = L"\"" + program + L"\" " + arguments;
   if (!CreateProcessW(program.c_str(), &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process))
   {
      text = "not run: error " + std::to_string(GetLastError());
      return false;
   }
   nZQAPAL000::tUniqueFile processHandle(process.hProcess), thread(process.hThread);
   writer.close();
   nowhere.close();
   text.clear();
   char chunk[4096];
   DWORD got = 0;
   while (ReadFile(reader.get(), chunk, sizeof chunk, &got, nullptr) && got > 0)
      text.append(chunk, got);
   WaitForSingleObject(processHandle.get(), INFINITE);
   exitCode = 0;
   GetExitCodeProcess(processHandle.get(), &exitCode);
   return true;
}

// The same, started once more when the system failed to start it: a start
// refused with ERROR_INTERNAL_ERROR, or a run that ends with exit code 1
// having written nothing (Wine now and then fails a start so, before the
// program runs; neither program ends so of its own).
bool runBeside(const wchar_t* name, const wchar_t* arguments, bool withErrors, DWORD& exitCode, std::string& text)
{
   const bool ran = runBesideOnce(name, arguments, withErrors, exitCode, text);
   const bool failedStart = ran ? exitCode == 1 && text.empty()
                                : text == "not run: error " + std::to_string(ERROR_INTERNAL_ERROR);
   return failedStart ? runBesideOnce(name, arguments, withErrors, exitCode, text) : ran;
}

}  // namespace

// Runs the description checker beside this program on the live system: its
// exit code and what it wrote (standard output and error as one stream).
std::string checkerVerdict()
{
   DWORD exitCode = 0;
   std::string text;
   if (!runBeside(L"zqdesccheck.exe", L"--system", true, exitCode, text))
      return text + "\n";
   return "zqdesccheck --system: exit " + std::to_string(exitCode) + "\n" + text;
}

ordered_json checkerDocument()
{
   DWORD exitCode = 0;
   std::string text;
   ordered_json out = ordered_json::object();
   out["command"] = "zqdesccheck --system --json";
   if (!runBeside(L"zqdesccheck.exe", L"--system --json", false, exitCode, text))
   {
      out["notRun"] = text;
      return out;
   }
   out["exitCode"] = exitCode;
   ordered_json document = ordered_json::parse(text, nullptr, false);
   if (document.is_discarded())
      out["output"] = text;
   else
      out["document"] = document;
   return out;
}

// The checker's runs inside a capture either worked (exit code 0 or 1, and a
// JSON document) or failed: a crash is no verdict.
std::string checkerFailure(const ordered_json& document)
{
   if (document.contains("notRun"))
      return "the description checker's verdict (zqdesccheck --system --json " + document["notRun"].get<std::string>() +
             ")";
   const uint32_t exitCode = document.value("exitCode", 0u);
   if (exitCode > 1)
      return "the description checker's verdict (zqdesccheck --system --json ended with exit code " +
             std::to_string(exitCode) + (document.contains("document") ? "" : " and wrote no JSON document") +
             ": it failed, not a verdict)";
   if (!document.contains("document"))
      return "the description checker's verdict (zqdesccheck --system --json wrote no JSON document)";
   return std::string();
}

ordered_json pluginAnswerOfChild(std::string& failure)
{
   DWORD exitCode = 0;
   std::string text;
   failure.clear();
   if (!runBeside(nullptr, L"--plugin-answer", false, exitCode, text))
   {
      failure = "the plug-in's answer (" + text + ")";
      return ordered_json{{"plugin", narrow(nZqTools::pluginBesideProgram())}, {"run", text}};
   }
   ordered_json answer = ordered_json::parse(text, nullptr, false);
   if (exitCode == 0 && answer.is_object())
      return answer;
   char code[16];
   std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
   failure = std::string("the plug-in's answer (the run that asks it ended with exit code ") +
             (exitCode > 0xFFFF ? code : std::to_string(exitCode).c_str()) + " before it answered)";
   ordered_json out = ordered_json::object();
   out["plugin"] = narrow(nZqTools::pluginBesideProgram());
   out["run"] = ordered_json{{"exitCode", exitCode}, {"output", text}};
   return out;
}

// The system's version and build, read from the kernel (the documented call
// answers what the program's manifest claims).
ordered_json systemFacts()
{
   ordered_json out = ordered_json::object();
   typedef LONG(WINAPI * tRtlGetVersion)(OSVERSIONINFOW*);
   HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
   tRtlGetVersion getVersion =
      ntdll ? reinterpret_cast<tRtlGetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
            : nullptr;
   OSVERSIONINFOW version{};
   version.dwOSVersionInfoSize = sizeof version;
   if (getVersion && getVersion(&version) == 0)
   {
      out["version"] = std::to_string(version.dwMajorVersion) + "." + std::to_string(version.dwMinorVersion);
      out["build"] = version.dwBuildNumber;
   }
   out["codePage"] = GetACP();
   out["oemCodePage"] = GetOEMCP();
   wchar_t locale[LOCALE_NAME_MAX_LENGTH];
   if (GetUserDefaultLocaleName(locale, LOCALE_NAME_MAX_LENGTH) > 0)
      out["locale"] = narrow(locale);
   return out;
}

std::string utcNow()
{
   SYSTEMTIME t;
   GetSystemTime(&t);
   char text[32];
   std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02uZ", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                 t.wSecond);
   return text;
}

std::string machineName()
{
   wchar_t name[256];
   DWORD size = 256;
   return GetComputerNameW(name, &size) ? narrow(std::wstring(name, size)) : std::string();
}

}  // namespace nZqSysCapture
