// The PXI system description (chassis, slots, trigger bridges, devices) through
// the plug-in's query library layer, with every failure kept so that a replay
// fails alike.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tools/platform/tToolAccess.h"
#include "tools/zqsyscapture/tCaptureText.h"
#include "tools/zqsyscapture/tEntryTally.h"
#include "tools/zqsyscapture/tUnread.h"
#include "zqerr/Exception.h"
#include "zqqpxi/zqqpxi.h"

namespace nZqSysCapture {

constexpr const char* kQueryLibrary = "zqqpxi.dll";

// The query library's attribute ids, as its layer names them for devices (the
// chassis and slots answer the same numbers and texts).
constexpr uint32_t idOf(zqqpxi::DeviceAttribute id) { return static_cast<uint32_t>(id); }
constexpr uint32_t kChassisNumber = idOf(zqqpxi::DeviceAttribute::chassisNumber);  // u32 of chassis, slots, devices
constexpr uint32_t kSlotNumber = idOf(zqqpxi::DeviceAttribute::slotNumber);        // u32 of slots and devices
constexpr uint32_t kBusNumber = idOf(zqqpxi::DeviceAttribute::busNumber);
constexpr uint32_t kDeviceNumber = idOf(zqqpxi::DeviceAttribute::deviceNumber);
constexpr uint32_t kFunctionNumber = idOf(zqqpxi::DeviceAttribute::functionNumber);
constexpr uint32_t kVendorName = idOf(zqqpxi::DeviceAttribute::vendorName);  // text
constexpr uint32_t kModelName = idOf(zqqpxi::DeviceAttribute::modelName);    // text
// The library's own codes for an attribute an item does not have and for a
// number or address it does not know.
constexpr int32_t kQueryNotSupported = -380752;
constexpr int32_t kQueryNotFound = -380751;


class tQueryCapture
{
public:
   tQueryCapture(zqqpxi::QPXILibrary& library, tUnread& unread) : _library(library), _unread(unread) {}

   // The chassis; `faults` gets the calls that fail whatever they are asked
   // about. `addresses` are the PCI functions known otherwise (the bridges),
   // where devices of lists that fail are looked for.
   ordered_json capture(ordered_json& faults, const std::vector<std::array<uint32_t, 3>>& addresses)
   {
      ordered_json chassisList = ordered_json::array();
      std::unique_ptr<zqqpxi::Session> session;
      try
      {
         session.reset(new zqqpxi::Session(zqqpxi::Session::open(_library, 0)));
      }
      catch (const zqerr::ExceptionBase& e)
      {
         _unread.add("a session of the system description", e.code());
         faults.push_back(ordered_json{{"entry", "zqqpxi_openPXISession"}, {"status", e.code()}});
         return chassisList;
      }
      std::vector<zqqpxi::Chassis> chassis;
      if (const int32_t code =
             _unread.attempt("the chassis of the system description", [&] { chassis = session->getChassis(); }))
      {
         // The list fails; the chassis still open by number.
         faults.push_back(ordered_json{{"entry", "zqqpxi_getItemContainer"}, {"attribute", 0}, {"status", code}});
         openChassis(*session, chassis);
         _unread.notReplayed("the chassis list fails; a replay has the chassis that open by the numbers 1 to 255");
      }
      for (size_t c = 0; c < chassis.size(); ++c)
         chassisList.push_back(captureChassis(chassis[c], c));
      if (!_unlisted.empty())
         findUnlistedDevices(*session, addresses, chassisList);
      probeDevicesByAddress(*session, chassisList);
      settle(faults);
      return chassisList;
   }

private:
   template <class F>
   bool attempt(const std::string& what, F&& read)
   {
      return _unread.attempt(what, read) == 0;
   }

   // The slot text's lookup: each device with an address, opened by it as the
   // plug-in opens it.
   void probeDevicesByAddress(const zqqpxi::Session& session, const ordered_json& chassisList)
   {
      for (const ordered_json& c : chassisList)
         if (c.contains("devices"))
            for (const ordered_json& d : c["devices"])
            {
               if (!d.contains("address"))
                  continue;
               try
               {
                  session.openDeviceByAddr(zqqpxi::DeviceAddress{0, d["address"][0].get<uint32_t>(),
                                                                 d["address"][1].get<uint32_t>(),
                                                                 d["address"][2].get<uint32_t>()});
                  _deviceByAddress.worked();
               }
               catch (const zqerr::ExceptionBase& e)
               {
                  _deviceByAddress.failed(e.code());
               }
            }
   }

   // What the tallies of the lookups and of the attributes read of many items
   // give a replay: one fault for an entry point (or one attribute of it) that
   // failed at every call alike, else a word for the failures the system file
   // cannot place.
   void settle(ordered_json& faults)
   {
      _slotByNumber.settle(faults, _unread, false);
      _deviceByAddress.settle(faults, _unread, false);
      for (auto* reads : {&_u32Reads, &_textReads})
         for (auto& r : *reads)
         {
            r.second.tally.settle(faults, _unread, true, hex(r.first));
            if (!r.second.tally.failsAlike())
               for (const std::string& of : r.second.unplaced)
                  _unread.notReplayed("attribute " + hex(r.first) + " of " + of +
                                      " cannot be read; a replay answers it");
         }
   }

   // The reads of one attribute over every item, and the items whose failure
   // the system file has no place for (chassis, slots).
   struct tAttributeReads
   {
      explicit tAttributeReads(const char* entry) : tally(entry, "", false) {}
      tEntryTally tally;
      std::vector<std::string> unplaced;
   };
   tAttributeReads& readsOf(std::map<uint32_t, tAttributeReads>& reads, uint32_t id, const char* entry)
   {
      auto found = reads.find(id);
      if (found == reads.end())
         found = reads.emplace(id, tAttributeReads(entry)).first;
      return found->second;
   }

   void openChassis(const zqqpxi::Session& session, std::vector<zqqpxi::Chassis>& chassis)
   {
      for (uint32_t n = 1; n <= 255; ++n)
      {
         try
         {
            chassis.push_back(session.openChassisByNumber(n));
         }
         catch (const zqerr::ExceptionBase& e)
         {
            if (e.code() == kQueryNotFound)
               continue;
            _unread.add("chassis " + std::to_string(n), e.code());
            return;
         }
      }
   }

   // Devices in slots whose lists fail, found at the PCI addresses known
   // otherwise, put in their chassis in slot order.
   void findUnlistedDevices(const zqqpxi::Session& session, const std::vector<std::array<uint32_t, 3>>& addresses,
                            ordered_json& chassisList)
   {
      for (const auto& a : addresses)
      {
         std::unique_ptr<zqqpxi::Device> device;
         uint32_t chassisNumber = 0, slot = 0;
         try
         {
            device.reset(new zqqpxi::Device(session.openDeviceByAddr(zqqpxi::DeviceAddress{0, a[0], a[1], a[2]})));
            chassisNumber = device->getU32Attribute(kChassisNumber);
            slot = device->getU32Attribute(kSlotNumber);
         }
         catch (const zqerr::ExceptionBase&)
         {
            continue;
         }
         auto where = _unlisted.find({chassisNumber, slot});
         if (where == _unlisted.end())
            continue;
         ordered_json& devices = chassisList[where->second]["devices"];
         if (devices.is_null())
            devices = ordered_json::array();
         const std::string name = "the device at " + std::to_string(a[0]) + ":" + std::to_string(a[1]) + "." +
                                  std::to_string(a[2]);
         ordered_json found = captureDevice(*device, slot, chassisNumber, name);
         found["comment"] = "found by its address: the slot's device list fails";
         size_t at = devices.size();
         while (at > 0 && devices[at - 1]["slot"].get<uint32_t>() > slot)
            --at;
         devices.insert(devices.begin() + static_cast<std::ptrdiff_t>(at), found);
      }
      for (const auto& u : _unlisted)
         _unread.notReplayed("the devices of slot " + std::to_string(u.first.second) + " of chassis " +
                             std::to_string(u.first.first) + " are those found at the bridges' addresses");
   }

   // Whether the item answers the attribute; failures other than "not supported"
   // are recorded, and kept in `errors` when it is given.
   void failed(const zqerr::ExceptionBase& e, const std::string& what, uint32_t id, ordered_json* errors)
   {
      if (e.code() == kQueryNotSupported)
         return;
      _unread.add(what, e.code());
      if (errors)
         (*errors)[hex(id)] = e.code();
   }

   bool u32(const zqqpxi::Item& item, uint32_t id, const std::string& of, uint32_t& value,
            ordered_json* errors = nullptr)
   {
      tAttributeReads& reads = readsOf(_u32Reads, id, "zqqpxi_getU32Attribute");
      try
      {
         value = item.getU32Attribute(id);
         reads.tally.worked();
         return true;
      }
      catch (const zqerr::ExceptionBase& e)
      {
         if (e.code() == kQueryNotSupported)
            reads.tally.worked();
         else
         {
            reads.tally.failed(e.code());
            if (!errors)
               reads.unplaced.push_back(of);
         }
         failed(e, "attribute " + hex(id) + " of " + of, id, errors);
         return false;
      }
   }

   bool text(const zqqpxi::Item& item, uint32_t id, const std::string& of, ordered_json& value,
             ordered_json* errors = nullptr)
   {
      tAttributeReads& reads = readsOf(_textReads, id, "zqqpxi_getStringAttribute");
      try
      {
         const char* t = item.getStringAttribute(id);
         value = t ? ordered_json(std::string(t)) : ordered_json(nullptr);
         reads.tally.worked();
         return true;
      }
      catch (const zqerr::ExceptionBase& e)
      {
         if (e.code() == kQueryNotSupported)
            reads.tally.worked();
         else
         {
            reads.tally.failed(e.code());
            if (!errors)
               reads.unplaced.push_back(of);
         }
         failed(e, "text attribute " + hex(id) + " of " + of, id, errors);
         return false;
      }
   }

   ordered_json captureChassis(const zqqpxi::Chassis& chassis, size_t index)
   {
      const std::string name = "chassis " + std::to_string(index + 1) + " of the list";
      ordered_json out = ordered_json::object();
      uint32_t number = static_cast<uint32_t>(index + 1);
      if (u32(chassis, kChassisNumber, name, number))
         out["number"] = number;
      std::vector<zqqpxi::Slot> slots;
      ordered_json fails = ordered_json::object();
      const int32_t slotsFailed = _unread.attempt("the slots of " + name, [&] { slots = chassis.getSlots(); });
      bool slotsKnown = slotsFailed == 0;
      if (!slotsKnown)
      {
         // The list fails; the slots can still be opened one by one, as the
         // plug-in opens slot 1.
         fails["slots"] = slotsFailed;
         slotsKnown = openSlots(chassis, name, slots);
      }
      if (slotsKnown || !slots.empty())
         out["slots"] = slots.size();
      if (!slotsKnown)
         _unread.notReplayed("the number of slots of " + name + " is not known; a replay has the " +
                             std::to_string(slots.size()) + " that could be opened");
      // The plug-in opens slot 1 by its number: each slot is opened so too.
      for (uint32_t n = 1; slotsFailed == 0 && n <= slots.size(); ++n)
         try
         {
            nZqTools::tToolAccess::openSlotByNumber(chassis, n);
            _slotByNumber.worked();
         }
         catch (const zqerr::ExceptionBase& e)
         {
            _slotByNumber.failed(e.code());
         }
      ordered_json value;
      if (text(chassis, kVendorName, name, value))
         out["vendor"] = value;
      if (text(chassis, kModelName, name, value))
         out["model"] = value;
      std::vector<zqqpxi::TriggerBridge> triggers;
      if (const int32_t code =
             _unread.attempt("the trigger bridges of " + name, [&] { triggers = chassis.getTriggerBridges(); }))
         fails["triggerBridges"] = code;
      if (!fails.empty())
         out["fails"] = fails;
      if (!triggers.empty())
         out["triggerBridges"] = triggers.size();

      ordered_json devices = ordered_json::array();
      ordered_json failingSlots = ordered_json::object();
      for (size_t s = 0; s < slots.size(); ++s)
      {
         const std::string slotName = "slot " + std::to_string(s + 1) + " of " + name;
         uint32_t slotNumber = static_cast<uint32_t>(s + 1);
         if (u32(slots[s], kSlotNumber, slotName, slotNumber) && slotNumber != s + 1)
            _unread.notReplayed(slotName + " is numbered " + std::to_string(slotNumber) +
                                "; a system file numbers slots 1 to N");
         std::vector<zqqpxi::Device> inSlot;
         if (const int32_t code = _unread.attempt("the devices in " + slotName, [&] { inSlot = slots[s].getDevices(); }))
         {
            failingSlots[std::to_string(s + 1)] = code;
            _unlisted[{number, static_cast<uint32_t>(s + 1)}] = index;
         }
         for (size_t d = 0; d < inSlot.size(); ++d)
            devices.push_back(captureDevice(inSlot[d], static_cast<uint32_t>(s + 1), number,
                                            "device " + std::to_string(d + 1) + " in " + slotName));
      }
      if (!failingSlots.empty())
         out["failingSlots"] = failingSlots;
      if (!devices.empty())
         out["devices"] = devices;
      return out;
   }

   // Opens slots 1, 2, ... until the library knows no more; true when it said
   // so, false when another failure ended the search.
   bool openSlots(const zqqpxi::Chassis& chassis, const std::string& name, std::vector<zqqpxi::Slot>& slots)
   {
      for (uint32_t n = 1; n <= 255; ++n)
      {
         try
         {
            slots.push_back(nZqTools::tToolAccess::openSlotByNumber(chassis, n));
         }
         catch (const zqerr::ExceptionBase& e)
         {
            if (e.code() == kQueryNotFound)
               return true;
            _unread.add("slot " + std::to_string(n) + " of " + name, e.code());
            return false;
         }
      }
      return true;
   }

   ordered_json captureDevice(const zqqpxi::Device& device, uint32_t slot, uint32_t chassisNumber,
                              const std::string& name)
   {
      ordered_json out{{"slot", slot}};
      ordered_json extra = ordered_json::object();
      ordered_json u32Errors = ordered_json::object(), textErrors = ordered_json::object();
      uint32_t address[3] = {0, 0, 0};
      const bool read[3] = {u32(device, kBusNumber, name, address[0], &u32Errors),
                            u32(device, kDeviceNumber, name, address[1], &u32Errors),
                            u32(device, kFunctionNumber, name, address[2], &u32Errors)};
      ordered_json value;
      if (text(device, kVendorName, name, value, &textErrors))
         out["vendor"] = value;
      if (text(device, kModelName, name, value, &textErrors))
         out["model"] = value;
      putAddress(out, extra, {kBusNumber, kDeviceNumber, kFunctionNumber}, read, address);
      // The system file gives a device its slot's and chassis's numbers; a device
      // that says otherwise keeps its own.
      uint32_t number = 0;
      if (u32(device, kChassisNumber, name, number, &u32Errors) && number != chassisNumber)
         extra[hex(kChassisNumber)] = number;
      if (u32(device, kSlotNumber, name, number, &u32Errors) && number != slot)
         extra[hex(kSlotNumber)] = number;
      if (!extra.empty())
         out["u32"] = extra;
      if (!u32Errors.empty() || !textErrors.empty())
      {
         ordered_json errors = ordered_json::object();
         if (!u32Errors.empty())
            errors["u32"] = u32Errors;
         if (!textErrors.empty())
            errors["strings"] = textErrors;
         out["errors"] = errors;
      }
      return out;
   }

   zqqpxi::QPXILibrary& _library;
   tUnread& _unread;
   tEntryTally _slotByNumber{"zqqpxi_openSlotByNumber", "the opening of each slot by its number"};
   tEntryTally _deviceByAddress{"zqqpxi_openDeviceByAddr", "the opening of each device by its address"};
   std::map<uint32_t, tAttributeReads> _u32Reads, _textReads;
   // Slots whose device lists fail: (chassis number, slot) -> index in the list.
   std::map<std::pair<uint32_t, uint32_t>, size_t> _unlisted;
};

}  // namespace nZqSysCapture
