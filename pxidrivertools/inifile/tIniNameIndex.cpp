// Hash table with linear probing, bounded probes, an AVL tree beside it for
// the names that do not fit, and numbers that follow removals.
#include "pxidrivertools/inifile/tIniNameIndex.h"

#include "pxidrivertools/inifile/tIniText.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>

namespace nZqPxiDriverTools_1_0 {

bool tIniNameIndex::sameHashForTests = false;
bool tIniNameIndex::countingForTests = false;
uint64_t tIniNameIndex::comparisons = 0;

namespace {

// The key of the hash: drawn once per process from where its code and stack
// lie and from the clocks; the first thread to draw it wins.
std::atomic<uint64_t> gHashKey{0};

uint64_t splitMix(uint64_t x) {
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

uint64_t drawKey() {
  const int local = 0;
  uint64_t key = splitMix(reinterpret_cast<uintptr_t>(&local) ^
                          (uint64_t(reinterpret_cast<uintptr_t>(&gHashKey)) << 17) ^
                          static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                          (static_cast<uint64_t>(
                               std::chrono::system_clock::now().time_since_epoch().count()) << 29));
  if (!key) key = 0x9E3779B97F4A7C15ull;
  uint64_t none = 0;
  if (!gHashKey.compare_exchange_strong(none, key, std::memory_order_relaxed)) return none;
  return key;
}

// The second half of the key follows from the first (one word to publish).
inline uint64_t secondKey(uint64_t k0) { return (k0 * 0xD6E8FEB86659FD93ull) ^ 0x2545F4914F6CDD1Dull; }

}  // namespace

uint64_t tIniNameIndex::hashUnder(uint32_t caseSensitive, const char* name, size_t length) {
  if (sameHashForTests) return 0x5DEECE66D2545F49ull;
  uint64_t k0 = gHashKey.load(std::memory_order_relaxed);
  if (!k0) k0 = drawKey();
  return sipHash<1, 3>(k0, secondKey(k0), name, length, caseSensitive == 0);
}

namespace {
const uint32_t kMostDistancedBits = 27;  // placeBits up to which slots keep a distance and a tag
const uint32_t kDistanceBits = 5;        // distances 0 to 31: kProbeLimit at most 32
static_assert(tIniNameIndex::kProbeLimit <= (1u << kDistanceBits), "distances fit their bits");

uint32_t log2Of(size_t capacity) { return static_cast<uint32_t>(__builtin_ctzll(capacity)); }

// The bits of a slot that hold numbers up to `number` + 1 (all ones kept for
// "removed"), with room for as many numbers again, and at least one more than
// the table's bits.
uint32_t placeBitsFor(uint64_t number, size_t capacity) {
  uint32_t bits = log2Of(capacity) + 1;
  while (bits < 32 && (number + 2) * 2 > (uint64_t(1) << bits)) ++bits;
  return bits;
}
}  // namespace

tIniNameIndex* tIniNameIndex::create(uint32_t caseSensitive, size_t expected, const void* list,
                                     tNameAt nameAt) {
  tIniNameIndex* index = static_cast<tIniNameIndex*>(iniMalloc(sizeof(tIniNameIndex)));
  if (!index) return nullptr;
  std::memset(static_cast<void*>(index), 0, sizeof(tIniNameIndex));
  index->caseSensitive = caseSensitive != 0;
  index->list = list;
  index->nameAt = nameAt;
  index->nodeCount = 1;
  size_t capacity = 16;
  while (capacity * 3 < expected * 4 && capacity < (size_t(1) << 31)) capacity *= 2;
  index->placeBits = placeBitsFor(expected, capacity);
  index->tagBits = index->placeBits <= kMostDistancedBits ? kMostDistancedBits - index->placeBits : 0;
  index->slots = static_cast<tSlot*>(iniMalloc(capacity * sizeof(tSlot)));
  if (!index->slots) {
    std::free(index);
    return nullptr;
  }
  std::memset(static_cast<void*>(index->slots), 0, capacity * sizeof(tSlot));
  index->mask = capacity - 1;
  return index;
}

void tIniNameIndex::destroy(tIniNameIndex* index) {
  if (!index) return;
  std::free(index->slots);
  std::free(index->nodes);
  std::free(index->removed);
  std::free(index);
}

size_t tIniNameIndex::bytes() const {
  return sizeof(tIniNameIndex) + (mask + 1) * sizeof(tSlot) + size_t(nodeCapacity) * sizeof(tNode) +
         size_t(removedCapacity) * sizeof(uint32_t);
}

// ---------------------------------------------------------------------------
// Numbers and positions

uint32_t tIniNameIndex::positionOf(uint32_t number) const {
  if (!removedCount) return number;
  const uint32_t below = static_cast<uint32_t>(std::lower_bound(removed, removed + removedCount, number) - removed);
  return number - below;
}

// The number an item at `position` has (or gets); *rank: how many removed
// numbers lie below it. removed[i] - i (the items below removed[i]) grows with
// i, so the first i with removed[i] - i > position is found by halving.
uint32_t tIniNameIndex::numberOf(uint32_t position, uint32_t* rank) const {
  uint32_t low = 0;
  uint32_t high = removedCount;
  while (low < high) {
    const uint32_t middle = low + (high - low) / 2;
    if (removed[middle] - middle > position)
      high = middle;
    else
      low = middle + 1;
  }
  *rank = low;
  return position + low;
}

bool tIniNameIndex::nameOf(uint32_t number, const char** name, size_t* length) const {
  return nameAt(list, positionOf(number), name, length);
}

int tIniNameIndex::order(const char* name, size_t length, uint32_t number) const {
  counted();
  const char* known = nullptr;
  size_t knownLength = 0;
  if (!nameOf(number, &known, &knownLength)) return 1;
  const size_t common = length < knownLength ? length : knownLength;
  if (caseSensitive) {
    const int c = std::memcmp(name, known, common);
    if (c) return c;
  } else {
    for (size_t i = 0; i < common; ++i) {
      const unsigned char x = iniUpper(static_cast<unsigned char>(name[i]));
      const unsigned char y = iniUpper(static_cast<unsigned char>(known[i]));
      if (x != y) return x < y ? -1 : 1;
    }
  }
  return length == knownLength ? 0 : length < knownLength ? -1 : 1;
}

bool tIniNameIndex::same(const char* name, size_t length, uint32_t number) const {
  counted();
  const char* known = nullptr;
  size_t knownLength = 0;
  return nameOf(number, &known, &knownLength) &&
         iniSameName(known, knownLength, name, length, caseSensitive);
}

// ---------------------------------------------------------------------------
// The table
//
// A slot holds, from its lowest bit: the item's number + 1 in placeBits bits
// (all ones: the item was removed; a slot of 0 is free); then, while
// placeBits is at most kMostDistancedBits, the item's distance from its home
// slot in 5 bits and tagBits bits of its hash. The home slot is given by the
// top bits of the hash's upper half, the tag by the bits right below them,
// so a slot tells the first tableBits + tagBits bits of its item's hash:
// enough to place it in a table twice as large (one more bit of home, one
// less of tag) without reading its name. Only when no bit of tag is left
// (beyond 2^26 slots), or a slot has no room for the distance, are the
// names hashed again.


size_t tIniNameIndex::homeOf(uint64_t hash) const {
  const uint32_t k = log2Of(mask + 1);
  return static_cast<size_t>(static_cast<uint32_t>(hash >> 32) >> (32 - k));
}

uint32_t tIniNameIndex::tagOf(uint64_t hash) const {
  if (!tagBits) return 0;
  const uint32_t k = log2Of(mask + 1);
  return (static_cast<uint32_t>(hash >> 32) << k) >> (32 - tagBits);
}

tIniNameIndex::tSlot tIniNameIndex::slotOf(uint32_t tag, uint32_t distance, uint32_t number) const {
  tSlot slot = number + 1;
  if (placeBits <= kMostDistancedBits) {
    slot |= distance << placeBits;
    if (tagBits) slot |= tag << (placeBits + kDistanceBits);
  }
  return slot;
}

template <class Match>
size_t tIniNameIndex::runSlot(uint64_t hash, Match matches) const {
  const uint32_t pm = placeMask();
  const bool distanced = placeBits <= kMostDistancedBits;
  const uint32_t tag = tagOf(hash) << kDistanceBits;
  size_t j = homeOf(hash);
  for (uint32_t probe = 0; probe < kProbeLimit; ++probe, j = (j + 1) & mask) {
    const tSlot slot = slots[j];
    // A free slot ends the search: an item went to the tree only when every
    // slot of its run was taken, and slots are freed only by a rehash.
    if (slot == 0) return kFreeSlot;
    const uint32_t p = slot & pm;
    if (p == pm || (distanced && (slot >> placeBits) != (tag | probe))) continue;
    if (matches(p - 1)) return j;
  }
  return kRunFull;
}

int64_t tIniNameIndex::find(uint64_t hash, const char* name, size_t length) const {
  const size_t j = runSlot(hash, [&](uint32_t number) { return same(name, length, number); });
  if (j == kFreeSlot) return -1;
  if (j != kRunFull) return positionOf((slots[j] & placeMask()) - 1);
  const uint32_t node = root ? treeFind(name, length) : 0;
  return node ? int64_t(positionOf(nodes[node].number)) : -1;
}

bool tIniNameIndex::placeAt(size_t home, uint32_t tag, uint32_t number) {
  const uint32_t pm = placeMask();
  size_t j = home;
  for (uint32_t probe = 0; probe < kProbeLimit; ++probe, j = (j + 1) & mask) {
    const tSlot slot = slots[j];
    if (slot != 0 && (slot & pm) != pm) continue;
    if (slot != 0)
      --gone;
    else
      ++used;
    slots[j] = slotOf(tag, probe, number);
    return true;
  }
  return false;
}

bool tIniNameIndex::place(uint64_t hash, uint32_t number) { return placeAt(homeOf(hash), tagOf(hash), number); }

// Room in a slot for numbers up to `number`: the slots take more bits for the
// number and keep fewer of the tag (its lowest bits go), or none and no
// distance.
void tIniNameIndex::widen(uint32_t number) {
  const uint32_t bits = placeBitsFor(number, mask + 1);
  if (bits <= placeBits) return;
  const uint32_t oldBits = placeBits;
  const uint32_t oldTagBits = tagBits;
  const uint32_t oldMask = placeMask();
  const bool wasDistanced = oldBits <= kMostDistancedBits;
  placeBits = bits;
  tagBits = bits <= kMostDistancedBits ? std::min(oldTagBits, kMostDistancedBits - bits) : 0;
  const uint32_t pm = placeMask();
  for (size_t i = 0; i <= mask; ++i) {
    const tSlot slot = slots[i];
    if (slot == 0) continue;
    const uint32_t p = slot & oldMask;
    const uint32_t distance = wasDistanced ? (slot >> oldBits) & ((1u << kDistanceBits) - 1) : 0;
    const uint32_t tag = wasDistanced && oldTagBits ? (slot >> (oldBits + kDistanceBits)) >> (oldTagBits - tagBits) : 0;
    slots[i] = p == oldMask ? (slotOf(tag, distance, 0) & ~pm) | pm : slotOf(tag, distance, p - 1);
  }
}

bool tIniNameIndex::add(uint64_t hash, uint32_t position) {
  if (position >= 0x7FFFFFF0u) return false;
  uint32_t rank = 0;
  const uint32_t number = numberOf(position, &rank);
  if (number >= 0xFFFFFFF0u) return false;
  if (number + 1 >= placeMask()) widen(number);
  if ((used + 1) * 4 > (mask + 1) * 3) {
    size_t capacity = mask + 1;
    if ((used - gone + 1) * 2 > capacity) capacity *= 2;  // else the gone slots make the room
    if (!rehash(capacity)) return false;
  }
  if (place(hash, number)) {
    ++count;
    return true;
  }
  const char* name = nullptr;
  size_t length = 0;
  if (!reserveNode() || !nameOf(number, &name, &length)) return false;
  root = insert(root, number, name, length);
  ++count;
  return true;
}

// Every item placed again in a table of `capacity` slots (as large as the
// one before or twice as large; the gone ones left out), those of the tree
// too. False when memory is short: the index is then of no use (its owner
// drops it).
bool tIniNameIndex::rehash(size_t capacity) {
  if (capacity > (size_t(1) << 31)) return false;
  const uint32_t oldBits = placeBits;
  const uint32_t oldTagBits = tagBits;
  const uint32_t oldPm = placeMask();
  const uint32_t oldK = log2Of(mask + 1);
  const uint32_t newK = log2Of(capacity);
  const size_t oldMask = mask;
  uint64_t largest = 0;  // the largest number held, + 1
  for (size_t i = 0; i <= oldMask; ++i) {
    const uint32_t p = slots[i] & oldPm;
    if (p != 0 && p != oldPm && p > largest) largest = p;
  }
  for (uint32_t n = 1; n < nodeCount; ++n)
    if (uint64_t(nodes[n].number) + 1 > largest) largest = uint64_t(nodes[n].number) + 1;
  const uint32_t newBits = std::max(oldBits, placeBitsFor(largest, capacity));
  const bool distanced = oldBits <= kMostDistancedBits;
  // The first bits of every item's hash are known from its slot.
  const bool fromSlots = distanced && oldK + oldTagBits >= newK;
  tSlot* fresh = static_cast<tSlot*>(iniMalloc(capacity * sizeof(tSlot)));
  const size_t words = fromSlots ? 0 : size_t(largest / 64 + 1);
  uint64_t* held = words ? static_cast<uint64_t*>(iniMalloc(words * sizeof(uint64_t))) : nullptr;
  if (!fresh || (words && !held)) {
    std::free(held);
    std::free(fresh);
    return false;
  }
  if (held) {
    // Which numbers the table holds, as bits, to hash their names in order.
    std::memset(held, 0, words * sizeof(uint64_t));
    for (size_t i = 0; i <= oldMask; ++i) {
      const uint32_t p = slots[i] & oldPm;
      if (p != 0 && p != oldPm) held[(p - 1) / 64] |= uint64_t(1) << ((p - 1) % 64);
    }
  }
  // The tree's numbers, to be placed by their names' hashes.
  uint32_t* treeItems = nullptr;
  const size_t inTree = count - (used - gone);
  if (inTree) {
    treeItems = static_cast<uint32_t*>(iniMalloc(inTree * sizeof(uint32_t)));
    if (!treeItems) {
      std::free(held);
      std::free(fresh);
      return false;
    }
    uint32_t stack[64];
    uint32_t depth = 0;
    uint32_t at = 0;
    stack[depth++] = root;
    while (depth) {
      const uint32_t node = stack[--depth];
      treeItems[at++] = nodes[node].number;
      if (nodes[node].left) stack[depth++] = nodes[node].left;
      if (nodes[node].right) stack[depth++] = nodes[node].right;
    }
  }
  std::memset(static_cast<void*>(fresh), 0, capacity * sizeof(tSlot));
  tSlot* old = slots;
  slots = fresh;
  mask = capacity - 1;
  used = gone = 0;
  root = 0;
  nodeCount = 1;
  freeNodes = 0;
  placeBits = newBits;
  const uint32_t mostTag = newBits <= kMostDistancedBits ? kMostDistancedBits - newBits : 0;
  tagBits = fromSlots ? std::min(mostTag, oldK + oldTagBits - newK) : mostTag;
  bool ok = true;
  const auto intoTree = [&](uint32_t number) {
    const char* name = nullptr;
    size_t length = 0;
    return reserveNode() && nameOf(number, &name, &length) && (root = insert(root, number, name, length), true);
  };
  if (fromSlots) {
    const uint32_t known = oldK + oldTagBits;  // bits of the hash a slot tells
    for (size_t i = 0; ok && i <= oldMask; ++i) {
      const tSlot slot = old[i];
      const uint32_t p = slot & oldPm;
      if (p == 0 || p == oldPm) continue;
      const uint32_t distance = (slot >> oldBits) & ((1u << kDistanceBits) - 1);
      const uint64_t home = (i - distance) & oldMask;
      const uint64_t tag = oldTagBits ? slot >> (oldBits + kDistanceBits) : 0;
      const uint64_t prefix = (home << oldTagBits) | tag;  // the first `known` bits
      const uint64_t newHome = prefix >> (known - newK);
      const uint64_t newTag = tagBits ? (prefix >> (known - newK - tagBits)) & ((uint64_t(1) << tagBits) - 1) : 0;
      if (!placeAt(static_cast<size_t>(newHome), static_cast<uint32_t>(newTag), p - 1)) ok = intoTree(p - 1);
    }
  } else {
    // The names hashed again, in the order of their numbers (the order of
    // the list: its names are read one after the other).
    for (size_t w = 0; ok && w < words; ++w) {
      for (uint64_t bitsLeft = held[w]; ok && bitsLeft; bitsLeft &= bitsLeft - 1) {
        const uint32_t number = static_cast<uint32_t>(w * 64 + uint32_t(__builtin_ctzll(bitsLeft)));
        const char* name = nullptr;
        size_t length = 0;
        ok = nameOf(number, &name, &length);
        if (ok && !place(hash(name, length), number)) ok = intoTree(number);
      }
    }
  }
  for (size_t i = 0; ok && i < inTree; ++i) {
    const char* name = nullptr;
    size_t length = 0;
    ok = nameOf(treeItems[i], &name, &length);
    if (ok && !place(hash(name, length), treeItems[i])) ok = intoTree(treeItems[i]);
  }
  std::free(old);
  std::free(held);
  std::free(treeItems);
  return ok;
}

// The items get their present positions as numbers; the removals are forgotten.
void tIniNameIndex::renumber() {
  const uint32_t pm = placeMask();
  for (size_t i = 0; i <= mask; ++i) {
    const uint32_t p = slots[i] & pm;
    if (p != 0 && p != pm) slots[i] = (slots[i] & ~pm) | (positionOf(p - 1) + 1);
  }
  for (uint32_t n = 1; n < nodeCount; ++n) nodes[n].number = positionOf(nodes[n].number);
  removedCount = 0;
}

bool tIniNameIndex::forget(uint32_t position) {
  const char* name = nullptr;
  size_t length = 0;
  if (!nameAt(list, position, &name, &length)) return false;
  const size_t j = runSlot(hash(name, length), [&](uint32_t number) { return positionOf(number) == position; });
  if (j == kFreeSlot) return false;
  if (j != kRunFull) {
    slots[j] |= placeMask();
    ++gone;
    --count;
    return true;
  }
  const uint32_t node = root ? treeFind(name, length) : 0;
  if (!node || positionOf(nodes[node].number) != position) return false;
  uint32_t number = 0;
  root = erase(root, name, length, &number);
  --count;
  return true;
}

bool tIniNameIndex::remove(uint32_t position, bool* held) {
  *held = forget(position);
  uint32_t rank = 0;
  const uint32_t number = numberOf(position, &rank);
  if (removedCount == removedCapacity) {
    const uint32_t grown = removedCapacity ? removedCapacity * 2 : 16;
    void* block = iniRealloc(removed, size_t(grown) * sizeof(uint32_t));
    if (!block) return false;
    removed = static_cast<uint32_t*>(block);
    removedCapacity = grown;
  }
  std::memmove(removed + rank + 1, removed + rank, size_t(removedCount - rank) * sizeof(uint32_t));
  removed[rank] = number;
  ++removedCount;
  // Renumbering costs a pass over the table: after a number of removals that
  // keeps the sorted list short and the passes rare.
  if (removedCount >= 1024 || removedCount > count + 16) renumber();
  return true;
}

// ---------------------------------------------------------------------------
// The tree

bool tIniNameIndex::reserveNode() {
  if (freeNodes || nodeCount < nodeCapacity) return true;
  if (nodeCapacity >= 0x40000000u) return false;
  const uint32_t grown = nodeCapacity ? nodeCapacity * 2 : 16;
  void* block = iniRealloc(nodes, size_t(grown) * sizeof(tNode));
  if (!block) return false;
  nodes = static_cast<tNode*>(block);
  nodeCapacity = grown;
  return true;
}

uint32_t tIniNameIndex::treeFind(const char* name, size_t length) const {
  uint32_t node = root;
  while (node) {
    const int c = order(name, length, nodes[node].number);
    if (c == 0) return node;
    node = c < 0 ? nodes[node].left : nodes[node].right;
  }
  return 0;
}

void tIniNameIndex::update(uint32_t node) {
  const uint32_t l = height(nodes[node].left);
  const uint32_t r = height(nodes[node].right);
  nodes[node].height = 1 + (l > r ? l : r);
}

uint32_t tIniNameIndex::rotate(uint32_t node, bool left) {
  uint32_t up;
  if (left) {
    up = nodes[node].right;
    nodes[node].right = nodes[up].left;
    nodes[up].left = node;
  } else {
    up = nodes[node].left;
    nodes[node].left = nodes[up].right;
    nodes[up].right = node;
  }
  update(node);
  update(up);
  return up;
}

uint32_t tIniNameIndex::balance(uint32_t node) {
  update(node);
  const uint32_t l = nodes[node].left;
  const uint32_t r = nodes[node].right;
  if (height(l) > height(r) + 1) {
    if (height(nodes[l].left) < height(nodes[l].right)) nodes[node].left = rotate(l, true);
    return rotate(node, false);
  }
  if (height(r) > height(l) + 1) {
    if (height(nodes[r].right) < height(nodes[r].left)) nodes[node].right = rotate(r, false);
    return rotate(node, true);
  }
  return node;
}

// The subtree with a node for `number` added (a node is reserved).
uint32_t tIniNameIndex::insert(uint32_t node, uint32_t number, const char* name, size_t length) {
  if (!node) {
    uint32_t made;
    if (freeNodes) {
      made = freeNodes;
      freeNodes = nodes[made].left;
    } else {
      made = nodeCount++;
    }
    nodes[made] = tNode{number, 0, 0, 1};
    return made;
  }
  if (order(name, length, nodes[node].number) < 0) {
    const uint32_t below = insert(nodes[node].left, number, name, length);
    nodes[node].left = below;
  } else {
    const uint32_t below = insert(nodes[node].right, number, name, length);
    nodes[node].right = below;
  }
  return balance(node);
}

void tIniNameIndex::freeNode(uint32_t node) {
  nodes[node].left = freeNodes;
  freeNodes = node;
}

uint32_t tIniNameIndex::eraseMin(uint32_t node, uint32_t* min) {
  if (!nodes[node].left) {
    *min = node;
    return nodes[node].right;
  }
  const uint32_t below = eraseMin(nodes[node].left, min);
  nodes[node].left = below;
  return balance(node);
}

uint32_t tIniNameIndex::erase(uint32_t node, const char* name, size_t length, uint32_t* number) {
  if (!node) return 0;
  const int c = order(name, length, nodes[node].number);
  if (c < 0) {
    const uint32_t below = erase(nodes[node].left, name, length, number);
    nodes[node].left = below;
  } else if (c > 0) {
    const uint32_t below = erase(nodes[node].right, name, length, number);
    nodes[node].right = below;
  } else {
    *number = nodes[node].number;
    const uint32_t l = nodes[node].left;
    const uint32_t r = nodes[node].right;
    freeNode(node);
    if (!l) return r;
    if (!r) return l;
    uint32_t min = 0;
    const uint32_t rest = eraseMin(r, &min);
    nodes[min].left = l;
    nodes[min].right = rest;
    return balance(min);
  }
  return balance(node);
}


}  // namespace nZqPxiDriverTools_1_0
