// Name index of the INI engine: the first item of every name (the sections of
// a document, the entries of a section) under one comparison rule, found
// without scanning. It holds one item per name, by its position in the list
// it indexes: an item is added only when its name is not found. Pure logic;
// memory from iniMalloc.
//
// A hash table first: open addressing, linear probing, at most three quarters
// full, four bytes a slot (a document of short sections holds one a section). An
// item goes into the table only within kProbeLimit slots of its home slot;
// one that finds that run of slots taken goes into an ordered tree (AVL) keyed
// by the name itself under the index's rule. So an add or a lookup costs at
// most kProbeLimit name comparisons in the table and O(log n) in the tree,
// whatever the hash gives: names that all share one hash make a deep tree,
// never a long scan. The hash is SipHash-1-3 under a key of this process
// drawn at the first use, so that names cannot be chosen to collide without
// the key.
//
// The index follows removals without being built again: the list positions
// behind a removed item move down by one, and the index keeps the numbers it
// gave its items (the position at the time of the add plus the removals
// before it) with the sorted list of removed numbers, from which the present
// position of a number follows. Now and then it renumbers its items and
// forgets the removals.
//
// The index is an accelerator beside the ordered lists, which stay the truth:
// whoever cannot keep it right (a shortage of memory) drops it, and lookups
// search the list in order until it is built again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace nZqPxiDriverTools_1_0 {

struct tIniNameIndex {
  // The name of the item at `position` of the indexed list; false when the
  // list is shorter.
  typedef bool (*tNameAt)(const void* list, uint32_t position, const char** name, size_t* length);

  // Four bytes a slot: the item's number + 1 (0 in a free slot; all ones: its
  // item was removed) in the low placeBits bits, which grow with the numbers
  // the index gives; above them, while there is room, the distance from the
  // item's home slot and some bits of its hash (a tag: most names that are
  // not the one looked for are passed over without reading them). See
  // tIniNameIndex.cpp.
  typedef uint32_t tSlot;
  // A tree node: an item's number, its subtrees (node numbers, 0: none) and
  // its height.
  struct tNode {
    uint32_t number;
    uint32_t left;
    uint32_t right;
    uint32_t height;
  };

  enum : size_t { kProbeLimit = 32 };

  tSlot* slots;
  size_t mask;   // capacity - 1 (a power of two, at most 2^31)
  size_t used;   // slots not free (items and gone ones)
  size_t gone;   // slots of removed items
  size_t count;  // items held, in the table and in the tree
  tNode* nodes;  // nodes[0] is unused (0 means none)
  uint32_t nodeCapacity;
  uint32_t nodeCount;  // nodes in use or on the free list, plus 1
  uint32_t freeNodes;  // first node of the free list (linked by left)
  uint32_t root;
  uint32_t* removed;  // numbers of removed items, ascending
  uint32_t removedCount;
  uint32_t removedCapacity;
  uint32_t caseSensitive;  // the rule of the index
  uint32_t placeBits;      // the bits of a slot that hold a number + 1
  uint32_t tagBits;        // the bits of a slot that hold a tag
  const void* list;
  tNameAt nameAt;

  // The hash of a (trimmed) name under a rule: byte for byte, or with the
  // letters a-z taken as A-Z (the case rule of the names, iniUpper), nothing
  // else folded. Every index and the reader's key filter take it so.
  static uint64_t hashUnder(uint32_t caseSensitive, const char* name, size_t length);
  uint64_t hash(const char* name, size_t length) const { return hashUnder(caseSensitive, name, length); }

  // Null when memory is short. destroy accepts null.
  static tIniNameIndex* create(uint32_t caseSensitive, size_t expected, const void* list, tNameAt nameAt);
  static void destroy(tIniNameIndex* index);

  // The position of the item of that name, or -1.
  int64_t find(uint64_t hash, const char* name, size_t length) const;
  // Adds the item at `position`, whose name the index does not hold, under
  // its hash; false (the index unchanged) when memory is short or the
  // position does not fit.
  bool add(uint64_t hash, uint32_t position);
  // The item at `position`, still in the list, leaves the index (its name is
  // then not found); nothing when the index does not hold it. True when it
  // held it.
  bool forget(uint32_t position);
  // The item at `position` is about to leave the list: the index forgets it
  // and moves the positions behind it down by one. *held: whether the index
  // held it (then a later item of its name, if any, may be added). False when
  // memory is short (drop the index).
  bool remove(uint32_t position, bool* held);
  // The bytes the index holds.
  size_t bytes() const;

  // Test seams (for one thread): every name hashes alike while
  // sameHashForTests is set (the worst case for the table); while
  // countingForTests is set, the name comparisons of lookups and adds (in an
  // index, or in order in a list without one) are counted in comparisons.
  static bool sameHashForTests;
  static bool countingForTests;
  static uint64_t comparisons;
  static void counted() {
    if (countingForTests) ++comparisons;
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

  // SipHash with C compression and D finalization rounds under the key
  // (k0, k1), of the bytes with their letters folded when `fold`.
  template <int C, int D>
  static uint64_t sipHash(uint64_t k0, uint64_t k1, const char* p, size_t n, bool fold) {
    uint64_t v0 = k0 ^ 0x736f6d6570736575ull;
    uint64_t v1 = k1 ^ 0x646f72616e646f6dull;
    uint64_t v2 = k0 ^ 0x6c7967656e657261ull;
    uint64_t v3 = k1 ^ 0x7465646279746573ull;
    const size_t whole = n & ~size_t(7);
    for (size_t at = 0; at < whole; at += 8) {
      uint64_t m;
      std::memcpy(&m, p + at, 8);
      if (fold) m = foldLetters(m);
      v3 ^= m;
      for (int i = 0; i < C; ++i) sipRound(v0, v1, v2, v3);
      v0 ^= m;
    }
    uint64_t tail = tailOf(p + whole, n & 7);
    if (fold) tail = foldLetters(tail);
    const uint64_t b = (uint64_t(n) << 56) | tail;
    v3 ^= b;
    for (int i = 0; i < C; ++i) sipRound(v0, v1, v2, v3);
    v0 ^= b;
    v2 ^= 0xff;
    for (int i = 0; i < D; ++i) sipRound(v0, v1, v2, v3);
    return v0 ^ v1 ^ v2 ^ v3;
  }

  // The last `k` (below 8) bytes of a name as a little-endian word, without a
  // call: two overlapping loads of four bytes, or the bytes one by one.
  static uint64_t tailOf(const char* p, size_t k) {
    if (k >= 4) {
      uint32_t low, high;
      std::memcpy(&low, p, 4);
      std::memcpy(&high, p + k - 4, 4);
      return uint64_t(low) | (uint64_t(high) << (8 * (k - 4)));
    }
    uint64_t tail = 0;
    for (size_t i = 0; i < k; ++i) tail |= uint64_t(static_cast<unsigned char>(p[i])) << (8 * i);
    return tail;
  }

 private:
  static uint64_t rotl(uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }
  static void sipRound(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) {
    v0 += v1; v1 = rotl(v1, 13); v1 ^= v0; v0 = rotl(v0, 32);
    v2 += v3; v3 = rotl(v3, 16); v3 ^= v2;
    v0 += v3; v3 = rotl(v3, 21); v3 ^= v0;
    v2 += v1; v1 = rotl(v1, 17); v1 ^= v2; v2 = rotl(v2, 32);
  }
  uint32_t placeMask() const { return placeBits >= 32 ? 0xFFFFFFFFu : (uint32_t(1) << placeBits) - 1; }
  size_t homeOf(uint64_t hash) const;
  uint32_t tagOf(uint64_t hash) const;
  tSlot slotOf(uint32_t tag, uint32_t distance, uint32_t number) const;
  bool placeAt(size_t home, uint32_t tag, uint32_t number);
  // The slot in the run of `hash` whose item `matches` (by its number), or
  // kFreeSlot when a free slot ends the run first (nothing of that hash is in
  // the tree then either), or kRunFull when every slot of the run is taken by
  // others (the item, if any, is in the tree).
  enum : size_t { kFreeSlot = ~size_t(0), kRunFull = ~size_t(0) - 1 };
  template <class Match>
  size_t runSlot(uint64_t hash, Match matches) const;
  void widen(uint32_t number);

  uint32_t positionOf(uint32_t number) const;
  uint32_t numberOf(uint32_t position, uint32_t* rank) const;
  bool nameOf(uint32_t number, const char** name, size_t* length) const;
  int order(const char* name, size_t length, uint32_t number) const;
  bool same(const char* name, size_t length, uint32_t number) const;
  bool place(uint64_t hash, uint32_t number);  // in the table, within kProbeLimit
  bool rehash(size_t capacity);
  void renumber();
  // The tree.
  bool reserveNode();
  uint32_t treeFind(const char* name, size_t length) const;
  uint32_t insert(uint32_t node, uint32_t number, const char* name, size_t length);
  uint32_t erase(uint32_t node, const char* name, size_t length, uint32_t* number);
  uint32_t eraseMin(uint32_t node, uint32_t* min);
  uint32_t balance(uint32_t node);
  uint32_t rotate(uint32_t node, bool left);
  uint32_t height(uint32_t node) const { return node ? nodes[node].height : 0; }
  void update(uint32_t node);
  void freeNode(uint32_t node);
};

}  // namespace nZqPxiDriverTools_1_0
