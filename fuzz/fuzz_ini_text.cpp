// INI text: anything parses without a crash, a hang or a leak, and nothing a
// document holds is lost or changed by writing it: a document read from any
// text, or built through the setters, written and read again with the same
// rules holds the same sections, keys and values, in the same order. (A long
// value whose pieces' keys another key of its section holds, in other letters
// too, is written on one line, so that no piece meets that key on reading.)
//
// Input: byte 0 the reading rules, byte 1 the writing settings, then either
// the text (byte 0 bit 6 clear) or a list of setter operations (bit 6 set).
//
// Some documents cannot be written back as themselves:
// - a key of the form "base LineNNNN" is a continued value on reading, so
//   such a key is joined with the keys of that form around it, and one where
//   joining gave a key that the section already holds while repeats merge is
//   merged with it;
// - a section renamed to the name of another while repeats merge is read back
//   merged with it (the engine lets two sections share a name).
// For them, saving and reopening again and again reaches a document that a
// save and reopen keeps as it is. Each round on the way only joins and merges
// (the reopened document holds fewer entries, or as many under shorter keys
// in total, or as many under the same keys in fewer sections), so the rounds
// end, unless a piece that a long value is written as meets an entry of its
// key on reading (the same value's key again in its section or in a section
// of the same name): that piece replaces the entry's value, and the pieces
// after it stay entries of their own; such rounds are bounded by the size of
// the documents on the way. A
// reopened document that no longer holds such keys or sections is kept as it
// is, like any other.
//
// Left out altogether, as the format cannot say them:
// - a first key of a headerless "(null)" section that starts with the bytes of
//   a byte-order mark is read back as that mark (unless a mark is written);
// - without either quote rule (parse flags 2 and 4) nothing can be quoted, so
//   a long unquoted value whose blanks leave no cut between two non-blank
//   characters within a piece's width, a value with outer blanks or an empty
//   value (without parse flag 1) cannot be written as they are.
//
// A text is also fed to the reader in two blocks, cut at a place the input
// chooses: lines that span blocks must read as the text read at once does.
//
// The lookups agree with a search in order: the first section of every name
// and the first entry of every key, under the document's rule. Byte 0 bit 7
// makes every name hash alike (the indexes' trees).
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniNameIndex.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "pxidrivertools/inifile/tIniText.h"
#include "pxidrivertools/inifile/tIniWriter.h"

using namespace nZqPxiDriverTools_1_0;

namespace {

const uint32_t kQuoteRules = kIniParseDoubleQuote | kIniParseSingleQuote;

// Byte 0: parse flags (bits 0-3), merging (4), case-sensitive names (5).
void applyRules(tIniDocument* document, uint8_t rules)
{
   document->parseFlags = rules & 0x0F;
   document->mergeDuplicates = (rules >> 4) & 1;
   document->caseSensitive = (rules >> 5) & 1;
}

// Byte 1: line width (bits 0-2: none, or 16 to 76), split character (3-4:
// none, ",", " ", "\""), byte-order mark (5), " = " (6), tight blank lines (7).
void applyWriting(tIniDocument* document, uint8_t writing)
{
   const uint32_t width = writing & 7;
   document->lineWidth = width == 0 ? kIniNoLineLimit : 6 + 10 * width;
   static const uint32_t splitChars[] = {0, ',', ' ', '"'};
   document->splitChar = splitChars[(writing >> 3) & 3];
   document->writeFlags = ((writing >> 5) & 1 ? kIniWriteBom : 0) |
                          ((writing >> 6) & 1 ? kIniWriteSpacedSep : 0) |
                          ((writing >> 7) & 1 ? kIniWriteTightBlanks : 0);
}

tIniDocument* documentFor(uint8_t rules, uint8_t writing)
{
   tIniDocument* document = iniCreate();
   if (document != nullptr)
   {
      applyRules(document, rules);
      applyWriting(document, writing);
   }
   return document;
}

bool startsLikeAMark(const std::string& text)
{
   size_t skip = 0;
   return iniCheckByteOrderMark(text.data(), text.size(), &skip) < 0 || skip != 0;
}

bool holdsContinuationKey(const tIniDocument* document)
{
   for (const tIniSection* section : document->sections)
      for (const tIniEntry* entry : section->entries)
         if (iniIsContinuedKey(entry))
            return true;
   return false;
}

// Whether two of the names are one under the rule (sorted by the engine's
// name comparison, equal names lie side by side).
bool holdsNameTwice(std::vector<const char*>& names, uint32_t caseSensitive)
{
   std::sort(names.begin(), names.end(), [caseSensitive](const char* a, const char* b) {
      return iniCompareNames(a, b, caseSensitive) < 0;
   });
   for (size_t i = 1; i < names.size(); ++i)
      if (iniCompareNames(names[i - 1], names[i], caseSensitive) == 0)
         return true;
   return false;
}

// Two entries of one section under the same key while repeats merge: made by
// joining a continued value under a key the section already holds.
bool holdsRepeatedKey(const tIniDocument* document)
{
   if (!document->mergeDuplicates)
      return false;
   std::vector<const char*> keys;
   for (const tIniSection* section : document->sections)
   {
      keys.clear();
      for (const tIniEntry* entry : section->entries)
         keys.push_back(entry->key);
      if (holdsNameTwice(keys, document->caseSensitive))
         return true;
   }
   return false;
}

// What a round of saving and reopening can only make smaller: the entries,
// then the bytes of their keys, then the sections (compared in this order).
struct tExtent
{
   uint64_t entries = 0;
   uint64_t keyBytes = 0;
   uint64_t sections = 0;

   bool smallerThan(const tExtent& o) const
   {
      if (entries != o.entries)
         return entries < o.entries;
      if (keyBytes != o.keyBytes)
         return keyBytes < o.keyBytes;
      return sections < o.sections;
   }
};

tExtent extentOf(const tIniDocument* document)
{
   tExtent extent;
   extent.sections = document->sections.size();
   for (const tIniSection* section : document->sections)
   {
      extent.entries += section->entries.size();
      for (const tIniEntry* entry : section->entries)
         extent.keyBytes += entry->keyLength;
   }
   return extent;
}

// Two sections of one name while repeats merge (a rename made them).
bool holdsRepeatedSection(const tIniDocument* document)
{
   if (!document->mergeDuplicates)
      return false;
   std::vector<const char*> names;
   for (const tIniSection* section : document->sections)
      names.push_back(section->name);
   return holdsNameTwice(names, document->caseSensitive);
}


bool sameText(const char* a, size_t aLength, const char* b, size_t bLength)
{
   return aLength == bLength && std::memcmp(a, b, aLength) == 0;
}

// The same sections (names, order) with the same entries (keys, values, order).
bool sameContent(const tIniDocument* a, const tIniDocument* b)
{
   if (a->sections.size() != b->sections.size())
      return false;
   for (uint32_t s = 0; s < a->sections.size(); ++s)
   {
      const tIniSection* x = a->sections[s];
      const tIniSection* y = b->sections[s];
      if (!sameText(x->name, std::strlen(x->name), y->name, std::strlen(y->name)) ||
          x->entries.size() != y->entries.size())
         return false;
      for (uint32_t e = 0; e < x->entries.size(); ++e)
      {
         const tIniEntry* p = x->entries[e];
         const tIniEntry* q = y->entries[e];
         if (!sameText(p->key, p->keyLength, q->key, q->keyLength) ||
             !sameText(p->value, std::strlen(p->value), q->value, std::strlen(q->value)))
            return false;
      }
   }
   return true;
}

// The same as sameContent, with the quotes and the header lines too.
bool sameDocument(const tIniDocument* a, const tIniDocument* b)
{
   if (!sameContent(a, b))
      return false;
   for (uint32_t s = 0; s < a->sections.size(); ++s)
   {
      const tIniSection* x = a->sections[s];
      const tIniSection* y = b->sections[s];
      if (x->headerLine != y->headerLine)
         return false;
      for (uint32_t e = 0; e < x->entries.size(); ++e)
         if (x->entries[e]->quote != y->entries[e]->quote)
            return false;
   }
   return true;
}

// Reads the next setter's texts from the input: a length byte, then as many
// bytes (fewer at the end of the input).
struct tInput
{
   const uint8_t* data;
   size_t size;

   bool empty() const { return size == 0; }
   uint8_t byte()
   {
      if (size == 0)
         return 0;
      --size;
      return *data++;
   }
   std::string text()
   {
      size_t length = byte();
      if (length > size)
         length = size;
      std::string out(reinterpret_cast<const char*>(data), length);
      data += length;
      size -= length;
      return out;
   }
};

// Builds the document through the engine's setters.
void build(tIniDocument* document, tInput& in)
{
   static const uint32_t quotes[] = {0, '"', '\''};
   while (!in.empty())
   {
      const uint8_t op = in.byte();
      const std::string section = in.text();
      switch (op % 5)
      {
         case 0:
         {
            const std::string key = in.text();
            const std::string value = in.text();
            iniSetValue(document, section.c_str(), key.c_str(), value.c_str(), quotes[(op >> 3) % 3]);
            break;
         }
         case 1:
         {
            const std::string key = in.text();
            const std::string value = in.text();
            iniSetString(document, section.c_str(), key.c_str(), value.c_str());
            break;
         }
         case 2:
            iniDeleteKey(document, section.c_str(), in.text().c_str());
            break;
         case 3:
            iniDeleteSection(document, section.c_str());
            break;
         case 4:
         {
            const std::string name = in.text();
            tIniSection* found = iniFindSection(document, section.c_str());
            if (found == nullptr)
               break;
            iniRenameSection(document, found, name.c_str());
            break;
         }
      }
   }
}

// Every name found through the document's lookups is the first of its name.
void checkLookups(tIniDocument* document)
{
   const uint32_t cs = document->caseSensitive;
   for (uint32_t s = 0; s < document->sections.size(); ++s)
   {
      tIniSection* section = document->sections[s];
      tIniSection* first = nullptr;
      for (tIniSection* other : document->sections)
         if (first == nullptr && iniCompareNames(other->name, section->name, cs) == 0)
            first = other;
      document->currentSection = nullptr;
      if (iniFindSection(document, section->name) != first)
         std::abort();
      for (tIniEntry* entry : section->entries)
      {
         tIniEntry* firstEntry = nullptr;
         for (tIniEntry* other : section->entries)
            if (firstEntry == nullptr && iniCompareNames(other->key, entry->key, cs) == 0)
               firstEntry = other;
         if (iniFindKey(section, cs, entry->key) != firstEntry)
            std::abort();
      }
   }
}

// Every name hashes alike while alive.
struct tSameHash
{
   explicit tSameHash(bool on) { tIniNameIndex::sameHashForTests = on; }
   ~tSameHash() { tIniNameIndex::sameHashForTests = false; }
};


// Rounds of saving and reopening of a document with a key or a section twice
// (which may grow it) beyond the entries and sections of the largest
// document on the way: past them the rounds would go on for ever. Joining
// can make the same repeat again at every round, so settling may take a
// round for each piece left as an entry.
const uint64_t kRoundsWithRepeats = 16;

// Saves the document and reopens the text under the same rules and settings
// until a round keeps the document as it is. Stops early where the format
// cannot say the document (see the top); aborts where a round loses or
// changes what it should keep.
void checkRoundTrips(tIniDocument* first, uint8_t rules, uint8_t writing, bool built)
{
   const tIniDocument* current = first;
   tIniDocument* held = nullptr;  // current, when reopened here
   uint64_t withRepeats = 0;
   uint64_t largest = 0;
   for (int round = 0;; ++round)
   {
      const bool fromText = !built || round > 0;
      std::string written;
      const int32_t wrote = iniWriteText(current, &written);
      if (wrote != 0 && wrote != kIniErrLineTooNarrow)
         std::abort();
      if (wrote != 0 || ((current->writeFlags & kIniWriteBom) == 0 && startsLikeAMark(written)) ||
          ((current->parseFlags & kQuoteRules) == 0 && (!fromText || current->lineWidth != kIniNoLineLimit)))
         break;
      tIniDocument* next = documentFor(rules, writing);
      if (next == nullptr)
         break;
      if (iniParseText(next, written.data(), written.size()) < 0)
         std::abort();
      const bool same = sameContent(current, next);
      const bool repeats = holdsRepeatedKey(current) || holdsRepeatedSection(current);
      const tExtent extent = extentOf(current);
      largest = std::max(largest, extent.entries + extent.sections);
      if (repeats && ++withRepeats > kRoundsWithRepeats + largest)
         std::abort();
      // A document without pieces or repeats must be kept as it is.
      const bool keptAsItIs = !repeats && !holdsContinuationKey(current);
      if (!same && (keptAsItIs || (!repeats && !extentOf(next).smallerThan(extent))))
         std::abort();
      iniFree(held);
      held = next;
      current = next;
      if (same)
         break;
   }
   iniFree(held);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
   if (size < 2)
      return 0;
   const uint8_t rules = data[0];
   const uint8_t writing = data[1];
   const bool setters = (rules >> 6) & 1;
   const tSameHash sameHash((rules >> 7) & 1);
   tIniDocument* first = documentFor(rules, writing);
   if (first == nullptr)
      return 0;

   bool read = true;
   if (setters)
   {
      tInput in{data + 2, size - 2};
      build(first, in);
   }
   else
   {
      const char* text = reinterpret_cast<const char*>(data + 2);
      read = iniParseText(first, text, size - 2) >= 0;
      // The same text in two blocks, cut where byte 1 says.
      size_t skip = 0;
      if (read && iniCheckByteOrderMark(text, size - 2, &skip) == 0)
      {
         tIniDocument* blocks = documentFor(rules, writing);
         if (blocks != nullptr)
         {
            const size_t length = size - 2 - skip;
            const size_t cut = length == 0 ? 0 : (size_t(writing) * 2654435761u) % (length + 1);
            tIniReader reader(blocks);
            int32_t fed = reader.feed(text + skip, cut);
            if (fed >= 0)
               fed = reader.feed(text + skip + cut, length - cut);
            if (fed < 0 || reader.finish() < 0 || !sameDocument(first, blocks))
               std::abort();
            iniFree(blocks);
         }
      }
   }
   checkLookups(first);
   if (read)
      checkRoundTrips(first, rules, writing, setters);
   else
   {
      std::string written;
      const int32_t wrote = iniWriteText(first, &written);
      if (wrote != 0 && wrote != kIniErrLineTooNarrow)
         std::abort();
   }
   iniFree(first);
   return 0;
}
