// INI document model: creation, lookups, changes, value escapes and numbers.
#include "pxidrivertools/inifile/tIniDocument.h"

#include "pxidrivertools/inifile/tIniNameIndex.h"
#include "pxidrivertools/inifile/tIniText.h"

#include <cstdio>
#include <cstring>

namespace nZqPxiDriverTools_1_0 {

const char kIniNullSectionName[] = "(null)";

// ---------------------------------------------------------------------------
// Memory

namespace {
long gAllocationsLeft = -1;  // -1: no simulated shortage

bool allocationAllowed() {
  if (gAllocationsLeft < 0) return true;
  if (gAllocationsLeft == 0) return false;
  --gAllocationsLeft;
  return true;
}
}  // namespace

void* iniMalloc(size_t size) {
  if (!allocationAllowed()) return nullptr;
  return std::malloc(size ? size : 1);
}

void* iniRealloc(void* block, size_t size) {
  if (!allocationAllowed()) return nullptr;
  return std::realloc(block, size ? size : 1);
}

void iniSimulateMemoryShortage(long successes) { gAllocationsLeft = successes < 0 ? -1 : successes; }

// ---------------------------------------------------------------------------
// Arena: what the reader makes is carved from large blocks, so that reading a
// file costs few allocations and freeing it few frees. A block holds texts
// from its start, byte after byte (so the texts of consecutive lines lie one
// after the other), and headers from its end, at 8-byte steps.

namespace {

struct tArenaBlock {
  tArenaBlock* next;
  size_t size;
  size_t total;      // the sizes of this block and of those behind it
  size_t textEnd;    // offset: texts lie below it
  size_t objectsAt;  // offset: headers lie from here to the block's end
};

const size_t kArenaHeader = (sizeof(tArenaBlock) + 7) & ~size_t(7);
// Blocks double from the first up to the largest; the last one is partly
// used, so the largest bounds the memory a document holds beyond its needs.
const size_t kArenaFirstBlock = 4 * 1024;
const size_t kArenaSmallestBlock = 512;
const size_t kArenaExpectedBlock = 64 * 1024;
const size_t kArenaLargestBlock = 1024 * 1024;

void releaseArena(tIniDocument* document) {
  tArenaBlock* block = static_cast<tArenaBlock*>(document->arena);
  while (block) {
    tArenaBlock* next = block->next;
    std::free(block);
    block = next;
  }
  document->arena = nullptr;
}

// A block of `size` bytes (a multiple of 8), empty; null when memory is short.
tArenaBlock* newBlock(size_t size) {
  tArenaBlock* block = static_cast<tArenaBlock*>(iniMalloc(size));
  if (!block) return nullptr;
  block->size = size;
  block->total = size;
  block->textEnd = kArenaHeader;
  block->objectsAt = size;
  return block;
}

// The object below the block's headers and the text after its texts.
void* carve(tArenaBlock* block, size_t objectSize, size_t textSize, char** text) {
  *text = reinterpret_cast<char*>(block) + block->textEnd;
  block->textEnd += textSize;
  block->objectsAt -= objectSize;
  return reinterpret_cast<char*>(block) + block->objectsAt;
}

}  // namespace

void* iniArenaAlloc(tIniDocument* owner, size_t objectSize, size_t textSize, char** text) {
  objectSize = (objectSize + 7) & ~size_t(7);
  if (textSize > SIZE_MAX / 2 - kArenaHeader - objectSize) return nullptr;
  const size_t size = objectSize + textSize;
  tArenaBlock* head = static_cast<tArenaBlock*>(owner->arena);
  if (head && head->objectsAt - head->textEnd >= size) return carve(head, objectSize, textSize, text);
  // A quarter of what the arena holds: the last block, partly used, is at
  // most a fifth of the whole.
  size_t blockSize = head ? (head->total / 4 + 7) & ~size_t(7) : kArenaFirstBlock;
  if (blockSize < kArenaSmallestBlock) blockSize = kArenaSmallestBlock;
  if (blockSize > kArenaLargestBlock) blockSize = kArenaLargestBlock;
  if (size > blockSize / 4) {
    // A large piece gets a block of its own, behind the current one.
    tArenaBlock* own = newBlock(kArenaHeader + ((textSize + 7) & ~size_t(7)) + objectSize);
    if (!own) return nullptr;
    if (head) {
      own->next = head->next;
      head->next = own;
      head->total += own->total;
    } else {
      own->next = nullptr;
      owner->arena = own;
    }
    return carve(own, objectSize, textSize, text);
  }
  tArenaBlock* fresh = newBlock(blockSize);
  if (!fresh) return nullptr;
  fresh->next = head;
  if (head) fresh->total += head->total;
  owner->arena = fresh;
  return carve(fresh, objectSize, textSize, text);
}

void iniArenaExpect(tIniDocument* owner, size_t textBytes) {
  if (owner->arena) return;
  // The texts of the lines and their headers: in files of description-like
  // lines, about twice the text. Larger texts start at a block of 64 KB and
  // double from there, as their documents may be much smaller than the text
  // (comments, repeated keys).
  size_t size = 2 * textBytes + kArenaHeader + 256;
  if (size < kArenaSmallestBlock) size = kArenaSmallestBlock;
  if (size > kArenaExpectedBlock) size = kArenaExpectedBlock;
  tArenaBlock* block = newBlock((size + 7) & ~size_t(7));
  if (!block) return;  // the first carve tries again
  block->next = nullptr;
  owner->arena = block;
}

void iniArenaRelease(tIniDocument* owner) { releaseArena(owner); }

void iniArenaHandOver(tIniDocument* to, tIniDocument* from) {
  tArenaBlock* taken = static_cast<tArenaBlock*>(from->arena);
  from->arena = nullptr;
  if (!taken) return;
  tArenaBlock* head = static_cast<tArenaBlock*>(to->arena);
  if (!head) {
    to->arena = taken;
    return;
  }
  // Behind the head, which stays the block carved next.
  tArenaBlock* last = taken;
  while (last->next) last = last->next;
  last->next = head->next;
  head->next = taken;
  head->total += taken->total;
}

size_t iniContentBytes(const tIniDocument* document) {
  if (!document) return 0;
  size_t bytes = document->sections.capacity * sizeof(tIniSection*);
  for (const tArenaBlock* block = static_cast<const tArenaBlock*>(document->arena); block;
       block = block->next)
    bytes += block->size;
  const auto indexBytes = [](const tIniNameIndex* index) { return index ? index->bytes() : 0; };
  bytes += indexBytes(document->sectionIndex);
  for (const tIniSection* section : document->sections) {
    const tIniEntriesHead* head = iniHeadOf(section->entries);
    if (head) {
      if (head->flags & kIniOwnArray) bytes += sizeof(tIniEntriesHead) + head->capacity * sizeof(tIniEntry*);
      bytes += indexBytes(head->keyIndex);
    }
    const unsigned char bits = iniSectionBits(section);
    const size_t nameBytes = iniNameLength(section) + 2;  // the byte before it and the terminator
    if (!(bits & kIniSectionInArena)) bytes += sizeof(tIniSection) + ((bits & kIniNameOwnBlock) ? 0 : nameBytes);
    if (bits & kIniNameOwnBlock) bytes += nameBytes;
    for (const tIniEntry* entry : section->entries) {
      const size_t valueBytes = std::strlen(entry->value) + 1;
      if (!entry->inArena) bytes += sizeof(tIniEntry) + entry->keyLength + 1 + valueBytes;
      if (iniValueSeparate(entry)) bytes += valueBytes;
    }
  }
  return bytes;
}

bool iniArenaGrowText(tIniDocument* owner, const char* end, size_t more) {
  tArenaBlock* head = static_cast<tArenaBlock*>(owner->arena);
  if (!head || reinterpret_cast<char*>(head) + head->textEnd != end ||
      head->objectsAt - head->textEnd < more)
    return false;
  head->textEnd += more;
  return true;
}

// ---------------------------------------------------------------------------
// Entries and sections

namespace {

// memcpy for the short texts of keys and values, without a call: the bytes
// are moved in two overlapping words (reading and writing only [0, n)).
inline void copyText(char* to, const char* from, size_t n) {
  if (n >= 16) {
    std::memcpy(to, from, n);
  } else if (n >= 8) {
    uint64_t a, b;
    std::memcpy(&a, from, 8);
    std::memcpy(&b, from + n - 8, 8);
    std::memcpy(to, &a, 8);
    std::memcpy(to + n - 8, &b, 8);
  } else if (n >= 4) {
    uint32_t a, b;
    std::memcpy(&a, from, 4);
    std::memcpy(&b, from + n - 4, 4);
    std::memcpy(to, &a, 4);
    std::memcpy(to + n - 4, &b, 4);
  } else if (n) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

}  // namespace

tIniEntry* iniNewEntry(const char* key, size_t keyLength, const char* value, size_t valueLength,
                       uint32_t quote, tIniDocument* arenaOwner) {
  if (keyLength > kIniLongestKey || valueLength > 0xFFFFFFF0u) return nullptr;
  const size_t textSize = keyLength + 1 + valueLength + 1;
  tIniEntry* entry;
  char* text;
  if (arenaOwner) {
    entry = static_cast<tIniEntry*>(iniArenaAlloc(arenaOwner, sizeof(tIniEntry), textSize, &text));
    if (!entry) return nullptr;
  } else {
    char* block = static_cast<char*>(iniMalloc(sizeof(tIniEntry) + textSize));
    if (!block) return nullptr;
    entry = reinterpret_cast<tIniEntry*>(block);
    text = block + sizeof(tIniEntry);
  }
  entry->key = text;
  copyText(text, key, keyLength);
  text[keyLength] = 0;
  entry->value = text + keyLength + 1;
  if (value) copyText(entry->value, value, valueLength);  // null: the caller fills it
  entry->value[valueLength] = 0;
  entry->quote = quote;
  entry->keyLength = static_cast<uint32_t>(keyLength);
  entry->inArena = arenaOwner != nullptr;
  return entry;
}

bool iniReplaceValue(tIniEntry* entry, const char* value, size_t valueLength, uint32_t quote) {
  if (valueLength > 0xFFFFFFF0u) return false;
  if (valueLength <= std::strlen(entry->value)) {
    std::memmove(entry->value, value, valueLength);
  } else {
    char* block = static_cast<char*>(iniMalloc(valueLength + 1));
    if (!block) return false;
    std::memcpy(block, value, valueLength);
    if (iniValueSeparate(entry)) std::free(entry->value);
    entry->value = block;
  }
  entry->value[valueLength] = 0;
  entry->quote = quote;
  return true;
}

void iniFreeEntry(tIniEntry* entry) {
  if (!entry) return;
  if (iniValueSeparate(entry)) std::free(entry->value);
  if (!entry->inArena) std::free(entry);
}

tIniSection* iniNewSection(const char* name, size_t nameLength, int32_t headerLine,
                           tIniDocument* arenaOwner) {
  if (nameLength > kIniLongestSectionName) return nullptr;
  tIniSection* section;
  char* text;  // the byte before the name, the name and its terminator
  if (arenaOwner) {
    section = static_cast<tIniSection*>(
        iniArenaAlloc(arenaOwner, sizeof(tIniSection), nameLength + 2, &text));
    if (!section) return nullptr;
  } else {
    char* block = static_cast<char*>(iniMalloc(sizeof(tIniSection) + nameLength + 2));
    if (!block) return nullptr;
    section = reinterpret_cast<tIniSection*>(block);
    text = block + sizeof(tIniSection);
  }
  text[0] = static_cast<char>(arenaOwner ? kIniSectionInArena : 0);
  section->name = text + 1;
  copyText(section->name, name, nameLength);
  section->name[nameLength] = 0;
  section->entries.items = nullptr;
  section->entries.count = 0;
  section->headerLine = headerLine;
  return section;
}

void iniFreeSection(tIniSection* section) {
  if (!section) return;
  for (tIniEntry* entry : section->entries) iniFreeEntry(entry);
  iniDropKeyIndex(section);
  iniReleaseEntries(section->entries);
  const unsigned char bits = iniSectionBits(section);
  if (bits & kIniNameOwnBlock) std::free(section->name - 1);
  if (!(bits & kIniSectionInArena)) std::free(section);
}

bool iniReserveEntries(tIniEntries& entries, uint32_t wanted) {
  tIniEntriesHead* head = iniHeadOf(entries);
  const bool own = head && (head->flags & kIniOwnArray);
  if (own && wanted <= head->capacity) return true;
  const uint32_t held = own ? head->capacity : entries.count;
  uint64_t grown = held < 4 ? 4 : uint64_t(held) * 2;
  if (grown < wanted) grown = wanted;
  if (grown > 0x7FFFFFFFu) grown = wanted;
  if (grown > 0x7FFFFFFFu) return false;
  const size_t size = sizeof(tIniEntriesHead) + size_t(grown) * sizeof(tIniEntry*);
  tIniEntriesHead* block =
      static_cast<tIniEntriesHead*>(own ? iniRealloc(head, size) : iniMalloc(size));
  if (!block) return false;
  if (!own) {
    // A carved array (or none) is copied; its head goes along.
    block->keyIndex = head ? head->keyIndex : nullptr;
    block->flags = head ? head->flags : 0;
    if (entries.count)
      std::memcpy(static_cast<void*>(iniItemsAfter(block)), static_cast<const void*>(entries.items),
                  entries.count * sizeof(tIniEntry*));
  }
  block->flags |= kIniOwnArray;
  block->capacity = static_cast<uint32_t>(grown);
  entries.items = iniItemsAfter(block);
  return true;
}

bool iniPushEntry(tIniEntries& entries, tIniEntry* entry) {
  const tIniEntriesHead* head = iniHeadOf(entries);
  if (!(head && (head->flags & kIniOwnArray) && entries.count < head->capacity) &&
      !iniReserveEntries(entries, entries.count + 1))
    return false;
  entries.items[entries.count++] = entry;
  return true;
}

void iniEraseEntry(tIniEntries& entries, uint32_t index) {
  for (uint32_t i = index + 1; i < entries.count; ++i) entries.items[i - 1] = entries.items[i];
  --entries.count;
}

void iniReleaseEntries(tIniEntries& entries) {
  tIniEntriesHead* head = iniHeadOf(entries);
  if (head && (head->flags & kIniOwnArray)) std::free(head);
  entries.items = nullptr;
  entries.count = 0;
}

// ---------------------------------------------------------------------------
// Document lifetime

tIniDocument* iniCreate() {
  tIniDocument* document = static_cast<tIniDocument*>(iniMalloc(sizeof(tIniDocument)));
  if (!document) return nullptr;
  // What is not set below starts at zero or null.
  std::memset(static_cast<void*>(document), 0, sizeof(tIniDocument));
  document->sections.init();
  document->mergeDuplicates = 1;
  document->scratch.init();
  if (!document->scratch.reserve(kIniDefaultScratchSize)) {
    std::free(document);
    return nullptr;
  }
  document->scratch.items[0] = 0;
  document->lineWidth = kIniDefaultLineWidth;
  document->writeFlags = kIniDefaultWriteFlags;
  document->parseFlags = kIniDefaultParseFlags;
  return document;
}

void iniRemoveAllSections(tIniDocument* document) {
  if (!document) return;
  for (tIniSection* section : document->sections) iniFreeSection(section);
  document->sections.release();
  document->currentSection = nullptr;
  iniDropSectionIndex(document);
  releaseArena(document);
}

void iniFree(tIniDocument* document) {
  if (!document) return;
  iniRemoveAllSections(document);
  document->scratch.release();
  std::free(document);
}

// ---------------------------------------------------------------------------
// Lookups

int iniCompareNames(const char* a, const char* b, uint32_t caseSensitive) {
  if (!a) a = "";
  if (!b) b = "";
  // Stored names are trimmed, so both rules ignore outer white space.
  size_t aLength = std::strlen(a);
  size_t bLength = std::strlen(b);
  iniTrim(&a, &aLength);
  iniTrim(&b, &bLength);
  if (caseSensitive) {
    const int order = std::memcmp(a, b, aLength < bLength ? aLength : bLength);
    if (order != 0 || aLength == bLength) return order;
    return aLength < bLength ? -1 : 1;
  }
  const size_t common = aLength < bLength ? aLength : bLength;
  for (size_t i = 0; i < common; ++i) {
    const unsigned char x = iniUpper(static_cast<unsigned char>(a[i]));
    const unsigned char y = iniUpper(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (aLength == bLength) return 0;
  return aLength < bLength ? -1 : 1;
}

// ---------------------------------------------------------------------------
// Name indexes

namespace {

// Below these sizes a search in order is as fast as hashing the name.
const uint32_t kIndexedSections = 8;
const uint32_t kIndexedKeys = kIniIndexedKeys;

struct tName {
  const char* text;
  size_t length;
};
tName nameOf(const tIniSection* section) { return tName{section->name, iniNameLength(section)}; }
tName nameOf(const tIniEntry* entry) { return tName{entry->key, entry->keyLength}; }

void eraseAt(tIniList<tIniSection*>& sections, uint32_t position) { sections.erase(position); }
void eraseAt(tIniEntries& entries, uint32_t position) { iniEraseEntry(entries, position); }

template <class T>
bool sameName(const T* item, const char* name, size_t length, uint32_t cs) {
  const tName known = nameOf(item);
  return iniSameName(known.text, known.length, name, length, cs);
}

// How an index reads the names of the list it serves.
template <class L>
bool nameAt(const void* list, uint32_t position, const char** name, size_t* length) {
  const L& items = *static_cast<const L*>(list);
  if (position >= items.size()) return false;
  const tName known = nameOf(items[position]);
  *name = known.text;
  *length = known.length;
  return true;
}

// The position of the first item of that name through the index, or -1.
// hash: the name's hash under the index's rule, or 0 (then it is taken here).
inline int64_t positionIn(const tIniNameIndex* index, const char* name, size_t length, uint64_t hash = 0) {
  return index->find(hash ? hash : index->hash(name, length), name, length);
}

// Adds the item at `position` unless an earlier one of its name is there
// (which stays the one found); false when memory is short.
template <class L>
bool addFirstOfName(tIniNameIndex* index, const L& items, uint32_t position) {
  const tName name = nameOf(items[position]);
  const uint64_t hash = index->hash(name.text, name.length);
  if (index->find(hash, name.text, name.length) >= 0) return true;
  return index->add(hash, position);
}

// An index of the first item of every name of the list; null when memory is
// short.
template <class L>
tIniNameIndex* buildIndex(const L& items, uint32_t cs) {
  tIniNameIndex* index = tIniNameIndex::create(cs, items.size(), &items, nameAt<L>);
  if (!index) return nullptr;
  for (uint32_t i = 0; i < items.size(); ++i) {
    if (!addFirstOfName(index, items, i)) {
      tIniNameIndex::destroy(index);
      return nullptr;
    }
  }
  return index;
}

// The document's section index under its present rule, built when the
// document has grown large enough; null: search in order.
tIniNameIndex* sectionIndex(tIniDocument* document) {
  tIniNameIndex* index = document->sectionIndex;
  if (index && index->caseSensitive == (document->caseSensitive != 0)) return index;
  iniDropSectionIndex(document);
  if (document->sections.size() < kIndexedSections) return nullptr;
  document->sectionIndex = buildIndex(document->sections, document->caseSensitive != 0);
  return document->sectionIndex;
}

// The section's key index under the rule asked for, built when the section
// has grown large enough; null: search in order. A lookup under the other
// rule than the index's searches in order and leaves the index as it is.
tIniNameIndex* keyIndex(tIniSection* section, uint32_t cs) {
  tIniEntriesHead* head = iniHeadOf(section->entries);
  if (!head) return nullptr;
  tIniNameIndex* index = head->keyIndex;
  if (index) return index->caseSensitive == cs ? index : nullptr;
  if (section->entries.size() < kIndexedKeys) return nullptr;
  head->keyIndex = buildIndex(section->entries, cs);
  return head->keyIndex;
}

// The position of the first item of that name: from the index when there is
// one, else in order; -1 when there is none.
template <class L>
int64_t findFirst(const L& items, const tIniNameIndex* index, const char* name, size_t length,
                  uint32_t cs, uint64_t hash = 0) {
  if (index) return positionIn(index, name, length, hash);
  for (uint32_t i = 0; i < items.size(); ++i) {
    tIniNameIndex::counted();
    if (sameName(items[i], name, length, cs)) return i;
  }
  return -1;
}

// The item at `position` is about to leave the list: the index (if any)
// follows. When it held that item and another of the name lies behind it, the
// caller adds that one once the list has changed (*next: its position after
// the removal, else -1). False: the index could not follow (drop it).
template <class L>
bool indexRemoves(tIniNameIndex* index, const L& items, uint32_t position, int64_t* next) {
  *next = -1;
  const bool repeats = index->count < items.size();  // some name stands more than once
  bool held = false;
  if (!index->remove(position, &held)) return false;
  if (!held || !repeats) return true;
  const tName name = nameOf(items[position]);
  for (uint32_t i = position + 1; i < items.size(); ++i) {
    if (sameName(items[i], name.text, name.length, index->caseSensitive)) {
      *next = i - 1;
      return true;
    }
  }
  return true;
}

}  // namespace

void iniDropSectionIndex(tIniDocument* document) {
  tIniNameIndex::destroy(document->sectionIndex);
  document->sectionIndex = nullptr;
}

void iniDropKeyIndex(tIniSection* section) {
  tIniEntriesHead* head = iniHeadOf(section->entries);
  if (!head) return;
  tIniNameIndex::destroy(head->keyIndex);
  head->keyIndex = nullptr;
}

void iniIndexAddedSection(tIniDocument* document, tIniSection* section, uint64_t nameHash) {
  // Without an index it is built from the list when needed.
  tIniNameIndex* index = document->sectionIndex;
  if (!index) return;
  const tIniList<tIniSection*>& sections = document->sections;
  const uint32_t position = sections.size() - 1;
  const bool added = sections.size() && sections[position] == section &&
                     (nameHash ? index->add(nameHash, position)
                               : addFirstOfName(index, sections, position));
  if (!added) iniDropSectionIndex(document);
}

void iniIndexAddedEntry(tIniSection* section, tIniEntry* entry, int32_t newUnderRule, uint64_t hash) {
  tIniNameIndex* index = iniKeyIndexOf(section);
  if (!index) return;
  const tIniEntries& entries = section->entries;
  const uint32_t position = entries.size() - 1;
  const bool known = newUnderRule >= 0 && uint32_t(newUnderRule) == index->caseSensitive;
  if (!entries.size() || entries[position] != entry ||
      !(known ? index->add(hash ? hash : index->hash(entry->key, entry->keyLength), position)
              : addFirstOfName(index, entries, position)))
    iniDropKeyIndex(section);
}

tIniSection* iniFindSectionExact(tIniDocument* document, const char* name, size_t length,
                                 uint64_t* hash) {
  if (hash) *hash = 0;
  const uint32_t cs = document->caseSensitive != 0;
  tIniSection* current = document->currentSection;
  if (current && sameName(current, name, length, cs)) return current;
  const tIniNameIndex* index = sectionIndex(document);
  // A hash of 0 means "not taken"; such a name is looked up again when added.
  if (index && hash) *hash = index->hash(name, length);
  const int64_t at = findFirst(document->sections, index, name, length, cs, hash ? *hash : 0);
  return at < 0 ? nullptr : document->sections[static_cast<uint32_t>(at)];
}

tIniEntry* iniFindKeyExact(tIniSection* section, uint32_t caseSensitive, const char* key,
                           size_t length, uint64_t hash, uint64_t* hashTaken) {
  const uint32_t cs = caseSensitive != 0;
  const tIniNameIndex* index = keyIndex(section, cs);
  if (index && !hash) hash = index->hash(key, length);
  if (hashTaken) *hashTaken = index ? hash : 0;
  const int64_t at = findFirst(section->entries, index, key, length, cs, hash);
  return at < 0 ? nullptr : section->entries[static_cast<uint32_t>(at)];
}

tIniSection* iniFindSection(tIniDocument* document, const char* name) {
  if (!document || !name) return nullptr;
  size_t length = std::strlen(name);
  iniTrim(&name, &length);
  tIniSection* found = iniFindSectionExact(document, name, length);
  if (found) document->currentSection = found;
  return found;
}

tIniEntry* iniFindKey(tIniSection* section, uint32_t caseSensitive, const char* key) {
  if (!section || !key) return nullptr;
  size_t length = std::strlen(key);
  iniTrim(&key, &length);
  return iniFindKeyExact(section, caseSensitive, key, length);
}

int32_t iniHasKey(tIniDocument* document, const char* section, const char* key) {
  tIniSection* found = iniFindSection(document, section);
  return found && iniFindKey(found, document->caseSensitive, key) ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Changes

namespace {

// A section name and a key, trimmed.
struct tNames {
  const char* section;
  size_t sectionLength;
  const char* key;
  size_t keyLength;
};

// The names a setter stores under, or kIniErrEmptyName for names that are
// empty or that the file could not give back as they are: line ends
// anywhere, "]" in a section name, a separator in a key ("=", and ":" where
// the colon separates too), a key read as a comment or a header, and a key of
// the form "base LineNNNN", which reading joins into the value of "base"
// (with any other such keys around it). Nothing is allocated.
int32_t checkNames(const tIniDocument* document, const char* section, const char* key,
                   tNames* names) {
  if (!section || !key) return kIniErrEmptyName;
  const char* name = section;
  size_t nameLength = std::strlen(section);
  iniTrim(&name, &nameLength);
  const char* trimmedKey = key;
  size_t keyLength = std::strlen(key);
  iniTrim(&trimmedKey, &keyLength);
  if (nameLength == 0 || keyLength == 0) return kIniErrEmptyName;
  const bool colonSeparates = (document->parseFlags & kIniParseColonAndNull) != 0;
  size_t baseLength = 0;
  if (!iniSectionNameFits(section, name, nameLength) ||
      std::memchr(trimmedKey, '=', keyLength) ||
      (colonSeparates && std::memchr(trimmedKey, ':', keyLength)) || std::strpbrk(key, "\r\n") ||
      trimmedKey[0] == ';' || trimmedKey[0] == '[' ||
      iniContinuationNumber(trimmedKey, keyLength, &baseLength) >= 0)
    return kIniErrEmptyName;
  *names = tNames{name, nameLength, trimmedKey, keyLength};
  return 0;
}

}  // namespace

int32_t iniSetValue(tIniDocument* document, const char* section, const char* key,
                    const char* value, uint32_t quote) {
  if (!document) return kIniErrNoFile;
  tNames names;
  const int32_t checked = checkNames(document, section, key, &names);
  if (checked < 0) return checked;
  const char* name = names.section;
  const size_t nameLength = names.sectionLength;
  key = names.key;
  const size_t keyLength = names.keyLength;
  if (!value) value = "";
  size_t valueLength = std::strlen(value);
  if (std::strpbrk(value, "\r\n")) return kIniErrEmptyName;
  // A quoted value keeps its outer blanks: the quotes protect them in the
  // file, so what is set is what a later read of the file gives.
  if (!quote) iniTrim(&value, &valueLength);

  tIniSection* target = iniFindSectionExact(document, name, nameLength);
  tIniSection* made = nullptr;
  if (!target) {
    made = iniNewSection(name, nameLength, -1);
    if (!made) {
      document->currentSection = nullptr;
      return kIniErrNoMemory;
    }
    target = made;
  }
  tIniEntry* entry = document->mergeDuplicates
                         ? iniFindKeyExact(target, document->caseSensitive, key, keyLength)
                         : nullptr;
  bool ok;
  if (entry) {
    ok = iniReplaceValue(entry, value, valueLength, quote);
  } else {
    entry = iniNewEntry(key, keyLength, value, valueLength, quote);
    ok = entry && iniPushEntry(target->entries, entry);
    if (!ok) iniFreeEntry(entry);
    if (ok && iniIsContinuedKey(entry)) iniNotePiece(target);
    if (ok) iniIndexAddedEntry(target, entry);
  }
  if (ok && made) {
    ok = document->sections.push(made);
    if (ok) iniIndexAddedSection(document, made);
  }
  if (!ok) {
    if (made) {
      iniFreeSection(made);
      document->currentSection = nullptr;
    }
    return kIniErrNoMemory;
  }
  document->currentSection = target;
  return 1;
}

int32_t iniSetString(tIniDocument* document, const char* section, const char* key,
                     const char* text) {
  if (!document) return kIniErrNoFile;
  // Names are refused before anything is allocated, so that a refusal is
  // told as such also when memory is short.
  tNames names;
  const int32_t checked = checkNames(document, section, key, &names);
  if (checked < 0) return checked;
  if (!text) text = "";
  const size_t length = std::strlen(text);
  // Worst case four bytes per byte ("\xhh").
  char* escaped = static_cast<char*>(iniMalloc(length * 4 + 1));
  if (!escaped) return kIniErrNoMemory;
  char* out = escaped;
  static const char kHex[] = "0123456789abcdef";
  for (size_t i = 0; i < length; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '\t': *out++ = '\\'; *out++ = 't'; break;
      case '\n': *out++ = '\\'; *out++ = 'n'; break;
      case '"': *out++ = '\\'; *out++ = '"'; break;
      case '\\': *out++ = '\\'; *out++ = '\\'; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          *out++ = '\\';
          *out++ = 'x';
          *out++ = kHex[c >> 4];
          *out++ = kHex[c & 15];
        } else {
          *out++ = static_cast<char>(c);
        }
    }
  }
  *out = 0;
  const int32_t result = iniSetValue(document, section, key, escaped, '"');
  std::free(escaped);
  return result;
}

namespace {

// The position of an item of the list: through the index when it holds that
// item (the first of its name), else in order; -1 when it is not there.
template <class L, class T>
int64_t positionOfItem(const L& items, const tIniNameIndex* index, const T* item) {
  if (index) {
    const tName name = nameOf(item);
    const int64_t at = positionIn(index, name.text, name.length);
    if (at >= 0 && items[static_cast<uint32_t>(at)] == item) return at;
  }
  for (uint32_t i = 0; i < items.size(); ++i) {
    if (items[i] == item) return i;
  }
  return -1;
}

// Removes the item at `position` from the list, the index (if any) following;
// false when the index could not follow (the caller drops it).
template <class L>
bool removeFromList(L& items, tIniNameIndex* index, uint32_t position) {
  int64_t next = -1;
  const bool followed = !index || indexRemoves(index, items, position, &next);
  eraseAt(items, position);
  if (!index || !followed) return followed;
  if (next < 0) return true;
  const tName name = nameOf(items[static_cast<uint32_t>(next)]);
  return index->add(index->hash(name.text, name.length), static_cast<uint32_t>(next));
}

}  // namespace

int32_t iniDeleteSection(tIniDocument* document, const char* name) {
  tIniSection* section = iniFindSection(document, name);
  if (!section) return 0;
  tIniNameIndex* index = document->sectionIndex;
  const int64_t at = positionOfItem(document->sections, index, section);
  if (at >= 0 && !removeFromList(document->sections, index, static_cast<uint32_t>(at)))
    iniDropSectionIndex(document);
  if (document->currentSection == section) document->currentSection = nullptr;
  iniFreeSection(section);
  return 1;
}

int32_t iniDeleteKey(tIniDocument* document, const char* section, const char* key) {
  tIniSection* found = iniFindSection(document, section);
  if (!found || !key) return 0;
  tIniEntry* entry = iniFindKey(found, document->caseSensitive, key);
  if (!entry) return 0;
  tIniNameIndex* index = iniKeyIndexOf(found);
  const int64_t at = positionOfItem(found->entries, index, entry);
  if (at >= 0) {
    const uint32_t i = static_cast<uint32_t>(at);
    if (!removeFromList(found->entries, index, i)) iniDropKeyIndex(found);
  }
  iniFreeEntry(entry);
  return 1;
}

int32_t iniRenameSection(tIniDocument* document, tIniSection* section, const char* newName) {
  if (!document || !section) return 0;
  if (!newName) newName = "";
  const char* raw = newName;
  size_t length = std::strlen(newName);
  iniTrim(&newName, &length);
  // The names iniSetValue refuses: a file could not give them back.
  if (!iniSectionNameFits(raw, newName, length)) return kIniErrEmptyName;
  if (length > kIniLongestSectionName) return kIniErrNoMemory;
  const size_t oldLength = iniNameLength(section);
  char* block = nullptr;  // the byte before the name, the name and its terminator
  if (length > oldLength) {
    block = static_cast<char*>(iniMalloc(length + 2));
    if (!block) return kIniErrNoMemory;
  }
  // The index forgets the section under its old name (a later section of
  // that name, if any, takes its place) and learns the new one.
  tIniNameIndex* index = document->sectionIndex;
  const tIniList<tIniSection*>& sections = document->sections;
  int64_t at = -1;
  int64_t next = -1;
  if (index) {
    at = positionOfItem(sections, index, section);
    const bool repeats = index->count < sections.size();
    if (at >= 0 && index->forget(static_cast<uint32_t>(at)) && repeats) {
      for (uint32_t i = static_cast<uint32_t>(at) + 1; i < sections.size() && next < 0; ++i) {
        if (sameName(sections[i], section->name, oldLength, index->caseSensitive)) next = i;
      }
    }
  }
  if (block) {
    const unsigned char bits = iniSectionBits(section);
    block[0] = static_cast<char>(bits | kIniNameOwnBlock);
    std::memcpy(block + 1, newName, length);
    if (bits & kIniNameOwnBlock) std::free(section->name - 1);
    section->name = block + 1;
  } else {
    std::memmove(section->name, newName, length);
  }
  section->name[length] = 0;
  if (!index) return 1;
  bool kept = at >= 0;
  if (kept && next >= 0) {
    const tIniSection* later = sections[static_cast<uint32_t>(next)];
    kept = index->add(index->hash(later->name, iniNameLength(later)), static_cast<uint32_t>(next));
  }
  if (kept) {
    const uint32_t position = static_cast<uint32_t>(at);
    const uint64_t hash = index->hash(section->name, length);
    const int64_t first = index->find(hash, section->name, length);
    if (first < 0 || first > at) {
      if (first > at) index->forget(static_cast<uint32_t>(first));
      kept = index->add(hash, position);
    }
  }
  if (!kept) iniDropSectionIndex(document);
  return 1;
}

// ---------------------------------------------------------------------------
// Reading values

namespace {

tIniEntry* lookUp(tIniDocument* document, const char* section, const char* key) {
  tIniSection* found = iniFindSection(document, section);
  return found ? iniFindKey(found, document->caseSensitive, key) : nullptr;
}

// Reads a decimal number: outer white space, one optional sign, at least one
// digit, magnitude at most 0xFFFFFFFF. 0: blank, 1: read, -1: invalid.
int readNumber(const char* text, bool* negative, uint32_t* magnitude) {
  const char* p = text;
  while (iniIsSpace(*p)) ++p;
  if (!*p) return 0;
  *negative = false;
  if (*p == '+' || *p == '-') {
    *negative = *p == '-';
    ++p;
  }
  if (!(*p >= '0' && *p <= '9')) return -1;
  uint64_t value = 0;
  while (*p >= '0' && *p <= '9') {
    value = value * 10 + uint64_t(*p - '0');
    if (value > 0xFFFFFFFFull) return -1;
    ++p;
  }
  while (iniIsSpace(*p)) ++p;
  if (*p) return -1;
  *magnitude = static_cast<uint32_t>(value);
  return 1;
}

// readNumber on the value of section/key; 0 also when the entry is missing.
int lookUpNumber(tIniDocument* document, const char* section, const char* key, bool* negative,
                 uint32_t* magnitude) {
  if (!document) return 0;
  tIniEntry* entry = lookUp(document, section, key);
  return entry ? readNumber(entry->value, negative, magnitude) : 0;
}

}  // namespace

int32_t iniGetString(tIniDocument* document, const char* section, const char* key,
                     const char** out) {
  if (out) *out = nullptr;
  if (!document) return 0;
  tIniEntry* entry = lookUp(document, section, key);
  if (!entry) return 0;
  const size_t length = std::strlen(entry->value);
  if (!document->scratch.reserve(length + 1)) return kIniErrNoMemory;
  const char* in = entry->value;
  const char* end = in + length;
  char* result = document->scratch.items;
  char* o = result;
  while (in < end) {
    if (*in != '\\') {
      *o++ = *in++;
      continue;
    }
    ++in;  // the backslash
    if (in == end) break;
    const char c = *in;
    if (c == 'n') {
      *o++ = '\n';
      ++in;
    } else if (c == 't') {
      *o++ = '\t';
      ++in;
    } else if (c == 'x' && end - in >= 3 && iniHexDigit(in[1]) >= 0 && iniHexDigit(in[2]) >= 0) {
      *o++ = static_cast<char>(iniHexDigit(in[1]) * 16 + iniHexDigit(in[2]));
      in += 3;
    } else {
      // "\\", "\"" and any other character: the backslash is dropped.
      *o++ = c;
      ++in;
    }
  }
  *o = 0;
  if (out) *out = result;
  return 1;
}

int32_t iniGetInt(tIniDocument* document, const char* section, const char* key, int32_t* out) {
  bool negative = false;
  uint32_t magnitude = 0;
  const int read = lookUpNumber(document, section, key, &negative, &magnitude);
  if (read == 0) return 0;
  if (read < 0 || magnitude > (negative ? 2147483648u : 2147483647u)) return kIniErrNotInt32;
  if (out) {
    *out = negative ? static_cast<int32_t>(-static_cast<int64_t>(magnitude))
                    : static_cast<int32_t>(magnitude);
  }
  return 1;
}

int32_t iniGetUInt(tIniDocument* document, const char* section, const char* key, uint32_t* out) {
  bool negative = false;
  uint32_t magnitude = 0;
  const int read = lookUpNumber(document, section, key, &negative, &magnitude);
  if (read == 0) return 0;
  if (read < 0 || negative) return kIniErrNotUInt32;
  if (out) *out = magnitude;
  return 1;
}

}  // namespace nZqPxiDriverTools_1_0
