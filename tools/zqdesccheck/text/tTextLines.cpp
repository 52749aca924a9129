#include "tools/zqdesccheck/text/tTextLines.h"

#include "pxidrivertools/inifile/tIniText.h"

namespace nZqDescCheck {

using nZqPxiDriverTools_1_0::iniIsSpace;

tTextLines::tTextLines(const std::string& text) : _text(text)
{
   size_t at = 0;
   // the UTF-8 mark the reader skips belongs to no line
   if (_text.compare(0, 3, "\xEF\xBB\xBF") == 0)
      at = 3;
   size_t header = 0;
   while (at < _text.size())
   {
      tLine line;
      line.start = at;
      size_t end = at;
      while (end < _text.size() && _text[end] != '\r' && _text[end] != '\n' && _text[end] != '\0')
         ++end;
      line.length = end - at;
      if (end < _text.size())
      {
         line.endLength = 1;
         const char c = _text[end];
         if (c != '\0' && end + 1 < _text.size() && (_text[end + 1] == '\r' || _text[end + 1] == '\n') &&
             _text[end + 1] != c)
            line.endLength = 2;
      }
      classify(line);
      if (line.kind == kHeader)
         header = _lines.size() + 1;
      _sectionLine.push_back(line.kind == kHeader ? 0 : header);
      _lines.push_back(line);
      at = end + line.endLength;
   }
}

namespace {

// Narrows [from, to) of base to what is left without the reader's blanks.
void trimBlanks(const char* base, size_t& from, size_t& to)
{
   while (from < to && iniIsSpace(base[from]))
      ++from;
   while (to > from && iniIsSpace(base[to - 1]))
      --to;
}

}  // namespace

void tTextLines::classify(tLine& line) const
{
   const char* const base = _text.data() + line.start;
   size_t p = 0;
   const size_t end = line.length;
   while (p < end && iniIsSpace(base[p]))
      ++p;
   if (p == end || base[p] == ';')
      return;
   if (base[p] == '[')
   {
      size_t close = p + 1;
      while (close < end && base[close] != ']')
         ++close;
      if (close == end)
         return;
      size_t from = p + 1, to = close;
      trimBlanks(base, from, to);
      if (from == to)
         return;
      line.kind = kHeader;
      line.nameFrom = from;
      line.nameLength = to - from;
      return;
   }
   size_t sep = p;
   while (sep < end && base[sep] != '=')
      ++sep;
   if (sep == end)
      return;
   size_t keyEnd = sep;
   while (keyEnd > p && iniIsSpace(base[keyEnd - 1]))
      --keyEnd;
   if (keyEnd == p)
      return;
   size_t from = sep + 1, to = end;
   trimBlanks(base, from, to);
   if (from == to)
      return;
   line.kind = kEntry;
   line.nameFrom = p;
   line.nameLength = keyEnd - p;
   if (to - from >= 2 && base[from] == '"' && base[to - 1] == '"')
   {
      line.quoted = true;
      ++from;
      --to;
   }
   line.valueFrom = from;
   line.valueLength = to - from;
}

std::string tTextLines::content(size_t index) const
{
   return _text.substr(_lines[index].start, _lines[index].length);
}

std::string tTextLines::name(size_t index) const
{
   const tLine& l = _lines[index];
   return _text.substr(l.start + l.nameFrom, l.nameLength);
}

std::string tTextLines::value(size_t index) const
{
   const tLine& l = _lines[index];
   return _text.substr(l.start + l.valueFrom, l.valueLength);
}

std::string tTextLines::sectionOf(size_t index) const
{
   const size_t header = index < _sectionLine.size() ? _sectionLine[index] : 0;
   return header == 0 ? std::string() : name(header - 1);
}

std::string tTextLines::withLine(size_t index, const std::string& content) const
{
   return withPart(index, 0, _lines[index].length, content);
}

std::string tTextLines::withPart(size_t index, size_t from, size_t length, const std::string& part) const
{
   std::string out = _text;
   out.replace(_lines[index].start + from, length, part);
   return out;
}

}  // namespace nZqDescCheck
