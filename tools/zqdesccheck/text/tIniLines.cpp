#include "tools/zqdesccheck/text/tIniLines.h"

#include <cstdio>

#include "pxidrivertools/StringUtil.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "pxidrivertools/inifile/tIniText.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using namespace nZqPxiDriverTools_1_0;

std::string tIniLines::fileText(const std::string& path)
{
   std::string text;
   std::wstring wide;
   tStatusRecord status;
   StringUtil::toWide(path, wide, StringUtil::kCodePageUtf8, status);
   FILE* file = status.isNotFatal() ? _wfopen(wide.c_str(), L"rb") : nullptr;
   if (file == nullptr)
      return text;
   char buffer[65536];
   size_t got = 0;
   while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0)
      text.append(buffer, got);
   std::fclose(file);
   return text;
}

namespace {

bool isLineEnd(char c)
{
   return c == '\r' || c == '\n' || c == '\0';
}

}  // namespace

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
   tIniDocument* document = iniCreate();
   if (document == nullptr)
      return;
   // Every header a section of its own and every key an entry of its own,
   // empty values kept: what the reader makes of each line, line by line.
   document->mergeDuplicates = 0;
   document->parseFlags |= kIniParseKeepEmpty;
   {
      tIniReader reader(document);
      int32_t line = 1;
      char lastEnd = 0;
      size_t at = skip;
      const tIniSection* section = nullptr;
      uint32_t entriesSeen = 0;
      while (at < text.size())
      {
         size_t end = at;
         while (end < text.size() && !isLineEnd(text[end]))
            ++end;
         // The other half of a CR LF or LF CR pair ends no line.
         const bool pairHalf = end == at && end < text.size() && lastEnd != 0 &&
                               ((lastEnd == '\r' && text[end] == '\n') || (lastEnd == '\n' && text[end] == '\r'));
         const size_t length = end < text.size() ? end + 1 - at : end - at;
         const std::string lineEnd = end < text.size() ? std::string() : std::string("\n");
         if (reader.feed(text.data() + at, length) < 0 ||
             (!lineEnd.empty() && reader.feed(lineEnd.data(), lineEnd.size()) < 0))
            break;
         lastEnd = pairHalf ? 0 : end < text.size() ? text[end] : 0;
         at += length;
         if (pairHalf)
            continue;
         if (document->sections.size() != 0 && document->sections[document->sections.size() - 1] != section)
         {
            section = document->sections[document->sections.size() - 1];
            entriesSeen = 0;
            _sections[0].emplace(section->name, section->headerLine);
            _sections[1].emplace(section->name, section->headerLine);
         }
         if (section != nullptr && section->entries.size() > entriesSeen)
         {
            const tIniEntry* entry = section->entries[section->entries.size() - 1];
            entriesSeen = section->entries.size();
            // A piece of a continued value ("Key Line0002") is a line of its key's value.
            size_t base = 0;
            std::string key = entry->key;
            if (iniContinuationNumber(key.c_str(), key.size(), &base) >= 0)
               key = key.substr(0, base);
            tEntry made;
            made.section = section->name;
            made.key = key;
            made.place.line = line;
            size_t first = at - length;
            while (first < end && iniIsSpace(text[first]))
               ++first;
            made.place.column = static_cast<int32_t>(first - (at - length) + 1);
            made.place.value = entry->value;
            made.place.bare = entry->value[0] == 0 && entry->quote == 0;
            _entries.push_back(made);
            for (int rule = 0; rule < 2; ++rule)
               _keys[rule][std::make_pair(made.section, made.key)].push_back(_entries.size() - 1);
         }
         ++line;
      }
   }
   iniFree(document);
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
