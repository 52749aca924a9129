/*
 * Finds out why a description was refused and prints it. printRefusal drives the rest: it looks
 * the key up in the parsed document, and depending on the code asks encodingProblem about the
 * first bytes, writtenEmpty about a dropped empty value, or nearMatch about a misspelt or
 * misplaced name. The lookups return pointers into the document, so that document must outlive
 * their results. encodingProblem and writtenEmpty go back to the file on disk, because the parsed
 * document no longer shows what they look for.
 */
#include "tools/zqdesccheck/tIniFacts.h"

#include <cstdio>

#include "pxidrivertools/StringUtil.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "tools/zqdesccheck/tCodeText.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using nZqPxiDriverTools_1_0::tIniDocument;
using nZqPxiDriverTools_1_0::tIniEntry;
using nZqPxiDriverTools_1_0::tIniSection;

// An empty item still adds its two quotes, so "none" stands for an empty list only.
std::string quoted(const std::vector<std::string>& items)
{
   std::string text;
   for (const std::string& item : items)
      text += (text.empty() ? "\"" : " \"") + item + "\"";
   return text.empty() ? "none" : text;
}

std::string keyName(const std::string& section, const std::string& key)
{
   return "[" + section + "] " + key;
}

// The entry must not be null; both judgeLayout and printRefusal test it first. The result is a
// copy and stays valid after the document is gone.
std::string valueOf(const tIniEntry* entry)
{
   return std::string(entry->value);
}

// Returns the first section that matches, or null for no match or no document. iniCompareNames
// gives 0 for equal names, and its last argument chooses between exact case and any case.
const tIniSection* sectionNamed(const tIniDocument* document, const std::string& name, bool exactCase)
{
   if (document == nullptr)
      return nullptr;
   for (const tIniSection* section : document->sections)
      if (nZqPxiDriverTools_1_0::iniCompareNames(section->name, name.c_str(), exactCase ? 1 : 0) == 0)
         return section;
   return nullptr;
}

// Accepts a null section and returns null for it, which lets entryOf chain the two lookups without
// a test between them.
const tIniEntry* keyNamed(const tIniSection* section, const std::string& key, bool exactCase)
{
   if (section == nullptr)
      return nullptr;
   for (const tIniEntry* entry : section->entries)
      if (nZqPxiDriverTools_1_0::iniCompareNames(entry->key, key.c_str(), exactCase ? 1 : 0) == 0)
         return entry;
   return nullptr;
}

const tIniEntry* entryOf(const tIniDocument* document, const std::string& section, const std::string& key,
                         bool exactCase)
{
   return keyNamed(sectionNamed(document, section, exactCase), key, exactCase);
}

// Tries the hints from the closest to the farthest and returns the first that applies. For
// [ModuleId] Vendor these are: a section [moduleid], then a key "vendor" in [ModuleId], then the
// key in some other section, and last the plain fact that the section is absent.
std::string nearMatch(const tIniDocument* document, const std::string& section, const std::string& key,
                      bool exactCase, bool lookElsewhere)
{
   const tIniSection* exact = sectionNamed(document, section, exactCase);
   // The two case hints make sense only for exact names; otherwise the failed lookup has already
   // ignored letter case.
   if (exactCase && exact == nullptr)
   {
      const tIniSection* other = sectionNamed(document, section, false);
      if (other != nullptr)
         return "the file has a section [" + std::string(other->name) +
                "]: section and key names are case-sensitive";
   }
   else if (exactCase)
   {
      if (const tIniEntry* other = keyNamed(exact, key, false))
         return "the section has \"" + std::string(other->key) + "\": section and key names are case-sensitive";
   }
   if (document != nullptr && lookElsewhere)
      for (const tIniSection* s : document->sections)
         if (s != exact)
            if (const tIniEntry* e = keyNamed(s, key, false))
               return "\"" + std::string(e->key) + "\" is in section [" + s->name + "]; it belongs in [" + section +
                      "]";
   return exact == nullptr ? "the file has no section [" + section + "]" : std::string();
}

std::string encodingProblem(const std::string& path)
{
   std::wstring wide;
   tStatusRecord status;
   nZqPxiDriverTools_1_0::StringUtil::toWide(path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8, status);
   FILE* file = _wfopen(wide.c_str(), L"rb");
   // No text is returned for a file that cannot be opened, so printRefusal adds no cause and the
   // code's own meaning stands.
   if (file == nullptr)
      return std::string();
   // Filled with ones so that bytes a short file does not supply cannot pass for the zeros tested
   // below.
   unsigned char head[4] = {1, 1, 1, 1};
   const size_t got = std::fread(head, 1, sizeof head, file);
   std::fclose(file);
   if (nZqPxiDriverTools_1_0::iniCheckByteOrderMark(head, got, nullptr) != nZqPxiDriverTools_1_0::kIniErrUnicodeFile)
      return std::string();
   char mark[16];
   // The little-endian UTF-32 mark FF FE 00 00 begins with the UTF-16 mark FF FE, so all four
   // bytes must have been read and one half must be zero before UTF-32 is named.
   const bool utf32 = got == 4 && ((head[2] == 0 && head[3] == 0) || (head[0] == 0 && head[1] == 0));
   // The short format uses just the first two bytes; printf-style functions ignore surplus
   // arguments. The longest text, such as "FF FE 00 00", takes 12 characters with its terminator
   // and fits in `mark`.
   std::snprintf(mark, sizeof mark, utf32 ? "%02X %02X %02X %02X" : "%02X %02X", head[0], head[1], head[2], head[3]);
   return std::string("the file is ") + (utf32 ? "UTF-32" : "UTF-16") + " text (byte-order mark " + mark +
          "); descriptions must be UTF-8 or 8-bit text: save it as UTF-8";
}

// The same file read again, keeping empty values.
bool writtenEmpty(const std::string& path, const std::string& section, const std::string& key, bool exactCase)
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
   document->caseSensitive = exactCase ? 1 : 0;
   // With this flag a line "Vendor=" yields an entry with an empty value, where the normal reading
   // has none. It and the case setting are put in place before iniLoad, which does the parsing.
   document->parseFlags |= nZqPxiDriverTools_1_0::kIniParseKeepEmpty;
   const bool loaded = nZqPxiDriverTools_1_0::iniLoad(document, wide.c_str()) >= 0;
   const tIniEntry* entry = loaded ? entryOf(document, section, key, exactCase) : nullptr;
   // Worked out before iniFree, since `entry` points into the document. A file that fails to load
   // gives false, and printRefusal then turns to nearMatch.
   const bool empty = entry != nullptr && entry->value[0] == 0;
   nZqPxiDriverTools_1_0::iniFree(document);
   return empty;
}

// The refusal's document must still be alive here. The branches run from the least known to the
// most: no key reached, key missing, value empty, value wrong.
void printRefusal(const tRefusal& refusal)
{
   const std::string& section = refusal.section;
   const std::string& key = refusal.key;
   std::printf("  refused: %s\n", describeCode(refusal.code).c_str());
   if (key.empty())
   {
      // Only an open failure can be due to the encoding. A non-empty answer proves that the file
      // did open, which is why the cause says so.
      const std::string encoding = refusal.code == kZqDtErrFileOpen ? encodingProblem(refusal.path) : std::string();
      if (!encoding.empty())
         std::printf("  cause: it was opened; %s\n", encoding.c_str());
      return;
   }
   const tIniEntry* entry = entryOf(refusal.document, section, key, refusal.exactCase);
   if (refusal.code == kZqDtErrNotFound)
   {
      std::printf("  cause: %s is missing\n", keyName(section, key).c_str());
      // Asked first because a dropped empty value looks just like a missing key in the document,
      // and nearMatch could then point to an unrelated section.
      const std::string hint = writtenEmpty(refusal.path, section, key, refusal.exactCase)
                                  ? "the file writes " + key + "= with an empty value, which counts as missing"
                                  : nearMatch(refusal.document, section, key, refusal.exactCase, refusal.lookElsewhere);
      if (!hint.empty())
         std::printf("  hint: %s\n", hint.c_str());
      return;
   }
   // A key that is absent from the document is shown as an empty value, so it also takes the next
   // branch.
   const std::string written = entry != nullptr ? valueOf(entry) : std::string();
   std::printf("  cause: %s=\"%s\"; expected %s\n", keyName(section, key).c_str(), written.c_str(),
               refusal.expected.c_str());
   if (written.empty())
   {
      std::printf("  hint: the value is empty\n");
      return;
   }
   // The value has been refused as written, so a match that ignores case points to its letter
   // case: "remote" for ModuleStyle brings the hint to write "Remote". A value that matches
   // nothing gets no hint.
   for (const std::string& allowed : refusal.allowed)
      if (nZqPxiDriverTools_1_0::iniCompareNames(written.c_str(), allowed.c_str(), 0) == 0)
      {
         if (refusal.allowed.size() == 1)
            std::printf("  hint: write \"%s\": values are case-sensitive\n", allowed.c_str());
         else
         {
            std::string all;
            // Builds a list with commas and a final "and": the two values of Integrated give "Yes"
            // and "No", and three would give "A", "B" and "C".
            for (size_t k = 0; k < refusal.allowed.size(); ++k)
               all += (k == 0 ? "\"" : k + 1 == refusal.allowed.size() ? " and \"" : ", \"") + refusal.allowed[k] +
                      "\"";
            std::printf("  hint: %s are case-sensitive\n", all.c_str());
         }
         return;
      }
}

}  // namespace nZqDescCheck
