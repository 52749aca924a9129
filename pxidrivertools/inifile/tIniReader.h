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
// into one entry under "key", made in the document's arena; the pieces'
// entries are freed. 0, or kIniErrNoMemory (the entries not yet joined stay).
// adopt: the entries of pieces' keys lie in an arena of the reader's, not the
// document's: every such entry left as it is is made again in the document's
// arena too.
int32_t iniJoinContinuedValues(tIniDocument* document, bool adopt = false);
// The same for one section.
int32_t iniJoinSection(tIniDocument* document, tIniSection* section, bool adopt = false);

// Whole text at once: byte-order mark check, empty the document, read every
// line, join continued values. 0 on success, else a negative code.
int32_t iniParseText(tIniDocument* document, const char* text, size_t size);

// The one reader of INI text: lines are read into sections and entries as
// they come (repeated sections continue, repeated keys replace, by the
// document's rules), and continued values are joined when the text ends.
// Time and memory grow in proportion to the text whatever its shape: each
// line is looked at once, a name is found through the hash indexes, and a
// section's list of entries is copied at most twice in all (into the arena
// when the section first ends, and out of it when a later header makes it
// current again and it grows).
class tIniReader {
 public:
  // The document should be empty (iniRemoveAllSections); its flags apply.
  explicit tIniReader(tIniDocument* document);
  ~tIniReader();
  tIniReader(const tIniReader&) = delete;
  tIniReader& operator=(const tIniReader&) = delete;

  // Reads the next block of the text. 0, or the first error (kept: later
  // calls do nothing and return it).
  int32_t feed(const char* data, size_t size);
  // Reads the last line when it has no line end and joins continued values.
  int32_t finish();
  // The size of the whole text, when known before the first block: memory
  // is taken to its measure.
  void expectBytes(size_t size) { iniArenaExpect(document_, size); }
  // The number the next line gets (1 at the start). A test seam: texts of
  // billions of lines are read without being made.
  void countLinesFrom(uint64_t line) { lineNumber_ = line; }

 private:
  void processLine(const char* line, size_t length);
  void header(const char* name, size_t length);
  void closeSection();
  void lendSpare(tIniSection* section);
  void settleList(tIniSection* section);
  // nameHash: not 0 when a search of the document's index has just not found
  // the name (the hash it took).
  void appendSection(const char* name, size_t length, int32_t headerLine, uint64_t nameHash = 0);
  // The header line a section keeps: the line number, held at the largest
  // i32 beyond it (a negative line would read as "made by the program").
  int32_t headerLine() const {
    return lineNumber_ > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int32_t>(lineNumber_);
  }
  void entry(const char* key, size_t keyLength, const char* value, size_t valueLength,
             uint32_t quote);
  bool carry(const char* data, size_t size);
  // A filter of the keys of a new section that has grown to kIniIndexedKeys
  // keys and has no key index: a key whose bit is clear is not there, so it
  // needs no search (and the section no index while it is being read). Two
  // bits a key, from the key's hash, which the index takes too (a piece's
  // key: see filterHashOf).
  void fillKeyFilter(const tIniSection* section);
  uint64_t filterHashOf(uint32_t cs, const char* key, size_t length, uint64_t hash, bool* own = nullptr);
  void addToKeyFilter(uint64_t hash);
  bool mayHoldKey(uint64_t hash) const;
  enum : uint32_t { kKeyFilterWords = 64 };  // 4096 bits
  uint64_t keyFilter_[kKeyFilterWords] = {};
  bool filterFilled_ = false;  // the filter holds every key of current_
  // The part before " LineNNNN" of the last piece's key and its hash.
  char base_[96];
  size_t baseLength_ = 0;
  uint64_t baseHash_ = 0;
  bool baseHashTaken_ = false;

  tIniDocument* document_;
  tIniSection* current_ = nullptr;
  bool currentIsNew_ = false;  // current_ was made by a header and has not ended yet
  tIniEntriesHead* spare_ = nullptr;  // an array for the next new section's list (see lendSpare)
  uint32_t spareCapacity_ = 0;
  int32_t status_ = 0;
  uint64_t lineNumber_ = 1;
  bool piecesRead_ = false;  // some key had the form of a continued value's piece
  // Holds in its arena the entries of the pieces' keys until they are joined
  // (or made again in the document's arena): so the document keeps no
  // piece's header and key once its value is joined. A read that stops short
  // hands the arena over to the document, whose lists may still hold pieces.
  tIniDocument pieces_;
  char pendingEnd_ = 0;      // CR or LF that ended the last block
  char* carry_ = nullptr;    // a line that continues from the previous block, so far
  size_t carrySize_ = 0;     // 0: no line continues (a carried line is never empty)
  size_t carryCapacity_ = 0;
};

}  // namespace nZqPxiDriverTools_1_0
