// INI text reader: line scanning, line classification, merging of repeated
// sections and keys, and the joining of continued values.
#include "pxidrivertools/inifile/tIniReader.h"

#include "pxidrivertools/inifile/tIniLine.h"
#include "pxidrivertools/inifile/tIniNameIndex.h"
#include "pxidrivertools/inifile/tIniText.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace nZqPxiDriverTools_1_0 {

namespace {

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

tIniReader::tIniReader(tIniDocument* document) : document_(document) {
  pieces_.arena = nullptr;  // of this stand-in document only its arena is used
}

tIniReader::~tIniReader() {
  std::free(carry_);
  std::free(spare_);
  iniArenaHandOver(document_, &pieces_);
}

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
  closeSection();
  // The list of sections at its size (it grew by doubling).
  tIniList<tIniSection*>& sections = document_->sections;
  if (sections.capacity > sections.count + sections.count / 16 + 4) {
    void* fitted = iniRealloc(sections.items, size_t(sections.count ? sections.count : 1) * sizeof(tIniSection*));
    if (fitted) {
      sections.items = static_cast<tIniSection**>(fitted);
      sections.capacity = sections.count ? sections.count : 1;
    }
  }
  // Only sections with pieces are looked at; most texts have none.
  if (status_ >= 0 && piecesRead_) status_ = iniJoinContinuedValues(document_, pieces_.arena != nullptr);
  if (status_ >= 0) iniArenaRelease(&pieces_);  // nothing of the document lies there any longer
  return status_;
}

// The current section ends: its list is carved from the arena at its size.
void tIniReader::closeSection() {
  tIniSection* section = current_;
  if (!section || status_ < 0 || !currentIsNew_) return;
  currentIsNew_ = false;
  settleList(section);
}

// A new section's list grows in the reader's spare array; when the section
// first ends, the list is carved from the arena at its size (with its head)
// and the array is the spare again. Short of memory, the list keeps it.
void tIniReader::lendSpare(tIniSection* section) {
  if (!spare_) return;
  spare_->keyIndex = nullptr;
  spare_->flags = kIniOwnArray;
  spare_->capacity = spareCapacity_;
  section->entries.items = iniItemsAfter(spare_);
  spare_ = nullptr;
  spareCapacity_ = 0;
}

// Only once: a section made current again by a later header copies its
// carved list into one of its own when it grows, and keeps that list, which
// grows geometrically from then on. Carving it again at each end would copy
// the whole list at every return to the section.
void tIniReader::settleList(tIniSection* section) {
  tIniEntries& list = section->entries;
  tIniEntriesHead* held = iniHeadOf(list);
  if (!held || !(held->flags & kIniOwnArray)) return;  // none, or carved already
  const uint32_t heldCapacity = held->capacity;
  if (list.count) {
    char* ignored = nullptr;
    void* block = iniArenaAlloc(document_, sizeof(tIniEntriesHead) + list.count * sizeof(tIniEntry*), 0, &ignored);
    if (!block) return;  // it stays a list of its own
    tIniEntriesHead* carved = static_cast<tIniEntriesHead*>(block);
    carved->keyIndex = held->keyIndex;
    carved->flags = held->flags & ~kIniOwnArray;
    carved->capacity = list.count;
    std::memcpy(static_cast<void*>(iniItemsAfter(carved)), static_cast<const void*>(list.items),
                list.count * sizeof(tIniEntry*));
    list.items = iniItemsAfter(carved);
  } else {
    list.items = nullptr;  // nothing was added: no head (no index, no pieces)
  }
  if (spare_ && spareCapacity_ >= heldCapacity) {
    std::free(held);
    return;
  }
  std::free(spare_);
  spare_ = held;
  spareCapacity_ = heldCapacity;
}

void tIniReader::processLine(const char* line, size_t length) {
  tIniLineScan scan;
  switch (iniScanLine(line, length, document_->parseFlags, &scan)) {
    case kIniLineHeader:
      header(scan.name, scan.nameLength);
      break;
    case kIniLineEntry:
      entry(scan.name, scan.nameLength, scan.value, scan.valueLength, scan.quote);
      break;
    case kIniLineNothing:
      break;
  }
}

void tIniReader::fillKeyFilter(const tIniSection* section) {
  for (uint64_t& word : keyFilter_) word = 0;
  const uint32_t cs = document_->caseSensitive != 0;
  for (const tIniEntry* e : section->entries) addToKeyFilter(filterHashOf(cs, e->key, e->keyLength, 0));
  filterFilled_ = true;
}

// A key ending in " Line" and digits (the word in any letters) has the form
// of a piece: its filter bits come from the hash of what stands before the
// word and from the number, and pieces of one value follow each other, so
// the hash of that part is taken once a run. Keys equal by the section's rule
// are both of that form or both not, with the same part and the same digits:
// they get the same bits. Any other key: its own hash (`hash`, when taken),
// which *own says.
uint64_t tIniReader::filterHashOf(uint32_t cs, const char* key, size_t length, uint64_t hash,
                                  bool* own) {
  if (own) *own = false;
  size_t digits = length;
  while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9') --digits;
  if (digits == length || digits < 5 || key[digits - 5] != ' ' ||
      (key[digits - 4] | 0x20) != 'l' || (key[digits - 3] | 0x20) != 'i' ||
      (key[digits - 2] | 0x20) != 'n' || (key[digits - 1] | 0x20) != 'e') {
    if (own) *own = true;
    return hash ? hash : tIniNameIndex::hashUnder(cs, key, length);
  }
  const size_t baseLength = digits - 5;
  if (!baseHashTaken_ || baseLength != baseLength_ || std::memcmp(key, base_, baseLength) != 0) {
    baseHash_ = tIniNameIndex::hashUnder(cs, key, baseLength);
    baseHashTaken_ = baseLength <= sizeof base_;
    if (baseHashTaken_) {
      std::memcpy(base_, key, baseLength);
      baseLength_ = baseLength;
    }
  }
  uint64_t number = 0;
  for (size_t i = digits; i < length; ++i) number = number * 10 + uint64_t(key[i] - '0');
  uint64_t h = baseHash_ ^ (number * 0x9E3779B97F4A7C15ull);
  h ^= h >> 32;
  h *= 0xD6E8FEB86659FD93ull;
  return h ^ (h >> 32);
}

void tIniReader::addToKeyFilter(uint64_t hash) {
  keyFilter_[(hash >> 6) & (kKeyFilterWords - 1)] |= uint64_t(1) << (hash & 63);
  keyFilter_[(hash >> 16) & (kKeyFilterWords - 1)] |= uint64_t(1) << ((hash >> 10) & 63);
}

bool tIniReader::mayHoldKey(uint64_t hash) const {
  return (keyFilter_[(hash >> 6) & (kKeyFilterWords - 1)] & (uint64_t(1) << (hash & 63))) &&
         (keyFilter_[(hash >> 16) & (kKeyFilterWords - 1)] & (uint64_t(1) << ((hash >> 10) & 63)));
}

void tIniReader::header(const char* name, size_t length) {
  if (document_->mergeDuplicates) {
    uint64_t hash = 0;
    if (tIniSection* found = iniFindSectionExact(document_, name, length, &hash)) {
      if (found != current_) {
        closeSection();
        if (status_ < 0) return;
      }
      found->headerLine = headerLine();
      if (found != current_) {
        currentIsNew_ = false;  // it ended before: its list is settled
        filterFilled_ = false;
      }
      current_ = found;
      return;
    }
    appendSection(name, length, headerLine(), hash);
    return;
  }
  appendSection(name, length, headerLine());
}

void tIniReader::appendSection(const char* name, size_t length, int32_t headerLine,
                               uint64_t nameHash) {
  closeSection();
  if (status_ < 0) return;
  tIniSection* section = iniNewSection(name, length, headerLine, document_);
  if (!section || !document_->sections.push(section)) {
    iniFreeSection(section);
    status_ = kIniErrNoMemory;
    return;
  }
  iniIndexAddedSection(document_, section, nameHash);
  current_ = section;
  currentIsNew_ = true;
  filterFilled_ = false;
  lendSpare(section);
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
  // A repeated key is looked for: in order in a small section; in a large
  // one through its index, unless the filter of a new section says the key
  // is not there (the hash serves the filter, the lookup and the add).
  const uint32_t cs = document_->caseSensitive != 0;
  uint64_t hash = 0;
  uint64_t filterHash = 0;
  if (document_->mergeDuplicates) {
    bool search = true;
    if (currentIsNew_ && section->entries.size() >= kIniIndexedKeys && !iniKeyIndexOf(section)) {
      if (!filterFilled_) fillKeyFilter(section);
      bool own = false;
      filterHash = filterHashOf(cs, key, keyLength, 0, &own);
      if (own) hash = filterHash;  // the lookup and the add take it too
      search = mayHoldKey(filterHash);
    }
    if (search) {
      if (tIniEntry* existing = iniFindKeyExact(section, cs, key, keyLength, hash, &hash)) {
        if (!iniReplaceValue(existing, value, valueLength, quote)) status_ = kIniErrNoMemory;
        return;
      }
    }
  }
  // A key of the form "base LineNNNN" (a piece of a continued value) is
  // made in the pieces' arena.
  size_t baseLength = 0;
  const bool piece = iniContinuationNumber(key, keyLength, &baseLength) >= 0;
  tIniEntry* made = iniNewEntry(key, keyLength, value, valueLength, quote, piece ? &pieces_ : document_);
  if (!made || !iniPushEntry(section->entries, made)) {
    iniFreeEntry(made);
    status_ = kIniErrNoMemory;
    return;
  }
  if (filterFilled_) {
    if (filterHash || hash)
      addToKeyFilter(filterHash ? filterHash : filterHashOf(cs, key, keyLength, hash));
    else
      filterFilled_ = false;  // filled again from the keys when next needed
  }
  if (piece) {
    iniNotePiece(section);
    piecesRead_ = true;
  }
  // With merging, the key was found to be new (by the filter or a search).
  iniIndexAddedEntry(section, made, document_->mergeDuplicates ? int32_t(cs) : -1, hash);
}

// ---------------------------------------------------------------------------

namespace {

// The number of a piece's key ("base LineNNNN"), or -1 for a key of another form.
inline int64_t pieceNumber(const tIniEntry* e, size_t* baseLength) {
  return iniContinuationNumber(e->key, e->keyLength, baseLength);
}

}  // namespace

int32_t iniJoinSection(tIniDocument* document, tIniSection* section, bool adopt) {
  tIniEntries& entries = section->entries;
  const uint32_t count = entries.size();
  if (!iniHoldsPieces(section) || count == 0) return 0;
  const uint32_t last = count - 1;
  uint32_t write = 0;
  uint32_t read = 0;
  iniClearPieces(section);  // none, until one is seen below
  iniDropKeyIndex(section);  // keys change
  while (read <= last) {
    tIniEntry* first = entries[read];
    size_t baseLength = 0;
    const int64_t number = pieceNumber(first, &baseLength);
    if (number != 1) {
      if (number >= 0) {
        iniNotePiece(section);  // still there after joining
        if (adopt) {
          const tIniEntry* held = entries[read];
          tIniEntry* kept = iniNewEntry(held->key, held->keyLength, held->value, std::strlen(held->value),
                                        held->quote, document);
          if (!kept) break;  // the rest is kept below
          iniFreeEntry(entries[read]);
          entries[read] = kept;
        }
      }
      entries[write++] = entries[read++];
      continue;
    }
    // The run: this entry and the following ones of the same form, numbered other than 1.
    uint32_t runEnd = read + 1;
    for (; runEnd <= last; ++runEnd) {
      size_t ignored = 0;
      const int64_t next = pieceNumber(entries[runEnd], &ignored);
      if (next < 0 || next == 1) break;
    }
    size_t total = 0;
    // The lengths of the first pieces, measured once.
    enum : uint32_t { kMeasured = 32 };
    size_t lengths[kMeasured];
    for (uint32_t i = read; i < runEnd; ++i) {
      const size_t length = std::strlen(entries[i]->value);
      if (i - read < kMeasured) lengths[i - read] = length;
      total += length;
    }
    const char* base = first->key;
    iniTrim(&base, &baseLength);
    // The joined value is made once, in the document's arena.
    tIniEntry* joined = total > 0xFFFFFFF0u ? nullptr
                        : iniNewEntry(base, baseLength, nullptr, total, first->quote, document);
    if (!joined) break;  // the rest is kept below
    size_t at = 0;
    for (uint32_t i = read; i < runEnd; ++i) {
      const size_t length = i - read < kMeasured ? lengths[i - read] : std::strlen(entries[i]->value);
      std::memcpy(joined->value + at, entries[i]->value, length);
      at += length;
      iniFreeEntry(entries[i]);
    }
    entries[write++] = joined;
    read = runEnd;
  }
  if (read < count) {
    // Short of memory: keep the section whole (move the rest down) and stop.
    while (read < count) entries[write++] = entries[read++];
    entries.count = write;
    iniNotePiece(section);  // pieces may be left
    return kIniErrNoMemory;
  }
  entries.count = write;
  return 0;
}

int32_t iniJoinContinuedValues(tIniDocument* document, bool adopt) {
  if (!document) return 0;
  for (tIniSection* section : document->sections) {
    const int32_t joined = iniJoinSection(document, section, adopt);
    if (joined < 0) return joined;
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
  reader.expectBytes(size - skip);
  const int32_t fed = reader.feed(text + skip, size - skip);
  return fed < 0 ? fed : reader.finish();
}

}  // namespace nZqPxiDriverTools_1_0
