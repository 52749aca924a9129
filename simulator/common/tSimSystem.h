// The simulated PXI system that the stand-in platform libraries serve: the PCI
// bridge tree, the PXI system description (chassis, slots, devices), the finder's
// items and the faults to inject. What one JSON system file holds (see
// simulator/README.md): read here, written by tSimSystemWriter. Pure logic: no
// <windows.h>.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace nZqSim_1_0
{

// Attribute maps of an item: u32 values and texts (an absent optional is a text
// that comes back as a null pointer).
typedef std::map<uint32_t, uint32_t> tU32Map;
typedef std::map<uint32_t, std::optional<std::string>> tTextMap;
// Attributes whose reads fail: attribute id -> the status the read reports.
typedef std::map<uint32_t, int32_t> tErrorMap;
// Calls that fail on one bridge, bus or list: entry point name (or list name) ->
// the status the call reports.
typedef std::map<std::string, int32_t> tFailMap;

struct tSimBridge
{
   std::string name;
   std::string comment;        // the file's word for people ("PXI1Slot1 (bridge 0x1001)")
   uint32_t id = 0;            // the driver's bridge id
   int parent = -1;            // index into tSimSystem::bridges, -1 below a root bus
   size_t rootIndex = 0;       // index into tSimSystem::roots
   uint8_t bus = 0;            // the bus the bridge sits on (primary)
   uint8_t device = 0;
   uint8_t function = 0;
   uint8_t secondary = 0;      // the bus it leads to
   uint8_t subordinate = 0;    // the highest bus below it
   std::vector<uint8_t> nodes; // slot path nodes, deepest (this bridge) first
   uint8_t root = 0;           // the number after "MR"
   tU32Map attributes;
   tErrorMap errors;           // attribute reads that fail with a status of their own
   uint16_t ids[4] = {0, 0, 0, 0}; // vendor, device, subsystem vendor, subsystem device
   std::vector<int> children;  // bridges on the secondary bus, in file order
   // Calls about this bridge that fail (GetBridgeAddress, ...), and the bus calls
   // about its secondary bus (GetBusChildren, FindParentBridgeForBus).
   tFailMap fails;
};

struct tSimRootBus
{
   uint8_t bus = 0;
   uint8_t root = 0;
   bool rootGiven = false;     // the file names the root number (else it is the bus's index)
   std::vector<int> bridges;   // bridges on this bus, in file order
   tFailMap fails;             // bus calls about this bus that fail
};

struct tSimFinderItem
{
   std::string comment;
   tU32Map u32;
   tTextMap texts;
   tErrorMap errors;  // u32 and text reads of these ids fail with their status
};

struct tSimDevice
{
   size_t chassis = 0;   // index into tSimSystem::chassis
   size_t slot = 0;      // index into that chassis's slots
   tU32Map u32;
   tTextMap texts;
   tErrorMap u32Errors;     // u32 reads that fail with their status
   tErrorMap textErrors;    // text reads that fail with their status
   std::string comment;
};

struct tSimSlot
{
   uint32_t number = 0;
   std::vector<size_t> devices;  // indices into tSimSystem::devices, file order
   tU32Map u32;
   tTextMap texts;
};

struct tSimTriggerBridge
{
   tU32Map u32;
   tTextMap texts;
};

struct tSimChassis
{
   uint32_t number = 0;
   bool numberGiven = false;  // the file gives the number (else it is the chassis's place, from 1)
   bool slotsGiven = false;   // the file gives the slot count (else 18, or none when the list fails)
   std::vector<tSimSlot> slots;
   std::vector<tSimTriggerBridge> triggerBridges;
   tU32Map u32;
   tTextMap texts;
   // Lists of the chassis that cannot be had: "slots", "triggerBridges".
   tFailMap fails;
   // Slots whose device lists cannot be had: slot number -> status.
   std::map<uint32_t, int32_t> failingSlots;
};

// One fault: which entry point, which of its calls, and what goes wrong.
struct tSimFault
{
   std::string entry;
   uint32_t call = 0;                  // 0: every matching call; N: only the Nth (from 1)
   uint32_t load = 0;                  // 0: every load; N: only the Nth load in the process
   std::optional<uint32_t> attribute;  // only calls for this attribute id (or container kind)
   std::optional<int32_t> status;      // the status to report
   bool after = false;                 // do the work first, then report the status
   bool nullText = false;              // a text out-value comes back null
   std::optional<uint32_t> count;      // the count or size out-value reports this
   bool skipOut = false;               // out-values are left unwritten
   std::optional<std::string> text;    // a text out-value comes back as this text
   std::optional<uint64_t> value;      // a number or handle out-value comes back as this
   uint32_t seen = 0;                  // matching calls so far (runtime)
};

struct tSimSystem
{
   std::vector<tSimRootBus> roots;
   std::vector<tSimBridge> bridges;              // depth-first order
   std::map<std::string, uint32_t> addresses;    // name -> (bus << 16 | device << 8 | function)
   std::vector<tSimFinderItem> finderItems;
   std::vector<tSimChassis> chassis;
   std::vector<tSimDevice> devices;
   std::vector<tSimFault> faults;
   std::vector<std::string> missing;  // library file names that refuse to load ("zqpcibrd.dll")
   // Entry points a library loads without, by its file name.
   std::map<std::string, std::vector<std::string>> lacking;
};

// The status with which `entry` fails according to `fails`, or 0.
int32_t failureIn(const tFailMap& fails, const char* entry);

// Whether the system says that `library` ("zqpcibrd") is missing from the machine.
bool isMissing(const tSimSystem& system, const std::string& library);

// Parses a system file's text. On failure returns false and describes the first
// problem in `error` (with the place in the file where it lies).
bool readSimSystem(const std::string& text, tSimSystem& system, std::string& error);

// First bridge id: ids are kFirstBridgeId + depth-first index.
constexpr uint32_t kFirstBridgeId = 0x1001;

} // namespace nZqSim_1_0
