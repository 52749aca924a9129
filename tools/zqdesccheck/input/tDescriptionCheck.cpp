/*
 * Judges one link module description file as the plug-in would take it and puts the outcome in the
 * shared tReport. checkDescriptionFile opens the file with the plug-in's own class. A refused file
 * is explained, tried as an embedded controller where its style says so, or read on in a mended
 * copy to find further refusals; an accepted one goes to judgeLayout, which tests its maps and
 * walks its labels at each link width. Findings and facts belong to the file last begun in the
 * report, so beginFile comes first and each way out calls endFile.
 */
#include "tools/zqdesccheck/input/tDescriptionCheck.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>

#include "pxiHardwareDatabase/cPxieEmbeddedControllerIni.h"
#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "pxidrivertools/StringUtil.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "source/cPxiKvxDeviceCache.h"
#include "source/interfaces/cHardwareInfoDb.h"
#include "tools/zqdesccheck/judgement/tCodeText.h"
#include "tools/zqdesccheck/judgement/tPortLayout.h"
#include "tools/zqdesccheck/text/tIniFacts.h"
#include "tools/zqdesccheck/text/tIniLines.h"
#include "tools/zqdesccheck/input/tKindCheck.h"
#include "tools/zqdesccheck/judgement/tReport.h"
#include "tools/zqdesccheck/input/tTrackedDescription.h"
#include "pxiHardwareDatabase/cTorvaDeviceDbManager.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPxiDriverTools_1_0::tIniDocument;
using nZqPxiDriverTools_1_0::tIniEntry;
using nZqPxiDriverTools_1_0::tIniSection;

namespace {

// What a key that refused the file must hold, and the values it may take.
tRefusal refusalOf(const std::string& path, cPxieRemoteControllerIni& file, int32_t code)
{
   // The place of the refusal is the section and key the class reports last. A key without a case
   // below gets no expected or allowed values, so its refusal carries just place and code. For
   // LinkWidthPerLabel the code chooses the wording: a failed read adds that a decimal number is
   // needed.
   tRefusal refusal;
   refusal.path = path;
   refusal.document = file.getDocument();
   refusal.section = file.getLastSection();
   refusal.key = file.getLastKey();
   refusal.code = code;
   if (refusal.key == "ModuleStyle")
   {
      // The folder holds link modules and PXIe embedded controllers.
      refusal.expected = "exactly \"Remote\" (a link module) or \"Embedded\" (a PXIe embedded controller)";
      refusal.allowed = {"Remote", "Embedded"};
   }
   else if (refusal.key == "Integrated")
   {
      refusal.expected = "exactly \"No\" or \"Yes\" (or no key: No)";
      refusal.allowed = {"Yes", "No"};
   }
   else if (refusal.key == "LinkWidthPerLabel")
      refusal.expected = code == kZqDtErrReadFailed ? "an unsigned decimal number: 1, 4, 8 or 16" : "1, 4, 8 or 16";
   return refusal;
}

// A file without the link module's sections that has another kind's: which
// --kind reads it.
void hintOtherKind(cPxieRemoteControllerIni& file)
{
   // Only a refusal at ModuleStyle is taken as a sign of another kind; the hint is a note and
   // leaves the verdict alone.
   if (file.getLastKey() != "ModuleStyle")
      return;
   const std::string hint = otherKindHint(file.getDocument(), kKindModule);
   if (!hint.empty())
      tReport::get().add(findingAt(kRuleOtherKind, kNote, std::string(), std::string(), hint));
}

// A port's section missing because of how DownstreamPorts writes its name:
// the list item as written is the cause. False when the item is plain and
// the section is simply missing.
bool explainPortItem(cPxieRemoteControllerIni& file)
{
   // The section looked for is this prefix plus the item as written, so cutting the prefix off
   // gives the item back: [DownstreamPort 2] gives " 2".
   const std::string prefix = "DownstreamPort";
   const std::string& section = file.getLastSection();
   if (file.getLastKey() != "TraversalMap" || section.compare(0, prefix.size(), prefix) != 0)
      return false;
   const std::string item = section.substr(prefix.size());
   std::vector<std::string> items;
   tStatusRecord status;
   file.getStringList("ModuleParams", "DownstreamPorts", items, status);
   // The list suggested to the reader: blanks and empty items are dropped and leading zeros cut,
   // so "1, 02,,3" becomes "1,2,3".
   std::string clean;
   for (const std::string& each : items)
   {
      std::string name = trimmedItem(each);
      if (name.empty())
         continue;
      // All zeros leave no other digit (npos) and become "0"; a name such as "a02" is no number
      // and stays.
      const size_t digits = name.find_first_not_of('0');
      if (name.find_first_not_of("0123456789") == std::string::npos && digits != 0)
         name = digits == std::string::npos ? "0" : name.substr(digits);
      clean += (clean.empty() ? "" : ",") + name;
   }
   std::string hint;
   const std::string trimmed = trimmedItem(item);
   if (item.empty())
      hint = "an empty item (two commas in a row, or one at the start) names the section [DownstreamPort]; write"
             " DownstreamPorts=" + clean;
   else if (trimmed != item)
      hint = "items are taken exactly as written, blanks included: write DownstreamPorts=" + clean;
   else
   {
      // A section under another spelling of the same port: say which.
      std::string number = item;
      // An all-zero item is left as it is here, so `number` differs from `item` only for one like
      // "02", which is looked up as "2".
      const size_t digits = item.find_first_not_of('0');
      if (item.find_first_not_of("0123456789") == std::string::npos && digits != 0 && digits != std::string::npos)
         number = item.substr(digits);
      // This search wants the exact letter case; the next one ignores case, so that a section
      // differing only in case is not called absent and the plain refusal is printed instead.
      if (number != item && sectionNamed(file.getDocument(), prefix + number, true) != nullptr)
         hint = "the file has [" + prefix + number + "]; the item names [" + section + "]: write DownstreamPorts=" +
                clean;
      else if (sectionNamed(file.getDocument(), section, false) == nullptr)
      {
         // no section under any spelling: the item names nothing
         std::string have;
         for (const nZqPxiDriverTools_1_0::tIniSection* each : file.getDocument()->sections)
            if (std::string(each->name).compare(0, prefix.size(), prefix) == 0)
               have += (have.empty() ? "[" : ", [") + std::string(each->name) + "]";
         // The file has no port section at all, so there is nothing to suggest and the caller
         // prints the plain refusal.
         if (have.empty())
            return false;
         hint = "the file's port sections are " + have + "; each item of DownstreamPorts names one of them";
      }
      else
         return false;
   }
   // From here the finding replaces the plain refusal: returning true tells the caller not to
   // print that as well.
   ZQ_SAY("  refused: %s\n", describeCode(kZqDtErrNotFound).c_str());
   tFinding finding = findingAt(kRuleListItem, kError, "ModuleParams", "DownstreamPorts",
                                "[ModuleParams] DownstreamPorts item \"" + item + "\" names the section [" + section +
                                   "], which the file does not have",
                                hint);
   tStatusRecord read;
   std::string written;
   file.getString("ModuleParams", "DownstreamPorts", written, read);
   finding.value = written;
   finding.hasValue = true;
   finding.expected = "port names, each naming its [DownstreamPort<name>] section";
   tReport::get().add(finding);
   return true;
}

// Optional keys the reader looks for by exact name: one written in another
// letter case is not found, and the module quietly does without it.
struct tOptionalKey
{
   const char* section;
   const char* key;
   // Finishes the warning's sentence after "names are case-sensitive, so".
   const char* without;
};

// Only keys whose absence the reader accepts belong here: the table is used after a parse that
// succeeded, and a file lacking a required key does not get that far.
const tOptionalKey kOptionalKeys[] = {
   {"ModuleId", "OrderablePartNumber", "the module has no orderable part number"},
   {"ModuleParams", "Integrated", "the module counts as not integrated"},
   {"ModuleParams", "UnsupportedLinkTypes", "no link type is unsupported"},
   {"ModuleParams", "DownstreamPorts", "the module is reported without ports"},
   {"ModuleParams", "LinkWidthPerLabel", "the module is reported without ports"},
};

void warnOptionalKeysInOtherCase(cPxieRemoteControllerIni& file)
{
   for (const tOptionalKey& optional : kOptionalKeys)
   {
      const nZqPxiDriverTools_1_0::tIniSection* section = sectionNamed(file.getDocument(), optional.section, true);
      // The exact name wins: with it present, a second spelling beside it is not reported.
      if (section == nullptr || keyNamed(section, optional.key, true) != nullptr)
         continue;
      const tIniEntry* other = keyNamed(section, optional.key, false);
      if (other == nullptr)
         continue;
      tFinding finding = findingAt(kRuleKeyCase, kWarning, optional.section, other->key,
                                   keyName(optional.section, optional.key) + " is not there, but \"" +
                                      std::string(other->key) + "\" is: names are case-sensitive, so " +
                                      optional.without,
                                   std::string("write ") + optional.key);
      finding.value = valueOf(other);
      finding.hasValue = true;
      tReport::get().add(finding);
   }
}

// List items with blanks around them are kept as written.
void warnBlanksInLists(cPxieRemoteControllerIni& file)
{
   for (const char* key : {"PossibleLinkTypes", "UnsupportedLinkTypes", "Labels"})
   {
      // A fresh list and status for each key, so that a list that cannot be read does not affect
      // the next one's check.
      std::vector<std::string> items;
      tStatusRecord status;
      file.getStringList("ModuleParams", key, items, status);
      for (const std::string& item : items)
         if (!item.empty() && trimmedItem(item) != item)
         {
            tFinding finding = findingAt(
               kRuleListBlank, kWarning, "ModuleParams", key,
               keyName("ModuleParams", key) + " item \"" + item + "\" keeps its blanks" +
                  (std::string(key) == "Labels" ? ": the host is given the label \"" + item + "\"" : std::string()),
               "items are taken exactly as written: leave out the blanks after the commas");
            finding.value = item;
            finding.hasValue = true;
            tReport::get().add(finding);
            // Ends this list after its first such item, so each of the three keys gives at most
            // one warning.
            break;
         }
   }
}

// A token the slot path takes whose device (0 to 31) or function (0 to 7) is
// out of its field's range: the number runs over into the next field.
void warnOutOfRange(const std::string& section, const std::string& map)
{
   // The last token ends at the map's length, which puts `at` one beyond it and ends the loop. An
   // empty map gives one empty token, which the shape test below skips.
   size_t at = 0;
   while (at <= map.size())
   {
      const size_t comma = std::min(map.find(',', at), map.size());
      const std::string token = trimmedItem(map.substr(at, comma - at));
      at = comma + 1;
      const size_t f = token.find_first_of("fF");
      // Takes just d<digits>f<digits> and skips the rest, "-" included. The limits on `f` and on
      // the tail allow at most five digits on each side, so stoul can neither overflow nor throw.
      if (token.size() < 4 || (token[0] != 'd' && token[0] != 'D') || f == std::string::npos || f < 2 ||
          f + 1 >= token.size() || token.find_first_not_of("0123456789", 1) != f ||
          token.find_first_not_of("0123456789", f + 1) != std::string::npos || f > 6 || token.size() - f > 6)
         continue;
      const unsigned long device = std::stoul(token.substr(1, f - 1));
      const unsigned long function = std::stoul(token.substr(f + 1));
      if (device <= 31 && function <= 7)
         continue;
      // "d32f0" is reported for its device; when both numbers are out of range only the device is
      // named.
      tFinding finding = findingAt(kRuleValueRange, kWarning, section, "TraversalMap",
                                   "[" + section + "] TraversalMap=\"" + map + "\": in \"" + token + "\" the " +
                                      (device > 31 ? "device " + std::to_string(device) + " is beyond 31"
                                                   : "function " + std::to_string(function) + " is beyond 7") +
                                      ", and the number runs over into the next field: the walk looks elsewhere");
      finding.value = map;
      finding.hasValue = true;
      finding.expected = "devices 0 to 31, functions 0 to 7";
      tReport::get().add(finding);
   }
}

// Applies the whole map to a slot path as the link walk does; on refusal,
// reports the token the slot path refused (possibly empty) and returns false.
bool mapApplies(const std::string& section, const std::string& map)
{
   std::string bad;
   if (mapTaken(map, bad))
   {
      // The range is looked at only once the whole map has been taken; it gives a warning and
      // leaves the result true.
      warnOutOfRange(section, map);
      return true;
   }
   tFinding finding = findingAt(kRuleMapToken, kError, section, "TraversalMap",
                                "[" + section + "] TraversalMap=\"" + map + "\": \"" + bad +
                                   "\" is neither d<device>f<function> nor \"-\" (the link walk fails with -313325,"
                                   " initialize with -388801)");
   finding.value = map;
   finding.hasValue = true;
   finding.expected = "tokens d<device>f<function> or \"-\", separated by commas";
   tReport::get().add(finding);
   return false;
}

// The link widths in lanes that "PossibleLinkTypes" names ("KVX-x4" is 4).
std::vector<uint32_t> impliedWidths(const std::vector<std::string>& linkTypes)
{
   std::vector<uint32_t> widths;
   for (const std::string& type : linkTypes)
   {
      // The last "-x" counts and the rest must be digits: "KVX-x16" gives 16, while "KVX-x4a" and
      // "KVX-x" give nothing.
      const size_t x = type.rfind("-x");
      if (x == std::string::npos || x + 2 >= type.size())
         continue;
      uint32_t lanes = 0;
      bool digits = true;
      for (size_t i = x + 2; i < type.size() && digits; ++i)
      {
         // Testing the value before the next digit is added keeps an accepted width below 10000,
         // so it cannot overflow; what a non-digit adds is thrown away, because `digits` is then
         // false.
         digits = type[i] >= '0' && type[i] <= '9' && lanes < 1000;
         lanes = lanes * 10 + static_cast<uint32_t>(type[i] - '0');
      }
      // Several types of one width give it once, in the order first named.
      bool seen = false;
      for (uint32_t w : widths)
         seen = seen || w == lanes;
      if (digits && lanes > 0 && !seen)
         widths.push_back(lanes);
   }
   return widths;
}

// The label walk with every port present and running at `lanes`; true when
// every label is used up and every port labelled.
bool walkAt(uint32_t lanes, const std::vector<std::string>& maps, const std::vector<std::string>& labels,
            uint32_t widthPerLabel, nlohmann::json& walks)
{
   // walkLabels shares out the labels; the rest puts its result into words and into the report's
   // JSON. The first `upstreamTo` labels are the upstream link's, and portLabels holds one entry
   // for each port that got a label, so it may be shorter than `maps`.
   const tLabelWalk walk = walkLabels(labels, widthPerLabel, lanes, {}, maps.size());
   const std::vector<std::string> upstream(labels.begin(), labels.begin() + static_cast<std::ptrdiff_t>(walk.upstreamTo));
   std::string text = "upstream takes " + quoted(upstream, "no label");
   const size_t k = walk.portLabels.size();
   for (size_t port = 0; port < k; ++port)
      text += ", port " + std::to_string(port + 1) + " \"" + walk.portLabels[port] + "\"";
   // With 3 ports and one labelled this reads ", ports 2 and 3 get no label"; with 4 ports it
   // reads ", ports 2 to 4".
   if (k < maps.size())
      text += k + 1 == maps.size() ? ", port " + std::to_string(k + 1) + " gets no label (not looked at)"
                                   : ", ports " + std::to_string(k + 1) + (k + 2 == maps.size() ? " and " : " to ") +
                                        std::to_string(maps.size()) + " get no label (not looked at)";
   // Using up the labels is not enough: ports after the last label would be missing from what the
   // host is told, so this case is worded apart from a full match.
   if (walk.exact && !walk.allPorts)
      text += "; every label used, but the host is told of the module with " + std::to_string(k) + " of its " +
              std::to_string(maps.size()) + " ports";
   else if (walk.exact)
      text += "; every label used";
   else
   {
      // `usedTo` at the end of the list without an exact match means the last port wanted more
      // labels than were left; otherwise the labels from `usedTo` on are left over.
      text += walk.usedTo == labels.size() ? "; the last port's lanes pass the end of the labels"
                                           : "; " + quoted(labels, "", walk.usedTo) + " left over";
      text += ": on bridges at this width the walk fails (initialize -388801)";
   }
   ZQ_SAY("  Walk at x%-2lu        %s\n", static_cast<unsigned long>(lanes), text.c_str());
   walks.push_back({{"width", lanes}, {"works", walk.works()}, {"upstreamLabels", upstream},
                    {"portLabels", walk.portLabels}, {"text", text}});
   return walk.works();
}

// After a parse that succeeded: what discovery makes of the layout.
tFileUse judgeLayout(cPxieRemoteControllerIni& file, tFileVerdict& verdict)
{
   // Faults are collected in `faulty` instead of ending the method, so one run reports as many as
   // it can. It returns early only where later steps have nothing to work on: an unreadable
   // layout, too few labels or no ports. Warnings do not make the file faulty.
   tReport& report = tReport::get();
   nlohmann::json& facts = report.fileFacts();
   bool faulty = false;
   if (verdict.vendor.empty() || verdict.model.empty())
   {
      const char* key = verdict.vendor.empty() ? "Vendor" : "Model";
      report.add(findingAt(kRuleIdEmpty, kError, "ModuleId", key,
                           keyName("ModuleId", key) + " is empty (\"\"): no system-slot device has an empty " +
                              (verdict.vendor.empty() ? "vendor" : "model") + ", so the module is never matched"));
      faulty = true;
   }
   warnOptionalKeysInOtherCase(file);
   warnBlanksInLists(file);

   std::string upstream;
   std::vector<std::string> maps;
   std::vector<std::string> labels;
   uint32_t widthPerLabel = 0;
   tStatusRecord status;
   // The layout comes from the plug-in's own function, so what is judged here is what discovery
   // gets, dropped ports included; the file's own list is read separately below for comparison.
   cHardwareInfoDb::portLayoutOf(file, upstream, maps, labels, widthPerLabel, status);
   if (status.isFatal())
   {
      report.add(findingAt(kRuleUnreadable, kError, std::string(), std::string(),
                           "the port layout cannot be read: " + describeCode(status.code)));
      return kUsedFaulty;
   }
   ZQ_SAY("  UpstreamMap        \"%s\"\n", upstream.c_str());
   ZQ_SAY("  DownstreamMaps     %s\n", quoted(maps).c_str());
   ZQ_SAY("  Labels             %s\n", quoted(labels).c_str());
   ZQ_SAY("  LinkWidthPerLabel  %lu\n", static_cast<unsigned long>(widthPerLabel));
   facts["upstreamMap"] = upstream;
   facts["downstreamMaps"] = maps;
   facts["labels"] = labels;
   facts["linkWidthPerLabel"] = widthPerLabel;

   // A file that lists ports whose layout the facade drops: say which part is missing.
   tStatusRecord probe;
   std::vector<std::string> listed;
   file.getStringList("ModuleParams", "DownstreamPorts", listed, probe);
   // Ports listed but none in the layout means they were dropped. Labels are looked at first, so
   // with Labels empty and LinkWidthPerLabel absent too, only Labels is named.
   if (maps.empty() && !listed.empty())
   {
      std::vector<std::string> fileLabels;
      tStatusRecord s;
      file.getLabels(fileLabels, s);
      std::string why;
      const char* key = "LinkWidthPerLabel";
      if (fileLabels.empty())
      {
         const tIniEntry* entry = entryOf(file.getDocument(), "ModuleParams", "Labels");
         why = "[ModuleParams] Labels is empty (\"" + (entry ? valueOf(entry) : std::string()) + "\" as written)";
         key = "Labels";
      }
      else
         why = "[ModuleParams] LinkWidthPerLabel is missing";
      report.add(findingAt(kRulePortsDropped, kError, "ModuleParams", key,
                           why + ": the module is handed out without ports, the " + std::to_string(listed.size()) +
                              " downstream ports of DownstreamPorts are dropped"));
      faulty = true;
   }

   // Port sections that no DownstreamPorts item names are never read: the
   // host gets the module without the ports they describe.
   if (listed.empty())
   {
      std::string sections;
      // 14 is the length of "DownstreamPort"; a section named "DownstreamPorts" begins the same
      // way but is not counted as a port's.
      for (const tIniSection* each : file.getDocument()->sections)
         if (std::string(each->name).compare(0, 14, "DownstreamPort") == 0 && std::string(each->name) != "DownstreamPorts")
            sections += (sections.empty() ? "[" : ", [") + std::string(each->name) + "]";
      if (!sections.empty())
      {
         const tIniEntry* written = entryOf(file.getDocument(), "ModuleParams", "DownstreamPorts");
         report.add(findingAt(kRulePortsDropped, kError, "ModuleParams", "DownstreamPorts",
                              std::string("[ModuleParams] DownstreamPorts is ") +
                                 (written != nullptr ? "empty" : "missing") + ": the module is handed out without"
                                 " ports, and the file's " + sections + " are never read",
                              "list the ports: DownstreamPorts=<name>,<name> naming [DownstreamPort<name>]"));
         faulty = true;
      }
   }

   // A refused map does not end the checks, so the maps after it are tested and reported as well.
   if (!mapApplies("UpstreamPort", upstream))
      faulty = true;
   for (size_t k = 0; k < maps.size(); ++k)
      if (!mapApplies("DownstreamPort" + (k < listed.size() ? listed[k] : std::string("?")), maps[k]))
         faulty = true;

   // Two ports need three labels. With fewer, initialize fails as a whole, so no width is walked.
   if (!cPxiKvxDeviceCache::hasLabelsForPorts(maps.size(), labels.size()))
   {
      report.add(findingAt(kRuleLabelCount, kError, "ModuleParams", "Labels",
                           std::to_string(maps.size()) + " downstream ports need at least " +
                              std::to_string(maps.size() + 1) + " labels (the upstream link's first), " +
                              std::to_string(labels.size()) +
                              " given (initialize fails with -388802 kKvxManErrInvalidParam)"));
      return kUsedFaulty;
   }
   // No ports is not a fault by itself; `faulty` tells whether something above, such as dropped
   // ports, was one.
   if (maps.empty())
   {
      ZQ_SAY("  Layout             no downstream ports: nothing is walked\n");
      return faulty ? kUsedFaulty : kUsedValid;
   }

   // Discovery takes the link widths from the bridges, never from the file:
   // the file decides only at which widths its labels work out.
   nlohmann::json walks = nlohmann::json::array();
   // Each width is walked and recorded in the facts, also one that does not work; only working
   // ones go into verdict.widths.
   for (uint32_t lanes : kLinkWidths)
      if (walkAt(lanes, maps, labels, widthPerLabel, walks))
         verdict.widths.push_back(lanes);
   facts["walks"] = walks;
   facts["widths"] = verdict.widths;
   if (verdict.widths.empty())
   {
      report.add(findingAt(kRuleLabelWidth, kError, "ModuleParams", "Labels",
                           "at no link width (x1, x4, x8, x16) do the labels give every port one and are used up:"
                           " on any bridges the walk fails (initialize -388801) or the host is told of the module"
                           " without some of its ports"));
      faulty = true;
   }
   else
      ZQ_SAY("  Widths             the labels work out with bridges at %s; the live bridges decide (see"
             " --system)\n",
             widthList(verdict.widths, "and").c_str());
   // Compares the file with itself: a width named but not working is a warning and leaves the
   // result as it is. With "KVX-x4" listed and only widths 8 and 16 working, x4 is reported.
   std::vector<uint32_t> named = impliedWidths(file.getPossibleLinkTypes());
   for (uint32_t lanes : named)
   {
      bool works = false;
      for (uint32_t w : verdict.widths)
         works = works || w == lanes;
      if (!works)
         report.add(findingAt(kRuleLinkTypes, kWarning, "ModuleParams", "PossibleLinkTypes",
                              "[ModuleParams] PossibleLinkTypes names x" + std::to_string(lanes) +
                                 ", at which the labels do not work out (discovery does not read PossibleLinkTypes)"));
   }
   return faulty ? kUsedFaulty : kUsedValid;
}

// A file the remote controller class refuses as being of the embedded kind:
// read as that kind, as the database reads it for its type.
tFileUse checkAsEmbedded(const std::wstring& wide, tFileVerdict& verdict)
{
   // On success the vendor, the model and the type of the embedded kind go into the verdict; on
   // refusal its type stays untouched and the refusal is printed as this class met it.
   tTrackedDescription<cPxieEmbeddedControllerIni> embedded;
   tStatusRecord other;
   embedded.openW(wide.c_str(), 0, other);
   if (other.isNotFatal())
   {
      embedded.getVendor(verdict.vendor, other);
      embedded.getModel(verdict.model, other);
      ZQ_SAY("  a PXIe embedded controller description (\"%s\" / \"%s\"): used as one, not a link module\n",
             verdict.vendor.c_str(), verdict.model.c_str());
      tReport::get().fileFacts()["vendor"] = verdict.vendor;
      tReport::get().fileFacts()["model"] = verdict.model;
      verdict.type = kPxieEmbeddedController;
      return kUsedOtherKind;
   }
   ZQ_SAY("  ModuleStyle=\"Embedded\": read as a PXIe embedded controller description (type %d), which refuses"
          " it\n",
          kPxieEmbeddedController);
   tRefusal refusal;
   refusal.path = verdict.path;
   refusal.document = embedded.getDocument();
   // The place of the refusal is taken here from the log that tTrackedDescription keeps.
   refusal.section = embedded.log.section;
   refusal.key = embedded.log.key;
   refusal.code = other.code;
   printRefusal(refusal);
   return kLeftOut;
}

// A value the link module's class takes for each key it may refuse, for
// reading on past a refusal; null for a key without one.
const char* standInValue(const std::string& section, const std::string& key)
{
   // The returned pointers lead to string literals, so they stay valid after the call.
   static const struct
   {
      const char* section;  // null: any port section
      const char* key;
      const char* value;
   } kValues[] = {
      {"ModuleId", "Vendor", "Vendor"},
      {"ModuleId", "Model", "Model"},
      {"ModuleParams", "ModuleStyle", "Remote"},
      {"ModuleParams", "Integrated", "No"},
      {"ModuleParams", "PossibleLinkTypes", "KVX-x4"},
      {"ModuleParams", "UnsupportedLinkTypes", "none"},
      {"ModuleParams", "Labels", "1"},
      {"ModuleParams", "LinkWidthPerLabel", "4"},
      {"UpstreamPort", "TraversalMap", "d0f0,-"},
      {nullptr, "TraversalMap", "d0f0"},
   };
   // A row with a null section matches any section beginning with "DownstreamPort" by its first 14
   // characters; [UpstreamPort] has a row and a map of its own.
   for (const auto& each : kValues)
      if (key == each.key && (each.section == nullptr ? section.compare(0, 14, "DownstreamPort") == 0
                                                      : section == each.section))
         return each.value;
   return nullptr;
}

// After the first refusal: the file's copy, mended with a stand-in value
// where the class stopped (a key added in a section of its own at the end,
// so that the file's lines keep their numbers), is read again by the same
// class, until it parses or stops at a key without a stand-in; each further
// refusal is reported at the file's own lines.
void reportFurtherRefusals(const std::string& path, cPxieRemoteControllerIni& first)
{
   // The described file is only read; all mending happens in memory and in a temporary copy.
   // `first` is the reader that refused the file and gives the place of the first mend.
   std::wstring wide;
   tStatusRecord conversion;
   nZqPxiDriverTools_1_0::StringUtil::toWide(path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8,
                                              conversion);
   std::string text = tIniLines::fileText(path);
   if (text.empty() || conversion.isFatal())
      return;
   wchar_t folder[MAX_PATH + 1];
   wchar_t copy[MAX_PATH + 1];
   // GetTempFileNameW creates the file when its number argument is 0, so from here on each way out
   // must reach DeleteFileW: the loop is left with break, not return.
   if (GetTempPathW(MAX_PATH + 1, folder) == 0 || GetTempFileNameW(folder, L"zqd", 0, copy) == 0)
      return;
   std::string section = first.getLastSection();
   std::string key = first.getLastKey();
   std::vector<std::pair<std::string, std::string>> mended;
   // Each round mends one key, so 64 caps the keys mended. The loop also ends at a key with no
   // value in the table, at one refused again, when the copy cannot be written, or when it parses.
   for (unsigned round = 0; round < 64; ++round)
   {
      const char* value = standInValue(section, key);
      bool again = false;
      for (const auto& each : mended)
         again = again || (each.first == section && each.second == key);
      // A key refused again shows that its mend did not help; without this test the same refusal
      // would be printed round after round.
      if (value == nullptr || again)
         break;
      mended.emplace_back(section, key);
      // Mends add up in `text`, so each round's copy carries the earlier ones. The leading line
      // break closes a last line that has none.
      text += "\n[" + section + "]\n" + key + "=" + value + "\n";
      // Binary mode keeps the bytes and line breaks as the file has them; opening with "wb" also
      // empties the copy of the round before.
      FILE* out = _wfopen(copy, L"wb");
      if (out == nullptr)
         break;
      const bool written = std::fwrite(text.data(), 1, text.size(), out) == text.size();
      std::fclose(out);
      if (!written)
         break;
      cPxieRemoteControllerIni file;
      tStatusRecord status;
      file.openW(copy, 0, status);
      // Parsed, or refused without naming a key: there is nothing to mend next.
      if (status.isNotFatal() || file.getLastKey().empty())
         break;
      // A style the class rejects by its value ends the reading on; another refusal at ModuleStyle
      // is reported and mended like the rest.
      if (status.code == kZqDtErrInvalidArgument && file.getLastKey() == "ModuleStyle")
         break;
      ZQ_SAY("  then, read on past [%s] %s:\n", section.c_str(), key.c_str());
      if (!explainPortItem(file))
      {
         // The described file's path is given, not the copy's, so that the report names the file
         // the user knows.
         tRefusal refusal = refusalOf(path, file, status.code);
         refusal.lookElsewhere = refusal.key != "TraversalMap";
         printRefusal(refusal);
      }
      section = file.getLastSection();
      key = file.getLastKey();
   }
   DeleteFileW(copy);
}

}  // namespace

tFileVerdict checkDescriptionFile(const std::string& path)
{
   tReport& report = tReport::get();
   report.beginFile(path, "module");
   tFileVerdict verdict;
   verdict.path = path;
   std::wstring wide;
   tStatusRecord conversion;
   nZqPxiDriverTools_1_0::StringUtil::toWide(path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8,
                                              conversion);
   cPxieRemoteControllerIni file;
   tStatusRecord status;
   file.openW(wide.c_str(), 0, status);
   if (status.isFatal())
   {
      std::string style;
      tStatusRecord read;
      // The style is read only when its value was refused; otherwise it stays empty and the file
      // is treated as a link module's.
      if (status.code == kZqDtErrInvalidArgument && file.getLastKey() == "ModuleStyle")
         file.getString("ModuleParams", "ModuleStyle", style, read);
      if (style == "Embedded")
      {
         // checkAsEmbedded fills in verdict.type on success, so it runs before endFile is given
         // that type.
         verdict.use = checkAsEmbedded(wide, verdict);
         report.endFile(verdict.use == kUsedOtherKind ? "valid" : "refused", verdict.type);
         return verdict;
      }
      if (!explainPortItem(file))
      {
         tRefusal refusal = refusalOf(path, file, status.code);
         // every port section has a TraversalMap: finding one elsewhere says nothing
         refusal.lookElsewhere = refusal.key != "TraversalMap";
         printRefusal(refusal);
      }
      hintOtherKind(file);
      // A file with an encoding problem is not read on: mending single keys would not remove that.
      if (encodingProblem(path).empty())
         reportFurtherRefusals(path, file);
      ZQ_SAY("  verdict: left out by the database; a module it describes is not found\n");
      report.endFile("refused", 0);
      return verdict;
   }
   // judgeLayout takes vendor and model from the verdict, so they are filled in first.
   file.getVendor(verdict.vendor, status);
   file.getModel(verdict.model, status);
   ZQ_SAY("  Vendor             \"%s\"\n", verdict.vendor.c_str());
   ZQ_SAY("  Model              \"%s\"\n", verdict.model.c_str());
   report.fileFacts()["vendor"] = verdict.vendor;
   report.fileFacts()["model"] = verdict.model;
   verdict.use = judgeLayout(file, verdict);
   verdict.type = kPxieRemoteController;
   ZQ_SAY(verdict.use == kUsedValid ? "  verdict: valid\n" : "  verdict: used by the database, but faulty (above)\n");
   // Whether the maps lead to bridges only the live system can say.
   const nlohmann::json& maps = report.fileFacts()["downstreamMaps"];
   // The facts hold no maps when the layout could not be read; the value is then null, not an
   // array.
   if (maps.is_array() && !maps.empty())
      report.add(findingAt(kRuleMapsNotWalked, kNote, std::string(), std::string(),
                           "the maps are checked against the live bridges only: run --system"));
   report.endFile(verdict.use == kUsedValid ? "valid" : "faulty", verdict.type);
   return verdict;
}

}  // namespace nZqDescCheck
