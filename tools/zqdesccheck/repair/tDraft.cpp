/*
 * Tries to write a first link module description for each system slot device that no known remote
 * controller description matches, taking its ports and link widths from the live PCI bridges.
 * After the target folder is settled, a device goes through layoutOf, lanesPerLabel and draftText
 * in that order, since each step needs the result of the one before. A tLayout carries the
 * bridges' data between the steps, and a reason in its problem field stops that device's draft.
 * The finished text is first walked on the live bridges, then written, then read back through the
 * file check. One bridge wrapper and its session serve the whole run, and a device that fails does
 * not stop the ones after it.
 */
#include "tools/zqdesccheck/repair/tDraft.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "pciBrdWrapper/PciBridgeAttributeIds.h"
#include "pciBrdWrapper/cOpenBridgeGuard.h"
#include "pciBrdWrapper/cPciBrdWrapper_ex.h"
#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxidrivertools/slotpath/cSlotPath.h"
#include "source/cPxiKvxDeviceCache.h"
#include "source/interfaces/cHardwareInfoDb.h"
#include "source/interfaces/cSystemDescriptionAccessor.h"
#include "tools/common/tPciAddressText.h"
#include "tools/common/tWideText.h"
#include "tools/platform/tPlatformFolders.h"
#include "tools/zqdesccheck/judgement/tCodeText.h"
#include "tools/zqdesccheck/input/tDescriptionCheck.h"
#include "tools/zqdesccheck/judgement/tReport.h"
#include "tools/zqdesccheck/repair/tFileRepair.h"
#include "zqerr/Exception.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;
using namespace nZqKvxManagerPxiPlugin_15_0::nZqPciBrdWrapper_15_0;
using nZqPxiDriverTools_1_0::cSlotPath;

namespace {

// One bridge right below the module. The packed node sorts by device first and then by function:
// device 1 function 2 is 10, device 2 function 0 is 16.
struct tDraftPort
{
   uint8_t node = 0;  // (device << 3) | function below the module's function
   uint32_t width = 0;
};

// What layoutOf finds out about one module. The widths and ports may be used only while problem is
// empty; draftAll also puts its own reasons there, so one test covers every failure.
struct tLayout
{
   uint32_t upstreamWidth = 0;
   std::vector<tDraftPort> ports;
   std::string problem;  // why no draft can be made
};

// Reads a bridge's link width in lanes. The width starts at 0, so a read that sets nothing gives
// 0, which lanesPerLabel then refuses instead of counting labels from a stray number.
uint32_t widthOf(cPciBrdWrapper_ex& pci, uint32_t bridge)
{
   uint32_t width = 0;
   pci.OpenBridge(bridge);
   cOpenBridgeGuard guard(pci, bridge);
   pci.GetAttributeU32(bridge, kBridgeLinkWidth, &width);
   return width;
}

// The bridges at and right below the device's function, as the link walk
// finds them: the module's own slot path, the bridge at it, its children.
tLayout layoutOf(cPciBrdWrapper_ex& pci, const tSystemSlotDevice& device)
{
   tLayout layout;
   // Preset so that a lookup that finds nothing can be told from a bridge number; the module
   // lookup below relies on the same value.
   uint32_t parent = kNoNumber;
   pci.FindParentBridgeForBus(device.bus, parent);
   cSlotPath own;
   pci.GetBridgeSlotPath(parent, own);
   // The module's path is its parent bridge's path plus one node for its own device and function.
   // The status is read back from the path before the path is used to look up the bridge.
   tStatusRecord status;
   own.addNode(device.device, device.function, status);
   own.getStatus(status);
   if (status.isFatal())
   {
      layout.problem = "the device's slot path cannot be made: " + describeCode(status.code);
      return layout;
   }
   uint32_t module = kNoNumber;
   pci.FindBridgeBySlotPath(own, module);
   if (module == kNoNumber)
   {
      layout.problem = "no PCI bridge at the device's function: nothing to take its ports from";
      return layout;
   }
   layout.upstreamWidth = widthOf(pci, module);
   std::vector<uint32_t> children;
   pci.GetBridgeChildren(module, children);
   for (uint32_t child : children)
   {
      cSlotPath path;
      pci.GetBridgeSlotPath(child, path);
      // one level below the module's function: the path with one node more
      bool below = path.getRoot() == own.getRoot() && path.getNodeCount() == own.getNodeCount() + 1;
      // Node 0 is the end of the path farthest from the root, so in a child's path the module's
      // nodes all stand one place later: the child's node 1 must equal the module's node 0, and so
      // on. A bridge that differs anywhere is not directly below this function and is left out.
      for (size_t k = 0; below && k < own.getNodeCount(); ++k)
         below = path.getNode(k + 1) == own.getNode(k);
      if (!below)
         continue;
      layout.ports.push_back(tDraftPort{path.getNode(0), widthOf(pci, child)});
   }
   // The position after sorting becomes the port number in the draft, and the labels and maps
   // follow the same order. Without the sort the numbering would hang on the order in which the
   // bridges were returned.
   std::sort(layout.ports.begin(), layout.ports.end(),
             [](const tDraftPort& a, const tDraftPort& b) { return a.node < b.node; });
   return layout;
}

// Unpacks a node into a traversal map token: the low three bits are the function, the rest the
// device, so 10 gives d1f2.
std::string mapOf(uint8_t node)
{
   return "d" + std::to_string(node >> 3) + "f" + std::to_string(node & 7);
}

// A value as the description classes give it back: quoted with the escapes
// of the INI text where it needs them.
std::string valueText(const std::string& text)
{
   // Blanks at either end, an empty text and a text already in quotes would not read back as they
   // are, so these are quoted even when no character needs an escape.
   bool plain = !text.empty() && text.front() != ' ' && text.front() != '\t' && text.back() != ' ' &&
                text.back() != '\t' && !(text.size() >= 2 && text.front() == '"' && text.back() == '"');
   std::string escaped;
   // Taken as unsigned so that bytes from 0x80 up, as in UTF-8 names, are not negative and
   // mistaken for control characters; they pass unchanged. A backslash is doubled, so a\b becomes
   // "a\\b" in quotes, and a tab inside becomes \x09.
   for (unsigned char c : text)
   {
      if (c == '\\' || c == '"')
         escaped += '\\', escaped += static_cast<char>(c), plain = false;
      else if (c < 0x20 || c == 0x7F)
      {
         char hex[8];
         std::snprintf(hex, sizeof hex, "\\x%02x", c);
         escaped += hex;
         plain = false;
      }
      else
         escaped += static_cast<char>(c);
   }
   return plain ? text : "\"" + escaped + "\"";
}

// The lanes per label: the largest width the descriptions allow that every
// bridge's link width is a whole number of.
uint32_t lanesPerLabel(const tLayout& layout)
{
   // Tried from the widest down, so the first fit gives the fewest labels. Upstream x16 with ports
   // x8 and x4 fails at 16 and at 8 and gives 4; a x2 bridge anywhere leads to 1. A width of 0
   // fits nothing, and the result 0 tells the caller that no labels can be counted.
   for (uint32_t lanes : {16u, 8u, 4u, 1u})
   {
      bool fits = layout.upstreamWidth != 0 && layout.upstreamWidth % lanes == 0;
      for (const tDraftPort& port : layout.ports)
         fits = fits && port.width != 0 && port.width % lanes == 0;
      if (fits)
         return lanes;
   }
   return 0;
}

// Builds the whole INI text and fills labels with the same placeholders it writes, so that the
// caller walks exactly what the file says. lanes must not be 0, since the widths are divided by
// it; draftAll refuses that case first.
std::string draftText(const tSystemSlotDevice& device, uint32_t chassis, const tLayout& layout, uint32_t lanes,
                      std::vector<std::string>& labels)
{
   const std::string address = nZqTools::pciAddressText(device.bus, device.device, device.function);
   std::string widths = "upstream x" + std::to_string(layout.upstreamWidth);
   for (size_t k = 0; k < layout.ports.size(); ++k)
      widths += ", port " + std::to_string(k + 1) + " x" + std::to_string(layout.ports[k].width);
   std::string text;
   text += "; Draft of a link module description, written by zqdesccheck --system --draft\n";
   text += "; from the live system: the device in chassis " + std::to_string(chassis) + " slot 1 at " + address +
           ",\n";
   text += "; its ports as the PCI bridges below its function show them (" + widths + ").\n";
   text += "; Check the labels and the link types before you install it.\n";
   text += "[ModuleId]\n";
   text += "Vendor=" + valueText(device.vendor) + "\n";
   text += "Model=" + valueText(device.model) + "\n\n";
   text += "[ModuleParams]\nModuleStyle=Remote\n";
   text += "PossibleLinkTypes=KVX-x" + std::to_string(layout.upstreamWidth) + "\n";
   labels.clear();
   // A module without bridges below it gets no port list, no labels and no width per label, and
   // labels stays empty.
   if (!layout.ports.empty())
   {
      std::string ports, labelText;
      for (size_t k = 0; k < layout.ports.size(); ++k)
         ports += (k == 0 ? "" : ",") + std::to_string(k + 1);
      // The upstream link has labels of its own, counted before those of the ports. Upstream x16
      // and two x8 ports at 8 lanes per label make 2 + 1 + 1 = 4 labels, numbered 1 to 4.
      size_t count = layout.upstreamWidth / lanes;
      for (const tDraftPort& port : layout.ports)
         count += port.width / lanes;
      for (size_t k = 0; k < count; ++k)
      {
         labels.push_back(std::to_string(k + 1));
         labelText += (k == 0 ? "" : ",") + labels.back();
      }
      text += "DownstreamPorts=" + ports + "\n";
      text += "; Placeholders: the labels printed on the module's panel belong here, one per\n";
      text += "; " + std::to_string(lanes) + " lanes, the upstream link's first, then each port's in turn.\n";
      text += "Labels=" + labelText + "\n";
      text += "LinkWidthPerLabel=" + std::to_string(lanes) + "\n";
   }
   // The same upstream map is handed to resolveModulePorts in draftAll; change both together, or
   // the walk tests something other than the written draft.
   text += "\n[UpstreamPort]\nTraversalMap=d0f0,-\n";
   for (size_t k = 0; k < layout.ports.size(); ++k)
      text += "\n[DownstreamPort" + std::to_string(k + 1) + "]\nTraversalMap=" + mapOf(layout.ports[k].node) + "\n";
   return text;
}

// A file name of the model: characters a Windows name cannot hold replaced.
std::string fileNameOf(const std::string& model)
{
   std::string name;
   for (unsigned char c : model)
      name += c < 0x20 || std::string("\\/:*?\"<>|").find(static_cast<char>(c)) != std::string::npos
                 ? '_'
                 : static_cast<char>(c);
   // Windows drops blanks and dots at the end of a name, so they are taken off here. A model "A/B.
   // " becomes A_B.ini, and one with nothing left becomes module.ini.
   while (!name.empty() && (name.back() == ' ' || name.back() == '.'))
      name.pop_back();
   return (name.empty() ? std::string("module") : name) + ".ini";
}

// Gives the absolute form with a separator at the end, so that a folder written with and without
// one compares equal. When the path cannot be resolved or does not fit the buffer, it is used as
// given.
std::string fullPath(const std::string& path)
{
   wchar_t buffer[32768];
   const DWORD length = GetFullPathNameW(nZqTools::wideOf(path).c_str(), 32768, buffer, nullptr);
   std::string full = length == 0 || length >= 32768 ? path : nZqTools::utf8Of(std::wstring(buffer, length));
   if (!full.empty() && full.back() != '\\' && full.back() != '/')
      full += '\\';
   return full;
}

// Compares without regard to letter case and independent of the locale, on the absolute forms, so
// a relative path to the registered folder is recognised too.
bool sameFolder(const std::string& a, const std::string& b)
{
   const std::wstring x = nZqTools::wideOf(fullPath(a)), y = nZqTools::wideOf(fullPath(b));
   return CompareStringOrdinal(x.c_str(), -1, y.c_str(), -1, TRUE) == CSTR_EQUAL;
}

// An empty file name would make the report take the finding for the file being checked, so
// "system" stands in for it. The rule is the one for a draft not written; callers that report a
// success replace it.
tFinding draftFinding(tSeverity severity, const std::string& file, const std::string& message)
{
   tFinding finding;
   finding.rule = kRuleDraft;
   finding.severity = severity;
   finding.file = file.empty() ? std::string("system") : file;
   finding.message = message;
   return finding;
}

}  // namespace

// Returns true when no draft failed, which includes the case that every device is already
// described. Folder problems end the run before any hardware is read; later problems cost only the
// device concerned, except when the slots or the descriptions cannot be read.
bool tDraft::draftAll(const std::string& given, bool intoRegistered)
{
   tReport& report = tReport::get();
   const std::string registered = nZqTools::tPlatformFolders::folderOfType(kPxieRemoteController);
   std::string folder = given.empty() ? registered : given;
   if (folder.empty())
   {
      report.add(draftFinding(kError, std::string(), "no registered link module folder to write drafts into"));
      return false;
   }
   if (folder.back() != '\\' && folder.back() != '/')
      folder += '\\';
   // This also holds when no folder was given: the registered folder is then the default, yet
   // still needs the explicit consent.
   if (!registered.empty() && sameFolder(folder, registered) && !intoRegistered)
   {
      report.add(draftFinding(kError, folder,
                              "the registered link module folder: drafts go there only with --into-registered"));
      return false;
   }
   const DWORD attributes = GetFileAttributesW(nZqTools::wideOf(folder).c_str());
   // CreateDirectoryW makes only the last folder of the path, so a missing parent is reported as
   // an error here.
   if (attributes == INVALID_FILE_ATTRIBUTES && !CreateDirectoryW(nZqTools::wideOf(folder).c_str(), nullptr))
   {
      report.add(draftFinding(kError, folder, "the folder cannot be made (error " + std::to_string(GetLastError()) +
                                                 ")"));
      return false;
   }
   if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY))
   {
      report.add(draftFinding(kError, folder, "a file, not a folder"));
      return false;
   }

   std::vector<tSystemSlotDevice> devices;
   std::vector<tRemoteControllerId> controllers;
   cSystemDescriptionAccessor accessor;
   // Both lists are needed before anything is drafted: without the known descriptions, every
   // device would look as if it had none.
   try
   {
      accessor.getSystemSlotDevices(devices);
      cHardwareInfoDb database;
      database.getRemoteControllers(controllers);
   }
   catch (const zqerr::Exception& e)
   {
      report.add(draftFinding(kError, std::string(),
                              "no drafts: the system slots cannot be read: " + describeRaised(e.code(), e.what())));
      return false;
   }
   // A driver that failed to load is reported only inside the loop, for a device that needs a
   // draft; with nothing to draft it is no error.
   tStatus pciStatus;
   cPciBrdWrapper_ex pci(pciStatus);
   bool good = true;
   unsigned drafted = 0;
   std::vector<std::pair<std::string, std::string>> names;  // drafted in this run
   ZQ_SAY("Drafts into %s\n", folder.c_str());
   for (const tSystemSlotDevice& device : devices)
   {
      bool described = false;
      for (const tRemoteControllerId& controller : controllers)
         described = described || cPxiKvxDeviceCache::describes(controller, device);
      if (described)
         continue;
      if (std::find(names.begin(), names.end(), std::make_pair(device.vendor, device.model)) != names.end())
      {
         ZQ_SAY("  \"%s\" / \"%s\" again: the draft above serves it too\n", device.vendor.c_str(),
                device.model.c_str());
         continue;
      }
      names.emplace_back(device.vendor, device.model);
      const tPciAddress at{device.bus, device.device, device.function};
      uint32_t chassis = 0, slot = 0;
      // The chassis number serves only the messages and the draft's heading, so a failed lookup
      // does not stop the draft.
      try
      {
         accessor.getChassisAndSlot(at, chassis, slot);
      }
      catch (const zqerr::Exception&)
      {
      }
      const std::string who = "\"" + device.vendor + "\" / \"" + device.model + "\" in chassis " +
                              std::to_string(chassis) + " slot 1";
      tLayout layout;
      uint32_t linkValue = kNoNumber;
      std::vector<tKvxPort> walked;
      std::string text;
      std::vector<std::string> labels;
      uint32_t lanes = 0;
      try
      {
         if (pciStatus.isFatal())
            layout.problem = "the PCI bridge driver cannot be loaded: " +
                             describeRaised(pciStatus.code, pciStatus.description);
         else if (!pci.IsSessionOpen())
            pci.OpenSession(0);
         if (layout.problem.empty())
            layout = layoutOf(pci, device);
         lanes = layout.problem.empty() ? lanesPerLabel(layout) : 0;
         if (layout.problem.empty() && lanes == 0)
            layout.problem = "a bridge reports no link width (0 lanes): no labels can be counted";
         if (layout.problem.empty())
         {
            text = draftText(device, chassis, layout, lanes, labels);
            // walked as discovery walks it, before anything is written
            std::vector<std::string> maps;
            for (const tDraftPort& port : layout.ports)
               maps.push_back(mapOf(port.node));
            // Without ports there is nothing to walk: walked stays empty, 0 equals 0 below, and
            // the draft goes ahead.
            if (!maps.empty())
               cPxiKvxDeviceCache::resolveModulePorts(pci, at, "d0f0,-", maps, labels, lanes, linkValue, walked);
            if (walked.size() != layout.ports.size())
               layout.problem = "the walk of the draft finds " + std::to_string(walked.size()) + " of its " +
                                std::to_string(layout.ports.size()) + " ports";
         }
      }
      catch (const zqerr::Exception& e)
      {
         layout.problem = "the bridges cannot be read: " + describeRaised(e.code(), e.what());
      }
      if (!layout.problem.empty())
      {
         report.add(draftFinding(kError, std::string(), "no draft for " + who + ": " + layout.problem));
         good = false;
         continue;
      }
      const std::string path = folder + fileNameOf(device.model);
      const uint32_t error = tFileRepair::writeNewFile(path, text);
      if (error != 0)
      {
         report.add(draftFinding(kError, path,
                                 error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                                    ? "the draft for " + who + " is not written: the file exists (never overwritten)"
                                    : "the draft for " + who + " cannot be written (error " + std::to_string(error) +
                                         ")"));
         good = false;
         continue;
      }
      // Counted once the file is on disk, so the total at the end includes drafts that the check
      // below then refuses.
      ++drafted;
      tFinding note = draftFinding(kNote, path,
                                   "draft written for " + who + ": " + std::to_string(layout.ports.size()) +
                                      " ports, " + std::to_string(lanes) + " lanes per label, placeholder labels " +
                                      "(the labels printed on the module's panel belong there)");
      note.rule = kRuleDrafted;
      report.add(note);
      // The draft as FILE mode judges it.
      const tFileVerdict verdict = checkDescriptionFile(path);
      // FILE mode walks every port at one width of 1, 4, 8 or 16 lanes: bridges
      // at other or mixed widths are for the live walk above to judge
      bool oneWidth = layout.upstreamWidth == 1 || layout.upstreamWidth == 4 || layout.upstreamWidth == 8 ||
                      layout.upstreamWidth == 16;
      for (const tDraftPort& port : layout.ports)
         oneWidth = oneWidth && port.width == layout.upstreamWidth;
      // A faulty verdict is accepted only when the widths explain it, for example upstream x8 with
      // x4 ports, and only if vendor and model read back unchanged. Anything else short of a valid
      // verdict, or a changed name, is an error, and the file stays where it was written.
      if (verdict.use == kUsedFaulty && !oneWidth && verdict.vendor == device.vendor &&
          verdict.model == device.model)
      {
         tFinding mixed = draftFinding(kNote, path,
                                       "FILE mode walks every port at one link width of x1, x4, x8 or x16; these"
                                       " bridges run at others (the draft's first lines say which): the walk on"
                                       " the live bridges, which the draft passes, decides");
         mixed.rule = kRuleDrafted;
         report.add(mixed);
      }
      else if (verdict.use != kUsedValid || verdict.vendor != device.vendor || verdict.model != device.model)
      {
         report.add(draftFinding(kError, path, "the draft does not pass the check (above)"));
         good = false;
      }
   }
   ZQ_SAY("Drafts written: %u\n", drafted);
   return good;
}

}  // namespace nZqDescCheck
