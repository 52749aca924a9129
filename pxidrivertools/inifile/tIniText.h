// Internal helpers of the INI engine shared by the document, the reader and
// the writer: character classes, trimming, name comparison and the storage of
// entries and sections. The character classes also serve the INI file object's
// number readers; otherwise not for users of the engine.
#pragma once

#include "pxidrivertools/inifile/tIniDocument.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nZqPxiDriverTools_1_0 {

inline bool iniIsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The value of a hexadecimal digit, -1 for any other character.
inline int iniHexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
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
  if (aLength == 0) return true;
  // Names of one length often differ in their last byte ("Key7", "Key8";
  // "Map Line0001", "Map Line0002"): that one first.
  const unsigned char x = static_cast<unsigned char>(a[aLength - 1]);
  const unsigned char y = static_cast<unsigned char>(b[aLength - 1]);
  if (x != y && (caseSensitive || iniUpper(x) != iniUpper(y))) return false;
  if (caseSensitive) return std::memcmp(a, b, aLength) == 0;
  for (size_t i = 0; i < aLength; ++i) {
    if (a[i] != b[i] &&
        iniUpper(static_cast<unsigned char>(a[i])) != iniUpper(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// Whether a file can hold a section name: `raw` as given, [name, name +
// length) its trimmed part. An empty name, "]" (it would end the header) and
// line ends cannot be written in a header.
inline bool iniSectionNameFits(const char* raw, const char* name, size_t length) {
  return length != 0 && !std::memchr(name, ']', length) && !std::strpbrk(raw, "\r\n");
}

// " Line" followed only by decimal digits at the end of a key (the form of a
// continued value): returns the number (0 .. 2147483647) and sets *baseLength
// to the length before " Line"; -1 for keys of another form.
inline int64_t iniContinuationNumber(const char* key, size_t length, size_t* baseLength) {
  if (length < 6 || key[length - 1] < '0' || key[length - 1] > '9') return -1;
  size_t digitsStart = length;
  while (digitsStart > 0 && key[digitsStart - 1] >= '0' && key[digitsStart - 1] <= '9') --digitsStart;
  if (digitsStart < 5 || std::memcmp(key + digitsStart - 5, " Line", 5) != 0) return -1;
  int64_t number = 0;
  for (size_t i = digitsStart; i < length; ++i) {
    number = number * 10 + (key[i] - '0');
    if (number > 2147483647) return -1;
  }
  *baseLength = digitsStart - 5;
  return number;
}

// Whether an entry's key has the form of a continued value's piece.
inline bool iniIsContinuedKey(const tIniEntry* entry) {
  size_t base = 0;
  return iniContinuationNumber(entry->key, entry->keyLength, &base) >= 0;
}

// ---------------------------------------------------------------------------
// What the engine keeps of a section beyond its fields.

// The head before the entry array of a section (see tIniEntries).
struct tIniEntriesHead {
  tIniNameIndex* keyIndex;  // hash index of the keys of a large section, or null
  uint32_t capacity;        // entries the array has room for
  uint32_t flags;           // kIniOwnArray, kIniHoldsPieces
};
static_assert(sizeof(void*) != 8 || sizeof(tIniEntriesHead) == 16, "head of 16 bytes");
enum : uint32_t {
  kIniOwnArray = 1,     // the array is a malloc block of its own (else carved from the arena)
  kIniHoldsPieces = 2,  // some entry may have a "base LineNNNN" key (joining looks only here)
};

inline tIniEntriesHead* iniHeadOf(const tIniEntries& entries) {
  return entries.items ? reinterpret_cast<tIniEntriesHead*>(entries.items) - 1 : nullptr;
}
inline tIniEntry** iniItemsAfter(tIniEntriesHead* head) { return reinterpret_cast<tIniEntry**>(head + 1); }

// The byte before a section's name: where the section and its name lie.
enum : unsigned char {
  kIniSectionInArena = 1,  // the section lives in the document's arena (made by the reader)
  kIniNameOwnBlock = 2,    // the name (with this byte) is a malloc block of its own
};
inline unsigned char& iniSectionBits(const tIniSection* section) {
  return reinterpret_cast<unsigned char*>(section->name)[-1];
}
inline size_t iniNameLength(const tIniSection* section) { return std::strlen(section->name); }

inline tIniNameIndex* iniKeyIndexOf(const tIniSection* section) {
  const tIniEntriesHead* head = iniHeadOf(section->entries);
  return head ? head->keyIndex : nullptr;
}
inline bool iniHoldsPieces(const tIniSection* section) {
  const tIniEntriesHead* head = iniHeadOf(section->entries);
  return head && (head->flags & kIniHoldsPieces);
}
// An entry of the section (which has one) has a piece's key; or none has.
inline void iniNotePiece(tIniSection* section) { iniHeadOf(section->entries)->flags |= kIniHoldsPieces; }
inline void iniClearPieces(tIniSection* section) {
  if (tIniEntriesHead* head = iniHeadOf(section->entries)) head->flags &= ~kIniHoldsPieces;
}

// The entry array: room for `wanted` entries, as a block of the section's own
// (grown geometrically, amortised constant push); false when memory is short
// (nothing changed).
bool iniReserveEntries(tIniEntries& entries, uint32_t wanted);
bool iniPushEntry(tIniEntries& entries, tIniEntry* entry);
void iniEraseEntry(tIniEntries& entries, uint32_t index);  // keeps the order of the others
// Frees an array of the section's own (the key index must be dropped first).
void iniReleaseEntries(tIniEntries& entries);

// A value that does not lie right behind its key has a block of its own.
inline bool iniValueSeparate(const tIniEntry* entry) {
  return entry->value != entry->key + entry->keyLength + 1;
}

// Sections of this many keys get a key index at their next lookup; below, a
// search in order is as fast as hashing the key.
enum : uint32_t { kIniIndexedKeys = 16 };

// Keys longer than this cannot be stored (their length has 31 bits).
enum : size_t { kIniLongestKey = 0x7FFFFFF0u };

// Storage (tIniDocument.cpp). With an arena owner, entries and sections come
// from that document's arena (freed all at once with its sections); without,
// from malloc. iniNewEntry with a null value leaves room for valueLength
// bytes for the caller to fill.
// The arena gives an object of objectSize bytes (8-byte aligned) and, in the
// same block, textSize bytes at *text, right behind the text carved before
// when both fitted that block; null when memory is short.
void* iniArenaAlloc(tIniDocument* owner, size_t objectSize, size_t textSize, char** text);
// Before a read of about `textBytes` of text into an empty arena: its first
// block is sized from the text (a small file does not hold a large block).
void iniArenaExpect(tIniDocument* owner, size_t textBytes);
// Moves the blocks of `from`'s arena to `to`'s (freed with it from then on).
void iniArenaHandOver(tIniDocument* to, tIniDocument* from);
// Frees the blocks of the owner's arena (whatever lies there is gone).
void iniArenaRelease(tIniDocument* owner);
// Lengthens by `more` bytes the text that ends at `end` (one past its last
// byte) when it is the last text carved and the block has the room; false
// otherwise (nothing changed).
bool iniArenaGrowText(tIniDocument* owner, const char* end, size_t more);
tIniEntry* iniNewEntry(const char* key, size_t keyLength, const char* value, size_t valueLength,
                       uint32_t quote, tIniDocument* arenaOwner = nullptr);
bool iniReplaceValue(tIniEntry* entry, const char* value, size_t valueLength, uint32_t quote);
void iniFreeEntry(tIniEntry* entry);
tIniSection* iniNewSection(const char* name, size_t nameLength, int32_t headerLine,
                           tIniDocument* arenaOwner = nullptr);
void iniFreeSection(tIniSection* section);

// Lookups with a trimmed name of known length (stored names are trimmed, so
// under both rules a name set as " S " is found as " S " again; the rule
// decides only letter case); they do not touch currentSection. They search
// the hash indexes of the document and of large sections, and build them
// when missing.
// *hash, when given, is set to the name's hash under the document's rule
// when the search used the section index, else to 0 (then the index, if one
// is made later, hashes the name itself).
tIniSection* iniFindSectionExact(tIniDocument* document, const char* name, size_t length,
                                 uint64_t* hash = nullptr);
// hash, when not 0, is the key's hash under caseSensitive (tIniNameIndex::hashUnder);
// *hashTaken, when given, is set to the hash the search took through the
// section's index, else to 0.
tIniEntry* iniFindKeyExact(tIniSection* section, uint32_t caseSensitive, const char* key,
                           size_t length, uint64_t hash = 0, uint64_t* hashTaken = nullptr);

// Keeping the indexes right (tIniDocument.cpp): who appends a section to the
// document or an entry to a section tells the index; who removes or renames
// drops it (it is built again at the next lookup).
// nameHash: not 0 when the caller has just searched the document's index for
// the name (iniFindSectionExact gave that hash) and not found it, so the
// index need not be searched again.
void iniIndexAddedSection(tIniDocument* document, tIniSection* section, uint64_t nameHash = 0);
// newUnderRule: the rule (0 or 1) under which the caller knows that no entry
// before has the entry's key (then the index need not be searched for it);
// -1 when it does not know. hash: the key's hash under that rule, or 0.
void iniIndexAddedEntry(tIniSection* section, tIniEntry* entry, int32_t newUnderRule = -1,
                        uint64_t hash = 0);
void iniDropSectionIndex(tIniDocument* document);
void iniDropKeyIndex(tIniSection* section);

}  // namespace nZqPxiDriverTools_1_0
