/*
 * Replays on the running machine what the plug-in's discovery reads, and reports where it would
 * fail. It goes through the finder's items, then the slot 1 devices with their descriptions and
 * port walks, and last the plug-in's own initialization. The reading and matching is done by
 * calling the plug-in's cPxiKvxDeviceCache functions, so the result follows the plug-in's rules.
 * One `ok` flag passes through all steps; a step may clear it, and none sets it back to true. Text
 * goes out through ZQ_SAY, facts into tReport's system object and problems as findings. The
 * initialization must stay last, because it reads `ok` to decide whether a cause was already
 * reported.
 */
#include "tools/zqdesccheck/tLiveCheck.h"

#include <windows.h>


#include <cstdio>
#include <string>
#include <vector>

#include "finderwrapper/cFinderWrapper.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "source/cPxiKvxDeviceCache.h"
#include "source/interfaces/cHardwareInfoDb.h"
#include "source/interfaces/cSystemDescriptionAccessor.h"
#include "source/kvxPluginState.h"
#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "pxidrivertools/StringUtil.h"
#include "pxidrivertools/slotpath/cSlotPath.h"
#include "tools/platform/tPlatformFolders.h"
#include "pxipaths/cPxiFilePaths.h"
#include "tools/zqdesccheck/tCodeText.h"
#include "tools/zqdesccheck/tDescriptionCheck.h"
#include "tools/zqdesccheck/tIniFacts.h"
#include "tools/zqdesccheck/tReport.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"
#include "zqkvxpxi.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex;

namespace {

const char* const kPlatformLibraries[] = {"zqkvxf.dll", "zqpcibrd.dll", "zqqpxi.dll"};

// Bus, device and function in hex without leading zeros: bus 10, device 3, function 0 gives
// "A:3.0".
std::string address(const tPciAddress& a)
{
   char text[32];
   std::snprintf(text, sizeof text, "%X:%X.%X", a.bus, a.device, a.function);
   return text;
}

// The marker kNoNumber prints as "none"; other values print in hex, so 26 gives "0x1A".
std::string number(uint32_t value)
{
   if (value == kNoNumber)
      return "none";
   char text[16];
   std::snprintf(text, sizeof text, "0x%X", value);
   return text;
}

// The range is half open and cut off at the end of the list: with labels 1, 2, 3, the range 1 to 3
// gives "2" "3". An empty range gives "no label", as for a bridge that took none.
std::string labelRange(const std::vector<std::string>& labels, size_t from, size_t to)
{
   std::string text;
   for (size_t i = from; i < to && i < labels.size(); ++i)
      text += (text.empty() ? "\"" : " \"") + labels[i] + "\"";
   return text.empty() ? "no label" : text;
}

// Unlike number(), this has no marker value: it is for finder kinds, which are printed in hex
// whatever they are.
std::string hexText(uint32_t value)
{
   char text[16];
   std::snprintf(text, sizeof text, "0x%X", value);
   return text;
}

// The file name "system" is a marker, not a path: tReport::add looks up no line number for it and
// lists the finding outside the checked files.
tFinding systemFinding(const char* rule, tSeverity severity, const std::string& message,
                       const std::string& hint = std::string())
{
   tFinding finding = findingAt(rule, severity, std::string(), std::string(), message, hint);
   finding.file = "system";
   return finding;
}

// A code the finder returned: named where the plug-in names it, else said to
// be the finder's own.
std::string finderCode(int32_t code, const char* description)
{
   // Whether the plug-in names the code is read from the text itself, so this depends on
   // describeRaised ending an unnamed code with exactly this suffix. If that wording changes, the
   // finder's own codes are no longer recognized here.
   const std::string text = describeRaised(code, description);
   const std::string unknown = ": unknown code";
   // The size test comes first because the subtraction after it would wrap around for a text
   // shorter than the suffix.
   if (text.size() > unknown.size() && text.compare(text.size() - unknown.size(), unknown.size(), unknown) == 0)
      return std::to_string(code) + ": the finder's own code (the plug-in names none for it)";
   return text;
}

// What the host is told of a text field: the no-value marker is "not supported".
std::string hostText(const std::string& text)
{
   return text == kNoValueMarker ? std::string("not supported (-388804)") : "\"" + text + "\"";
}

bool ignoreCaseEqual(const std::string& a, const std::string& b)
{
   // The last argument 0 asks for a comparison that ignores letter case.
   return nZqPxiDriverTools_1_0::iniCompareNames(a.c_str(), b.c_str(), 0) == 0;
}

// The file the database filed the description under, or empty.
std::string descriptionFile(const std::string& vendor, const std::string& model)
{
   // The manager is held only for this lookup: acquireInstance and releaseInstance must stay
   // paired, and the path is fetched into a local string before the release. No manager, no match
   // or a fatal status leaves the path empty.
   tStatusRecord status;
   cTorvaDeviceDbManager::acquireInstance(status);
   std::string path;
   if (cTorvaDeviceDbManager* manager = cTorvaDeviceDbManager::getInstance())
   {
      iPxiDeviceIni* found = nullptr;
      manager->findDescription(kPxieRemoteController, vendor.c_str(), model.c_str(), &found, status);
      if (found != nullptr && status.isNotFatal())
         found->getPath(path, status);
   }
   cTorvaDeviceDbManager::releaseInstance();
   return path;
}

// Called once per finder kind. With `linkItems` set, an item is read for its link value and may be
// skipped by model; without it, an item is read for its ports. A failing item clears `ok`, but the
// loop goes on, so one run shows all faulty items.
void showFinderItems(uint32_t kind, const char* what, bool linkItems, bool& ok)
{
   tStatusRecord status;
   cFinderWrapper finder(kind, status);
   std::vector<tFinderItem> items;
   finder.getItems(items, status);
   // Both calls add to the same list. It is therefore created only when it is not yet an array;
   // resetting it here would lose the items of the first kind.
   nlohmann::json& list = tReport::get().system()["finderItems"];
   if (!list.is_array())
      list = nlohmann::json::array();
   if (status.isFatal())
   {
      ZQ_SAY("Finder items of kind 0x%X: cannot be read\n", kind);
      // An invalid-parameter code gets its own text here, because at this point it stands for the
      // library or one of its entry points not being available.
      tReport::get().add(systemFinding(kRuleLibrary, kError,
                                       "the finder's items of kind " + hexText(kind) + " cannot be read: " +
                                          (status.code == zqapalerr_invalidParameter
                                              ? std::to_string(status.code) +
                                                   ": the library \"zqkvxf.dll\" cannot be loaded, or an entry point"
                                                   " of it is missing"
                                              : describeCode(status.code)) +
                                          " (initialize fails)"));
      ok = false;
      return;
   }
   ZQ_SAY("Finder items of kind 0x%X (%s): %u\n", kind, what, static_cast<unsigned>(items.size()));
   for (tFinderItem item : items)
   {
      tPciAddress at{0, 0, 0};
      std::string model;
      try
      {
         // Without address and model the item cannot be named, so it is reported by its kind alone
         // and does not enter the JSON list.
         cPxiKvxDeviceCache::readAddressAndModel(finder, item, at, model);
      }
      catch (const zqerr::Exception& e)
      {
         tReport::get().add(systemFinding(kRuleFinder, kError,
                                          "an item of kind " + hexText(kind) + " cannot be read: " +
                                             describeRaised(e.code(), e.what()) + " (initialize fails)"));
         ok = false;
         continue;
      }
      // The model filter applies to link items only; an item of the port kind is kept whatever its
      // model.
      const bool skipped = linkItems && cPxiKvxDeviceCache::isSkippedFinderModel(model);
      if (skipped)
      {
         ZQ_SAY("  %s \"%s\": left out: items of this model are no link devices of their own\n",
                     address(at).c_str(), model.c_str());
         list.push_back({{"kind", kind}, {"address", address(at)}, {"model", model}, {"kept", false}});
         continue;
      }
      // what discovery reads of a kept item: its ports, or its link value
      std::vector<tKvxPort> ports;
      // From here to the end of the loop body, `what` is the text for this item and hides the
      // parameter that describes the kind.
      std::string what;
      try
      {
         if (linkItems)
            what = "link value " + number(cPxiKvxDeviceCache::readFinderLinkValue(finder, item));
         else
         {
            cPxiKvxDeviceCache::readFinderPorts(finder, item, ports);
            what = std::to_string(ports.size()) + " ports";
            for (const tKvxPort& port : ports)
               what += " \"" + port.label + "\"";
         }
      }
      catch (const zqerr::Exception& e)
      {
         // `ports` holds what was read before the exception, so the failing port is the next one:
         // with two ports read, the message names port 3. A software fault while reading ports is
         // told as a missing label; other codes go through finderCode.
         const std::string cause = e.code() == kKvxManErrSoftwareFault && !linkItems
                                      ? "port " + std::to_string(ports.size() + 1) +
                                           " has no label (the finder gives no text)"
                                      : std::string(linkItems ? "its link value" : "port " +
                                                                                     std::to_string(ports.size() + 1)) +
                                           " cannot be read: " + finderCode(e.code(), e.what());
         ZQ_SAY("  %s \"%s\": kept, but %s\n", address(at).c_str(), model.c_str(), cause.c_str());
         tReport::get().add(systemFinding(kRuleFinder, kError,
                                          "the finder's item " + address(at) + " \"" + model + "\" (kind " +
                                             hexText(kind) + "): " + cause + ": initialize fails with -388801"));
         ok = false;
         // Listed as kept although reading failed: discovery does not filter such an item out, it
         // fails on it. The failure itself is in the finding.
         list.push_back({{"kind", kind}, {"address", address(at)}, {"model", model}, {"kept", true}});
         continue;
      }
      ZQ_SAY("  %s \"%s\": kept, %s\n", address(at).c_str(), model.c_str(), what.c_str());
      list.push_back({{"kind", kind}, {"address", address(at)}, {"model", model}, {"kept", true}});
   }
}

// "upstream x4, port 1 x4, port 2 none": the widths the walk read.
std::string bridgeWidths(const tPortWalk& walk)
{
   // Ports are numbered from 1. An upstream width of 8, a first port of width 4 and a second port
   // not found give "upstream x8, port 1 x4, port 2 no bridge".
   std::string text = "upstream x" + std::to_string(walk.upstream.width);
   for (size_t k = 0; k < walk.downstream.size(); ++k)
      text += ", port " + std::to_string(k + 1) +
              (walk.downstream[k].found ? " x" + std::to_string(walk.downstream[k].width) : std::string(" no bridge"));
   return text;
}

// "; port 2's traversal map "d5f0" leads to no bridge" for each port not found.
std::string portsNotFound(const tPortWalk& walk)
{
   std::string text;
   for (size_t k = 0; k < walk.downstream.size(); ++k)
      if (!walk.downstream[k].found)
         text += "; port " + std::to_string(k + 1) + "'s traversal map \"" + walk.downstream[k].map +
                 "\" leads to no bridge";
   return text;
}

// The token of a map that the slot path refuses, as the walk applies it.
std::string refusedToken(const std::string& map)
{
   // The walk does not hand over the offending token, so the map is applied once more to a scratch
   // path. The path gets a starting node first, and `at` keeps npos unless applyTraversalMap
   // reports a position.
   nZqPxiDriverTools_1_0::cSlotPath path;
   tStatusRecord status;
   path.addNode(0, 0, status);
   size_t at = std::string::npos;
   path.applyTraversalMap(map, status, &at);
   if (at == std::string::npos)
      return std::string();
   // Cuts from the reported position to the next comma: for "d5f0,x7,d1f0" and position 5 the
   // comma is at 7, which gives "x7". For the last token no comma is found, and the huge count
   // makes substr stop at the end of the map.
   return map.substr(at, map.find(',', at) - at);
}

// The walk of one module's ports over the bridges, step by step.
void showWalk(const tSystemSlotDevice& device, const std::vector<std::string>& labels, uint32_t widthPerLabel,
              const std::string& upstreamMap, const std::vector<std::string>& maps, cPciBrdWrapper_ex& pci,
              const std::string& descriptionPath, nlohmann::json& facts, bool& ok)
{
   // resolveModulePorts records its progress in `walk`, which is declared outside the try block so
   // that the steps made before an exception can still be printed. The code below works out from
   // this partial record how far the walk came.
   const tPciAddress at{device.bus, device.device, device.function};
   tPortWalk walk;
   uint32_t linkValue = kNoNumber;
   std::vector<tKvxPort> ports;
   int32_t failure = 0;
   std::string raised;
   try
   {
      // The session is opened at the first walk and stays open for the modules after it, since
      // they share `pci`. Opening inside the try block makes a failure to open count as a failed
      // walk.
      if (!pci.IsSessionOpen())
         pci.OpenSession(0);
      cPxiKvxDeviceCache::resolveModulePorts(pci, at, upstreamMap, maps, labels, widthPerLabel, linkValue, ports,
                                             &walk);
   }
   catch (const zqerr::Exception& e)
   {
      // Only noted here; it is reported after the steps have been printed, so the reader sees the
      // path that led to it.
      failure = e.code();
      raised = describeRaised(e.code(), e.what());
   }
   nlohmann::json steps = nlohmann::json::array();
   // An empty map with no bridge found means that the walk never got past the upstream port's map,
   // so there is no step to show.
   if (!walk.upstream.map.empty() || walk.upstream.found)
   {
      ZQ_SAY("    upstream  \"%s\": %s, x%lu, link value %s, takes %s\n", walk.upstream.map.c_str(),
                  walk.upstream.found ? "bridge found" : "no bridge", static_cast<unsigned long>(walk.upstream.width),
                  number(walk.upstream.value).c_str(), labelRange(labels, 0, walk.upstream.labelsTo).c_str());
      steps.push_back({{"port", "upstream"}, {"map", walk.upstream.map}, {"found", walk.upstream.found},
                       {"width", walk.upstream.width}});
   }
   for (size_t k = 0; k < walk.downstream.size(); ++k)
   {
      const tWalkedPort& port = walk.downstream[k];
      if (!port.found)
         ZQ_SAY("    port %u    \"%s\": no bridge at the path: no port, no label taken\n",
                     static_cast<unsigned>(k + 1), port.map.c_str());
      else
         ZQ_SAY("    port %u    \"%s\": bridge found, x%lu, port value %s, label \"%s\" (covers %s)\n",
                     static_cast<unsigned>(k + 1), port.map.c_str(), static_cast<unsigned long>(port.width),
                     number(port.value).c_str(), port.label.c_str(),
                     labelRange(labels, port.labelsFrom, port.labelsTo).c_str());
      // The label is null for a port without a bridge, since such a port takes none; an empty
      // string would look like a label.
      steps.push_back({{"port", k + 1}, {"map", port.map}, {"found", port.found}, {"width", port.width},
                       {"label", port.found ? nlohmann::json(port.label) : nlohmann::json()}});
   }
   // Stored before the failure is handled, so the JSON has the steps in both cases. Code 0 means
   // that the walk succeeded.
   facts["walk"] = {{"steps", steps}, {"code", failure}};
   tFinding finding;
   // Naming the description file, together with a section and a key, lets tReport::add find the
   // line to point at. Without a path the finding belongs to the system.
   finding.file = descriptionPath.empty() ? std::string("system") : descriptionPath;
   finding.severity = kError;
   finding.rule = kRuleWalk;
   // A walk that succeeds but has fewer entries than there are maps stopped early, having no
   // labels left. With four maps and two entries, ports 3 and 4 are named. This is a warning and
   // leaves `ok` alone, because initialization still succeeds.
   if (walk.downstream.size() < maps.size() && failure == 0)
   {
      std::string left;
      for (size_t k = walk.downstream.size(); k < maps.size(); ++k)
         left += (left.empty() ? "" : ", ") + std::to_string(k + 1) + " (\"" + maps[k] + "\")";
      ZQ_SAY("    the labels were used up before port %u: the ports after it are not looked at\n",
                  static_cast<unsigned>(walk.downstream.size() + 1));
      finding.rule = kRuleUnlabelled;
      finding.severity = kWarning;
      finding.section = "ModuleParams";
      finding.key = "Labels";
      finding.message = "the labels are used up by the link widths of the bridges before port" +
                        std::string(maps.size() - walk.downstream.size() > 1 ? "s " : " ") + left +
                        ": the host is not told of " +
                        (maps.size() - walk.downstream.size() > 1 ? "them" : "it");
      tReport::get().add(finding);
   }
   if (failure != 0)
   {
      ZQ_SAY("    walk failed: %s; initialize fails\n", raised.c_str());
      if (failure == kZqDtErrInvalidArgument)
      {
         // the map of the port the walk was at when the slot path refused it
         const bool upstream = walk.upstream.map.empty() && !walk.upstream.found;
         // Entries are added port by port, so their number is also the index of the port whose map
         // was refused: with one entry recorded it is maps[1], shown as port 2. If nothing was
         // recorded for the upstream port, the refused map is the upstream one.
         const size_t k = walk.downstream.size();
         const std::string map = upstream ? upstreamMap : k < maps.size() ? maps[k] : std::string();
         finding.section = upstream ? "UpstreamPort" : "DownstreamPort";
         finding.key = "TraversalMap";
         finding.value = map;
         finding.hasValue = true;
         finding.message = std::string("the walk fails: the ") +
                           (upstream ? std::string("upstream port's") : "port " + std::to_string(k + 1) + "'s") +
                           " traversal map \"" + map + "\" has the token \"" + refusedToken(map) +
                           "\", which is neither d<device>f<function> nor \"-\" (" + describeCode(failure) +
                           "; initialize fails)";
      }
      else if (failure == kKvxManErrSoftwareFault)
      {
         ZQ_SAY("    the labels are not used up exactly by the link widths found on the bridges\n");
         finding.section = "ModuleParams";
         finding.key = "Labels";
         // A label stands for `widthPerLabel` lanes, so the widths found must use up the list
         // exactly. The message gives both sides, the labels and the widths per bridge, and adds
         // the ports not found, since a missing bridge takes no labels and can be the reason for
         // the mismatch.
         finding.message = "the description against the hardware: the labels " + quoted(labels) + " at " +
                           std::to_string(widthPerLabel) +
                           " lanes each are not used up exactly by the link widths the bridges report (" +
                           bridgeWidths(walk) + ")" + portsNotFound(walk) + "; initialize fails with -388801";
         finding.hint = "check the file with zqdesccheck FILE for the widths at which its labels work out";
      }
      else
      {
         // the port whose bridge the walk was reading
         std::string where;
         // The last entry is finished when its bridge was not found or its width was read. A found
         // bridge with width 0 is one the walk was still reading.
         const bool lastDone = !walk.downstream.empty() &&
                               (!walk.downstream.back().found || walk.downstream.back().width != 0);
         // Three stages are told apart. With no port entry and no upstream width, it is the
         // upstream bridge. With two entries, the second found but of width 0, it is port 2's
         // bridge. With two finished entries and three maps, it was the search for port 3. In
         // other cases no place is named.
         if (walk.downstream.empty() && walk.upstream.width == 0 && (walk.upstream.found || !walk.upstream.map.empty()))
            where = " at the upstream port's bridge (map \"" + walk.upstream.map + "\")";
         else if (!walk.downstream.empty() && !lastDone)
            where = " at port " + std::to_string(walk.downstream.size()) + "'s bridge (map \"" +
                    walk.downstream.back().map + "\")";
         else if (walk.downstream.size() < maps.size())
            where = " looking for port " + std::to_string(walk.downstream.size() + 1) + "'s bridge (map \"" +
                    maps[walk.downstream.size()] + "\")";
         finding.message = "the walk fails" + where + ": " + raised + "; initialize fails";
      }
      tReport::get().add(finding);
      ok = false;
   }
   else
      ZQ_SAY("    every label used: %u ports\n", static_cast<unsigned>(ports.size()));
}

// Files of the link module folder meant for a device that none describes: a
// [ModuleId] whose vendor and model match it in any letter case, or a file
// refused before they could be read. Each is checked as FILE is.
void showFilesMeantFor(const tSystemSlotDevice& device)
{
   // Errors in this function end it silently: it only adds hints, and the caller has already
   // reported that no description matches.
   const std::string folder = nZqTools::tPlatformFolders::folderOfType(kPxieRemoteController);
   if (folder.empty())
      return;
   tStatusRecord status;
   std::vector<std::string> files;
   nZqTools::tPlatformFolders::listedFiles(folder, files, status);
   if (status.isFatal())
      return;
   for (const std::string& path : files)
   {
      std::wstring wide;
      // A new status for each file, so that a failure with one does not carry over to the next. It
      // is not consulted afterwards; a missing Vendor or Model entry is what marks the file as
      // unread.
      tStatusRecord s;
      nZqPxiDriverTools_1_0::StringUtil::toWide(path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8, s);
      cPxieRemoteControllerIni file;
      file.openW(wide.c_str(), 0, s);
      const nZqPxiDriverTools_1_0::tIniEntry* vendor = entryOf(file.getDocument(), "ModuleId", "Vendor", false);
      const nZqPxiDriverTools_1_0::tIniEntry* model = entryOf(file.getDocument(), "ModuleId", "Model", false);
      const bool unread = vendor == nullptr || model == nullptr;
      // A file that could not be read this far stays a candidate, because its fault may be the
      // very reason why the device has no description.
      if (!unread && !(ignoreCaseEqual(valueOf(vendor), device.vendor) && ignoreCaseEqual(valueOf(model), device.model)))
         continue;
      // a file of the other kind in the folder is no candidate
      const nZqPxiDriverTools_1_0::tIniEntry* style = entryOf(file.getDocument(), "ModuleParams", "ModuleStyle");
      if (style != nullptr && valueOf(style) == "Embedded")
         continue;
      ZQ_SAY("  meant for it? %s\n", path.c_str());
      const tFileVerdict verdict = checkDescriptionFile(path);
      // The comparison below needs a vendor and model the database would use, so a file with
      // another verdict gets no further note here.
      if (verdict.use != kUsedValid && verdict.use != kUsedFaulty)
         continue;
      // Reached when the names match apart from letter case: "Abc" in the file and "ABC" on the
      // device pass the loose test above but differ here. The note names Vendor if that differs,
      // even when Model differs too.
      if (verdict.vendor != device.vendor || verdict.model != device.model)
      {
         tFinding finding;
         finding.rule = kRuleNoDescription;
         finding.severity = kNote;
         finding.section = "ModuleId";
         finding.key = verdict.vendor != device.vendor ? "Vendor" : "Model";
         finding.message = "the file names \"" + verdict.vendor + "\" / \"" + verdict.model + "\", the device is \"" +
                           device.vendor + "\" / \"" + device.model + "\": vendor and model are compared byte for byte";
         // The note comes after the file's check, so it is added to the last file reported, which
         // keeps it next to that file's other findings.
         tReport::get().addToLastFile(finding);
      }
   }
}

// Each slot 1 device is compared with all known controller descriptions. For a match, the port
// layout is read, the label count tested and then the ports walked; a step that fails is reported
// and ends the work on that match. The other devices are still handled.
void showSystemSlots(bool& ok)
{
   std::vector<tSystemSlotDevice> devices;
   std::vector<tRemoteControllerId> controllers;
   cSystemDescriptionAccessor accessor;
   cHardwareInfoDb database;
   try
   {
      // Both lists are needed for the matching, so a failure of either ends the step.
      accessor.getSystemSlotDevices(devices);
      database.getRemoteControllers(controllers);
   }
   catch (const zqerr::Exception& e)
   {
      ZQ_SAY("System slots: cannot be read (initialize fails)\n");
      tReport::get().add(systemFinding(kRuleLibrary, kError,
                                       "the system slots cannot be read: " + describeRaised(e.code(), e.what()) +
                                          " (initialize fails)"));
      ok = false;
      return;
   }
   nlohmann::json& chassisList = tReport::get().system()["chassis"];
   chassisList = nlohmann::json::array();
   ZQ_SAY("Chassis with a device in slot 1: %u\n", static_cast<unsigned>(devices.size()));
   // A bridge driver that cannot be loaded is not reported yet: the status is looked at only when
   // a module has a layout to walk, so a system without one gets no error from it.
   tStatus pciStatus;
   cPciBrdWrapper_ex pci(pciStatus);
   for (const tSystemSlotDevice& device : devices)
   {
      const tPciAddress at{device.bus, device.device, device.function};
      // If the lookup throws, both stay 0 and the device is shown as chassis 0. The number is only
      // for display and does not take part in the matching.
      uint32_t chassis = 0, slot = 0;
      try
      {
         accessor.getChassisAndSlot(at, chassis, slot);
      }
      catch (const zqerr::Exception&)
      {
      }
      ZQ_SAY("Chassis %lu slot 1: \"%s\" / \"%s\" at %s\n", static_cast<unsigned long>(chassis),
                  device.vendor.c_str(), device.model.c_str(), address(at).c_str());
      nlohmann::json facts = {{"chassis", chassis}, {"slot", 1},          {"vendor", device.vendor},
                              {"model", device.model}, {"address", address(at)}, {"description", nullptr}};
      bool matched = false;
      for (const tRemoteControllerId& controller : controllers)
      {
         if (!cPxiKvxDeviceCache::describes(controller, device))
         {
            continue;
         }
         // Set before the layout is read, so that a module whose layout fails gets that error
         // alone and not also the one for a missing description.
         matched = true;
         const std::string descriptionPath = descriptionFile(device.vendor, device.model);
         ZQ_SAY("  description: %s\n", descriptionPath.c_str());
         facts["description"] = descriptionPath;
         std::string upstreamMap;
         std::vector<std::string> maps, labels;
         uint32_t widthPerLabel = 0;
         try
         {
            // Filled from the database by vendor and model. A width per label of 0 afterwards
            // means that there is nothing to walk and the ports are listed with their labels as
            // written.
            database.getRemoteControllerPorts(device.vendor, device.model, upstreamMap, maps, labels, widthPerLabel);
         }
         catch (const zqerr::Exception& e)
         {
            tReport::get().add(systemFinding(kRuleWalk, kError,
                                             "the port layout cannot be read: " + describeRaised(e.code(), e.what())));
            ok = false;
            continue;
         }
         if (!cPxiKvxDeviceCache::hasLabelsForPorts(maps.size(), labels.size()))
         {
            tFinding finding = systemFinding(kRuleLabelCount, kError,
                                             std::to_string(maps.size()) + " downstream ports but " +
                                                std::to_string(labels.size()) +
                                                " labels: initialize fails with -388802");
            // Replaces the "system" marker, so that the finding points at the Labels line of the
            // description file.
            finding.file = descriptionPath;
            finding.section = "ModuleParams";
            finding.key = "Labels";
            tReport::get().add(finding);
            ok = false;
         }
         else if (widthPerLabel == 0)
            ZQ_SAY("  no port layout to walk (%u ports listed with their labels as written)\n",
                        static_cast<unsigned>(maps.size()));
         else if (pciStatus.isFatal())
         {
            tReport::get().add(systemFinding(kRuleLibrary, kError,
                                             "the PCI bridge driver cannot be loaded: " +
                                                describeRaised(pciStatus.code, pciStatus.description)));
            ok = false;
         }
         else
         {
            ZQ_SAY("  ports found on the bridges (%lu lanes per label):\n",
                        static_cast<unsigned long>(widthPerLabel));
            showWalk(device, labels, widthPerLabel, upstreamMap, maps, pci, descriptionPath, facts, ok);
         }
      }
      if (!matched)
      {
         ZQ_SAY("  no description matches: this device is not reported. A link module needs a description"
                     " with exactly this Vendor and Model in \"PXIe System Modules\"\n");
         tReport::get().add(systemFinding(kRuleNoDescription, kError,
                                          "no description matches \"" + device.vendor + "\" / \"" + device.model +
                                             "\" in chassis " + std::to_string(chassis) +
                                             " slot 1: the device is not reported"));
         // Comes after the finding above, so the candidate files are listed below the problem they
         // may explain.
         showFilesMeantFor(device);
         ok = false;
      }
      // Runs for each device, matched or not; without a match, its description stays null.
      chassisList.push_back(facts);
   }
}

// The cause of a failed initialization as raised inside: the plug-in's own
// initialization sequence run again, its failure caught here.
std::string raisedCause()
{
   // kvxPlugin_initialize returns just a code, while the sequence called directly lets the
   // exception through with its text. An exception of another type, or a second run that succeeds,
   // leaves the cause empty, and the caller then prints the code alone.
   std::string cause;
   try
   {
      runInitializationSequence();
   }
   catch (const zqerr::Exception& e)
   {
      cause = describeRaised(e.code(), e.what()) + " (raised as " + e.what() + ")";
   }
   catch (...)
   {
   }
   // Takes away any cache the second run put in place, whether it failed or not, so that no device
   // list is left behind by a run made only for its error.
   placeDeviceCache(nullptr);
   return cause;
}

// Runs the plug-in's real entry points. A code of 0 without a device cache is treated as a failure
// too.
void showDeviceList(bool& ok)
{
   nlohmann::json& list = tReport::get().system()["devices"];
   list = nlohmann::json::array();
   const int32_t code = kvxPlugin_initialize();
   cPxiKvxDeviceCache* cache = deviceCache();
   tReport::get().system()["initialize"] = code;
   if (code != 0 || cache == nullptr)
   {
      ZQ_SAY("Initialization fails: %s: no devices are reported\n", describeCode(code).c_str());
      // every failure has its cause: the one found above, or the one raised inside
      if (ok)
      {
         // Runs only while `ok` is still true, that is, when no earlier step found an error that
         // explains the failure. Otherwise the same problem would be reported twice.
         const std::string cause = raisedCause();
         tReport::get().add(systemFinding(kRuleInitialize, kError,
                                          "initialize fails with " + describeCode(code) +
                                             (cause.empty() ? std::string() : ": " + cause)));
      }
      ok = false;
      return;
   }
   ZQ_SAY("Devices the plug-in reports: %u\n", static_cast<unsigned>(cache->getDeviceCount()));
   for (uint32_t i = 0; i < cache->getDeviceCount(); ++i)
   {
      const tKvxDevice& device = cache->getDevice(i);
      ZQ_SAY("  %u \"%s\" at %s, type %lu, link value %s, upstream path %s\n", static_cast<unsigned>(i),
                  device.model.c_str(), address(device.address).c_str(), static_cast<unsigned long>(device.deviceType),
                  number(device.linkValue).c_str(), hostText(device.upstreamPath).c_str());
      nlohmann::json ports = nlohmann::json::array();
      for (const tKvxPort& port : device.ports)
      {
         ZQ_SAY("    port \"%s\" value %s path %s\n", port.label.c_str(), number(port.value).c_str(),
                     hostText(port.path).c_str());
         // The markers for "no value" become null in JSON, so a reader of the report need not know
         // them; the printed text shows them as "none" or as not supported.
         ports.push_back({{"label", port.label},
                          {"value", port.value == kNoNumber ? nlohmann::json() : nlohmann::json(port.value)},
                          {"path", port.path == kNoValueMarker ? nlohmann::json() : nlohmann::json(port.path)}});
      }
      list.push_back({{"index", i},
                      {"model", device.model},
                      {"address", address(device.address)},
                      {"deviceType", device.deviceType},
                      {"linkValue", device.linkValue == kNoNumber ? nlohmann::json() : nlohmann::json(device.linkValue)},
                      {"upstreamPath",
                       device.upstreamPath == kNoValueMarker ? nlohmann::json() : nlohmann::json(device.upstreamPath)},
                      {"ports", ports}});
   }
   // Ends what kvxPlugin_initialize started. It must follow the loop, which still reads devices
   // from the cache by reference.
   kvxPlugin_finalize();
}

}  // namespace

bool platformLibrariesPresent()
{
   for (const char* name : kPlatformLibraries)
   {
      // With flags 0 this is a full load, so a library whose own dependencies are missing counts
      // as absent too. Stops at the first that fails.
      HMODULE module = LoadLibraryExA(name, nullptr, 0);
      if (module == nullptr)
         return false;
      // Gives back the reference taken by this test; the result does not keep the library loaded.
      FreeLibrary(module);
   }
   return true;
}

// The steps run in this order even when one fails, so a single run shows as much as possible.
// Warnings, such as unlabelled ports, do not make the result false.
bool checkLiveSystem()
{
   ZQ_SAY("Live system\n");
   bool ok = true;
   showFinderItems(kFinderKindPorts, "link devices with their ports", false, ok);
   showFinderItems(kFinderKindLink, "link devices with their link value", true, ok);
   ZQ_SAY("  (items of other kinds are not read)\n");
   showSystemSlots(ok);
   showDeviceList(ok);
   return ok;
}

}  // namespace nZqDescCheck
