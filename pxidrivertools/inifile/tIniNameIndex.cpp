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
  while (capacity < expected * 2 && capacity < (size_t(1) << 31)) capacity *= 2;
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

int64_t tIniNameIndex::find(uint64_t hash, const char* name, size_t length) const {
  const uint32_t tag = tagOf(hash);
  size_t j = tag & mask;
  for (size_t probe = 0; probe < kProbeLimit; ++probe, j = (j + 1) & mask) {
    const uint32_t p = slots[j].place;
    // A free slot ends the search: an item went to the tree only when every
    // slot of its run was taken, and slots are freed only by a rehash.
    if (p == 0) return -1;
    if (p != kGone && slots[j].tag == tag && same(name, length, p - 1)) return positionOf(p - 1);
  }
  const uint32_t node = root ? treeFind(name, length) : 0;
  return node ? int64_t(positionOf(nodes[node].number)) : -1;
}

bool tIniNameIndex::place(uint32_t tag, uint32_t number) {
  size_t j = tag & mask;
  for (size_t probe = 0; probe < kProbeLimit; ++probe, j = (j + 1) & mask) {
    const uint32_t p = slots[j].place;
    if (p != 0 && p != kGone) continue;
    if (p == kGone)
      --gone;
    else
      ++used;
    slots[j].tag = tag;
    slots[j].place = number + 1;
    return true;
  }
  return false;
}

bool tIniNameIndex::add(uint64_t hash, uint32_t position) {
  if (position >= 0x7FFFFFF0u) return false;
  uint32_t rank = 0;
  const uint32_t number = numberOf(position, &rank);
  if (number >= 0xFFFFFFF0u) return false;
  if ((used + 1) * 2 > mask + 1) {
    size_t capacity = mask + 1;
    if ((used - gone + 1) * 4 > capacity) capacity *= 2;  // else the gone slots make the room
    if (!rehash(capacity)) return false;
  }
  if (place(tagOf(hash), number)) {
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

// Every item placed again in a table of `capacity` slots (the gone ones
// left out), those of the tree too. False when memory is short: the index is
// then of no use (its owner drops it).
bool tIniNameIndex::rehash(size_t capacity) {
  if (capacity > (size_t(1) << 31)) return false;
  tSlot* fresh = static_cast<tSlot*>(iniMalloc(capacity * sizeof(tSlot)));
  if (!fresh) return false;
  const size_t inTree = count - (used - gone);
  uint32_t* treeItems = nullptr;
  if (inTree) {
    treeItems = static_cast<uint32_t*>(iniMalloc(inTree * sizeof(uint32_t)));
    uint32_t at = 0;
    if (!treeItems || !collect(root, treeItems, &at)) {
      std::free(fresh);
      std::free(treeItems);
      return false;
    }
  }
  std::memset(static_cast<void*>(fresh), 0, capacity * sizeof(tSlot));
  tSlot* old = slots;
  const size_t oldMask = mask;
  slots = fresh;
  mask = capacity - 1;
  used = gone = 0;
  root = 0;
  nodeCount = 1;
  freeNodes = 0;
  bool ok = true;
  const auto again = [&](uint32_t tag, uint32_t number) {
    if (place(tag, number)) return true;
    const char* name = nullptr;
    size_t length = 0;
    if (!reserveNode() || !nameOf(number, &name, &length)) return false;
    root = insert(root, number, name, length);
    return true;
  };
  for (size_t i = 0; ok && i <= oldMask; ++i) {
    if (old[i].place != 0 && old[i].place != kGone) ok = again(old[i].tag, old[i].place - 1);
  }
  for (size_t i = 0; ok && i < inTree; ++i) {
    const char* name = nullptr;
    size_t length = 0;
    ok = nameOf(treeItems[i], &name, &length) && again(tagOf(hash(name, length)), treeItems[i]);
  }
  std::free(old);
  std::free(treeItems);
  return ok;
}

// The items get their present positions as numbers; the removals are forgotten.
void tIniNameIndex::renumber() {
  for (size_t i = 0; i <= mask; ++i) {
    const uint32_t p = slots[i].place;
    if (p != 0 && p != kGone) slots[i].place = positionOf(p - 1) + 1;
  }
  for (uint32_t n = 1; n < nodeCount; ++n) nodes[n].number = positionOf(nodes[n].number);
  removedCount = 0;
}

bool tIniNameIndex::forget(uint32_t position) {
  const char* name = nullptr;
  size_t length = 0;
  if (!nameAt(list, position, &name, &length)) return false;
  const uint32_t tag = tagOf(hash(name, length));
  size_t j = tag & mask;
  for (size_t probe = 0; probe < kProbeLimit; ++probe, j = (j + 1) & mask) {
    const uint32_t p = slots[j].place;
    if (p == 0) return false;
    if (p != kGone && slots[j].tag == tag && positionOf(p - 1) == position) {
      slots[j].place = kGone;
      ++gone;
      --count;
      return true;
    }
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

// The numbers of the subtree in name order, without recursion.
bool tIniNameIndex::collect(uint32_t node, uint32_t* out, uint32_t* at) const {
  // An AVL tree of at most 2^30 nodes is at most 44 levels deep.
  uint32_t stack[64];
  uint32_t depth = 0;
  while (node || depth) {
    while (node) {
      if (depth == 64) return false;
      stack[depth++] = node;
      node = nodes[node].left;
    }
    node = stack[--depth];
    out[(*at)++] = nodes[node].number;
    node = nodes[node].right;
  }
  return true;
}

}  // namespace nZqPxiDriverTools_1_0
