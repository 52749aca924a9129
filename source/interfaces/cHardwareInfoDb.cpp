/*
 * Answers which remote controllers are described and how the ports of one are laid out, by putting
 * each question to a database manager. Each public query opens a manager scope, gathers failures
 * in one status record and copies the results out while the manager still exists. Only after the
 * scope has ended does it look at the status and raise, so an exception meets no manager borrowed
 * for the call. Both kinds of reading share this path and differ only in where the scope gets its
 * manager.
 */
#include "source/interfaces/cHardwareInfoDb.h"

#include <new>

#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxidrivertools/StatusChainedAllocators.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"

namespace nZqKvxManagerPxiPlugin_15_0 {

namespace StatusChainedAllocators = nZqPxiDriverTools_1_0::StatusChainedAllocators;

namespace {

// Where the descriptions of the raised software faults say they were raised;
// the values are fixed because readers of the descriptions compare them.
constexpr const char* kRaiseFile = "interfaces/cHardwareInfoDb";
constexpr int kControllersLine = 90;
constexpr int kPortsLine = 186;

}  // namespace

// The manager that answers one call: for a facade of kEveryCall the
// process-wide manager, made when the scope starts and destroyed when it ends,
// on every way out; for a snapshot the facade's own, made at its first call.
class cHardwareInfoDb::tManagerScope
{
public:
   tManagerScope(cHardwareInfoDb& facade, tStatusRecord& status)
      : everyCall(facade.reading == cHardwareInfoDb::kEveryCall)
   {
      // The choice is fixed when the scope is made, and the destructor follows the same flag, so a
      // snapshot is never released as if it were the process-wide instance.
      if (everyCall)
      {
         cTorvaDeviceDbManager::acquireInstance(status);
         manager = cTorvaDeviceDbManager::getInstance();
      }
      else
      {
         // Only a call that finds no snapshot makes one; later calls get the same manager and so
         // the same answers.
         if (facade.snapshot == nullptr)
         {
            facade.snapshot = StatusChainedAllocators::create<cTorvaDeviceDbManager>(
               status, status, cTorvaDeviceDbManager::kReadFoldersOnce);
            if (status.isFatal())
            {
               // Half made (no lock): the next call tries again.
               StatusChainedAllocators::destroy(facade.snapshot);
               facade.snapshot = nullptr;
            }
         }
         manager = facade.snapshot;
      }
      // A missing manager without a failure is turned into one, so callers need only the status to
      // know that the answer is unusable. The reverse does not hold: get() can return a manager
      // although the status is fatal.
      if (status.isNotFatal() && manager == nullptr)
         ZQ_SET_CODE(&status, kZqDtErrConversion);
   }
   ~tManagerScope()
   {
      // Runs even if the acquire failed, so each acquireInstance is paired with one release. A
      // snapshot is left alone because it outlives the call.
      if (everyCall)
         cTorvaDeviceDbManager::releaseInstance();
   }
   // A copy would release the process-wide manager a second time.
   tManagerScope(const tManagerScope&) = delete;
   tManagerScope& operator=(const tManagerScope&) = delete;

   cTorvaDeviceDbManager* get() const { return manager; }

private:
   const bool everyCall;
   cTorvaDeviceDbManager* manager = nullptr;
};

namespace {

// Turns running out of memory during an assignment into a status, so it takes the same way out as
// a database failure. After an earlier failure the output stays untouched.
template <class T>
void copyOut(T& out, const T& value, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   try
   {
      out = value;
   }
   catch (const std::bad_alloc&)
   {
      ZQ_SET_CODE(&status, zqapalerr_memoryFull);
   }
}

}  // namespace

cHardwareInfoDb::cHardwareInfoDb(tReading reading_) : reading(reading_) {}

cHardwareInfoDb::~cHardwareInfoDb()
{
   // Still null for a facade of kEveryCall, and for a snapshot facade whose manager was never
   // successfully made.
   StatusChainedAllocators::destroy(snapshot);
}

void cHardwareInfoDb::getRemoteControllers(std::vector<tRemoteControllerId>& controllers)
{
   tStatusRecord status;
   // Collected here first so that the caller's vector is not touched until the database has
   // answered completely.
   std::vector<tRemoteControllerId> found;
   {
      tManagerScope manager(*this, status);
      std::vector<tDeviceListEntry> entries;
      if (manager.get() != nullptr)
         manager.get()->getDeviceList(kPxieRemoteController, entries, status);
      // The texts belong to the manager: copied before it goes.
      if (status.isNotFatal())
      {
         try
         {
            found.reserve(entries.size());
            for (const tDeviceListEntry& entry : entries)
               found.push_back(tRemoteControllerId{*entry.vendor, *entry.model});
         }
         catch (const std::bad_alloc&)
         {
            ZQ_SET_CODE(&status, zqapalerr_memoryFull);
         }
      }
   }
   if (status.isNotFatal())
   {
      try
      {
         // The found controllers are appended to what the caller already has. Reserving the full
         // size first, say 2 + 3 = 5, means the moves below need no new memory, so the caller gets
         // all of them or none.
         controllers.reserve(controllers.size() + found.size());
         for (tRemoteControllerId& controller : found)
            controllers.push_back(std::move(controller));
      }
      catch (const std::bad_alloc&)
      {
         ZQ_SET_CODE(&status, zqapalerr_memoryFull);
      }
   }
   // Running out of memory ends here too and is raised with the same code as a database failure.
   if (status.isFatal())
      zqerr::raiseWithConstant(kKvxManErrSoftwareFault, "kKvxManErrSoftwareFault", kRaiseFile,
                               kControllersLine);
}

void cHardwareInfoDb::getRemoteControllerPorts(const std::string& vendor, const std::string& model,
                                               std::string& upstreamMap,
                                               std::vector<std::string>& downstreamMaps,
                                               std::vector<std::string>& labels,
                                               uint32_t& widthPerLabel)
{
   tStatusRecord status;
   {
      tManagerScope manager(*this, status);
      iPxiDeviceIni* found = nullptr;
      if (manager.get() != nullptr)
         manager.get()->findDescription(kPxieRemoteController, vendor.c_str(), model.c_str(),
                                        &found, status);
      // The cast gives null both for no description and for one of another class. If the lookup
      // itself reported no failure, the next check makes either case an error.
      cPxieRemoteControllerIni* controller = dynamic_cast<cPxieRemoteControllerIni*>(found);
      if (status.isNotFatal() && controller == nullptr)
         ZQ_SET_CODE(&status, kZqDtErrDatabase);  // type 512 holds only remote controllers

      // Called inside the scope because the description comes from the manager. If the status is
      // already fatal, portLayoutOf returns at once and the outputs stay as they were.
      if (controller != nullptr)
         portLayoutOf(*controller, upstreamMap, downstreamMaps, labels, widthPerLabel, status);
   }
   if (status.isFatal())
      zqerr::raiseWithConstant(kKvxManErrSoftwareFault, "kKvxManErrSoftwareFault", kRaiseFile,
                               kPortsLine);
}

void cHardwareInfoDb::portLayoutOf(cPxieRemoteControllerIni& controller, std::string& upstreamMap,
                                   std::vector<std::string>& downstreamMaps, std::vector<std::string>& labels,
                                   uint32_t& widthPerLabel, tStatusRecord& status)
{
   if (status.isFatal())
      return;
   std::string upstream;
   controller.getUpstreamTraversalMap(upstream, status);
   // Written before the port data is judged, so the caller can receive the upstream map even when
   // a later failure makes the call raise.
   copyOut(upstreamMap, upstream, status);

   // A module without downstream ports, labels or link width is no failure.
   tStatusRecord ports;
   std::vector<std::string> maps;
   std::vector<std::string> texts;
   uint32_t width = 0;
   controller.getDownstreamTraversalMaps(maps, ports);
   controller.getLabels(texts, ports);
   if (ports.isNotFatal())
      width = controller.getLinkWidthPerLabel(ports);
   // A failure with the upstream map takes precedence: the port outputs are left alone and the
   // port status is dropped.
   if (status.isFatal())
      return;
   if (ports.isNotFatal())
   {
      // Swapping cannot fail, so maps, labels and width change together and never mix old and new
      // values.
      downstreamMaps.swap(maps);
      labels.swap(texts);
      widthPerLabel = width;
   }
   else if (ports.code == kZqDtErrNotFound)
   {
      // One missing entry discards the others: a description with maps and labels but no width
      // gives empty lists and 0. Clearing also removes anything the caller had in the vectors. Any
      // other failure is merged into the status instead, with these three outputs unchanged.
      downstreamMaps.clear();
      labels.clear();
      widthPerLabel = 0;
   }
   else
      mergeRecord(&status, &ports);
}

}  // namespace nZqKvxManagerPxiPlugin_15_0
