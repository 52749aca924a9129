/*
 * Checks the running machine by making the plug-in's discovery steps one at a time, so that a
 * failure can be told with its subject, its cause and a remedy. checkLiveSystem goes from the
 * finder's items to the slot-1 devices, their descriptions and the walk over their bridges, and
 * ends with the plug-in's real initialization. Exceptions are caught at the single step, so one
 * bad item or device does not hide the next. The stages share the report singleton, which collects
 * findings, causes and the JSON facts, and an ok flag that goes from true to false and not back.
 * The last stage relies on both to tell whether a failed initialization has been explained.
 */
#include "tools/zqdesccheck/input/tLiveCheck.h"

#include <windows.h>


#include <algorithm>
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
#include "pxipaths/PxiRegistryKeys.h"
#include "tools/common/tPciAddressText.h"
#include "tools/common/tToolText.h"
#include "tools/common/tWideText.h"
#include "tools/platform/tPlatformFolders.h"
#include "tools/platform/tPlatformLibraries.h"
#include "tools/platform/tToolAccess.h"
#include "pxipaths/cPxiFilePaths.h"
#include "tools/zqdesccheck/judgement/tCodeText.h"
#include "tools/zqdesccheck/judgement/tPortLayout.h"
#include "tools/zqdesccheck/input/tDescriptionCheck.h"
#include "tools/zqdesccheck/input/tFolderCheck.h"
#include "tools/zqdesccheck/text/tIniFacts.h"
#include "tools/zqdesccheck/judgement/tNearMiss.h"
#include "tools/zqdesccheck/judgement/tReport.h"
#include "zqerr/Exception.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"
#include "zqkvxpxi.h"
#include "zqqpxi/zqqpxi.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPciBrdWrapper_15_0::cPciBrdWrapper_ex;

namespace {

using nZqTools::kPlatformLibraries;

std::string address(const tPciAddress& a)
{
   return nZqTools::pciAddressText(a.bus, a.device, a.function);
}

using nZqTools::hexText;

// kNoNumber is a marker and not a value, so it is shown as "none" and not as a hexadecimal number
// a reader could take for a link or port value.
std::string number(uint32_t value)
{
   return value == kNoNumber ? "none" : hexText(value);
}

// The file is set to "system" because no description is at fault by default. Callers that can name
// a file or folder put it in afterwards, with section and key where they know them.
tFinding systemFinding(const char* rule, tSeverity severity, const std::string& message,
                       const std::string& hint = std::string())
{
   tFinding finding = findingAt(rule, severity, std::string(), std::string(), message, hint);
   finding.file = "system";
   return finding;
}

// A code a driver returned: named where the plug-in names it, else said to be
// that driver's own.
std::string driverCode(int32_t code, const char* description, const char* driver)
{
   // The phrase is looked for only at the end of the text, and the size test comes first so that
   // the subtraction cannot wrap below zero. Example: for code -5 with a text ending in ": unknown
   // code" and the finder as driver, the result is "-5: the finder's own code (the plug-in names
   // none for it)".
   const std::string text = describeRaised(code, description);
   const std::string unknown = ": unknown code";
   if (text.size() > unknown.size() && text.compare(text.size() - unknown.size(), unknown.size(), unknown) == 0)
      return std::to_string(code) + ": " + driver + "'s own code (the plug-in names none for it)";
   return text;
}

std::string finderCode(int32_t code, const char* description)
{
   return driverCode(code, description, "the finder");
}

// The effect most causes below carry. A wrong label count fails with -388802 and a device that is
// merely not reported does not fail at all, so those causes write their own effect.
const char* const kInitializeFails = "initialize fails with -388801";

// A library that cannot be loaded, or one that lacks an entry point: its cause
// is the library's (said once, whichever step meets it first).
void libraryCause(const std::string& library, const std::string& why)
{
   // The quoted library name is the subject whichever step calls, so a library met by the finder,
   // the slots, the bridges and checkPlatformLibraries has one and the same subject.
   tReport::get().addCause(tCause{"\"" + library + "\"", kInitializeFails, why,
                                  "install the platform's driver software so that \"" + library +
                                     "\" loads by name (a 64-bit library on the library search path)"});
}

// The subject of a chassis's slot-1 device in the causes.
std::string slotSubject(uint32_t chassis, uint32_t slot, const std::string& model)
{
   // The text serves as a key as well: showSystemSlots builds it once per device, hands it to
   // showWalk for the cause, and uses it again with extendCause. Writing it differently in one
   // place would part the addition from its cause.
   return "chassis " + std::to_string(chassis) + " slot " + std::to_string(slot) + " \"" + model + "\"";
}

// What the host is told of a text field: the no-value marker is "not supported".
std::string hostText(const std::string& text)
{
   return text == kNoValueMarker ? std::string("not supported (-388804)") : "\"" + text + "\"";
}

// This only picks candidate files in showFilesMeantFor. A hit is no match for the database, which
// compares vendor and model byte for byte.
bool ignoreCaseEqual(const std::string& a, const std::string& b)
{
   return nZqPxiDriverTools_1_0::iniCompareNames(a.c_str(), b.c_str(), 0) == 0;
}

// The file the database filed the description under, or empty.
std::string descriptionFile(const std::string& vendor, const std::string& model)
{
   // The lookup is framed by acquireInstance and releaseInstance, and the release stands outside
   // the null test so that it runs on each path. The path is copied into a string before the
   // release, because found is a pointer handed out by the manager. A device without a description
   // gives the empty string.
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

void showFinderItems(uint32_t kind, const char* what, bool linkItems, bool& ok)
{
   // There are two levels of failure. If the list itself cannot be read, the function ends; if one
   // item cannot be read, the loop goes on to the next. Both set ok to false, since initialize
   // fails over either. linkItems chooses what is read of an item: its link value, or its ports
   // with their labels.
   tStatusRecord status;
   cFinderWrapper finder(kind, status);
   std::vector<tFinderItem> items;
   finder.getItems(items, status);
   // The function runs once for each of the two kinds and showOtherFinderItems adds to the same
   // list later, so an array that already exists is kept. Only the first call finds null here and
   // makes the array.
   nlohmann::json& list = tReport::get().system()["finderItems"];
   if (!list.is_array())
      list = nlohmann::json::array();
   if (status.isFatal())
   {
      ZQ_SAY("Finder items of kind 0x%X: cannot be read\n", kind);
      // From the finder, zqapalerr_invalidParameter is read as a library that does not load or
      // lacks an entry point. The same test further down picks the cause, so that case goes to
      // libraryCause and any other code is blamed on the finder itself.
      const std::string why = status.code == zqapalerr_invalidParameter
                                 ? std::to_string(status.code) +
                                      ": the library \"" + std::string(nZqTools::kFinderLibrary) +
                                      "\" cannot be loaded, or an entry point of it is missing"
                                 : describeCode(status.code);
      tReport::get().add(systemFinding(kRuleLibrary, kError,
                                       "the finder's items of kind " + hexText(kind) + " cannot be read: " + why +
                                          " (initialize fails)"));
      if (status.code == zqapalerr_invalidParameter)
         libraryCause(nZqTools::kFinderLibrary, "it cannot be loaded, or an entry point of it is missing");
      else
         tReport::get().addCause(tCause{"the finder's list of kind " + hexText(kind), kInitializeFails,
                                        "the finder cannot list its items: " + why,
                                        "a failure of the finder itself: give its code to the platform's support"});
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
         // The address and model are read by the device cache's own function, so what fails here
         // fails in discovery too. The separate try lets the items after a bad one still be shown,
         // where initialize gives up altogether.
         cPxiKvxDeviceCache::readAddressAndModel(finder, item, at, model);
      }
      catch (const zqerr::Exception& e)
      {
         tReport::get().add(systemFinding(kRuleFinder, kError,
                                          "an item of kind " + hexText(kind) + " cannot be read: " +
                                             finderCode(e.code(), e.what()) + " (initialize fails)",
                                          "a failure of the finder itself: give its code to the platform's support"));
         tReport::get().addCause(tCause{"a finder item of kind " + hexText(kind), kInitializeFails,
                                        "its address or model cannot be read: " + finderCode(e.code(), e.what()),
                                        "a failure of the finder itself: give its code to the platform's support"});
         ok = false;
         continue;
      }
      // The model filter applies to items of the link kind only; an item of the port kind is kept
      // whatever its model. A filtered item is listed with "kept" false and leaves ok alone, as
      // leaving it out is normal.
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
      // ports and read live outside the try because the handler needs what was read before the
      // failure. With two ports in the vector, the failure is put on port 3.
      std::string read;
      try
      {
         if (linkItems)
            read = "link value " + number(cPxiKvxDeviceCache::readFinderLinkValue(finder, item));
         else
         {
            cPxiKvxDeviceCache::readFinderPorts(finder, item, ports);
            read = std::to_string(ports.size()) + " ports";
            for (const tKvxPort& port : ports)
               read += " \"" + port.label + "\"";
         }
      }
      catch (const zqerr::Exception& e)
      {
         // While ports are read, kKvxManErrSoftwareFault is taken to mean that the finder gave no
         // text for a label. For a link item the same code has no such meaning and is reported as
         // a value that cannot be read.
         const std::string cause = e.code() == kKvxManErrSoftwareFault && !linkItems
                                      ? "port " + std::to_string(ports.size() + 1) +
                                           " has no label (the finder gives no text)"
                                      : std::string(linkItems ? "its link value" : "port " +
                                                                                     std::to_string(ports.size() + 1)) +
                                           " cannot be read: " + finderCode(e.code(), e.what());
         ZQ_SAY("  %s \"%s\": kept, but %s\n", address(at).c_str(), model.c_str(), cause.c_str());
         tReport::get().add(systemFinding(kRuleFinder, kError,
                                          "the finder's item " + address(at) + " \"" + model + "\" (kind " +
                                             hexText(kind) + "): " + cause + ": initialize fails with -388801",
                                          "a failure of the finder itself: give its code to the platform's support"));
         tReport::get().addCause(tCause{"the finder's item " + address(at) + " \"" + model + "\"", kInitializeFails,
                                        cause, "a failure of the finder itself: give its code to the platform's support"});
         ok = false;
         // The item stays "kept" although its reading failed: it passed the filter, so discovery
         // would use it, and that is why the failure matters.
         list.push_back({{"kind", kind}, {"address", address(at)}, {"model", model}, {"kept", true}});
         continue;
      }
      ZQ_SAY("  %s \"%s\": kept, %s\n", address(at).c_str(), model.c_str(), read.c_str());
      list.push_back({{"kind", kind}, {"address", address(at)}, {"model", model}, {"kept", true}});
   }
}

// The finder's items of the kinds discovery does not read: listed, so that an
// item the host expects and does not get is seen to be of another kind.
void showOtherFinderItems()
{
   // This finder is opened with the port kind merely to reach the full list. If that fails, the
   // function leaves silently, which relies on showFinderItems having run for the same kind before
   // and reported it.
   tStatusRecord status;
   cFinderWrapper finder(kFinderKindPorts, status);
   if (status.isFatal())
      return;  // said above
   std::vector<tFinderListing> listing;
   nZqTools::tToolAccess::listFinderItems(finder, listing, 1024, status);
   if (status.isFatal())
   {
      // A list that cannot be read is printed and is no finding, and ok is not even passed in.
      // Discovery does not use these items, so nothing about them can make initialize fail.
      ZQ_SAY("Finder items of other kinds: the list cannot be read (%s)\n", describeCode(status.code).c_str());
      return;
   }
   nlohmann::json& list = tReport::get().system()["finderItems"];
   std::vector<std::string> lines;
   for (const tFinderListing& listed : listing)
   {
      // The two kinds already shown are passed over. An item whose kind cannot be read is not
      // dropped here: it falls to the next test and gets a line of its own.
      if (listed.hasKind() && (listed.kind == kFinderKindPorts || listed.kind == kFinderKindLink))
         continue;
      if (!listed.hasKind())
      {
         // Two statuses can explain a missing kind. A negative itemStatus means that the item
         // itself failed and comes first; otherwise the code from reading the kind is given.
         lines.push_back("  item " + std::to_string(listed.number) + ": its kind cannot be read (" +
                         finderCode(listed.itemStatus < 0 ? listed.itemStatus : listed.kindStatus, nullptr) +
                         "): not read");
         continue;
      }
      tPciAddress at{0, 0, 0};
      std::string model;
      try
      {
         // A failure here replaces the model by a remark and the item is still listed, because its
         // kind is the point of the line.
         cPxiKvxDeviceCache::readAddressAndModel(finder, listed.item, at, model);
      }
      catch (const zqerr::Exception&)
      {
         model = "(its address or model cannot be read)";
      }
      lines.push_back("  " + address(at) + " \"" + model + "\" of kind " + hexText(listed.kind) + ": not read");
      list.push_back({{"kind", listed.kind}, {"address", address(at)}, {"model", model}, {"kept", false}});
   }
   // The lines are gathered first because the heading gives their count, which leaves out the two
   // kinds skipped above. The remark about the first 1024 appears when the finder holds more items
   // than the listing took.
   ZQ_SAY("Finder items of other kinds: %u (discovery reads kinds 0xF000 and 0x1 only)%s\n",
          static_cast<unsigned>(lines.size()), nZqTools::tToolAccess::finderListCount(finder) > listing.size() ? " (the first 1024 listed)" : "");
   for (const std::string& line : lines)
      ZQ_SAY("%s\n", line.c_str());
}

// "upstream x4, port 1 x4, port 2 none": the widths the walk read.
std::string bridgeWidths(const tPortWalk& walk)
{
   // Ports are counted from 1 in the text and from 0 in the vector. A port without a bridge is
   // written as "no bridge", while the upstream link shows its width in any case, so "upstream x0"
   // means that no width was read for it.
   std::string text = "upstream x" + std::to_string(walk.upstream.width);
   for (size_t k = 0; k < walk.downstream.size(); ++k)
      text += ", port " + std::to_string(k + 1) +
              (walk.downstream[k].found ? " x" + std::to_string(walk.downstream[k].width) : std::string(" no bridge"));
   return text;
}

// "; port 2's traversal map "d5f0" leads to no bridge" for each port not found.
std::string portsNotFound(const tPortWalk& walk)
{
   // Each part begins with "; " so that the parts can simply be strung together. A caller that
   // starts a sentence with the result cuts the first two characters off, which is allowed only
   // when the text is not empty.
   std::string text;
   for (size_t k = 0; k < walk.downstream.size(); ++k)
      if (!walk.downstream[k].found)
         text += "; port " + std::to_string(k + 1) + "'s traversal map \"" + walk.downstream[k].map +
                 "\" leads to no bridge";
   return text;
}

// The PCI bridge driver's operation a raised failure names, or empty.
std::string pciOperation(const std::string& description)
{
   // Parsing with exceptions turned off gives a discarded value for plain text, which is no
   // object, so a description that is not JSON ends in the empty string. Each key is tested with
   // contains before it is read, because operator[] on a const object must not be given a missing
   // key.
   const nlohmann::json doc = nlohmann::json::parse(description, nullptr, false);
   if (!doc.is_object() || !doc.contains("file") || doc["file"] != "cPciBrdWrapper_ex" || !doc.contains("line") ||
       !doc["line"].is_number())
      return std::string();
   const char* operation = nZqTools::tToolAccess::pciBrdOperationAtLine(doc["line"].get<int>());
   return operation != nullptr ? operation : "";
}

// The walk of one module's ports over the bridges, step by step; returns what
// it found in a few words ("ports \"2\" \"3\" at x4").
std::string showWalk(const tSystemSlotDevice& device, const std::vector<std::string>& labels, uint32_t widthPerLabel,
                     const std::string& upstreamMap, const std::vector<std::string>& maps, cPciBrdWrapper_ex& pci,
                     const std::string& descriptionPath, const std::string& subject, nlohmann::json& facts,
                     bool& ok)
{
   // resolveModulePorts writes its progress into walk as it goes, and what it wrote survives an
   // exception. All the printing and the diagnosis below work from that partial record. A walk
   // that ends early because the labels are used up is a warning and still returns its ports; a
   // failed walk sets ok to false and returns the empty string, which showSystemSlots reads as not
   // sound.
   const tPciAddress at{device.bus, device.device, device.function};
   tPortWalk walk{};
   uint32_t linkValue = kNoNumber;
   std::vector<tKvxPort> ports;
   int32_t failure = 0;
   std::string raised, raised_description;
   try
   {
      // The session is opened at the first module that has a layout to walk and is then shared, as
      // pci is passed in by reference. Opening it inside the try sends a refused session through
      // the same diagnosis as a failed bridge.
      if (!pci.IsSessionOpen())
         pci.OpenSession(0);
      cPxiKvxDeviceCache::resolveModulePorts(pci, at, upstreamMap, maps, labels, widthPerLabel, linkValue, ports,
                                             &walk);
   }
   catch (const zqerr::Exception& e)
   {
      // The text is kept in two forms: the described one for printing, and the raw one because
      // pciOperation reads the driver's operation out of its JSON.
      failure = e.code();
      raised = describeRaised(e.code(), e.what());
      raised_description = e.what();
   }
   nlohmann::json steps = nlohmann::json::array();
   // With neither a map nor a bridge recorded, the walk stopped before it took up the upstream
   // port, and there is no step to show.
   if (!walk.upstream.map.empty() || walk.upstream.found)
   {
      ZQ_SAY("    upstream  \"%s\": %s, x%lu, link value %s, takes %s\n", walk.upstream.map.c_str(),
                  walk.upstream.found ? "bridge found" : "no bridge", static_cast<unsigned long>(walk.upstream.width),
                  number(walk.upstream.value).c_str(), quoted(labels, "no label", 0, walk.upstream.labelsTo).c_str());
      steps.push_back({{"port", "upstream"}, {"map", walk.upstream.map}, {"found", walk.upstream.found},
                       {"width", walk.upstream.width}});
   }
   // The vector has an entry for each port the walk took up, which can be fewer than the
   // description lists. Its size therefore tells where the walk stopped, and the diagnosis below
   // counts on that.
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
                     quoted(labels, "no label", port.labelsFrom, port.labelsTo).c_str());
      steps.push_back({{"port", k + 1}, {"map", port.map}, {"found", port.found}, {"width", port.width},
                       {"label", port.found ? nlohmann::json(port.label) : nlohmann::json()}});
   }
   facts["walk"] = {{"steps", steps}, {"code", failure}};
   tFinding finding;
   // One finding serves both branches below, which exclude each other: the first needs failure to
   // be 0, the second needs it not to be. The warning replaces the rule and severity set here,
   // while the failure keeps them.
   finding.file = descriptionPath.empty() ? std::string("system") : descriptionPath;
   finding.severity = kError;
   finding.rule = kRuleWalk;
   // Example: with four maps and two entries in the walk, left becomes the list of ports 3 and 4
   // with their maps, and the wording turns plural because two ports remain. ok is not touched,
   // since the walk itself came to an end without failing.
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
      std::string cause, fix;
      if (failure == kZqDtErrInvalidArgument)
      {
         // the map of the port the walk was at when the slot path refused it
         const bool upstream = walk.upstream.map.empty() && !walk.upstream.found;
         // A refused map gets no entry in the walk, so the number of entries is the index of the
         // map at fault: two entries mean maps[2], which is port 3. If the upstream record is
         // untouched as well, the upstream map was the one refused.
         const size_t k = walk.downstream.size();
         const std::string map = upstream ? upstreamMap : k < maps.size() ? maps[k] : std::string();
         finding.section = upstream ? "UpstreamPort" : "DownstreamPort";
         finding.key = "TraversalMap";
         finding.value = map;
         finding.hasValue = true;
         std::string token;
         // Called for the token it hands back; whether the map is taken is already known from the
         // failure.
         mapTaken(map, token);
         cause = std::string("the ") +
                 (upstream ? std::string("upstream port's") : "port " + std::to_string(k + 1) + "'s") +
                 " traversal map \"" + map + "\" has the token \"" + token +
                 "\", which is neither d<device>f<function> nor \"-\"";
         finding.message = "the walk fails: " + cause + " (" + describeCode(failure) + "; initialize fails)";
         fix = "write the map as d<device>f<function> tokens and \"-\", separated by commas";
         finding.hint = fix;
      }
      else if (failure == kKvxManErrSoftwareFault)
      {
         ZQ_SAY("    the labels are not used up exactly by the link widths found on the bridges\n");
         finding.section = "ModuleParams";
         finding.key = "Labels";
         // The widths at which the labels come out even are compared with the widths the bridges
         // report. The order of the cases below matters: labels that fit no width are a matter of
         // the description alone, a missing bridge explains the failure before any width does, and
         // only then are the trained widths weighed against the description.
         const std::vector<uint32_t> works = widthsThatWork(labels, widthPerLabel, maps.size(), false);
         std::vector<std::pair<std::string, uint32_t>> links;  // each link the walk read, with its width
         // Links with width 0 are left out here and in the loop below: the walk did not read a
         // width for them, so they say nothing about how the link trained.
         if (walk.upstream.found && walk.upstream.width != 0)
            links.push_back({"the module's upstream link (map \"" + walk.upstream.map + "\")", walk.upstream.width});
         for (size_t k = 0; k < walk.downstream.size(); ++k)
            if (walk.downstream[k].found && walk.downstream[k].width != 0)
               links.push_back({"the link of port " + std::to_string(k + 1) + " (map \"" + walk.downstream[k].map +
                                   "\")",
                                walk.downstream[k].width});
         // Example with works holding only 8: an upstream link at x8 and port 1 at x4 put port 1
         // into low and make uniform false, so the hardware is blamed. If both links run at x4,
         // uniform stays true with two links, and the description is taken to be written for
         // another width. A single link at x4 is uniform too, but one link proves no pattern, so
         // it counts as hardware.
         std::string low;
         bool uniform = true;
         for (const auto& link : links)
         {
            uniform = uniform && link.second == links.front().second;
            if (std::find(works.begin(), works.end(), link.second) == works.end())
               low += (low.empty() ? "" : ", ") + link.first + " trained at x" + std::to_string(link.second);
         }
         const std::string widths = " (the bridges report " + bridgeWidths(walk) + ")";
         const std::string notFound = portsNotFound(walk);
         if (works.empty())
         {
            cause = "the labels " + quoted(labels) + " at " + std::to_string(widthPerLabel) +
                    " lanes each work out at no link width" + widths;
            fix = "mend Labels or LinkWidthPerLabel of " + descriptionPath +
                  " (zqdesccheck FILE shows the walk at each width)";
         }
         else if (!notFound.empty())
         {
            cause = notFound.substr(2) + widths;
            fix = "check that the module's port is up (its cable and seating) and that the traversal map names its"
                  " bridge";
         }
         else if (!low.empty() && !(uniform && links.size() > 1))
         {
            cause = low + " where the description works at " + widthList(works, "or") + widths +
                    ": the hardware is not as described";
            fix = "check the cable, its seating and the module of that link so that it trains at " +
                  widthList(works, "or") + "; the description is right for " + widthList(works, "or") + " links";
         }
         else
         {
            // links may be empty here, when no width was read at all. The test keeps front() from
            // being called on an empty vector and prints x0.
            cause = "every link trained at x" + std::to_string(links.empty() ? 0 : links.front().second) +
                    " and the labels " + quoted(labels) + " at " + std::to_string(widthPerLabel) +
                    " lanes each work out with links at " + widthList(works, "or") + " only" + widths;
            fix = "give the description labels for x" + std::to_string(links.empty() ? 0 : links.front().second) +
                  " links (zqdesccheck FILE shows the walk at each width), or check that this module runs at " +
                  widthList(works, "or");
         }
         finding.message = "the description against the hardware: " + cause + "; initialize fails with -388801";
         finding.hint = fix;
      }
      else
      {
         // Any other code comes from the bridge driver. The operation is looked up first because a
         // session that does not open has no port to name, while the remaining operations are tied
         // to the port the walk was reading.
         const std::string operation = pciOperation(raised_description);
         const std::string code = driverCode(failure, raised_description.c_str(), "the PCI bridge driver");
         std::string where;
         if (operation == "OpenSession")
            cause = "the PCI bridge driver's session does not open, so no bridge can be read: " + code;
         else
         {
            // the port whose bridge the walk was reading
            const bool lastDone = !walk.downstream.empty() &&
                                  (!walk.downstream.back().found || walk.downstream.back().width != 0);
            // A bridge that was found but has width 0 is one whose reading was cut short. Example
            // with two entries: if the second was found with width 0, the failure is at port 2; if
            // it has a width or no bridge, port 2 is done and the walk was looking for port 3.
            // With no entries and an upstream width of 0, the upstream bridge was being read. If
            // none of these fits, where stays empty and the message names no place.
            if (walk.downstream.empty() && walk.upstream.width == 0 &&
                (walk.upstream.found || !walk.upstream.map.empty()))
               where = " at the upstream port's bridge (map \"" + walk.upstream.map + "\" from " + address(at) + ")";
            else if (!walk.downstream.empty() && !lastDone)
               where = " at port " + std::to_string(walk.downstream.size()) + "'s bridge (map \"" +
                       walk.downstream.back().map + "\" from " + address(at) + ")";
            else if (walk.downstream.size() < maps.size())
               where = " looking for port " + std::to_string(walk.downstream.size() + 1) + "'s bridge (map \"" +
                       maps[walk.downstream.size()] + "\" from " + address(at) + ")";
            cause = "the walk fails" + where + ": " + code;
         }
         finding.message = cause + "; initialize fails";
         fix = "a failure of the PCI bridge driver itself, not of the description: give its code to the platform's"
               " support";
         finding.hint = fix;
      }
      tReport::get().add(finding);
      tReport::get().addCause(tCause{subject, kInitializeFails, cause, fix});
      ok = false;
      return std::string();
   }
   ZQ_SAY("    every label used: %u ports\n", static_cast<unsigned>(ports.size()));
   std::string found;
   for (const tKvxPort& port : ports)
      found += " \"" + port.label + "\"";
   return (ports.empty() ? std::string("no ports") : "ports" + found) + " (" + bridgeWidths(walk) + ")";
}

// Files of the link module folder meant for a device that none describes: a
// [ModuleId] whose vendor and model match it in any letter case, or a file
// refused before they could be read. Each is checked as FILE is.
void showFilesMeantFor(const tSystemSlotDevice& device)
{
   // This runs only for a device without a matching description and gathers hints, so a folder
   // that is unknown or cannot be listed ends it without a finding.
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
      tStatusRecord s;
      cPxieRemoteControllerIni file;
      file.openW(nZqTools::wideOf(path).c_str(), 0, s);
      // The status of opening the file is not asked; what counts is whether the entries are there.
      // A file without a Vendor or Model entry stays a candidate, as it may be the very one meant
      // for the device.
      const nZqPxiDriverTools_1_0::tIniEntry* vendor = entryOf(file.getDocument(), "ModuleId", "Vendor", false);
      const nZqPxiDriverTools_1_0::tIniEntry* model = entryOf(file.getDocument(), "ModuleId", "Model", false);
      const bool unread = vendor == nullptr || model == nullptr;
      // unread is tested first, so valueOf is asked only when both entries exist.
      if (!unread && !(ignoreCaseEqual(valueOf(vendor), device.vendor) && ignoreCaseEqual(valueOf(model), device.model)))
         continue;
      // a file of the other kind in the folder is no candidate
      const nZqPxiDriverTools_1_0::tIniEntry* style = entryOf(file.getDocument(), "ModuleParams", "ModuleStyle");
      // Only a written "Embedded" rules a file out. A file without ModuleStyle remains a
      // candidate.
      if (style != nullptr && valueOf(style) == "Embedded")
         continue;
      ZQ_SAY("  meant for it? %s\n", path.c_str());
      // checkDescriptionFile reports the file and ends it, so addToLastFile below still reaches
      // this file. No other file may be checked between the two calls.
      const tFileVerdict verdict = checkDescriptionFile(path);
      if (verdict.use != kUsedValid && verdict.use != kUsedFaulty)
         continue;
      // Reached when the names agree without regard to letter case but not in their bytes, such as
      // "Abc" in the file and "ABC" on the device. The key named is Vendor when the vendor
      // differs, and Model otherwise; the message shows both pairs in any case.
      if (verdict.vendor != device.vendor || verdict.model != device.model)
      {
         tFinding finding;
         finding.rule = kRuleNoDescription;
         finding.severity = kNote;
         finding.section = "ModuleId";
         finding.key = verdict.vendor != device.vendor ? "Vendor" : "Model";
         finding.message = "the file names \"" + verdict.vendor + "\" / \"" + verdict.model + "\", the device is \"" +
                           device.vendor + "\" / \"" + device.model + "\": vendor and model are compared byte for byte";
         tReport::get().addToLastFile(finding);
      }
   }
}

// The query library's call at which reading the slot-1 devices fails, made
// again one call at a time as the accessor makes them; `code` gets the code.
std::string failingQueryStep(int32_t& code, std::string& description)
{
   // The text in step is set before each call, so when one throws, the handler returns the name of
   // exactly that call. If the second run goes through, the result is empty and code and
   // description keep what the caller put in them.
   zqqpxi::Status status;
   zqqpxi::DynamicQPXILibrary library(*status.get());
   std::string step = "loading \"zqqpxi.dll\"";
   try
   {
      // Loading the library reports through the status and not by an exception. check turns that
      // into one inside the try, so a failed load is named like the other steps.
      status.check();
      step = "opening a session (zqqpxi_openPXISession)";
      const zqqpxi::Session session = zqqpxi::Session::open(library, 0);
      step = "listing the chassis (zqqpxi_getItemContainer)";
      const std::vector<zqqpxi::Chassis> chassisList = session.getChassis();
      for (size_t c = 0; c < chassisList.size(); ++c)
      {
         const std::string which = "chassis " + std::to_string(c + 1) + " of the list";
         step = "opening slot 1 of " + which + " (zqqpxi_openSlotByNumber)";
         const zqqpxi::Slot slot = chassisList[c].openFirstSlot();
         step = "listing the devices in slot 1 of " + which + " (zqqpxi_getItemContainer)";
         const std::vector<zqqpxi::Device> devices = slot.getDevices();
         // A chassis with nothing in slot 1 is no failure, and front() must not be asked of an
         // empty list.
         if (devices.empty())
            continue;
         step = "reading the vendor and model of the device in slot 1 of " + which + " (zqqpxi_getStringAttribute)";
         // The values are dropped: it matters only whether the calls throw. Vendor and model share
         // one step text, as do the three parts of the address.
         devices.front().getStringAttribute(zqqpxi::DeviceAttribute::vendorName);
         devices.front().getStringAttribute(zqqpxi::DeviceAttribute::modelName);
         step = "reading the address of the device in slot 1 of " + which + " (zqqpxi_getU32Attribute)";
         devices.front().getU32Attribute(zqqpxi::DeviceAttribute::busNumber);
         devices.front().getU32Attribute(zqqpxi::DeviceAttribute::deviceNumber);
         devices.front().getU32Attribute(zqqpxi::DeviceAttribute::functionNumber);
      }
   }
   catch (const zqerr::Exception& e)
   {
      code = e.code();
      description = e.what();
      return step;
   }
   return std::string();
}

void reportSlotQueryFailure(const zqerr::Exception& e)
{
   ZQ_SAY("System slots: cannot be read (initialize fails)\n");
   const std::string raised = describeRaised(e.code(), e.what());
   // A library that does not load is recognized by the wording of the raised text, so these two
   // phrases have to agree with the messages that report it. This case returns early, because
   // running the steps again would only fail at the load.
   if (raised.find("cannot be loaded") != std::string::npos || raised.find("is missing from the library") != std::string::npos)
   {
      tReport::get().add(systemFinding(kRuleLibrary, kError,
                                       "the system slots cannot be read: " + raised + " (initialize fails)"));
      libraryCause(nZqTools::kQueryLibrary, raised);
      return;
   }
   // The code and description of the first failure are the starting values. failingQueryStep
   // replaces them when the failure shows again; if it does not, the report falls back on what was
   // caught first and names the step in general terms.
   int32_t code = e.code();
   std::string description = e.what();
   std::string step = failingQueryStep(code, description);
   const std::string codeText = driverCode(code, description.c_str(), "the query library");
   const std::string cause = "the query library fails " + (step.empty() ? std::string("listing the slot-1 devices") : step) +
                             ": " + codeText;
   const std::string fix = "a failure of the query library itself, not of a description: give its code to the"
                           " platform's support";
   tReport::get().add(systemFinding(kRuleLibrary, kError,
                                    "the system slots cannot be read: " + cause + " (initialize fails)", fix));
   tReport::get().addCause(tCause{"the PXI system description (\"zqqpxi.dll\")", kInitializeFails, cause, fix});
}

// The database's request for the link module descriptions failed: which step
// (the registry value, the folder, a file).
void reportDatabaseFailure(const zqerr::Exception& e)
{
   ZQ_SAY("Link module descriptions: cannot be read (initialize fails)\n");
   // The causes are tried in the order in which the request depends on them: the registry value,
   // then the folder, then a file in it. Each level returns once it has explained the failure, so
   // the last one is reached only when the folder can be listed.
   tStatusRecord status;
   const std::string rm = cPxiFilePaths::getResourceManagerPath(status);
   const std::string value = std::string("HKLM\\") + kResourceManagerKey + " (32-bit view), value \"" +
                             kResourceManagerValue + "\"";
   tFinding finding = systemFinding(kRuleFolder, kError, std::string());
   // The empty test has to come before back(), which needs a character to return. A value with a
   // percent sign counts as unusable here, as does one that does not end with a backslash or names
   // no existing folder.
   if (status.isFatal() || rm.empty() || rm.back() != '\\' || rm.find('%') != std::string::npos ||
       !folderExists(rm))
   {
      // the value's own finding holds the cause and counts: this is where it bites
      finding.severity = kNote;
      finding.message = "the link module descriptions cannot be read: the registry value " + value +
                        " names no usable folder (above): initialize fails with -388801";
      finding.hint = "register the resource manager's folder there, ending with a backslash";
      tReport::get().add(finding);
      return;
   }
   const std::string folder = nZqTools::tPlatformFolders::folderOfType(kPxieRemoteController);
   std::vector<std::string> files;
   tStatusRecord listing;
   nZqTools::tPlatformFolders::listedFiles(folder, files, listing);
   if (listing.isFatal())
   {
      const std::string cause = std::string(folderExists(folder) ? "the folder cannot be listed: "
                                                                 : "the folder does not exist: ") +
                                describeCode(listing.code);
      const std::string fix = "create \"" + folder + "\" and install the link module descriptions in it, or register in " +
                              value + " the resource manager's folder that holds it";
      finding.file = folder;
      finding.message = "the link module descriptions cannot be read: " + cause + ": initialize fails with -388801";
      finding.hint = fix;
      tReport::get().add(finding);
      tReport::get().addCause(tCause{"\"" + folder + "\"", kInitializeFails, cause, fix});
      return;
   }
   // Nothing above explains the failure, so a single file is suspected. The exception caught by
   // the caller is quoted here, since the steps repeated above raised no error of their own.
   const std::string cause = "the database's request for them fails although the folder lists (" +
                             describeRaised(e.code(), e.what()) + ")";
   const std::string fix = "zqdesccheck --folder names the file at fault";
   finding.file = folder;
   finding.message = "the link module descriptions cannot be read: " + cause + ": initialize fails with -388801";
   finding.hint = fix;
   tReport::get().add(finding);
   tReport::get().addCause(tCause{"\"" + folder + "\"", kInitializeFails, cause, fix});
}

// Link modules in a slot other than slot 1: discovery reads slot 1 of each
// chassis only, so the host is not told of them.
void showModulesElsewhere(const std::vector<tRemoteControllerId>& controllers, bool& ok)
{
   // The controllers must have been read before, or no device here could be told to be a link
   // module; the caller sees to that. A query failure in this function is printed and does not
   // change ok, because discovery does not depend on the other slots.
   zqqpxi::Status status;
   zqqpxi::DynamicQPXILibrary library(*status.get());
   try
   {
      status.check();
      const zqqpxi::Session session = zqqpxi::Session::open(library, 0);
      for (const zqqpxi::Chassis& chassis : session.getChassis())
         for (const zqqpxi::Slot& slot : chassis.getSlots())
            for (const zqqpxi::Device& device : slot.getDevices())
            {
               const uint32_t slotNumber = device.getU32Attribute(zqqpxi::DeviceAttribute::slotNumber);
               if (slotNumber == 1)
                  continue;
               tSystemSlotDevice found;
               const char* vendor = device.getStringAttribute(zqqpxi::DeviceAttribute::vendorName);
               const char* model = device.getStringAttribute(zqqpxi::DeviceAttribute::modelName);
               // A missing attribute comes back as a null pointer, from which a std::string must
               // not be built. It becomes an empty name instead.
               found.vendor = vendor != nullptr ? vendor : "";
               found.model = model != nullptr ? model : "";
               bool described = false;
               // The same test as for slot 1 decides, so a device that no link module description
               // names is passed over and modules of other kinds in these slots raise no error.
               for (const tRemoteControllerId& controller : controllers)
                  described = described || cPxiKvxDeviceCache::describes(controller, found);
               if (!described)
                  continue;
               const uint32_t chassisNumber = device.getU32Attribute(zqqpxi::DeviceAttribute::chassisNumber);
               const std::string where = "chassis " + std::to_string(chassisNumber) + " slot " +
                                         std::to_string(slotNumber);
               ZQ_SAY("Chassis %lu slot %lu: \"%s\" / \"%s\", a link module out of slot 1: not looked at\n",
                      static_cast<unsigned long>(chassisNumber), static_cast<unsigned long>(slotNumber),
                      found.vendor.c_str(), found.model.c_str());
               const std::string cause = "the link module sits in slot " + std::to_string(slotNumber) +
                                         "; the plug-in reads slot 1 (the system slot) of each chassis only";
               const std::string fix = "move it to slot 1 of chassis " + std::to_string(chassisNumber);
               tReport::get().add(systemFinding(kRuleElsewhere, kError,
                                                "\"" + found.vendor + "\" / \"" + found.model + "\" in " + where +
                                                   ": " + cause + ": the host is not told of it",
                                                fix));
               tReport::get().addCause(tCause{slotSubject(chassisNumber, slotNumber, found.model),
                                              "not found (the host is not told of it)", cause, fix});
               // The check fails although the effect is a device missing from the host's list and
               // not a failed initialize.
               ok = false;
            }
   }
   catch (const zqerr::Exception& e)
   {
      ZQ_SAY("The other slots: cannot be read (%s): a link module there is not looked for\n",
             driverCode(e.code(), e.what(), "the query library").c_str());
   }
}

// The nearest candidates for a device no description matches, as notes, and
// as the cause's text.
std::string showNearMisses(const tSystemSlotDevice& device, std::string& fix)
{
   // A folder whose path cannot be read is passed as an empty string, so the search goes on with
   // the other one. At most three candidates are asked for.
   tStatusRecord rmStatus, chassisStatus;
   const std::string rm = cPxiFilePaths::getResourceManagerPath(rmStatus);
   const std::string chassis = cPxiFilePaths::getChassisDescriptionPath(chassisStatus);
   const std::vector<tNearMiss> misses = nearMisses(device.vendor, device.model, rmStatus.isFatal() ? "" : rm,
                                                    chassisStatus.isFatal() ? "" : chassis, 3);
   std::string text;
   for (const tNearMiss& miss : misses)
   {
      ZQ_SAY("  nearest: %s\n", nearMissText(miss).c_str());
      tFinding note = findingAt(kRuleNoDescription, kNote, std::string(), std::string(),
                                "meant for \"" + device.vendor + "\" / \"" + device.model + "\"? " + miss.written +
                                   " (" + miss.differs + ")",
                                miss.fix);
      note.file = miss.path;
      note.line = miss.line;
      tReport::get().add(note);
      // All candidates become notes, but only the first goes into the cause. It also replaces fix,
      // which therefore keeps the caller's general advice when there is no candidate at all.
      if (text.empty())
      {
         text = "; nearest: " + nearMissText(miss);
         fix = miss.fix;
      }
   }
   return text;
}

// Other files of the link module folder that describe the vendor and model of
// the one the database took: it keeps the first listed, so an older copy
// listed first shadows the file meant to be used.
std::vector<std::string> shadowedCopies(const tSystemSlotDevice& device, const std::string& used)
{
   // The result only feeds notes, so an unknown folder or one that cannot be listed gives an empty
   // list and no finding. The file in use is left out by comparing its path exactly.
   std::vector<std::string> copies;
   const std::string folder = nZqTools::tPlatformFolders::folderOfType(kPxieRemoteController);
   tStatusRecord status;
   std::vector<std::string> files;
   if (!folder.empty())
      nZqTools::tPlatformFolders::listedFiles(folder, files, status);
   if (folder.empty() || status.isFatal())
      return copies;
   for (const std::string& path : files)
   {
      if (path != used && describesModule(path, device.vendor, device.model))
         copies.push_back(path);
   }
   return copies;
}

// For each slot-1 device, the path leads from a matching description to its port layout, to the
// label count and at last to the walk over the bridges. Each device ends in one of three ways:
// sound, with findings and a cause, or without a description. The facts go into the JSON list in
// each case.
void showSystemSlots(bool& ok)
{
   std::vector<tSystemSlotDevice> devices;
   std::vector<tRemoteControllerId> controllers;
   cSystemDescriptionAccessor accessor;
   cHardwareInfoDb database;
   // each step's failure is its own: the system description, then the descriptions
   bool slotsRead = true, descriptionsRead = true;
   try
   {
      accessor.getSystemSlotDevices(devices);
   }
   catch (const zqerr::Exception& e)
   {
      reportSlotQueryFailure(e);
      slotsRead = false;
      ok = false;
   }
   try
   {
      // The descriptions are read even when the slots could not be, so that two separate failures
      // are both reported in one run. Only after that does a failed slot query end the function.
      database.getRemoteControllers(controllers);
   }
   catch (const zqerr::Exception& e)
   {
      reportDatabaseFailure(e);
      descriptionsRead = false;
      ok = false;
   }
   if (!slotsRead)
      return;
   tReport& report = tReport::get();
   nlohmann::json& chassisList = report.system()["chassis"];
   chassisList = nlohmann::json::array();
   ZQ_SAY("Chassis with a device in slot 1: %u\n", static_cast<unsigned>(devices.size()));
   tStatus pciStatus;
   // One wrapper serves all devices, so its session is opened once. Its status is looked at only
   // when a layout has to be walked: a bridge driver that does not load is no error here for
   // modules that need no walk.
   cPciBrdWrapper_ex pci(pciStatus);
   for (const tSystemSlotDevice& device : devices)
   {
      const tPciAddress at{device.bus, device.device, device.function};
      uint32_t chassis = 0, slot = 0;
      try
      {
         // The numbers serve only to name the place in the texts. A failure is passed over and the
         // device is checked all the same.
         accessor.getChassisAndSlot(at, chassis, slot);
      }
      catch (const zqerr::Exception&)
      {
      }
      // The mark and the count are taken before anything is printed for the device. If sound text
      // results and no finding was added since, the detail after the mark is dropped and one line
      // takes its place, unless the report is verbose.
      const size_t mark = report.detailMark();
      const unsigned findingsBefore = report.findingCount();
      const std::string subject = slotSubject(chassis, 1, device.model);
      ZQ_SAY("Chassis %lu slot 1: \"%s\" / \"%s\" at %s\n", static_cast<unsigned long>(chassis),
                  device.vendor.c_str(), device.model.c_str(), address(at).c_str());
      nlohmann::json facts = {{"chassis", chassis}, {"slot", 1},          {"vendor", device.vendor},
                              {"model", device.model}, {"address", address(at)}, {"description", nullptr}};
      // Without the descriptions no device could match, and each would wrongly be called
      // undescribed. The device is listed with a null description and the search for near misses
      // is left out.
      if (!descriptionsRead)
      {
         ZQ_SAY("  not matched: the link module descriptions cannot be read (above)\n");
         chassisList.push_back(facts);
         continue;
      }
      bool matched = false;
      std::string sound, shadowNote;
      for (const tRemoteControllerId& controller : controllers)
      {
         if (!cPxiKvxDeviceCache::describes(controller, device))
         {
            continue;
         }
         // Set before the layout is read, so that a description with a broken layout is reported
         // for that and not as a missing one.
         matched = true;
         const std::string descriptionPath = descriptionFile(device.vendor, device.model);
         ZQ_SAY("  description: %s\n", descriptionPath.c_str());
         facts["description"] = descriptionPath;
         for (const std::string& copy : shadowedCopies(device, descriptionPath))
         {
            ZQ_SAY("  also names it: %s (left out: the first file listed wins)\n", copy.c_str());
            tFinding note = findingAt(kRuleNoDescription, kNote, std::string(), std::string(),
                                      "also describes \"" + device.vendor + "\" / \"" + device.model +
                                         "\", but the database uses " + descriptionPath +
                                         ", listed first (the first file listed wins)",
                                      "remove or rename the copy that is not meant to be used");
            note.file = copy;
            report.add(note);
            // Each copy gets its own note, but only the first one goes into the text that later
            // extends the cause.
            if (shadowNote.empty())
               shadowNote = "; the description used is " + descriptionPath + ", listed before " + copy +
                        ", which names the same module and is left out";
         }
         std::string upstreamMap;
         std::vector<std::string> maps, labels;
         uint32_t widthPerLabel = 0;
         try
         {
            database.getRemoteControllerPorts(device.vendor, device.model, upstreamMap, maps, labels, widthPerLabel);
         }
         catch (const zqerr::Exception& e)
         {
            tReport::get().add(systemFinding(kRuleWalk, kError,
                                             "the port layout cannot be read: " + describeRaised(e.code(), e.what())));
            report.addCause(tCause{subject, kInitializeFails,
                                   "its description's port layout cannot be read: " +
                                      describeRaised(e.code(), e.what()),
                                   "check " + descriptionPath + " with zqdesccheck FILE"});
            ok = false;
            continue;
         }
         // The branches go from the cheapest condition to the walk: the label count needs only the
         // description, a width of 0 means that the bridges are not consulted, and only then does
         // the bridge driver have to be there. By the rule in the hint, 3 downstream ports call
         // for 4 labels.
         if (!cPxiKvxDeviceCache::hasLabelsForPorts(maps.size(), labels.size()))
         {
            const std::string cause = std::to_string(maps.size()) + " downstream ports but " +
                                      std::to_string(labels.size()) + " labels";
            tFinding finding = systemFinding(kRuleLabelCount, kError, cause + ": initialize fails with -388802");
            finding.file = descriptionPath;
            finding.section = "ModuleParams";
            finding.key = "Labels";
            finding.hint = "give Labels one label more than there are downstream ports (the first is the upstream"
                           " link's)";
            tReport::get().add(finding);
            report.addCause(tCause{subject, "initialize fails with -388802", cause + " in " + descriptionPath,
                                   finding.hint});
            ok = false;
         }
         else if (widthPerLabel == 0)
         {
            ZQ_SAY("  no port layout to walk (%u ports listed with their labels as written)\n",
                        static_cast<unsigned>(maps.size()));
            // Text in sound marks the module as good. The branches that report an error leave it
            // empty, and showWalk returns an empty string when it fails.
            sound = std::to_string(maps.size()) + " ports with their labels as written";
         }
         else if (pciStatus.isFatal())
         {
            const std::string raised = describeRaised(pciStatus.code, pciStatus.description);
            tReport::get().add(systemFinding(kRuleLibrary, kError,
                                             "the PCI bridge driver cannot be loaded: " + raised));
            libraryCause(nZqTools::kPciLibrary, raised);
            ok = false;
         }
         else
         {
            ZQ_SAY("  ports found on the bridges (%lu lanes per label):\n",
                        static_cast<unsigned long>(widthPerLabel));
            sound = showWalk(device, labels, widthPerLabel, upstreamMap, maps, pci, descriptionPath, subject, facts,
                             ok);
         }
         // The description's path is put in front only when there is something sound to say;
         // otherwise the text would no longer be empty and a faulty device could pass for a good
         // one.
         if (!sound.empty())
            sound = "described by " + descriptionPath + ", " + sound;
      }
      // This comes after the loop because the cause with this subject is added inside it, here or
      // in showWalk, and has to exist before it can be extended.
      if (!shadowNote.empty())
         report.extendCause(subject, shadowNote);
      if (!matched)
      {
         ZQ_SAY("  no description matches: this device is not reported. A link module needs a description"
                     " with exactly this Vendor and Model in \"PXIe System Modules\"\n");
         tReport::get().add(systemFinding(kRuleNoDescription, kError,
                                          "no description matches \"" + device.vendor + "\" / \"" + device.model +
                                             "\" in chassis " + std::to_string(chassis) +
                                             " slot 1: the device is not reported"));
         std::string fix = "install a description with Vendor=" + device.vendor + " and Model=" + device.model +
                           " in [ModuleId] in \"PXIe System Modules\"";
         // fix is passed by reference and may be replaced by the advice for the nearest candidate.
         // The call therefore has to come before addCause, which uses both its result and fix.
         const std::string nearest = showNearMisses(device, fix);
         report.addCause(tCause{subject, "not found (the host is not told of it)",
                                "no description names \"" + device.vendor + "\" / \"" + device.model + "\"" + nearest,
                                fix});
         showFilesMeantFor(device);
         ok = false;
      }
      else if (!sound.empty() && report.findingCount() == findingsBefore && !report.verbose())
      {
         // sound: one line (the walk with --verbose)
         report.dropDetailSince(mark);
         ZQ_SAY("Chassis %lu slot 1: \"%s\" / \"%s\" at %s: sound: %s\n", static_cast<unsigned long>(chassis),
                device.vendor.c_str(), device.model.c_str(), address(at).c_str(), sound.c_str());
      }
      chassisList.push_back(facts);
   }
   if (descriptionsRead)
      showModulesElsewhere(controllers, ok);
}

// The cause of a failed initialization as raised inside: the plug-in's own
// initialization sequence run again, its failure caught here.
std::string raisedCause()
{
   std::string cause;
   try
   {
      // kvxPlugin_initialize hands back a bare code. Running the sequence directly lets the
      // exception arrive here with its description, which names the cause more closely. A run that
      // succeeds, or that throws something other than zqerr::Exception, leaves the text empty.
      runInitializationSequence();
   }
   catch (const zqerr::Exception& e)
   {
      cause = describeRaised(e.code(), e.what()) + " (raised as " + e.what() + ")";
   }
   catch (...)
   {
   }
   // Whatever the repeated run put in place as the device cache is taken away again, on success
   // and on failure alike, so this trial leaves no cache behind.
   placeDeviceCache(nullptr);
   return cause;
}

void showDeviceList(bool& ok)
{
   nlohmann::json& list = tReport::get().system()["devices"];
   list = nlohmann::json::array();
   // This is the plug-in's real entry point, not a step repeated by the tool, so its code is what
   // the host would get. It is written to the JSON on success too.
   const int32_t code = kvxPlugin_initialize();
   cPxiKvxDeviceCache* cache = deviceCache();
   tReport::get().system()["initialize"] = code;
   // Both conditions guard the loop below: a code of 0 without a cache would leave nothing to read
   // the devices from.
   if (code != 0 || cache == nullptr)
   {
      ZQ_SAY("Initialization fails: %s: no devices are reported\n", describeCode(code).c_str());
      // every failure has its cause: the one found above, or the one raised inside
      if (ok || tReport::get().causeCount() == 0)
      {
         // The sequence is repeated only when the earlier stages found nothing wrong or recorded
         // no cause. Otherwise the causes already in the report stand as the explanation and no
         // second one is added.
         const std::string cause = raisedCause();
         tReport::get().add(systemFinding(kRuleInitialize, kError,
                                          "initialize fails with " + describeCode(code) +
                                             (cause.empty() ? std::string() : ": " + cause)));
         tReport::get().addCause(tCause{"kvxPlugin_initialize", "fails with " + describeCode(code),
                                        cause.empty() ? std::string("no step of its own names the cause") : cause,
                                        std::string()});
      }
      ok = false;
      return;
   }
   ZQ_SAY("Devices the plug-in reports: %u\n", static_cast<unsigned>(cache->getDeviceCount()));
   for (uint32_t i = 0; i < cache->getDeviceCount(); ++i)
   {
      // The reference points into the plug-in's cache, so it may be used only until
      // kvxPlugin_finalize below.
      const tKvxDevice& device = cache->getDevice(i);
      ZQ_SAY("  %u \"%s\" at %s, type %lu, link value %s, upstream path %s\n", static_cast<unsigned>(i),
                  device.model.c_str(), address(device.address).c_str(), static_cast<unsigned long>(device.deviceType),
                  number(device.linkValue).c_str(), hostText(device.upstreamPath).c_str());
      nlohmann::json ports = nlohmann::json::array();
      for (const tKvxPort& port : device.ports)
      {
         ZQ_SAY("    port \"%s\" value %s path %s\n", port.label.c_str(), number(port.value).c_str(),
                     hostText(port.path).c_str());
         // The markers for a missing number or text become null in the JSON, so that a program
         // reading it does not take them for real values. The printed lines show "none" and "not
         // supported" for the same cases.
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
   // Closes the successful initialization above. It has to stay behind the loop, which still reads
   // from the cache.
   kvxPlugin_finalize();
}

}  // namespace

// Each library is tried even after one has failed, so a single run names all that do not load. The
// result is true only when each of them loaded.
bool checkPlatformLibraries()
{
   bool all = true;
   for (const char* name : kPlatformLibraries)
   {
      // Clears an error left over from an earlier call, so that the code read below belongs to
      // this load.
      SetLastError(0);
      HMODULE module = LoadLibraryExA(name, nullptr, 0);
      if (module != nullptr)
      {
         // Only loading is tested, so the handle is given back at once. An entry point that is
         // missing shows up later, when a driver is used.
         FreeLibrary(module);
         continue;
      }
      // Read before any other call is made, since later system calls may overwrite the error.
      const DWORD error = GetLastError();
      // The frequent codes are put into words and the number is added in each case.
      // ERROR_BAD_EXE_FORMAT is what a 64-bit process gets for a 32-bit library.
      const std::string why =
         std::string(error == ERROR_MOD_NOT_FOUND     ? "not found: it is not installed, or not on the library search path"
                     : error == ERROR_BAD_EXE_FORMAT  ? "it is no 64-bit library"
                     : error == ERROR_DLL_INIT_FAILED ? "it refused to load (its start failed)"
                                                      : "it refused to load") +
         " (Windows error " + std::to_string(error) + ")";
      ZQ_SAY("Platform library \"%s\": cannot be loaded: %s\n", name, why.c_str());
      tReport::get().add(systemFinding(kRuleLibrary, kError,
                                       std::string("the platform library \"") + name + "\" cannot be loaded: " + why +
                                          ": initialize fails with -388801",
                                       std::string("install the platform's driver software so that \"") + name +
                                          "\" loads by name"));
      libraryCause(name, "it cannot be loaded: " + why);
      all = false;
   }
   return all;
}

// The order of the stages counts. showOtherFinderItems keeps quiet about a failure that the first
// call has reported, and showDeviceList comes last because it looks at ok and the number of causes
// to decide whether the failure still needs explaining. No stage is skipped when an earlier one
// fails.
bool checkLiveSystem()
{
   ZQ_SAY("Live system\n");
   bool ok = true;
   showFinderItems(kFinderKindPorts, "link devices with their ports", false, ok);
   showFinderItems(kFinderKindLink, "link devices with their link value", true, ok);
   showOtherFinderItems();
   showSystemSlots(ok);
   showDeviceList(ok);
   return ok;
}

}  // namespace nZqDescCheck
