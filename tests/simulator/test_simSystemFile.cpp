// The system file's writer against its reader: whatever is written reads back
// to the same system and writes again to the same bytes, the samples and the
// forms the capture records alike (texts of any bytes, partial addresses,
// failures in the order they are asked, faults of attribute ids and numbers).
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <type_traits>
#include <sstream>
#include <string>

#include "simulator/common/tSimSystem.h"
#include "simulator/common/tSimSystemWriter.h"

namespace {

using namespace nZqSim_1_0;

// An unset ZQ_SOURCE_DIR falls back to the current directory, so "empty" is looked for at
// "./systems/empty/system.json". No failure is reported here: a file that can't be opened comes
// back as an empty string, which the caller has to check for.
std::string sampleText(const std::string& name)
{
   const char* source = std::getenv("ZQ_SOURCE_DIR");
   std::string path = std::string(source ? source : ".") + "/systems/" + name + "/system.json";
#ifdef _WIN32
   // The variable therefore has to hold a path without a drive: "/src" becomes
   // "Z:/src/systems/empty/system.json".
   path = "Z:" + path;
#endif
   // Binary mode hands the reader the file's bytes as they are; text mode on Windows would turn CR
   // LF into LF.
   std::ifstream in(path, std::ios::binary);
   std::ostringstream text;
   text << in.rdbuf();
   return text.str();
}

// What the stand-ins serve that the reader derives rather than reads: bus
// numbers, slot paths, ids and every attribute map.
std::string served(const tSimSystem& s)
{
   // The system is flattened to one text, so that two systems compare with a single string
   // comparison and a mismatch prints readably. Lists are written in their stored order, so a
   // changed order counts as a difference too. A field added to the system is compared only once
   // it is written here.
   std::ostringstream out;
   // Prints one map as "key=value" pairs closed by "| ". The bar comes out for an empty map as
   // well, so an entry that moves from one map to its neighbour, say from values to errors,
   // changes the text.
   const auto map = [&](const auto& m) {
      for (const auto& e : m)
      {
         out << e.first << "=";
         // The choice has to be made at compile time: an optional has no stream output, and a
         // plain number can't be dereferenced. The quotes keep an empty text ('') apart from a
         // null one (null).
         if constexpr (std::is_same_v<std::decay_t<decltype(e.second)>, std::optional<std::string>>)
            out << (e.second ? "'" + *e.second + "'" : "null");
         else
            out << e.second;
         out << " ";
      }
      out << "| ";
   };
   for (const tSimRootBus& r : s.roots)
   {
      out << "root " << int(r.bus) << " " << int(r.root) << " ";
      map(r.fails);
      out << "\n";
   }
   // Ids and parents are part of the text, so the bridges must come back with the same numbering
   // and nesting, not just in the same number.
   for (const tSimBridge& b : s.bridges)
   {
      out << "bridge " << b.id << " " << b.parent << " " << int(b.bus) << ":" << int(b.device) << "." << int(b.function)
          << " " << int(b.secondary) << "-" << int(b.subordinate) << " r" << int(b.root) << " nodes";
      // Without the cast a uint8_t goes to the stream as a raw character instead of a number.
      for (uint8_t n : b.nodes) out << " " << int(n);
      out << " ids " << b.ids[0] << "," << b.ids[1] << "," << b.ids[2] << "," << b.ids[3] << " ";
      map(b.attributes);
      map(b.errors);
      map(b.fails);
      out << "\n";
   }
   for (const tSimFinderItem& i : s.finderItems)
   {
      out << "item ";
      map(i.u32);
      map(i.texts);
      map(i.errors);
      out << "\n";
   }
   for (const tSimChassis& c : s.chassis)
   {
      // Slots and trigger bridges go in as counts. The loop below adds a line part per device in a
      // slot, so a slot without devices shows only in the slot count.
      out << "chassis " << c.number << " slots " << c.slots.size() << " triggers " << c.triggerBridges.size() << " ";
      map(c.u32);
      map(c.texts);
      map(c.fails);
      map(c.failingSlots);
      for (const tSimSlot& slot : c.slots)
         for (size_t d : slot.devices) out << "slot " << slot.number << " device " << d << " ";
      out << "\n";
   }
   for (const tSimDevice& d : s.devices)
   {
      out << "device " << d.chassis << "/" << d.slot << " ";
      map(d.u32);
      map(d.texts);
      map(d.u32Errors);
      map(d.textErrors);
      out << "\n";
   }
   // Optional numbers print -1 when absent, which keeps attribute 0 apart from no attribute.
   // Widening to int64_t comes first, so the largest 32-bit value prints as 4294967295 and not as
   // -1. An absent status prints 0, the same as a status of 0.
   for (const tSimFault& f : s.faults)
      out << "fault " << f.entry << " " << f.call << " " << f.load << " " << (f.attribute ? int64_t(*f.attribute) : -1)
          << " " << (f.status ? *f.status : 0) << " " << f.after << f.nullText << f.skipOut << " "
          << (f.count ? int64_t(*f.count) : -1) << " " << (f.text ? *f.text : "-") << " "
          << (f.value ? int64_t(*f.value) : -1) << "\n";
   for (const std::string& m : s.missing) out << "missing " << m << "\n";
   for (const auto& l : s.lacking)
      for (const std::string& e : l.second) out << "lacking " << l.first << " " << e << "\n";
   return out.str();
}

// Reads `text`, writes it, reads that back and writes again: the system the
// stand-ins serve is the same, and so are the two files' bytes.
void expectRoundTrip(const std::string& text, std::string* written = nullptr)
{
   // Each read gets a fresh system, so nothing left from an earlier read can hide a value the file
   // lost. The ASSERT macros leave only this function, which is why it returns void; after such a
   // failure `written` is untouched and the caller carries on.
   tSimSystem first, second, third;
   std::string error;
   ASSERT_TRUE(readSimSystem(text, first, error)) << error;
   const std::string once = writeSimSystem(first);
   ASSERT_TRUE(readSimSystem(once, second, error)) << error << "\n" << once;
   // The input's own bytes are not compared here, since a file in short forms may legitimately be
   // written differently. What must match is the system it yields.
   EXPECT_EQ(served(second), served(first)) << once;
   const std::string twice = writeSimSystem(second);
   // The writer's output must be a fixed point: reading and writing it again changes nothing.
   EXPECT_EQ(twice, once);
   ASSERT_TRUE(readSimSystem(twice, third, error)) << error;
   if (written) *written = once;
}

TEST(SimSystemFile, EverySampleWritesToAFileThatServesTheSameSystem)
{
   for (const char* sample : {"empty", "one-chassis", "two-chassis", "finder-items"})
   {
      // Names the sample in every failure below, including those raised inside expectRoundTrip.
      SCOPED_TRACE(sample);
      const std::string text = sampleText(sample);
      // An unreadable sample ends the whole test here, so the remaining samples are not tried.
      ASSERT_FALSE(text.empty()) << "set ZQ_SOURCE_DIR to the repository";
      expectRoundTrip(text);
   }
}

// The forms the capture writes, each read back, and the file as a capture
// writes it, byte for byte.
TEST(SimSystemFile, TheCapturesFormsWriteAsTheCaptureWritesThem)
{
   // The "json" delimiter is needed because the text itself contains a parenthesis followed by a
   // quote, in "(bridge 0x1001)", which would end a plain raw string. The text is compared byte
   // for byte below, so key order, indentation, the one-line arrays, hexadecimal against decimal
   // numbers and the final newline all have to be as the writer puts them.
   const std::string text = R"json({
  "pci": [
    {
      "bus": 0,
      "fails": {
        "ZqPciBrd_GetBusChildren": -313090
      },
      "root": 2,
      "bridges": [
        {
          "comment": "MR2/1C.0 (bridge 0x1001)",
          "device": 28,
          "function": 0,
          "secondary": 1,
          "link": "0x1F010",
          "port": 3,
          "width": 4,
          "ids": [ "0x8086", "0xA110", "0x0", "0x0" ],
          "errors": {
            "0x20000300": -313090
          },
          "fails": {
            "ZqPciBrd_GetBridgeAddress": -1,
            "ZqPciBrd_GetBridgeSlotPath": -2,
            "ZqPciBrd_OpenBridge": -3,
            "ZqPciBrd_GetBridgeIds": -4,
            "ZqPciBrd_GetBridgeChildren": -5
          }
        }
      ]
    },
    {
      "bus": 7
    }
  ],
  "chassis": [
    {
      "slots": 2,
      "model": {
        "text": "RÀ¯mote",
        "utf8": false
      },
      "fails": {
        "triggerBridges": -380790
      },
      "failingSlots": {
        "2": -380790
      },
      "devices": [
        {
          "slot": 1,
          "vendor": null,
          "u32": {
            "0x3000": 1,
            "0x3002": 0,
            "0x1000": 4,
            "0x4000": 5
          },
          "errors": {
            "u32": {
              "0x3001": -380790,
              "0x2008": -380790
            },
            "strings": {
              "0x1001": -380790
            }
          }
        },
        {
          "slot": 2,
          "model": "ZQ PXIe-4410",
          "address": [ 3, 0, 0 ],
          "comment": "found by its address: the slot's device list fails"
        }
      ]
    },
    {
      "number": 9,
      "fails": {
        "slots": -380790
      }
    }
  ],
  "finder": [
    {
      "comment": "an item the finder did not hand out",
      "kind": null
    },
    {
      "kind": 61440,
      "model": "ZQ PCIe-4410",
      "ports": [
        {
          "value": 3
        },
        {
          "label": null
        }
      ],
      "linkValue": 2,
      "u32": {
        "0xF000F010": 2
      },
      "errors": {
        "0x0": -55090,
        "0xF000F020": -55090,
        "0x1": -55090,
        "0xF000F830": -55090,
        "0xF000F051": -55090,
        "0x1F010": -55090
      }
    }
  ],
  "faults": [
    {
      "entry": "ZqPciBrd_FindParentBridgeForBus",
      "attribute": 5,
      "status": -313090
    },
    {
      "entry": "zqqpxi_getU32Attribute",
      "attribute": "0x2008",
      "status": -380790
    },
    {
      "entry": "nZQPXIFINDER100_openList",
      "count": 5000
    },
    {
      "entry": "nZQPXIFINDER100_getNthItem",
      "attribute": 0,
      "value": 0
    }
  ],
  "lacking": {
    "zqpcibrd.dll": [ "ZqPciBrd_GetAttributeU32" ],
    "zqkvxf.dll": [ "nZQPXIFINDER100_getControllerIDSELMap" ]
  }
}
)json";
   std::string written;
   expectRoundTrip(text, &written);
   // The round trip alone would accept any layout that the writer repeats; this pins the layout
   // itself.
   EXPECT_EQ(written, text);
}

// A file a person wrote: its short forms and defaults are served alike when
// written in the writer's forms (names, endpoints and addresses by name give
// way to numbers).
TEST(SimSystemFile, AHandWrittenFileWritesToOneThatServesTheSame)
{
   // These texts need only be readable, not in the writer's layout. They mix forms on purpose: ids
   // as numbers and as "0x5", a status as "-5", an attribute as 4097 (0x1001), and a value of
   // "0x100000000", one more than 32 bits can hold, which would come back as 0 if it were cut to
   // 32 bits.
   const struct
   {
      const char* what;
      const char* text;
   } cases[] = {
      {"names and endpoints", R"({"pci": [{"bridges": [{"name": "rp", "device": 28, "endpoints": [{"name": "nic", "device": 1}],
          "bridges": [{"name": "card", "device": 0, "attributes": {"0x20000100": 7}, "ids": [0, 0, 0, "0x5"]}]}]}],
          "chassis": [{"devices": [{"slot": 1, "address": "card", "strings": {"0x1002": "x"}}]}],
          "finder": [{"kind": 1, "address": "nic", "u32": {"0x9": 4}, "strings": {"0x7": "extra"}}]})"},
      {"values beyond the port list", R"({"finder": [{"kind": 61440, "ports": [{"value": 1}], "u32": {"0xF000F051": 9},
          "strings": {"0xF000F831": "beyond"}}]})"},
      {"a chassis's own values", R"({"chassis": [{"number": 3, "u32": {"0x5000": 3}, "strings": {"0x1002": "x"}}]})"},
      {"a port list longer than its space",
       R"({"finder": [{"kind": 61440, "ports": [{"value": 1}], "u32": {"0xF000F040": 4000}}]})"},
      {"every fault field", R"({"faults": [{"entry": "zqqpxi_close", "call": 2, "load": 1, "status": "-5", "after": true},
          {"entry": "zqqpxi_getStringAttribute", "attribute": 4097, "nullText": true, "skipOut": true, "text": "t"},
          {"entry": "ZqPciBrd_GetRootBuses", "value": "0x100000000"}]})"},
      {"missing libraries", R"({"missing": ["zqqpxi.dll", "zqkvxf.dll"], "pci": []})"},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.what);
      expectRoundTrip(c.text);
   }
}

// A library that loads serves its part, an empty one too, and the file says
// so; one that is missing or lacks entry points, or a PCI driver whose session
// always fails, serves none.
TEST(SimSystemFile, EachLibrarysPartIsWrittenWhenItServesOne)
{
   // The cases come in contrasting pairs. A session fault without a call number drops the PCI
   // part, while the same fault limited to call 1, or one with "after" set, keeps it. A missing
   // PCI driver drops the part too, unless the system has a tree to write, as in the last case.
   const struct
   {
      const char* what;
      const char* text;
      // Whether the written object must have the key of that name; false demands that it is
      // absent.
      bool pci, chassis, finder;
   } cases[] = {
      {"nothing", "{}", true, true, true},
      {"a missing PCI driver", R"({"missing": ["zqpcibrd.dll"]})", false, true, true},
      {"a query library without an entry point", R"({"lacking": {"zqqpxi.dll": ["zqqpxi_close"]}})", true, false, true},
      {"a missing finder", R"({"missing": ["zqkvxf.dll"]})", true, true, false},
      {"a session that always fails", R"({"faults": [{"entry": "ZqPciBrd_OpenSession", "status": -1}]})", false, true,
       true},
      {"a session that fails once", R"({"faults": [{"entry": "ZqPciBrd_OpenSession", "call": 1, "status": -1}]})", true,
       true, true},
      {"a session that fails after its work", R"({"faults": [{"entry": "ZqPciBrd_OpenSession", "status": -1, "after": true}]})",
       true, true, true},
      {"a missing PCI driver with a tree", R"({"missing": ["zqpcibrd.dll"], "pci": [{"bus": 0}]})", true, true, true},
   };
   for (const auto& c : cases)
   {
      SCOPED_TRACE(c.what);
      tSimSystem system;
      std::string error;
      ASSERT_TRUE(readSimSystem(c.text, system, error)) << error;
      const auto written = simSystemJson(system);
      EXPECT_EQ(written.contains("pci"), c.pci);
      EXPECT_EQ(written.contains("chassis"), c.chassis);
      EXPECT_EQ(written.contains("finder"), c.finder);
      // Leaving a part out must not change what is served: the file without the key has to read
      // back to the same system.
      expectRoundTrip(c.text);
   }
}

// Texts are written under the programs' one text rule and read back byte for
// byte, whatever their bytes.
TEST(SimSystemFile, TextsOfAnyBytesReadBackByteForByte)
{
   // As UTF-8, the first three are malformed: a lead byte without its continuation, an overlong
   // form (C0 AF) and an encoded surrogate (ED A0 80). The fourth holds a valid dash, and the last
   // is empty. A hex escape takes in every hex digit after it, so a new text needs a different
   // character, or a split literal, behind each escape.
   const std::string texts[] = {"Z\xe9quora", "R\xc0\xafmote", "R\xed\xa0\x80mote", "ZQ \xe2\x80\x94 4410", ""};
   tSimSystem system;
   tSimChassis chassis;
   tSimFinderItem item;
   item.u32[0] = 1;
   // The five texts take ids 0x1000 to 0x1004 in the chassis and 0x100 to 0x104 in the item, which
   // leaves 0x200 free for the null text.
   for (uint32_t i = 0; i < std::size(texts); ++i)
   {
      chassis.texts[0x1000 + i] = texts[i];
      item.texts[0x100 + i] = texts[i];
   }
   // A null text is a state of its own, distinct from the empty text stored at 0x104.
   item.texts[0x200] = std::nullopt;
   system.chassis.push_back(chassis);
   system.finderItems.push_back(item);
   tSimSystem read;
   std::string error;
   const std::string written = writeSimSystem(system);
   ASSERT_TRUE(readSimSystem(written, read, error)) << error << "\n" << written;
   // The sizes are asserted, not merely expected, because the loop below indexes element 0 of both
   // lists.
   ASSERT_EQ(read.chassis.size(), 1u);
   ASSERT_EQ(read.finderItems.size(), 1u);
   for (uint32_t i = 0; i < std::size(texts); ++i)
   {
      EXPECT_EQ(read.chassis[0].texts[0x1000 + i], texts[i]) << i;
      EXPECT_EQ(read.finderItems[0].texts[0x100 + i], texts[i]) << i;
   }
   // at() throws when the key is absent, so this asks for an entry that is present and null, not
   // for one that was dropped.
   EXPECT_EQ(read.finderItems[0].texts.at(0x200), std::nullopt);
   EXPECT_EQ(writeSimSystem(read), written);
}

}  // namespace
