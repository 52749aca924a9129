// Hash index of the INI engine: the first item of every name (the sections of
// a document, the entries of a section) under one comparison rule, found
// without scanning. It holds one item per name, by its position in the list
// it indexes: an item is added only when its name is not found. Pure logic;
// memory from iniMalloc.
//
// The index is an accelerator beside the ordered lists, which stay the truth:
// whoever cannot keep it right (a shortage of memory, a removal, a rename)
// drops it, and lookups search the list in order until it is built again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nZqPxiDriverTools_1_0 {

struct tIniNameIndex {
  // Eight bytes a slot: 32 bits of the hash (which also place the slot) and
  // the item's position + 1 (0: free).
  struct tSlot {
    uint32_t tag;
    uint32_t place;
  };
  tSlot* slots;
  size_t mask;  // capacity - 1 (a power of two, at most 2^32)
  size_t count;
  uint32_t caseSensitive;  // the rule the hashes were taken under

  // The hash of a (trimmed) name under a rule: byte for byte, or without
  // regard to letter case.
  static uint64_t hash(const char* name, size_t length, uint32_t caseSensitive) {
    return mix(name, length, caseSensitive ? ~uint64_t(0) : kIgnoreCase);
  }

  // Null when memory is short. destroy accepts null.
  static tIniNameIndex* create(uint32_t caseSensitive, size_t expected);
  static void destroy(tIniNameIndex* index);

  // Adds the item at `position` under its hash; false (the index unchanged)
  // when memory is short or the position does not fit.
  bool add(uint64_t hash, size_t position);

  // The position of the item of that hash that `matches` (given a position)
  // accepts, or -1.
  template <class Matches>
  int64_t find(uint64_t hash, Matches matches) const {
    const uint32_t tag = tagOf(hash);
    for (size_t j = tag & mask; slots[j].place; j = (j + 1) & mask) {
      if (slots[j].tag != tag) continue;
      const uint32_t position = slots[j].place - 1;
      if (matches(position)) return position;
    }
    return -1;
  }

 private:
  bool grow(size_t capacity);
  static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }  // the better mixed half

  // Without regard to case every byte loses its 0x20 bit: names that differ
  // only in letter case give the same hash (some others do too, which the
  // comparison after the lookup sorts out).
  static constexpr uint64_t kIgnoreCase = ~uint64_t(0x2020202020202020ull);

  static uint64_t load8(const char* p) {
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
  }
  static uint64_t load4(const char* p) {
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
  }
  static uint64_t step(uint64_t h, uint64_t word) {
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
  }
  // Eight bytes at a time, the last eight overlapping the words before.
  static uint64_t mix(const char* name, size_t length, uint64_t keep) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    if (length >= 8) {
      for (size_t at = 0; at + 8 < length; at += 8) h = step(h, load8(name + at) & keep);
      h = step(h, load8(name + length - 8) & keep);
    } else if (length >= 4) {
      h = step(h, (load4(name) | (load4(name + length - 4) << 32)) & keep);
    } else if (length) {
      const uint64_t a = static_cast<unsigned char>(name[0]);
      const uint64_t b = static_cast<unsigned char>(name[length / 2]);
      const uint64_t c = static_cast<unsigned char>(name[length - 1]);
      h = step(h, (a | (b << 8) | (c << 16)) & keep);
    }
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 32);
  }
};

}  // namespace nZqPxiDriverTools_1_0
