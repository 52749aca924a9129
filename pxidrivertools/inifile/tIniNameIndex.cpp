// Open-addressing table with linear probing; it grows before it is half full.
#include "pxidrivertools/inifile/tIniNameIndex.h"

#include "pxidrivertools/inifile/tIniText.h"

#include <cstring>

namespace nZqPxiDriverTools_1_0 {

// Builds and fills the table that find probes: create sizes it, add places items, and both get
// their slots from grow. No duplicate check happens here, so a caller searches before adding.
tIniNameIndex* tIniNameIndex::create(uint32_t caseSensitive, size_t expected) {
  tIniNameIndex* index = static_cast<tIniNameIndex*>(iniMalloc(sizeof(tIniNameIndex)));
  if (!index) return nullptr;
  index->slots = nullptr;
  index->mask = 0;
  index->count = 0;
  index->caseSensitive = caseSensitive;
  // Doubled to at least twice `expected`, so that many items fit without growing again: 20 gives
  // 64.
  size_t capacity = 16;
  while (capacity < expected * 2 && capacity < (SIZE_MAX >> 2)) capacity *= 2;
  if (!index->grow(capacity)) {
    std::free(index);
    return nullptr;
  }
  return index;
}

void tIniNameIndex::destroy(tIniNameIndex* index) {
  if (!index) return;
  std::free(index->slots);
  std::free(index);
}

bool tIniNameIndex::grow(size_t capacity) {
  if (capacity > (size_t(1) << 32) || capacity > SIZE_MAX / sizeof(tSlot)) return false;
  tSlot* fresh = static_cast<tSlot*>(iniMalloc(capacity * sizeof(tSlot)));
  if (!fresh) return false;
  // Zero marks a slot free, which ends every probe.
  std::memset(static_cast<void*>(fresh), 0, capacity * sizeof(tSlot));
  const size_t freshMask = capacity - 1;
  if (slots) {
    for (size_t i = 0; i <= mask; ++i) {
      if (!slots[i].place) continue;
      // The stored tag alone places the slot again; names are not needed.
      size_t j = slots[i].tag & freshMask;
      while (fresh[j].place) j = (j + 1) & freshMask;
      fresh[j] = slots[i];
    }
    // Freed only after copying; the failures above leave the old table intact.
    std::free(slots);
  }
  slots = fresh;
  mask = freshMask;
  return true;
}

bool tIniNameIndex::add(uint64_t hash, size_t position) {
  // position + 1 must fit 32 bits without wrapping to 0, the free mark.
  if (position >= 0xFFFFFFFFu) return false;
  // With 16 slots, the ninth item doubles the table first.
  if ((count + 1) * 2 > mask + 1 && !grow((mask + 1) * 2)) return false;
  const uint32_t tag = tagOf(hash);
  size_t j = tag & mask;
  while (slots[j].place) j = (j + 1) & mask;
  slots[j].tag = tag;
  slots[j].place = static_cast<uint32_t>(position + 1);
  ++count;
  return true;
}

}  // namespace nZqPxiDriverTools_1_0
