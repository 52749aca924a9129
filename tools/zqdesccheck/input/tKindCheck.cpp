/*
 * Judges device description files the way the device database does and explains each refusal. For
 * one file, checkKindFile opens it once per database type of its kind through attemptAs, then
 * takes the first type whose parse and check both pass. If none passes, explainParse or
 * explainChecks turns the best attempt into findings. checkKindFolder runs this over a folder's
 * listing and lets the first file of a type, vendor and model win. The kKinds table drives the
 * choice of types, sections and hints, and findings gather in the shared tReport between beginFile
 * and endFile.
 */
#include "tools/zqdesccheck/input/tKindCheck.h"

#include <windows.h>

#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "pxiHardwareDatabase/descriptionClasses.h"
#include "pxidrivertools/StringUtil.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "pxidrivertools/slotpath/cSlotPath.h"
#include "pxipaths/cPxiFilePaths.h"
#include "tools/platform/tPlatformFolders.h"
#include "tools/zqdesccheck/judgement/tCodeText.h"
#include "tools/zqdesccheck/input/tFolderCheck.h"
#include "tools/zqdesccheck/text/tIniFacts.h"
#include "tools/zqdesccheck/input/tTrackedDescription.h"
#include "tools/zqdesccheck/judgement/tReport.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;

namespace {

// One database type with its constant's name and a phrase for the "used as type" line of a valid
// file.
struct tTypeInfo
{
   int32_t type;
   const char* constant;
   const char* meaning;
};

const tTypeInfo kTypes[] = {
   {kPxi1EmbeddedController, "kPxi1EmbeddedController", "a PXI embedded controller"},
   {kPxi1RemoteControllerNoUserId, "kPxi1RemoteControllerNoUserId", "a PXI remote controller, RequireUserID=No"},
   {kPxi1RemoteControllerUserId, "kPxi1RemoteControllerUserId", "a PXI remote controller, RequireUserID=Yes"},
   {kPxieChassis, "kPxieChassis", "a PXIe chassis"},
   {kUpstreamKvxPxi1, "kUpstreamKvxPxi1", "an upstream KVX module, InterfaceToHost=PXI1"},
   {kUpstreamKvxPxie, "kUpstreamKvxPxie", "an upstream KVX module, InterfaceToHost=PXIe"},
   {kUpstreamKvxOther, "kUpstreamKvxOther", "an upstream KVX module of another InterfaceToHost"},
   {kPxieEmbeddedController, "kPxieEmbeddedController", "a PXIe embedded controller"},
   {kPxieRemoteController, "kPxieRemoteController", "a link module (PXIe remote controller)"},
   {kChassisDescStarTiming, "kChassisDescStarTiming", "a chassis with star system timing"},
   {kChassisDescNoStarTiming, "kChassisDescNoStarTiming", "a chassis without star system timing"},
};

// Returns a reference into the static table, so it stays valid after the call. An unknown type
// falls back to the first entry, which would print a wrong name, so a type added to kKinds needs
// its row in kTypes too.
const tTypeInfo& typeInfo(int32_t type)
{
   for (const tTypeInfo& info : kTypes)
      if (info.type == type)
         return info;
   return kTypes[0];
}

// What one --kind value stands for. The types are tried in the order given, and the first one that
// accepts the file is the one reported.
struct tKindInfo
{
   const char* option;
   const char* title;
   int32_t types[3];   // the single-bit types the database lists the folder for
   // How many entries of types are filled; the rest are zero and must not be tried as types.
   unsigned typeCount;
   const char* section;  // the section every file of the kind has
   const char* what;     // a file of the kind, for a hint
   // Goes into the hint text after "--kind", so it may name two choices where two kinds share a
   // section.
   const char* readBy;   // the --kind that reads such a file
};

// Indexed directly by tKind, so the rows must stand in the order of that enum. A missing row would
// be zero-filled and leave null strings, which kindNamed and otherKindHint would then read.
const tKindInfo kKinds[kKindCount] = {
   {"module", "Link module descriptions", {kPxieRemoteController, kPxieEmbeddedController}, 2,
    "ModuleParams", "a link module", "module"},
   {"controller", "Controller descriptions",
    {kPxi1RemoteControllerNoUserId, kPxi1RemoteControllerUserId, kPxi1EmbeddedController}, 3, "Controller",
    "a PXI controller", "controller"},
   {"upstream", "Upstream KVX module descriptions", {kUpstreamKvxPxi1, kUpstreamKvxPxie, kUpstreamKvxOther}, 3,
    "UpstreamKVX", "an upstream KVX module", "upstream"},
   {"pxie-chassis", "PXIe chassis descriptions", {kPxieChassis}, 1, "Chassis", "a chassis",
    "pxie-chassis or --kind chassis"},
   {"chassis", "Chassis descriptions", {kChassisDescStarTiming, kChassisDescNoStarTiming}, 2, "Chassis",
    "a chassis", "pxie-chassis or --kind chassis"},
};

// Makes the type's class, as the database makes it, noting its reads.
struct tTrackedMaker
{
   std::unique_ptr<iPxiDeviceIni> object;
   // Not owned: points into the object above and is good only as long as that object lives.
   tReadLog* log = nullptr;

   template <class tDescription>
   void make()
   {
      std::unique_ptr<tTrackedDescription<tDescription>> made(new tTrackedDescription<tDescription>());
      // Taken while the pointer still has the tracked type. After the move below, made is empty
      // and object shows only the iPxiDeviceIni side.
      log = &made->log;
      object = std::move(made);
   }
};

// The file opened as the database opens it for one type: parsed by the type's
// class, then put to the type's check.
struct tAttempt
{
   int32_t type = 0;
   std::unique_ptr<iPxiDeviceIni> object;
   // Points into object. Moving an attempt, as the vector in checkKindFile does when it grows,
   // moves only the owning pointer, so the address stays good.
   tReadLog* log = nullptr;
   tStatusRecord parse;
   tStatusRecord check;

   // Both records count: the check is not run after a fatal parse, so its record alone says
   // nothing about such a file.
   bool used() const { return parse.isNotFatal() && check.isNotFatal(); }
};

// Each attempt gets a fresh object, so what one type's class read or refused does not affect the
// next type. The parse status is kept apart from the check status because checkKindFile explains
// the two kinds of refusal differently.
tAttempt attemptAs(int32_t type, const std::wstring& path)
{
   tAttempt attempt;
   attempt.type = type;
   tTrackedMaker maker;
   descriptionClasses::makeForType(type, maker);
   attempt.object = std::move(maker.object);
   attempt.log = maker.log;
   attempt.object->openW(path.c_str(), 0, attempt.parse);
   // The type's check is put only to an object whose parse succeeded.
   if (attempt.parse.isNotFatal())
      cTorvaDeviceDbManager::checkType(type, *attempt.object, attempt.check);
   return attempt;
}

// Reads with a status of its own, so a missing key shows up only in found and does not disturb the
// status the caller is explaining.
std::string textOf(iPxiDeviceIni& file, const char* section, const char* key, bool& found)
{
   std::string value;
   tStatusRecord status;
   file.getString(section, key, value, status);
   found = status.isNotFatal();
   return value;
}

// What a key that refused the file must hold.
void expectationOf(tRefusal& refusal)
{
   // The order of the tests matters. "Type" has other values in [Controller] than in a component
   // section, and "IDSELList" must be matched before the "IDSEL" prefix, which would call it a
   // plain decimal number. A key matched by no branch gets no expectation.
   const std::string& key = refusal.key;
   if (key == "Type" && refusal.section == "Controller")
   {
      refusal.expected = "exactly \"Bridge\" or \"ComplexBridge\" (a PXI remote controller) or \"Embedded\" (a PXI"
                         " embedded controller)";
      refusal.allowed = {"Bridge", "ComplexBridge", "Embedded"};
   }
   else if (key == "Type")
   {
      refusal.expected = "exactly \"InternalBridge\", \"ExternalBridge\" or \"Device\"";
      refusal.allowed = {"InternalBridge", "ExternalBridge", "Device"};
   }
   else if (key == "RequireUserID" || key == "Integrated" || key == "DownstreamImplicit" || key == "IsController")
   {
      refusal.expected = "exactly \"No\" or \"Yes\" (or no key: No)";
      refusal.allowed = {"Yes", "No"};
   }
   else if (key == "ManufCode" || key == "ModelCode" || key == "SubsystemManufCode" || key == "SubsystemModelCode")
      refusal.expected = "a hexadecimal number up to FFFF";
   else if (key == "DeviceList" || key == "FunctionList")
      refusal.expected = "a comma list of decimal numbers";
   else if (key == "IDSELList")
      refusal.expected = "a comma list of IDSEL numbers, each from 0 to " +
                         std::to_string(cPxi1EmbeddedControllerIni::kIdselCount - 1);
   else if (key == "TopologyDepth" || key.compare(0, 5, "IDSEL") == 0)
      refusal.expected = "a decimal number";
   else if (key == "PCISlotPath")
      refusal.expected = "a PCI slot path";
}

// A section name fit for a line: a long one (a tree nested deep) by its ends.
std::string shortSection(const std::string& name)
{
   if (name.size() <= 64)
      return name;
   // A name of 65 characters becomes its first 24, three dots, its last 24 and "(65 characters)";
   // both ends are kept because the last part tells which component is meant.
   return name.substr(0, 24) + "..." + name.substr(name.size() - 24) + " (" + std::to_string(name.size()) +
          " characters)";
}

// A section of the component tree ("Function0Device3Function1") as the list
// entries that lead to it from the module's own list in `root`; empty for a
// section outside the tree.
std::string treePath(const std::string& root, const std::string& section)
{
   // Words must alternate, beginning with Function. With root "Bridge",
   // "Function0Device3Function1" gives "[Bridge] FunctionList lists 0 > [Function0] DeviceList
   // lists 3 > [Function0Device3] FunctionList lists 1".
   std::vector<std::string> steps;
   std::string current;
   size_t at = 0;
   bool function = true;
   while (at < section.size())
   {
      const std::string word = function ? "Function" : "Device";
      if (section.compare(at, word.size(), word) != 0)
         return std::string();
      size_t end = at + word.size();
      // One minus sign is accepted, so a section such as "Function-1" can still be traced to its
      // list entry; a minus with no digit after it is turned down below.
      if (end < section.size() && section[end] == '-')
         ++end;
      while (end < section.size() && section[end] >= '0' && section[end] <= '9')
         ++end;
      const std::string number = section.substr(at + word.size(), end - at - word.size());
      if (number.empty() || number == "-")
         return std::string();
      // The step names the section that holds the list, so it is built before current grows by
      // this part; the first step has no section yet and uses root.
      steps.push_back("[" + shortSection(current.empty() ? root : current) + "] " +
                      (function ? "FunctionList" : "DeviceList") + " lists " + number);
      current += section.substr(at, end - at);
      at = end;
      function = !function;
   }
   if (steps.size() > 8)
   {
      // Keeps three steps at each end. Nine steps leave 9 - 6 = 3 hidden, so the text shows three
      // entries, "(3 more entries)" and three entries. Because this starts above eight steps, at
      // least three are hidden.
      const size_t hidden = steps.size() - 6;
      steps.erase(steps.begin() + 3, steps.end() - 3);
      steps.insert(steps.begin() + 3, "(" + std::to_string(hidden) + " more entries)");
   }
   std::string text;
   for (const std::string& step : steps)
      text += (text.empty() ? "" : " > ") + step;
   return text;
}

// The section whose "FunctionList" names the module's own components.
std::string treeRoot(tKind kind, iPxiDeviceIni& file)
{
   // An upstream module keeps its list in [Bridge]. For a controller the section is named by the
   // value of [Controller] Type, so the result is empty when that key cannot be read.
   if (kind == kKindUpstream)
      return "Bridge";
   bool found = false;
   return textOf(file, "Controller", "Type", found);
}

// Tells whether files of this kind and type carry a component tree. An embedded controller shares
// the controller kind but has none, so the type must be looked at as well.
bool hasTree(tKind kind, int32_t type)
{
   return kind == kKindUpstream || (kind == kKindController && type != kPxi1EmbeddedController);
}

// Says why the type's class refused the file, where the reading stopped.
void explainParse(tKind kind, const std::string& path, tAttempt& attempt)
{
   tRefusal refusal;
   refusal.path = path;
   refusal.document = attempt.object->getDocument();
   // The section and key are copies, so the corrections below change what is reported and leave
   // the log as it was.
   refusal.section = attempt.log->section;
   refusal.key = attempt.log->key;
   refusal.code = attempt.parse.code;
   refusal.exactCase = attempt.object->usesCaseSensitiveNames();
   iPxiDeviceIni& file = *attempt.object;

   // Two codes are read before either is checked: name the one too large.
   if (refusal.code == kZqDtErrReadFailed && refusal.key.size() >= 9 &&
       refusal.key.compare(refusal.key.size() - 9, 9, "ModelCode") == 0)
   {
      // Swaps the five letters "Model" for "Manuf" and keeps any prefix: "SubsystemModelCode"
      // becomes "SubsystemManufCode". The blame moves only if that first code is readable and
      // above FFFF; otherwise the model code stays named.
      std::string first = refusal.key;
      first.replace(first.size() - 9, 5, "Manuf");
      uint32_t value = 0;
      tStatusRecord status;
      file.getHex(refusal.section.c_str(), first.c_str(), value, status);
      if (status.isNotFatal() && value > 0xFFFF)
         refusal.key = first;
   }
   // The embedded controller's slot path is turned into one after the reads.
   if (attempt.type == kPxi1EmbeddedController && refusal.code != kZqDtErrNotFound && refusal.key != "Type")
   {
      // Skipped when a key was missing or the reading stopped at Type, since the slot path is not
      // the cause then. The text is converted again here, and the blame moves to PCISlotPath only
      // if the key exists and its conversion fails.
      bool found = false;
      const std::string text = textOf(file, "Embedded", "PCISlotPath", found);
      nZqPxiDriverTools_1_0::cSlotPath slotPath;
      tStatusRecord status;
      slotPath.fromText(text.c_str(), status);
      if (found && status.isFatal())
      {
         refusal.section = "Embedded";
         refusal.key = "PCISlotPath";
      }
   }
   // The IDSEL numbers are checked against the map's size as each is read.
   if (attempt.type == kPxi1EmbeddedController && refusal.code == kZqDtErrBadValue &&
       refusal.key.compare(0, 5, "IDSEL") == 0)
      refusal.key = "IDSELList";
   // Must come after the corrections above, because the expected value is chosen by the final
   // section and key.
   expectationOf(refusal);

   // Only the kind's own header section lies outside the tree here; a fault in the root section
   // counts as inside it.
   const bool inTree = hasTree(kind, attempt.type) && refusal.section != "Controller" &&
                       refusal.section != "UpstreamKVX";
   // Every section of the tree has the same keys, and another kind's file has
   // keys of the same names in its own sections: neither is a near match.
   const std::string otherKind = otherKindHint(refusal.document, kind);
   refusal.lookElsewhere = !inTree && otherKind.empty();
   // In a component section, a failed read of FunctionList is reported as a tree nested too deep,
   // with the level limit in the message, instead of as a bad value.
   if (inTree && refusal.code == kZqDtErrReadFailed && refusal.key == "FunctionList")
   {
      ZQ_SAY("  refused: %s\n", describeCode(refusal.code).c_str());
      tReport::get().add(findingAt(kRuleTreeDepth, kError, refusal.section, refusal.key,
                                   "the components below [" + shortSection(refusal.section) +
                                      "] are nested deeper than " + std::to_string(cKvxComponentNode::kMaxLevels) +
                                      " levels: every internal bridge opens a PCI bus of its own and a PCI hierarchy"
                                      " has 256 bus numbers"));
   }
   else
      printRefusal(refusal);
   if (!otherKind.empty())
      tReport::get().add(findingAt(kRuleOtherKind, kNote, std::string(), std::string(), otherKind));
   if (refusal.code == kZqDtErrNotFound && refusal.key == "TopologyDepth")
      tReport::get().add(findingAt(kRuleKeyMissing, kNote, "UpstreamKVX", "InterfaceToHost",
                                   "a module with InterfaceToHost=\"PXI1\" needs [UpstreamKVX] TopologyDepth"));
   if (inTree)
   {
      const std::string root = treeRoot(kind, file);
      // The root section has no list entry leading to it, so no path is given for it.
      const std::string where = refusal.section == root ? std::string() : treePath(root, refusal.section);
      if (!where.empty())
      {
         ZQ_SAY("  where: %s\n", where.c_str());
         tReport::get().fileFacts()["where"] = where;
      }
   }
}

// Says why a file that parsed fails the checks of every type of its kind.
void explainChecks(tKind kind, const std::string& path, tAttempt& attempt)
{
   // Reached only when at least one type parsed the file but none accepted it; attempt is the
   // first that parsed. At this point the keys themselves were readable, so the reason lies in
   // what the type checks ask for.
   iPxiDeviceIni& file = *attempt.object;
   if (kind == kKindController)
   {
      tReport::get().add(findingAt(kRuleTypeCheck, kError, "Controller", "RequireUserID",
                                   "[Controller] RequireUserID is missing: the database lists a PXI remote controller"
                                   " as type 4 only with RequireUserID=No and as type 8 only with RequireUserID=Yes",
                                   nearMatch(file.getDocument(), "Controller", "RequireUserID")));
      return;
   }
   if (kind == kKindChassis)
   {
      tStatusRecord status;
      if (!file.hasKey("Chassis", "TriggerBusList", status))
      {
         // The file itself is looked at for an empty TriggerBusList, because the parsed document
         // treats that as no key at all. Only if there is none does the hint turn to similarly
         // named keys.
         const std::string hint = writtenEmpty(path, "Chassis", "TriggerBusList", false)
                                     ? std::string("the file writes TriggerBusList= with an empty value, which counts"
                                                   " as missing")
                                     : nearMatch(file.getDocument(), "Chassis", "TriggerBusList", false);
         tFinding finding = findingAt(kRuleTypeCheck, kError, "Chassis", "TriggerBusList",
                                      "[Chassis] TriggerBusList is missing: chassis descriptions of both types (1024"
                                      " with StarSystemTimingSetList, 2048 without) need it",
                                      hint);
         finding.exactCase = false;
         tReport::get().add(finding);
         const std::string otherKind = otherKindHint(file.getDocument(), kind);
         if (!otherKind.empty())
            tReport::get().add(findingAt(kRuleOtherKind, kNote, std::string(), std::string(), otherKind));
         return;
      }
   }
   tReport::get().add(findingAt(kRuleTypeCheck, kError, std::string(), std::string(),
                                "the checks of the database's types refuse it (" +
                                   describeCode(attempt.check.code) + ")"));
}

std::string hex4(uint16_t value)
{
   // Four digits and the terminator fit, as a 16-bit value needs no more than FFFF. Small values
   // are padded: 0x1A3 gives "01A3".
   char text[8];
   std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(value));
   return text;
}

const char* kindName(uint32_t kind)
{
   switch (kind)
   {
   case cKvxComponentNode::kInternalBridge: return "InternalBridge";
   case cKvxComponentNode::kExternalBridge: return "ExternalBridge";
   default: return "Device";
   }
}

// One node and those below it, each section once (a number listed again names
// the same section), at most `budget` lines.
void printNode(const cKvxComponentNode& node, const std::string& section, unsigned depth,
               std::set<std::string>& seen, unsigned& budget)
{
   if (budget == 0)
      return;
   // The budget is shared by the whole tree and counted before printing. Starting at 64, the first
   // 63 calls print a component, the 64th prints the "more" line, and later calls return at once.
   if (--budget == 0)
   {
      ZQ_SAY("    ... (more components)\n");
      return;
   }
   // Indentation stops growing at depth 16, which is 36 spaces, so deep trees keep readable lines.
   std::string line(4 + 2 * (depth < 16 ? depth : 16), ' ');
   line += "[" + section + "] " + kindName(node.getKind()) + " " + hex4(node.getManufCode()) + ":" +
           hex4(node.getModelCode());
   if (node.getHasSubsystemIds())
      line += ", subsystem " + hex4(node.getSubsystemManufCode()) + ":" + hex4(node.getSubsystemModelCode());
   // A section seen before is named but not entered again. Without this, lists that repeat a
   // number would print the same subtree many times and use up the budget.
   if (!seen.insert(section).second)
   {
      ZQ_SAY("%s (listed again)\n", line.c_str());
      return;
   }
   ZQ_SAY("%s\n", line.c_str());
   for (const cKvxComponentNode::tDeviceFunctions& functions : node.getChildGroups())
      for (const cKvxComponentNode::tNodeRef& child : *functions)
         printNode(*child, section + "Device" + std::to_string(child->getDevice()) + "Function" +
                              std::to_string(child->getFunction()),
                   depth + 1, seen, budget);
}

void printTree(tKind kind, iPxiDeviceIni& file)
{
   const iPxiKvxIni* kvx = dynamic_cast<const iPxiKvxIni*>(&file);
   // Classes without a component tree are passed over quietly.
   if (kvx == nullptr)
      return;
   ZQ_SAY("  PossibleLinkTypes  %s\n", quoted(kvx->getPossibleLinkTypes()).c_str());
   if (const cPxiUpstreamKvxIni* upstream = dynamic_cast<const cPxiUpstreamKvxIni*>(kvx))
   {
      ZQ_SAY("  InterfaceToHost    \"%s\"\n", upstream->getInterfaceToHost().c_str());
      // A vendor id of zero is taken as no subsystem ids, and the line is left out.
      if (upstream->getSubsystemVendorId() != 0)
         ZQ_SAY("  Subsystem ids      %s:%s\n", hex4(upstream->getSubsystemVendorId()).c_str(),
                     hex4(upstream->getSubsystemDeviceId()).c_str());
   }
   const cKvxComponentNode::tNodeList& components = kvx->getComponents();
   ZQ_SAY("  Components         %u in [%s] FunctionList\n", static_cast<unsigned>(components.size()),
               treeRoot(kind, file).c_str());
   std::set<std::string> seen;
   unsigned budget = 64;
   for (const cKvxComponentNode::tNodeRef& node : components)
      printNode(*node, "Function" + std::to_string(node->getFunction()), 0, seen, budget);
}

}  // namespace

// Indexes the table without a range check, so kind must be below kKindCount.
const char* kindOption(tKind kind)
{
   return kKinds[kind].option;
}

// The option must match exactly, including case. When it names no kind, kind is left as the caller
// set it.
bool kindNamed(const std::string& option, tKind& kind)
{
   for (int k = 0; k < kKindCount; ++k)
      if (option == kKinds[k].option)
      {
         kind = static_cast<tKind>(k);
         return true;
      }
   return false;
}

std::string kindFolder(tKind kind, const std::string& resourceManager, const std::string& chassis)
{
   // The folder as the database lists it for the kind's types.
   bool inChassisFolder = false;
   // Only the first type is asked, which relies on all types of a kind lying in the same folder.
   // The call also tells, through inChassisFolder, whether that folder is the chassis one.
   const char* below = cTorvaDeviceDbManager::folderBelowResourceManager(kKinds[kind].types[0], inChassisFolder);
   if (inChassisFolder)
      return chassis;
   // An unusable resource manager folder gives an empty result, not the bare subfolder name, which
   // would be taken relative to the current directory.
   return resourceManager.empty() || below == nullptr ? std::string() : resourceManager + below;
}

std::string registeredKindFolder(tKind kind)
{
   return nZqTools::tPlatformFolders::folderOfType(kKinds[kind].types[0]);
}

// Finds the kind from the folder the file lies in directly; a file in a subfolder does not match.
// If two kinds had the same registered folder, the earlier row of kKinds would win. On false, kind
// is untouched.
bool kindOfRegisteredFolder(const std::string& path, tKind& kind)
{
   const std::string fullPath = fullPathOf(path);
   const size_t slash = fullPath.find_last_of("\\/");
   if (slash == std::string::npos)
      return false;
   // The last separator is kept and slashes are turned into backslashes, so that both sides of the
   // comparison are written alike.
   std::string folder = fullPath.substr(0, slash + 1);
   for (char& c : folder)
      c = c == '/' ? '\\' : c;
   for (int k = 0; k < kKindCount; ++k)
   {
      const std::string registered = registeredKindFolder(static_cast<tKind>(k));
      // CompareStringA returns CSTR_EQUAL for a match, not zero as strcmp does. An unregistered
      // folder is empty and is skipped.
      if (!registered.empty() && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, registered.c_str(), -1,
                                                folder.c_str(), -1) == CSTR_EQUAL)
      {
         kind = static_cast<tKind>(k);
         return true;
      }
   }
   return false;
}

// Empty when the file has the section of its own kind, even if it also has another's. Otherwise
// the first matching row decides: a file with [UpstreamKVX] checked as a module is pointed to
// --kind upstream. The two chassis kinds share [Chassis], so neither is suggested for the other.
std::string otherKindHint(const nZqPxiDriverTools_1_0::tIniDocument* document, tKind kind)
{
   if (sectionNamed(document, kKinds[kind].section, false) != nullptr)
      return std::string();
   for (const tKindInfo& other : kKinds)
      if (sectionNamed(document, other.section, false) != nullptr)
         return std::string("the file looks like ") + other.what + " description ([" + other.section +
                "]): check it with --kind " + other.readBy;
   return std::string();
}

// Every return path closes the file in the report with endFile after beginFile opened it. A
// refused file returns before vendor and model are stored in the verdict.
tFileVerdict checkKindFile(tKind kind, const std::string& path, bool kindFromFolder)
{
   tReport& report = tReport::get();
   report.beginFile(path, kindOption(kind));
   if (kindFromFolder)
      ZQ_SAY("  read as %s: the registered folder it lies in (--kind chooses another)\n", kindOption(kind));
   tFileVerdict verdict;
   std::wstring wide;
   tStatusRecord conversion;
   nZqPxiDriverTools_1_0::StringUtil::toWide(path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8,
                                              conversion);
   const tKindInfo& info = kKinds[kind];
   std::vector<tAttempt> attempts;
   for (unsigned t = 0; t < info.typeCount; ++t)
      attempts.push_back(attemptAs(info.types[t], wide));

   // These point into attempts, so nothing may be added to the vector from here on.
   tAttempt* used = nullptr;
   tAttempt* parsed = nullptr;
   tAttempt* furthest = &attempts.front();
   for (tAttempt& attempt : attempts)
   {
      if (used == nullptr && attempt.used())
         used = &attempt;
      if (parsed == nullptr && attempt.parse.isNotFatal())
         parsed = &attempt;
      // The attempt that made the most reads got furthest into the file, so its stopping point
      // explains the refusal best. On equal counts the earlier type stays.
      if (attempt.log->reads > furthest->log->reads)
         furthest = &attempt;
   }

   if (used == nullptr && parsed == nullptr)
   {
      explainParse(kind, path, *furthest);
      ZQ_SAY("  verdict: left out by the database; a request for its vendor and model does not find it\n");
      report.endFile("refused", 0);
      return verdict;
   }
   if (used == nullptr)
   {
      // The database leaves the file out before it asks for vendor and model.
      tStatusRecord status;
      std::string vendor, model;
      parsed->object->getVendor(vendor, status);
      parsed->object->getModel(model, status);
      // Vendor and model are only shown for orientation here; failing to read them is not
      // reported, since the file is left out anyway.
      if (status.isNotFatal())
      {
         ZQ_SAY("  Vendor             \"%s\"\n", vendor.c_str());
         ZQ_SAY("  Model              \"%s\"\n", model.c_str());
      }
      if (hasTree(kind, parsed->type))
         printTree(kind, *parsed->object);
      explainChecks(kind, path, *parsed);
      ZQ_SAY("  verdict: left out by the database; a request for its vendor and model does not find it\n");
      report.endFile("refused", 0);
      return verdict;
   }
   // Vendor and model as the database asks for them once the file passed.
   tStatusRecord status;
   used->object->getVendor(verdict.vendor, status);
   used->object->getModel(verdict.model, status);
   if (status.isFatal())
   {
      // The log is read after the two requests above, so it names the key they stopped at and not
      // one from the parse.
      const std::string where = keyName(used->log->section, used->log->key);
      const std::string hint = nearMatch(used->object->getDocument(), used->log->section, used->log->key,
                                         used->object->usesCaseSensitiveNames());
      tFinding finding = findingAt(kRuleRequestFails, kError, used->log->section, used->log->key,
                                   (status.code == kZqDtErrNotFound ? where + " is missing" : where + " cannot be read") +
                                      "; the database cannot file the description: its request for type " +
                                      std::to_string(used->type) + " fails with " + describeCode(status.code) +
                                      ", losing every description of the folder",
                                   hint);
      finding.exactCase = used->object->usesCaseSensitiveNames();
      report.add(finding);
      ZQ_SAY("  verdict: faulty (above)\n");
      report.endFile("faulty", used->type);
      // Distinct from a left-out file: this one passed its type's checks, so the failure hits the
      // request for the whole type.
      verdict.use = kUsedFaulty;
      return verdict;
   }
   ZQ_SAY("  Vendor             \"%s\"\n", verdict.vendor.c_str());
   ZQ_SAY("  Model              \"%s\"\n", verdict.model.c_str());
   if (hasTree(kind, used->type))
      printTree(kind, *used->object);
   const tTypeInfo& type = typeInfo(used->type);
   ZQ_SAY("  used as type %ld %s: %s\n", static_cast<long>(type.type), type.constant, type.meaning);
   if (used->type == kUpstreamKvxOther)
   {
      bool found = false;
      const std::string host = textOf(*used->object, "UpstreamKVX", "InterfaceToHost", found);
      // A value such as "pxie" ends up in this type because it equals neither known spelling
      // exactly. The comparison here finds it, and the fourth letter of the known name picks the
      // type to mention: 'e' for PXIe, '1' for PXI1.
      for (const char* known : {"PXIe", "PXI1"})
         if (nZqPxiDriverTools_1_0::iniCompareNames(host.c_str(), known, 0) == 0)
            report.add(findingAt(kRuleValueCase, kWarning, "UpstreamKVX", "InterfaceToHost",
                                 "[UpstreamKVX] InterfaceToHost=\"" + host + "\" is not \"" + known +
                                    "\": values are case-sensitive, so a request for type " +
                                    std::to_string(known[3] == 'e' ? kUpstreamKvxPxie : kUpstreamKvxPxi1) +
                                    " does not find it"));
   }
   ZQ_SAY("  verdict: valid\n");
   verdict.use = kUsedValid;
   verdict.type = used->type;
   report.fileFacts()["vendor"] = verdict.vendor;
   report.fileFacts()["model"] = verdict.model;
   report.endFile("valid", verdict.type);
   return verdict;
}

// With required set, a folder that cannot be listed is a failure; without it, the same condition
// gives one line and true. An empty folder that can be listed passes.
bool checkKindFolder(tKind kind, const std::string& folder, bool required)
{
   ZQ_SAY("%s in \"%s\"\n", kKinds[kind].title, folder.c_str());
   std::vector<std::string> files;
   tStatusRecord status;
   nZqTools::tPlatformFolders::listedFiles(folder, files, status);
   if (status.isFatal())
   {
      if (required)
      {
         reportUnlisted(folder, status.code, false);
         return false;
      }
      // The plug-in never reads this folder: one quiet line.
      if (!folderExists(folder))
         ZQ_SAY("  no such folder (the plug-in never reads these descriptions)\n");
      else
         ZQ_SAY("  cannot be listed: %s (the plug-in never reads these descriptions)\n",
                describeCode(status.code).c_str());
      return true;
   }
   // Only files with a valid verdict reach takesItsKey, so a refused or faulty file does not claim
   // a vendor and model ahead of a good one.
   tFirstFiles firstFiles;
   unsigned valid = 0, faulty = 0, leftOut = 0;
   for (const std::string& file : files)
   {
      const tFileVerdict verdict = checkKindFile(kind, file, false);
      if (verdict.use == kLeftOut)
      {
         // a folder named like a description is skipped without harm
         const uint32_t attributes = attributesOf(file);
         // INVALID_FILE_ATTRIBUTES has all bits set, the directory bit too, so it must be ruled
         // out first; otherwise a path whose attributes cannot be read would pass for a folder and
         // not be counted.
         leftOut += attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
         continue;
      }
      if (verdict.use == kUsedFaulty)
      {
         ++faulty;
         continue;
      }
      if (!takesItsKey(firstFiles, verdict, file))
      {
         ++leftOut;
         continue;
      }
      ++valid;
   }
   // The first number is the whole listing, folders included, so the others can add up to less:
   // five entries with one folder among them may show 3 used, 0 faulty, 1 left out.
   ZQ_SAY("%u files: %u used, %u faulty, %u left out\n", static_cast<unsigned>(files.size()), valid, faulty,
               leftOut);
   return faulty == 0 && leftOut == 0;
}

}  // namespace nZqDescCheck
