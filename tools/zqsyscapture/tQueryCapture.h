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

#include "simulator/common/tSimCodes.h"
#include "simulator/common/tSimSystem.h"
#include "tools/platform/tPlatformLibraries.h"
#include "tools/platform/tToolAccess.h"
#include "tools/zqsyscapture/tCaptureText.h"
#include "tools/zqsyscapture/tEntryTally.h"
#include "tools/zqsyscapture/tUnread.h"
#include "zqerr/Exception.h"
#include "zqqpxi/zqqpxi.h"

namespace nZqSysCapture {

using nZqSim_1_0::tSimChassis;
using nZqSim_1_0::tSimDevice;
using nZqSim_1_0::tSimSystem;

using nZqTools::kQueryLibrary;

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
// What a replay answers for an attribute, a number or an address its system
// file leaves out: the stand-in's own codes. A failure with one of them is
// kept by leaving the thing out; a driver's other codes are recorded.
constexpr int32_t kQueryNotSupported = nZqSim_1_0::kQpxiErrAttributeNotSupported;
constexpr int32_t kQueryNotFound = nZqSim_1_0::kQpxiErrNotFound;

class tQueryCapture
{
public:
   tQueryCapture(zqqpxi::QPXILibrary& library, tUnread& unread) : _library(library), _unread(unread) {}

   // The chassis and their devices into `part`; its faults get the calls that
   // fail whatever they are asked about. `addresses` are the PCI functions
   // known otherwise (the bridges), where devices of lists that fail are
   // looked for.
   void capture(tSimSystem& part, const std::vector<std::array<uint32_t, 3>>& addresses);

private:
   template <class F>
   bool attempt(const std::string& what, F&& read)
   {
      return _unread.attempt(what, read) == 0;
   }

   // The slot text's lookup: each device with an address, opened by it as the
   // plug-in opens it.
   void probeDevicesByAddress(const zqqpxi::Session& session);

   // What the tallies of the lookups and of the attributes read of many items
   // give a replay: one fault for an entry point (or one attribute of it) that
   // failed at every call alike, else a word for the failures the system file
   // cannot place.
   void settle(std::vector<nZqSim_1_0::tSimFault>& faults);

   // The reads of one attribute over every item, and the items whose failure
   // the system file has no place for (chassis, slots).
   struct tAttributeReads
   {
      explicit tAttributeReads(const char* entry) : tally(entry, "", false) {}
      tEntryTally tally;
      std::vector<std::string> unplaced;
   };
   tAttributeReads& readsOf(std::map<uint32_t, tAttributeReads>& reads, uint32_t id, const char* entry);
   void openChassis(const zqqpxi::Session& session, std::vector<zqqpxi::Chassis>& chassis);

   // Devices in slots whose lists fail, found at the PCI addresses known
   // otherwise, put in their chassis in slot order.
   void findUnlistedDevices(const zqqpxi::Session& session, const std::vector<std::array<uint32_t, 3>>& addresses);

   // A failed read of an attribute: "not supported" counts as an answer; any
   // other failure is recorded, and kept in `errors` when it is given, else
   // among the reads the system file cannot place.
   void failed(tAttributeReads& reads, const zqerr::ExceptionBase& e, const std::string& what, const std::string& of,
               uint32_t id, nZqSim_1_0::tErrorMap* errors);

   bool u32(const zqqpxi::Item& item, uint32_t id, const std::string& of, uint32_t& value,
            nZqSim_1_0::tErrorMap* errors = nullptr);

   // The text (or a null text) into `texts`; false when it cannot be read.
   bool text(const zqqpxi::Item& item, uint32_t id, const std::string& of, nZqSim_1_0::tTextMap& texts,
             nZqSim_1_0::tErrorMap* errors = nullptr);

   tSimChassis captureChassis(const zqqpxi::Chassis& chassis, size_t index);

   // Opens slots 1, 2, ... until the library knows no more; true when it said
   // so, false when another failure ended the search.
   bool openSlots(const zqqpxi::Chassis& chassis, const std::string& name, std::vector<zqqpxi::Slot>& slots);
   tSimDevice captureDevice(const zqqpxi::Device& device, uint32_t slot, uint32_t chassisNumber,
                            const std::string& name);

   zqqpxi::QPXILibrary& _library;
   tUnread& _unread;
   tEntryTally _slotByNumber{"zqqpxi_openSlotByNumber", "the opening of each slot by its number"};
   tEntryTally _deviceByAddress{"zqqpxi_openDeviceByAddr", "the opening of each device by its address"};
   std::map<uint32_t, tAttributeReads> _u32Reads, _textReads;
   // Slots whose device lists fail: (chassis number, slot) -> index in the list.
   std::map<std::pair<uint32_t, uint32_t>, size_t> _unlisted;
   // The devices of each chassis, in slot order.
   std::vector<std::vector<tSimDevice>> _devices;
};

}  // namespace nZqSysCapture
