// Test helpers for description file texts: a file's text with lines changed,
// removed or added, so that every case of a table starts from the same valid
// file, the smallest valid remote controller description, and link module
// descriptions with chains of bridges (also read by a benchmark).
#pragma once
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

struct tLineEdit
{
   std::string line;         // the line of the base text to change, e.g. "Labels=1,2,3"
   std::string replacement;  // "" removes the line
};

inline std::string editIni(const std::string& base, const std::vector<tLineEdit>& edits,
                           const std::string& appended = "")
{
   std::istringstream in(base);
   std::string out, line;
   while (std::getline(in, line))
   {
      bool removed = false;
      for (const tLineEdit& edit : edits)
         if (line == edit.line)
         {
            if (edit.replacement.empty())
               removed = true;
            else
               line = edit.replacement;
         }
      if (!removed)
         out += line + "\n";
   }
   return out + appended;
}

// A PXIe remote controller description with just the keys that must be there.
inline std::string remoteControllerText(const std::string& vendor, const std::string& model,
                                        const std::string& upstreamMap = "d0f0,-")
{
   return "[ModuleId]\nVendor=" + vendor + "\nModel=" + model +
          "\n[ModuleParams]\nModuleStyle=Remote\nPossibleLinkTypes=KVX-x4\n"
          "[UpstreamPort]\nTraversalMap=" + upstreamMap + "\n";
}

// A PXI remote controller whose tree is a chain of `levels` nodes, each an
// internal bridge with one device 0 and function 0 behind it, the last a
// device; each node's model code is its level. Every list ("FunctionList" of
// the module and of each device, "DeviceList" of each bridge) is `entries`,
// e.g. "0,0,0,0".
inline std::string chainText(unsigned levels, const std::string& entries)
{
   std::string text = "[Controller]\nType=Bridge\nVendor=V\nModel=Chain\nPossibleLinkTypes=KVX\n"
                      "[Bridge]\nFunctionList=" + entries + "\n";
   std::string section = "Function0";
   for (unsigned level = 1; level <= levels; ++level)
   {
      const bool bridge = level < levels;
      char modelCode[16];
      std::snprintf(modelCode, sizeof modelCode, "%x", level);  // the level, read back as hex
      text += "[" + section + "]\nType=" + (bridge ? "InternalBridge" : "Device") +
              "\nManufCode=1\nModelCode=" + modelCode + "\n";
      if (!bridge)
         break;
      text += "DeviceList=" + entries + "\n[" + section + "Device0]\nFunctionList=" + entries + "\n";
      section += "Device0Function0";
   }
   return text;
}
