// Benchmark: random lookups of values by section and key, on a corpus of INI
// shapes, through our engine (the document's iniGetString, and under Wine the
// INI file object cIniFile), beside a plain hash map of the same names folded
// by the same case rule (ASCII letters compare without regard to case), and
// beside a reader of another kind: natively libinih's INIReader, under Wine
// GetPrivateProfileStringA (which reads the file again on every call). No goal:
// the table shows where the engine stands. Every lookup asks for a name that
// exists, in other letter case one time in three; one in eight asks for a key
// that does not.
//
//   bench_ini_lookups [lookups=200000]
//
// Natively: build/native/bin/bench_ini_lookups; under Wine:
// bench/run.sh bench_ini_lookups.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "bench/BenchClock.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"

#ifdef _WIN32
#include <windows.h>

#include "pxidrivertools/inifile/cIniFile.h"
#include "zqerr/tStatusRecord.h"
#else
#include <INIReader.h>
#endif

using namespace nZqPxiDriverTools_1_0;
using zqbench::now;

namespace {

struct tShape
{
   const char* name;
   std::string text;
   std::vector<std::pair<std::string, std::string>> names;  // (section, key) of every entry
};

void addEntry(tShape& shape, const std::string& section, const std::string& key, const std::string& value)
{
   shape.text += key + " = " + value + "\r\n";
   shape.names.emplace_back(section, key);
}

std::string section(tShape& shape, const std::string& name)
{
   shape.text += "\r\n[" + name + "]\r\n";
   return name;
}

// A link module description as the database reads it (about 400 bytes).
tShape description()
{
   tShape shape{"description (0.4 KB)", "; Chassis link module for the system slot of a PXIe chassis.\r\n", {}};
   std::string s = section(shape, "ModuleId");
   addEntry(shape, s, "Vendor", "Zequora");
   addEntry(shape, s, "Model", "ZQ PXIe-4410");
   addEntry(shape, s, "OrderablePartNumber", "784410-01");
   s = section(shape, "ModuleParams");
   addEntry(shape, s, "ModuleStyle", "Remote");
   addEntry(shape, s, "Integrated", "No");
   addEntry(shape, s, "PossibleLinkTypes", "KVX-x4");
   addEntry(shape, s, "DownstreamPorts", "1,2");
   addEntry(shape, s, "Labels", "1,2,3");
   addEntry(shape, s, "LinkWidthPerLabel", "4");
   s = section(shape, "UpstreamPort");
   addEntry(shape, s, "TraversalMap", "d0f0,-");
   s = section(shape, "DownstreamPort1");
   addEntry(shape, s, "TraversalMap", "d0f0");
   s = section(shape, "DownstreamPort2");
   addEntry(shape, s, "TraversalMap", "d1f0");
   return shape;
}

// A description grown to 16 KB with sections of timing values and comments.
tShape largeDescription()
{
   tShape shape = description();
   shape.name = "description (16 KB)";
   for (int s = 0; shape.text.size() < 16 * 1024; ++s)
   {
      shape.text += "; revision notes " + std::to_string(s) + ": the timing tables below apply to firmware 3.x\r\n";
      const std::string name = section(shape, "Timing" + std::to_string(s));
      addEntry(shape, name, "SettleTime", std::to_string(100 + s));
      addEntry(shape, name, "Description",
               "\"Lane timing of the upstream port, measured at 25 C with the reference cable of 3 m\"");
      for (int k = 0; k < 6; ++k)
         addEntry(shape, name, "Lane" + std::to_string(k) + "Skew", std::to_string((s * 3 + k) % 40));
   }
   return shape;
}

// 40 sections of 8 keys with values of about 220 bytes (75 KB).
tShape longValues()
{
   tShape shape{"40 sections x 8 keys, 220-byte values (75 KB)", "", {}};
   for (int s = 0; s < 40; ++s)
   {
      const std::string name = section(shape, "Section " + std::to_string(s));
      for (int k = 0; k < 8; ++k)
      {
         std::string value;
         for (int i = 0; i < 26; ++i)
            value += "value" + std::to_string((s * 8 + k + i) % 10000) + ",";
         addEntry(shape, name, "Key" + std::to_string(k), value);
      }
   }
   return shape;
}

// One section of 20,000 short keys, and 2,000 sections of one key each.
tShape manyKeys()
{
   tShape shape{"1 section x 20,000 keys + 2,000 sections x 1 key (0.5 MB)", "", {}};
   const std::string big = section(shape, "Devices");
   for (int k = 0; k < 20000; ++k)
      addEntry(shape, big, "Device" + std::to_string(k), std::to_string(k * 7));
   for (int s = 0; s < 2000; ++s)
      addEntry(shape, section(shape, "Slot" + std::to_string(s)), "Model", "ZQ PXIe-" + std::to_string(1000 + s));
   return shape;
}

std::string otherCase(std::string text)
{
   for (char& c : text)
      if (c >= 'a' && c <= 'z')
         c = static_cast<char>(c - 'a' + 'A');
      else if (c >= 'A' && c <= 'Z')
         c = static_cast<char>(c - 'A' + 'a');
   return text;
}

// The lookups in random order: names in other case one time in three, a missing key one in eight.
std::vector<std::pair<std::string, std::string>> questions(const tShape& shape, size_t count)
{
   std::mt19937 random(42);
   std::vector<std::pair<std::string, std::string>> asked;
   asked.reserve(count);
   for (size_t i = 0; i < count; ++i)
   {
      std::pair<std::string, std::string> q = shape.names[random() % shape.names.size()];
      if (random() % 8 == 0)
         q.second += "Missing";
      if (random() % 3 == 0)
         q = {otherCase(q.first), otherCase(q.second)};
      asked.push_back(std::move(q));
   }
   return asked;
}

std::string folded(const std::string& section, const std::string& key)
{
   std::string text = section + '\0' + key;
   for (char& c : text)
      if (c >= 'a' && c <= 'z')
         c = static_cast<char>(c - 'a' + 'A');
   return text;
}

// Runs `lookup` over the questions (at most `limit` of them) and gives the
// time per lookup in ns; `found` counts the hits, which every engine must agree on.
template <class F>
double perLookup(const std::vector<std::pair<std::string, std::string>>& asked, size_t limit, size_t& found,
                 F lookup)
{
   const size_t n = asked.size() < limit ? asked.size() : limit;
   found = 0;
   const double t0 = now();
   for (size_t i = 0; i < n; ++i)
      found += lookup(asked[i].first, asked[i].second) ? 1 : 0;
   return (now() - t0) / static_cast<double>(n) * 1e9;
}

}  // namespace

int main(int argc, char** argv)
{
   const size_t lookups = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200000;
   std::vector<tShape> shapes{description(), largeDescription(), longValues(), manyKeys()};
#ifdef _WIN32
   const char* other = "GetPrivateProfileStringA";
   char folder[MAX_PATH];
   GetTempPathA(MAX_PATH, folder);
   const std::string path = std::string(folder) + "zqbench-lookups-" + std::to_string(GetCurrentProcessId()) + ".ini";
#else
   const char* other = "INIReader";
#endif
   std::printf("random lookups, ns per lookup (%zu lookups; below each shape the hits, which must agree)\n", lookups);
   std::printf("%-58s %12s %12s %12s %16s\n", "shape", "iniGetString", "hash map",
#ifdef _WIN32
               "cIniFile",
#else
               "",
#endif
               other);
   int disagreements = 0;
   for (const tShape& shape : shapes)
   {
      const std::vector<std::pair<std::string, std::string>> asked = questions(shape, lookups);

      tIniDocument* document = iniCreate();
      iniParseText(document, shape.text.data(), shape.text.size());
      size_t oursFound = 0;
      const double ours = perLookup(asked, lookups, oursFound, [&](const std::string& s, const std::string& k) {
         const char* value = nullptr;
         return iniGetString(document, s.c_str(), k.c_str(), &value) == 1;
      });
      iniFree(document);

      std::unordered_map<std::string, std::string> map;
      for (const auto& name : shape.names)
         map.emplace(folded(name.first, name.second), "value");
      size_t mapFound = 0;
      const double hashed = perLookup(asked, lookups, mapFound, [&](const std::string& s, const std::string& k) {
         return map.find(folded(s, k)) != map.end();
      });

      size_t objectFound = mapFound, otherFound = 0;
      double theirs = 0;
#ifdef _WIN32
      double object = 0;
      FILE* file = std::fopen(path.c_str(), "wb");
      std::fwrite(shape.text.data(), 1, shape.text.size(), file);
      std::fclose(file);
      cIniFile ini;
      tStatusRecord status;
      ini.open(path.c_str(), kIniOpenReadOnly, status);
      std::string value;
      object = perLookup(asked, lookups, objectFound, [&](const std::string& s, const std::string& k) {
         tStatusRecord one;
         ini.getString(s.c_str(), k.c_str(), value, one);
         return !one.isFatal();
      });
      char buffer[1024];
      // it reads the file on every call: fewer of them
      theirs = perLookup(asked, lookups / 100 + 1, otherFound, [&](const std::string& s, const std::string& k) {
         return GetPrivateProfileStringA(s.c_str(), k.c_str(), "\x01", buffer, sizeof buffer, path.c_str()) != 1 ||
                buffer[0] != '\x01';
      });
      const size_t otherExpected = [&] {
         size_t hits = 0;
         for (size_t i = 0; i < lookups / 100 + 1 && i < asked.size(); ++i)
            hits += map.count(folded(asked[i].first, asked[i].second));
         return hits;
      }();
      DeleteFileA(path.c_str());
#else
      const INIReader reader(shape.text.data(), shape.text.size());
      theirs = perLookup(asked, lookups, otherFound, [&](const std::string& s, const std::string& k) {
         return reader.HasValue(s, k);
      });
      const size_t otherExpected = mapFound;
#endif
      const bool agree = oursFound == mapFound && objectFound == mapFound && otherFound == otherExpected;
      disagreements += agree ? 0 : 1;
#ifdef _WIN32
      std::printf("%-58s %12.1f %12.1f %12.1f %16.1f%s\n", shape.name, ours, hashed, object, theirs,
                  agree ? "" : "  (hits differ)");
#else
      std::printf("%-58s %12.1f %12.1f %12s %16.1f%s\n", shape.name, ours, hashed, "", theirs,
                  agree ? "" : "  (hits differ)");
#endif
      std::printf("%-58s %12zu %12zu %12zu %16zu\n", "  hits", oursFound, mapFound, objectFound, otherFound);
   }
   return disagreements ? 1 : 0;
}
