#include "core/stringmgr.h"

#include <cstring>

#include "core/crc32.h"
#include "core/hashfixed.h"
#include "core/stringfile.h"
#include "host/bigendian.h"
#include "host/os.h"

// The block of one text: this header, then the text with its terminator (two
// zero bytes for 8-bit texts, so that the block ends terminated for either
// reading). A 16-bit text is followed by its 8-bit copy for the readers of
// 8-bit text (the printer, the interface's prints): Latin-1, the code page
// of the fonts, with "?" for a character beyond it.
struct StringMgr::StoredText {
  u32 units;   // characters before the terminator
  u32 wide;    // 1: 16-bit big-endian characters
  u32 narrow;  // bytes from the text to its 8-bit copy (0 for an 8-bit text)
  u32 file;    // the number of the file load that stored it (1 for the first)
  u8* Text() { return reinterpret_cast<u8*>(this + 1); }
  const u8* Text() const { return reinterpret_cast<const u8*>(this + 1); }
  const char* Narrow() const { return reinterpret_cast<const char*>(Text() + narrow); }
};

namespace {

const char* FileLabel(const char* fileName) { return fileName != nullptr ? fileName : "(string data)"; }

class HeapScope {
 public:
  explicit HeapScope(Heap* heap) { Mem_SetHeap(heap); }
  ~HeapScope() { Mem_SetHeap(nullptr); }
  HeapScope(const HeapScope&) = delete;
  HeapScope& operator=(const HeapScope&) = delete;
};

// The button font's glyph codes; TXT_TITLENAME is replaced by a stored text.
struct Token {
  const char* name;
  int code;
};
constexpr int kTitleName = -1;
constexpr Token kTokens[] = {
    {"TXT_BUT_CROSS", 0x01},     {"TXT_BUT_SQUARE", 0x02},     {"TXT_BUT_TRIANGLE", 0x03},
    {"TXT_BUT_CONFIRM", 0x01},   {"TXT_BUT_CANCEL", 0x02},     {"TXT_BUT_CIRCLE", 0x04},
    {"TXT_BUT_LEFT", 0x10},      {"TXT_BUT_UP_LEFT", 0x11},    {"TXT_BUT_UP", 0x12},
    {"TXT_BUT_UP_RIGHT", 0x13},  {"TXT_BUT_RIGHT", 0x14},      {"TXT_BUT_DOWN_RIGHT", 0x15},
    {"TXT_BUT_DOWN", 0x16},      {"TXT_BUT_DOWN_LEFT", 0x17},  {"TXT_BUT_OFF", 0x18},
    {"TXT_BUT_ON", 0x19},        {"TXT_BUT_L1", 0x1A},         {"TXT_BUT_L2", 0x1B},
    {"TXT_BUT_R1", 0x1C},        {"TXT_BUT_R2", 0x1D},         {"TXT_TITLENAME", kTitleName},
};
constexpr u32 kTitleNameKey = Halvoran::Crc32("txt_titlename").Value();

// Characters of a text (8-bit or native 16-bit) and of token names compare
// as their code values.
template <class Char>
u32 Code(Char c) {
  if constexpr (sizeof(Char) == 1) {
    return static_cast<u8>(c);
  } else {
    return c;
  }
}

// The length of `name` when the text at p begins with it, else 0.
template <class Char>
u32 MatchName(const Char* p, const char* name) {
  u32 i = 0;
  for (; name[i] != '\0'; ++i) {
    if (Code(p[i]) != static_cast<u8>(name[i])) return 0;  // also stops at the text's terminator
  }
  return i;
}

template <class Char>
struct Writer {
  Char* out;
  u32 size;
  u32 n = 0;
  bool cut = false;

  void Put(u32 c) {
    if (n + 1 < size) {
      out[n++] = static_cast<Char>(c);
    } else {
      cut = true;
    }
  }
  void Terminate() {
    if (size > 0) out[n] = 0;
  }
};

// The code point of a valid UTF-8 sequence at p and its length, or 0.
int DecodeUtf8(const u8* p, u32* cp) {
  const u8 b0 = p[0];
  auto cont = [&](int i) { return (p[i] & 0xC0) == 0x80; };
  if (b0 >= 0xC2 && b0 <= 0xDF && cont(1)) {
    *cp = (b0 & 0x1Fu) << 6 | (p[1] & 0x3Fu);
    return 2;
  }
  if (b0 >= 0xE0 && b0 <= 0xEF && cont(1) && cont(2)) {
    if ((b0 == 0xE0 && p[1] < 0xA0) || (b0 == 0xED && p[1] >= 0xA0)) return 0;  // overlong or surrogate
    *cp = (b0 & 0x0Fu) << 12 | (p[1] & 0x3Fu) << 6 | (p[2] & 0x3Fu);
    return 3;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    if ((b0 == 0xF0 && p[1] < 0x90) || (b0 == 0xF4 && p[1] >= 0x90)) return 0;
    *cp = (b0 & 0x07u) << 18 | (p[1] & 0x3Fu) << 12 | (p[2] & 0x3Fu) << 6 | (p[3] & 0x3Fu);
    return 4;
  }
  return 0;
}

// The characters of a text file: bytes, or little-endian 16-bit units after
// the byte-order mark.
struct Units {
  const u8* data;
  u32 count;
  bool wide;
  u32 At(u32 i) const { return wide ? data[2 * i] | static_cast<u32>(data[2 * i + 1]) << 8 : data[i]; }
};

// Lines: a line ends at LF, CR, NUL or the end; blanks and tabs at its start
// are dropped; runs of line ends between lines are passed over.
struct LineReader {
  const Units& units;
  u32 pos = 0;
  int line = 0;      // number of the line Next returned last
  int nextLine = 1;  // number of the line that starts at pos

  static bool IsEnd(u32 c) { return c == '\n' || c == '\r' || c == 0; }

  bool Next(u32* start, u32* length) {
    if (pos >= units.count) return false;
    line = nextLine;
    while (pos < units.count && (units.At(pos) == ' ' || units.At(pos) == '\t')) ++pos;
    *start = pos;
    while (pos < units.count && !IsEnd(units.At(pos))) ++pos;
    *length = pos - *start;
    for (; pos < units.count && IsEnd(units.At(pos)); ++pos) nextLine += units.At(pos) == '\n';
    return true;
  }
};

// The 8-bit copy of a 16-bit text (native characters) into out (units + 1
// bytes): Latin-1, each character beyond it (a pair of surrogates counting as
// one) a "?". Characters no 8-bit reader can draw are said once per text.
void NarrowCopy(const u16* from, u32 units, u8* out, const char* fileName, const char* key) {
  u32 n = 0, lost = 0, first = 0;
  for (u32 i = 0; i < units; ++i) {
    u32 c = from[i];
    if (c > 0xFF) {
      if (lost++ == 0) first = c;
      if (c >= 0xD800 && c < 0xDC00 && i + 1 < units && from[i + 1] >= 0xDC00 && from[i + 1] < 0xE000) {
        if (lost == 1) first = 0x10000 + ((c - 0xD800) << 10) + (from[i + 1] - 0xDC00);
        ++i;
      }
      c = '?';
    }
    out[n++] = static_cast<u8>(c);
  }
  out[n] = 0;
  if (lost != 0) {
    OSReport("StringMgr: %s: the text of key \"%s\" holds %u character%s beyond Latin-1 (the first U+%04X), which "
             "the 8-bit readers draw as \"?\"\n",
             FileLabel(fileName), key, lost, lost == 1 ? "" : "s", first);
  }
}

}  // namespace

StringMgr::StringMgr(u32 heapKB, u32 capacity)
    : mnHeapSize(heapKB * 1024), mpHeap(nullptr), mnCapacity(capacity), mpTable(nullptr), mEmpty{} {
  mpHeap = Heap_NewInMem2(mnHeapSize, "StringMgr Heap", ALIGN_8);
  if (mpHeap == nullptr) {
    OSReport("StringMgr: no room for a heap of %u KB; no strings can be loaded\n", heapKB);
    return;
  }
  HeapScope scope(mpHeap);
  mpTable = HashFixed_New(capacity / 5 > 0 ? capacity / 5 : 1, capacity);
  if (mpTable == nullptr) OSReport("StringMgr: a heap of %u KB cannot hold a table of %u strings\n", heapKB, capacity);
}

StringMgr::~StringMgr() { Heap_Delete(mpHeap); }

const StringMgr::StoredText* StringMgr::Find(u32 keyId) const {
  if (mpTable == nullptr) return nullptr;
  return static_cast<const StoredText*>(HashFixed_Find(mpTable, keyId));
}

const char* StringMgr::GetString(u32 keyId) const {
  const StoredText* text = Find(keyId);
  return text != nullptr ? text->Narrow() : mEmpty;
}

bool StringMgr::IsWide(u32 keyId) const {
  const StoredText* text = Find(keyId);
  return text != nullptr && text->wide != 0;
}

u32 StringMgr::GetNumStrings() const { return mpTable != nullptr ? HashFixed_NumEntries(mpTable) : 0; }

u32 StringMgr::CountTextsOfEarlierFiles(u32* firstKeyId) const {
  struct Count {
    u32 file;
    u32 n = 0;
    u32 first = 0;
  } count{mnFileLoads};
  if (mpTable != nullptr) {
    HashFixed_Call(
        mpTable,
        [](HashFixed*, u32 key, void* value, void* user) {
          auto* c = static_cast<Count*>(user);
          if (static_cast<const StoredText*>(value)->file == c->file) return;
          if (c->n++ == 0 || key < c->first) c->first = key;
        },
        &count);
  }
  if (firstKeyId != nullptr) *firstKeyId = count.first;
  return count.n;
}

u32 StringMgr::GetStringUnicode(u32 keyId, u16* out, u32 outCount) const {
  if (outCount == 0) return 0;
  const StoredText* text = Find(keyId);
  if (text == nullptr) {
    out[0] = 0;
    return 0;
  }
  if (!text->wide) return ToUtf16(reinterpret_cast<const char*>(text->Text()), out, outCount);
  u32 n = text->units < outCount - 1 ? text->units : outCount - 1;
  for (u32 i = 0; i < n; ++i) out[i] = host::ReadBig<u16>(text->Text() + 2 * i);
  out[n] = 0;
  return n;
}

u32 StringMgr::ToUtf16(const char* in, u16* out, u32 outCount) {
  if (outCount == 0) return 0;
  const u8* p = reinterpret_cast<const u8*>(in);
  u32 n = 0;
  while (*p != 0) {
    u32 cp;
    int length = DecodeUtf8(p, &cp);
    if (length == 0) {
      cp = *p;  // not UTF-8: a Latin-1 byte
      length = 1;
    }
    if (cp >= 0x10000) {
      if (n + 2 > outCount - 1) break;
      cp -= 0x10000;
      out[n++] = static_cast<u16>(0xD800 + (cp >> 10));
      out[n++] = static_cast<u16>(0xDC00 + (cp & 0x3FF));
    } else {
      if (n + 1 > outCount - 1) break;
      out[n++] = static_cast<u16>(cp);
    }
    p += length;
  }
  out[n] = 0;
  return n;
}

bool StringMgr::Store(u32 keyId, const void* text, u32 units, bool wide, const char* fileName, const char* key) {
  if (mpTable == nullptr) return false;
  HeapScope scope(mpHeap);
  const u32 narrowAt = wide ? (units + 1) * 2 : 0;
  const u32 bytes = static_cast<u32>(sizeof(StoredText)) + (wide ? narrowAt + units + 1 : units + 2);
  auto* stored = static_cast<StoredText*>(_Mem_Alloc(bytes));
  if (stored == nullptr) {
    OSReport("StringMgr: %s: no room for the text of key 0x%08x; it keeps its old text\n", FileLabel(fileName), keyId);
    return false;
  }
  stored->units = units;
  stored->wide = wide ? 1 : 0;
  stored->narrow = narrowAt;
  stored->file = mnFileLoads;
  u8* to = stored->Text();
  if (wide) {
    const u16* from = static_cast<const u16*>(text);
    for (u32 i = 0; i < units; ++i) {
      host::BigEndian<u16> big(from[i]);
      std::memcpy(to + 2 * i, &big, 2);
    }
    to[2 * units] = to[2 * units + 1] = 0;
    NarrowCopy(from, units, to + narrowAt, fileName, key != nullptr ? key : "");
  } else {
    std::memcpy(to, text, units);
    to[units] = to[units + 1] = 0;
  }
  void* old = HashFixed_Find(mpTable, keyId);
  if (old != nullptr) Mem_Free(old);
  HashFixed_Insert(mpTable, keyId, stored);
  if (HashFixed_Find(mpTable, keyId) != stored) {
    OSReport("StringMgr: %s: the table holds %u strings; key 0x%08x dropped\n", FileLabel(fileName), mnCapacity,
             keyId);
    Mem_Free(stored);
    return false;
  }
  return true;
}

int StringMgr::LoadStrings2Mem(const void* data, u32 size, const char* fileName) {
  const char* label = FileLabel(fileName);
  if (!DataFile_IsBinary(data, size)) {
    OSReport("StringMgr: %s refused: not a binary string file\n", label);
    return 0;
  }
  const u8* bytes = static_cast<const u8*>(data);
  for (u32 at = 4; at < size;) {
    StringFileRecordHeader header;
    if (size - at < sizeof header) {
      OSReport("StringMgr: %s refused: record header at offset %u is cut short\n", label, at);
      return 0;
    }
    std::memcpy(&header, bytes + at, sizeof header);
    const u32 count = header.byteCount;
    if (count > size - at - static_cast<u32>(sizeof header)) {
      OSReport("StringMgr: %s refused: record at offset %u claims %u bytes, %u remain\n", label, at, count,
               size - at - static_cast<u32>(sizeof header));
      return 0;
    }
    // A record's bytes end with its text's terminator: a count or text
    // damaged out of step with each other is told here.
    if (count == 0 || bytes[at + sizeof header + count - 1] != 0) {
      OSReport("StringMgr: %s refused: the text of the record at offset %u does not end at its %u bytes\n", label, at,
               count);
      return 0;
    }
    at += static_cast<u32>(sizeof header) + count;
  }
  ++mnFileLoads;
  for (u32 at = 4; at < size;) {
    StringFileRecordHeader header;
    std::memcpy(&header, bytes + at, sizeof header);
    const u32 count = header.byteCount;
    const u8* text = bytes + at + sizeof header;
    const u32 units = static_cast<u32>(strnlen(reinterpret_cast<const char*>(text), count));
    Store(header.keyId, text, units, false, fileName, nullptr);
    at += static_cast<u32>(sizeof header) + count;
  }
  return 1;
}

int StringMgr::ParseStrings2Mem(const void* data, u32 size, const char* fileName) {
  const u8* bytes = static_cast<const u8*>(data);
  if (bytes != nullptr && size >= 2 && bytes[0] == STRINGFILE_UTF16_BOM[0] && bytes[1] == STRINGFILE_UTF16_BOM[1]) {
    if (size % 2 != 0) {
      OSReport("StringMgr: %s refused: a UTF-16 file of an odd number of bytes is cut short\n", FileLabel(fileName));
      return 0;
    }
    return ParseLines<u16>(bytes + 2, size - 2, fileName);
  }
  return ParseLines<char>(bytes, bytes != nullptr ? size : 0, fileName);
}

// Key line, text line, key line, ...; while a key is awaited, empty lines and
// lines beginning with "#" are passed over.
template <class Char>
int StringMgr::ParseLines(const u8* data, u32 size, const char* fileName) {
  const char* label = FileLabel(fileName);
  const bool wide = sizeof(Char) == 2;
  const Units units{data, wide ? size / 2 : size, wide};

  {
    LineReader lines{units};
    bool awaitingKey = true;
    u32 start, length;
    while (lines.Next(&start, &length)) {
      if (length >= kLineSize) {
        OSReport("StringMgr: %s refused: line %d is longer than %u characters\n", label, lines.line, kLineSize - 1);
        return 0;
      }
      const bool skipped = awaitingKey && (length == 0 || units.At(start) == '#');
      if (awaitingKey && !skipped && length > kMaxKeyLength) {
        OSReport("StringMgr: %s refused: the key on line %d is longer than %u characters\n", label, lines.line,
                 kMaxKeyLength);
        return 0;
      }
      if (!skipped) awaitingKey = !awaitingKey;
    }
  }

  ++mnFileLoads;
  LineReader lines{units};
  char key[kMaxKeyLength + 1];
  Char line[kLineSize];
  Char text[kTextSize];
  u32 start, length;
  while (lines.Next(&start, &length)) {
    if (length == 0 || units.At(start) == '#') continue;
    for (u32 i = 0; i < length; ++i) {
      u8 c = static_cast<u8>(units.At(start + i));  // keys are read as 8-bit characters
      key[i] = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    }
    key[length] = '\0';
    const int keyLine = lines.line;
    const u32 keyId = Halvoran::Crc32(key, length, true).Value();
    u32 lineLength = 0;
    if (lines.Next(&start, &length)) {
      for (u32 i = 0; i < length; ++i) line[i] = static_cast<Char>(units.At(start + i));
      lineLength = length;
    } else {
      OSReport("StringMgr: %s is cut short: key \"%s\" (line %d) has no text line after it; its text is empty\n",
               label, key, keyLine);
    }
    line[lineLength] = 0;
    if (!ParseString(text, kTextSize, line)) {
      OSReport("StringMgr: %s: the text of key \"%s\" (line %d) is cut to %u characters\n", label, key, keyLine,
               kTextSize - 1);
    }
    u32 n = 0;
    while (text[n] != 0) ++n;
    Store(keyId, text, n, wide, fileName, key);
  }
  return 1;
}

namespace {

// The stored title in the width of the text it goes into: an 8-bit title
// (UTF-8 where valid, Latin-1 elsewhere, as 8-bit texts are read) becomes
// UTF-16 in a 16-bit text, and a 16-bit title becomes UTF-8 in an 8-bit one.
template <class Char>
void PutTitle(Writer<Char>& w, const u8* title, u32 units, bool titleWide) {
  constexpr bool wide = sizeof(Char) == 2;
  if (titleWide == wide) {
    for (u32 i = 0; i < units; ++i) w.Put(wide ? host::ReadBig<u16>(title + 2 * i) : title[i]);
  } else if (wide) {
    for (u32 i = 0; i < units;) {
      u32 cp = 0;
      int length = DecodeUtf8(title + i, &cp);  // the stored title is terminated
      if (length == 0 || i + static_cast<u32>(length) > units) {
        cp = title[i];
        length = 1;
      }
      if (cp >= 0x10000) {
        w.Put(0xD800 + ((cp - 0x10000) >> 10));
        w.Put(0xDC00 + ((cp - 0x10000) & 0x3FF));
      } else {
        w.Put(cp);
      }
      i += static_cast<u32>(length);
    }
  } else {
    for (u32 i = 0; i < units; ++i) {
      u32 cp = host::ReadBig<u16>(title + 2 * i);
      const u32 low = i + 1 < units ? host::ReadBig<u16>(title + 2 * (i + 1)) : 0;
      if (cp >= 0xD800 && cp < 0xDC00 && low >= 0xDC00 && low < 0xE000) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
        ++i;
      } else if (cp >= 0xD800 && cp < 0xE000) {
        cp = 0xFFFD;  // half a pair
      }
      if (cp < 0x80) {
        w.Put(cp);
      } else if (cp < 0x800) {
        w.Put(0xC0 | cp >> 6);
        w.Put(0x80 | (cp & 0x3F));
      } else if (cp < 0x10000) {
        w.Put(0xE0 | cp >> 12);
        w.Put(0x80 | (cp >> 6 & 0x3F));
        w.Put(0x80 | (cp & 0x3F));
      } else {
        w.Put(0xF0 | cp >> 18);
        w.Put(0x80 | (cp >> 12 & 0x3F));
        w.Put(0x80 | (cp >> 6 & 0x3F));
        w.Put(0x80 | (cp & 0x3F));
      }
    }
  }
}

template <class Char>
bool Expand(Char* out, u32 outSize, const Char* in, const void* title, u32 titleUnits, bool titleWide) {
  Writer<Char> w{out, outSize};
  const Char* p = in;
  while (*p != 0) {
    if (MatchName(p, "TXT_") == 0) {
      w.Put(Code(*p++));
      continue;
    }
    const Token* best = nullptr;
    u32 bestLength = 0;
    for (const Token& token : kTokens) {
      u32 length = MatchName(p, token.name);
      if (length > bestLength) {
        best = &token;
        bestLength = length;
      }
    }
    if (best != nullptr && (best->code != kTitleName || title != nullptr)) {
      if (best->code != kTitleName) {
        w.Put(static_cast<u32>(best->code));
      } else {
        PutTitle(w, static_cast<const u8*>(title), titleUnits, titleWide);
      }
      p += bestLength;
      continue;
    }
    // Not a token (or no title yet): "TXT_" and the name after it stay.
    for (int i = 0; i < 4; ++i) w.Put(Code(*p++));
    while ((Code(*p) >= 'A' && Code(*p) <= 'Z') || (Code(*p) >= '0' && Code(*p) <= '9') || Code(*p) == '_') {
      w.Put(Code(*p++));
    }
  }
  w.Terminate();
  return !w.cut;
}

}  // namespace

bool StringMgr::ParseString(char* out, u32 outSize, const char* in) const {
  const StoredText* title = Find(kTitleNameKey);
  return Expand(out, outSize, in, title ? title->Text() : nullptr, title ? title->units : 0, title && title->wide);
}

bool StringMgr::ParseString(u16* out, u32 outSize, const u16* in) const {
  const StoredText* title = Find(kTitleNameKey);
  return Expand(out, outSize, in, title ? title->Text() : nullptr, title ? title->units : 0, title && title->wide);
}

bool StringMgr::ExpandTokens(char* out, u32 outSize, const char* in, const char* title) {
  return Expand(out, outSize, in, title, title ? static_cast<u32>(std::strlen(title)) : 0, false);
}
