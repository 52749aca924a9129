// INI text writer: sections, entries, split long values and blank lines.
#include "pxidrivertools/inifile/tIniWriter.h"

#include "pxidrivertools/inifile/tIniText.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

namespace nZqPxiDriverTools_1_0 {

namespace {

const size_t kChunk = tIniWriteBuffer::kSize;

class tOutput {
 public:
  tOutput(tIniSink sink, void* context, char* buffer)
      : sink_(sink), context_(context), buffer_(buffer) {}

  void put(const char* data, size_t size) {
    if (failed_) return;
    if (size > kChunk - used_) {
      flush();
      if (size > kChunk) {
        if (!failed_ && !sink_(context_, data, size)) failed_ = true;
        return;
      }
    }
    std::memcpy(buffer_ + used_, data, size);
    used_ += size;
  }
  void put(const char* text) { put(text, std::strlen(text)); }
  void put(char c) { put(&c, 1); }
  void flush() {
    if (!failed_ && used_ && !sink_(context_, buffer_, used_)) failed_ = true;
    used_ = 0;
  }
  bool failed() const { return failed_; }

 private:
  tIniSink sink_;
  void* context_;
  char* buffer_;
  size_t used_ = 0;
  bool failed_ = false;
};

// The section the reader makes of the entries before the first header (parse
// flag 8): written as it was read, without a header, when the document reads
// it back so. Any other section named "(null)" (one read from a header, made
// by the program, or left empty) keeps its header.
bool isHeaderless(const tIniDocument* document, const tIniSection* section) {
  return section->headerLine == 0 && (document->parseFlags & kIniParseColonAndNull) &&
         section->entries.size() != 0 && std::strcmp(section->name, kIniNullSectionName) == 0;
}

// A quote the reader strips under the document's rules: the double quote,
// else the single quote; 0 when it strips none.
uint32_t strippedQuote(const tIniDocument* document) {
  const uint32_t flags = document->parseFlags;
  if (flags & kIniParseDoubleQuote) return '"';
  if (flags & kIniParseSingleQuote) return '\'';
  return 0;
}

// Whether the text, written bare after a separator, would read back as
// something else: the reader trims it, drops it when empty (without parse flag
// 1), and strips quotes around it.
bool readsBackAltered(const tIniDocument* document, const char* text, size_t length) {
  const uint32_t flags = document->parseFlags;
  if (length == 0) return (flags & kIniParseKeepEmpty) == 0;
  if (iniIsSpace(text[0]) || iniIsSpace(text[length - 1])) return true;
  if (length < 2) return false;
  const char a = text[0];
  const char z = text[length - 1];
  return ((flags & kIniParseDoubleQuote) && a == '"' && z == '"') ||
         ((flags & kIniParseSingleQuote) && a == '\'' && z == '\'');
}

// The quote written around a whole value (or around every piece of a split
// one): the entry's quote where the reader strips it, a quote the reader
// strips where the bare value would be altered, else none.
uint32_t valueQuote(const tIniDocument* document, const tIniEntry* entry, size_t valueLength) {
  const uint32_t flags = document->parseFlags;
  const uint32_t own = entry->quote;
  if ((own == '"' && (flags & kIniParseDoubleQuote)) || (own == '\'' && (flags & kIniParseSingleQuote)))
    return own;
  return readsBackAltered(document, entry->value, valueLength) ? strippedQuote(document) : 0;
}

// The value length per line when an entry must be split, or 0 when it fits on
// one line; -1 when it cannot be split (key too long for the width).
int64_t pieceLimit(const tIniDocument* document, const tIniEntry* entry, size_t valueLength,
                   size_t sepLength) {
  if (document->lineWidth == kIniNoLineLimit) return 0;
  const bool quoted = valueQuote(document, entry, valueLength) != 0;
  const uint64_t length = uint64_t(entry->keyLength) + sepLength + valueLength +
                          (quoted ? 2 : 0);
  if (length <= document->lineWidth) return 0;
  const int64_t limit =
      int64_t(document->lineWidth) - int64_t(entry->keyLength) - (quoted ? 14 : 12);
  return limit > 0 ? limit : -1;
}

// End of the piece that starts at `start`; `bare`: the piece is written
// without quotes, so a cut between two non-blank characters is preferred.
size_t pieceEnd(const tIniEntry* entry, size_t length, uint32_t splitChar, size_t start, size_t limit,
                bool bare) {
  const char* v = entry->value;
  if (length - start <= limit) return length;
  size_t end = start + limit;
  if (splitChar) {
    for (size_t i = end; i > start; --i) {
      if (static_cast<unsigned char>(v[i - 1]) == splitChar) {
        end = i;
        break;
      }
    }
  }
  if (bare && (iniIsSpace(v[end - 1]) || iniIsSpace(v[end]))) {
    // An unquoted piece loses its outer blanks on reading: cut between two
    // other characters when the piece has such a place.
    for (size_t i = end - 1; i > start; --i) {
      if (!iniIsSpace(v[i - 1]) && !iniIsSpace(v[i])) {
        end = i;
        break;
      }
    }
  }
  return end;
}

// One line of an entry: its key, `tag` (" LineNNNN" or nothing), the separator
// and the value's bytes [start, end) in `quote` (0: none).
void writeLine(tOutput& out, const tIniEntry* entry, const char* tag, size_t tagLength,
               const char* separator, size_t sepLength, size_t start, size_t end, uint32_t quote) {
  out.put(entry->key, entry->keyLength);
  out.put(tag, tagLength);
  out.put(separator, sepLength);
  if (quote) out.put(static_cast<char>(quote));
  out.put(entry->value + start, end - start);
  if (quote) out.put(static_cast<char>(quote));
  out.put("\r\n", 2);
}

// The pieces of an entry split at `limit`, in order: each one's bytes [start,
// end) and the quote it is written in, given to `piece` with its number (from
// 1). Returns the number of pieces.
template <class F>
int forEachPiece(const tIniDocument* document, const tIniEntry* entry, size_t valueLength,
                 int64_t limit, uint32_t quote, F piece) {
  // Pieces of an unquoted value are written bare, except one that would read
  // back as something else (outer blanks where no clean cut was found, quotes
  // at both ends): that one is cut again for room for the quotes and quoted.
  const uint32_t pieceQuote = quote ? quote : strippedQuote(document);
  size_t start = 0;
  int number = 0;
  do {
    size_t end = pieceEnd(entry, valueLength, document->splitChar, start, static_cast<size_t>(limit),
                          !quote);
    uint32_t written = quote;
    if (!quote && pieceQuote && readsBackAltered(document, entry->value + start, end - start)) {
      const size_t room = limit > 2 ? static_cast<size_t>(limit - 2) : 1;
      end = pieceEnd(entry, valueLength, document->splitChar, start, room, false);
      written = pieceQuote;
    }
    piece(++number, start, end, written);
    start = end;
  } while (start < valueLength);
  return number;
}

// " Line" (in any letters when names compare without regard to case) and
// digits at the end of a key: the form of a piece's key, which such a key may
// equal.
bool looksLikeAPiece(const tIniEntry* entry, uint32_t caseSensitive) {
  const char* key = entry->key;
  size_t digits = entry->keyLength;
  while (digits > 0 && key[digits - 1] >= '0' && key[digits - 1] <= '9') --digits;
  if (digits == entry->keyLength || digits < 5) return false;
  const char* tail = key + digits - 5;
  if (caseSensitive) return std::memcmp(tail, " Line", 5) == 0;
  return tail[0] == ' ' && iniUpper(tail[1]) == 'L' && iniUpper(tail[2]) == 'I' &&
         iniUpper(tail[3]) == 'N' && iniUpper(tail[4]) == 'E';
}

// The order of two names under the rule, the second given in two parts.
int compareNames(const char* a, size_t aLength, const char* b, size_t bLength, const char* c,
                 size_t cLength, uint32_t caseSensitive) {
  const size_t total = bLength + cLength;
  const size_t common = aLength < total ? aLength : total;
  for (size_t i = 0; i < common; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(i < bLength ? b[i] : c[i - bLength]);
    if (!caseSensitive) {
      x = iniUpper(x);
      y = iniUpper(y);
    }
    if (x != y) return x < y ? -1 : 1;
  }
  return aLength == total ? 0 : aLength < total ? -1 : 1;
}

// The keys of one section that have a piece's form, in name order, so that a
// long value is split only into pieces whose keys no other entry holds: a
// reader would merge such a line with that entry (taking one's value for the
// other's) and lose or swap values at every save.
class tPieceLikeKeys {
 public:
  ~tPieceLikeKeys() { std::free(keys_); }
  // Room for the most keys of that form in any section of the document, taken
  // before anything is written; false when memory is short.
  bool reserve(const tIniDocument* document) {
    cs_ = document->caseSensitive != 0;
    uint32_t most = 0;
    for (const tIniSection* section : document->sections) {
      uint32_t n = 0;
      for (const tIniEntry* entry : section->entries) n += looksLikeAPiece(entry, cs_);
      if (n > most) most = n;
    }
    if (!most) return true;
    keys_ = static_cast<const tIniEntry**>(iniMalloc(size_t(most) * sizeof(const tIniEntry*)));
    return keys_ != nullptr;
  }
  void collect(const tIniSection* section) {
    count_ = 0;
    if (!keys_) return;
    for (const tIniEntry* entry : section->entries)
      if (looksLikeAPiece(entry, cs_)) keys_[count_++] = entry;
    const uint32_t cs = cs_;
    std::sort(keys_, keys_ + count_, [cs](const tIniEntry* x, const tIniEntry* y) {
      return compareNames(x->key, x->keyLength, y->key, y->keyLength, "", 0, cs) < 0;
    });
  }
  bool empty() const { return count_ == 0; }
  // Whether some key equals `key` followed by `tag`.
  bool holds(const char* key, size_t keyLength, const char* tag, size_t tagLength) const {
    uint32_t low = 0;
    uint32_t high = count_;
    while (low < high) {
      const uint32_t middle = low + (high - low) / 2;
      const tIniEntry* e = keys_[middle];
      const int c = compareNames(e->key, e->keyLength, key, keyLength, tag, tagLength, cs_);
      if (c == 0) return true;
      if (c < 0)
        low = middle + 1;
      else
        high = middle;
    }
    return false;
  }

 private:
  const tIniEntry** keys_ = nullptr;
  uint32_t count_ = 0;
  uint32_t cs_ = 0;
};

int tagOf(char (&tag)[24], int number) { return std::snprintf(tag, sizeof tag, " Line%04d", number); }

void writeEntry(tOutput& out, const tIniDocument* document, const tIniEntry* entry,
                const char* separator, size_t sepLength, const tPieceLikeKeys& pieceLike) {
  const size_t valueLength = std::strlen(entry->value);
  int64_t limit = pieceLimit(document, entry, valueLength, sepLength);
  const uint32_t quote = valueQuote(document, entry, valueLength);
  if (limit != 0 && !pieceLike.empty()) {
    bool meets = false;
    forEachPiece(document, entry, valueLength, limit, quote, [&](int number, size_t, size_t, uint32_t) {
      char tag[24];
      const int tagLength = tagOf(tag, number);
      meets = meets || pieceLike.holds(entry->key, entry->keyLength, tag, static_cast<size_t>(tagLength));
    });
    if (meets) limit = 0;  // one line, longer than the width
  }
  if (limit == 0) {
    writeLine(out, entry, "", 0, separator, sepLength, 0, valueLength, quote);
    return;
  }
  forEachPiece(document, entry, valueLength, limit, quote, [&](int number, size_t start, size_t end, uint32_t written) {
    char tag[24];
    const int tagLength = tagOf(tag, number);
    writeLine(out, entry, tag, static_cast<size_t>(tagLength), separator, sepLength, start, end, written);
  });
}

}  // namespace

int32_t iniCheckLineWidths(const tIniDocument* document) {
  if (!document) return 0;
  const size_t sepLength = (document->writeFlags & kIniWriteSpacedSep) ? 3 : 1;
  for (const tIniSection* section : document->sections)
    for (const tIniEntry* entry : section->entries)
      if (pieceLimit(document, entry, std::strlen(entry->value), sepLength) < 0) return kIniErrLineTooNarrow;
  return 0;
}

tIniWriteBuffer::~tIniWriteBuffer() { std::free(data_); }

bool tIniWriteBuffer::allocate() {
  if (!data_) data_ = static_cast<char*>(iniMalloc(kSize));
  return data_ != nullptr;
}

int32_t iniWriteText(const tIniDocument* document, tIniSink sink, void* context) {
  tIniWriteBuffer buffer;
  return iniWriteText(document, sink, context, buffer);
}

int32_t iniWriteText(const tIniDocument* document, tIniSink sink, void* context,
                     tIniWriteBuffer& buffer) {
  if (!document || !sink) return kIniErrNoFile;
  const bool spaced = (document->writeFlags & kIniWriteSpacedSep) != 0;
  const char* separator = spaced ? " = " : "=";
  const size_t sepLength = spaced ? 3 : 1;

  // Refuse before writing anything, so that no file is cut short by it.
  const int32_t widths = iniCheckLineWidths(document);
  if (widths < 0) return widths;

  tPieceLikeKeys pieceLike;
  if (!buffer.allocate() || !pieceLike.reserve(document)) return kIniErrNoMemory;
  tOutput out(sink, context, buffer.data());
  if (document->writeFlags & kIniWriteBom) out.put("\xEF\xBB\xBF", 3);

  const bool tight = (document->writeFlags & kIniWriteTightBlanks) != 0;
  const tIniSection* previous = nullptr;
  // A headerless section goes first, or its entries would be read back as part
  // of the section before it.
  for (int pass = 0; pass < 2; ++pass) {
    for (const tIniSection* section : document->sections) {
      const bool null = isHeaderless(document, section);
      if (null != (pass == 0)) continue;
      const bool made = section->headerLine < 0;
      if (tight && made && !null && previous && previous->headerLine >= 0) out.put("\r\n", 2);
      if (!null) {
        out.put('[');
        out.put(section->name, iniNameLength(section));
        out.put("]\r\n", 3);
      }
      pieceLike.collect(section);
      for (const tIniEntry* entry : section->entries)
        writeEntry(out, document, entry, separator, sepLength, pieceLike);
      if (!tight || (made && !null)) out.put("\r\n", 2);
      previous = section;
    }
  }
  out.flush();
  return out.failed() ? kIniErrWrite : 0;
}

namespace {
bool appendToString(void* context, const char* data, size_t size) {
  try {
    static_cast<std::string*>(context)->append(data, size);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}
}  // namespace

int32_t iniWriteText(const tIniDocument* document, std::string* out) {
  if (!out) return kIniErrNoFile;
  out->clear();
  return iniWriteText(document, appendToString, out);
}

}  // namespace nZqPxiDriverTools_1_0
