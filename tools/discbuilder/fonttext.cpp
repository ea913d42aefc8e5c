/*
 * Fills a FontSource from the statements of a font text and rasterises it into a DiscFont. The
 * defaults are set before the first line is read and the one call to the rasteriser comes after
 * the last, so statements may stand in any order, and a repeated one replaces the earlier.
 */
#include "tools/discbuilder/fonttext.h"

#include <sstream>

#include "tools/discbuilder/keyvaluetext.h"

namespace discbuilder {

bool MakeDiscFont(const std::string& text, const std::string& fileName, const std::string& name, DiscFont* out,
                  SourceFault* fault) {
  discwriter::FontSource source;
  source.ttfPath = discwriter::DefaultFontPath();
  source.glyphs = discwriter::Latin1FontGlyphs();
  out->name = name;
  out->texture = name + "_tex";
  std::istringstream lines(text);
  std::string raw;
  int number = 0;
  auto fail = [&](const std::string& message) {
    *fault = SourceFault{fileName, number, message};
    return false;
  };
  while (std::getline(lines, raw)) {
    ++number;
    // A '#' cuts the line even in the middle of a value; without one, find gives npos and substr
    // keeps the whole line.
    std::istringstream words(raw.substr(0, raw.find('#')));
    std::string statement, value, extra;
    if (!(words >> statement)) continue;
    // Exactly two words pass, so "height 24 px" is refused.
    if (!(words >> value) || (words >> extra)) return fail("'" + statement + "' takes one value");
    if (statement == "ttf") {
      source.ttfPath = value == "default" ? discwriter::DefaultFontPath()
                       : value == "kana"  ? discwriter::KanaFontPath()
                                          : value;
    } else if (statement == "height") {
      float height = 0;
      if (!ReadFloat(value, &height) || !(height >= 6 && height <= 64)) return fail("the height is 6 to 64 pixels");
      source.pixelHeight = height;
    } else if (statement == "glyphs") {
      if (value == "latin1") {
        source.glyphs = discwriter::Latin1FontGlyphs();
      } else if (value == "greek") {
        source.glyphs = discwriter::GreekFontGlyphs();
      } else if (value == "buttons") {
        source.glyphs = discwriter::ButtonFontGlyphs();
      } else if (value == "kana") {
        source.glyphs = discwriter::KanaFontGlyphs();
      } else {
        return fail("the glyphs are latin1, greek, buttons or kana, not '" + value + "'");
      }
    } else if (statement == "texture") {
      out->texture = value;
    } else {
      return fail("no statement is called '" + statement + "'");
    }
  }
  // A rasterising failure belongs to no single statement. The fail lambda sees number by
  // reference, so 0 makes the fault one of the whole file.
  number = 0;
  std::string why;
  if (!discwriter::RasteriseFont(source, &out->bitmap, &why)) return fail(why);
  return true;
}

}  // namespace discbuilder
