/*
 * Collects differences in the order they are added and renders them as text or JSON. changed(),
 * added() and gone() all end in add(); both outputs then group the list by kind in the order of
 * kAllKinds, keeping the order of adding within a kind. lineOf() words a single difference through
 * shownValue(), and the JSON carries that same line as its "text".
 */
#include "tools/zqsysdiff/tDiffReport.h"

#include <cctype>
#include <cstdio>

#include "tools/common/tJsonText.h"

namespace nZqSysDiff {

using nlohmann::ordered_json;

const char* kindKey(tKind kind)
{
   switch (kind)
   {
   case tKind::answer: return "answer";
   case tKind::bridges: return "bridges";
   case tKind::finder: return "finder";
   case tKind::chassis: return "chassis";
   case tKind::files: return "files";
   case tKind::registry: return "registry";
   case tKind::libraries: return "libraries";
   case tKind::failures: return "failures";
   }
   // Reached only by a value outside the enumeration; the switch has no default.
   return "?";
}

const char* kindTitle(tKind kind)
{
   switch (kind)
   {
   case tKind::answer: return "The plug-in's answer";
   case tKind::bridges: return "PCI bridges";
   case tKind::finder: return "Finder items";
   case tKind::chassis: return "Chassis, slots and devices";
   case tKind::files: return "Description files";
   case tKind::registry: return "Registry values";
   case tKind::libraries: return "Libraries";
   case tKind::failures: return "What could not be read";
   }
   return "?";
}

std::string shownValue(const ordered_json& value)
{
   // The tests run from the special to the general, and the first that fits wins: an object with
   // both "error" and "code" is shown as an error.
   if (value.is_null())
      return "none";
   if (value.is_object() && value.contains("error"))
   {
      std::string text = "error " + value["error"].dump();
      if (value.contains("name") && value["name"].is_string())
         text += " (" + value["name"].get<std::string>() + ")";
      return text;
   }
   // A text that is not UTF-8, as the programs write it: {"text":...,"utf8":false},
   // shown by its bytes.
   std::string bytes;
   // The recursion goes one level deep, as the bytes come back as a plain string and get the same
   // quoting.
   if (value.is_object() && nZqTools::textOf(value, bytes))
      return shownValue(ordered_json(bytes));
   if (value.is_object() && value.contains("code"))
   {
      std::string text = value["code"].dump();
      if (value.contains("name") && value["name"].is_string())
         text += " (" + value["name"].get<std::string>() + ")";
      return text;
   }
   // A number in hexadecimal ("0x1E") is shown as a number.
   if (value.is_string())
   {
      const std::string& text = value.get_ref<const std::string&>();
      // At least one digit must follow the prefix: "0x1E" is shown bare, while "0x", "0X1E" and
      // "0x1G" are quoted as texts.
      bool hex = text.size() > 2 && text[0] == '0' && text[1] == 'x';
      for (size_t i = 2; hex && i < text.size(); ++i)
         hex = std::isxdigit(static_cast<unsigned char>(text[i])) != 0;
      if (hex)
         return text;
      // Between quotes under the programs' one text rule.
      return "\"" + nZqTools::shownText(text, true) + "\"";
   }
   // Invalid UTF-8 inside a value is replaced; the default handler would throw.
   return value.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

void tDiffReport::changed(tKind kind, const std::string& item, const std::string& attribute, ordered_json a,
                          ordered_json b, const std::string& note)
{
   tDifference d;
   d.kind = kind;
   d.item = item;
   d.change = "changed";
   d.attribute = attribute;
   d.a = std::move(a);
   d.b = std::move(b);
   d.note = note;
   add(std::move(d));
}

void tDiffReport::added(tKind kind, const std::string& item, const std::string& note)
{
   // The values follow the member order of tDifference, so a change to that struct must be
   // repeated here and in gone().
   add(tDifference{kind, item, "added", std::string(), nullptr, nullptr, note});
}

void tDiffReport::gone(tKind kind, const std::string& item, const std::string& note)
{
   add(tDifference{kind, item, "gone", std::string(), nullptr, nullptr, note});
}

size_t tDiffReport::count(tKind kind) const
{
   size_t n = 0;
   for (const tDifference& d : _differences)
      n += d.kind == kind;
   return n;
}

std::string lineOf(const tDifference& d)
{
   std::string line = d.item;
   if (!d.attribute.empty())
      line += (line.empty() ? "" : " ") + d.attribute;
   if (d.change == "moved")
      return line + ": moved from " + shownValue(d.a) + " to " + shownValue(d.b) +
             (d.note.empty() ? "" : " (" + d.note + ")");
   // With both values null the note stands alone after the colon, as in "x.ini: line ends only";
   // with values it follows in parentheses, as in "03:00.0 width: 4 -> 8 (note)".
   const bool valued = !d.a.is_null() || !d.b.is_null();
   line += ": ";
   if (d.change == "changed")
   {
      if (valued)
         line += shownValue(d.a) + " -> " + shownValue(d.b);
      if (!d.note.empty())
         line += valued ? " (" + d.note + ")" : d.note;
      return line;
   }
   line += d.change;
   if (d.change == "added" && !d.b.is_null())
      line += " " + shownValue(d.b);
   // An earlier value and a note each get their own parentheses: "x: gone (was 5) (note)".
   if (d.change == "gone" && !d.a.is_null())
      line += " (was " + shownValue(d.a) + ")";
   if (!d.note.empty())
      line += " (" + d.note + ")";
   return line;
}

std::string tDiffReport::text(const std::string& a, const std::string& b) const
{
   std::string out = "A: " + a + "\nB: " + b + "\n";
   const size_t answers = count(tKind::answer);
   // The period is added here, so a summary must be set without one.
   if (answers == 0)
      out += _answerSummary + ".\n";
   else
      out += kindTitle(tKind::answer) + std::string(" differs (") + std::to_string(answers) + "):\n";
   // A kind absent from kAllKinds would have no lines here, yet would still count in the total at
   // the end.
   for (tKind kind : kAllKinds)
   {
      const size_t n = count(kind);
      if (n == 0)
         continue;
      // The title for the answer was already written above, together with its count.
      if (kind != tKind::answer)
         out += std::string(kindTitle(kind)) + " (" + std::to_string(n) + "):\n";
      for (const tDifference& d : _differences)
         if (d.kind == kind)
            out += "  " + lineOf(d) + "\n";
   }
   if (_differences.empty())
      out += "The systems are equal.\n";
   else
      out += std::to_string(_differences.size()) + (_differences.size() == 1 ? " difference" : " differences") +
             ".\n";
   return out;
}

ordered_json tDiffReport::json(const std::string& a, const std::string& b) const
{
   ordered_json out = ordered_json::object();
   out["a"] = a;
   out["b"] = b;
   out["equal"] = _differences.empty();
   ordered_json answer = ordered_json::object();
   answer["equal"] = count(tKind::answer) == 0;
   if (!_answerSummary.empty())
      answer["summary"] = _answerSummary;
   out["answer"] = answer;
   ordered_json kinds = ordered_json::object();
   // Every kind gets its array up front, so a reader finds an empty list instead of a missing key,
   // and the keys keep the report's order.
   for (tKind kind : kAllKinds)
      kinds[kindKey(kind)] = ordered_json::array();
   for (const tDifference& d : _differences)
   {
      ordered_json j = ordered_json::object();
      j["item"] = d.item;
      j["change"] = d.change;
      if (!d.attribute.empty())
         j["attribute"] = d.attribute;
      // A changed or moved entry has both sides even when they are null; added and gone entries
      // carry a value only where there is one.
      if (d.change == "changed" || d.change == "moved" || !d.a.is_null())
         j["a"] = d.a;
      if (d.change == "changed" || d.change == "moved" || !d.b.is_null())
         j["b"] = d.b;
      if (!d.note.empty())
         j["note"] = d.note;
      j["text"] = lineOf(d);
      kinds[kindKey(d.kind)].push_back(j);
   }
   out["differences"] = kinds;
   return out;
}

}  // namespace nZqSysDiff
