/*
 * Searches the registered folders for files that nearly describe a device no description matched,
 * and says what differs and how to mend it. nearMisses gathers the files with collect, reads each
 * one and ranks its Vendor and Model against the device's with nearness, the worse of the two
 * counting. A file in the wrong place is ranked one step further off. One that names the device
 * exactly, in the right place, goes to nearName, which looks for a misspelt section or key. The
 * list is then sorted, thinned and cut to the limit.
 */
#include "tools/zqdesccheck/judgement/tNearMiss.h"

#include <windows.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <set>

#include "pxiHardwareDatabase/cPxieRemoteControllerIni.h"
#include "tools/common/tWideText.h"
#include "tools/platform/tPlatformFolders.h"
#include "tools/zqdesccheck/input/tFolderCheck.h"
#include "tools/zqdesccheck/text/tIniFacts.h"
#include "tools/zqdesccheck/text/tIniLines.h"
#include "tools/zqdesccheck/judgement/tReport.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using namespace nZqKvxManagerPxiPlugin_15_0;
using nZqPxiDriverTools_1_0::tIniDocument;
using nZqPxiDriverTools_1_0::tIniEntry;
using nZqPxiDriverTools_1_0::tIniSection;

namespace {

// Bounds of the search: it looks at files a stranger put there.
constexpr size_t kMaxFiles = 4096;
// The folder the search starts from has depth 0, so nine levels are listed in all.
constexpr int kMaxDepth = 8;
constexpr uint64_t kMaxFileSize = 1 << 20;

const char* const kModuleFolder = "PXIe System Modules\\";

// The line of a key as the reader keeps it, or of its section's header.
int32_t lineOf(const std::string& path, const std::string& section, const std::string& key, bool exactCase = true)
{
   // The file's lines are read anew for this one question, so call it for a file already found
   // near, not for every file searched.
   const tIniLines lines(path);
   const int32_t line = lines.keyLine(section, key, exactCase);
   return line > 0 ? line : lines.sectionLine(section, exactCase);
}

struct tPlace
{
   std::string path;
   bool listed;  // the database lists it as a link module description
   std::string folder;  // where it lies, for the text
};

using nZqTools::wideOf;

// Whether the database's listing of a folder (with its final backslash)
// takes a file of it, each folder listed once.
bool listingTakes(const std::string& folder, const std::string& path,
                  std::map<std::string, std::set<std::string>>& listings)
{
   // A folder's listing is kept as a set, so 500 files of one folder cost one listing and not 500.
   // Paths are looked up byte for byte: `path` must be spelled as the listing spells it.
   auto found = listings.find(folder);
   if (found == listings.end())
   {
      std::vector<std::string> files;
      tStatusRecord status;
      nZqTools::tPlatformFolders::listedFiles(folder, files, status);
      found = listings.emplace(folder, std::set<std::string>(files.begin(), files.end())).first;
   }
   return found->second.count(path) != 0;
}

bool sameFolder(const std::string& a, const std::string& b)
{
   // The invariant locale keeps the answer the same whatever the user's language settings; the -1
   // lengths mean that both texts end at their null.
   return CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, a.c_str(), -1, b.c_str(), -1) == CSTR_EQUAL;
}

// Every file below `folder` (with its final backslash), depth first, without
// following links to folders, at most kMaxFiles; `cut` when there were more.
void collect(const std::string& folder, int depth, std::vector<std::string>& files, bool& cut)
{
   if (depth > kMaxDepth)
   {
      cut = true;
      return;
   }
   std::vector<tFolderEntry> entries;
   listEntries(folder, folder + "*", entries);
   std::vector<std::string> folders;
   for (const tFolderEntry& entry : entries)
   {
      // A link can lead back to a folder above it, and the search would then go round until the
      // depth bound stopped it.
      if (entry.link)
         continue;
      // Folders are set aside, so a folder's own files are taken before those below it and are the
      // last to be lost to the kMaxFiles bound. With 4096 files held, the next one sets `cut`,
      // whatever its size; a file over the size bound is otherwise passed over without setting it.
      if (entry.folder)
         folders.push_back(entry.path + "\\");
      else if (files.size() >= kMaxFiles)
         cut = true;
      else if (entry.size <= kMaxFileSize)
         files.push_back(entry.path);
   }
   for (const std::string& each : folders)
      collect(each, depth + 1, files, cut);
}

std::string lower(const std::string& text)
{
   std::string out = text;
   // The cast matters: std::tolower is undefined for a negative value, which a byte of UTF-8 text
   // is where char is signed.
   for (char& c : out)
      c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
   return out;
}

std::string alphanumerics(const std::string& text)
{
   // Only letters and digits stay, so a text of nothing but punctuation comes out empty; nearness
   // has to catch that case.
   std::string out;
   for (char c : text)
      if (std::isalnum(static_cast<unsigned char>(c)))
         out += c;
   return out;
}

// The length of the blank at `at`, 0 when there is none.
size_t blankAt(const std::string& text, size_t at)
{
   if (text[at] == ' ' || text[at] == '\t')
      return 1;
   // At the last byte the comparison sees one character against two and fails, so a lone \xC2 at
   // the end is no blank. `at` must not lie beyond the text's end.
   return text.compare(at, 2, "\xC2\xA0") == 0 ? 2 : 0;
}

// How near a text the file writes is to the device's: rank (0 the same, 5
// not near) and what differs.
int nearness(const std::string& device, const std::string& written, std::string& differs)
{
   // The tests run from strict to loose and the first that holds decides, so their order is part
   // of the ranking. `differs` is left untouched for ranks 0 and 5.
   if (device == written)
      return 0;
   if (lower(device) == lower(written))
   {
      differs = "another letter case";
      return 1;
   }
   if (withoutBlanks(device) == withoutBlanks(written))
   {
      differs = "blanks differ";
      return 2;
   }
   const std::string a = lower(alphanumerics(device));
   const std::string b = lower(alphanumerics(written));
   // An empty text is a prefix of every other, so without this line a value of mere punctuation
   // would pass below as "a suffix missing".
   if (a.empty() || b.empty())
      return 5;
   if (a == b)
   {
      // "ZQ PXIe-4410" against a written "ZQ PXIe4410": both shrink to "zqpxie4410", the device
      // has one dash and the file none, hence "a dash missing".
      const auto dashes = [](const std::string& t) { return std::count(t.begin(), t.end(), '-'); };
      differs = dashes(device) > dashes(written)   ? "a dash missing"
                : dashes(device) < dashes(written) ? "a dash more"
                                                   : "punctuation differs";
      return 2;
   }
   // The shorter text must be the beginning of the longer: device "PXIe-4410" and written
   // "PXIe-4410A" give "a suffix more". Equal lengths were settled above or go on to the edit
   // distance.
   if (a.size() != b.size() && (a.compare(0, b.size(), b) == 0 || b.compare(0, a.size(), a) == 0))
   {
      differs = a.size() > b.size() ? "a suffix missing" : "a suffix more";
      return 3;
   }
   // Both sides are lowered so that letter case uses up none of the two edits. Here the
   // punctuation counts again: "PXIe-4410" and "PXIe-4411" are one edit apart.
   const size_t distance = editDistance(lower(device), lower(written), 2);
   if (distance <= 2)
   {
      differs = distance == 1 ? "one character differs" : "two characters differ";
      return 4;
   }
   return 5;
}

// The entries a link module description needs, to find one written one or
// two edits away.
struct tNeeded
{
   const char* section;
   const char* key;
};
// nearName goes through these in order and stops at its first hit, so an earlier pair is the one
// reported when several names are misspelt.
const tNeeded kNeeded[] = {
   {"ModuleId", "Vendor"},          {"ModuleId", "Model"},
   {"ModuleParams", "ModuleStyle"}, {"ModuleParams", "PossibleLinkTypes"},
   {"ModuleParams", "DownstreamPorts"}, {"ModuleParams", "Labels"},
   {"ModuleParams", "LinkWidthPerLabel"}, {"UpstreamPort", "TraversalMap"},
};

// A name written one or two edits from one the description needs, where the
// needed one is missing: `Lables` for `Labels`, `[ModuleParms]`.
bool nearName(const tIniDocument* document, const std::string& path, tNearMiss& miss)
{
   // `document` must not be null. On a hit the line, text, difference and fix of `miss` are
   // replaced, but not its rank; without one `miss` stays as it was.
   for (const tNeeded& needed : kNeeded)
   {
      const tIniSection* section = sectionNamed(document, needed.section, true);
      if (section == nullptr)
      {
         for (const tIniSection* s : document->sections)
         {
            const std::string name = s->name != nullptr ? s->name : "";
            // The distance counts letter case: [moduleid] is two edits from [ModuleId] and is
            // found, while [MODULEID] is six away and is not.
            if (name.empty() || editDistance(name, needed.section, 2) > 2)
               continue;
            miss.path = path;
            miss.line = s->headerLine > 0 ? s->headerLine : 0;
            miss.written = "[" + name + "]";
            miss.differs = "the section [" + std::string(needed.section) + "] " +
                           (lower(name) == lower(needed.section) ? "in another letter case (names are case-sensitive)"
                                                                 : "misspelt");
            miss.fix = "name the section [" + std::string(needed.section) + "]";
            return true;
         }
         // With the section missing and nothing like it in the file, there is no place to look for
         // its key.
         continue;
      }
      if (keyNamed(section, needed.key, true) != nullptr)
         continue;
      for (const tIniEntry* entry : section->entries)
      {
         const std::string key = entry->key != nullptr ? entry->key : "";
         // Two swapped neighbours count as one edit, so `Lables` is one edit from `Labels`.
         if (key.empty() || editDistance(key, needed.key, 2) > 2)
            continue;
         miss.path = path;
         miss.line = lineOf(path, needed.section, key);
         miss.written = key + "=" + valueOf(entry);
         miss.differs = "the key " + std::string(needed.key) + " " +
                        (lower(key) == lower(needed.key) ? "in another letter case (names are case-sensitive)"
                                                         : "misspelt");
         miss.fix = "write " + std::string(needed.key) + " for " + key + " in [" + needed.section + "]";
         return true;
      }
   }
   return false;
}

}  // namespace

std::string withoutBlanks(const std::string& text)
{
   std::string out;
   for (size_t at = 0; at < text.size();)
   {
      // The step is the blank's own length: both bytes of a no-break space go together, and no
      // stray half of one is left in the text.
      const size_t blank = blankAt(text, at);
      if (blank == 0)
         out += text[at];
      at += blank == 0 ? 1 : blank;
   }
   return out;
}

std::string withoutOuterBlanks(const std::string& text)
{
   // [from, to) is what is still kept. A text of blanks alone moves `from` up to `to` and gives an
   // empty result.
   size_t from = 0, to = text.size();
   while (from < to && blankAt(text, from) != 0)
      from += blankAt(text, from);
   while (to > from)
   {
      // Going backwards, the no-break space must be recognised by its last byte. Asking for two
      // remaining bytes keeps the test from reaching before `from`.
      const size_t blank = text[to - 1] == ' ' || text[to - 1] == '\t' ? 1
                           : to - from >= 2 && text.compare(to - 2, 2, "\xC2\xA0") == 0 ? 2 : 0;
      if (blank == 0)
         break;
      to -= blank;
   }
   return text.substr(from, to - from);
}

size_t editDistance(const std::string& a, const std::string& b, size_t most)
{
   // Each edit changes the length by at most one, so the difference in length is a lower bound:
   // lengths 4 and 9 with `most` 2 give 3 without any table.
   const size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
   if (gap > most)
      return most + 1;
   // one row of the table, with the swap of two neighbours as one edit
   std::vector<size_t> before(b.size() + 1), row(b.size() + 1), twoBefore(b.size() + 1, 0);
   // Row 0: making the first j characters of `b` out of nothing takes j insertions.
   for (size_t j = 0; j <= b.size(); ++j)
      before[j] = j;
   for (size_t i = 1; i <= a.size(); ++i)
   {
      row[0] = i;
      size_t best = row[0];
      for (size_t j = 1; j <= b.size(); ++j)
      {
         const size_t change = before[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
         row[j] = std::min(std::min(before[j] + 1, row[j - 1] + 1), change);
         // A swap goes back two rows and two columns. For "ab" and "ba", twoBefore[0] + 1 gives 1
         // where two changes would give 2. The tests on i and j keep the indexes from going below
         // zero.
         if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
            row[j] = std::min(row[j], twoBefore[j - 2] + 1);
         best = std::min(best, row[j]);
      }
      // No later row can come back under the bound. Least values of neighbouring rows differ by at
      // most one, so the row before holds at least `most`, and a swap from there adds one more.
      if (best > most)
         return most + 1;
      // twoBefore must take the old row before the next line overwrites it.
      twoBefore = before;
      before = row;
   }
   return std::min(before[b.size()], most + 1);
}

std::string nearMissText(const tNearMiss& miss)
{
   std::string text = miss.path;
   // A file that could not be read as INI text has neither a line nor a written value, so only its
   // path and the difference are shown.
   if (miss.line > 0)
      text += ":" + std::to_string(miss.line);
   if (!miss.written.empty())
      text += " " + miss.written;
   return text + " (" + miss.differs + ")";
}

std::vector<tNearMiss> nearMisses(const std::string& vendor, const std::string& model, const std::string& rm,
                                  const std::string& chassis, size_t limit)
{
   std::vector<std::string> files;
   bool cut = false;
   if (!rm.empty())
      collect(rm, 0, files, cut);
   // A chassis folder below `rm` has been searched already; collecting it again would name its
   // files twice.
   if (!chassis.empty() && (rm.empty() || chassis.compare(0, rm.size(), rm) != 0))
      collect(chassis, 0, files, cut);
   if (cut)
      ZQ_SAY("  (the search for near misses looked at the first %u files, %d folders deep, of at most 1 MB each)\n",
             static_cast<unsigned>(kMaxFiles), kMaxDepth);
   const std::string moduleFolder = rm + kModuleFolder;
   std::map<std::string, std::set<std::string>> listings;
   std::vector<tNearMiss> found;
   for (const std::string& path : files)
   {
      const size_t slash = path.find_last_of('\\');
      const std::string folder = path.substr(0, slash + 1);
      const std::string name = path.substr(slash + 1);
      // named as the listing takes it, and in the folder it lists for link modules
      const bool named = listingTakes(folder, path, listings);
      // Both must hold for the database to read the file as a link module description: the right
      // folder and a name the listing takes.
      const bool listed = !rm.empty() && sameFolder(folder, moduleFolder) && named;
      tStatusRecord status;
      cPxieRemoteControllerIni file;
      file.openW(wideOf(path).c_str(), 0, status);
      // The status of openW is not consulted; whether there is a document decides further down.
      // The encoding is asked about first, so that a listed file that is no INI text is still
      // reported when it yields no document.
      const tIniDocument* document = file.getDocument();
      const std::string encoding = listed ? encodingProblem(path) : std::string();
      if (!encoding.empty())
      {
         // unreadable as INI text: named by its file name
         std::string differs;
         const std::string stem = name.substr(0, name.size() - 4);
         // Only the file name is left to go by, so a mere likeness by edit distance (rank 4) is
         // not enough. `encoding` is set for listed files only, whose names are long enough to
         // lose four characters.
         if (nearness(model, stem, differs) < 4)
         {
            tNearMiss miss;
            miss.path = path;
            miss.differs = encoding;
            miss.fix = "save it as UTF-8 (or an 8-bit code page)";
            miss.rank = 1;
            found.push_back(miss);
         }
         continue;
      }
      if (document == nullptr)
         continue;
      // [ModuleId] as written, in any letter case, or a section a letter or two from it
      const tIniSection* ids = sectionNamed(document, "ModuleId", false);
      // There is no break: of several such sections the last one is used.
      if (ids == nullptr)
         for (const tIniSection* s : document->sections)
            if (s->name != nullptr && editDistance(s->name, "ModuleId", 2) <= 2)
               ids = s;
      const tIniEntry* vendorEntry = ids != nullptr ? keyNamed(ids, "Vendor", false) : nullptr;
      const tIniEntry* modelEntry = ids != nullptr ? keyNamed(ids, "Model", false) : nullptr;
      if (vendorEntry == nullptr || modelEntry == nullptr)
         continue;
      std::string vendorDiffers, modelDiffers;
      const int vendorRank = nearness(vendor, valueOf(vendorEntry), vendorDiffers);
      const int modelRank = nearness(model, valueOf(modelEntry), modelDiffers);
      if (vendorRank >= 5 || modelRank >= 5)
         continue;
      const std::string section = ids->name != nullptr ? ids->name : "ModuleId";
      tNearMiss miss;
      miss.path = path;
      // The worse of the two ranks counts: an exact Vendor with a Model lacking its suffix makes
      // 3.
      miss.rank = std::max(vendorRank, modelRank);
      // Model's line is shown unless Vendor alone differs, so that the line named is one that has
      // to change.
      const tIniEntry* shown = modelRank > 0 || vendorRank == 0 ? modelEntry : vendorEntry;
      const std::string shownKey = shown->key != nullptr ? shown->key : "";
      // Section and key may have been found in another letter case, so the line is looked up
      // without regard to case too.
      miss.line = lineOf(path, section, shownKey, false);
      miss.written = shownKey + "=\"" + valueOf(shown) + "\"";
      if (vendorRank > 0 && modelRank > 0)
         miss.differs = "Vendor: " + vendorDiffers + ", Model: " + modelDiffers;
      else if (vendorRank > 0)
         miss.differs = vendorDiffers;
      else if (modelRank > 0)
         miss.differs = modelDiffers;
      if (vendorRank > 0 || modelRank > 0)
         miss.fix = "write" + std::string(vendorRank > 0 ? " Vendor=" + vendor : "") +
                    (modelRank > 0 ? " Model=" + model : "") + " in [ModuleId] of " + path +
                    " (the database compares them byte for byte)";
      // The wrong place is added to whatever differs in the text. An exact copy in another folder
      // ranks 1, level with a file in the right folder whose Model has another letter case; a
      // suffix missing there ranks 4 and may be dropped below.
      if (!listed)
      {
         const std::string where = !named
                                      ? "a file not named *.ini, which the database never lists"
                                      : "in " + folder + ", which the database does not read for link modules";
         miss.differs += std::string(miss.differs.empty() ? "" : "; ") + where;
         miss.rank += 1;
         miss.fix = (miss.fix.empty() ? std::string() : miss.fix + ", and ") + "move it to " + moduleFolder +
                    (named ? name : name + ".ini");
      }
      else if (miss.rank == 0)
      {
         // named exactly, in the folder read: what keeps the database from it
         if (!nearName(document, path, miss))
         {
            // Line and written text stay those of the Model entry set above. The rank is 0 in this
            // case as in nearName's, so the file comes first in the list.
            miss.differs = "named exactly, but the database leaves the file out (the file check below says why)";
            miss.fix = "mend the file as the file check says";
         }
      }
      found.push_back(miss);
   }
   // The stable sort keeps files of equal rank in the order the search met them, so the same
   // folders give the same list.
   std::stable_sort(found.begin(), found.end(),
                    [](const tNearMiss& a, const tNearMiss& b) { return a.rank < b.rank; });
   // a name a character or two away is another model as often as a typo: it
   // is named only when nothing nearer is there
   if (!found.empty() && found.front().rank < 4)
      found.erase(std::remove_if(found.begin(), found.end(), [](const tNearMiss& m) { return m.rank >= 4; }),
                  found.end());
   // The limit comes last, so that it counts only candidates that survived the sorting out.
   if (found.size() > limit)
      found.resize(limit);
   return found;
}

}  // namespace nZqDescCheck
