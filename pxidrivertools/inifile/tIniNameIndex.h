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
  // The hash is keyed by a seed of its own, drawn when the index is made, so
  // that names chosen to fall on one slot for one index do not for another
  // (nor in another process). An add that probes past kCrowdedProbe slots
  // marks the index crowded: its owner builds it again under a new seed.
  bool crowded;
  uint8_t builds;  // how many times its owner built it (bounds the rebuilds)
  uint64_t seed;

  enum : size_t { kCrowdedProbe = 128 };
  enum : uint8_t { kMostBuilds = 4 };

  // The hash of a (trimmed) name under the index's rule and seed: byte for
  // byte, or with the letters a-z taken as A-Z (the case rule of the names,
  // iniUpper), nothing else folded.
  uint64_t hash(const char* name, size_t length) const {
    return caseSensitive ? mix(name, length, seed, false) : mix(name, length, seed, true);
  }

  // The same without a seed, folded as without regard to case: equal for
  // names equal under either rule (for filters, not for an index).
  static uint64_t foldedHash(const char* name, size_t length) { return mix(name, length, 0, true); }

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

  // A word of up to eight bytes of a name with its letters a-z made A-Z, all
  // eight at once; other bytes stay as they are.
  static uint64_t foldLetters(uint64_t word) {
    const uint64_t ones = 0x0101010101010101ull;
    const uint64_t low = word & (0x7F * ones);
    const uint64_t atLeastA = low + (0x80 - 'a') * ones;   // high bit: low >= 'a'
    const uint64_t beyondZ = low + (0x80 - 'z' - 1) * ones;  // high bit: low > 'z'
    const uint64_t lower = atLeastA & ~beyondZ & ~word & (0x80 * ones);  // and below 0x80
    return word ^ (lower >> 2);
  }

 private:
  bool grow(size_t capacity);
  static uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }  // the better mixed half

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
  static uint64_t word(uint64_t w, bool fold) { return fold ? foldLetters(w) : w; }
  // Eight bytes at a time, the last eight overlapping the words before (every
  // byte is taken, so names that differ under the rule give different words).
  static uint64_t mix(const char* name, size_t length, uint64_t seed, bool fold) {
    uint64_t h = seed ^ 0x9E3779B97F4A7C15ull ^ length;
    if (length >= 8) {
      for (size_t at = 0; at + 8 < length; at += 8) h = step(h, word(load8(name + at), fold));
      h = step(h, word(load8(name + length - 8), fold));
    } else if (length >= 4) {
      h = step(h, word(load4(name) | (load4(name + length - 4) << 32), fold));
    } else if (length) {
      const uint64_t a = static_cast<unsigned char>(name[0]);
      const uint64_t b = static_cast<unsigned char>(name[length / 2]);
      const uint64_t c = static_cast<unsigned char>(name[length - 1]);
      h = step(h, word(a | (b << 8) | (c << 16), fold));
    }
    h = step(h, seed);
    h *= 0x94D049BB133111EBull;
    return h ^ (h >> 32);
  }
};

}  // namespace nZqPxiDriverTools_1_0
