#include "tools/zqdesccheck/text/tIniLines.h"

#include <cstdio>

#include "tools/common/tWideText.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "pxidrivertools/inifile/tIniText.h"
#include "tools/zqdesccheck/text/tTextLines.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using namespace nZqPxiDriverTools_1_0;

std::string tIniLines::fileText(const std::string& path)
{
   std::string text, why;
   return fileText(path, text, why) ? text : std::string();
}

bool tIniLines::fileText(const std::string& path, std::string& text, std::string& why)
{
   FILE* file = _wfopen(nZqTools::wideOf(path).c_str(), L"rb");
   if (file == nullptr)
   {
      why = "cannot be opened";
      return false;
   }
   char buffer[65536];
   size_t got = 0;
   while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      text.append(buffer, got);
   const bool failed = std::ferror(file) != 0;
   std::fclose(file);
   if (failed)
      why = "cannot be read";
   return !failed;
}

bool tIniLines::tNameOrder::operator()(const std::string& a, const std::string& b) const
{
   return iniCompareNames(a.c_str(), b.c_str(), exactCase ? 1 : 0) < 0;
}

bool tIniLines::tNameOrder::operator()(const std::pair<std::string, std::string>& a,
                                       const std::pair<std::string, std::string>& b) const
{
   const int sections = iniCompareNames(a.first.c_str(), b.first.c_str(), exactCase ? 1 : 0);
   if (sections != 0)
      return sections < 0;
   return iniCompareNames(a.second.c_str(), b.second.c_str(), exactCase ? 1 : 0) < 0;
}

tIniLines::tIniLines(const std::string& path)
   : _path(path),
     _keys{tKeyIndex(tNameOrder{false}), tKeyIndex(tNameOrder{true})},
     _sections{tSectionIndex(tNameOrder{false}), tSectionIndex(tNameOrder{true})}
{
   const std::string text = fileText(path);
   size_t skip = 0;
   if (iniCheckByteOrderMark(text.data(), text.size(), &skip) < 0)
      return;  // the reader refuses the file: it has no lines
   // Every header a section of its own and every key an entry of its own,
   // empty values kept: what the reader makes of each line.
   const tTextLines lines(text, kIniDefaultParseFlags | kIniParseKeepEmpty);
   std::string section;
   bool inSection = false;  // the reader drops entries above the first header
   for (size_t k = 0; k < lines.count(); ++k)
   {
      const tTextLines::tLine& line = lines.line(k);
      const int32_t number = k < 0x7FFFFFFF ? static_cast<int32_t>(k + 1) : 0x7FFFFFFF;
      if (line.kind == tTextLines::kHeader)
      {
         section = lines.name(k);
         inSection = true;
         _sections[0].emplace(section, number);
         _sections[1].emplace(section, number);
      }
      if (line.kind != tTextLines::kEntry || !inSection)
         continue;
      // A piece of a continued value ("Key Line0002") is a line of its key's value.
      std::string key = lines.name(k);
      size_t base = 0;
      if (iniContinuationNumber(key.c_str(), key.size(), &base) >= 0)
         key = key.substr(0, base);
      tEntry made;
      made.section = section;
      made.key = key;
      made.place.line = number;
      made.place.column = static_cast<int32_t>(line.nameFrom + 1);
      made.place.value = lines.value(k);
      made.place.bare = line.valueLength == 0 && !line.quoted;
      _entries.push_back(made);
      for (int rule = 0; rule < 2; ++rule)
         _keys[rule][std::make_pair(made.section, made.key)].push_back(_entries.size() - 1);
   }
}

int32_t tIniLines::keyLine(const std::string& section, const std::string& key, bool exactCase,
                           std::vector<tPlace>* overridden, int32_t* column) const
{
   const tKeyIndex& index = _keys[exactCase ? 1 : 0];
   const auto found = index.find(std::make_pair(section, key));
   if (found == index.end())
      return 0;
   const std::vector<size_t>& places = found->second;
   size_t kept = places.size();
   for (size_t k = places.size(); k-- > 0 && kept == places.size();)
      if (!_entries[places[k]].place.bare)
         kept = k;
   if (kept == places.size())
      kept = places.size() - 1;  // only bare lines: the key is missing there
   if (column != nullptr)
      *column = _entries[places[kept]].place.column;
   if (_entries[places[kept]].place.bare)
      return _entries[places[kept]].place.line;
   if (overridden != nullptr)
      for (size_t k = 0; k < kept; ++k)
         if (!_entries[places[k]].place.bare)
            overridden->push_back(_entries[places[k]].place);
   return _entries[places[kept]].place.line;
}

int32_t tIniLines::sectionLine(const std::string& section, bool exactCase) const
{
   const tSectionIndex& index = _sections[exactCase ? 1 : 0];
   const auto found = index.find(section);
   return found == index.end() ? 0 : found->second;
}

}  // namespace nZqDescCheck
