/*
 * Corrects small slips in an INI description by replacing pieces of its text, so that comments,
 * order and line ends outside those pieces stay as they were. load() fills _original and _text;
 * repairEncoding() then rebuilds _text from _original, so it has to run before the other repairs,
 * whose edits it would overwrite. The rename and value repairs work on _text: they build the
 * edited text and the shape the reader should then see, and keep() commits the edit when a fresh
 * parse gives just that shape. A failed check sets _refusal, which stops the link module repairs.
 * diff() and write() use _original and _text and change neither.
 */
#include "tools/zqdesccheck/repair/tFileRepair.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"
#include "tools/common/tWideText.h"
#include "zqapal/quarks/handles/tUniqueHandle.h"
#include "tools/zqdesccheck/judgement/tNearMiss.h"
#include "tools/zqdesccheck/judgement/tRules.h"
#include "tools/zqdesccheck/text/tIniFacts.h"
#include "tools/zqdesccheck/text/tIniLines.h"
#include "tools/zqdesccheck/text/tTextLines.h"

namespace nZqDescCheck {

namespace {

using namespace nZqPxiDriverTools_1_0;

// One run makes at most this many repairs of one file; a file that needs
// more is said to (each round reads the file's text once).
const unsigned kMostRepairs = 256;

// These sections are looked for in any link module file; the port sections are added from the
// DownstreamPorts list.
const char* const kModuleSections[] = {"ModuleId", "ModuleParams", "UpstreamPort"};

// The table serves twice: rows marked required are searched for when missing, and all rows of a
// section keep its known keys from being taken for misspellings of another.
struct tKnownKey
{
   const char* section;  // "DownstreamPort": every port section
   const char* key;
   bool required;        // Labels: when ports are listed
};

const tKnownKey kKnownKeys[] = {
   {"ModuleParams", "ModuleStyle", true},
   {"ModuleId", "Vendor", true},
   {"ModuleId", "Model", true},
   {"ModuleId", "OrderablePartNumber", false},
   {"ModuleParams", "Integrated", false},
   {"ModuleParams", "PossibleLinkTypes", true},
   {"ModuleParams", "UnsupportedLinkTypes", false},
   {"UpstreamPort", "TraversalMap", true},
   {"ModuleParams", "DownstreamPorts", false},
   {"DownstreamPort", "TraversalMap", true},
   {"ModuleParams", "Labels", true},
   {"ModuleParams", "LinkWidthPerLabel", false},
};

const char* const kListKeys[] = {"DownstreamPorts", "PossibleLinkTypes", "UnsupportedLinkTypes", "Labels"};

// Folds byte by byte with the reader's own upper-casing, so the length stays the same.
std::string folded(const std::string& text)
{
   std::string out = text;
   for (char& c : out)
      c = static_cast<char>(iniUpper(static_cast<unsigned char>(c)));
   return out;
}

bool sameIgnoringCase(const std::string& a, const std::string& b)
{
   // Folding keeps the length, so texts of different sizes are told apart without folding either.
   return a.size() == b.size() && folded(a) == folded(b);
}

// Empty items inside the list are kept: "1,,2," gives "1", "" and "2", and an empty value gives no
// item at all.
std::vector<std::string> listItems(const std::string& value)
{
   // as the description classes split a list: at each comma, a comma at
   // the very end adding nothing
   std::vector<std::string> items;
   if (value.empty())
      return items;
   size_t from = 0;
   for (;;)
   {
      const size_t comma = value.find(',', from);
      if (comma == std::string::npos)
      {
         if (from < value.size())
            items.push_back(value.substr(from));
         break;
      }
      items.push_back(value.substr(from, comma - from));
      from = comma + 1;
   }
   return items;
}

// UTF-16 code units of the text, or false when it is not UTF-16 throughout
// (an odd length, an unpaired surrogate, a NUL the reader would end a line at).
bool utf16Units(const std::string& bytes, size_t from, bool bigEndian, std::wstring& units)
{
   // `from` is 0, or 2 to skip the mark; the caller has made sure of at least two bytes, so the
   // subtraction cannot wrap.
   if ((bytes.size() - from) % 2 != 0)
      return false;
   units.clear();
   for (size_t i = from; i + 1 < bytes.size(); i += 2)
   {
      const unsigned char a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
      // The bytes 41 00 give 0x0041 in little-endian order and 0x4100 in big-endian order.
      units += static_cast<wchar_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
   }
   for (size_t i = 0; i < units.size(); ++i)
   {
      const unsigned u = units[i];
      if (u == 0)
         return false;
      if (u >= 0xD800 && u <= 0xDBFF)
      {
         if (i + 1 >= units.size() || units[i + 1] < 0xDC00 || units[i + 1] > 0xDFFF)
            return false;
         // Steps over the low half of a pair just checked; otherwise the next round would take it
         // for an unpaired one.
         ++i;
      }
      else if (u >= 0xDC00 && u <= 0xDFFF)
         return false;
   }
   return true;
}

// Needs units that utf16Units() accepted: after a high surrogate the next unit is read with no
// check that it exists or is a low one.
std::string utf8OfUnits(const std::wstring& units)
{
   std::string out;
   for (size_t i = 0; i < units.size(); ++i)
   {
      uint32_t c = units[i];
      // The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, written below as the
      // four bytes F0 9F 98 80.
      if (c >= 0xD800 && c <= 0xDBFF)
         c = 0x10000 + ((c - 0xD800) << 10) + (units[++i] - 0xDC00);
      if (c < 0x80)
         out += static_cast<char>(c);
      else if (c < 0x800)
      {
         out += static_cast<char>(0xC0 | (c >> 6));
         out += static_cast<char>(0x80 | (c & 0x3F));
      }
      else if (c < 0x10000)
      {
         out += static_cast<char>(0xE0 | (c >> 12));
         out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
         out += static_cast<char>(0x80 | (c & 0x3F));
      }
      else
      {
         out += static_cast<char>(0xF0 | (c >> 18));
         out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
         out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
         out += static_cast<char>(0x80 | (c & 0x3F));
      }
   }
   return out;
}

// A text that can stand as a value as it is: nothing the reader's escapes,
// quotes or line ends would change.
bool plainValue(const std::string& text)
{
   // Bytes of 0x80 and above pass, thanks to the unsigned cast, so UTF-8 names are accepted. An
   // empty text is refused, which setValue() relies on when it looks at the first and last
   // character.
   for (char c : text)
      if (c == '\\' || c == '"' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
         return false;
   return !text.empty();
}

// The pointer leads into `shape` itself, so the caller can change the section through it, and it
// holds until the vector is resized.
tFileRepair::tSection* sectionIn(std::vector<tFileRepair::tSection>& shape, const std::string& name)
{
   for (tFileRepair::tSection& s : shape)
      if (s.name == name)
         return &s;
   return nullptr;
}

}  // namespace

bool tFileRepair::sameButCaseAndBlanks(const std::string& a, const std::string& b)
{
   return sameIgnoringCase(withoutOuterBlanks(a), withoutOuterBlanks(b));
}

tFileRepair::tFileRepair(const std::string& path) : _path(path)
{
}

bool tFileRepair::load(std::string& why)
{
   // _original keeps the bytes as read, for the encoding test, the backup and the diff; repairs
   // change _text alone.
   if (!tIniLines::fileText(_path, _original, why))
      return false;
   _text = _original;
   return true;
}

// Reduces a text to what the reader makes of it: sections in order, with their keys, values and
// quote characters. Comments and layout drop out, so two texts with equal shapes mean the same to
// the reader.
bool tFileRepair::shapeOf(const std::string& text, tShape& shape)
{
   tIniDocument* document = iniCreate();
   if (document == nullptr)
      return false;
   // as the description classes read: names compared exactly
   document->caseSensitive = 1;
   const bool read = iniParseText(document, text.data(), text.size()) >= 0;
   shape.clear();
   if (read)
      for (const tIniSection* section : document->sections)
      {
         tSection s;
         s.name = section->name;
         // Copied into the shape because the document is freed below, while callers go on using
         // the shape.
         for (const tIniEntry* entry : section->entries)
            s.entries.push_back(tEntry{entry->key, entry->value, entry->quote});
         shape.push_back(s);
      }
   iniFree(document);
   return read;
}

// Parses _text anew on each call, so it sees the repairs made so far. False stands both for a text
// that cannot be read and for a missing section or key.
bool tFileRepair::valueOf(const std::string& section, const std::string& key, std::string& value) const
{
   tShape shape;
   if (!shapeOf(_text, shape))
      return false;
   if (tSection* s = sectionIn(shape, section))
      for (const tEntry& e : s->entries)
         if (e.key == key)
         {
            value = e.value;
            return true;
         }
   return false;
}

// The one gate for renames and value changes. It parses the edited text and compares it with
// `expected`, so an edit that hit the wrong place, or that the reader takes differently, is not
// kept. `fixes` must not be empty, as the refusal quotes the first one.
bool tFileRepair::keep(const std::string& text, const tShape& expected, const std::vector<tFix>& fixes)
{
   tShape read;
   // The sizes are compared before any indexing, here and for the entries, so the loops stay
   // inside both shapes.
   bool same = shapeOf(text, read) && read.size() == expected.size();
   for (size_t s = 0; same && s < read.size(); ++s)
   {
      same = read[s].name == expected[s].name && read[s].entries.size() == expected[s].entries.size();
      for (size_t e = 0; same && e < read[s].entries.size(); ++e)
         same = read[s].entries[e].key == expected[s].entries[e].key &&
                read[s].entries[e].value == expected[s].entries[e].value &&
                read[s].entries[e].quote == expected[s].entries[e].quote;
   }
   if (!same)
   {
      _refusal = "the edit for \"" + fixes.front().message +
                 "\" does not read back as meant: the file is not written";
      return false;
   }
   // Text and fixes change together, after the check; on a refusal both stay as the last good
   // repair left them.
   _text = text;
   _fixes.insert(_fixes.end(), fixes.begin(), fixes.end());
   return true;
}

void tFileRepair::repairEncoding()
{
   const std::string& b = _original;
   // FF FE 00 00 is the UTF-32 mark and begins with the UTF-16 little-endian one, so it has to be
   // ruled out first. The lengths are given because the marks contain NULs, which would end a
   // plain literal early.
   if (b.size() < 2 || b.compare(0, 4, std::string("\xFF\xFE\0\0", 4)) == 0 ||
       b.compare(0, 4, std::string("\0\0\xFE\xFF", 4)) == 0)
      return;
   bool mark = false, bigEndian = false;
   if (b.compare(0, 2, "\xFF\xFE") == 0)
      mark = true;
   else if (b.compare(0, 2, "\xFE\xFF") == 0)
      mark = bigEndian = true;
   else
   {
      // without a mark: every other byte zero, as the checker tells it
      size_t zeroEven = 0, zeroOdd = 0;
      // Plain Latin text in UTF-16 has a zero in one byte of each pair: the odd offsets when
      // little-endian, the even ones when big-endian.
      for (size_t i = 0; i + 1 < b.size(); i += 2)
      {
         zeroEven += b[i] == 0 ? 1 : 0;
         zeroOdd += b[i + 1] == 0 ? 1 : 0;
      }
      const size_t pairs = b.size() / 2;
      // At least nine pairs in ten must have their zero on one side, with none on the other. Of 10
      // pairs, 9 zeros at odd offsets pass (90 >= 90) and 8 do not (80 < 90). Under four pairs
      // there is too little to judge by, and the file is left alone with no refusal.
      if (pairs < 4 || !((zeroOdd * 10 >= pairs * 9 && zeroEven == 0) || (zeroEven * 10 >= pairs * 9 && zeroOdd == 0)))
         return;
      bigEndian = zeroEven != 0;
   }
   const std::string form = std::string(bigEndian ? "UTF-16 big-endian" : "UTF-16 little-endian") +
                            (mark ? " with a byte-order mark" : " without a byte-order mark");
   std::wstring units;
   if (!utf16Units(b, mark ? 2 : 0, bigEndian, units))
   {
      _refusal = "the file is not " + form + " throughout (an odd length, an unpaired surrogate or a NUL):"
                 " not transcoded";
      return;
   }
   // A mark is carried over as the UTF-8 one, EF BB BF; those three bytes are skipped when the
   // text is converted back for the comparison.
   const std::string text = (mark ? std::string("\xEF\xBB\xBF") : std::string()) + utf8OfUnits(units);
   // without loss: the UTF-8 text gives back every code unit
   tShape shape;
   if (!shapeOf(text, shape) ||
       nZqTools::wideOf(text.substr(mark ? 3 : 0)) != units)
   {
      _refusal = "the file's " + form + " text does not convert to UTF-8 without loss: not transcoded";
      return;
   }
   _text = text;
   // The transcoded text before any other repair: diff() compares against it, since the original
   // bytes would differ on every line.
   _decoded = text;
   _transcoded = true;
   _fixes.push_back(tFix{kRuleEncoding, 0,
                         "transcoded from " + form + " to UTF-8" +
                            (mark ? " with a byte-order mark" : "") + ", every character kept"});
}

namespace {

// Replacements of parts of a text, in the order of their offsets, made in
// one pass.
struct tEdit
{
   // An offset into the text before any edit; edits made earlier in the same pass do not shift it.
   size_t at;
   size_t length;
   std::string by;
};

// The edits must ascend and not overlap, or `edit.at - from` would wrap. On "[moduleid]" the edit
// {1, 8, "ModuleId"} copies "[", puts in the name and copies "]" from offset 9.
std::string edited(const std::string& text, const std::vector<tEdit>& edits)
{
   std::string out;
   out.reserve(text.size());
   size_t from = 0;
   for (const tEdit& edit : edits)
   {
      out.append(text, from, edit.at - from);
      out += edit.by;
      from = edit.at + edit.length;
   }
   out.append(text, from, std::string::npos);
   return out;
}

}  // namespace

// Renames by `renames`, from the name as written to the name wanted. A section may have several
// header lines; all of them are edited, and the fix reports the first.
bool tFileRepair::renameSections(const tShape& shape, const std::map<std::string, std::string>& renames)
{
   const tTextLines lines(_text);
   std::vector<tEdit> edits;
   std::map<std::string, int32_t> first;  // the first header line of each
   for (size_t i = 0; i < lines.count(); ++i)
      if (lines.line(i).kind == tTextLines::kHeader)
      {
         const auto rename = renames.find(lines.name(i));
         if (rename == renames.end())
            continue;
         const tTextLines::tLine& l = lines.line(i);
         // Lines are visited from the top, so the edits come out in ascending order, as edited()
         // needs.
         edits.push_back(tEdit{l.start + l.nameFrom, l.nameLength, rename->second});
         first.emplace(rename->first, static_cast<int32_t>(i + 1));
      }
   tShape expected = shape;
   for (tSection& section : expected)
   {
      const auto rename = renames.find(section.name);
      if (rename != renames.end())
         section.name = rename->second;
   }
   std::vector<tFix> fixes;
   for (const auto& rename : renames)
      fixes.push_back(tFix{kRuleKeyMissing, first[rename.first],
                           "[" + rename.first + "] renamed [" + rename.second + "]: section names are case-sensitive"});
   // The map yields the fixes by name; they are reported in the order of their lines.
   std::stable_sort(fixes.begin(), fixes.end(), [](const tFix& a, const tFix& b) { return a.line < b.line; });
   return keep(edited(_text, edits), expected, fixes);
}

// A rename holds for one section, so the same key elsewhere is left alone. If the key stands on
// several lines all are renamed, so the last one still gives the value.
bool tFileRepair::renameKeys(const tShape& shape, const std::vector<tKeyRename>& renames)
{
   // (section, key as written) -> the rename
   std::map<std::pair<std::string, std::string>, size_t> which;
   for (size_t k = 0; k < renames.size(); ++k)
      which.emplace(std::make_pair(renames[k].section, renames[k].from), k);
   const tTextLines lines(_text);
   std::vector<tEdit> edits;
   std::vector<int32_t> first(renames.size(), 0);
   for (size_t i = 0; i < lines.count(); ++i)
      if (lines.line(i).kind == tTextLines::kEntry)
      {
         const auto found = which.find(std::make_pair(lines.sectionOf(i), lines.name(i)));
         if (found == which.end())
            continue;
         const tTextLines::tLine& l = lines.line(i);
         edits.push_back(tEdit{l.start + l.nameFrom, l.nameLength, renames[found->second].to});
         if (first[found->second] == 0)
            first[found->second] = static_cast<int32_t>(i + 1);
      }
   tShape expected = shape;
   for (tSection& section : expected)
      for (tEntry& entry : section.entries)
      {
         const auto found = which.find(std::make_pair(section.name, entry.key));
         if (found != which.end())
            entry.key = renames[found->second].to;
      }
   std::vector<tFix> fixes;
   for (size_t k = 0; k < renames.size(); ++k)
      fixes.push_back(tFix{renames[k].rule, first[k],
                           "[" + renames[k].section + "] " + renames[k].from + " renamed " + renames[k].to + ": " +
                              renames[k].why});
   std::stable_sort(fixes.begin(), fixes.end(), [](const tFix& a, const tFix& b) { return a.line < b.line; });
   return keep(edited(_text, edits), expected, fixes);
}

// Gives the key a new value on the line that counts and leaves earlier lines of the same key
// alone. `value` must not be empty, as its first and last characters are read. False without a
// refusal when no line holds the key.
bool tFileRepair::setValue(const tShape& shape, const std::string& section, const std::string& key,
                           const std::string& value, const std::string& rule, const std::string& why)
{
   const tTextLines lines(_text);
   // the line whose value the reader keeps: the last one of the key
   size_t at = lines.count();
   for (size_t i = 0; i < lines.count(); ++i)
      if (lines.line(i).kind == tTextLines::kEntry && lines.sectionOf(i) == section && lines.name(i) == key)
         at = i;
   if (at == lines.count())
      return false;
   const tTextLines::tLine& l = lines.line(at);
   // Blanks at either end of an unquoted value would not survive the reading, so such a value is
   // put in quotes, and the expected quote character changes with it.
   const bool needsQuotes = !l.quoted && (iniIsSpace(value.front()) || iniIsSpace(value.back()));
   const std::string edited =
      lines.withPart(at, l.valueFrom, l.valueLength, needsQuotes ? "\"" + value + "\"" : value);
   tShape expected = shape;
   for (tEntry& e : sectionIn(expected, section)->entries)
      if (e.key == key)
      {
         e.value = value;
         e.quote = needsQuotes ? '"' : e.quote;
      }
   return keep(edited, expected,
               {tFix{rule, static_cast<int32_t>(at + 1),
                    "[" + section + "] " + key + "=\"" + lines.value(at) + "\" set to \"" + value + "\": " + why}});
}

// Takes over the device's spelling of a name, but not a different name: "model a " becomes "Model
// A", while "Model B" is left as it is. False with _refusal empty means there was nothing to do.
bool tFileRepair::repairValue(const std::string& section, const std::string& key, const std::string& wanted,
                              const std::string& rule)
{
   tShape shape;
   std::string value;
   if (!plainValue(wanted) || !shapeOf(_text, shape) || !valueOf(section, key, value) || value == wanted ||
       !sameButCaseAndBlanks(value, wanted))
      return false;
   return setValue(shape, section, key, wanted, rule, "the live device's name differs by letter case or outer blanks");
}

// One repair of a link module description, the first found in the order
// the description class reads; false when none is left.
bool tFileRepair::oneLinkModuleRepair()
{
   tShape shape;
   if (!shapeOf(_text, shape))
      return false;
   // The sections by name and by folded name, ordered by the names
   // themselves: a file of many ports stays linear-logarithmic.
   std::map<std::string, size_t> byName;
   std::map<std::string, std::vector<size_t>> byFolded;
   for (size_t k = 0; k < shape.size(); ++k)
   {
      byName.emplace(shape[k].name, k);
      byFolded[folded(shape[k].name)].push_back(k);
   }
   // The pointers these two lookups return lead into `shape`, which must stay unchanged for the
   // rest of the round.
   auto section = [&](const std::string& name) -> tSection* {
      const auto found = byName.find(name);
      return found == byName.end() ? nullptr : &shape[found->second];
   };
   auto entryIn = [&](const std::string& sectionName, const std::string& key) -> const tEntry* {
      if (tSection* s = section(sectionName))
         for (const tEntry& e : s->entries)
            if (e.key == key)
               return &e;
      return nullptr;
   };
   // A file of the other kind in the shared folder is not a link module's.
   if (const tEntry* style = entryIn("ModuleParams", "ModuleStyle"))
      if (!sameIgnoringCase(style->value, "Remote"))
         return false;

   // The sections the class reads: named ones, and one per listed port.
   std::vector<std::string> sections(std::begin(kModuleSections), std::end(kModuleSections));
   // Stays empty while the section is written [moduleparams], say. That round renames the section,
   // and the next one finds the list: "1,2" then asks for DownstreamPort1 and DownstreamPort2.
   std::vector<std::string> ports;
   if (const tEntry* listed = entryIn("ModuleParams", "DownstreamPorts"))
      ports = listItems(listed->value);
   for (const std::string& port : ports)
      sections.push_back("DownstreamPort" + port);
   // each rename where one section is written in another case and no other
   // missing name folds to it
   std::map<std::string, unsigned> wanted;
   // Missing ports "a" and "A" both fold to DOWNSTREAMPORTA, which makes the count 2, and neither
   // gets a rename because the choice would be arbitrary.
   for (const std::string& name : sections)
      if (section(name) == nullptr)
         ++wanted[folded(name)];
   std::map<std::string, std::string> renames;
   for (const std::string& name : sections)
   {
      if (section(name) != nullptr)
         continue;
      const auto other = byFolded.find(folded(name));
      if (other != byFolded.end() && other->second.size() == 1 && wanted[folded(name)] == 1)
         renames.emplace(shape[other->second.front()].name, name);
   }
   if (!renames.empty())
      return renameSections(shape, renames);

   // Required keys in another letter case, or one or two edits away (one
   // rename a section and key: the first key the reading misses).
   std::vector<tKeyRename> keyRenames;
   for (const tKnownKey& known : kKnownKeys)
   {
      // Optional keys are not searched for: the file can be read without them, so their absence is
      // no sign of a misspelling.
      if (!known.required || (std::string(known.key) == "Labels" && ports.empty()))
         continue;
      std::vector<std::string> in;
      if (std::string(known.section) == "DownstreamPort")
         for (const std::string& port : ports)
            in.push_back("DownstreamPort" + port);
      else
         in.push_back(known.section);
      for (const std::string& sectionName : in)
      {
         tSection* held = section(sectionName);
         if (held == nullptr || entryIn(sectionName, known.key) != nullptr)
            continue;
         const std::string key = known.key;
         const tEntry* other = nullptr;
         unsigned candidates = 0;
         for (const tEntry& e : held->entries)
            if (sameIgnoringCase(e.key, key))
               other = &e, ++candidates;
         if (candidates == 1)
         {
            keyRenames.push_back(tKeyRename{sectionName, other->key, key, kRuleKeyCase, "key names are case-sensitive"});
            continue;
         }
         // With two spellings such as "vendor" and "VENDOR" nothing tells which one is meant, so
         // the key is left missing.
         if (candidates > 1)
            continue;
         // the keys this section may hold
         std::vector<std::string> mayHold;
         // Compared as a prefix, so that DownstreamPort2 gets the "DownstreamPort" rows;
         // ModuleParams has to match in full.
         for (const tKnownKey& k : kKnownKeys)
            if (sectionName.compare(0, std::string(k.section).size(), k.section) == 0 &&
                (std::string(k.section) != "ModuleParams" || sectionName == "ModuleParams"))
               mayHold.push_back(k.key);
         // Starts one above the limit of 2, so an entry must be within two edits to become the
         // nearest.
         size_t best = 3;
         unsigned atBest = 0;
         const tEntry* nearest = nullptr;
         for (const tEntry& e : held->entries)
         {
            bool isKnown = false;
            for (const std::string& k : mayHold)
               isKnown = isKnown || sameIgnoringCase(e.key, k);
            // A known key, in whatever letter case, stands for itself and is no misspelling of the
            // one sought.
            if (isKnown)
               continue;
            const size_t d = editDistance(folded(e.key), folded(key), 2);
            // With Model missing, "Modl" is one edit away and is taken. If "Mdel" stood beside it,
            // also one edit away, atBest would be 2 and neither would be renamed.
            if (d < best)
               best = d, atBest = 1, nearest = &e;
            else if (d == best)
               ++atBest;
         }
         if (nearest == nullptr || best == 0 || best > 2 || atBest != 1)
            continue;
         // and no other key of the section as close to it
         bool closest = true;
         // A misspelling as near to another key of the section, optional ones included, could be
         // meant for that one, so it is not renamed.
         for (const std::string& k : mayHold)
            if (k != key && editDistance(folded(nearest->key), folded(k), 2) <= best)
               closest = false;
         if (closest)
            keyRenames.push_back(tKeyRename{sectionName, nearest->key, key, kRuleKeyMissing,
                                            std::to_string(best) + (best == 1 ? " edit" : " edits") +
                                               " from the required key, no other as close"});
      }
   }
   if (!keyRenames.empty())
      return renameKeys(shape, keyRenames);

   // Blanks around list items.
   for (const char* key : kListKeys)
   {
      // The value would be written back as the reader gave it, and a backslash in it could then be
      // read as an escape.
      const tEntry* entry = entryIn("ModuleParams", key);
      if (entry == nullptr || entry->value.find('\\') != std::string::npos)
         continue;
      const std::vector<std::string> items = listItems(entry->value);
      std::string clean;
      bool blanks = false, sound = true;
      // "1, 2" splits into "1" and " 2", so the port section looked for is "DownstreamPort 2". The
      // cleaned "1,2" leads the next round to DownstreamPort2. If a section "DownstreamPort 2"
      // does exist, the blank belongs to the port's name and the list stays.
      for (size_t k = 0; k < items.size(); ++k)
      {
         const std::string item = trimmedItem(items[k]);
         if (item != items[k])
         {
            blanks = true;
            // an item of blanks only, or a port whose section is named with them
            sound = sound && !item.empty() &&
                    !(std::string(key) == "DownstreamPorts" && section("DownstreamPort" + items[k]) != nullptr);
         }
         clean += (k == 0 ? "" : ",") + item;
      }
      if (blanks && sound && !clean.empty())
         return setValue(shape, "ModuleParams", key, clean, kRuleListBlank,
                         "list items are taken exactly as written, blanks included");
   }
   return false;
}

void tFileRepair::repairLinkModule()
{
   // After a refused transcoding _text still holds the original bytes, which the line edits are
   // not meant for.
   if (!_refusal.empty())
      return;
   unsigned made = 0;
   // Each turn parses the text again, because a repair can bring others within reach. A refusal
   // makes the repair return false, which ends the loop as well.
   while (_refusal.empty() && oneLinkModuleRepair())
      if (++made >= kMostRepairs)
      {
         _limited = true;
         break;
      }
}

std::string tFileRepair::diff() const
{
   std::string out = "--- " + _path + "\n+++ " + _path + " (fixed)\n";
   if (_transcoded)
      out += "@@ encoding @@\n" + _fixes.front().message + "\n";
   const tTextLines before(_transcoded ? _decoded : _original);
   const tTextLines after(_text);
   // Lines are paired by number, which works because the repairs replace text within lines and add
   // or remove none.
   for (size_t i = 0; i < before.count() && i < after.count(); ++i)
      if (before.content(i) != after.content(i))
         out += "@@ line " + std::to_string(i + 1) + " @@\n-" + before.content(i) + "\n+" + after.content(i) + "\n";
   return out;
}

// Creates the file and flushes it to disk; returns 0 or a Windows error code. An existing file is
// an error and is not touched, which is what protects an earlier backup.
uint32_t tFileRepair::writeNewFile(const std::string& path, const std::string& bytes)
{
   const std::wstring name = nZqTools::wideOf(path);
   DWORD error = 0;
   {
      const nZQAPAL000::tUniqueFile file(
         CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
      // Returns before the delete below: if the name is already taken, the file there is not this
      // call's to remove.
      if (!file)
         return GetLastError();
      DWORD written = 0;
      // The length check also catches a size too large for a DWORD: the cast shortens it, and
      // `written` then differs from the full size.
      const bool ok = WriteFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                      written == bytes.size() && FlushFileBuffers(file.get());
      if (!ok)
         error = GetLastError() != 0 ? GetLastError() : static_cast<DWORD>(ERROR_WRITE_FAULT);
   }
   // Removes a partly written file. The handle was closed at the end of the block above; it shares
   // nothing, so the delete would fail while it was open.
   if (error != 0)
      DeleteFileW(name.c_str());
   return error;
}

// Works in an order that keeps the file whole at each step: checks, backup, new text in a
// temporary file beside it, then one replacing move. Until the move the file holds its old
// content, so "left as it was" is true of the failures.
bool tFileRepair::write(bool backup, std::string& why) const
{
   const std::wstring wide = nZqTools::wideOf(_path);
   auto errorText = [](DWORD error) { return " (error " + std::to_string(error) + ")"; };
   const DWORD attributes = GetFileAttributesW(wide.c_str());
   if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
   {
      why = "the file is read-only: left as it was";
      return false;
   }
   {
      // a file that cannot be written is left as it is
      const nZQAPAL000::tUniqueFile probe(
         CreateFileW(wide.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
      // OPEN_EXISTING neither creates nor empties the file, so the probe leaves no trace. Its
      // handle is closed at the end of the block, before the move has to replace the file.
      if (!probe)
      {
         why = "the file cannot be written" + errorText(GetLastError()) + ": left as it was";
         return false;
      }
   }
   const std::wstring bak = wide + L".bak";
   if (backup)
   {
      // The backup holds the bytes as read, in their first encoding, not the transcoded text.
      const DWORD error = writeNewFile(_path + ".bak", _original);
      if (error != 0)
      {
         why = error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS
                  ? _path + ".bak exists: left as it was (move it away, or give --no-backup)"
                  : "the backup " + _path + ".bak cannot be written" + errorText(error) + ": left as it was";
         return false;
      }
   }
   const std::wstring temporary = wide + L".fix.tmp";
   // Clears what an interrupted run may have left; writeNewFile() would fail on an existing name.
   DeleteFileW(temporary.c_str());
   DWORD error = writeNewFile(_path + ".fix.tmp", _text);
   if (error == 0 && !MoveFileExW(temporary.c_str(), wide.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
   {
      // Saved before DeleteFileW, which can set an error of its own.
      error = GetLastError();
      DeleteFileW(temporary.c_str());
   }
   if (error != 0)
   {
      // The backup was made by this call, as an existing .bak would have ended it earlier. Left
      // behind, it would stop the next try. Without `backup`, a .bak found there is someone else's
      // and stays.
      if (backup)
         DeleteFileW(bak.c_str());
      why = "the file cannot be written" + errorText(error) + ": left as it was";
      return false;
   }
   return true;
}

}  // namespace nZqDescCheck
