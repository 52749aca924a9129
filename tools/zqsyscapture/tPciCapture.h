// The PCI bridge tree as the driver answers it, through the plug-in's PCI
// wrapper, with every failure kept so that a replay fails alike.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "pciBrdWrapper/PciBridgeAttributeIds.h"
#include "pciBrdWrapper/cOpenBridgeGuard.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "pxidrivertools/containers/tTextBuffer.h"
#include "simulator/common/tSimCodes.h"
#include "tools/platform/tPlatformLibraries.h"
#include "tools/zqsyscapture/tCaptureText.h"
#include "simulator/common/tSimSystem.h"
#include "tools/zqsyscapture/tEntryTally.h"
#include "tools/zqsyscapture/tUnread.h"
#include "zqerr/Exception.h"
#include "zqerr/tStatusRecord.h"

namespace nZqSysCapture {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPciBrdWrapper_15_0::cOpenBridgeGuard;
using nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex;
using nZqPciBrdWrapper_15_0::kBridgeLinkValue;
using nZqPciBrdWrapper_15_0::kBridgeLinkWidth;
using nZqPciBrdWrapper_15_0::kBridgePortValue;
using nZqPxiDriverTools_1_0::cSlotPath;
using nZqSim_1_0::tSimBridge;
using nZqSim_1_0::tSimFault;
using nZqSim_1_0::tSimSystem;

using nZqTools::kPciLibrary;

class tPciCapture
{
public:
   tPciCapture(cPciBrdWrapper_ex& pci, tUnread& unread) : _pci(pci), _unread(unread) {}

   // The tree into `part` (its roots and bridges); its faults get the calls
   // that fail whatever they are asked about, for a replay to fail alike.
   void capture(tSimSystem& part);

private:
   template <class F>
   bool attempt(const std::string& what, F&& read)
   {
      return _unread.attempt(what, read) == 0;
   }

   // The failure of a call about one bridge, kept for the replay to fail alike.
   template <class F>
   bool attempt(const std::string& what, const char* entry, nZqSim_1_0::tFailMap& fails, F&& read)
   {
      const int32_t code = _unread.attempt(what, read);
      if (code != 0)
         fails[entry] = code;
      return code == 0;
   }

   // Bridges on one bus whose address could not be read are placed at functions
   // that no bridge beside them uses, and said to be placed so.
   void placeUnknown(const std::vector<int>& list);
   static constexpr uint32_t kNone = 0xFFFFFFFFu;

   // The driver names no bridge's secondary bus directly: it is the bus for
   // which a bridge is the parent. Lookups that fail are kept as faults of
   // their bus, or as one fault when every bus fails alike.
   void findSecondaryBuses(std::vector<tSimFault>& faults);

   // The bridges that lead to some bus, in the order of their buses, that `keep`.
   template <class F>
   std::vector<uint32_t> foundBridges(F keep)
   {
      std::vector<std::pair<uint8_t, uint32_t>> byBus;
      for (const auto& s : _secondary)
         byBus.push_back({s.second, s.first});
      std::sort(byBus.begin(), byBus.end());
      std::vector<uint32_t> out;
      for (const auto& b : byBus)
         if (keep(b.second))
            out.push_back(b.second);
      return out;
   }

   uint32_t parentOf(uint32_t bridge);
   int primaryBusOf(uint32_t bridge);
   std::vector<uint8_t> rootsOfFoundBridges();

   // A secondary bus for a bridge whose bus the driver did not name: one of the
   // buses whose lookup failed (a replay fails it alike), else one unused.
   uint8_t unknownSecondary();

   // An attribute read: the value, nothing when the bridge does not have it, and
   // any other failure recorded (in the manifest and as the bridge's "errors").
   void attribute(uint32_t bridge, uint32_t id, tSimBridge& out);
   static std::string textOf(const cSlotPath& path);

   // The bridge, placed in the tree below `parent` (-1 on a root bus) on `bus`;
   // its index in the part. `above` is the slot path of the bridge above, or
   // null for a bridge on a root bus (or when the one above had none).
   int captureBridge(uint32_t bridge, int& rootNumber, const cSlotPath* above, int depth, int parent, uint8_t bus);
   cPciBrdWrapper_ex& _pci;
   tSimSystem* _part = nullptr;
   size_t _rootIndex = 0;
   // By index in the part: bridges whose address is not known, and their names.
   std::vector<bool> _unplaced;
   std::vector<std::string> _names;
   tUnread& _unread;
   tEntryTally _bySlotPath{"ZqPciBrd_FindBridgeBySlotPath", "the lookup of each bridge by its slot path"};
   std::map<uint32_t, uint8_t> _secondary;
   std::set<unsigned> _buses;            // buses the capture gives a place
   std::vector<unsigned> _failingBuses;  // buses whose parent lookup failed
};

// The PCI address of every bridge of a captured tree.
std::vector<std::array<uint32_t, 3>> bridgeAddresses(const tSimSystem& system);

}  // namespace nZqSysCapture
