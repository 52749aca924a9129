// Native benchmark: reads a corpus of shapes of INI text (bench/IniBenchText.h)
// with our engine and with the readers a user would pick instead, and prints,
// per shape and reader, the time of a first parse in a fresh process and of a
// parse in the steady state (freed memory kept by the process, as a
// long-running host's heap does), each with the time to free the result, and
// the heap the result holds per entry. Rounds alternate fresh and steady runs
// of every shape and reader; figures are medians with their spread (min-max).
//
// Peers: libinih with a handler that keeps nothing (a scan, not a document),
// libinih with a handler that builds a map document (section -> key ->
// value), libinih's INIReader, and Boost.PropertyTree's INI parser. libinih
// stops at lines of 200 bytes, so its readers are left out of shapes with
// longer lines; Boost.PropertyTree refuses repeated sections and keys.
//
// Ours is timed with its whole job: after the parse, the first lookup of
// every section and of a key in it (which builds the indexes later lookups
// use), inside the clock.
//
//   bench_ini_parse [kilobytes=2048] [rounds=5] [shape...]
//   bench_ini_parse --one SHAPE READER KILOBYTES   (one fresh parse; internal)
//   bench_ini_parse --write SHAPE KILOBYTES FILE   (one shape's text, to try it
//                                                   through the plug-in)
//   bench_ini_parse --scale [kilobytes=1024] [steps=4] [shape...] (ours alone
//       on every shape, or those named, at 1, 2, 4, ... times the size: the
//       best time of 5 parses and the bytes the document holds, each against
//       the size before)
#include "bench/IniBenchText.h"
#include "pxidrivertools/inifile/tIniDocument.h"
#include "pxidrivertools/inifile/tIniReader.h"

#include <INIReader.h>
#include <ini.h>

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace nZqPxiDriverTools_1_0;

namespace {

double now() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

size_t heapInUse() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// One reader: parse() reads every text of a shape and keeps what it makes
// until release().
class tReader {
 public:
  virtual ~tReader() = default;
  virtual const char* name() const = 0;
  virtual bool lineLimit() const { return true; }  // stops at 200-byte lines
  virtual bool parse(const std::vector<std::string>& texts) = 0;
  virtual void release() = 0;
};

class tOurs : public tReader {
 public:
  const char* name() const override { return "ours"; }
  bool lineLimit() const override { return false; }
  bool parse(const std::vector<std::string>& texts) override {
    for (const std::string& text : texts) {
      tIniDocument* document = iniCreate();
      if (!document) return false;
      documents_.push_back(document);
      if (iniParseText(document, text.data(), text.size()) != 0) return false;
      // The whole job inside the clock, as the peers' maps are complete:
      // the first lookup of every section (and of a key in it) builds the
      // indexes that later lookups use.
      for (tIniSection* section : document->sections) {
        if (iniFindSection(document, section->name) == nullptr) return false;
        if (section->entries.size() &&
            !iniFindKey(section, document->caseSensitive, section->entries[0]->key))
          return false;
      }
    }
    return true;
  }
  void release() override {
    for (tIniDocument* document : documents_) iniFree(document);
    documents_.clear();
  }
  size_t entries() const {
    size_t n = 0;
    for (const tIniDocument* d : documents_)
      for (const tIniSection* s : d->sections) n += s->entries.size();
    return n;
  }

 private:
  std::vector<tIniDocument*> documents_;
};

class tInihScan : public tReader {
 public:
  const char* name() const override { return "inih scan"; }
  bool parse(const std::vector<std::string>& texts) override {
    for (const std::string& text : texts) ini_parse_string(text.c_str(), count, &calls_);
    return true;
  }
  void release() override { calls_ = 0; }

 private:
  static int count(void* user, const char*, const char*, const char*) {
    ++*static_cast<long*>(user);
    return 1;
  }
  long calls_ = 0;
};

class tInihMap : public tReader {
 public:
  typedef std::map<std::string, std::map<std::string, std::string>> tMap;
  const char* name() const override { return "inih map"; }
  bool parse(const std::vector<std::string>& texts) override {
    for (const std::string& text : texts) {
      maps_.emplace_back(new tMap);
      ini_parse_string(text.c_str(), keep, maps_.back().get());
    }
    return true;
  }
  void release() override { maps_.clear(); }

 private:
  static int keep(void* user, const char* section, const char* key, const char* value) {
    (*static_cast<tMap*>(user))[section][key] = value;
    return 1;
  }
  std::vector<std::unique_ptr<tMap>> maps_;
};

class tIniReaderPeer : public tReader {
 public:
  const char* name() const override { return "INIReader"; }
  bool parse(const std::vector<std::string>& texts) override {
    for (const std::string& text : texts) readers_.emplace_back(new INIReader(text.data(), text.size()));
    return true;
  }
  void release() override { readers_.clear(); }

 private:
  std::vector<std::unique_ptr<INIReader>> readers_;
};

class tPropertyTree : public tReader {
 public:
  const char* name() const override { return "Boost ptree"; }
  bool lineLimit() const override { return false; }
  bool parse(const std::vector<std::string>& texts) override {
    // The streams are made before the clock starts (see measure).
    try {
      for (std::istringstream& stream : streams_) {
        trees_.emplace_back();
        boost::property_tree::ini_parser::read_ini(stream, trees_.back());
      }
    } catch (const boost::property_tree::ptree_error&) {
      return false;  // a repeated section or key
    }
    (void)texts;
    return true;
  }
  void prepare(const std::vector<std::string>& texts) {
    streams_.clear();
    for (const std::string& text : texts) streams_.emplace_back(text);
  }
  void release() override {
    trees_.clear();
    streams_.clear();
  }

 private:
  std::vector<std::istringstream> streams_;
  std::vector<boost::property_tree::ptree> trees_;
};

std::vector<std::unique_ptr<tReader>> makeReaders() {
  std::vector<std::unique_ptr<tReader>> readers;
  readers.emplace_back(new tOurs);
  readers.emplace_back(new tInihScan);
  readers.emplace_back(new tInihMap);
  readers.emplace_back(new tIniReaderPeer);
  readers.emplace_back(new tPropertyTree);
  return readers;
}

std::vector<std::string> textsOf(const zqbench::tShape& shape, size_t bytes) {
  if (shape.manyFiles) return zqbench::makeFiles(bytes);
  return {shape.make(bytes)};
}

// Lines of the form key = value (the unit of "per entry": a repeated key or a
// continued value's piece counts each time it is written).
size_t entryLines(const std::vector<std::string>& texts) {
  size_t n = 0;
  for (const std::string& text : texts) {
    size_t at = 0;
    while (at < text.size()) {
      size_t end = text.find_first_of("\r\n", at);
      if (end == std::string::npos) end = text.size();
      size_t p = at;
      while (p < end && (text[p] == ' ' || text[p] == '\t')) ++p;
      if (p < end && text[p] != ';' && text[p] != '[' && text.find('=', p) < end) ++n;
      at = end + 1;
    }
  }
  return n;
}

struct tFigure {
  bool ok = false;
  double parse = 0;
  double free = 0;
  size_t held = 0;
};

tFigure measure(tReader& reader, const std::vector<std::string>& texts) {
  if (tPropertyTree* tree = dynamic_cast<tPropertyTree*>(&reader)) tree->prepare(texts);
  tFigure figure;
  const size_t before = heapInUse();
  const double t0 = now();
  figure.ok = reader.parse(texts);
  const double t1 = now();
  const size_t after = heapInUse();
  reader.release();
  figure.free = now() - t1;
  figure.parse = t1 - t0;
  figure.held = after > before ? after - before : 0;
  return figure;
}

// One parse in this fresh process, printed for the parent.
int runOne(int shapeIndex, int readerIndex, size_t kilobytes) {
  const zqbench::tShape& shape = zqbench::corpus()[static_cast<size_t>(shapeIndex)];
  const std::vector<std::string> texts = textsOf(shape, kilobytes * 1024);
  auto readers = makeReaders();
  const tFigure f = measure(*readers[static_cast<size_t>(readerIndex)], texts);
  std::printf("%d %.9f %.9f %zu\n", f.ok ? 1 : 0, f.parse, f.free, f.held);
  return 0;
}

tFigure runFresh(const char* self, int shapeIndex, int readerIndex, size_t kilobytes) {
  char command[1024];
  std::snprintf(command, sizeof command, "'%s' --one %d %d %zu", self, shapeIndex, readerIndex,
                kilobytes);
  tFigure f;
  FILE* child = popen(command, "r");
  if (!child) return f;
  int ok = 0;
  if (std::fscanf(child, "%d %lf %lf %zu", &ok, &f.parse, &f.free, &f.held) != 4) ok = 0;
  pclose(child);
  f.ok = ok != 0;
  return f;
}

struct tSeries {
  std::vector<double> values;
  double median() const {
    std::vector<double> v = values;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
  }
  double low() const { return values.empty() ? 0 : *std::min_element(values.begin(), values.end()); }
  double high() const { return values.empty() ? 0 : *std::max_element(values.begin(), values.end()); }
};

struct tCell {
  bool skipped = false;  // the reader cannot read the shape
  bool refused = false;  // it refused it (or failed)
  tSeries firstParse, firstFree, steadyParse, steadyFree;
  size_t held = 0;
};

std::string ms(const tSeries& s) {
  char text[64];
  const double m = s.median() * 1e3;
  const int digits = m < 10 ? 2 : m < 100 ? 1 : 0;
  std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", digits, m, digits, s.low() * 1e3, digits,
                s.high() * 1e3);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--one") == 0)
    return runOne(std::atoi(argv[2]), std::atoi(argv[3]), std::strtoul(argv[4], nullptr, 10));
  if (argc >= 2 && std::strcmp(argv[1], "--scale") == 0) {
    const size_t base = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 1024;
    const int steps = argc > 3 ? std::atoi(argv[3]) : 4;
    mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    std::printf("| shape | size | parse ms (best of 5) | x before | document bytes | x before |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const zqbench::tShape& shape : zqbench::corpus()) {
      bool asked = argc <= 4;
      for (int i = 4; i < argc; ++i) asked = asked || std::strcmp(argv[i], shape.name) == 0;
      if (!asked) continue;
      double lastTime = 0;
      size_t lastBytes = 0;
      for (int step = 0; step < steps; ++step) {
        const std::vector<std::string> texts = textsOf(shape, (base << step) * 1024);
        double best = 1e9;
        size_t bytes = 0;
        for (int round = 0; round < 5; ++round) {
          std::vector<tIniDocument*> documents;
          const double t0 = now();
          for (const std::string& text : texts) {
            documents.push_back(iniCreate());
            iniParseText(documents.back(), text.data(), text.size());
          }
          const double t = now() - t0;
          if (t < best) best = t;
          bytes = 0;
          for (tIniDocument* d : documents) {
            bytes += iniContentBytes(d);
            iniFree(d);
          }
        }
        char timeRatio[32] = "", byteRatio[32] = "";
        if (step) {
          std::snprintf(timeRatio, sizeof timeRatio, "%.2f", best / lastTime);
          std::snprintf(byteRatio, sizeof byteRatio, "%.2f", double(bytes) / double(lastBytes));
        }
        std::printf("| %s | %zu KB | %.2f | %s | %zu | %s |\n", step ? "" : shape.name,
                    base << step, best * 1e3, timeRatio, bytes, byteRatio);
        lastTime = best;
        lastBytes = bytes;
      }
    }
    return 0;
  }
  if (argc == 5 && std::strcmp(argv[1], "--write") == 0) {
    for (const zqbench::tShape& shape : zqbench::corpus()) {
      if (std::strcmp(shape.name, argv[2]) != 0) continue;
      std::string text;
      for (const std::string& t : textsOf(shape, std::strtoul(argv[3], nullptr, 10) * 1024)) text += t;
      FILE* out = std::fopen(argv[4], "wb");
      const bool written = out && std::fwrite(text.data(), 1, text.size(), out) == text.size();
      if (out && std::fclose(out) != 0) return 1;
      return written ? 0 : 1;
    }
    std::fprintf(stderr, "no shape %s\n", argv[2]);
    return 2;
  }

  const size_t kilobytes = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 2048;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const std::vector<zqbench::tShape>& corpus = zqbench::corpus();
  std::vector<int> chosen;
  for (int i = 3; i < argc; ++i)
    for (size_t s = 0; s < corpus.size(); ++s)
      if (std::strcmp(argv[i], corpus[s].name) == 0) chosen.push_back(static_cast<int>(s));
  if (chosen.empty())
    for (size_t s = 0; s < corpus.size(); ++s) chosen.push_back(static_cast<int>(s));

  // The steady state: freed memory stays with the process.
  mallopt(M_MMAP_THRESHOLD, 512 * 1024 * 1024);
  mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);

  auto readers = makeReaders();
  std::vector<std::vector<std::string>> texts;
  std::vector<size_t> sizes, entries;
  for (int s : chosen) {
    texts.push_back(textsOf(corpus[static_cast<size_t>(s)], kilobytes * 1024));
    size_t bytes = 0;
    for (const std::string& t : texts.back()) bytes += t.size();
    sizes.push_back(bytes);
    entries.push_back(entryLines(texts.back()));
  }
  std::vector<std::vector<tCell>> cells(chosen.size(), std::vector<tCell>(readers.size()));
  for (size_t s = 0; s < chosen.size(); ++s)
    for (size_t r = 0; r < readers.size(); ++r) {
      tCell& cell = cells[s][r];
      cell.skipped = corpus[static_cast<size_t>(chosen[s])].longLines && readers[r]->lineLimit();
      if (!cell.skipped) measure(*readers[r], texts[s]);  // warms the steady state
    }

  for (int round = 0; round < rounds; ++round) {
    for (size_t s = 0; s < chosen.size(); ++s) {
      for (size_t r = 0; r < readers.size(); ++r) {
        tCell& cell = cells[s][r];
        if (cell.skipped || cell.refused) continue;
        const tFigure fresh = runFresh(argv[0], chosen[s], static_cast<int>(r), kilobytes);
        const tFigure steady = measure(*readers[r], texts[s]);
        if (!fresh.ok || !steady.ok) {
          cell.refused = true;
          continue;
        }
        cell.firstParse.values.push_back(fresh.parse);
        cell.firstFree.values.push_back(fresh.free);
        cell.steadyParse.values.push_back(steady.parse);
        cell.steadyFree.values.push_back(steady.free);
        cell.held = fresh.held;
      }
    }
  }

  std::printf("%d rounds; ms: median (min-max); heap held by the result per key = value line; "
              "ours with the first lookup of every section and of a key in it (every index "
              "built) inside the clock\n\n",
              rounds);
  std::printf("| shape | reader | first parse | first free | steady parse | steady free | B/entry |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (size_t s = 0; s < chosen.size(); ++s) {
    const zqbench::tShape& shape = corpus[static_cast<size_t>(chosen[s])];
    for (size_t r = 0; r < readers.size(); ++r) {
      const tCell& cell = cells[s][r];
      char label[160];
      if (r == 0)
        std::snprintf(label, sizeof label, "%s (%.0f KB, %zu entry lines)", shape.name,
                      double(sizes[s]) / 1024, entries[s]);
      else
        label[0] = 0;
      if (cell.skipped || cell.refused) {
        std::printf("| %s | %s | %s | | | | |\n", label, readers[r]->name(),
                    cell.skipped ? "cannot read 200+ byte lines" : "refuses the text");
        continue;
      }
      std::printf("| %s | %s | %s | %s | %s | %s | %.0f |\n", label, readers[r]->name(),
                  ms(cell.firstParse).c_str(), ms(cell.firstFree).c_str(),
                  ms(cell.steadyParse).c_str(), ms(cell.steadyFree).c_str(),
                  entries[s] ? double(cell.held) / double(entries[s]) : 0.0);
    }
  }
  return 0;
}
