/*
 * Keeps keys, texts and comments in one ordered list and renders it on demand in three forms.
 * Binary skips comments, expands tokens and writes a header and text per key; Text8 and Utf16
 * write the lines with their tokens intact. Order matters to Binary, since a title reaches only
 * the lines after it.
 */
#include "tools/discwriter/stringwriter.h"

#include <cstring>

#include "core/crc32.h"
#include "core/stringfile.h"
#include "core/stringmgr.h"
#include "tools/discwriter/bytes.h"

namespace discwriter {

namespace {

void PutUtf16(std::vector<u8>& out, const std::string& text) {
  // UTF-8 never needs more UTF-16 units than it has bytes, so this size, with one for a
  // terminator, is enough.
  std::vector<u16> units(text.size() + 1);
  const u32 n = StringMgr::ToUtf16(text.c_str(), units.data(), static_cast<u32>(units.size()));
  for (u32 i = 0; i < n; ++i) {
    out.push_back(static_cast<u8>(units[i] & 0xFF));
    out.push_back(static_cast<u8>(units[i] >> 8));
  }
}

std::string TextLine(const std::string& text) { return text.empty() ? " " : text; }

}  // namespace

void StringFileWriter::Add(const std::string& key, const std::string& text) { mLines.push_back({false, key, text}); }

void StringFileWriter::AddComment(const std::string& comment) { mLines.push_back({true, {}, comment}); }

std::vector<u8> StringFileWriter::Binary() const {
  std::vector<u8> out;
  AppendBig32(out, DATAFILE_BINARY_MAGIC);
  std::string title;
  bool haveTitle = false;
  std::vector<char> expanded(StringMgr::kTextSize);
  for (const Line& line : mLines) {
    if (line.comment) continue;
    StringMgr::ExpandTokens(expanded.data(), static_cast<u32>(expanded.size()), line.text.c_str(),
                            haveTitle ? title.c_str() : nullptr);
    const u32 id = Halvoran::Crc32(line.key.c_str()).Value();
    // The count takes in the closing NUL: "abc" is stored as 4 bytes.
    const u32 count = static_cast<u32>(std::strlen(expanded.data())) + 1;
    StringFileRecordHeader header;
    header.keyId = id;
    header.byteCount = count;
    // Kept as an offset, not a pointer, because the resize may move the buffer. Records follow
    // each other without padding, so the header can land unaligned and is copied with memcpy.
    const size_t at = out.size();
    out.resize(at + sizeof header + count);
    std::memcpy(out.data() + at, &header, sizeof header);
    std::memcpy(out.data() + at + sizeof header, expanded.data(), count);
    // Set after this line's own expansion, so the title text itself is expanded with whatever
    // title came before it, or none.
    if (id == Halvoran::Crc32("txt_titlename").Value()) {
      title = expanded.data();
      haveTitle = true;
    }
  }
  return out;
}

std::vector<u8> StringFileWriter::Text8() const {
  std::string text;
  for (const Line& line : mLines) {
    if (line.comment) {
      text += "#" + line.text + "\r\n";
    } else {
      text += line.key + "\r\n" + TextLine(line.text) + "\r\n";
    }
  }
  return {text.begin(), text.end()};
}

std::vector<u8> StringFileWriter::Utf16() const {
  std::vector<u8> out(STRINGFILE_UTF16_BOM, STRINGFILE_UTF16_BOM + 2);
  const std::string eol = "\r\n";
  for (const Line& line : mLines) {
    if (line.comment) {
      PutUtf16(out, "#" + line.text + eol);
    } else {
      PutUtf16(out, line.key + eol + TextLine(line.text) + eol);
    }
  }
  return out;
}

}  // namespace discwriter
