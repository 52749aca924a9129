// What the INI reader makes of one line of text: a section header, an entry
// (key, value and the quote taken off it) or nothing (an empty line, a
// comment, an odd line, an empty key, an empty value unless kept). The
// reader's own rule, in one place for the reader and for tools that must
// see a file's lines as the reader does. Pure logic.
#pragma once

#include "pxidrivertools/inifile/tIniText.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nZqPxiDriverTools_1_0 {

enum tIniLineKind { kIniLineNothing, kIniLineHeader, kIniLineEntry };

struct tIniLineScan {
  const char* name = nullptr;  // the header's name or the entry's key, inside the line
  size_t nameLength = 0;
  const char* value = nullptr;  // the entry's value inside its quotes
  size_t valueLength = 0;
  uint32_t quote = 0;  // '"' or '\'' when one pair was taken off, else 0
};

// [line, line + length) without its line end, read under `flags` (kIniParse...).
inline tIniLineKind iniScanLine(const char* line, size_t length, uint32_t flags, tIniLineScan* out) {
  const char* p = line;
  const char* const end = line + length;
  while (p < end && iniIsSpace(*p)) ++p;
  if (p == end) return kIniLineNothing;  // empty line
  const char first = *p;
  if (first == ';') return kIniLineNothing;  // comment
  if (first == '[') {
    const char* close =
        static_cast<const char*>(std::memchr(p + 1, ']', static_cast<size_t>(end - p - 1)));
    if (!close) return kIniLineNothing;  // odd line
    out->name = p + 1;
    out->nameLength = static_cast<size_t>(close - out->name);
    iniTrim(&out->name, &out->nameLength);
    return out->nameLength ? kIniLineHeader : kIniLineNothing;
  }
  const char* sep;
  size_t sepLength = 1;
  if (flags & kIniParseColonAndNull) {
    sep = p;
    while (sep < end && *sep != '=' && *sep != ':') ++sep;
    if (sep == end) return kIniLineNothing;
    if (*sep == ':' && sep + 1 < end && sep[1] == '=') sepLength = 2;
  } else {
    sep = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (!sep) return kIniLineNothing;
  }
  const char* keyEnd = sep;
  while (keyEnd > p && iniIsSpace(keyEnd[-1])) --keyEnd;
  if (keyEnd == p) return kIniLineNothing;  // empty key
  const char* value = sep + sepLength;
  size_t valueLength = static_cast<size_t>(end - value);
  iniTrim(&value, &valueLength);
  if (valueLength == 0 && !(flags & kIniParseKeepEmpty)) return kIniLineNothing;
  uint32_t quote = 0;
  if (valueLength >= 2) {
    const char a = value[0];
    const char z = value[valueLength - 1];
    if ((flags & kIniParseDoubleQuote) && a == '"' && z == '"') {
      quote = '"';
    } else if ((flags & kIniParseSingleQuote) && a == '\'' && z == '\'') {
      quote = '\'';
    }
    if (quote) {
      ++value;
      valueLength -= 2;
    }
  }
  out->name = p;
  out->nameLength = static_cast<size_t>(keyEnd - p);
  out->value = value;
  out->valueLength = valueLength;
  out->quote = quote;
  return kIniLineEntry;
}

}  // namespace nZqPxiDriverTools_1_0
