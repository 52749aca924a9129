// What the INI engine's tests share: a document that frees itself, and a
// document shown as one line, "[name] key=value key="quoted" [next] ...", with
// each entry's quote. Pure: also built natively.
#pragma once
#include <memory>
#include <string>

#include "pxidrivertools/inifile/tIniDocument.h"

namespace initest {

struct DocDeleter {
  void operator()(nZqPxiDriverTools_1_0::tIniDocument* d) const { nZqPxiDriverTools_1_0::iniFree(d); }
};
using Doc = std::unique_ptr<nZqPxiDriverTools_1_0::tIniDocument, DocDeleter>;

// The sections one after the other, each with its entries, separated by spaces.
inline std::string dump(const nZqPxiDriverTools_1_0::tIniDocument* d) {
  std::string out;
  for (const nZqPxiDriverTools_1_0::tIniSection* s : d->sections) {
    if (!out.empty()) out += ' ';
    out += "[" + std::string(s->name) + "]";
    for (const nZqPxiDriverTools_1_0::tIniEntry* e : s->entries) {
      out += ' ';
      out += e->key;
      out += '=';
      if (e->quote) out += static_cast<char>(e->quote);
      out += e->value;
      if (e->quote) out += static_cast<char>(e->quote);
    }
  }
  return out;
}

}  // namespace initest
