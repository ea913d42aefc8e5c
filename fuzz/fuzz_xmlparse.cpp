// The XML row reader over any text: every row and every getter, and the reader
// must move on (at most one row per byte, plus the last).
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "core/xmlparse.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static XML xml;
  static const XMLKeyword keywords[] = {
      {0, "descriptors"}, {1, "WiiInput"}, {2, "/WiiInput"}, {XML_ID_END, nullptr},
  };
  const int length = size > INT_MAX ? INT_MAX : static_cast<int>(size);
  XML_Init(&xml, 1.0f, reinterpret_cast<const char*>(data), length);
  xml.flags = size % 2 ? XML_FLAG_LOWERCASE : 0;
  for (size_t rows = 0; !xml.end; ++rows) {
    if (rows > size + 1) std::abort();
    XML_GetRow(&xml, keywords);
    int i[4];
    float f[4];
    short s[3];
    char text[16];
    for (const char* key : {"name", "a", static_cast<const char*>(xml.tag)}) {
      XML_Tag1b(&xml, key, &i[0]);
      XML_Tag1i(&xml, key, &i[0]);
      XML_Tag4i(&xml, key, &i[0], &i[1], &i[2], &i[3]);
      XML_Tag1f(&xml, key, &f[0]);
      XML_Tag3f(&xml, key, &f[0], &f[1], &f[2]);
      XML_Tag4f(&xml, key, &f[0], &f[1], &f[2], &f[3]);
      XML_Tag3s(&xml, key, &s[0], &s[1], &s[2]);
      XML_Tag1z(&xml, key, text, true);
    }
    if (xml.rowId == 1) XML_SkipSection(&xml);
  }
  return 0;
}
