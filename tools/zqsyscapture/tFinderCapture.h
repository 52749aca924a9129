// The finder's items of every kind, through the plug-in's finder wrapper and
// its listing, with every failure kept so that a replay fails alike.
#pragma once
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "finderwrapper/FinderAttributeIds.h"
#include "finderwrapper/cFinderWrapper.h"
#include "simulator/common/tSimCodes.h"
#include "simulator/common/tSimSystem.h"
#include "tools/platform/tPlatformLibraries.h"
#include "tools/platform/tToolAccess.h"
#include "tools/zqsyscapture/tCaptureText.h"
#include "tools/zqsyscapture/tMachineRecord.h"
#include "tools/zqsyscapture/tUnread.h"
#include "zqerr/tStatusRecord.h"

namespace nZqSysCapture {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqSim_1_0::tSimFinderItem;
using nZqSim_1_0::tSimSystem;

using nZqTools::kFinderLibrary;
// Items beyond these are not captured: a finder that claims more is broken, and
// its claim is kept.
constexpr uint32_t kMaxFinderItems = 1024;

class tFinderCapture
{
public:
   // The wrapper opens the finder's list as the plug-in does (keeping one kind,
   // which the capture does not use: it lists every kind).
   explicit tFinderCapture(tUnread& unread) : _unread(unread), _finder(kFinderKindPorts, _opened) {}

   // The library's facts; false when it cannot be loaded or lacks an entry point
   // of its list (then the caller says which).
   bool load(ordered_json& facts);
   // The wrapper's status when it opened the library and its list.
   int32_t openedCode() const { return _opened.code; }

   // Every item of the list, of every kind, with the attributes the plug-in reads
   // (at most kMaxFinderItems), into `part`; its faults get what a replay must
   // fail alike.
   void capture(tSimSystem& part);

   // Whether the wrapper kept, when it opened its list, the items of its kind
   // that the listing finds: one that failed then and not later is a failure
   // the list gives once.
   bool keptAsListed() const;

private:
   // A failure goes to the manifest and the item's "errors" unless a replay gives
   // it by leaving the attribute out: the stand-in's code for an attribute an
   // item does not have (a driver may use other codes; those are recorded).
   bool failed(int32_t code, uint32_t id, uint32_t n, tSimFinderItem& out);
   // The value into the item's attributes; false when it cannot be read.
   bool u32(tFinderItem item, uint32_t id, uint32_t n, tSimFinderItem& out);
   // The text (or a null text) into the item's texts; false when it cannot be read.
   bool text(tFinderItem item, uint32_t id, uint32_t n, tSimFinderItem& out);
   tSimFinderItem captureItem(const tFinderListing& listed);
   tUnread& _unread;
   tStatusRecord _opened;
   cFinderWrapper _finder;
};

}  // namespace nZqSysCapture
