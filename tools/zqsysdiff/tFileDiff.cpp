#include "tools/zqsysdiff/tFileDiff.h"

#include <map>
#include <string>

#include "pxidrivertools/inifile/cIniFile.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "zqerr/tStatusRecord.h"

namespace nZqSysDiff {

using nlohmann::json;
using nlohmann::ordered_json;
using namespace nZqPxiDriverTools_1_0;

namespace {

bool endsWithIni(const std::string& lowered)
{
   return lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, ".ini") == 0;
}

std::string withoutCarriageReturns(const std::string& text)
{
   std::string out;
   out.reserve(text.size());
   for (size_t i = 0; i < text.size(); ++i)
      if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
         out += text[i];
   return out;
}

std::string sizeText(size_t bytes)
{
   return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

void add(tDiffReport& report, const std::string& item, const std::string& change, const std::string& attribute,
         ordered_json a, ordered_json b, const std::string& note = std::string())
{
   tDifference d;
   d.kind = tKind::files;
   d.item = item;
   d.change = change;
   d.attribute = attribute;
   d.a = std::move(a);
   d.b = std::move(b);
   d.note = note;
   report.add(std::move(d));
}

// The value as the database gets it (escapes resolved).
std::string valueOf(tIniDocument* document, const tIniSection* section, const tIniEntry* entry)
{
   const char* value = nullptr;
   if (iniGetString(document, section->name, entry->key, &value) == 1 && value)
      return value;
   return entry->value ? entry->value : "";
}

// What of `from` the other document lacks or holds otherwise; `gone` says
// whether `from` is A.
void sectionsMissing(tIniDocument* from, tIniDocument* other, const std::string& item, bool fromIsA,
                     tDiffReport& report)
{
   for (const tIniSection* section : from->sections)
   {
      if (iniFindSection(other, section->name))
         continue;
      const std::string keys = std::to_string(section->entries.size()) + (section->entries.size() == 1 ? " key" : " keys");
      add(report, item, fromIsA ? "gone" : "added", "[" + std::string(section->name) + "]", nullptr, nullptr,
          "section, " + keys);
   }
}

}  // namespace

void tFileDiff::compareIni(const tCapturedFile& a, const tCapturedFile& b, bool caseSensitive, tDiffReport& report)
{
   const uint32_t mode = kIniOpenReadOnly | (caseSensitive ? kIniOpenCaseSensitive : 0u);
   cIniFile fileA, fileB;
   tStatusRecord statusA, statusB;
   fileA.openW(a.path.c_str(), mode, statusA);
   fileB.openW(b.path.c_str(), mode, statusB);
   const std::string& item = a.relative;
   if (statusA.isFatal() || statusB.isFatal() || !fileA.getDocument() || !fileB.getDocument())
   {
      std::string note = "changed (" + sizeText(a.bytes.size()) + " -> " + sizeText(b.bytes.size()) + "); ";
      note += statusA.isFatal() && statusB.isFatal() ? "the database reads neither"
              : statusA.isFatal()                     ? "the database cannot read A's (" + std::to_string(statusA.code) + ")"
                                                      : "the database cannot read B's (" + std::to_string(statusB.code) + ")";
      add(report, item, "changed", "", nullptr, nullptr, note);
      return;
   }
   tIniDocument* docA = fileA.getDocument();
   tIniDocument* docB = fileB.getDocument();
   const size_t before = report.differences().size();
   sectionsMissing(docA, docB, item, true, report);
   for (tIniSection* sectionA : docA->sections)
   {
      tIniSection* sectionB = iniFindSection(docB, sectionA->name);
      if (!sectionB)
         continue;
      const std::string name = "[" + std::string(sectionA->name) + "] ";
      // The value of each key as the database finds it: the first entry of the
      // name (a repeated key replaces, so there is one).
      for (const tIniEntry* entryA : sectionA->entries)
      {
         const std::string valueA = valueOf(docA, sectionA, entryA);
         tIniEntry* entryB = iniFindKey(sectionB, docB->caseSensitive, entryA->key);
         if (!entryB)
         {
            add(report, item, "gone", name + entryA->key, valueA, nullptr);
            continue;
         }
         const std::string valueB = valueOf(docB, sectionB, entryB);
         if (valueA != valueB)
            add(report, item, "changed", name + entryA->key, valueA, valueB);
      }
      for (const tIniEntry* entryB : sectionB->entries)
         if (!iniFindKey(sectionA, docA->caseSensitive, entryB->key))
            add(report, item, "added", name + entryB->key, nullptr, valueOf(docB, sectionB, entryB));
   }
   sectionsMissing(docB, docA, item, false, report);
   if (report.differences().size() != before)
      return;
   add(report, item, "changed", "", nullptr, nullptr,
       withoutCarriageReturns(a.bytes) == withoutCarriageReturns(b.bytes)
          ? "line ends only; the database reads the same"
          : "comments, blanks, letter case of names or order only; the database reads the same");
}

namespace {

// What a capture left out of its copy (manifest "leftOut"), by the path below
// the capture in lower case: a file with its size, or a folder with why. The
// capture's own folder, when it lies inside a description folder, is no part
// of the system.
struct tLeftOut
{
   std::string relative;
   json entry;
};

std::map<std::string, tLeftOut> leftOutOf(const tCapture& c)
{
   std::map<std::string, tLeftOut> out;
   if (!c.manifest().is_object() || !c.manifest().contains("leftOut") || !c.manifest()["leftOut"].is_array())
      return out;
   for (const json& entry : c.manifest()["leftOut"])
   {
      if (!entry.is_object())
         continue;
      const bool isFile = entry.contains("file") && entry["file"].is_string();
      const bool isFolder = entry.contains("folder") && entry["folder"].is_string();
      if (!isFile && !isFolder)
         continue;
      if (isFolder && entry.contains("why") && entry["why"] == "the capture itself")
         continue;
      tLeftOut left;
      left.relative = c.withOwnFolders(entry[isFile ? "file" : "folder"].get<std::string>());
      left.entry = entry;
      const std::string key = lowered(left.relative);
      out[key] = std::move(left);
   }
   return out;
}

std::string leftOutText(const json& entry)
{
   if (entry.contains("size") && entry["size"].is_number_unsigned())
      return sizeText(entry["size"].get<size_t>());
   if (entry.contains("why") && entry["why"].is_string())
      return "a folder: " + entry["why"].get<std::string>();
   return "not copied";
}

// A file copied on one side only: the other side's capture left it out, or
// it is `change` ("gone" or "added").
void copiedOnOneSide(const tCapturedFile& file, const std::map<std::string, tLeftOut>& leftOther,
                     const std::string& key, const char* other, const char* change, tDiffReport& report)
{
   auto left = leftOther.find(key);
   if (left != leftOther.end())
      add(report, file.relative, "changed", "", nullptr, nullptr,
          std::string(other) + "'s capture did not copy it (" + leftOutText(left->second.entry) +
             "): its contents cannot be compared");
   else
      add(report, file.relative, change, "", nullptr, nullptr, sizeText(file.bytes.size()));
}

}  // namespace

void tFileDiff::compare(const tCapture& a, const tCapture& b, tDiffReport& report)
{
   const auto leftA = leftOutOf(a), leftB = leftOutOf(b);
   for (const auto& entry : a.files())
   {
      auto other = b.files().find(entry.first);
      if (other == b.files().end())
      {
         copiedOnOneSide(entry.second, leftB, entry.first, "B", "gone", report);
         continue;
      }
      if (entry.second.bytes == other->second.bytes)
         continue;
      if (endsWithIni(entry.first))
         // Chassis descriptions are read with names in any case; all others as
         // written.
         compareIni(entry.second, other->second, entry.first.compare(0, 8, "chassis\\") != 0, report);
      else
         add(report, entry.second.relative, "changed", "", nullptr, nullptr,
             "changed (" + sizeText(entry.second.bytes.size()) + " -> " + sizeText(other->second.bytes.size()) + ")");
   }
   for (const auto& entry : b.files())
      if (!a.files().count(entry.first))
         copiedOnOneSide(entry.second, leftA, entry.first, "A", "added", report);
   // What both left out: a file by its size, a folder by why.
   for (const auto& entry : leftA)
   {
      if (b.files().count(entry.first))
         continue;
      auto other = leftB.find(entry.first);
      if (other == leftB.end())
      {
         if (!a.files().count(entry.first))
            add(report, entry.second.relative, "gone", "", nullptr, nullptr, leftOutText(entry.second.entry) + ", not copied");
      }
      else if (leftOutText(entry.second.entry) != leftOutText(other->second.entry))
         add(report, entry.second.relative, "changed", "", nullptr, nullptr,
             leftOutText(entry.second.entry) + " -> " + leftOutText(other->second.entry) + " (neither capture copied it)");
   }
   for (const auto& entry : leftB)
      if (!leftA.count(entry.first) && !a.files().count(entry.first) && !b.files().count(entry.first))
         add(report, entry.second.relative, "added", "", nullptr, nullptr, leftOutText(entry.second.entry) + ", not copied");
}

}  // namespace nZqSysDiff
