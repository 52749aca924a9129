// A PCI slot path: the chain of device/function nodes that leads to a function,
// independent of the bus numbers assigned at boot.
//
// Text form ("MR" form): "MR", the root as two upper-case hexadecimal digits,
// ":", then the node bytes from the front (the deepest node) to the back, each as
// two upper-case hexadecimal digits separated by ",", e.g. MR00:E0,08.
//
// Traversal maps (from the hardware descriptions) are tokens separated by ",":
// "d<device>f<function>" adds that node at the front (one level down), "-"
// removes the front node (one level up).
//
// Every operation reports into the caller's status record and does nothing when
// that already holds an error. A path whose own status holds an error (a copy
// that could not be completed) passes that error to every later caller.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pxidrivertools/containers/tTextBuffer.h"
#include "zqerr/tStatusRecord.h"

namespace nZqPxiDriverTools_1_0 {

class cSlotPath
{
public:
   cSlotPath();
   // Copies the nodes; when memory runs out the copy's own status holds -52000.
   cSlotPath(const cSlotPath& other);
   cSlotPath& operator=(const cSlotPath& other);
   virtual ~cSlotPath();

   // Removes all nodes.
   void clear();
   // Adds the node (device << 3) | function, truncated to 8 bits, at the front.
   void addNode(uint8_t device, uint8_t function, tStatusRecord& status);
   // Replaces the path by the "MR" form text; -313325 for a node that is not
   // hexadecimal (the nodes read before it are kept).
   void fromText(const char* text, tStatusRecord& status);
   // Writes the "MR" form into the buffer (emptied first).
   void toText(tTextBuffer& text, tStatusRecord& status) const;
   // Applies a traversal map text to the path; -313325 for a token that is
   // neither "d<n>f<n>" nor "-" (the changes of the earlier tokens stay). With
   // `refusedAt`, the offset in `map` where the refused token begins (npos when
   // none is refused), so that a report can name it.
   void applyTraversalMap(const char* map, tStatusRecord& status, size_t* refusedAt = nullptr);
   void applyTraversalMap(const std::string& map, tStatusRecord& status, size_t* refusedAt = nullptr);
   // Merges the path's own status into the caller's.
   void getStatus(tStatusRecord& status) const;

   uint8_t getRoot() const { return _root; }
   void setRoot(uint8_t root) { _root = root; }
   size_t getNodeCount() const { return _count; }
   bool isEmpty() const { return _count == 0; }
   // The node at `index`, counted from the front (the deepest node); 0 when out
   // of range.
   uint8_t getNode(size_t index) const;

   // Same root and the same nodes in the same order.
   bool operator==(const cSlotPath& other) const;
   bool operator!=(const cSlotPath& other) const { return !(*this == other); }

private:
   struct tNode
   {
      tNode* previous;  // towards the front
      tNode* next;      // towards the back
      uint8_t value;
   };

   // Own status check: merges an error of the path into the caller's status and
   // returns false then, or when the caller's status already holds an error.
   bool usable(tStatusRecord& status) const;
   bool pushFront(uint8_t value, tStatusRecord& status);
   bool pushBack(uint8_t value, tStatusRecord& status);
   void popFront();
   void copyNodes(const cSlotPath& other);

   tNode* _front = nullptr;
   tNode* _back = nullptr;
   size_t _count = 0;
   uint8_t _root = 0;
   tStatusRecord _status;
};

}  // namespace nZqPxiDriverTools_1_0
