// Where the section headers and keys of a description file lie, as the INI
// reader reads them: each line taken by the reader's own rule (tTextLines),
// repeated sections and keys kept apart, so that every header and entry the
// reader makes is seen at its line. A `[]` line, a comment or a line without
// "=" makes nothing, as it makes nothing in the reader; a bare "Key=" line is
// one the reader drops. Built once per file, each look-up is logarithmic.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace nZqDescCheck {

class tIniLines
{
public:
   // Reads the file (UTF-8 path); a file that cannot be read has no lines.
   explicit tIniLines(const std::string& path);

   // The file's bytes (UTF-8 path), empty when it cannot be read.
   static std::string fileText(const std::string& path);
   // The same, false with why ("cannot be opened", "cannot be read") when
   // the file cannot be read.
   static bool fileText(const std::string& path, std::string& text, std::string& why);

   struct tPlace
   {
      int32_t line = 0;       // 0: not there
      int32_t column = 0;     // where the key begins, from 1
      std::string value;      // as the reader keeps it
      bool bare = false;      // "Key=" with nothing after it: the reader drops it
   };

   // The line whose value the reader keeps for the key (the last one that
   // sets it, in any header of the section), or the last bare "Key=" line when
   // that is all there is; into `overridden` the earlier lines whose values it
   // replaced, into `column` where the key begins. 0 when the key is not
   // written.
   int32_t keyLine(const std::string& section, const std::string& key, bool exactCase,
                   std::vector<tPlace>* overridden = nullptr, int32_t* column = nullptr) const;
   // The line of the section's first header, or 0.
   int32_t sectionLine(const std::string& section, bool exactCase) const;
   const std::string& path() const { return _path; }

private:
   struct tEntry
   {
      std::string section;
      std::string key;
      tPlace place;
   };
   // Names ordered by the reader's comparison, exact or ignoring case.
   struct tNameOrder
   {
      bool exactCase = true;
      bool operator()(const std::string& a, const std::string& b) const;
      bool operator()(const std::pair<std::string, std::string>& a,
                      const std::pair<std::string, std::string>& b) const;
   };
   typedef std::map<std::pair<std::string, std::string>, std::vector<size_t>, tNameOrder> tKeyIndex;
   typedef std::map<std::string, int32_t, tNameOrder> tSectionIndex;

   std::string _path;
   std::vector<tEntry> _entries;  // in file order
   // [0] names ignoring case, [1] exact: (section, key) -> entries in file
   // order; section -> its first header's line.
   tKeyIndex _keys[2];
   tSectionIndex _sections[2];
};

}  // namespace nZqDescCheck
