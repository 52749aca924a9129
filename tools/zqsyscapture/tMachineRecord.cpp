#include "tools/zqsyscapture/tMachineRecord.h"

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

// Runs the program `name` beside this one (or this program, for a null name)
// with `arguments`: false with the reason in `text` when it cannot be run;
// else its exit code and what it wrote on standard output (and standard error
// with `withErrors`; without, standard error goes nowhere, so that a JSON
// document stays whole).
bool runBesideOnce(const wchar_t* name, const wchar_t* arguments, bool withErrors, DWORD& exitCode, std::string& text)
{
   const nZqTools::tSiblingRun run = nZqTools::runSibling(
      name ? name : L"zqsyscapture.exe", arguments, withErrors ? nZqTools::tSiblingOutput::captured : nZqTools::tSiblingOutput::outputOnly);
   text = run.ran ? run.text : "not run: " + run.why;
   exitCode = run.exitCode;
   return run.ran;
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
      return ordered_json{{"plugin", nZqTools::utf8Of(nZqTools::pluginBesideProgram())}, {"run", text}};
   }
   ordered_json answer = ordered_json::parse(text, nullptr, false);
   if (exitCode == 0 && answer.is_object())
      return answer;
   char code[16];
   std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(exitCode));
   failure = std::string("the plug-in's answer (the run that asks it ended with exit code ") +
             (exitCode > 0xFFFF ? code : std::to_string(exitCode).c_str()) + " before it answered)";
   ordered_json out = ordered_json::object();
   out["plugin"] = nZqTools::utf8Of(nZqTools::pluginBesideProgram());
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
      out["locale"] = nZqTools::utf8Of(locale);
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
   return GetComputerNameW(name, &size) ? nZqTools::utf8Of(std::wstring(name, size)) : std::string();
}

}  // namespace nZqSysCapture
