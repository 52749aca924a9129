/*
 * Manages the lifetime of one library handle and turns failed attribute reads into exceptions.
 * Copying asks the library for a second handle, moving transfers the existing one, and the
 * destructor closes whatever is left. Both assignments are built on swap.
 */
#include "zqqpxi/Item.h"

#include <utility>

#include "zqqpxi/ItemContainer.h"

namespace zqqpxi {

Item::Item(QPXILibrary& library, ItemHandle handle) : _library(&library), _handle(handle)
{
}

Item::Item(const Item& other) : _library(other._library), _handle(0)
{
   if (other._handle == 0)
      return;
   Status status;
   const ItemHandle copy = _library->duplicate(other._handle, status);
   // The destructor does not run when a constructor throws, so the handle has to be closed here
   // before check raises.
   if (status.failed())
   {
      // a handle that comes with a failure is not kept
      _library->close(copy);
      status.check();
   }
   _handle = copy;
}

// The moved-from item keeps no library: it has nothing to close.
Item::Item(Item&& other) noexcept : _library(other._library), _handle(other._handle)
{
   other._library = nullptr;
   other._handle = 0;
}

Item& Item::operator=(const Item& other)
{
   if (this != &other)
   {
      // If duplicating raises, this item is unchanged; otherwise the old handle is closed when
      // copy goes out of scope.
      Item copy(other);
      swap(copy);
   }
   return *this;
}

Item& Item::operator=(Item&& other) noexcept
{
   // The old handle moves into other and stays open until other is destroyed or gives it up.
   swap(other);
   return *this;
}

Item::~Item()
{
   if (_library)
      _library->close(_handle);
}

void Item::swap(Item& other) noexcept
{
   std::swap(_library, other._library);
   std::swap(_handle, other._handle);
}

const char* Item::getStringAttribute(uint32_t id) const
{
   Status status;
   const char* text = _library->getStringAttribute(_handle, id, status);
   status.check();
   return text;
}

uint32_t Item::getU32Attribute(uint32_t id) const
{
   Status status;
   const uint32_t value = _library->getU32Attribute(_handle, id, status);
   status.check();
   return value;
}

std::vector<Item> Item::getItemContainer(uint32_t kind) const
{
   return ItemContainer::toVector<Item>(*_library, _handle, kind);
}

}  // namespace zqqpxi
