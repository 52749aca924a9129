/*
 * Reads chassis, slots and devices from a session of the system description into a tSimSystem and
 * notes what fails. Devices are gathered per chassis in _devices; slots whose device list fails
 * are remembered in _unlisted and filled afterwards by opening the given addresses. Then the
 * devices are opened by address as a probe, the tallies are settled into faults, and the devices
 * move into the part's single list. Attribute reads go through u32 and text, which keep one tally
 * per attribute id, so that settle can tell an attribute that fails alike from one that fails here
 * and there.
 */
#include "tools/zqsyscapture/tQueryCapture.h"

#include <optional>

namespace nZqSysCapture {

void tQueryCapture::capture(tSimSystem& part, const std::vector<std::array<uint32_t, 3>>& addresses)
{
   std::unique_ptr<zqqpxi::Session> session;
   try
   {
      session.reset(new zqqpxi::Session(zqqpxi::Session::open(_library, 0)));
   }
   catch (const zqerr::ExceptionBase& e)
   {
      _unread.add("a session of the system description", e.code());
      part.faults.push_back(failingCall("zqqpxi_openPXISession", e.code()));
      // Without a session nothing else can be asked: the part gets this one fault and no chassis
      // or devices.
      return;
   }
   std::vector<zqqpxi::Chassis> chassis;
   if (const int32_t code =
          _unread.attempt("the chassis of the system description", [&] { chassis = session->getChassis(); }))
   {
      // The list fails; the chassis still open by number.
      part.faults.push_back(failingCall("zqqpxi_getItemContainer", code, 0));
      openChassis(*session, chassis);
      _unread.notReplayed("the chassis list fails; a replay has the chassis that open by the numbers 1 to 255");
   }
   for (size_t c = 0; c < chassis.size(); ++c)
   {
      // captureChassis appends to _devices[c], so the entry has to exist before the call.
      _devices.emplace_back();
      part.chassis.push_back(captureChassis(chassis[c], c));
   }
   // Comes before the probe and settle, so that devices found here are opened by address too and
   // their attribute reads count in the tallies.
   if (!_unlisted.empty())
      findUnlistedDevices(*session, addresses);
   probeDevicesByAddress(*session);
   settle(part.faults);
   // Moves the devices out of _devices, so it comes after the steps that read them. d.slot is
   // zero-based and indexes the slots directly, and a device's index is the list's size before the
   // push: with three devices in the first chassis, the first device of the second gets index 3.
   for (size_t c = 0; c < _devices.size(); ++c)
      for (tSimDevice& d : _devices[c])
      {
         d.chassis = c;
         part.chassis[c].slots[d.slot].devices.push_back(part.devices.size());
         part.devices.push_back(std::move(d));
      }
}

void tQueryCapture::probeDevicesByAddress(const zqqpxi::Session& session)
{
   for (const auto& inChassis : _devices)
      for (const tSimDevice& d : inChassis)
      {
         // A number is missing when its read failed or the attribute is not supported; without all
         // three there is no address to open.
         if (!d.u32.count(kBusNumber) || !d.u32.count(kDeviceNumber) || !d.u32.count(kFunctionNumber))
            continue;
         try
         {
            // Only the outcome counts for the tally; the opened device is dropped at once.
            session.openDeviceByAddr(zqqpxi::DeviceAddress{0, d.u32.at(kBusNumber), d.u32.at(kDeviceNumber),
                                                           d.u32.at(kFunctionNumber)});
            _deviceByAddress.worked();
         }
         catch (const zqerr::ExceptionBase& e)
         {
            _deviceByAddress.failed(e.code());
         }
      }
}

void tQueryCapture::settle(std::vector<nZqSim_1_0::tSimFault>& faults)
{
   _slotByNumber.settle(faults, _unread, false);
   _deviceByAddress.settle(faults, _unread, false);
   for (auto* reads : {&_u32Reads, &_textReads})
      for (auto& r : *reads)
      {
         r.second.tally.settle(faults, _unread, true, r.first);
         // The reads in unplaced failed where no error map was given to hold their code, as for a
         // chassis or a slot. Unless the attribute fails alike, each of them is noted as a
         // difference from the replay.
         if (!r.second.tally.failsAlike())
            for (const std::string& of : r.second.unplaced)
               _unread.notReplayed("attribute " + hexText(r.first) + " of " + of +
                                   " cannot be read; a replay answers it");
      }
}

// The entry name is used only by the first read of an id, which creates the record. The reference
// stays valid while other ids are added, because std::map does not move its elements.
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
         // Chassis numbers may have gaps, so a number that is not found is passed over: with only
         // 2 and 5 present, both are opened. Another failure ends the search, and the chassis
         // opened before it are kept.
         if (e.code() == kQueryNotFound)
            continue;
         _unread.add("chassis " + std::to_string(n), e.code());
         return;
      }
   }
}

void tQueryCapture::findUnlistedDevices(const zqqpxi::Session& session,
                                        const std::vector<std::array<uint32_t, 3>>& addresses)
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
         // An address that opens no device, or a device that does not tell its chassis and slot,
         // is passed over without a record.
         continue;
      }
      auto where = _unlisted.find({chassisNumber, slot});
      // Slots whose device list was read have no entry in _unlisted, so their devices are not
      // captured a second time.
      if (where == _unlisted.end())
         continue;
      std::vector<tSimDevice>& devices = _devices[where->second];
      const std::string name = "the device at " + std::to_string(a[0]) + ":" + std::to_string(a[1]) + "." +
                               std::to_string(a[2]);
      tSimDevice found = captureDevice(*device, slot, chassisNumber, name);
      found.comment = "found by its address: the slot's device list fails";
      // Finds the place that keeps the devices in slot order, after those already in the same
      // slot. With devices in slots 1, 3 and 4, one for slot 2 steps back over two and is inserted
      // at index 1.
      size_t at = devices.size();
      while (at > 0 && devices[at - 1].slot + 1 > slot)
         --at;
      devices.insert(devices.begin() + static_cast<std::ptrdiff_t>(at), found);
   }
   // The note is made for each slot whose list failed, even when no device was found for it.
   for (const auto& u : _unlisted)
      _unread.notReplayed("the devices of slot " + std::to_string(u.first.second) + " of chassis " +
                          std::to_string(u.first.first) + " are those found at the bridges' addresses");
}

// An answer of "not supported" counts as a call that worked and leaves neither a value nor an
// error. Other codes are tallied and stored under the id in `errors`; when that is null, the
// item's name goes into unplaced for settle to report.
void tQueryCapture::failed(tAttributeReads& reads, const zqerr::ExceptionBase& e, const std::string& what,
                           const std::string& of, uint32_t id, nZqSim_1_0::tErrorMap* errors)
{
   if (e.code() == kQueryNotSupported)
   {
      reads.tally.worked();
      return;
   }
   reads.tally.failed(e.code());
   _unread.add(what, e.code());
   if (errors)
      (*errors)[id] = e.code();
   else
      reads.unplaced.push_back(of);
}

// When the read fails, `value` keeps what the caller put there, because the exception comes before
// the assignment. captureChassis relies on this for the chassis and slot numbers it presets.
bool tQueryCapture::u32(const zqqpxi::Item& item, uint32_t id, const std::string& of, uint32_t& value,
                        nZqSim_1_0::tErrorMap* errors)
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

bool tQueryCapture::text(const zqqpxi::Item& item, uint32_t id, const std::string& of, nZqSim_1_0::tTextMap& texts,
                         nZqSim_1_0::tErrorMap* errors)
{
   tAttributeReads& reads = readsOf(_textReads, id, "zqqpxi_getStringAttribute");
   try
   {
      const char* t = item.getStringAttribute(id);
      // A null text is stored as an entry without a value, which differs both from an empty string
      // and from a failed read, which adds no entry.
      texts[id] = t ? std::optional<std::string>(t) : std::nullopt;
      reads.tally.worked();
      return true;
   }
   catch (const zqerr::ExceptionBase& e)
   {
      failed(reads, e, "text attribute " + hexText(id) + " of " + of, of, id, errors);
      return false;
   }
}

tSimChassis tQueryCapture::captureChassis(const zqqpxi::Chassis& chassis, size_t index)
{
   const std::string name = "chassis " + std::to_string(index + 1) + " of the list";
   tSimChassis out;
   // The position in the list serves as the number if the read fails: the chassis at index 2
   // becomes number 3, with numberGiven false.
   uint32_t number = static_cast<uint32_t>(index + 1);
   out.numberGiven = u32(chassis, kChassisNumber, name, number);
   out.number = number;
   out.u32[kChassisNumber] = number;
   std::vector<zqqpxi::Slot> slots;
   const int32_t slotsFailed = _unread.attempt("the slots of " + name, [&] { slots = chassis.getSlots(); });
   bool slotsKnown = slotsFailed == 0;
   if (!slotsKnown)
   {
      // The list fails; the slots can still be opened one by one, as the
      // plug-in opens slot 1.
      out.fails["slots"] = slotsFailed;
      slotsKnown = openSlots(chassis, name, slots);
   }
   // A list that was read counts as given even when empty, and so does a partial set opened one by
   // one. It is false only when the list failed and slot 1 then failed with a code other than "not
   // found".
   out.slotsGiven = slotsKnown || !slots.empty();
   for (uint32_t s = 1; s <= slots.size(); ++s)
   {
      nZqSim_1_0::tSimSlot slot;
      slot.number = s;
      // Slots are numbered by their position, whatever number they report; a differing one is
      // noted further down.
      slot.u32[kSlotNumber] = s;
      slot.u32[kChassisNumber] = number;
      out.slots.push_back(slot);
   }
   if (!slotsKnown)
      _unread.notReplayed("the number of slots of " + name + " is not known; a replay has the " +
                          std::to_string(slots.size()) + " that could be opened");
   // The plug-in opens slot 1 by its number: each slot is opened so too.
   for (uint32_t n = 1; slotsFailed == 0 && n <= slots.size(); ++n)
      try
      {
         // Not reached when the list failed: openSlots has then opened the slots by number
         // already, outside this tally.
         nZqTools::tToolAccess::openSlotByNumber(chassis, n);
         _slotByNumber.worked();
      }
      catch (const zqerr::ExceptionBase& e)
      {
         _slotByNumber.failed(e.code());
      }
   text(chassis, kVendorName, name, out.texts);
   text(chassis, kModelName, name, out.texts);
   std::vector<zqqpxi::TriggerBridge> triggers;
   if (const int32_t code =
          _unread.attempt("the trigger bridges of " + name, [&] { triggers = chassis.getTriggerBridges(); }))
      out.fails["triggerBridges"] = code;
   // Only the number of trigger bridges is kept; it is 0 when the call failed.
   out.triggerBridges.resize(triggers.size());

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
         out.failingSlots[static_cast<uint32_t>(s + 1)] = code;
         // The key is the pair that findUnlistedDevices reads back from a device; the value is the
         // chassis's index in _devices.
         _unlisted[{number, static_cast<uint32_t>(s + 1)}] = index;
      }
      for (size_t d = 0; d < inSlot.size(); ++d)
         _devices[index].push_back(captureDevice(inSlot[d], static_cast<uint32_t>(s + 1), number,
                                                 "device " + std::to_string(d + 1) + " in " + slotName));
   }
   return out;
}

// True means that the end of the slots is known: the first number not found, or 255 reached. If 1
// to 8 open and 9 is not found, there are 8 slots. On another failure the result is false, and
// `slots` keeps those opened so far.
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

tSimDevice tQueryCapture::captureDevice(const zqqpxi::Device& device, uint32_t slot, uint32_t chassisNumber,
                                        const std::string& name)
{
   tSimDevice out;
   // Callers pass slot numbers that start at 1, so the subtraction cannot wrap; slot 1 is stored
   // as 0.
   out.slot = slot - 1;
   // Shared by the reads below, so it is used only after a read returned true; otherwise it may
   // still hold the previous attribute's value.
   uint32_t value = 0;
   for (uint32_t id : {kBusNumber, kDeviceNumber, kFunctionNumber})
      if (u32(device, id, name, value, &out.u32Errors))
         out.u32[id] = value;
   text(device, kVendorName, name, out.texts, &out.textErrors);
   text(device, kModelName, name, out.texts, &out.textErrors);
   // The system file gives a device its slot's and chassis's numbers; a device
   // that says otherwise keeps its own.
   out.u32[kChassisNumber] = chassisNumber;
   // Both numbers are set ahead of the reads, so they stand when a read fails or is not supported.
   out.u32[kSlotNumber] = slot;
   if (u32(device, kChassisNumber, name, value, &out.u32Errors))
      out.u32[kChassisNumber] = value;
   if (u32(device, kSlotNumber, name, value, &out.u32Errors))
      out.u32[kSlotNumber] = value;
   return out;
}

}  // namespace nZqSysCapture
