// INI text writer: sections, entries, split long values and blank lines.
#include "pxidrivertools/inifile/tIniWriter.h"

#include "pxidrivertools/inifile/tIniText.h"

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

void writeEntry(tOutput& out, const tIniDocument* document, const tIniEntry* entry,
                const char* separator, size_t sepLength) {
  const size_t valueLength = std::strlen(entry->value);
  const int64_t limit = pieceLimit(document, entry, valueLength, sepLength);
  const uint32_t quote = valueQuote(document, entry, valueLength);
  if (limit == 0) {
    writeLine(out, entry, "", 0, separator, sepLength, 0, valueLength, quote);
    return;
  }
  // Pieces of an unquoted value are written bare, except one that would read
  // back as something else (outer blanks where no clean cut was found, quotes
  // at both ends): that one is cut again for room for the quotes and quoted.
  const uint32_t pieceQuote = quote ? quote : strippedQuote(document);
  size_t start = 0;
  int number = 1;
  do {
    size_t end = pieceEnd(entry, valueLength, document->splitChar, start, static_cast<size_t>(limit),
                          !quote);
    uint32_t written = quote;
    if (!quote && pieceQuote && readsBackAltered(document, entry->value + start, end - start)) {
      const size_t room = limit > 2 ? static_cast<size_t>(limit - 2) : 1;
      end = pieceEnd(entry, valueLength, document->splitChar, start, room, false);
      written = pieceQuote;
    }
    char tag[24];
    const int tagLength = std::snprintf(tag, sizeof tag, " Line%04d", number++);
    writeLine(out, entry, tag, static_cast<size_t>(tagLength), separator, sepLength, start, end,
              written);
    start = end;
  } while (start < valueLength);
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

  if (!buffer.allocate()) return kIniErrNoMemory;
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
        out.put(section->name, section->nameLength);
        out.put("]\r\n", 3);
      }
      for (const tIniEntry* entry : section->entries)
        writeEntry(out, document, entry, separator, sepLength);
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
