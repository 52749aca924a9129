// INI text reader: turns the bytes of an INI file into the sections and
// entries of a tIniDocument. Pure logic; the file layer feeds it blocks.
//
// Lines end at CR, LF or NUL (a CR LF or LF CR pair is one line end) and may
// be of any length. Complete lines inside a block are scanned in place; only a
// line that spans blocks is copied.
#pragma once

#include "pxidrivertools/inifile/tIniDocument.h"

#include <cstddef>
#include <cstdint>

namespace nZqPxiDriverTools_1_0 {

// Looks at the first bytes of a file: UTF-32 and UTF-16 byte-order marks give
// kIniErrUnicodeFile; a UTF-8 mark sets *skip to 3 (else 0). Returns 0 otherwise.
int32_t iniCheckByteOrderMark(const void* data, size_t size, size_t* skip);

// Joins continued values ("key Line0001", "key Line0002", ...) in every section
// into one entry under "key". 0, or kIniErrNoMemory.
int32_t iniJoinContinuedValues(tIniDocument* document);

// Whole text at once: byte-order mark check, empty the document, read every
// line, join continued values. 0 on success, else a negative code.
int32_t iniParseText(tIniDocument* document, const char* text, size_t size);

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

 private:
  void processLine(const char* line, size_t length);
  void header(const char* name, size_t length);
  // nameIsNew: a search of the document has just not found the name.
  void appendSection(const char* name, size_t length, int32_t headerLine, bool nameIsNew = false);
  void entry(const char* key, size_t keyLength, const char* value, size_t valueLength,
             uint32_t quote);
  bool carry(const char* data, size_t size);
  // A filter of the keys of the current section: a clear bit means no key of
  // that bit is there, so a new key needs no search for a repeat.
  static uint32_t keyBit(const char* key, size_t length);
  void resetKeyFilter(const tIniSection* section);

  tIniDocument* document_;
  tIniSection* current_ = nullptr;
  int32_t status_ = 0;
  int32_t lineNumber_ = 1;
  char pendingEnd_ = 0;      // CR or LF that ended the last block
  char* carry_ = nullptr;    // a line that continues from the previous block, so far
  size_t carrySize_ = 0;     // 0: no line continues (a carried line is never empty)
  size_t carryCapacity_ = 0;
  uint64_t keyFilter_[4] = {0, 0, 0, 0};
};

}  // namespace nZqPxiDriverTools_1_0
