// Fonts of the disc, described in a ".font" source: the TrueType font they
// are drawn from, the line height and which glyphs. One statement a line,
// '#' starts a comment:
//
//   ttf default|kana|PATH    # default: the project's font (fonts-dejavu-core);
//                            # kana: the kana font (fonts-vlgothic)
//   height PIXELS            # the line height, 6 to 64 (default 24)
//   glyphs latin1|greek|buttons|kana
//   texture NAME             # the texture's name (default: the font's name and "_tex")
//
// The font's name is the source's file name without ".font". A dataset line
// naming the source makes its texture; a descriptors line makes its "font"
// descriptor.
#pragma once

#include <string>

#include "tools/discbuilder/manifest.h"
#include "tools/discwriter/fontwriter.h"

namespace discbuilder {

struct DiscFont {
  std::string name;
  std::string texture;
  discwriter::FontBitmap bitmap;
};

// Reads and rasterises the font; false with *fault (file and line).
bool MakeDiscFont(const std::string& text, const std::string& fileName, const std::string& name, DiscFont* out,
                  SourceFault* fault);

}  // namespace discbuilder
