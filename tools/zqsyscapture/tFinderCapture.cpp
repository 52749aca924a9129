/*
 * Walks the finder's list into the simulated system and keeps failures beside the values. The
 * wrapper opens the list at construction, and that status steers load, capture and keptAsListed.
 * Capture turns each usable item into a record and puts a placeholder with a fault where an item
 * was not obtained, so later items keep their positions. Attribute reads share one failure check,
 * which decides whether a code is recorded.
 */
#include "tools/zqsyscapture/tFinderCapture.h"

#include "tools/zqsyscapture/tEntryTally.h"
#include "tools/zqsyscapture/tFailureRun.h"

namespace nZqSysCapture {

bool tFinderCapture::load(ordered_json& facts)
{
   facts = libraryFacts(GetModuleHandleA(kFinderLibrary));
   // A fatal status still passes when the library is loaded and the status names a cFinderWrapper
   // file: capture then records that code as a fault.
   return !(_opened.isFatal() &&
            (!_finder.isLibraryLoaded() || std::strstr(_opened.file, "cFinderWrapper") == nullptr));
}

void tFinderCapture::capture(tSimSystem& part)
{
   if (_opened.isFatal())
   {
      // The list itself fails: so must the replay's.
      _unread.add("the finder's list", _opened.code);
      part.faults.push_back(failingCall("nZQPXIFINDER100_openList", _opened.code));
      return;
   }
   const uint32_t count = nZqTools::tToolAccess::finderListCount(_finder);
   std::vector<tFinderListing> listing;
   tStatusRecord status;
   nZqTools::tToolAccess::listFinderItems(_finder, listing, kMaxFinderItems, status);
   if (status.isFatal())
   {
      _unread.add("the finder's list", status.code);
      return;
   }
   // With 5000 claimed and 1024 listed, the fault carries 5000 while the part holds 1024 items.
   if (count > listing.size())
   {
      // The replay's list claims as many; the items beyond are not there.
      nZqSim_1_0::tSimFault claim;
      claim.entry = "nZQPXIFINDER100_openList";
      claim.count = count;
      part.faults.push_back(claim);
      _unread.notReplayed("the finder lists " + std::to_string(count) + " items; the capture keeps the first " +
                          std::to_string(listing.size()));
   }
   tFailureRun run(_unread);
   for (const tFinderListing& listed : listing)
   {
      if (listed.itemStatus < 0 || listed.item == 0)
      {
         // A stand-in that keeps the item's place, and the failure the
         // finder gave for it.
         run.add("finder item", "finder items", listed.number, listed.itemStatus);
         tSimFinderItem kept;
         kept.comment = "an item the finder did not hand out";
         part.finderItems.push_back(kept);
         nZqSim_1_0::tSimFault fault;
         fault.entry = "nZQPXIFINDER100_getNthItem";
         // The fault is tied to the item's listed number. A negative status is replayed as that
         // status, a zero item without a failure as the value 0.
         fault.attribute = listed.number;
         if (listed.itemStatus < 0)
            fault.status = listed.itemStatus;
         else
            fault.value = 0;
         part.faults.push_back(fault);
         continue;
      }
      // Ending the run here puts it in the unread list ahead of this item's own attribute
      // failures.
      run.end();
      part.finderItems.push_back(captureItem(listed));
   }
   run.end();
}

// Lists the finder anew and compares counts, not the items themselves: 3 listed against 2 held
// gives false. A list that never opened gives true, as capture has already recorded that failure.
bool tFinderCapture::keptAsListed() const
{
   if (_opened.isFatal())
      return true;
   std::vector<tFinderListing> listing;
   tStatusRecord status;
   nZqTools::tToolAccess::listFinderItems(_finder, listing, kMaxFinderItems, status);
   size_t ofKind = 0;
   for (const tFinderListing& listed : listing)
      ofKind += listed.hasKind() && listed.kind == kFinderKindPorts;
   // A failed listing leaves nothing to compare, so it counts as kept.
   return status.isFatal() || ofKind == _finder.getItemCount();
}

// True tells the caller to store no value. Zero and positive codes count as read.
bool tFinderCapture::failed(int32_t code, uint32_t id, uint32_t n, tSimFinderItem& out)
{
   if (code >= 0)
      return false;
   if (code != nZqSim_1_0::kFinderErrAttributeNotSupported)
   {
      out.errors[id] = code;
      _unread.add("attribute " + hexText(id) + " of finder item " + std::to_string(n), code);
   }
   return true;
}

bool tFinderCapture::u32(tFinderItem item, uint32_t id, uint32_t n, tSimFinderItem& out)
{
   uint32_t value = 0;
   tStatusRecord status;
   _finder.getU32Attribute(item, id, &value, status);
   if (failed(status.code, id, n, out))
      return false;
   out.u32[id] = value;
   return true;
}

bool tFinderCapture::text(tFinderItem item, uint32_t id, uint32_t n, tSimFinderItem& out)
{
   const char* t = nullptr;
   tStatusRecord status;
   _finder.getStringAttribute(item, id, &t, status);
   if (failed(status.code, id, n, out))
      return false;
   // A null text that was read keeps an empty entry, which differs from an attribute left out.
   out.texts[id] = t ? std::optional<std::string>(t) : std::nullopt;
   return true;
}

tSimFinderItem tFinderCapture::captureItem(const tFinderListing& listed)
{
   const tFinderItem item = listed.item;
   const uint32_t n = listed.number;
   tSimFinderItem out;
   // The kind as the listing read it.
   if (listed.kindStatus >= 0)
      out.u32[kFinderKind] = listed.kind;
   else
      failed(listed.kindStatus, kFinderKind, n, out);
   // The results are ignored on purpose: a failure is already recorded, and the remaining
   // attributes are still read.
   u32(item, kFinderBus, n, out);
   u32(item, kFinderDevice, n, out);
   u32(item, kFinderFunction, n, out);
   text(item, kFinderModel, n, out);
   // Without a readable count no port is tried. The stored count stays as the finder gave it, even
   // when the loop stops at its limit.
   if (u32(item, kFinderPortCount, n, out))
      // The count is the finder's word; a port list longer than the attribute
      // space it lives in is not believed.
      for (uint32_t p = 0; p < out.u32[kFinderPortCount] && p < 0x7B0; ++p)
      {
         // Port p uses both base ids plus p, so a count of 2 reads offsets 0 and 1; one failed
         // port does not stop the next.
         u32(item, kFinderPortValue + p, n, out);
         text(item, kFinderPortLabel + p, n, out);
      }
   u32(item, kFinderLinkValue, n, out);
   return out;
}

}  // namespace nZqSysCapture
