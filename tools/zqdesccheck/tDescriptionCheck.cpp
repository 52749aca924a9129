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
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPxiDriverTools_1_0::cSlotPath;
using nZqPxiDriverTools_1_0::tIniDocument;
using nZqPxiDriverTools_1_0::tIniEntry;
using nZqPxiDriverTools_1_0::tIniSection;

namespace {

std::string quoted(const std::vector<std::string>& items)
{
   std::string text;
   for (const std::string& item : items)
      text += (text.empty() ? "\"" : " \"") + item + "\"";
   return text.empty() ? "none" : text;
}

std::string valueOf(const tIniEntry* entry)
{
   return std::string(entry->value);
}

// Sections and keys as written in the file, searched by exact name or by a
// name in another letter case.
const tIniSection* sectionNamed(const tIniDocument* document, const std::string& name, bool exactCase)
{
   if (document == nullptr)
      return nullptr;
   for (const tIniSection* section : document->sections)
      if (nZqPxiDriverTools_1_0::iniCompareNames(section->name, name.c_str(), exactCase ? 1 : 0) == 0)
         return section;
   return nullptr;
}

const tIniEntry* keyNamed(const tIniSection* section, const std::string& key, bool exactCase)
{
   if (section == nullptr)
      return nullptr;
   for (const tIniEntry* entry : section->entries)
      if (nZqPxiDriverTools_1_0::iniCompareNames(entry->key, key.c_str(), exactCase ? 1 : 0) == 0)
         return entry;
   return nullptr;
}

// The entry as the plug-in finds it (exact names), or null.
const tIniEntry* exactEntry(const tIniDocument* document, const std::string& section, const std::string& key)
{
   return keyNamed(sectionNamed(document, section, true), key, true);
}

// A hint for a key the plug-in does not find: the section or key written in
// another case, or the key in another section.
std::string nearMatch(const tIniDocument* document, const std::string& section, const std::string& key)
{
   const tIniSection* exact = sectionNamed(document, section, true);
   if (exact == nullptr)
   {
      const tIniSection* other = sectionNamed(document, section, false);
      if (other != nullptr)
         return "the file has a section [" + std::string(other->name) +
                "]: section and key names are case-sensitive";
   }
   else if (const tIniEntry* other = keyNamed(exact, key, false))
      return "the section has \"" + std::string(other->key) + "\": section and key names are case-sensitive";
   if (document != nullptr)
      for (const tIniSection* s : document->sections)
         if (s != exact)
            if (const tIniEntry* e = keyNamed(s, key, false))
               return "\"" + std::string(e->key) + "\" is in section [" + s->name + "]; it belongs in [" + section +
                      "]";
   return exact == nullptr ? "the file has no section [" + section + "]" : std::string();
}

std::string name(const std::string& section, const std::string& key)
{
   return "[" + section + "] " + key;
}

// What a key that refused the file must hold.
std::string expectedFor(const std::string& key, int32_t code)
{
   if (key == "ModuleStyle")
      return "exactly \"Remote\"";
   if (key == "Integrated")
      return "exactly \"No\" or \"Yes\" (or no key: No)";
   if (key == "LinkWidthPerLabel")
      return code == kZqDtErrReadFailed ? "an unsigned decimal number: 1, 4, 8 or 16" : "1, 4, 8 or 16";
   return "a value";
}

// The encoding problem of a file the INI reader refuses, or empty.
std::string encodingProblem(const std::string& path)
{
   std::wstring wide;
   tStatusRecord status;
   nZqPxiDriverTools_1_0::StringUtil::toWide(path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8, status);
   FILE* file = _wfopen(wide.c_str(), L"rb");
   if (file == nullptr)
      return std::string();
   unsigned char head[4] = {1, 1, 1, 1};
   const size_t got = std::fread(head, 1, sizeof head, file);
   std::fclose(file);
   if (nZqPxiDriverTools_1_0::iniCheckByteOrderMark(head, got, nullptr) != nZqPxiDriverTools_1_0::kIniErrUnicodeFile)
      return std::string();
   char mark[16];
   const bool utf32 = got == 4 && ((head[2] == 0 && head[3] == 0) || (head[0] == 0 && head[1] == 0));
   std::snprintf(mark, sizeof mark, utf32 ? "%02X %02X %02X %02X" : "%02X %02X", head[0], head[1], head[2], head[3]);
   return std::string("the file is ") + (utf32 ? "UTF-32" : "UTF-16") + " text (byte-order mark " + mark +
          "); descriptions must be UTF-8 or 8-bit text: save it as UTF-8";
}

// Whether the file writes the key with an empty value, which the reader drops
// (an empty value counts as missing): the same file read again keeping them.
bool writtenEmpty(const std::string& path, const std::string& section, const std::string& key)
{
   std::wstring wide;
   tStatusRecord status;
   nZqPxiDriverTools_1_0::StringUtil::toWide(path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8, status);
   tIniDocument* document = nZqPxiDriverTools_1_0::iniCreate();
   if (document == nullptr || status.isFatal())
   {
      nZqPxiDriverTools_1_0::iniFree(document);
      return false;
   }
   document->caseSensitive = 1;
   document->parseFlags |= nZqPxiDriverTools_1_0::kIniParseKeepEmpty;
   const bool loaded = nZqPxiDriverTools_1_0::iniLoad(document, wide.c_str()) >= 0;
   const tIniEntry* entry = loaded ? exactEntry(document, section, key) : nullptr;
   const bool empty = entry != nullptr && entry->value[0] == 0;
   nZqPxiDriverTools_1_0::iniFree(document);
   return empty;
}

// Says why the parse refused the file.
void explainRefusal(const std::string& path, cPxieRemoteControllerIni& file, int32_t code)
{
   const std::string& section = file.getLastSection();
   const std::string& key = file.getLastKey();
   std::printf("  refused: %s\n", describeCode(code).c_str());
   if (key.empty())
   {
      const std::string encoding = code == kZqDtErrFileOpen ? encodingProblem(path) : std::string();
      if (!encoding.empty())
         std::printf("  cause: it was opened; %s\n", encoding.c_str());
      return;
   }
   const tIniDocument* document = file.getDocument();
   const tIniEntry* entry = exactEntry(document, section, key);
   if (code == kZqDtErrNotFound)
   {
      std::printf("  cause: %s is missing\n", name(section, key).c_str());
      const std::string hint = writtenEmpty(path, section, key)
                                  ? "the file writes " + key + "= with an empty value, which counts as missing"
                                  : nearMatch(document, section, key);
      if (!hint.empty())
         std::printf("  hint: %s\n", hint.c_str());
      return;
   }
   const std::string written = entry != nullptr ? valueOf(entry) : std::string();
   std::printf("  cause: %s=\"%s\"; expected %s\n", name(section, key).c_str(), written.c_str(),
               expectedFor(key, code).c_str());
   if (written.empty())
      std::printf("  hint: the value is empty\n");
   else if (key == "ModuleStyle" && nZqPxiDriverTools_1_0::iniCompareNames(written.c_str(), "Remote", 0) == 0)
      std::printf("  hint: write \"Remote\": values are case-sensitive\n");
   else if (key == "Integrated" && (nZqPxiDriverTools_1_0::iniCompareNames(written.c_str(), "Yes", 0) == 0 ||
                                    nZqPxiDriverTools_1_0::iniCompareNames(written.c_str(), "No", 0) == 0))
      std::printf("  hint: \"Yes\" and \"No\" are case-sensitive\n");
}

// Applies the map to a slot path token by token, as the link walk applies it
// whole; the token that the slot path refuses, or empty.
bool mapParses(const std::string& map, std::string& badToken)
{
   cSlotPath path;
   tStatusRecord status;
   path.addNode(0, 0, status);
   size_t start = 0;
   while (start <= map.size())
   {
      const size_t comma = map.find(',', start);
      const std::string token = map.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
      path.applyTraversalMap(token, status);
      if (status.isFatal())
      {
         badToken = token;
         return false;
      }
      if (comma == std::string::npos || comma + 1 == map.size())
         break;
      start = comma + 1;
   }
   return true;
}

// The link widths in lanes that "PossibleLinkTypes" names ("KVX-x4" is 4).
std::vector<uint32_t> impliedWidths(const std::vector<std::string>& linkTypes)
{
   std::vector<uint32_t> widths;
   for (const std::string& type : linkTypes)
   {
      const size_t x = type.rfind("-x");
      if (x == std::string::npos || x + 2 >= type.size())
         continue;
      uint32_t lanes = 0;
      bool digits = true;
      for (size_t i = x + 2; i < type.size() && digits; ++i)
      {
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
   cursor.advanceByWidth(lanes);
   const std::vector<std::string> upstream(labels.begin(),
                                           labels.begin() + static_cast<std::ptrdiff_t>(cursor.position()));
   std::string text = "upstream takes " + (upstream.empty() ? std::string("no label") : quoted(upstream));
   for (size_t k = 0; k < maps.size() && !cursor.atEnd(); ++k)
   {
      text += ", port " + std::to_string(k + 1) + " \"" + cursor.current() + "\"";
      cursor.advanceByWidth(lanes);
   }
   const bool exact = cursor.usedUpExactly();
   if (exact)
      text += "; every label used";
   else
   {
      std::vector<std::string> left(labels.begin() + static_cast<std::ptrdiff_t>(cursor.position()), labels.end());
      text += left.empty() ? "; the last port's lanes pass the end of the labels"
                           : "; " + quoted(left) + " left over";
      text += ": at this width the walk fails (initialize -388801)";
   }
   std::printf("  Walk at x%-2lu        %s\n", static_cast<unsigned long>(lanes), text.c_str());
   return exact;
}

// After a parse that succeeded: what discovery makes of the layout.
tFileUse judgeLayout(cPxieRemoteControllerIni& file, const tFileVerdict& verdict)
{
   bool faulty = false;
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
   if (maps.empty() && !listed.empty())
   {
      std::vector<std::string> fileLabels;
      tStatusRecord s;
      file.getLabels(fileLabels, s);
      std::string why;
      if (fileLabels.empty())
      {
         const tIniEntry* entry = exactEntry(file.getDocument(), "ModuleParams", "Labels");
         why = "[ModuleParams] Labels is empty (\"" + (entry ? valueOf(entry) : std::string()) + "\" as written)";
      }
      else
         why = "[ModuleParams] LinkWidthPerLabel is missing";
      std::printf("  fault: %s: the module is handed out without ports, the %u downstream ports of"
                  " DownstreamPorts are dropped\n",
                  why.c_str(), static_cast<unsigned>(listed.size()));
      faulty = true;
   }

   std::string bad;
   if (!mapParses(upstream, bad))
   {
      std::printf("  fault: [UpstreamPort] TraversalMap=\"%s\": \"%s\" is neither d<device>f<function> nor \"-\""
                  " (the link walk fails with -313325, initialize with -388801)\n",
                  upstream.c_str(), bad.c_str());
      faulty = true;
   }
   for (size_t k = 0; k < maps.size(); ++k)
      if (!mapParses(maps[k], bad))
      {
         std::printf("  fault: [DownstreamPort%s] TraversalMap=\"%s\": \"%s\" is neither d<device>f<function> nor"
                     " \"-\" (the link walk fails with -313325, initialize with -388801)\n",
                     k < listed.size() ? listed[k].c_str() : "?", maps[k].c_str(), bad.c_str());
         faulty = true;
      }

   if (!cPxiKvxDeviceCache::hasLabelsForPorts(maps.size(), labels.size()))
   {
      std::printf("  fault: %u downstream ports need at least %u labels (the upstream link's first), %u given"
                  " (initialize fails with -388802 kKvxManErrInvalidParam)\n",
                  static_cast<unsigned>(maps.size()), static_cast<unsigned>(maps.size() + 1),
                  static_cast<unsigned>(labels.size()));
      return kUsedFaulty;
   }
   if (maps.empty())
   {
      std::printf("  Layout             no downstream ports: nothing is walked\n");
      return faulty ? kUsedFaulty : kUsedLinkModule;
   }

   const std::vector<uint32_t> widths = impliedWidths(file.getPossibleLinkTypes());
   bool anyFits = widths.empty();
   for (uint32_t lanes : widths)
      anyFits = walkAt(lanes, maps, labels, widthPerLabel) || anyFits;
   if (widths.empty())
      std::printf("  Walk               PossibleLinkTypes names no link width (KVX-x<lanes>): the labels can only"
                  " be checked on the live system\n");
   else if (!anyFits)
   {
      std::printf("  fault: at no link width that PossibleLinkTypes names are the labels used up\n");
      faulty = true;
   }
   std::printf("  Live               the bridges' own link widths decide the labels: see --system\n");
   return faulty ? kUsedFaulty : kUsedLinkModule;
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
      explainRefusal(path, file, status.code);
      std::printf("  verdict: left out by the database; a module it describes is not found\n");
      return verdict;
   }
   file.getVendor(verdict.vendor, status);
   file.getModel(verdict.model, status);
   std::printf("  Vendor             \"%s\"\n", verdict.vendor.c_str());
   std::printf("  Model              \"%s\"\n", verdict.model.c_str());
   verdict.use = judgeLayout(file, verdict);
   std::printf(verdict.use == kUsedLinkModule ? "  verdict: valid\n"
                                              : "  verdict: used by the database, but faulty (above)\n");
   return verdict;
}

}  // namespace nZqDescCheck
