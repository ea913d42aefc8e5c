// Files of the disc made from text sources: copies (scripts, archetypes), the
// settings file and string files.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tools/discbuilder/keyvaluetext.h"
#include "tools/discbuilder/steps.h"
#include "tools/discwriter/stringwriter.h"
#include "tools/discwriter/systemcnfwriter.h"

namespace discbuilder {

bool CopyStep(const StepContext& context, SourceFault* fault) {
  std::string bytes;
  return context.ReadSource(context.Line().sources[0], &bytes, fault) && context.WriteOutput(bytes, fault);
}

// region = SLUS, title = 12345, video = NTSC.
bool SystemCnfStep(const StepContext& context, SourceFault* fault) {
  const std::string& source = context.Line().sources[0];
  std::string text;
  if (!context.ReadSource(source, &text, fault)) return false;
  std::map<std::string, std::string> values;
  const bool read = ReadKeyValueText(
      text, context.SourceName(source),
      [&](const std::string& key, const std::string& value, int, std::string* why) {
        if (key == "region") {
          if (value.size() != 4) return *why = "the region is four letters, as SLUS", false;
        } else if (key == "title") {
          if (value.empty() || value.size() > 5 || value.find_first_not_of("0123456789") != std::string::npos) {
            return *why = "the title is a number of at most five digits", false;
          }
        } else if (key == "video") {
          if (value != "NTSC" && value != "PAL") return *why = "the video mode is NTSC or PAL", false;
        } else {
          return *why = "no setting is called '" + key + "'", false;
        }
        values[key] = value;
        return true;
      },
      fault);
  if (!read) return false;
  for (const char* key : {"region", "title", "video"}) {
    if (values.count(key) == 0) {
      *fault = SourceFault{context.SourceName(source), 0, std::string("the setting '") + key + "' is missing"};
      return false;
    }
  }
  return context.WriteOutput(discwriter::SystemCnfText(values["region"], std::stoi(values["title"]), values["video"]),
                             fault);
}

// True when the text is well-formed UTF-8 (no overlong forms or surrogates).
bool IsUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    const int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
    if (extra < 0 || i + extra >= text.size() + (extra == 0 ? 1 : 0)) return false;
    u32 code = extra == 0 ? c : c & (0x3F >> extra);
    for (int k = 1; k <= extra; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      code = code << 6 | (next & 0x3F);
    }
    static constexpr u32 kLeast[] = {0, 0x80, 0x800, 0x10000};
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += static_cast<std::size_t>(extra) + 1;
  }
  return true;
}

// The Latin-1 bytes of well-formed UTF-8 text, or false when a character lies
// beyond Latin-1.
bool ToLatin1(const std::string& utf8, std::string* out) {
  out->clear();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    if (c < 0x80) {
      out->push_back(static_cast<char>(c));
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
      out->push_back(static_cast<char>((c & 0x03) << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3F)));
    } else {
      return false;
    }
  }
  return true;
}

// key = text, in UTF-8. A language whose texts all fit Latin-1 (the code page
// of the game's fonts, which the printer and every reader of 8-bit text draw)
// goes into an 8-bit text file in Latin-1; a text with any other character
// makes the file UTF-16, which the wide readers take and of which the string
// table keeps a Latin-1 copy for the others.
bool StringsStep(const StepContext& context, SourceFault* fault) {
  const std::string& source = context.Line().sources[0];
  std::string text;
  if (!context.ReadSource(source, &text, fault)) return false;
  // Each key with its UTF-8 text and, while every text so far fits, its
  // Latin-1 bytes.
  struct Text {
    std::string key, utf8, latin1;
  };
  std::vector<Text> texts;
  std::set<std::string> keys;
  bool latin1 = true;
  const bool read = ReadKeyValueText(
      text, context.SourceName(source),
      [&](const std::string& key, const std::string& value, int, std::string* why) {
        if (!keys.insert(key).second) return *why = "the key '" + key + "' is given twice", false;
        if (!IsUtf8(value)) return *why = "the text is not UTF-8", false;
        Text& t = texts.emplace_back(Text{key, value, {}});
        latin1 = latin1 && ToLatin1(value, &t.latin1);
        return true;
      },
      fault);
  if (!read) return false;
  discwriter::StringFileWriter writer;
  for (const Text& t : texts) writer.Add(t.key, latin1 ? t.latin1 : t.utf8);
  return context.WriteOutput(latin1 ? writer.Text8() : writer.Utf16(), fault);
}

}  // namespace discbuilder
