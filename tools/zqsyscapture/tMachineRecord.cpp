#include "tools/zqsyscapture/tMachineRecord.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tools/common/tDeviceJson.h"
#include "tools/common/tDeviceList.h"
#include "tools/common/tPluginLibrary.h"
#include "tools/common/tSiblingProgram.h"
#include "tools/common/tToolVersion.h"

namespace nZqSysCapture {

// The path and file version of a loaded library.
ordered_json libraryFacts(HMODULE module)
{
   ordered_json facts = ordered_json::object();
   const std::wstring path = module ? nZqTools::modulePath(module) : std::wstring();
   if (path.empty())
      return facts;
   facts["path"] = nZqTools::utf8Of(path);
   facts["version"] = nullptr;
   nZqTools::tFileVersion version;
   std::string why;
   if (nZqTools::fileVersion(path, version, why))
      facts["version"] = version.text(4);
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
   out["initialize"] = ordered_json{{"code", code}, {"name", nZqTools::codeName(code)}};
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

// Runs the description checker beside this program with `arguments`: false
// with the reason in `text` when it cannot be run; else its exit code and what
// it wrote on standard output (and standard error with `withErrors`; without,
// standard error goes nowhere, so that a JSON document stays whole).
bool runChecker(const wchar_t* arguments, bool withErrors, DWORD& exitCode, std::string& text)
{
   const nZqTools::tSiblingRun run = nZqTools::runSibling(
      L"zqdesccheck.exe", arguments, withErrors ? nZqTools::tSiblingOutput::captured : nZqTools::tSiblingOutput::outputOnly);
   text = run.ran ? run.text : "not run: " + run.why;
   exitCode = run.exitCode;
   return run.ran;
}

}  // namespace

// Runs the description checker beside this program on the live system: its
// exit code and what it wrote (standard output and error as one stream).
std::string checkerVerdict()
{
   DWORD exitCode = 0;
   std::string text;
   if (!runChecker(L"--system", true, exitCode, text))
      return text + "\n";
   return "zqdesccheck --system: exit " + std::to_string(exitCode) + "\n" + text;
}

ordered_json checkerDocument()
{
   DWORD exitCode = 0;
   std::string text;
   ordered_json out = ordered_json::object();
   out["command"] = "zqdesccheck --system --json";
   if (!runChecker(L"--system --json", false, exitCode, text))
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
      out["locale"] = nZqTools::utf8Of(locale);
   return out;
}

// Replaces the user's profile folder in every text with "%USERPROFILE%".
void anonymize(ordered_json& j, const std::string& profile)
{
   if (j.is_structured())
   {
      for (auto& e : j)
         anonymize(e, profile);
      return;
   }
   if (!j.is_string() || profile.empty())
      return;
   std::string text = j.get<std::string>();
   std::string lower = text, key = profile;
   for (char& c : lower)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   for (char& c : key)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   std::string out;
   size_t from = 0;
   for (size_t at = lower.find(key); at != std::string::npos; at = lower.find(key, from))
   {
      out += text.substr(from, at - from) + "%USERPROFILE%";
      from = at + key.size();
   }
   j = out + text.substr(from);
}

std::string profileFolder()
{
   wchar_t folder[MAX_PATH];
   const DWORD n = GetEnvironmentVariableW(L"USERPROFILE", folder, MAX_PATH);
   return n > 0 && n < MAX_PATH ? nZqTools::utf8Of(std::wstring(folder, n)) : std::string();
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
   return GetComputerNameW(name, &size) ? nZqTools::utf8Of(std::wstring(name, size)) : std::string();
}

}  // namespace nZqSysCapture
