#include "tools/zqsyscapture/tQueryCapture.h"

namespace nZqSysCapture {

ordered_json tQueryCapture::capture(ordered_json& faults, const std::vector<std::array<uint32_t, 3>>& addresses)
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

void tQueryCapture::probeDevicesByAddress(const zqqpxi::Session& session, const ordered_json& chassisList)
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

void tQueryCapture::settle(ordered_json& faults)
{
   _slotByNumber.settle(faults, _unread, false);
   _deviceByAddress.settle(faults, _unread, false);
   for (auto* reads : {&_u32Reads, &_textReads})
      for (auto& r : *reads)
      {
         r.second.tally.settle(faults, _unread, true, hexText(r.first));
         if (!r.second.tally.failsAlike())
            for (const std::string& of : r.second.unplaced)
               _unread.notReplayed("attribute " + hexText(r.first) + " of " + of +
                                   " cannot be read; a replay answers it");
      }
}

tQueryCapture::tAttributeReads& tQueryCapture::readsOf(std::map<uint32_t, tAttributeReads>& reads, uint32_t id,
                                                       const char* entry)
{
   auto found = reads.find(id);
   if (found == reads.end())
      found = reads.emplace(id, tAttributeReads(entry)).first;
   return found->second;
}

void tQueryCapture::openChassis(const zqqpxi::Session& session, std::vector<zqqpxi::Chassis>& chassis)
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

void tQueryCapture::findUnlistedDevices(const zqqpxi::Session& session,
                                        const std::vector<std::array<uint32_t, 3>>& addresses,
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

void tQueryCapture::failed(tAttributeReads& reads, const zqerr::ExceptionBase& e, const std::string& what,
                           const std::string& of, uint32_t id, ordered_json* errors)
{
   if (e.code() == kQueryNotSupported)
   {
      reads.tally.worked();
      return;
   }
   reads.tally.failed(e.code());
   _unread.add(what, e.code());
   if (errors)
      (*errors)[hexText(id)] = e.code();
   else
      reads.unplaced.push_back(of);
}

bool tQueryCapture::u32(const zqqpxi::Item& item, uint32_t id, const std::string& of, uint32_t& value,
                        ordered_json* errors)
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
      failed(reads, e, "attribute " + hexText(id) + " of " + of, of, id, errors);
      return false;
   }
}

bool tQueryCapture::text(const zqqpxi::Item& item, uint32_t id, const std::string& of, ordered_json& value,
                         ordered_json* errors)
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
      failed(reads, e, "text attribute " + hexText(id) + " of " + of, of, id, errors);
      return false;
   }
}

ordered_json tQueryCapture::captureChassis(const zqqpxi::Chassis& chassis, size_t index)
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

bool tQueryCapture::openSlots(const zqqpxi::Chassis& chassis, const std::string& name, std::vector<zqqpxi::Slot>& slots)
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

ordered_json tQueryCapture::captureDevice(const zqqpxi::Device& device, uint32_t slot, uint32_t chassisNumber,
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
      extra[hexText(kChassisNumber)] = number;
   if (u32(device, kSlotNumber, name, number, &u32Errors) && number != slot)
      extra[hexText(kSlotNumber)] = number;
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

}  // namespace nZqSysCapture
