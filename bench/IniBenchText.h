// Generated INI texts for the benchmarks: many sections of description-like
// entries, with comments, quoted values and values continued over several
// "key LineNNNN" lines, as the engine writes long values.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace zqbench {

// One section of about 1 KB.
inline void appendSection(std::string& out, uint32_t n) {
  char line[256];
  std::snprintf(line, sizeof line, "; module %u\r\n[Module %u]\r\n", n, n);
  out += line;
  std::snprintf(line, sizeof line, "ModelName = \"PXIe-%04u Remote Controller\"\r\n", n % 10000);
  out += line;
  std::snprintf(line, sizeof line, "VendorId = 0x%04X\r\nDeviceId = %u\r\nSlots = %u\r\n",
                0x1000 + n % 4096, 7000 + n % 997, 4 + n % 15);
  out += line;
  std::snprintf(line, sizeof line, "Description = \"Link module %u, x4 upstream, two ports\"\r\n", n);
  out += line;
  out += "PortCount=2\r\nPort0 = \"downstream\"\r\nPort1 = \"upstream\"\r\n";
  std::snprintf(line, sizeof line,
                "TraversalMap Line0001 = \"0:0:0-1:0:0,0:0:0-2:0:0,0:0:0-3:0:0,0:0:0-4:%u:0,\"\r\n",
                n % 32);
  out += line;
  out += "TraversalMap Line0002 = \"0:1:0-1:0:0,0:1:0-2:0:0,0:1:0-3:0:0,0:1:0-4:0:0,\"\r\n";
  out += "TraversalMap Line0003 = \"0:2:0-1:0:0,0:2:0-2:0:0\"\r\n";
  std::snprintf(line, sizeof line,
                "Notes Line0001 = Firmware revision %u.%u supports the extended link training\r\n"
                "Notes Line0002 = and reports the lane width of both ports after reset.\r\n",
                n % 9, n % 17);
  out += line;
  out += "  LaneWidth  =  4  \r\nGeneration=3\r\nHotPlug = \"no\"\r\n\r\n";
}

// At least `bytes` of text.
inline std::string makeLargeText(size_t bytes) {
  std::string out;
  out.reserve(bytes + 4096);
  for (uint32_t n = 0; out.size() < bytes; ++n) appendSection(out, n);
  return out;
}

// A description-sized file (a few KB, a handful of sections).
inline std::string makeDescription(uint32_t n) {
  std::string out = "[General]\r\nName = \"Description " + std::to_string(n) + "\"\r\nVersion = 3\r\n\r\n";
  for (uint32_t s = 0; s < 3; ++s) appendSection(out, n * 3 + s);
  return out;
}

}  // namespace zqbench
