#include "tools/zqsyscapture/tFinderCapture.h"

namespace nZqSysCapture {

bool tFinderCapture::load(ordered_json& facts)
{
   facts = libraryFacts(GetModuleHandleA(kFinderLibrary));
   return !(_opened.isFatal() &&
            (!_finder.isLibraryLoaded() || std::strstr(_opened.file, "cFinderWrapper") == nullptr));
}

ordered_json tFinderCapture::capture(ordered_json& faults)
{
   ordered_json items = ordered_json::array();
   if (_opened.isFatal())
   {
      // The list itself fails: so must the replay's.
      _unread.add("the finder's list", _opened.code);
      faults.push_back(ordered_json{{"entry", "nZQPXIFINDER100_openList"}, {"status", _opened.code}});
      return items;
   }
   const uint32_t count = nZqTools::tToolAccess::finderListCount(_finder);
   std::vector<tFinderListing> listing;
   tStatusRecord status;
   nZqTools::tToolAccess::listFinderItems(_finder, listing, kMaxFinderItems, status);
   if (status.isFatal())
   {
      _unread.add("the finder's list", status.code);
      return items;
   }
   if (count > listing.size())
   {
      // The replay's list claims as many; the items beyond are not there.
      faults.push_back(ordered_json{{"entry", "nZQPXIFINDER100_openList"}, {"count", count}});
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
         items.push_back(ordered_json{{"comment", "an item the finder did not hand out"}, {"kind", nullptr}});
         ordered_json fault{{"entry", "nZQPXIFINDER100_getNthItem"}, {"attribute", listed.number}};
         if (listed.itemStatus < 0)
            fault["status"] = listed.itemStatus;
         else
            fault["value"] = 0;
         faults.push_back(fault);
         continue;
      }
      run.end();
      items.push_back(captureItem(listed));
   }
   run.end();
   return items;
}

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
   return status.isFatal() || ofKind == _finder.getItemCount();
}

bool tFinderCapture::failed(int32_t code, uint32_t id, uint32_t n, ordered_json& errors)
{
   if (code >= 0)
      return false;
   if (code != nZqSim_1_0::kFinderErrAttributeNotSupported)
   {
      errors[hexText(id)] = code;
      _unread.add("attribute " + hexText(id) + " of finder item " + std::to_string(n), code);
   }
   return true;
}

bool tFinderCapture::u32(tFinderItem item, uint32_t id, uint32_t n, uint32_t& value, ordered_json& errors)
{
   value = 0;
   tStatusRecord status;
   _finder.getU32Attribute(item, id, &value, status);
   return !failed(status.code, id, n, errors);
}

bool tFinderCapture::text(tFinderItem item, uint32_t id, uint32_t n, ordered_json& value, ordered_json& errors)
{
   const char* t = nullptr;
   tStatusRecord status;
   _finder.getStringAttribute(item, id, &t, status);
   if (failed(status.code, id, n, errors))
      return false;
   value = t ? ordered_json(std::string(t)) : ordered_json(nullptr);
   return true;
}

ordered_json tFinderCapture::captureItem(const tFinderListing& listed)
{
   const tFinderItem item = listed.item;
   const uint32_t n = listed.number;
   ordered_json out = ordered_json::object();
   ordered_json errors = ordered_json::object();
   uint32_t value = 0;
   // The kind as the listing read it.
   if (listed.kindStatus >= 0)
      out["kind"] = listed.kind;
   else
   {
      out["kind"] = nullptr;
      failed(listed.kindStatus, kFinderKind, n, errors);
   }
   uint32_t address[3] = {0, 0, 0};
   const bool read[3] = {u32(item, kFinderBus, n, address[0], errors),
                         u32(item, kFinderDevice, n, address[1], errors),
                         u32(item, kFinderFunction, n, address[2], errors)};
   ordered_json extra = ordered_json::object();
   putAddress(out, extra, {kFinderBus, kFinderDevice, kFinderFunction}, read, address);
   ordered_json model;
   if (text(item, kFinderModel, n, model, errors))
      out["model"] = model;
   uint32_t ports = 0;
   if (u32(item, kFinderPortCount, n, ports, errors))
   {
      ordered_json list = ordered_json::array();
      // The count is the finder's word; a port list longer than the attribute
      // space it lives in is not believed.
      for (uint32_t p = 0; p < ports && p < 0x7B0; ++p)
      {
         ordered_json port = ordered_json::object();
         if (u32(item, kFinderPortValue + p, n, value, errors))
            port["value"] = value;
         ordered_json label;
         if (text(item, kFinderPortLabel + p, n, label, errors))
            port["label"] = label;
         list.push_back(port);
      }
      out["ports"] = list;
      if (list.size() != ports)
         extra[hexText(kFinderPortCount)] = ports;
   }
   if (u32(item, kFinderLinkValue, n, value, errors))
      out["linkValue"] = value;
   if (!extra.empty())
      out["u32"] = extra;
   if (!errors.empty())
      out["errors"] = errors;
   return out;
}

}  // namespace nZqSysCapture
