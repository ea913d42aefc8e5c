#include "core/xmlparse.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

enum class NumberKind { kInt, kShort, kFloat };

// True when each of the first `count` numbers of text (as far as sscanf would
// read them) fits its output; otherwise notes the first refusal.
bool NumbersFit(XML* xml, const char* key, const char* text, int count, NumberKind kind) {
  const char* at = text;
  for (int i = 0; i < count; ++i) {
    char* end = nullptr;
    errno = 0;
    bool fits = true;
    if (kind == NumberKind::kFloat) {
      const float value = std::strtof(at, &end);
      fits = std::isfinite(value);
    } else {
      const long value = std::strtol(at, &end, 10);
      const long lo = kind == NumberKind::kInt ? INT_MIN : SHRT_MIN;
      const long hi = kind == NumberKind::kInt ? INT_MAX : SHRT_MAX;
      fits = errno != ERANGE && value >= lo && value <= hi;
    }
    if (end == at) return true;  // sscanf stops here too: the outputs left keep their reset values
    if (!fits) {
      if (!xml->unfit) {
        xml->unfit = 1;
        xml->unfitLine = xml->line;
        std::snprintf(xml->unfitKey, sizeof xml->unfitKey, "%s", key);
      }
      return false;
    }
    at = end;
  }
  return true;
}

void NoteOverflow(XML* xml) {
  if (!xml->overflow) {
    xml->overflow = 1;
    xml->overflowLine = xml->line;
  }
}

// A bounded output: characters beyond the buffer are dropped and noted.
struct Output {
  XML* xml;
  char* at;
  char* end;  // one past the buffer; the last byte is kept for the terminator

  void Put(char c) {
    if (at + 1 < end) {
      *at++ = c;
    } else {
      NoteOverflow(xml);
    }
  }
  void Terminate() {
    if (at < end) *at = '\0';
  }
};

// A source: the text (bounded by its end, line feeds counted) or a row buffer
// (bounded by its NUL, line feeds already counted when the row was cut).
struct Source {
  XML* xml;
  const char* at;
  const char* end;  // null for a terminated buffer

  bool More() const { return (end == nullptr || at < end) && *at != '\0'; }
  bool Has(int n) const {
    for (int i = 0; i < n; ++i) {
      if ((end != nullptr && at + i >= end) || at[i] == '\0') return false;
    }
    return true;
  }
  bool StartsWith(const char* s) const {
    int n = static_cast<int>(std::strlen(s));
    return Has(n) && std::memcmp(at, s, n) == 0;
  }
  void Step() {
    if (end != nullptr && *at == '\n') ++xml->line;
    ++at;
  }
  void SkipWhite() {
    while (More() && IsWhite(*at)) Step();
  }
};

bool AtTerminator(const Source& src, int set) {
  switch (set) {
    case XML_TERM_WHITESPACE:
      return IsBlank(*src.at);
    case XML_TERM_ENDOFLINE:
      return *src.at == '\r' || *src.at == '\n';
    case XML_TERM_TAGEND:
    default:
      return src.StartsWith("</") || src.StartsWith("/>") || *src.at == '>';
  }
}

void CopyTo(Source& src, Output& out, int set, bool keepQuotes) {
  src.SkipWhite();
  while (src.More() && !AtTerminator(src, set)) {
    char c = *src.at;
    if (c == '\'' || c == '"') {
      if (keepQuotes) out.Put(c);
      src.Step();
      while (src.More() && *src.at != c) {
        if (*src.at != '\r' && *src.at != '\n') out.Put(*src.at);
        src.Step();
      }
      if (src.More()) {
        if (keepQuotes) out.Put(c);
        src.Step();
      }
      continue;
    }
    if (c != '\r' && c != '\n') out.Put(c);
    src.Step();
  }
  out.Terminate();
}

int LookUp(const XMLKeyword* keywords, const char* tag) {
  if (keywords == nullptr) return XML_ID_UNKNOWN;
  for (const XMLKeyword* k = keywords; k->id != XML_ID_END; ++k) {
    if (k->id == XML_ID_ANY) return k->id;
    if (k->name != nullptr && strcasecmp(k->name, tag) == 0) return k->id;
  }
  return XML_ID_UNKNOWN;
}

// Reading a row, step 1: cuts the next row from the text into xml->row.
void CutRow(XML* xml) {
  Source src{xml, xml->position, xml->text + xml->size};
  Output out{xml, xml->row, xml->row + XML_ROW_SIZE};
  src.SkipWhite();
  bool complete = false;
  while (src.at < src.end && !complete) {
    if (src.StartsWith("<!--")) {
      src.at = XML_SkipComment(xml, src.at + 4);
      src.SkipWhite();
    } else if (*src.at == '<' && !src.StartsWith("</")) {
      // row -> "<" tag attributes [/>?]* content
      CopyTo(src, out, XML_TERM_TAGEND, true);
      while (src.More() && (*src.at == '/' || *src.at == '>' || *src.at == '?')) {
        out.Put(*src.at);
        src.Step();
      }
      src.SkipWhite();
      while (src.More() && *src.at != '<') {
        out.Put(*src.at);
        src.Step();
      }
      src.SkipWhite();
      complete = true;
    } else if (src.StartsWith("</")) {
      // row -> "</" name ">"
      out.Put('<');
      out.Put('/');
      src.at += 2;
      CopyTo(src, out, XML_TERM_TAGEND, true);
      if (src.More()) {
        out.Put(*src.at);
        src.Step();
      }
      src.SkipWhite();
      complete = true;
    } else if (src.StartsWith("/>") || src.StartsWith("?>")) {
      out.Put(src.at[0]);
      out.Put(src.at[1]);
      src.at += 2;
      complete = true;
    } else {
      // Text outside any tag (a stray NUL included) is passed over up to the
      // next tag, so the reader always moves on.
      do {
        src.Step();
      } while (src.at < src.end && *src.at != '<');
    }
  }
  out.Terminate();
  src.SkipWhite();
  xml->position = src.at;
  if (xml->flags & XML_FLAG_LOWERCASE) {
    for (char* c = xml->row; *c != '\0'; ++c) *c = static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
  }
  if (xml->position >= xml->text + xml->size) xml->end = 1;
}

// Reading a row, step 2: splits xml->row into tag, attributes and content and
// counts tags.
void ReadRow(XML* xml, const XMLKeyword* keywords) {
  xml->tag[0] = xml->attributes[0] = xml->content[0] = '\0';
  xml->opens = xml->closes = xml->declaration = 0;
  xml->rowId = XML_ID_UNKNOWN;
  const char* p = xml->row;
  while (*p != '\0') {
    if (p[0] == '<' && (p[1] == '?' || p[1] == '!')) xml->declaration = 1;
    if (p[0] == '<' && p[1] != '/' && p[1] != '!' && p[1] != '?') {
      ++xml->opens;
      ++p;
      while (IsWhite(*p)) ++p;
      Output tag{xml, xml->tag, xml->tag + XML_ROW_SIZE};
      while (*p != '\0' && !IsWhite(*p) && *p != '>' && *p != '/') tag.Put(*p++);
      tag.Terminate();
      Source src{xml, p, nullptr};
      Output attributes{xml, xml->attributes, xml->attributes + XML_ROW_SIZE};
      CopyTo(src, attributes, XML_TERM_TAGEND, true);
      while (*src.at != '\0' && (IsWhite(*src.at) || *src.at == '>')) ++src.at;
      Output content{xml, xml->content, xml->content + XML_ROW_SIZE};
      CopyTo(src, content, XML_TERM_TAGEND, true);
      xml->rowId = LookUp(keywords, xml->tag);
      p = src.at;
      continue;
    }
    if ((p[0] == '<' && p[1] == '/') || (p[0] == '/' && p[1] == '>')) {
      ++xml->closes;
      if (xml->opens == 0 && p[0] == '<') {
        Output tag{xml, xml->tag, xml->tag + XML_ROW_SIZE};
        for (const char* q = p + 1; *q != '\0' && *q != '>'; ++q) tag.Put(*q);
        tag.Terminate();
        xml->rowId = LookUp(keywords, xml->tag);
      }
      p += 2;
      continue;
    }
    ++p;
  }
  xml->depth += xml->opens - xml->closes;
}

// One name=value pair of a text, or false when the text has none left.
bool NextPair(const char*& p, const char*& name, size_t& nameLen, const char*& value, size_t& valueLen) {
  while (IsWhite(*p)) ++p;
  if (*p == '\0') return false;
  name = p;
  while (*p != '\0' && *p != '=' && !IsWhite(*p)) ++p;
  nameLen = static_cast<size_t>(p - name);
  while (*p == '=' || IsWhite(*p)) ++p;
  if (*p == '\0') return false;
  if (*p == '"' || *p == '\'') {
    char quote = *p++;
    value = p;
    while (*p != '\0' && *p != quote) ++p;
    valueLen = static_cast<size_t>(p - value);
    if (*p == quote) ++p;
  } else {
    value = p;
    while (*p != '\0' && !IsWhite(*p)) ++p;
    valueLen = static_cast<size_t>(p - value);
  }
  return true;
}

void CopyValue(XML* xml, char* out, const char* value, size_t len) {
  if (len > XML_VALUE_SIZE - 1) {
    len = XML_VALUE_SIZE - 1;
    NoteOverflow(xml);
  }
  std::memcpy(out, value, len);
  out[len] = '\0';
}

// The value of the first pair of text named key (case ignored).
bool GetValue(XML* xml, const char* text, const char* key, char* out) {
  const char* p = text;
  const char* name;
  const char* value;
  size_t nameLen, valueLen;
  size_t keyLen = std::strlen(key);
  while (NextPair(p, name, nameLen, value, valueLen)) {
    if (nameLen == keyLen && strncasecmp(name, key, keyLen) == 0) {
      CopyValue(xml, out, value, valueLen);
      return true;
    }
  }
  return false;
}

// The value of key: an attribute, else the content of a row whose tag is the
// key, else a pair in the content. out holds XML_VALUE_SIZE characters.
bool TagData(XML* xml, const char* key, char* out) {
  if (GetValue(xml, xml->attributes, key, out)) return true;
  if (strcasecmp(key, xml->tag) == 0) {
    CopyValue(xml, out, xml->content, std::strlen(xml->content));
    return true;
  }
  return GetValue(xml, xml->content, key, out);
}

}  // namespace

int XML_Init(XML* xml, float version, const char* text, int size) {
  xml->flags = 0;
  xml->version = version;
  xml->text = text;
  xml->position = text;
  xml->size = size < 0 ? 0 : size;
  xml->rowId = XML_ID_UNKNOWN;
  xml->line = 0;
  xml->row[0] = xml->tag[0] = xml->attributes[0] = xml->content[0] = '\0';
  xml->opens = xml->closes = xml->depth = xml->declaration = xml->end = 0;
  xml->overflow = 0;
  xml->overflowLine = 0;
  xml->unfit = 0;
  xml->unfitLine = 0;
  xml->unfitKey[0] = '\0';
  return 1;
}

void XML_GetRow(XML* xml, const XMLKeyword* keywords) {
  xml->row[0] = '\0';
  if (xml->position >= xml->text + xml->size) {
    xml->end = 1;
    return;
  }
  CutRow(xml);
  ReadRow(xml, keywords);
}

void XML_SkipSection(XML* xml) {
  int n = xml->opens - xml->closes;
  while (n > 0 && !xml->end) {
    XML_GetRow(xml, nullptr);
    n += xml->opens - xml->closes;
  }
}

const char* XML_SkipComment(XML* xml, const char* p) {
  const char* end = xml->text + xml->size;
  while (p < end) {
    if (end - p >= 3 && p[0] == '-' && p[1] == '-' && p[2] == '>') return p + 3;
    if (*p == '\n') ++xml->line;
    ++p;
  }
  return end;
}

void XML_CopyToIdentifier(XML* xml, const char** from, char** to, int set, int keepQuotes, const char* fromEnd,
                          char* toEnd) {
  Source src{xml, *from, fromEnd};
  Output out{xml, *to, toEnd};
  CopyTo(src, out, set, keepQuotes != 0);
  *from = src.at;
  *to = out.at;
}

int XML_Tag1b(XML* xml, const char* key, int* value) {
  char text[XML_VALUE_SIZE];
  *value = 0;
  if (!TagData(xml, key, text)) return 0;
  *value = strcasecmp(text, "yes") == 0 || strcasecmp(text, "on") == 0 || strcasecmp(text, "true") == 0 ||
           std::strcmp(text, "1") == 0;
  return 1;
}

int XML_Tag1z(XML* xml, const char* key, char* out, size_t outSize, bool lower) {
  char text[XML_VALUE_SIZE];
  if (outSize == 0) return 0;
  out[0] = '\0';
  if (!TagData(xml, key, text)) return 0;
  size_t i = 0;
  for (; text[i] != '\0' && i + 1 < outSize; ++i) {
    out[i] = lower ? static_cast<char>(std::tolower(static_cast<unsigned char>(text[i]))) : text[i];
  }
  out[i] = '\0';
  return 1;
}

int XML_Tag1i(XML* xml, const char* key, int* value) {
  char text[XML_VALUE_SIZE];
  *value = 0;
  if (!TagData(xml, key, text) || !NumbersFit(xml, key, text, 1, NumberKind::kInt)) return 0;
  std::sscanf(text, "%d", value);
  return 1;
}

int XML_Tag4i(XML* xml, const char* key, int* a, int* b, int* c, int* d) {
  char text[XML_VALUE_SIZE];
  *a = 0;
  if (!TagData(xml, key, text) || !NumbersFit(xml, key, text, 4, NumberKind::kInt)) return 0;
  std::sscanf(text, "%d %d %d %d", a, b, c, d);
  return 1;
}

int XML_Tag1f(XML* xml, const char* key, float* value) {
  char text[XML_VALUE_SIZE];
  *value = 0.0f;
  if (!TagData(xml, key, text) || !NumbersFit(xml, key, text, 1, NumberKind::kFloat)) return 0;
  std::sscanf(text, "%f", value);
  return 1;
}

int XML_Tag3f(XML* xml, const char* key, float* x, float* y, float* z) {
  char text[XML_VALUE_SIZE];
  *x = *y = *z = 0.0f;
  if (!TagData(xml, key, text) || !NumbersFit(xml, key, text, 3, NumberKind::kFloat)) return 0;
  std::sscanf(text, "%f %f %f", x, y, z);
  return 1;
}

int XML_Tag4f(XML* xml, const char* key, float* x, float* y, float* z, float* w) {
  char text[XML_VALUE_SIZE];
  *x = *y = *z = *w = 0.0f;
  if (!TagData(xml, key, text) || !NumbersFit(xml, key, text, 4, NumberKind::kFloat)) return 0;
  std::sscanf(text, "%f %f %f %f", x, y, z, w);
  return 1;
}

int XML_Tag3s(XML* xml, const char* key, short* x, short* y, short* z) {
  char text[XML_VALUE_SIZE];
  *x = *y = *z = 0;
  if (!TagData(xml, key, text) || !NumbersFit(xml, key, text, 3, NumberKind::kShort)) return 0;
  std::sscanf(text, "%hd %hd %hd", x, y, z);
  return 1;
}
