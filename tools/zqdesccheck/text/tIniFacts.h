// What a description file holds as written, for telling an integrator why a
// file is refused: sections and keys found by exact name or in another letter
// case, near matches for a key the reading did not find, empty values the
// reader drops, and encodings it refuses.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pxidrivertools/inifile/tIniDocument.h"
#include "tools/zqdesccheck/judgement/tRules.h"

namespace nZqDescCheck {

// "\"a\" \"b\"" of the items [from, to), or `none` when there are none.
std::string quoted(const std::vector<std::string>& items, const char* none = "none", size_t from = 0,
                   size_t to = std::string::npos);
// A list item without the blanks around it (spaces and tabs), which the
// description classes keep.
std::string trimmedItem(const std::string& item);
// "[section] key".
std::string keyName(const std::string& section, const std::string& key);

std::string valueOf(const nZqPxiDriverTools_1_0::tIniEntry* entry);
const nZqPxiDriverTools_1_0::tIniSection* sectionNamed(const nZqPxiDriverTools_1_0::tIniDocument* document,
                                                        const std::string& name, bool exactCase);
const nZqPxiDriverTools_1_0::tIniEntry* keyNamed(const nZqPxiDriverTools_1_0::tIniSection* section,
                                                  const std::string& key, bool exactCase);
// The entry as the description class finds it, or null.
const nZqPxiDriverTools_1_0::tIniEntry* entryOf(const nZqPxiDriverTools_1_0::tIniDocument* document,
                                                 const std::string& section, const std::string& key,
                                                 bool exactCase = true);

// A hint for a key the reading does not find: the section or key written in
// another case (when names are case-sensitive), or (when `lookElsewhere`) the
// key in another section; empty when there is none. A key that many sections
// hold (those of a component tree) is not looked for elsewhere: finding it in
// another section says nothing.
std::string nearMatch(const nZqPxiDriverTools_1_0::tIniDocument* document, const std::string& section,
                      const std::string& key, bool exactCase = true, bool lookElsewhere = true);
// For a key the reader does not keep: whether the file writes it with an
// empty value, which the reader drops (an empty value counts as missing).
bool writtenEmpty(const std::string& path, const std::string& section, const std::string& key,
                  bool exactCase = true);
// The encoding problem of a file the INI reader refuses, or empty.
std::string encodingProblem(const std::string& path);

// Why a description class refused a file: where its reading stopped, with
// what the key must hold.
struct tRefusal
{
   std::string path;
   const nZqPxiDriverTools_1_0::tIniDocument* document = nullptr;
   std::string section;  // empty when the reading never got to a key
   std::string key;
   int32_t code = 0;
   std::string expected = "a value";
   std::vector<std::string> allowed;  // the exact values the key may take, for a hint on their case
   bool exactCase = true;             // names compared exactly (all but chassis descriptions)
   bool lookElsewhere = true;         // a missing key may be hinted at in another section (nearMatch)
   std::string rule;                  // the rule of a refused value (empty: a value not allowed)
   std::string hint;                  // what to write instead, when known
};

// Says "refused" with the code, and reports the cause as a finding: the
// section and key, the value as written, what is expected, and a hint when
// there is one.
void printRefusal(const tRefusal& refusal);

}  // namespace nZqDescCheck
