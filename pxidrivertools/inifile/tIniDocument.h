// INI file engine: the in-memory document of one INI file, its lookups and
// changes, and the entry points that read and write the file.
//
// The document model and the text reader/writer are pure logic (no
// <windows.h>); iniLoad, iniSave and iniChangedOnDisk are the Win32 file layer
// (tIniFileIo.cpp) and exist in the Windows build only.
//
// Every operation returns an int32_t code unless said otherwise; a negative
// code is an error (the kIni... constants below). Nothing throws: memory
// comes from malloc and a shortage is reported as kIniErrNoMemory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace nZqPxiDriverTools_1_0 {

struct tIniNameIndex;

// ---------------------------------------------------------------------------
// Codes
enum : int32_t {
  kIniErrLineTooNarrow = -2,      // a long value cannot be split: key too long for lineWidth
  kIniErrUnicodeFile = -3,        // the file starts with a UTF-16 or UTF-32 byte-order mark
  kIniErrNotSaved = -4,           // iniChangedOnDisk without a saved path
  kIniErrTempCreate = -5,         // a temporary file could not be created (not a name clash)
  kIniErrEmptyName = -6,          // empty (or unwritable) section name or key in iniSetValue
  kIniErrNoMemory = -12,          // out of memory
  kIniErrNotWritable = -13,       // target not writable, or the temporary file could not replace it
  kIniErrNoFile = -22,            // no path, or the file does not exist
  kIniErrWrite = -28,             // writing or flushing failed
  kIniErrOpen = -5001,            // the file exists but cannot be opened
  kIniErrRead = -5002,            // a read error
  kIniErrNoTempName = -5003,      // all 1000 numbered temporary names exist
  kIniErrCreate = -5004,          // the file to write cannot be created
  kIniErrNotInt32 = -5021,        // not a valid signed 32-bit value
  kIniErrNotUInt32 = -5022,       // not a valid unsigned 32-bit value
};

// ---------------------------------------------------------------------------
// Settings
enum : uint32_t {
  // writeFlags
  kIniWriteBom = 1,           // write the UTF-8 byte-order mark first
  kIniWriteSafe = 2,          // write a temporary file, then replace the target
  kIniWriteNumberedTemp = 4,  // temporary names "ini$$<n>.TMP" in the target's folder
  kIniWriteSpacedSep = 8,     // " = " between key and value (else "=")
  kIniWriteTightBlanks = 16,  // blank lines only around sections made by the program
  kIniWriteFlush = 32,        // flush the file to the device before closing

  // parseFlags
  kIniParseKeepEmpty = 1,     // keep keys whose value is empty
  kIniParseDoubleQuote = 2,   // strip one pair of double quotes, remember the quote
  kIniParseSingleQuote = 4,   // strip one pair of single quotes (after double quotes)
  kIniParseColonAndNull = 8,  // ":" and ":=" separate too; entries before the first
                              // header go to the section "(null)"

  kIniNoLineLimit = 0xFFFFFFFFu,  // lineWidth without a limit
};

// Initial settings of a new document.
enum : uint32_t {
  kIniDefaultLineWidth = 80,
  kIniDefaultWriteFlags = kIniWriteSafe | kIniWriteNumberedTemp | kIniWriteSpacedSep,  // 14
  kIniDefaultParseFlags = kIniParseDoubleQuote,                                        // 2
  kIniDefaultScratchSize = 256,
};

// Name of the section that holds entries standing before the first header.
extern const char kIniNullSectionName[];  // "(null)"

// Paths longer than this (terminator included) are refused with kIniErrNoFile.
enum : size_t { kIniPathCapacity = 256 };

// ---------------------------------------------------------------------------
// Memory of the engine (malloc, realloc; free releases it). Tests can make
// allocations fail: after `successes` more successful allocations every one
// fails, until called again with -1 (off).
void* iniMalloc(size_t size);
void* iniRealloc(void* block, size_t size);
void iniSimulateMemoryShortage(long successes);

// ---------------------------------------------------------------------------
// Growable array with a header: the tag "TSIL", the element size, the count
// and the capacity. Memory from malloc/realloc; push reports a shortage by
// returning false and leaves the array as it was. A list with items but a
// capacity of 0 borrows its array (the reader carves finished lists from the
// document's arena): the array is copied when the list grows and never freed.
template <class T>
struct tIniList {
  char tag[4];
  uint32_t elementSize;
  uint32_t count;
  uint32_t capacity;
  T* items;

  void init() {
    tag[0] = 'T'; tag[1] = 'S'; tag[2] = 'I'; tag[3] = 'L';
    elementSize = static_cast<uint32_t>(sizeof(T));
    count = 0;
    capacity = 0;
    items = nullptr;
  }
  void release() {
    if (capacity) std::free(items);
    items = nullptr;
    count = capacity = 0;
  }
  // Grows geometrically (amortised constant push) up to at least `wanted`.
  bool reserve(uint32_t wanted) {
    if (wanted <= capacity) return true;
    const uint32_t held = capacity ? capacity : count;
    uint64_t grown = held < 4 ? 4 : uint64_t(held) * 2;
    if (grown < wanted) grown = wanted;
    if (grown > 0x7FFFFFFFu) grown = wanted;
    void* block = capacity ? iniRealloc(items, size_t(grown) * sizeof(T))
                           : iniMalloc(size_t(grown) * sizeof(T));
    if (!block) return false;
    if (!capacity && count) std::memcpy(block, static_cast<const void*>(items), count * sizeof(T));
    items = static_cast<T*>(block);
    capacity = static_cast<uint32_t>(grown);
    return true;
  }
  bool push(const T& value) {
    if (count >= capacity && !reserve(count + 1)) return false;
    items[count++] = value;
    return true;
  }
  void erase(uint32_t index) {  // keeps the order of the others
    for (uint32_t i = index + 1; i < count; ++i) items[i - 1] = items[i];
    --count;
  }
  uint32_t size() const { return count; }
  T& operator[](uint32_t i) { return items[i]; }
  const T& operator[](uint32_t i) const { return items[i]; }
  T* begin() { return items; }
  T* end() { return items + count; }
  const T* begin() const { return items; }
  const T* end() const { return items + count; }
};

// ---------------------------------------------------------------------------
// Model

// One "key = value" entry. key and value are zero-terminated texts owned by
// the entry (change them only through iniSetValue). key is trimmed of white
// space; value is trimmed (unless quoted) with its quotes removed.
struct tIniEntry {
  char* key;
  char* value;
  uint32_t quote;  // 0, '"' or '\'': the quote written around the value

  // Storage details of the engine. The value's length is its terminator's
  // place (a value holds no NUL). A value lies right behind its key; changed
  // to a longer one it moves to a block of its own. The header is 24 bytes,
  // as a large file holds a million of them.
  uint32_t keyLength : 31;
  uint32_t inArena : 1;  // the entry lives in the document's arena (made by the reader)
};
static_assert(sizeof(void*) != 8 || sizeof(tIniEntry) == 24, "entry header of 24 bytes");

// The entries of a section in file order: `count` entry pointers at `items`
// (null while the section has never held any).
//
// Storage details of the engine. A section holds only a name, its entries and
// its header line (24 bytes), as a file of short headers holds hundreds of
// thousands of them; what the engine keeps beyond that for a section with
// entries lies in a head of 16 bytes right before `items` (tIniEntriesHead,
// tIniText.h): the capacity of the array, whether the array is the section's
// own or carved from the document's arena, and the key index of a large
// section.
#pragma pack(push, 4)
struct tIniEntries {
  tIniEntry** items;
  uint32_t count;

  uint32_t size() const { return count; }
  tIniEntry*& operator[](uint32_t i) { return items[i]; }
  tIniEntry* const& operator[](uint32_t i) const { return items[i]; }
  tIniEntry** begin() { return items; }
  tIniEntry** end() { return items + count; }
  tIniEntry* const* begin() const { return items; }
  tIniEntry* const* end() const { return items + count; }
};
#pragma pack(pop)
static_assert(sizeof(tIniEntries) == sizeof(void*) + 4, "entries of a section: items and count");

// One section: its trimmed name, its entries in file order, and the line of its
// header (from 1; 0 for the "(null)" section made by the reader; -1 for a
// section made by the program).
struct tIniSection {
  char* name;  // owned; change it only through iniRenameSection. The byte
               // before it is the engine's (where the name and the section lie)
  tIniEntries entries;
  int32_t headerLine;
};
static_assert(sizeof(void*) != 8 || sizeof(tIniSection) == 24, "section of 24 bytes");

// Section names longer than this cannot be stored.
enum : size_t { kIniLongestSectionName = 0x7FFFFFF0u };

// One loaded file.
struct tIniDocument {
  tIniList<tIniSection*> sections;  // in order of first appearance or creation
  tIniSection* currentSection;      // lookup cache; null initially
  uint32_t mergeDuplicates;         // 1: repeated sections continue, repeated keys replace
  uint32_t caseSensitive;           // 0: names compare ignoring case, 1: byte for byte (both
                                    // ignore outer white space, as stored names are trimmed)
  tIniList<char> scratch;           // holds the result of iniGetString
  uint32_t lineWidth;               // kIniDefaultLineWidth; kIniNoLineLimit: no splitting
  uint32_t splitChar;               // preferred character to split long values at (0: none)
  uint32_t writeFlags;              // kIniWrite... bits
  uint32_t parseFlags;              // kIniParse... bits
  char savedPath[kIniPathCapacity];       // the file last written (UTF-8)
  wchar_t loadedPath[kIniPathCapacity];   // the file last read (UTF-16 on Windows)
  uint64_t lastWriteTime;           // FILETIME of the file after the last load/save; 0 initially

  // Storage details of the engine.
  void* arena;                  // blocks that hold what the reader made
  tIniNameIndex* sectionIndex;  // hash index of the section names, or null
};

// ---------------------------------------------------------------------------
// Document lifetime

tIniDocument* iniCreate();              // null when memory is short
void iniFree(tIniDocument* document);   // accepts null
void iniRemoveAllSections(tIniDocument* document);  // empties it; settings stay
// The bytes the document holds for its content: the blocks of its arena, the
// lists of sections and entries, the hash indexes, and what lies outside the
// arena (sections and entries made by the program, values that grew). A read
// keeps it within a fixed multiple of the text plus a fixed amount per entry.
size_t iniContentBytes(const tIniDocument* document);

// ---------------------------------------------------------------------------
// Lookups. Names compare by the document's caseSensitive rule.

// First section of that name, or null; a found section becomes currentSection
// (which is also tried first).
tIniSection* iniFindSection(tIniDocument* document, const char* name);
// First entry of that key, or null. caseSensitive: the document's rule.
tIniEntry* iniFindKey(tIniSection* section, uint32_t caseSensitive, const char* key);
// 1 when the key exists in the section, else 0.
int32_t iniHasKey(tIniDocument* document, const char* section, const char* key);
// The name comparison of the engine: 0 when equal, like strcmp otherwise.
int iniCompareNames(const char* a, const char* b, uint32_t caseSensitive);

// ---------------------------------------------------------------------------
// Changes

// Stores value under section/key (the section is made when missing, at the
// end); 1 on success, kIniErrEmptyName, kIniErrNoMemory. quote is 0, '"' or
// '\''. The value is trimmed of white space unless quoted (the quotes keep
// its outer blanks in the file). Also refused with kIniErrEmptyName, because
// the file could not give them back: a line end in the section, key or value,
// "]" in the section name, "=" in the key (and ":" with
// kIniParseColonAndNull), a key that begins with ";" or "[", a key of the form
// "base LineNNNN" (reading joins it into the value of "base").
int32_t iniSetValue(tIniDocument* document, const char* section, const char* key,
                    const char* value, uint32_t quote);
// Escapes text (TAB \t, LF \n, " \", \ \\, other control characters \xhh) and
// stores it with the double quote; 1 on success. Names that iniSetValue
// refuses are refused before anything is allocated.
int32_t iniSetString(tIniDocument* document, const char* section, const char* key,
                     const char* text);
// 1 when a section was removed with all its entries, else 0.
int32_t iniDeleteSection(tIniDocument* document, const char* name);
// 1 when the entry was removed, else 0.
int32_t iniDeleteKey(tIniDocument* document, const char* section, const char* key);
// Replaces the section's name by newName trimmed of white space; 1 on success,
// kIniErrNoMemory, or kIniErrEmptyName for a name that iniSetValue refuses
// (empty, "]" or a line end). The name is not checked against the other
// sections.
int32_t iniRenameSection(tIniDocument* document, tIniSection* section, const char* newName);

// ---------------------------------------------------------------------------
// Reading values

// 1 when found: *out points to the value with its escapes resolved, inside
// the document's scratch buffer (valid until the next call); 0 when the
// section or key does not exist (*out null); kIniErrNoMemory.
int32_t iniGetString(tIniDocument* document, const char* section, const char* key,
                     const char** out);
// 1 when found and valid; 0 when the section, the key or a non-blank value is
// missing; kIniErrNotInt32 / kIniErrNotUInt32 when the value is not a number
// of that type (decimal, optional sign, outer white space allowed).
int32_t iniGetInt(tIniDocument* document, const char* section, const char* key, int32_t* out);
int32_t iniGetUInt(tIniDocument* document, const char* section, const char* key, uint32_t* out);

// ---------------------------------------------------------------------------
// Files (Windows build only; tIniFileIo.cpp)

// Replaces the content by the file's; 0 on success, else a negative code.
int32_t iniLoad(tIniDocument* document, const wchar_t* path);
// Writes the content to the file (safe write, BOM, flush by writeFlags); 0 on
// success, else a negative code. The path is UTF-8 (kIniErrNoFile when it is
// not) and is opened by its UTF-16 form. A failure found before any file is
// opened (the path, a value that cannot be split, a memory shortage) leaves
// the target untouched in every mode; a later one leaves it as it was when the
// temporary file was used.
int32_t iniSave(tIniDocument* document, const char* path);
// 1 when the last-write time of savedPath (UTF-8) differs from lastWriteTime,
// 0 when equal, kIniErrNotSaved, kIniErrNoFile.
int32_t iniChangedOnDisk(tIniDocument* document);

}  // namespace nZqPxiDriverTools_1_0
