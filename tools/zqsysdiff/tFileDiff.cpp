#include "tools/zqsysdiff/tFileDiff.h"

#include <windows.h>

#include <cstring>
#include <map>
#include <set>
#include <vector>
#include <string>

#include "pxidrivertools/inifile/cIniFile.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "simulator/common/tSimCaptureLimits.h"
#include "tools/platform/tPlatformFolders.h"
#include "zqerr/tStatusRecord.h"

namespace nZqSysDiff {

using nlohmann::json;
using nlohmann::ordered_json;
using namespace nZqPxiDriverTools_1_0;

namespace {

// One regular file read in chunks, byte by byte or chunk by chunk.
class tChunkReader
{
public:
   tChunkReader(const std::wstring& path, std::string& why) : _file(openRegularFile(path, why)), _buffer(kChunk) {}
   bool isOpen() const { return static_cast<bool>(_file); }
   bool failed() const { return _failed; }
   // The next chunk, empty at the end.
   bool fill()
   {
      _at = _end = 0;
      size_t got = 0;
      while (got < _buffer.size())
      {
         DWORD n = 0;
         if (!ReadFile(_file.get(), &_buffer[got], static_cast<DWORD>(_buffer.size() - got), &n, nullptr))
         {
            _failed = true;
            return false;
         }
         if (n == 0)
            break;
         got += n;
      }
      _end = got;
      return got > 0;
   }
   const char* data() const { return _buffer.data(); }
   size_t size() const { return _end; }
   // The next byte, "\r\n" given as "\n" when `lineEnds`; -1 at the end.
   int next(bool lineEnds)
   {
      int c = take();
      if (lineEnds && c == '\r' && peek() == '\n')
         c = take();
      return c;
   }

private:
   static constexpr size_t kChunk = 1u << 20;
   int take()
   {
      const int c = peek();
      if (c >= 0)
         ++_at;
      return c;
   }
   int peek()
   {
      if (_at == _end && !fill())
         return -1;
      return static_cast<unsigned char>(_buffer[_at]);
   }

   nZQAPAL000::tUniqueFile _file;
   std::vector<char> _buffer;
   size_t _at = 0, _end = 0;
   bool _failed = false;
};

enum class tSame
{
   same,
   differ,
   unreadable,
};

// Whether the two files hold the same bytes (with `lineEnds`, "\r\n" read as
// "\n"), streamed: memory stays two chunks whatever their size.
tSame sameBytes(const tCapturedFile& a, const tCapturedFile& b, bool lineEnds, std::string& why)
{
   tChunkReader readerA(a.path, why), readerB(b.path, why);
   if (!readerA.isOpen() || !readerB.isOpen())
      return tSame::unreadable;
   tSame result = tSame::same;
   if (lineEnds)
   {
      for (;;)
      {
         const int ca = readerA.next(true), cb = readerB.next(true);
         if (ca != cb)
         {
            result = tSame::differ;
            break;
         }
         if (ca < 0)
            break;
      }
   }
   else
      for (;;)
      {
         const bool moreA = readerA.fill(), moreB = readerB.fill();
         if (moreA != moreB || readerA.size() != readerB.size() ||
             (moreA && std::memcmp(readerA.data(), readerB.data(), readerA.size()) != 0))
         {
            result = tSame::differ;
            break;
         }
         if (!moreA)
            break;
      }
   if (readerA.failed() || readerB.failed())
   {
      why = "cannot be read to its end: " + windowsError(GetLastError());
      return tSame::unreadable;
   }
   return result;
}

std::string sizeText(uint64_t bytes)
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
      std::string note = "changed (" + sizeText(a.size) + " -> " + sizeText(b.size) + "); ";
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
   std::string why;
   const tSame form = sameBytes(a, b, true, why);
   add(report, item, "changed", "", nullptr, nullptr,
       form == tSame::same     ? "line ends only; the database reads the same"
       : form == tSame::differ ? "comments, blanks, letter case of names or order only; the database reads the same"
                               : "the database reads the same; the bytes " + why);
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
      add(report, file.relative, change, "", nullptr, nullptr, sizeText(file.size));
}

}  // namespace

void tFileDiff::compareFiles(const tCapturedFile& a, const tCapturedFile& b, bool description, tDiffReport& report)
{
   const std::string key = lowered(a.relative);
   const std::string renamed = a.relative == b.relative ? "" : "; named " + b.relative + " in B";
   if (a.size == b.size)
   {
      std::string why;
      const tSame same = sameBytes(a, b, false, why);
      if (same == tSame::same)
      {
         if (!renamed.empty())
            add(report, a.relative, "changed", "", nullptr, nullptr, "the same bytes" + renamed);
         return;
      }
      if (same == tSame::unreadable)
      {
         add(report, a.relative, "changed", "", nullptr, nullptr, "cannot be compared: the file " + why);
         return;
      }
   }
   const bool parsed = a.size <= nZqSim_1_0::kMaxCaptureIniBytes && b.size <= nZqSim_1_0::kMaxCaptureIniBytes;
   if (description && parsed && renamed.empty())
      // Chassis descriptions are read with names in any case; all others as
      // written.
      compareIni(a, b, key.compare(0, 8, "chassis\\") != 0, report);
   else
      add(report, a.relative, "changed", "", nullptr, nullptr,
          "changed (" + sizeText(a.size) + " -> " + sizeText(b.size) + ")" + renamed +
             (description && !parsed ? "; larger than the " + sizeText(nZqSim_1_0::kMaxCaptureIniBytes) +
                                               " read as a description here: compared by its bytes"
                                          : ""));
}

void tFileDiff::compare(const tCapture& a, const tCapture& b, tDiffReport& report)
{
   const auto leftA = leftOutOf(a), leftB = leftOutOf(b);
   // A description file: one that the database's listing of its folder in A
   // takes, each folder listed once.
   std::map<std::wstring, std::set<std::wstring>> listings;
   const auto compareBoth = [&](const tCapturedFile& fileA, const tCapturedFile& fileB) {
      const size_t slash = fileA.path.find_last_of(L"\\/");
      const std::wstring folder = fileA.path.substr(0, slash + 1);
      auto listed = listings.find(folder);
      if (listed == listings.end())
         listed = listings.emplace(folder, nZqTools::tPlatformFolders::listedNames(folder)).first;
      compareFiles(fileA, fileB, listed->second.count(fileA.path.substr(slash + 1)) > 0, report);
   };
   // What a capture holds but this tool does not read: links, never opened,
   // and files that cannot be read, each with why.
   for (const tCapture* c : {&a, &b})
      for (const tSkippedEntry& entry : c->skipped())
         add(report, entry.relative, "changed", "", nullptr, nullptr,
             std::string("in ") + (c == &a ? "A" : "B") + ": " + entry.why);
   // Files by their name as written; a name that only one side has in that
   // case is the same file when one file of each side has it in some case
   // (Windows finds a file in any case), and each file is compared: two that
   // differ only in case are two files.
   std::map<std::string, std::vector<const tCapturedFile*>> onlyA, onlyB;
   for (const auto& entry : a.files())
   {
      auto other = b.files().find(entry.first);
      if (other != b.files().end())
         compareBoth(entry.second, other->second);
      else
         onlyA[lowered(entry.first)].push_back(&entry.second);
   }
   for (const auto& entry : b.files())
      if (!a.files().count(entry.first))
         onlyB[lowered(entry.first)].push_back(&entry.second);
   for (const auto& entry : onlyA)
   {
      auto other = onlyB.find(entry.first);
      if (other != onlyB.end() && entry.second.size() == 1 && other->second.size() == 1)
      {
         compareBoth(*entry.second[0], *other->second[0]);
         onlyB.erase(other);
         continue;
      }
      for (const tCapturedFile* file : entry.second)
         copiedOnOneSide(*file, leftB, entry.first, "B", "gone", report);
   }
   for (const auto& entry : onlyB)
      for (const tCapturedFile* file : entry.second)
         copiedOnOneSide(*file, leftA, entry.first, "A", "added", report);
   // Lower-case names of the files each side holds, for what was left out.
   std::map<std::string, bool> inA, inB;
   for (const auto& entry : a.files())
      inA[lowered(entry.first)] = true;
   for (const auto& entry : b.files())
      inB[lowered(entry.first)] = true;
   // What both left out: a file by its size, a folder by why.
   for (const auto& entry : leftA)
   {
      if (inB.count(entry.first))
         continue;
      auto other = leftB.find(entry.first);
      if (other == leftB.end())
      {
         if (!inA.count(entry.first))
            add(report, entry.second.relative, "gone", "", nullptr, nullptr, leftOutText(entry.second.entry) + ", not copied");
      }
      else if (leftOutText(entry.second.entry) != leftOutText(other->second.entry))
         add(report, entry.second.relative, "changed", "", nullptr, nullptr,
             leftOutText(entry.second.entry) + " -> " + leftOutText(other->second.entry) + " (neither capture copied it)");
   }
   for (const auto& entry : leftB)
      if (!leftA.count(entry.first) && !inA.count(entry.first) && !inB.count(entry.first))
         add(report, entry.second.relative, "added", "", nullptr, nullptr, leftOutText(entry.second.entry) + ", not copied");
}

}  // namespace nZqSysDiff
