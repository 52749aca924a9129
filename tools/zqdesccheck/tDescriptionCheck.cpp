/*
 * Checks one link module description by reading it with the plug-in's own parser and printing what
 * discovery would make of it. checkDescriptionFile opens the file; a refused one is explained by
 * the section and key where the parser stopped, unless it proves to be an embedded controller
 * description. An accepted one goes to judgeLayout, which reads the port layout, tries the
 * traversal maps on a slot path and walks the labels at each link width. The returned verdict
 * carries the names, the use and the widths that work, while the details go to standard output.
 */
#include "tools/zqdesccheck/tDescriptionCheck.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <vector>

#include "pxiHardwareDatabase/cPxieEmbeddedControllerIni.h"
#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "pxidrivertools/StringUtil.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "pxidrivertools/slotpath/cSlotPath.h"
#include "source/cPxiKvxDeviceCache.h"
#include "source/interfaces/cHardwareInfoDb.h"
#include "source/tLabelCursor.h"
#include "tools/zqdesccheck/tCodeText.h"
#include "tools/zqdesccheck/tIniFacts.h"
#include "tools/zqdesccheck/tKindCheck.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPxiDriverTools_1_0::cSlotPath;
using nZqPxiDriverTools_1_0::tIniDocument;
using nZqPxiDriverTools_1_0::tIniEntry;
using nZqPxiDriverTools_1_0::tIniSection;

namespace {

// What a key that refused the file must hold, and the values it may take.
tRefusal refusalOf(const std::string& path, cPxieRemoteControllerIni& file, int32_t code)
{
   // The section and key are the last ones the parser touched, so this needs the same object whose
   // open failed, before anything else is read from it.
   tRefusal refusal;
   refusal.path = path;
   refusal.document = file.getDocument();
   refusal.section = file.getLastSection();
   refusal.key = file.getLastKey();
   refusal.code = code;
   // Only these keys have a fixed set of values to tell; for others, expected and allowed stay as
   // tRefusal sets them up.
   if (refusal.key == "ModuleStyle")
   {
      refusal.expected = "exactly \"Remote\"";
      refusal.allowed = {"Remote"};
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
   // Only a parse that stopped at ModuleStyle suggests a file of another kind; a later key means
   // that the link module's own check was already passed.
   if (file.getLastKey() != "ModuleStyle")
      return;
   const std::string hint = otherKindHint(file.getDocument(), kKindModule);
   if (!hint.empty())
      std::printf("  hint: %s\n", hint.c_str());
}

// Applies the whole map to a slot path as the link walk does; on refusal, the
// token the slot path refused (possibly empty).
bool mapApplies(const std::string& map, std::string& badToken)
{
   cSlotPath path;
   tStatusRecord status;
   // The map is applied below a first node, here device 0 function 0, which stands in for the
   // place where a real walk would already be.
   path.addNode(0, 0, status);
   size_t refusedAt = std::string::npos;
   path.applyTraversalMap(map, status, &refusedAt);
   if (status.isNotFatal())
      return true;
   // Cuts the token out of the map from where it was refused up to the next comma. In "d0f0,zz,-"
   // a refusal at 5 finds the comma at 7 and gives "zz"; for the last token there is no comma and
   // substr runs to the end. Without a position the whole map is named.
   badToken = refusedAt == std::string::npos ? map : map.substr(refusedAt, map.find(',', refusedAt) - refusedAt);
   return false;
}

// The link widths in lanes that "PossibleLinkTypes" names ("KVX-x4" is 4).
std::vector<uint32_t> impliedWidths(const std::vector<std::string>& linkTypes)
{
   std::vector<uint32_t> widths;
   for (const std::string& type : linkTypes)
   {
      // The last "-x" counts, and something must follow it. "KVX-x16" has it at 3, so the digits
      // are read from 5: first 1, then 1 * 10 + 6 = 16.
      const size_t x = type.rfind("-x");
      if (x == std::string::npos || x + 2 >= type.size())
         continue;
      uint32_t lanes = 0;
      bool digits = true;
      for (size_t i = x + 2; i < type.size() && digits; ++i)
      {
         // The limit is tested before a digit is added, so an accepted number is at most 9999 and
         // cannot overflow. After a character that is no digit lanes holds rubbish, but digits is
         // then false and keeps it out of the list.
         digits = type[i] >= '0' && type[i] <= '9' && lanes < 1000;
         lanes = lanes * 10 + static_cast<uint32_t>(type[i] - '0');
      }
      bool seen = false;
      for (uint32_t w : widths)
         seen = seen || w == lanes;
      if (digits && lanes > 0 && !seen)
         widths.push_back(lanes);
   }
   return widths;
}

// The label walk with every port present and running at `lanes`; true when
// every label is used up.
bool walkAt(uint32_t lanes, const std::vector<std::string>& maps, const std::vector<std::string>& labels,
            uint32_t widthPerLabel)
{
   tLabelCursor cursor(labels, widthPerLabel);
   // The upstream link takes its labels first, at the same width as the ports; the ports share
   // what is left.
   cursor.advanceByWidth(lanes);
   // position() serves as an offset into labels here and below, so it must never pass
   // labels.size(), even when the lanes do.
   const std::vector<std::string> upstream(labels.begin(),
                                           labels.begin() + static_cast<std::ptrdiff_t>(cursor.position()));
   std::string text = "upstream takes " + (upstream.empty() ? std::string("no label") : quoted(upstream));
   size_t k = 0;
   // current() is read only while labels are left. k stops at the first port without a label, and
   // the text below counts on that.
   for (; k < maps.size() && !cursor.atEnd(); ++k)
   {
      text += ", port " + std::to_string(k + 1) + " \"" + cursor.current() + "\"";
      cursor.advanceByWidth(lanes);
   }
   // With three ports, stopping at k = 2 gives "port 3", and at k = 1 "ports 2 and 3". With four
   // ports, k = 1 gives "ports 2 to 4".
   if (k < maps.size())
      text += k + 1 == maps.size() ? ", port " + std::to_string(k + 1) + " gets no label (not looked at)"
                                   : ", ports " + std::to_string(k + 1) + (k + 2 == maps.size() ? " and " : " to ") +
                                        std::to_string(maps.size()) + " get no label (not looked at)";
   const bool exact = cursor.usedUpExactly();
   if (exact)
      text += "; every label used";
   else
   {
      // Two ways to miss the end: labels remain after the last port, or none remain because the
      // last step asked for more lanes than the labels still covered.
      std::vector<std::string> left(labels.begin() + static_cast<std::ptrdiff_t>(cursor.position()), labels.end());
      text += left.empty() ? "; the last port's lanes pass the end of the labels"
                           : "; " + quoted(left) + " left over";
      text += ": on bridges at this width the walk fails (initialize -388801)";
   }
   std::printf("  Walk at x%-2lu        %s\n", static_cast<unsigned long>(lanes), text.c_str());
   return exact;
}

// The link widths a port of a PCI Express link runs at that a description can
// count labels by.
const uint32_t kLinkWidths[] = {1, 4, 8, 16};

std::string widthList(const std::vector<uint32_t>& widths)
{
   std::string text;
   // {1, 4, 8} gives "x1, x4 and x8", and a single width just "x4".
   for (size_t k = 0; k < widths.size(); ++k)
      text += (k == 0 ? "x" : k + 1 == widths.size() ? " and x" : ", x") + std::to_string(widths[k]);
   return text;
}

// After a parse that succeeded: what discovery makes of the layout.
tFileUse judgeLayout(cPxieRemoteControllerIni& file, tFileVerdict& verdict)
{
   bool faulty = false;
   // When both names are empty only Vendor is reported; Model shows up once Vendor is filled in.
   if (verdict.vendor.empty() || verdict.model.empty())
   {
      std::printf("  fault: [ModuleId] %s is empty (\"\"): no system-slot device has an empty %s, so the module is"
                  " never matched\n",
                  verdict.vendor.empty() ? "Vendor" : "Model", verdict.vendor.empty() ? "vendor" : "model");
      faulty = true;
   }

   std::string upstream;
   std::vector<std::string> maps;
   std::vector<std::string> labels;
   uint32_t widthPerLabel = 0;
   tStatusRecord status;
   // Taken through the facade that discovery uses, so the values judged below are those it hands
   // out and not the raw keys.
   cHardwareInfoDb::portLayoutOf(file, upstream, maps, labels, widthPerLabel, status);
   if (status.isFatal())
   {
      std::printf("  fault: the port layout cannot be read: %s\n", describeCode(status.code).c_str());
      return kUsedFaulty;
   }
   std::printf("  UpstreamMap        \"%s\"\n", upstream.c_str());
   std::printf("  DownstreamMaps     %s\n", quoted(maps).c_str());
   std::printf("  Labels             %s\n", quoted(labels).c_str());
   std::printf("  LinkWidthPerLabel  %lu\n", static_cast<unsigned long>(widthPerLabel));

   // A file that lists ports whose layout the facade drops: say which part is missing.
   tStatusRecord probe;
   std::vector<std::string> listed;
   file.getStringList("ModuleParams", "DownstreamPorts", listed, probe);
   // Ports are listed in the file but no maps came back. The labels are read again from the file
   // itself, since the facade's result does not tell which of the two label keys was at fault.
   if (maps.empty() && !listed.empty())
   {
      std::vector<std::string> fileLabels;
      tStatusRecord s;
      file.getLabels(fileLabels, s);
      std::string why;
      if (fileLabels.empty())
      {
         const tIniEntry* entry = entryOf(file.getDocument(), "ModuleParams", "Labels");
         why = "[ModuleParams] Labels is empty (\"" + (entry ? valueOf(entry) : std::string()) + "\" as written)";
      }
      else
         why = "[ModuleParams] LinkWidthPerLabel is missing";
      std::printf("  fault: %s: the module is handed out without ports, the %u downstream ports of"
                  " DownstreamPorts are dropped\n",
                  why.c_str(), static_cast<unsigned>(listed.size()));
      faulty = true;
   }

   // Set by mapApplies only when it refuses a map, so it is read only inside those branches.
   std::string bad;
   if (!mapApplies(upstream, bad))
   {
      std::printf("  fault: [UpstreamPort] TraversalMap=\"%s\": \"%s\" is neither d<device>f<function> nor \"-\""
                  " (the link walk fails with -313325, initialize with -388801)\n",
                  upstream.c_str(), bad.c_str());
      faulty = true;
   }
   // A bad map does not end the check: the other maps and the label walk are still judged, so one
   // run shows all these faults. The port's name is looked up in listed by the same index, with
   // "?" if that list is shorter.
   for (size_t k = 0; k < maps.size(); ++k)
      if (!mapApplies(maps[k], bad))
      {
         std::printf("  fault: [DownstreamPort%s] TraversalMap=\"%s\": \"%s\" is neither d<device>f<function> nor"
                     " \"-\" (the link walk fails with -313325, initialize with -388801)\n",
                     k < listed.size() ? listed[k].c_str() : "?", maps[k].c_str(), bad.c_str());
         faulty = true;
      }

   // The upstream link needs a label of its own, so two ports need at least three. With fewer,
   // initialize fails before any walk, and trying the widths would tell nothing.
   if (!cPxiKvxDeviceCache::hasLabelsForPorts(maps.size(), labels.size()))
   {
      std::printf("  fault: %u downstream ports need at least %u labels (the upstream link's first), %u given"
                  " (initialize fails with -388802 kKvxManErrInvalidParam)\n",
                  static_cast<unsigned>(maps.size()), static_cast<unsigned>(maps.size() + 1),
                  static_cast<unsigned>(labels.size()));
      return kUsedFaulty;
   }
   // faulty may already be set here, by an empty name, dropped ports or a bad upstream map, so
   // having no ports does not make the file valid by itself.
   if (maps.empty())
   {
      std::printf("  Layout             no downstream ports: nothing is walked\n");
      return faulty ? kUsedFaulty : kUsedValid;
   }

   // Discovery takes the link widths from the bridges, never from the file:
   // the file decides only at which widths its labels work out.
   for (uint32_t lanes : kLinkWidths)
      if (walkAt(lanes, maps, labels, widthPerLabel))
         verdict.widths.push_back(lanes);
   // One width that works is enough. The widths were added in the order of kLinkWidths, so they
   // are printed from the smallest up.
   if (verdict.widths.empty())
   {
      std::printf("  fault: at no link width (x1, x4, x8, x16) are the labels used up: the walk fails on any"
                  " bridges (initialize -388801)\n");
      faulty = true;
   }
   else
      std::printf("  Widths             the labels work out with bridges at %s; the live bridges decide (see"
                  " --system)\n",
                  widthList(verdict.widths).c_str());
   std::vector<uint32_t> named = impliedWidths(file.getPossibleLinkTypes());
   // Compares the widths the file claims with those that worked. A mismatch stays a warning and
   // leaves faulty alone, because discovery never uses the claim: with "KVX-x8" named and only x4
   // working, the file is still valid.
   for (uint32_t lanes : named)
   {
      bool works = false;
      for (uint32_t w : verdict.widths)
         works = works || w == lanes;
      if (!works)
         std::printf("  warning: [ModuleParams] PossibleLinkTypes names x%lu, at which the labels do not work out"
                     " (discovery does not read PossibleLinkTypes)\n",
                     static_cast<unsigned long>(lanes));
   }
   return faulty ? kUsedFaulty : kUsedValid;
}

}  // namespace

tFileVerdict checkDescriptionFile(const std::string& path)
{
   std::printf("%s\n", path.c_str());
   tFileVerdict verdict;
   std::wstring wide;
   tStatusRecord conversion;
   nZqPxiDriverTools_1_0::StringUtil::toWide(path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8,
                                              conversion);
   cPxieRemoteControllerIni file;
   tStatusRecord status;
   file.openW(wide.c_str(), 0, status);
   if (status.isFatal())
   {
      // A ModuleStyle with a text that a link module does not allow may belong to an embedded
      // controller, so the file is opened again with that parser. Only if this succeeds is it
      // reported as the other kind; otherwise the first refusal is the one explained.
      if (status.code == kZqDtErrInvalidArgument && file.getLastKey() == "ModuleStyle")
      {
         cPxieEmbeddedControllerIni embedded;
         tStatusRecord other;
         embedded.openW(wide.c_str(), 0, other);
         if (other.isNotFatal())
         {
            embedded.getVendor(verdict.vendor, other);
            embedded.getModel(verdict.model, other);
            std::printf("  a PXIe embedded controller description (\"%s\" / \"%s\"): used as one, not a link module\n",
                        verdict.vendor.c_str(), verdict.model.c_str());
            verdict.use = kUsedOtherKind;
            return verdict;
         }
      }
      // Uses the state of the failed link module parse, which the try with the embedded parser
      // leaves untouched because that has its own object and status.
      printRefusal(refusalOf(path, file, status.code));
      hintOtherKind(file);
      std::printf("  verdict: left out by the database; a module it describes is not found\n");
      return verdict;
   }
   // The names have to be in the verdict before judgeLayout runs, as it tests them for being
   // empty.
   file.getVendor(verdict.vendor, status);
   file.getModel(verdict.model, status);
   std::printf("  Vendor             \"%s\"\n", verdict.vendor.c_str());
   std::printf("  Model              \"%s\"\n", verdict.model.c_str());
   verdict.use = judgeLayout(file, verdict);
   std::printf(verdict.use == kUsedValid ? "  verdict: valid\n"
                                              : "  verdict: used by the database, but faulty (above)\n");
   return verdict;
}

}  // namespace nZqDescCheck
