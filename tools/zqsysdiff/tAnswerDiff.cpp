/*
 * Puts each finding about two captures' recorded answers into the report as a difference of kind
 * answer. An answer that was not recorded ends the comparison at once; otherwise version,
 * initialize code and devices follow in that order. Devices pair up by type and PCI address, their
 * ports by position. Lookups go through field(), which gives null for what is absent, so a missing
 * member is compared like a value. If nothing of this kind was added, the summary says what both
 * sides agree on.
 */
#include "tools/zqsysdiff/tAnswerDiff.h"

#include <cstdio>
#include <map>

#include "tools/common/tJsonText.h"

namespace nZqSysDiff {

using nlohmann::json;

namespace {

bool initialized(const json& answer)
{
   // A missing answer, initialize object or code comes out of field() as null, which is no
   // integer, so it counts as not initialized.
   const json& code = field(field(answer, "initialize"), "code");
   return code.is_number_integer() && code.get<int64_t>() == 0;
}

std::string hexPart(const json& value, int digits)
{
   if (!value.is_number_integer())
      return "?";
   char text[16];
   // The mask keeps the low 32 bits: -1 prints as FFFFFFFF, not as sixteen digits, which would
   // overrun the buffer. With digits 2, the value 3 gives "03" and 26 gives "1A".
   std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value.get<int64_t>()) & 0xFFFFFFFFull);
   return text;
}

// A text of the plug-in's answer in either form; empty when there is none.
std::string textIn(const json& value, bool& there)
{
   std::string text;
   there = nZqTools::textOf(value, text);
   return text;
}

// "ZQ PXIe-4410 at 03:00.0".
std::string labelOf(const json& device)
{
   bool there = false;
   const std::string model = textIn(field(device, "model"), there);
   return (there ? model : std::string("a device without a model")) + " at " +
          hexPart(field(device, "busNumber"), 2) + ":" + hexPart(field(device, "deviceNumber"), 2) + "." +
          hexPart(field(device, "functionNumber"), 1);
}

// A device is the same device in both answers when its type and PCI address
// are; the place in the list says nothing (discovery's order follows the
// finder and the chassis).
std::string identityOf(const json& device)
{
   // dump() writes an absent member as "null", so a device without an address still gets an
   // identity, shared with others of its type that lack one.
   return field(device, "deviceType").dump() + "|" + field(device, "busNumber").dump() + "|" +
          field(device, "deviceNumber").dump() + "|" + field(device, "functionNumber").dump();
}

struct tListed
{
   std::string label;
   // Points into the answer given to devicesOf, so the capture must outlive the map.
   const json* device;
};

// The devices by identity; a second device of one identity gets " #2".
std::map<std::string, tListed> devicesOf(const json& answer)
{
   std::map<std::string, tListed> out;
   std::map<std::string, int> seen;
   const json& devices = field(answer, "devices");
   if (!devices.is_array())
      return out;
   for (const json& device : devices)
   {
      const std::string identity = identityOf(device);
      // The number goes into every key, the first device's "#1" too, but into the label only from
      // 2 on. Devices of one identity thus pair up between A and B in list order.
      const int n = ++seen[identity];
      std::string label = labelOf(device);
      if (n > 1)
         label += " #" + std::to_string(n);
      out[identity + "#" + std::to_string(n)] = tListed{label, &device};
   }
   return out;
}

std::string placeOf(const json& device)
{
   bool there = false;
   const std::string slot = textIn(field(device, "slotText"), there);
   return there ? "in " + slot : std::string();
}

void comparePorts(const std::string& label, const json& a, const json& b, tDiffReport& report)
{
   const json& portsA = field(a, "ports");
   const json& portsB = field(b, "ports");
   const size_t countA = portsA.is_array() ? portsA.size() : 0;
   const size_t countB = portsB.is_array() ? portsB.size() : 0;
   // The longer list sets the end: with 2 ports in A and 3 in B, port 2 is reported as added.
   for (size_t p = 0; p < countA || p < countB; ++p)
   {
      const std::string port = "port " + std::to_string(p);
      if (p >= countA || p >= countB)
      {
         const json& there = p < countA ? portsA[p] : portsB[p];
         bool labelled = false;
         const std::string labelText = textIn(field(there, "portLabel"), labelled);
         const std::string note = labelled ? "label \"" + labelText + "\"" : "";
         tDifference d;
         d.kind = tKind::answer;
         d.item = label + " " + port;
         d.change = p < countA ? "gone" : "added";
         d.note = note;
         report.add(d);
         continue;
      }
      // This loop finds members that changed or that B lacks; the next one takes only those A
      // lacks, so no member is reported twice.
      for (auto it = portsA[p].begin(); it != portsA[p].end(); ++it)
         if (it.key() != "index" && field(portsB[p], it.key().c_str()) != it.value())
            report.changed(tKind::answer, label, port + " " + it.key(), it.value(), field(portsB[p], it.key().c_str()));
      for (auto it = portsB[p].begin(); it != portsB[p].end(); ++it)
         if (it.key() != "index" && !portsA[p].contains(it.key()))
            report.changed(tKind::answer, label, port + " " + it.key(), nullptr, it.value());
   }
}

void compareDevice(const std::string& label, const json& a, const json& b, tDiffReport& report)
{
   // "ports" is left to comparePorts, which names the port and member that differ instead of
   // showing two whole arrays.
   for (auto it = a.begin(); it != a.end(); ++it)
      if (it.key() != "index" && it.key() != "ports" && field(b, it.key().c_str()) != it.value())
         report.changed(tKind::answer, label, it.key(), it.value(), field(b, it.key().c_str()));
   for (auto it = b.begin(); it != b.end(); ++it)
      if (it.key() != "index" && it.key() != "ports" && !a.contains(it.key()))
         report.changed(tKind::answer, label, it.key(), nullptr, it.value());
   comparePorts(label, a, b, report);
}

std::string countText(size_t n)
{
   return std::to_string(n) + (n == 1 ? " device" : " devices");
}

}  // namespace

void tAnswerDiff::compare(const tCapture& a, const tCapture& b, tDiffReport& report)
{
   const json& answerA = a.answer();
   const json& answerB = b.answer();
   if (answerA.is_null() || answerB.is_null())
   {
      report.setAnswerSummary(std::string("The plug-in's answer was not recorded ") +
                              (answerA.is_null() && answerB.is_null() ? "in either capture"
                               : answerA.is_null()                    ? "in A"
                                                                      : "in B"));
      return;
   }
   const json& versionA = field(answerA, "version");
   const json& versionB = field(answerB, "version");
   if (versionA != versionB)
      report.changed(tKind::answer, "the plug-in", "version", versionA, versionB);

   const json& initA = field(answerA, "initialize");
   const json& initB = field(answerB, "initialize");
   // The code alone decides, but the whole objects are passed so that shownValue can print the
   // name beside the code.
   if (field(initA, "code") != field(initB, "code"))
      report.changed(tKind::answer, "kvxPlugin_initialize", "", initA, initB);

   const bool listedA = initialized(answerA), listedB = initialized(answerB);
   const std::map<std::string, tListed> devicesA = devicesOf(answerA);
   const std::map<std::string, tListed> devicesB = devicesOf(answerB);
   // When only one side initialized, the devices missing from the other are still reported, with
   // noList as the reason in place of the slot.
   if (listedA || listedB)
   {
      const char* noList = "kvxPlugin_initialize failed: no device list";
      for (const auto& entry : devicesA)
      {
         auto other = devicesB.find(entry.first);
         if (other == devicesB.end())
            report.gone(tKind::answer, entry.second.label,
                        listedB ? placeOf(*entry.second.device) : std::string(noList));
         else
            compareDevice(entry.second.label, *entry.second.device, *other->second.device, report);
      }
      for (const auto& entry : devicesB)
         if (!devicesA.count(entry.first))
            report.added(tKind::answer, entry.second.label,
                         listedA ? placeOf(*entry.second.device) : std::string(noList));
   }
   if (report.count(tKind::answer) == 0)
   {
      // A differing initialize code would have been counted above, so A's result speaks for both
      // here.
      if (listedA)
      {
         std::string names;
         for (const auto& entry : devicesA)
            names += (names.empty() ? ": " : ", ") + entry.second.label;
         report.setAnswerSummary("The plug-in's answer is the same: " + countText(devicesA.size()) + names);
      }
      else
         report.setAnswerSummary("The plug-in's answer is the same: kvxPlugin_initialize fails with " +
                                 shownValue(initA));
   }
}

}  // namespace nZqSysDiff
