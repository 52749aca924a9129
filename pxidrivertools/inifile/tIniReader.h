// INI text reader: turns the bytes of an INI file into the sections and
// entries of a tIniDocument. Pure logic; the file layer feeds it blocks.
//
// Lines end at CR, LF or NUL (a CR LF or LF CR pair is one line end) and may
// be of any length. Complete lines inside a block are scanned in place; only a
// line that spans blocks is copied.
#pragma once

#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniNameIndex.h"
#include "pxidrivertools/inifile/tIniText.h"

#include <cstddef>
#include <cstdint>

namespace nZqPxiDriverTools_1_0 {

// Looks at the first bytes of a file: UTF-32 and UTF-16 byte-order marks give
// kIniErrUnicodeFile; a UTF-8 mark sets *skip to 3 (else 0). Returns 0 otherwise.
int32_t iniCheckByteOrderMark(const void* data, size_t size, size_t* skip);

// Joins continued values ("key Line0001", "key Line0002", ...) in every section
// into one entry under "key". 0, or kIniErrNoMemory.
int32_t iniJoinContinuedValues(tIniDocument* document);
// The same for one section.
int32_t iniJoinSection(tIniDocument* document, tIniSection* section);

// A reader that joins continued values while reading gives this when a later
// line could change a value it joined (the key of one of its pieces again, its
// joined key while the section is current, a header that makes an ended
// section with such values current again): the text must be read again from
// its start by a reader that joins at the end. The engine's entry points
// never return it.
enum : int32_t { kIniReadAgainWholeSections = -100001 };

// Whole text at once: byte-order mark check, empty the document, read every
// line, join continued values. 0 on success, else a negative code.
int32_t iniParseText(tIniDocument* document, const char* text, size_t size);

class tIniReader {
 public:
  // The document should be empty (iniRemoveAllSections); its flags apply.
  // joinEachSection: join continued values while reading, each piece
  // appended to its value as it is read, rather than all at the end; the
  // result is the same, except that where a later line could change a value
  // joined so the reading fails with kIniReadAgainWholeSections.
  explicit tIniReader(tIniDocument* document, bool joinEachSection = false);
  ~tIniReader();
  tIniReader(const tIniReader&) = delete;
  tIniReader& operator=(const tIniReader&) = delete;

  // Reads the next block of the text. 0, or the first error (kept: later
  // calls do nothing and return it).
  int32_t feed(const char* data, size_t size);
  // Reads the last line when it has no line end and joins continued values.
  int32_t finish();

 private:
  void processLine(const char* line, size_t length);
  void header(const char* name, size_t length);
  void closeSection();
  void lendSpare(tIniSection* section);
  void settleList(tIniSection* section);
  void endRun();
  void startRun(const char* key, size_t baseLength, uint64_t keyHash, const char* value,
                size_t valueLength, uint32_t quote);
  void extendRun(uint64_t keyHash, const char* value, size_t valueLength);
  bool notePieceKey(uint64_t keyHash);
  // nameHash: not 0 when a search of the document's index has just not found
  // the name (the hash it took).
  void appendSection(const char* name, size_t length, int32_t headerLine, uint64_t nameHash = 0);
  void entry(const char* key, size_t keyLength, const char* value, size_t valueLength,
             uint32_t quote);
  bool carry(const char* data, size_t size);
  // A filter of the keys of the current section (two bits a key): a key with
  // a clear bit is not there, so a new key needs no search for a repeat.
  struct tKeyBits {
    uint32_t word[2];
    uint64_t mask[2];
  };
  static tKeyBits keyBits(const char* key, size_t length);
  void resetKeyFilter(const tIniSection* section);
  void addToKeyFilter(const tKeyBits& bits);
  bool mayHoldKey(const tKeyBits& bits) const;

  tIniDocument* document_;
  const bool joinEachSection_;
  tIniSection* current_ = nullptr;
  // Joining while reading (joinEachSection): the entry the next piece
  // extends (the current section's last entry), the length of its value and
  // the room of the value's own block (0: the value lies in the arena).
  tIniEntry* openRun_ = nullptr;
  size_t runLength_ = 0;
  size_t runCapacity_ = 0;
  // What the reader notes of the current section: values searched in order
  // while they are few, through a hash index of them (HashOf) beyond.
  template <class T, uint64_t (*HashOf)(T)>
  struct tNotes {
    enum : uint32_t { kSearchedInOrder = 8 };
    tIniList<T> items;
    tIniNameIndex* index;

    void init() {
      items.init();
      index = nullptr;
    }
    void clear() {
      items.count = 0;
      tIniNameIndex::destroy(index);
      index = nullptr;
    }
    void release() {
      clear();
      items.release();
    }
    // false (nothing noted) when memory is short.
    bool add(T value) {
      if (!items.push(value)) return false;
      const uint32_t count = items.size();
      if (count <= kSearchedInOrder) return true;
      bool indexed = index != nullptr;
      if (!indexed) {
        index = tIniNameIndex::create(1, count);
        indexed = index != nullptr;
        for (uint32_t i = 0; indexed && i + 1 < count; ++i) indexed = index->add(HashOf(items[i]), i);
      }
      if (indexed && index->add(HashOf(value), count - 1)) return true;
      --items.count;  // taken back; the index is built again at the next one
      tIniNameIndex::destroy(index);
      index = nullptr;
      return false;
    }
    bool holds(T value) const {
      if (index) return index->find(HashOf(value), [&](uint32_t at) { return items[at] == value; }) >= 0;
      for (const T& item : items)
        if (item == value) return true;
      return false;
    }
  };
  static uint64_t itself(uint64_t hash) { return hash; }
  static uint64_t addressHash(tIniEntry* entry) {
    const uint64_t h = reinterpret_cast<uintptr_t>(entry) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 29);
  }
  tNotes<tIniEntry*, addressHash> runs_;  // the current section's joined entries
  tNotes<uint64_t, itself> pieceHashes_;  // and the hashes of their pieces' keys (with merging)
  tIniEntry** spare_ = nullptr;  // an array for the next new section's list (see lendSpare)
  uint32_t spareCapacity_ = 0;
  int32_t status_ = 0;
  int32_t lineNumber_ = 1;
  char pendingEnd_ = 0;      // CR or LF that ended the last block
  char* carry_ = nullptr;    // a line that continues from the previous block, so far
  size_t carrySize_ = 0;     // 0: no line continues (a carried line is never empty)
  size_t carryCapacity_ = 0;
  enum : uint32_t { kKeyFilterWords = 16 };  // 1024 bits
  uint64_t keyFilter_[kKeyFilterWords] = {};
};

}  // namespace nZqPxiDriverTools_1_0
