#include "tools/zqdesccheck/text/tTextLines.h"

#include "pxidrivertools/inifile/tIniLine.h"

namespace nZqDescCheck {

tTextLines::tTextLines(const std::string& text, uint32_t flags) : _text(text), _flags(flags)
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

void tTextLines::classify(tLine& line) const
{
   const char* const base = _text.data() + line.start;
   nZqPxiDriverTools_1_0::tIniLineScan scan;
   switch (nZqPxiDriverTools_1_0::iniScanLine(base, line.length, _flags, &scan))
   {
   case nZqPxiDriverTools_1_0::kIniLineHeader:
      line.kind = kHeader;
      break;
   case nZqPxiDriverTools_1_0::kIniLineEntry:
      line.kind = kEntry;
      line.valueFrom = static_cast<size_t>(scan.value - base);
      line.valueLength = scan.valueLength;
      line.quoted = scan.quote != 0;
      break;
   case nZqPxiDriverTools_1_0::kIniLineNothing:
      return;
   }
   line.nameFrom = static_cast<size_t>(scan.name - base);
   line.nameLength = scan.nameLength;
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
