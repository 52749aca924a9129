// One item of the system description (a session, a chassis, a slot, a device, a
// trigger bridge): the library that issued it and the handle it owns.
//
// The handle is closed when the item dies (also when it is 0); a copy gets a
// handle of its own through the library's duplicate; a move hands the handle on
// and leaves an item that must not be used again.
// Every operation that the library fails raises the library's status as a
// zqerr::Exception.
#pragma once
#include <cstdint>
#include <vector>

#include "zqqpxi/QPXILibrary.h"
#include "zqqpxi/Status.h"

namespace zqqpxi {

class Item
{
public:
   // Takes over `handle`, which `library` issued; the library object must outlive
   // the item.
   Item(QPXILibrary& library, ItemHandle handle);
   // Duplicates the handle unless it is 0.
   Item(const Item& other);
   Item(Item&& other) noexcept;
   Item& operator=(const Item& other);
   Item& operator=(Item&& other) noexcept;
   virtual ~Item();

   // The library's text for the attribute, valid while the library is loaded;
   // callers copy it at once.
   virtual const char* getStringAttribute(uint32_t id) const;
   virtual uint32_t getU32Attribute(uint32_t id) const;
   // The items of a container kind, each with a handle of its own.
   virtual std::vector<Item> getItemContainer(uint32_t kind) const;

   ItemHandle handle() const { return _handle; }
   QPXILibrary& library() const { return *_library; }

   void swap(Item& other) noexcept;

protected:
   // The shape of every operation that opens an item: the returned handle is
   // wrapped before the status is examined, so a handle that comes with a failure
   // is still closed.
   template <class Result>
   static Result adopt(QPXILibrary& library, ItemHandle handle, Status& status)
   {
      Result result(library, handle);
      status.check();
      return result;
   }

   // The item that holds this one, as a `Result` (openContainingItem with the
   // containing-item kind `kind`).
   template <class Result>
   Result openContaining(uint32_t kind) const
   {
      Status status;
      return adopt<Result>(*_library, _library->openContainingItem(_handle, kind, status), status);
   }

private:
   QPXILibrary* _library;
   ItemHandle _handle;
};

}  // namespace zqqpxi
