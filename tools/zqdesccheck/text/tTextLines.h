// A description file's text as lines, the way the INI reader counts them (a
// CR, an LF, a CR LF or LF CR pair, or a NUL ends a line), each with the
// bytes that end it, so that one line can be edited and every other byte of
// the file stays as it was. Each line is also classified by the reader's own
// rule (iniScanLine): a section header, an entry (key and value, the quotes
// of a quoted value), or a line it ignores. Pure logic.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "pxidrivertools/inifile/tIniDocument.h"

namespace nZqDescCheck {

class tTextLines
{
public:
   enum tKind
   {
      kIgnored,  // empty, a comment, or an odd line
      kHeader,
      kEntry,
   };

   struct tLine
   {
      size_t start = 0;    // offset of the line's first byte in the text
      size_t length = 0;   // bytes before its line end
      size_t endLength = 0;  // 0 (the last line), 1 or 2
      tKind kind = kIgnored;
      // kHeader: the name; kEntry: the key. Offsets into the line.
      size_t nameFrom = 0, nameLength = 0;
      // kEntry: the value as the reader keeps it (inside its quotes).
      size_t valueFrom = 0, valueLength = 0;
      bool quoted = false;
   };

   // `flags`: the reader's kIniParse... flags (a description's by default).
   explicit tTextLines(const std::string& text, uint32_t flags = nZqPxiDriverTools_1_0::kIniDefaultParseFlags);

   const std::string& text() const { return _text; }
   size_t count() const { return _lines.size(); }
   const tLine& line(size_t index) const { return _lines[index]; }
   std::string content(size_t index) const;
   std::string name(size_t index) const;
   std::string value(size_t index) const;

   // The section each line belongs to (the last header's name above it;
   // empty before the first header).
   std::string sectionOf(size_t index) const;

   // The text with a line's content (its line end kept) replaced.
   std::string withLine(size_t index, const std::string& content) const;
   // The text with [from, from + length) of the line's content replaced.
   std::string withPart(size_t index, size_t from, size_t length, const std::string& part) const;

private:
   void classify(tLine& line) const;

   std::string _text;
   uint32_t _flags;
   std::vector<tLine> _lines;
   std::vector<size_t> _sectionLine;  // per line: the index of the header above + 1 (0: none)
};

}  // namespace nZqDescCheck
