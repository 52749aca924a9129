#include "tools/zqsyscapture/tCaptureText.h"

#include <cstdio>
#include <cstring>
#include <cwchar>

#include "tools/common/tJsonText.h"

namespace nZqSysCapture {

namespace {

// JSON text for people to read as well: two spaces per level, and arrays of
// plain values (addresses, ids) on one line.
void writeJson(const ordered_json& j, std::string& out, int indent)
{
   const std::string pad(static_cast<size_t>(indent + 2), ' ');
   if (j.is_object() && !j.empty())
   {
      out += "{\n";
      size_t i = 0;
      for (auto it = j.begin(); it != j.end(); ++it, ++i)
      {
         out += pad + ordered_json(it.key()).dump() + ": ";
         writeJson(it.value(), out, indent + 2);
         out += i + 1 < j.size() ? ",\n" : "\n";
      }
      out += std::string(static_cast<size_t>(indent), ' ') + "}";
      return;
   }
   const auto text = [](const ordered_json& e) { return e.dump(); };
   bool flat = true;
   for (const ordered_json& e : j)
      flat = flat && !e.is_structured();
   if (!j.is_structured() || j.empty())
   {
      out += text(j);
      return;
   }
   if (flat)
   {
      out += "[ ";
      for (size_t i = 0; i < j.size(); ++i)
         out += (i ? ", " : "") + text(j[i]);
      out += " ]";
      return;
   }
   out += "[\n";
   for (size_t i = 0; i < j.size(); ++i)
   {
      out += pad;
      writeJson(j[i], out, indent + 2);
      out += i + 1 < j.size() ? ",\n" : "\n";
   }
   out += std::string(static_cast<size_t>(indent), ' ') + "]";
}

}  // namespace

std::string jsonText(const ordered_json& j)
{
   ordered_json document = j;
   nZqTools::applyTextRule(document);
   std::string out;
   writeJson(document, out, 0);
   return out + "\n";
}

// A PCI address as one triple when all three parts were read; otherwise the
// parts that were, each under its attribute id among the extra values.
void putAddress(ordered_json& out, ordered_json& extra, const uint32_t (&ids)[3], const bool (&read)[3],
                const uint32_t (&address)[3])
{
   if (read[0] && read[1] && read[2])
   {
      out["address"] = {address[0], address[1], address[2]};
      return;
   }
   for (int i = 0; i < 3; ++i)
      if (read[i])
         extra[hexText(ids[i])] = address[i];
}

}  // namespace nZqSysCapture
