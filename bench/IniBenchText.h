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

// ---------------------------------------------------------------------------
// A corpus of shapes: texts as an integrator's folder can hold them, each of
// about `bytes`, for benchmarks that compare readers on every shape and for
// checks that a reader stays linear whatever the shape.

#include <vector>

namespace zqbench {

struct tShape {
  const char* name;
  const char* what;
  bool longLines;  // lines beyond 200 bytes (readers with a line limit cannot read it)
  bool manyFiles;  // description-sized files read one after another (see makeFiles)
  std::string (*make)(size_t bytes);
};

namespace shapes {

inline std::string comments(size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  char line[160];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    if (n % 40 == 0) {
      std::snprintf(line, sizeof line, "[Section %u]\r\n", n / 40);
      out += line;
    }
    out += "; This line explains the entry below it to whoever edits the file by hand.\r\n";
    out += ";   It spans two comment lines, indented, as hand-written notes often do.\r\n";
    out += "\r\n";
    std::snprintf(line, sizeof line, "Key%u = %u\r\n", n % 40, n);
    out += line;
  }
  return out;
}

// Sections of `perSection` keys "<key>N" whose values are `length` bytes of
// `fill`, each with one byte changed from the value before (in quotes when
// `quoted`).
inline std::string valueLines(size_t bytes, const char* section, const char* key,
                              uint32_t perSection, size_t length, char fill, bool quoted) {
  std::string out;
  out.reserve(bytes + 2 * length + 256);
  std::string value(length, fill);
  char line[64];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    if (n % perSection == 0) {
      std::snprintf(line, sizeof line, "[%s %u]\r\n", section, n / perSection);
      out += line;
    }
    std::snprintf(line, sizeof line, "%s%u = %s", key, n % perSection, quoted ? "\"" : "");
    out += line;
    value[n % length] = static_cast<char>('a' + n % 26);
    out += value;
    out += quoted ? "\"\r\n" : "\r\n";
  }
  return out;
}

inline std::string longValues(size_t bytes) {  // lines of about 180 bytes
  return valueLines(bytes, "Values", "Value", 20, 160, 'v', true);
}

inline std::string hugeValues(size_t bytes) {  // 4 KB a value
  return valueLines(bytes, "Blobs", "Blob", 8, 4096, 'w', false);
}

inline std::string continued(size_t bytes) {  // values of 12 pieces, as the writer splits them
  std::string out;
  out.reserve(bytes + 1024);
  char line[160];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    if (n % 10 == 0) {
      std::snprintf(line, sizeof line, "[Maps %u]\r\n", n / 10);
      out += line;
    }
    for (uint32_t piece = 1; piece <= 12; ++piece) {
      std::snprintf(line, sizeof line,
                    "TraversalMap%u Line%04u = \"0:%u:0-1:0:0,0:%u:0-2:0:0,0:%u:0-3:0:0,\"\r\n",
                    n % 10, piece, piece, n % 32, piece);
      out += line;
    }
  }
  return out;
}

inline std::string hugeSection(size_t bytes) {
  std::string out = "[Everything]\r\n";
  out.reserve(bytes + 256);
  char line[64];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "Key%07u = %u\r\n", n, n * 7);
    out += line;
  }
  return out;
}

inline std::string tinySections(size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  char line[64];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "[S%06u]\r\nk=%u\r\n", n, n % 10);
    out += line;
  }
  return out;
}

inline std::string distinctKeys(size_t bytes) {  // every section its own names
  std::string out;
  out.reserve(bytes + 256);
  char line[64];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    if (n % 50 == 0) {
      std::snprintf(line, sizeof line, "[Part %u]\r\n", n / 50);
      out += line;
    }
    std::snprintf(line, sizeof line, "P%uK%u = %u\r\n", n / 50, n % 50, n);
    out += line;
  }
  return out;
}

inline std::string oneKeyRepeated(size_t bytes) {
  std::string out = "[Settings]\r\n";
  out.reserve(bytes + 256);
  char line[64];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "Value = %u\r\n", n);
    out += line;
  }
  return out;
}

inline std::string sectionsRepeated(size_t bytes) {  // 1,000 names in turn, the same keys
  std::string out;
  out.reserve(bytes + 256);
  char line[64];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "[Module %u]\r\nSlot = %u\r\n", n % 1000, n);
    out += line;
  }
  return out;
}

inline std::string reentered(size_t bytes) {  // two sections in turn, one new key each time
  std::string out;
  out.reserve(bytes + 256);
  char line[64];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "[%c]\r\nk%u=1\r\n", n % 2 ? 'B' : 'A', n / 2);
    out += line;
  }
  return out;
}

inline std::string reenteredMany(size_t bytes) {  // 1,000 sections in turn, a new key each time
  std::string out;
  out.reserve(bytes + 256);
  char line[64];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "[Module %u]\r\nk%u=1\r\n", n % 1000, n / 1000);
    out += line;
  }
  return out;
}

inline std::string reenteredLarge(size_t bytes) {  // a section of 20,000 keys, re-entered
  std::string out = "[Large]\r\n";
  out.reserve(bytes + 256);
  char line[64];
  uint32_t n = 0;
  for (; n < 20000 && out.size() < bytes / 2; ++n) {
    std::snprintf(line, sizeof line, "k%u=1\r\n", n);
    out += line;
  }
  while (out.size() < bytes) {
    std::snprintf(line, sizeof line, "[Other]\r\nx=1\r\n[Large]\r\nk%u=1\r\n", n++);
    out += line;
  }
  return out;
}

// Names that differ only in bytes that differ by 0x20 and are no letters
// ("@" and "`", "\\" and "|", "^" and "~", "[" and "{"): equal
// for a hash that drops that bit of every byte without regard to case.
inline std::string collidingName(uint32_t n, uint32_t length) {
  static const char pairs[][2] = {{'@', '`'}, {'\\', '|'}, {'^', '~'}, {'{', '['}};
  std::string name;
  for (uint32_t i = 0; i < length; ++i) name += pairs[i % 4][(n >> i) & 1];
  return name;
}

inline std::string collidingKeys(size_t bytes) {
  std::string out = "[Colliding]\r\n";
  out.reserve(bytes + 256);
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    out += collidingName(n, 20);
    out += "=1\r\n";
  }
  return out;
}

inline std::string collidingSections(size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    out += "[" + collidingName(n, 20) + "]\r\nk=1\r\n";
  }
  return out;
}

// Names of 18 pairs of 8-byte words, the name's bit k choosing between two
// forms of pair k: the forms differ in the top bit of the first word and in
// the top bit and bit 32 of the second. A hash whose mixing step multiplies
// by an odd constant and shifts right by 31 carries a difference in the top
// bit through as exactly that difference, which the second word cancels,
// whatever its seed: every such name takes one hash (and no letter is
// changed, so both name rules see them alike). 2^18 names of 144 bytes.
inline std::string sameHashName(uint32_t n) {
  std::string name;
  for (uint32_t k = 0; k < 18; ++k) {
    const bool other = (n >> k) & 1;
    char pair[17];
    std::snprintf(pair, sizeof pair, "Map%02uKe_Node0%02u.", k, k);
    if (other) {
      pair[7] = static_cast<char>(pair[7] ^ 0x80);  // "_", "0" and "." are no letters
      pair[12] = static_cast<char>(pair[12] ^ 0x01);
      pair[15] = static_cast<char>(pair[15] ^ 0x80);
    }
    name.append(pair, 16);
  }
  return name;
}

inline std::string sameHashKeys(size_t bytes) {
  std::string out = "[Colliding]\r\n";
  out.reserve(bytes + 256);
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    out += sameHashName(n);
    out += "=1\r\n";
  }
  return out;
}

inline std::string sameHashSections(size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  for (uint32_t n = 0; out.size() < bytes; ++n) out += "[" + sameHashName(n) + "]\r\nk=1\r\n";
  return out;
}

// 50,000 sections re-entered in turn, a new key each time: every section
// grows past the size that gets a key index.
inline std::string reenteredLots(size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  char line[64];
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    std::snprintf(line, sizeof line, "[Module %u]\r\nk%u=1\r\n", n % 50000, n / 50000);
    out += line;
  }
  return out;
}

// Headers alone, of distinct names of 1 to 4 characters (the numbers in base
// 59, no letter in two cases), LF line ends: the shortest lines that each
// make a section.
inline std::string shortHeaders(size_t bytes) {
  std::string out;
  out.reserve(bytes + 256);
  static const char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_-.!#$%&()*+,/<>?@^{|}~";
  const uint32_t base = sizeof kDigits - 1;
  for (uint32_t n = 0; out.size() < bytes; ++n) {
    char name[8];
    uint32_t length = 0;
    uint32_t v = n;
    do {
      name[length++] = kDigits[v % base];
      v /= base;
    } while (v);
    out += '[';
    out.append(name, length);
    out += "]\n";
  }
  return out;
}

}  // namespace shapes

// Description-sized files (about 4 KB each) that add up to about `bytes`.
inline std::vector<std::string> makeFiles(size_t bytes) {
  std::vector<std::string> files;
  size_t total = 0;
  for (uint32_t n = 0; total < bytes; ++n) {
    files.push_back(makeDescription(n));
    total += files.back().size();
  }
  return files;
}

inline std::string descriptionFiles(size_t bytes) {  // all of them as one text
  std::string out;
  for (const std::string& file : makeFiles(bytes)) out += file;
  return out;
}

inline const std::vector<tShape>& corpus() {
  static const std::vector<tShape> all = {
      {"descriptions", "description-sized files read one after another", false, true,
       descriptionFiles},
      {"comments", "mostly comment lines", false, false, shapes::comments},
      {"long-values", "values of 160 bytes", false, false, shapes::longValues},
      {"huge-values", "values of 4 KB", true, false, shapes::hugeValues},
      {"continued", "values continued over 12 lines", false, false, shapes::continued},
      {"huge-section", "one section of distinct keys", false, false, shapes::hugeSection},
      {"tiny-sections", "sections of one key", false, false, shapes::tinySections},
      {"distinct-keys", "every section its own key names", false, false, shapes::distinctKeys},
      {"one-key", "one key repeated", false, false, shapes::oneKeyRepeated},
      {"sections-repeated", "1,000 section names repeated in turn", false, false,
       shapes::sectionsRepeated},
      {"re-entered", "two sections in turn, a new key each time", false, false, shapes::reentered},
      {"re-entered-many", "1,000 sections in turn, a new key each time", false, false,
       shapes::reenteredMany},
      {"re-entered-large", "a section of 20,000 keys re-entered", false, false,
       shapes::reenteredLarge},
      {"colliding-keys", "keys equal to a hash that drops 0x20", false, false,
       shapes::collidingKeys},
      {"colliding-sections", "section names equal to a hash that drops 0x20", false, false,
       shapes::collidingSections},
      {"same-hash-keys", "keys of one hash under any seed of the mix at 03f55bb", false, false,
       shapes::sameHashKeys},
      {"same-hash-sections", "section names of one hash under any seed of that mix", false,
       false, shapes::sameHashSections},
      {"re-entered-50k", "50,000 sections in turn, a new key each time", false, false,
       shapes::reenteredLots},
      {"short-headers", "headers alone, names of 1 to 4 characters", false, false,
       shapes::shortHeaders},
  };
  return all;
}

}  // namespace zqbench
