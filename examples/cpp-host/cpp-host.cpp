// cpp-host: a host of the KVX link device plug-in, in C++17.
//
//   cpp-host [PLUGIN]
//
// Loads the plug-in (zqkvxpxi.dll from the program's folder, or the file
// given), lists the KVX link devices it finds with their ports, and names every
// status code it gets back. The library and the plug-in's device list are held
// by owners that release them, also when something fails on the way. Exit code
// 0: listed; 1: the plug-in failed; 2: it cannot be loaded.
#include <windows.h>

#include <cstdio>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "zqkvxpxi.h"

namespace {

// What this host makes of a status code; every code of the header by name.
std::string describe(int32_t code)
{
   switch (code)
   {
   case kKvxManSuccess: return "success";
   case kKvxManErrSoftwareFault: return "kKvxManErrSoftwareFault: no device list, or the plug-in failed inside";
   case kKvxManErrInvalidParam: return "kKvxManErrInvalidParam: no such device, port or attribute";
   case kKvxManErrAttributeNotSupported: return "kKvxManErrAttributeNotSupported: the device has no such value";
   case kKvxManErrUnidentified: return "kKvxManErrUnidentified: the system description does not know the device";
   default: break;
   }
   if (code >= kKvxManErrRangeFirst && code <= kKvxManErrRangeLast)
      return "a code of the plug-in that this host does not know";
   return code > 0 ? "a warning" : "not a code of the plug-in";
}

// A failure of the plug-in, with its code.
struct tPluginError : std::runtime_error
{
   tPluginError(const std::string& call, int32_t c)
      : std::runtime_error(call + ": " + std::to_string(c) + ", " + describe(c)), code(c)
   {
   }
   int32_t code;
};

struct tFreeLibrary
{
   void operator()(HMODULE module) const { FreeLibrary(module); }
};
using tLibrary = std::unique_ptr<std::remove_pointer_t<HMODULE>, tFreeLibrary>;

// The loaded plug-in. Its device list lives from the constructor (initialize)
// to the destructor (finalize); the library is unloaded after that.
class tPlugin
{
public:
   explicit tPlugin(const char* file) : _library(LoadLibraryA(file))
   {
      if (!_library)
         throw std::runtime_error(std::string("cannot load ") + file + " (Windows error " +
                                  std::to_string(GetLastError()) + ")");
      resolve(_initialize, "kvxPlugin_initialize");
      resolve(_finalize, "kvxPlugin_finalize");
      resolve(_getDeviceCount, "kvxPlugin_getDeviceCount");
      resolve(_getI32, "kvxPlugin_getDeviceAttributeI32");
      resolve(_getUTF8, "kvxPlugin_getDeviceAttributeUTF8");
      const int32_t code = _initialize();
      if (code != kKvxManSuccess)
      {
         _finalize();
         throw tPluginError("kvxPlugin_initialize", code);
      }
   }
   ~tPlugin() { _finalize(); }
   tPlugin(const tPlugin&) = delete;
   tPlugin& operator=(const tPlugin&) = delete;

   uint32_t deviceCount() const
   {
      uint32_t count = 0;
      const int32_t code = _getDeviceCount(&count);
      if (code != kKvxManSuccess)
         throw tPluginError("kvxPlugin_getDeviceCount", code);
      return count;
   }

   // The value, nothing when the device has none, or the failure.
   std::optional<int32_t> number(uint32_t device, uint32_t attribute) const
   {
      int32_t value = 0;
      const int32_t code = _getI32(device, attribute, &value);
      if (code == kKvxManErrAttributeNotSupported)
         return std::nullopt;
      if (code != kKvxManSuccess)
         throw tPluginError("kvxPlugin_getDeviceAttributeI32", code);
      return value;
   }
   std::optional<std::string> text(uint32_t device, uint32_t attribute) const
   {
      char buffer[KVXPLUGIN_STRING_BUFFER_SIZE] = {};
      const int32_t code = _getUTF8(device, attribute, buffer);
      if (code == kKvxManErrAttributeNotSupported)
         return std::nullopt;
      if (code != kKvxManSuccess)
         throw tPluginError("kvxPlugin_getDeviceAttributeUTF8", code);
      return std::string(buffer);
   }

private:
   template <typename tFunction>
   void resolve(tFunction& function, const char* name)
   {
      function = reinterpret_cast<tFunction>(reinterpret_cast<void (*)()>(GetProcAddress(_library.get(), name)));
      if (!function)
         throw std::runtime_error(std::string("the plug-in does not export ") + name);
   }

   tLibrary _library;
   kvxPlugin_initialize_t _initialize = nullptr;
   kvxPlugin_finalize_t _finalize = nullptr;
   kvxPlugin_getDeviceCount_t _getDeviceCount = nullptr;
   kvxPlugin_getDeviceAttributeI32_t _getI32 = nullptr;
   kvxPlugin_getDeviceAttributeUTF8_t _getUTF8 = nullptr;
};

// One attribute for the listing: its text, or what the plug-in answered instead.
template <typename tAsk>
std::string shown(const char* name, tAsk ask)
{
   try
   {
      const auto value = ask();
      if (!value)
         return "";
      if constexpr (std::is_same_v<std::decay_t<decltype(*value)>, std::string>)
         return std::string(" ") + name + " \"" + *value + "\"";
      else
         return std::string(" ") + name + " " + std::to_string(*value);
   }
   catch (const tPluginError& failure)
   {
      return std::string(" ") + name + " (" + std::to_string(failure.code) + ", " + describe(failure.code) + ")";
   }
}

void listDevices(const tPlugin& plugin)
{
   const uint32_t count = plugin.deviceCount();
   std::printf("%lu KVX link device%s\n", static_cast<unsigned long>(count), count == 1 ? "" : "s");
   for (uint32_t d = 0; d < count; ++d)
   {
      const auto bus = plugin.number(d, kKvxManAttrBusNumber).value_or(-1);
      const auto device = plugin.number(d, kKvxManAttrDeviceNumber).value_or(-1);
      const auto function = plugin.number(d, kKvxManAttrFunctionNumber).value_or(-1);
      const bool hostCard = plugin.number(d, kKvxManAttrDeviceType) == int32_t{kKvxManDeviceTypeHostLinkCard};
      std::string line = shown("model", [&] { return plugin.text(d, kKvxManAttrModel); }) +
                         shown("slot", [&] { return plugin.text(d, kKvxManAttrSlotText); }) +
                         shown("link", [&] { return plugin.number(d, kKvxManAttrLinkValue); });
      std::printf("%02lx:%02lx.%lx %s%s\n", static_cast<unsigned long>(bus), static_cast<unsigned long>(device),
                  static_cast<unsigned long>(function), hostCard ? "host link card" : "link module", line.c_str());
      const int32_t ports = plugin.number(d, kKvxManAttrPortCount).value_or(0);
      for (int32_t port = 0; port < ports && port < 256; ++port)
      {
         const uint32_t p = static_cast<uint32_t>(port);
         line = shown("label", [&] { return plugin.text(d, KVXPLUGIN_INDEXED(kKvxManAttrPortLabel, p)); }) +
                shown("value", [&] { return plugin.number(d, KVXPLUGIN_INDEXED(kKvxManAttrPortValue, p)); });
         std::printf("  port %ld:%s\n", static_cast<long>(port), line.c_str());
      }
   }
}

}  // namespace

int main(int argc, char** argv)
{
   if (argc > 2)
   {
      std::fprintf(stderr, "usage: cpp-host [PLUGIN]\n");
      return 2;
   }
   // A bare name is found in the program's folder first.
   const char* file = argc == 2 ? argv[1] : "zqkvxpxi.dll";
   try
   {
      const tPlugin plugin(file);
      listDevices(plugin);
      return 0;
   }
   catch (const tPluginError& failure)
   {
      std::fprintf(stderr, "cpp-host: %s\n", failure.what());
      return 1;
   }
   catch (const std::exception& failure)
   {
      std::fprintf(stderr, "cpp-host: %s\n", failure.what());
      return 2;
   }
}
