// Internal helpers of the INI engine shared by the document, the reader and
// the writer: character classes, trimming, name comparison and the storage of
// entries and sections. Not for users of the engine.
#pragma once

#include "pxidrivertools/inifile/tIniDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nZqPxiDriverTools_1_0 {

inline bool iniIsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

inline unsigned char iniUpper(unsigned char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// Narrows [*text, *text + *length) to its part without outer white space.
inline void iniTrim(const char** text, size_t* length) {
  const char* begin = *text;
  const char* end = begin + *length;
  while (begin < end && iniIsSpace(*begin)) ++begin;
  while (end > begin && iniIsSpace(end[-1])) --end;
  *text = begin;
  *length = static_cast<size_t>(end - begin);
}

// Equality of a stored (trimmed) name with a trimmed name under the rule.
inline bool iniSameName(const char* a, size_t aLength, const char* b, size_t bLength,
                        uint32_t caseSensitive) {
  if (aLength != bLength) return false;
  if (caseSensitive) return std::memcmp(a, b, aLength) == 0;
  for (size_t i = 0; i < aLength; ++i) {
    if (a[i] != b[i] &&
        iniUpper(static_cast<unsigned char>(a[i])) != iniUpper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Storage (tIniDocument.cpp).
tIniEntry* iniNewEntry(const char* key, size_t keyLength, const char* value, size_t valueLength,
                       uint32_t quote);
bool iniReplaceValue(tIniEntry* entry, const char* value, size_t valueLength, uint32_t quote);
void iniFreeEntry(tIniEntry* entry);
tIniSection* iniNewSection(const char* name, size_t nameLength, int32_t headerLine);
void iniFreeSection(tIniSection* section);

// Lookups with a trimmed name of known length; they do not touch currentSection.
tIniSection* iniFindSectionExact(tIniDocument* document, const char* name, size_t length);
tIniEntry* iniFindKeyExact(tIniSection* section, uint32_t caseSensitive, const char* key,
                           size_t length);

}  // namespace nZqPxiDriverTools_1_0
