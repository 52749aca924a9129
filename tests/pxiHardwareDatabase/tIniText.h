// Test helpers for description file texts: a file's text with lines changed,
// removed or added, so that every case of a table starts from the same valid
// file, and the smallest valid remote controller description.
#pragma once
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
