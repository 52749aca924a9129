// What --anonymous leaves out of every text a capture writes: the user's
// profile folder in every spelling a path can take (either slash, doubled
// separators as in escaped text, any letter case, the short 8.3 form, the
// 8-bit form of a text that is not UTF-8), and the user's and the machine's
// names where they stand as a folder of a path.
#pragma once
#include <string>
#include <vector>

#include "tools/zqsyscapture/tCaptureText.h"

namespace nZqSysCapture {

class tAnonymizer
{
public:
   // The forms of this machine: its profile folder (USERPROFILE, long and
   // short), the user's and the machine's names.
   tAnonymizer();
   // Given forms, for a test or another machine's texts.
   tAnonymizer(const std::vector<std::wstring>& profileFolders, const std::vector<std::wstring>& names);

   // Every text of the document, object keys included.
   void apply(ordered_json& j) const;
   std::string apply(const std::string& text) const;

private:
   struct tForm
   {
      std::vector<char32_t> folded;  // separators as one '\', letters folded
      std::string replacement;
      bool wholeFolder = false;      // a name: only between separators
   };
   void addFolder(const std::wstring& folder);
   void addName(const std::wstring& name, const char* replacement);

   std::vector<tForm> _forms;
};

}  // namespace nZqSysCapture
