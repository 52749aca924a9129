#include "tools/zqdesccheck/text/tIniFacts.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "pxidrivertools/StringUtil.h"
#include "tools/common/tWideText.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "tools/zqdesccheck/judgement/tCodeText.h"
#include "tools/zqdesccheck/input/tFolderCheck.h"
#include "tools/zqdesccheck/judgement/tReport.h"
#include "tools/zqdesccheck/text/tIniLines.h"
#include "zqerr/codes.h"
#include "zqerr/tStatusRecord.h"

namespace nZqDescCheck {

using nZqPxiDriverTools_1_0::tIniDocument;
using nZqPxiDriverTools_1_0::tIniEntry;
using nZqPxiDriverTools_1_0::tIniSection;

std::string quoted(const std::vector<std::string>& items, const char* none, size_t from, size_t to)
{
   std::string text;
   for (size_t i = from; i < to && i < items.size(); ++i)
      text += (text.empty() ? "\"" : " \"") + items[i] + "\"";
   return text.empty() ? none : text;
}

std::string trimmedItem(const std::string& item)
{
   const size_t from = item.find_first_not_of(" \t");
   if (from == std::string::npos)
      return std::string();
   return item.substr(from, item.find_last_not_of(" \t") - from + 1);
}

std::string keyName(const std::string& section, const std::string& key)
{
   return "[" + section + "] " + key;
}

std::string valueOf(const tIniEntry* entry)
{
   return std::string(entry->value);
}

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

const tIniEntry* entryOf(const tIniDocument* document, const std::string& section, const std::string& key,
                         bool exactCase)
{
   return keyNamed(sectionNamed(document, section, exactCase), key, exactCase);
}

std::string nearMatch(const tIniDocument* document, const std::string& section, const std::string& key,
                      bool exactCase, bool lookElsewhere)
{
   const tIniSection* exact = sectionNamed(document, section, exactCase);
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
   FILE* file = _wfopen(nZqTools::wideOf(path).c_str(), L"rb");
   if (file == nullptr)
      return std::string();
   unsigned char head[4096];
   std::memset(head, 1, 4);
   const size_t got = std::fread(head, 1, sizeof head, file);
   std::fclose(file);
   if (nZqPxiDriverTools_1_0::iniCheckByteOrderMark(head, got < 4 ? got : 4, nullptr) ==
       nZqPxiDriverTools_1_0::kIniErrUnicodeFile)
   {
      char mark[16];
      const bool utf32 = got >= 4 && ((head[2] == 0 && head[3] == 0) || (head[0] == 0 && head[1] == 0));
      std::snprintf(mark, sizeof mark, utf32 ? "%02X %02X %02X %02X" : "%02X %02X", head[0], head[1], head[2],
                    head[3]);
      return std::string("the file is ") + (utf32 ? "UTF-32" : "UTF-16") + " text (byte-order mark " + mark +
             "); descriptions must be UTF-8 or 8-bit text: save it as UTF-8";
   }
   // Without a mark: text of which every other byte is zero is UTF-16 (the
   // reader takes each zero byte for a line end).
   size_t zeroEven = 0, zeroOdd = 0;
   for (size_t i = 0; i + 1 < got; i += 2)
   {
      zeroEven += head[i] == 0 ? 1 : 0;
      zeroOdd += head[i + 1] == 0 ? 1 : 0;
   }
   const size_t pairs = got / 2;
   if (pairs >= 4 && (zeroOdd * 10 >= pairs * 9 || zeroEven * 10 >= pairs * 9) && (zeroOdd == 0 || zeroEven == 0))
      return std::string("the file looks like UTF-16 text without a byte-order mark (every other byte is zero,") +
             (zeroOdd != 0 ? " little-endian" : " big-endian") +
             "); descriptions must be UTF-8 or 8-bit text: save it as UTF-8";
   return std::string();
}

bool writtenEmpty(const std::string& path, const std::string& section, const std::string& key, bool exactCase)
{
   return tIniLines(path).keyLine(section, key, exactCase) > 0;
}

void printRefusal(const tRefusal& refusal)
{
   const std::string& section = refusal.section;
   const std::string& key = refusal.key;
   tReport& report = tReport::get();
   const std::string encoding = encodingProblem(refusal.path);
   if (!encoding.empty())
   {
      // The reader refuses the encoding, or reads it as 8-bit text that has
      // none of the sections: either way the encoding is the cause.
      ZQ_SAY("  refused: %s\n", refusal.code == kZqDtErrFileOpen
                                   ? (std::to_string(refusal.code) + " kZqDtErrFileOpen: the reader refuses the"
                                                                       " file's encoding").c_str()
                                   : describeCode(refusal.code).c_str());
      report.add(findingAt(kRuleEncoding, kError, std::string(), std::string(), encoding));
      return;
   }
   ZQ_SAY("  refused: %s\n", describeCode(refusal.code).c_str());
   if (key.empty())
   {
      const uint32_t attributes = attributesOf(refusal.path);
      const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      std::wstring wide;
      tStatusRecord conversion;
      nZqPxiDriverTools_1_0::StringUtil::toWide(refusal.path, wide, nZqPxiDriverTools_1_0::StringUtil::kCodePageUtf8,
                                                 conversion);
      const bool tooLong = !folder && wide.size() >= nZqPxiDriverTools_1_0::kIniPathCapacity;
      // A folder in the listing is left out without harm: the plug-in works.
      report.add(findingAt(kRuleUnreadable, folder ? kWarning : kError, std::string(), std::string(),
                           folder ? "a folder named like a description: the database's listing takes it for a file,"
                                    " cannot open it (" + describeCode(refusal.code) + ") and leaves it out; the"
                                    " plug-in works without it"
                           : tooLong ? "the path is " + std::to_string(wide.size()) +
                                          " characters long, and the description reader opens paths of at most " +
                                          std::to_string(nZqPxiDriverTools_1_0::kIniPathCapacity - 1) +
                                          ": the database cannot read it (" + describeCode(refusal.code) + ")"
                                     : "the file cannot be read: " + describeCode(refusal.code)));
      return;
   }
   const tIniEntry* entry = entryOf(refusal.document, section, key, refusal.exactCase);
   if (refusal.code == kZqDtErrNotFound)
   {
      const std::string hint = writtenEmpty(refusal.path, section, key, refusal.exactCase)
                                  ? "the file writes " + key + "= with an empty value, which counts as missing"
                                  : nearMatch(refusal.document, section, key, refusal.exactCase, refusal.lookElsewhere);
      tFinding finding = findingAt(kRuleKeyMissing, kError, section, key, keyName(section, key) + " is missing", hint);
      finding.exactCase = refusal.exactCase;
      report.add(finding);
      return;
   }
   const std::string written = entry != nullptr ? valueOf(entry) : std::string();
   std::string hint;
   if (written.empty())
      hint = "the value is empty";
   for (const std::string& allowed : refusal.allowed)
      if (hint.empty() && nZqPxiDriverTools_1_0::iniCompareNames(written.c_str(), allowed.c_str(), 0) == 0)
      {
         if (refusal.allowed.size() == 1)
            hint = "write \"" + allowed + "\": values are case-sensitive";
         else
         {
            std::string all;
            for (size_t k = 0; k < refusal.allowed.size(); ++k)
               all += (k == 0 ? "\"" : k + 1 == refusal.allowed.size() ? " and \"" : ", \"") + refusal.allowed[k] +
                      "\"";
            hint = "write \"" + allowed + "\": " + all + " are case-sensitive";
         }
      }
   if (hint.empty())
      hint = refusal.hint;
   tFinding finding = findingAt(refusal.rule.empty() ? kRuleValue : refusal.rule.c_str(), kError, section, key,
                                keyName(section, key) + "=\"" + written + "\"; expected " + refusal.expected, hint);
   finding.value = written;
   finding.hasValue = entry != nullptr;
   finding.expected = refusal.expected;
   finding.exactCase = refusal.exactCase;
   report.add(finding);
}

}  // namespace nZqDescCheck
