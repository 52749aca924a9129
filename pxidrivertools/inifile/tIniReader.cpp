// INI text reader: line scanning, line classification, merging of repeated
// sections and keys, and the joining of continued values.
#include "pxidrivertools/inifile/tIniReader.h"

#include "pxidrivertools/inifile/tIniText.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nZqPxiDriverTools_1_0 {

namespace {

// Sections up to this many keys are gone through to fill the key filter when
// a repeated header makes them current again.
const uint32_t kFilteredKeys = 32;

inline bool isLineEnd(char c) { return c == '\n' || c == '\r' || c == 0; }

// First CR, LF or NUL in [p, end), or end.
inline const char* findLineEnd(const char* p, const char* end) {
#if defined(__SSE2__)
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i nul = _mm_setzero_si128();
  while (end - p >= 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf)),
                                     _mm_cmpeq_epi8(block, nul));
    const int mask = _mm_movemask_epi8(hit);
    if (mask) return p + __builtin_ctz(static_cast<unsigned>(mask));
    p += 16;
  }
#else
  while (end - p >= 8) {
    uint64_t x;
    std::memcpy(&x, p, 8);
    // Some byte below 14 (CR, LF and NUL are): look closer.
    if ((x - 0x0E0E0E0E0E0E0E0Eull) & ~x & 0x8080808080808080ull) {
      for (int i = 0; i < 8; ++i)
        if (isLineEnd(p[i])) return p + i;
    }
    p += 8;
  }
#endif
  while (p < end && !isLineEnd(*p)) ++p;
  return p;
}

}  // namespace

// ---------------------------------------------------------------------------

int32_t iniCheckByteOrderMark(const void* data, size_t size, size_t* skip) {
  const unsigned char* b = static_cast<const unsigned char*>(data);
  if (skip) *skip = 0;
  if (size >= 4 && ((b[0] == 0xFF && b[1] == 0xFE && b[2] == 0 && b[3] == 0) ||
                    (b[0] == 0 && b[1] == 0 && b[2] == 0xFE && b[3] == 0xFF)))
    return kIniErrUnicodeFile;
  if (size >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF) {
    if (skip) *skip = 3;
    return 0;
  }
  if (size >= 2 && ((b[0] == 0xFF && b[1] == 0xFE) || (b[0] == 0xFE && b[1] == 0xFF)))
    return kIniErrUnicodeFile;
  return 0;
}

tIniReader::tIniReader(tIniDocument* document) : document_(document) {}

tIniReader::~tIniReader() { std::free(carry_); }

bool tIniReader::carry(const char* data, size_t size) {
  if (carrySize_ + size > carryCapacity_) {
    size_t capacity = carryCapacity_ ? carryCapacity_ : 256;
    while (capacity < carrySize_ + size) {
      if (capacity > (SIZE_MAX >> 1)) return false;
      capacity *= 2;
    }
    char* grown = static_cast<char*>(iniRealloc(carry_, capacity));
    if (!grown) return false;
    carry_ = grown;
    carryCapacity_ = capacity;
  }
  if (size) std::memcpy(carry_ + carrySize_, data, size);
  carrySize_ += size;
  return true;
}

int32_t tIniReader::feed(const char* data, size_t size) {
  if (status_ < 0) return status_;
  const char* p = data;
  const char* const end = data + size;
  if (pendingEnd_ && p < end) {
    // The other half of a CR LF or LF CR pair split by the block boundary.
    if ((pendingEnd_ == '\r' && *p == '\n') || (pendingEnd_ == '\n' && *p == '\r')) ++p;
    pendingEnd_ = 0;
  }
  while (p < end && status_ >= 0) {
    const char* lineEnd = findLineEnd(p, end);
    if (lineEnd == end) {
      // The line goes on in the next block.
      if (!carry(p, static_cast<size_t>(end - p))) status_ = kIniErrNoMemory;
      break;
    }
    if (carrySize_ != 0) {
      if (!carry(p, static_cast<size_t>(lineEnd - p))) {
        status_ = kIniErrNoMemory;
        break;
      }
      processLine(carry_, carrySize_);
      carrySize_ = 0;
    } else {
      processLine(p, static_cast<size_t>(lineEnd - p));
    }
    ++lineNumber_;
    const char c = *lineEnd;
    p = lineEnd + 1;
    if (c != 0) {
      if (p < end) {
        if ((c == '\r' && *p == '\n') || (c == '\n' && *p == '\r')) ++p;
      } else {
        pendingEnd_ = c;
      }
    }
  }
  return status_;
}

int32_t tIniReader::finish() {
  if (status_ < 0) return status_;
  if (carrySize_ != 0) {
    processLine(carry_, carrySize_);
    carrySize_ = 0;
  }
  if (status_ < 0) return status_;
  status_ = iniJoinContinuedValues(document_);
  return status_;
}

void tIniReader::processLine(const char* line, size_t length) {
  const char* p = line;
  const char* const end = line + length;
  while (p < end && iniIsSpace(*p)) ++p;
  if (p == end) return;  // empty line
  const char first = *p;
  if (first == ';') return;  // comment
  if (first == '[') {
    const char* close =
        static_cast<const char*>(std::memchr(p + 1, ']', static_cast<size_t>(end - p - 1)));
    if (!close) return;  // odd line
    const char* name = p + 1;
    size_t nameLength = static_cast<size_t>(close - name);
    iniTrim(&name, &nameLength);
    if (nameLength) header(name, nameLength);
    return;
  }
  const uint32_t flags = document_->parseFlags;
  const char* sep;
  size_t sepLength = 1;
  if (flags & kIniParseColonAndNull) {
    sep = p;
    while (sep < end && *sep != '=' && *sep != ':') ++sep;
    if (sep == end) return;
    if (*sep == ':' && sep + 1 < end && sep[1] == '=') sepLength = 2;
  } else {
    sep = static_cast<const char*>(std::memchr(p, '=', static_cast<size_t>(end - p)));
    if (!sep) return;
  }
  const char* keyEnd = sep;
  while (keyEnd > p && iniIsSpace(keyEnd[-1])) --keyEnd;
  if (keyEnd == p) return;  // empty key
  const char* value = sep + sepLength;
  size_t valueLength = static_cast<size_t>(end - value);
  iniTrim(&value, &valueLength);
  if (valueLength == 0 && !(flags & kIniParseKeepEmpty)) return;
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
  entry(p, static_cast<size_t>(keyEnd - p), value, valueLength, quote);
}

// Taken from letters as upper case, so that names equal under either rule
// fall on the same bit.
uint32_t tIniReader::keyBit(const char* key, size_t length) {
  const uint32_t first = iniUpper(static_cast<unsigned char>(key[0]));
  const uint32_t middle = iniUpper(static_cast<unsigned char>(key[length / 2]));
  const uint32_t last = iniUpper(static_cast<unsigned char>(key[length - 1]));
  const uint32_t mixed = (static_cast<uint32_t>(length) * 0x9E3779B1u) ^ (first << 16) ^
                         (middle << 8) ^ last;
  return (mixed * 0x85EBCA77u) >> 24;  // 0 .. 255
}

// Filled from the keys the section holds; a large section (which has a hash
// index of its keys) sets every bit rather than being gone through.
void tIniReader::resetKeyFilter(const tIniSection* section) {
  const uint64_t fill = section && section->entries.size() > kFilteredKeys ? ~uint64_t(0) : 0;
  for (uint64_t& word : keyFilter_) word = fill;
  if (!section || fill) return;
  for (const tIniEntry* e : section->entries) {
    const uint32_t bit = keyBit(e->key, e->keyLength);
    keyFilter_[bit >> 6] |= uint64_t(1) << (bit & 63);
  }
}

void tIniReader::header(const char* name, size_t length) {
  if (document_->mergeDuplicates) {
    if (tIniSection* found = iniFindSectionExact(document_, name, length)) {
      found->headerLine = lineNumber_;
      current_ = found;
      resetKeyFilter(found);
      return;
    }
    appendSection(name, length, lineNumber_, true);
    return;
  }
  appendSection(name, length, lineNumber_);
}

void tIniReader::appendSection(const char* name, size_t length, int32_t headerLine,
                               bool nameIsNew) {
  tIniSection* section = iniNewSection(name, length, headerLine, document_);
  if (!section || !document_->sections.push(section)) {
    iniFreeSection(section);
    status_ = kIniErrNoMemory;
    return;
  }
  iniIndexAddedSection(document_, section, nameIsNew);
  current_ = section;
  resetKeyFilter(nullptr);
}

void tIniReader::entry(const char* key, size_t keyLength, const char* value, size_t valueLength,
                       uint32_t quote) {
  if (!current_) {
    if (!(document_->parseFlags & kIniParseColonAndNull)) return;
    // Entries before the first header: the section "(null)", which has no header line.
    appendSection(kIniNullSectionName, std::strlen(kIniNullSectionName), 0);
    if (!current_) return;
  }
  tIniSection* section = current_;
  const uint32_t bit = keyBit(key, keyLength);
  uint64_t& word = keyFilter_[bit >> 6];
  const uint64_t mask = uint64_t(1) << (bit & 63);
  if (document_->mergeDuplicates && (word & mask)) {
    if (tIniEntry* existing = iniFindKeyExact(section, document_->caseSensitive, key, keyLength)) {
      if (!iniReplaceValue(existing, value, valueLength, quote)) status_ = kIniErrNoMemory;
      return;
    }
  }
  tIniEntry* made = iniNewEntry(key, keyLength, value, valueLength, quote, document_);
  if (!made || !section->entries.push(made)) {
    iniFreeEntry(made);
    status_ = kIniErrNoMemory;
    return;
  }
  word |= mask;
  if (made->continuation) section->hasContinued = true;
  iniIndexAddedEntry(section, made);
}

// ---------------------------------------------------------------------------

namespace {

// Bytes an entry made by the reader takes in the arena, as long as its value
// was not shortened in place (then the next entry does not lie at this size,
// and the run is joined into a new entry).
inline size_t arenaSize(const tIniEntry* e) {
  return (sizeof(tIniEntry) + e->keyLength + 1 + e->valueLength + 1 + 7) & ~size_t(7);
}

// Joins a run whose entries lie one after the other in the arena (they were
// read from consecutive lines) into the first one, in the space they take
// together: no new memory. false when the run is not laid out so.
bool joinInPlace(tIniEntry** run, uint32_t count, size_t baseLength, size_t total) {
  for (uint32_t i = 0; i < count; ++i) {
    const tIniEntry* e = run[i];
    if (!e->inArena || e->valueSeparate || e->key != reinterpret_cast<const char*>(e + 1))
      return false;
    if (i + 1 < count &&
        reinterpret_cast<const char*>(run[i + 1]) != reinterpret_cast<const char*>(e) + arenaSize(e))
      return false;
  }
  tIniEntry* first = run[0];
  // The base key stays where the first key is; the values move down, each to
  // an address below its own, in order, so nothing is overwritten before it
  // is moved (a piece's own header lies beyond what has been written so far).
  char* out = first->key + baseLength + 1;
  char* const value = out;
  for (uint32_t i = 0; i < count; ++i) {
    const tIniEntry* e = run[i];
    const char* piece = e->value;
    const size_t length = e->valueLength;
    std::memmove(out, piece, length);
    out += length;
  }
  *out = 0;
  first->key[baseLength] = 0;
  first->keyLength = static_cast<uint32_t>(baseLength);
  first->value = value;
  first->valueLength = static_cast<uint32_t>(total);
  size_t ignored = 0;
  const int64_t number = iniContinuationNumber(first->key, baseLength, &ignored);
  first->continuation = number < 0 ? 0 : number == 1 ? 1 : 2;
  return true;
}

}  // namespace

int32_t iniJoinContinuedValues(tIniDocument* document) {
  if (!document) return 0;
  for (tIniSection* section : document->sections) {
    if (!section->hasContinued) continue;
    section->hasContinued = false;
    iniDropKeyIndex(section);  // keys change
    tIniList<tIniEntry*>& entries = section->entries;
    uint32_t write = 0;
    uint32_t read = 0;
    const uint32_t count = entries.size();
    while (read < count) {
      tIniEntry* first = entries[read];
      size_t baseLength = 0;
      if (first->continuation != 1) {
        if (first->continuation) section->hasContinued = true;  // still there after joining
        entries[write++] = entries[read++];
        continue;
      }
      if (iniContinuationNumber(first->key, first->keyLength, &baseLength) != 1) {
        entries[write++] = entries[read++];
        continue;
      }
      // The run: this entry and the following ones of the same form, numbered other than 1.
      uint32_t runEnd = read + 1;
      size_t total = first->valueLength;
      while (runEnd < count && entries[runEnd]->continuation == 2) {
        total += entries[runEnd]->valueLength;
        ++runEnd;
      }
      const char* base = first->key;
      iniTrim(&base, &baseLength);
      if (total <= 0xFFFFFFF0u && joinInPlace(entries.items + read, runEnd - read, baseLength, total)) {
        entries[write++] = first;
        read = runEnd;
        continue;
      }
      tIniEntry* joined = total > 0xFFFFFFF0u ? nullptr
                          : iniNewEntry(base, baseLength, nullptr, total, first->quote, document);
      if (joined) {
        size_t at = 0;
        for (uint32_t i = read; i < runEnd; ++i) {
          std::memcpy(joined->value + at, entries[i]->value, entries[i]->valueLength);
          at += entries[i]->valueLength;
        }
      }
      if (!joined) {
        // Keep the section whole: move the rest down and stop.
        while (read < count) entries[write++] = entries[read++];
        entries.count = write;
        return kIniErrNoMemory;
      }
      for (uint32_t i = read; i < runEnd; ++i) iniFreeEntry(entries[i]);
      entries[write++] = joined;
      read = runEnd;
    }
    entries.count = write;
  }
  return 0;
}

int32_t iniParseText(tIniDocument* document, const char* text, size_t size) {
  if (!document) return kIniErrNoFile;
  size_t skip = 0;
  const int32_t mark = iniCheckByteOrderMark(text, size, &skip);
  if (mark < 0) return mark;
  iniRemoveAllSections(document);
  tIniReader reader(document);
  const int32_t fed = reader.feed(text + skip, size - skip);
  if (fed < 0) return fed;
  return reader.finish();
}

}  // namespace nZqPxiDriverTools_1_0
