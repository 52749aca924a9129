// The programs' one text rule for the JSON documents they build with
// nlohmann::json: a text that is UTF-8 is a string; any other text is
// {"text":"...","utf8":false}, one code point per byte (as jsonTextValue
// writes it), so a document never fails to write and loses no byte.
#pragma once
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

#include "tools/common/tToolText.h"

namespace nZqTools {

// A text as a JSON value under the rule.
template <class tJson>
tJson textJson(const std::string& text)
{
   if (isUtf8(text))
      return tJson(text);
   tJson value = tJson::object();
   value["text"] = codePointPerByte(text);
   value["utf8"] = false;
   return value;
}

// The bytes a JSON value stands for when it is a text in either form; false
// for anything else.
template <class tJson>
bool textOf(const tJson& value, std::string& text)
{
   if (value.is_string())
   {
      text = value.template get<std::string>();
      return true;
   }
   if (!value.is_object() || value.size() != 2 || !value.contains("text") || !value.contains("utf8") ||
       !value["text"].is_string() || value["utf8"] != false)
      return false;
   return bytesOfCodePoints(value["text"].template get<std::string>(), text);
}

// Every string of the document under the rule; a name that is no UTF-8 is
// written as a reader sees it (\xHH).
template <class tJson>
void applyTextRule(tJson& j)
{
   if (j.is_string())
   {
      const std::string& text = j.template get_ref<const std::string&>();
      if (!isUtf8(text))
         j = textJson<tJson>(text);
      return;
   }
   if (j.is_array())
   {
      for (tJson& element : j)
         applyTextRule(element);
      return;
   }
   if (!j.is_object())
      return;
   bool namesUtf8 = true;
   for (auto it = j.begin(); it != j.end(); ++it)
   {
      namesUtf8 = namesUtf8 && isUtf8(it.key());
      applyTextRule(it.value());
   }
   if (namesUtf8)
      return;
   tJson renamed = tJson::object();
   for (auto it = j.begin(); it != j.end(); ++it)
      renamed[isUtf8(it.key()) ? it.key() : shownText(it.key(), false)] = std::move(it.value());
   j = std::move(renamed);
}

// The document as JSON text (nlohmann's dump) under the rule.
template <class tJson>
std::string jsonDocument(tJson document, int indent)
{
   applyTextRule(document);
   return document.dump(indent);
}

// JSON text for people to read as well, under the rule: two spaces per level,
// arrays of plain values (addresses, ids) on one line, ending with a line break.
template <class tJson>
std::string readableJson(tJson document)
{
   applyTextRule(document);
   struct tLayout
   {
      static void write(const tJson& j, std::string& out, size_t indent)
      {
         const std::string pad(indent + 2, ' ');
         if (j.is_object() && !j.empty())
         {
            out += "{\n";
            size_t i = 0;
            for (auto it = j.begin(); it != j.end(); ++it, ++i)
            {
               out += pad + tJson(it.key()).dump() + ": ";
               write(it.value(), out, indent + 2);
               out += i + 1 < j.size() ? ",\n" : "\n";
            }
            out += std::string(indent, ' ') + "}";
            return;
         }
         if (!j.is_structured() || j.empty())
         {
            out += j.dump();
            return;
         }
         bool flat = true;
         for (const tJson& e : j)
            flat = flat && !e.is_structured();
         out += flat ? "[ " : "[\n";
         for (size_t i = 0; i < j.size(); ++i)
         {
            if (flat)
               out += (i ? ", " : "") + j[i].dump();
            else
            {
               out += pad;
               write(j[i], out, indent + 2);
               out += i + 1 < j.size() ? ",\n" : "\n";
            }
         }
         out += flat ? " ]" : std::string(indent, ' ') + "]";
      }
   };
   std::string out;
   tLayout::write(document, out, 0);
   return out + "\n";
}

}  // namespace nZqTools
