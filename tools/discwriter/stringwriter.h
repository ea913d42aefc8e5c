// Writes string files (core/stringfile.h) in their three forms from one list
// of keys and texts. Texts are given as they stand in a text file: UTF-8, with
// TXT_ tokens. The text forms keep the tokens for the loader to expand; the
// binary form holds the expanded texts, since its reader stores them as they
// are (TXT_TITLENAME takes the text of an earlier key txt_titlename, as when
// a text file is read).
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace discwriter {

class StringFileWriter {
 public:
  // A key and its text line (one line, no CR or LF). The key's id is the
  // folded CRC-32 of its name. The text forms write an empty text as a line
  // holding one blank, which the reader drops: an empty line would be passed
  // over and the next key read as the text.
  void Add(const std::string& key, const std::string& text);
  // A comment line ("#" and the text) before the next key of the text forms.
  void AddComment(const std::string& comment);

  std::vector<u8> Binary() const;
  std::vector<u8> Text8() const;  // 8-bit text, lines ended by CR LF
  std::vector<u8> Utf16() const;  // byte-order mark FF FE, little-endian characters

 private:
  struct Line {
    bool comment;
    std::string key;
    std::string text;
  };
  std::vector<Line> mLines;
};

}  // namespace discwriter
