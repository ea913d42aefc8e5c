// The row reader of the game's text data files (descriptor and archetype files).
//
// Not a general XML parser: a row is one tag with its attributes and the text
// that follows it up to the next tag, or one closing tag, or one declaration.
// For each row the reader gives the tag name, a row id looked up in a caller's
// keyword table, the attribute text, the content text and the change of nesting
// depth; typed getters then read named values. Tag and attribute names are
// compared without regard to case.
//
// The text is outside input. Every copy is bounded by its buffer: a row, name or
// value that does not fit is cut, and `overflow` is set so that the caller can
// refuse the file. The reader never reads past text + size.
#pragma once

#include <cstddef>

#include "host/types.h"

constexpr int XML_ROW_SIZE = 4096;    // row, tag, attribute and content buffers
constexpr int XML_VALUE_SIZE = 1024;  // one value read by a getter

// Row ids with a meaning of their own.
constexpr int XML_ID_END = static_cast<int>(0x8000DEAD);      // ends a keyword table
constexpr int XML_ID_UNKNOWN = static_cast<int>(0x8001DEAD);  // the row matched no keyword
constexpr int XML_ID_ANY = static_cast<int>(0x8002DEAD);      // a keyword row matching every tag

constexpr u32 XML_FLAG_LOWERCASE = 1;  // lower-case every row when it is read

// Terminator sets of XML_CopyToIdentifier.
enum XMLTerminators : int {
  XML_TERM_WHITESPACE = 0,  // blank, tab
  XML_TERM_ENDOFLINE = 1,   // CR, LF
  XML_TERM_TAGEND = 2,      // "</", "/>", ">"
};

struct XMLKeyword {
  int id;
  const char* name;
};

struct XML {
  u32 flags;             // XML_FLAG_LOWERCASE
  float version;         // stored, not read
  const char* text;      // start of the text
  const char* position;  // where the next row starts
  int size;              // bytes of text
  int rowId;             // id of the current row; XML_ID_UNKNOWN when none matched
  int line;              // line feeds passed so far
  char row[XML_ROW_SIZE];
  int opens;             // opening tags in the current row
  int closes;            // closing tags ("</" or "/>") in the current row
  int depth;             // nesting depth after the current row
  int declaration;       // 1 when the row holds "<?" or "<!"
  int end;               // 1 once the text is used up; the row just read is still valid
  char tag[XML_ROW_SIZE];         // tag name; for a closing row "/" and the name
  char attributes[XML_ROW_SIZE];  // text between the tag name and the end of the tag
  char content[XML_ROW_SIZE];     // text after the tag
  int overflow;          // 1 once something did not fit its buffer and was cut
  int overflowLine;      // the line where that first happened
  int unfit;             // 1 once a getter refused a number that does not fit its field
  int unfitLine;         // the line where that first happened
  char unfitKey[64];     // and the key it was read for (cut to fit)
};

// Starts a reader over size bytes of text (the text need not be terminated).
// Returns 1.
int XML_Init(XML* xml, float version, const char* text, int size);

// Reads the next row. keywords may be null (the row id stays XML_ID_UNKNOWN).
void XML_GetRow(XML* xml, const XMLKeyword* keywords);

// Skips the section whose opening row has just been read.
void XML_SkipSection(XML* xml);

// The position after the next "-->" from p (counting line feeds), or the end
// of the text.
const char* XML_SkipComment(XML* xml, const char* p);

// Copies from *from into *to up to a NUL or, outside quotes, the start of a
// terminator of the chosen set, after skipping blanks, tabs, CR and LF. Quoted
// runs are copied whole (the quotes only when keepQuotes is set); CR is
// dropped and LF counted and dropped. The source stops at fromEnd (null: at
// its NUL). At most toEnd - *to - 1 characters are stored; what does not fit
// is passed over and sets the reader's overflow. The copy is terminated; *from
// and *to are left where it stopped.
void XML_CopyToIdentifier(XML* xml, const char** from, char** to, int set, int keepQuotes, const char* fromEnd,
                          char* toEnd);

// Typed getters: 1 when the key was found (in the attributes, as the tag name
// giving the content, or in the content), else 0. Outputs are reset first
// (XML_Tag4i resets only its first output).
//
// Numbers are read as the C library's sscanf reads them, with one exception:
// a value holding an integer that does not fit its output (the library's
// conversion would wrap it) or a float that is not finite ("nan", "inf", or
// too large for a float) is refused whole. The getter then returns 0 as for a
// missing key, its outputs keep their reset values, and `unfit` notes it for
// the caller to report with the file's name.
int XML_Tag1b(XML* xml, const char* key, int* value);
int XML_Tag1z(XML* xml, const char* key, char* out, size_t outSize, bool lower);
template <size_t N>
int XML_Tag1z(XML* xml, const char* key, char (&out)[N], bool lower) {
  return XML_Tag1z(xml, key, out, N, lower);
}
int XML_Tag1i(XML* xml, const char* key, int* value);
int XML_Tag4i(XML* xml, const char* key, int* a, int* b, int* c, int* d);
int XML_Tag1f(XML* xml, const char* key, float* value);
int XML_Tag3f(XML* xml, const char* key, float* x, float* y, float* z);
int XML_Tag4f(XML* xml, const char* key, float* x, float* y, float* z, float* w);
int XML_Tag3s(XML* xml, const char* key, short* x, short* y, short* z);
