// A container of the query library (the items of one kind below an item) and its
// walk into a vector of items.
#pragma once
#include <vector>

#include "zqqpxi/QPXILibrary.h"
#include "zqqpxi/Status.h"

namespace zqqpxi {

// Owns a container handle and destroys it once, when it dies (0: nothing).
class ItemContainer
{
public:
   ItemContainer(QPXILibrary& library, ContainerHandle handle) : _library(library), _handle(handle) {}
   ~ItemContainer()
   {
      if (_handle)
         _library.destroyItemContainer(_handle);
   }
   ItemContainer(const ItemContainer&) = delete;
   ItemContainer& operator=(const ItemContainer&) = delete;

   ContainerHandle handle() const { return _handle; }

   // The items of container kind `kind` of the item `owner` as `Element`s. Every
   // handle that the iteration delivers is closed before this returns; each
   // element owns a duplicate. A failure is raised and the container destroyed.
   template <class Element>
   static std::vector<Element> toVector(QPXILibrary& library, ItemHandle owner, uint32_t kind);

private:
   QPXILibrary& _library;
   ContainerHandle _handle;
};

template <class Element>
std::vector<Element> ItemContainer::toVector(QPXILibrary& library, ItemHandle owner, uint32_t kind)
{
   Status status;
   const ContainerHandle made = library.getItemContainer(owner, kind, status);
   // A container is ours to destroy only when it came with success: whatever
   // handle a failure gives back is not one.
   status.check();
   ItemContainer container(library, made);

   std::vector<Element> items;
   ItemIterator position = library.ItemIterator_begin(container.handle(), status);
   status.check();
   for (;;)
   {
      const ItemIterator end = library.ItemIterator_end(container.handle(), status);
      status.check();
      if (position == end)
         return items;
      const ItemHandle handle = library.ItemIterator_nextItem(container.handle(), &position, status);
      {
         const Element delivered(library, handle);
         items.push_back(delivered);
      }
      status.check();
   }
}

}  // namespace zqqpxi
