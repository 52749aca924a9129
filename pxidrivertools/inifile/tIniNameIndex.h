// Hash index of the INI engine: the first item of every name (the sections of
// a document, the entries of a section) under one comparison rule, found
// without scanning. It holds one item per name: an item is added only when
// its name is not found. Pure logic; memory from iniMalloc.
//
// The index is an accelerator beside the ordered lists, which stay the truth:
// whoever cannot keep it right (a shortage of memory, a removal, a rename)
// drops it, and lookups search the list in order until it is built again.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nZqPxiDriverTools_1_0 {

struct tIniNameIndex {
  struct tSlot {
    uint64_t hash;
    void* item;  // null: free
  };
  tSlot* slots;
  size_t mask;  // capacity - 1 (a power of two)
  size_t count;
  uint32_t caseSensitive;  // the rule the hashes were taken under

  // The hash of a (trimmed) name under a rule: byte for byte, or upper-cased.
  static uint64_t hash(const char* name, size_t length, uint32_t caseSensitive);

  // Null when memory is short. destroy accepts null.
  static tIniNameIndex* create(uint32_t caseSensitive, size_t expected);
  static void destroy(tIniNameIndex* index);

  // Adds an item under its hash; false (the index unchanged) when memory is short.
  bool add(uint64_t hash, void* item);

  // The item of that hash that `matches` accepts, or null.
  template <class T, class Matches>
  T* find(uint64_t hash, Matches matches) const {
    for (size_t j = hash & mask; slots[j].item; j = (j + 1) & mask) {
      if (slots[j].hash != hash) continue;
      T* item = static_cast<T*>(slots[j].item);
      if (matches(item)) return item;
    }
    return nullptr;
  }

 private:
  bool grow(size_t capacity);
};

}  // namespace nZqPxiDriverTools_1_0
