/*
 * Reads a mesh description from text, one statement a line, into a local mesh that replaces the
 * caller's only when the whole text has been read. Line splits a statement into words and hands
 * them out in order, and the Read functions consume them and return false on anything they cannot
 * use. Some statements depend on earlier ones: indices go to the latest group and colour lines to
 * the latest set. The first bad line ends the reading with its number in the error, so error must
 * point to a string.
 */
#include "tools/discwriter/meshdescription.h"

#include <sstream>

#include "core/crc32.h"

namespace discwriter {
namespace {

// The words of one statement and where they came from, read in order.
class Line {
 public:
  // When there is no '#', find gives npos and substr keeps the whole line.
  Line(const std::string& text, int number) : mNumber(number) {
    std::istringstream in(text.substr(0, text.find('#')));
    for (std::string word; in >> word;) mWords.push_back(word);
  }

  bool Empty() const { return mWords.empty(); }
  bool More() const { return mNext < mWords.size(); }
  // Running out of words gives an empty string, which the number readers reject and the other
  // callers test for or fail to match.
  std::string Word() { return More() ? mWords[mNext++] : std::string(); }

  // The whole word has to be a number: for '1.5x' stof uses 3 of 4 characters, so it is refused.
  // stof throws on words without a number and on values out of range, which the catch turns into
  // false.
  bool Float(f32* out) {
    const std::string word = Word();
    try {
      size_t used = 0;
      *out = std::stof(word, &used);
      return used == word.size();
    } catch (...) {
      return false;
    }
  }
  bool Floats(f32* out, int n) {
    for (int i = 0; i < n; ++i)
      if (!Float(&out[i])) return false;
    return true;
  }
  // stoul accepts a minus sign and wraps the value round, so a leading '-' is refused by hand. The
  // limit is inclusive.
  bool Unsigned(u32 limit, u32* out, int base = 10) {
    const std::string word = Word();
    try {
      size_t used = 0;
      const unsigned long value = std::stoul(word, &used, base);
      if (used != word.size() || word.empty() || word[0] == '-' || value > limit) return false;
      *out = static_cast<u32>(value);
      return true;
    } catch (...) {
      return false;
    }
  }
  bool Colour(Rgba* out) {
    for (u8& c : *out) {
      u32 value = 0;
      if (!Unsigned(255, &value)) return false;
      c = static_cast<u8>(value);
    }
    return true;
  }

  bool Fail(std::string* error, const std::string& why) const {
    *error = "line " + std::to_string(mNumber) + ": " + why;
    return false;
  }

 private:
  std::vector<std::string> mWords;
  size_t mNext = 0;
  int mNumber;
};

// Names are stored only as their CRC-32, so the spelling must match the one other records hash.
u32 NameId(const std::string& name) { return Halvoran::Crc32(name.c_str()).Value(); }

bool ReadLighting(Line& line, MeshDescription* mesh) {
  const std::string kind = line.Word();
  if (kind == "unlit") mesh->lighting = MESH3DDATA_LIGHTING_UNLIT;
  else if (kind == "colours") mesh->lighting = MESH3DDATA_LIGHTING_COLOURS;
  else if (kind == "lit") mesh->lighting = MESH3DDATA_LIGHTING_LIT;
  else if (kind == "litmaterial") mesh->lighting = MESH3DDATA_LIGHTING_LIT_MATERIAL;
  else return false;
  return !line.More();
}

// The position comes first and the rest in any order. What a line leaves out keeps the MeshVertex
// defaults, and the vertex joins the mesh only once its whole line has been read.
bool ReadVertex(Line& line, MeshDescription* mesh) {
  MeshVertex v;
  f32 p[3];
  if (!line.Floats(p, 3)) return false;
  v.position = V_t{p[0], p[1], p[2]};
  while (line.More()) {
    const std::string word = line.Word();
    if (word == "normal") {
      if (!line.Floats(p, 3)) return false;
      v.normal = V_t{p[0], p[1], p[2]};
    } else if (word == "uv") {
      if (!line.Floats(v.uv, 2)) return false;
    } else if (word == "colour") {
      if (!line.Colour(&v.colour)) return false;
      // One coloured vertex turns colours on for the whole mesh; vertices without a colour of
      // their own stay white.
      mesh->colours = true;
    } else {
      return false;
    }
  }
  mesh->vertices.push_back(v);
  return true;
}

bool ReadGroup(Line& line, MeshDescription* mesh) {
  MeshGroup group;
  while (line.More()) {
    const std::string word = line.Word();
    if (word == "texture") {
      const std::string name = line.Word();
      if (name.empty()) return false;
      group.texture = NameId(name);
    } else if (word == "textureid") {
      // Takes the id itself in hexadecimal, so 'textureid 1f' stores 31 where 'texture 1f' would
      // store the hash of that name.
      if (!line.Unsigned(0xFFFFFFFFu, &group.texture, 16)) return false;
    } else if (word == "alpha") {
      if (!line.Float(&group.alpha)) return false;
    } else if (word == "bias") {
      if (!line.Float(&group.depthBias)) return false;
    } else if (word == "kind") {
      const std::string kind = line.Word();
      // A kind may also be given as a number. The word is wrapped in a Line of its own to reuse
      // the checks of Unsigned, and its line number 0 is never shown.
      u32 number = 0;
      if (kind == "base") group.kind = MESH3DGRP_KIND_BASE;
      else if (kind == "environment") group.kind = MESH3DGRP_KIND_ENVIRONMENT;
      else if (kind == "glow") group.kind = MESH3DGRP_KIND_GLOW;
      else if (Line(kind, 0).Unsigned(0xFFFF, &number)) group.kind = static_cast<u16>(number);
      else return false;
    } else if (word == "twosided") {
      group.flags |= MESH3DGRP_FLAG_TWO_SIDED;
    } else if (word == "white") {
      group.flags |= MESH3DGRP_FLAG_WHITE;
    } else if (word == "nodepth") {
      group.flags |= MESH3DGRP_FLAG_NO_DEPTH;
    } else if (word == "blend") {
      const std::string mode = line.Word();
      // Clearing the earlier mode lets the last blend word win, where or-ing two modes together
      // could form a third.
      group.flags &= ~MESH3DGRP_BLEND_MASK;
      if (mode == "alpha") group.flags |= MESH3DGRP_BLEND_ALPHA;
      else if (mode == "additive") group.flags |= MESH3DGRP_BLEND_ADDITIVE;
      else if (mode == "darken") group.flags |= MESH3DGRP_BLEND_DARKEN;
      else return false;
    } else {
      return false;
    }
  }
  mesh->groups.push_back(group);
  return true;
}

}  // namespace

bool ParseMeshDescription(const std::string& text, MeshDescription* out, std::string* error) {
  MeshDescription mesh;
  std::istringstream lines(text);
  // Points into mesh.stateColours, so a resize can leave it dangling. The 'set' branch, the only
  // one that resizes, points it anew straight afterwards.
  std::vector<Rgba>* set = nullptr;  // the colour set 'colour' lines fill
  int number = 0;
  for (std::string raw; std::getline(lines, raw);) {
    // Counted before empty lines are skipped, so messages give the line's number in the text.
    Line line(raw, ++number);
    if (line.Empty()) continue;
    const std::string statement = line.Word();
    bool ok = true;
    if (statement == "lighting") {
      ok = ReadLighting(line, &mesh);
      if (mesh.lighting == MESH3DDATA_LIGHTING_COLOURS) mesh.colours = true;
    } else if (statement == "normals" || statement == "texcoords" || statement == "strips" ||
               statement == "translucent") {
      bool& flag = statement == "normals"     ? mesh.normals
                   : statement == "texcoords" ? mesh.texCoords
                   : statement == "strips"    ? mesh.strips
                                              : mesh.translucent;
      flag = true;
      ok = !line.More();
    } else if (statement == "scroll") {
      ok = line.Floats(mesh.scroll, 2) && !line.More();
    } else if (statement == "light") {
      const std::string name = line.Word();
      ok = !name.empty() && !line.More();
      // Added even when the name is missing, which does no harm: ok is then false and the local
      // mesh is dropped.
      mesh.lights.push_back(NameId(name));
      mesh.colours = true;
    } else if (statement == "vertex") {
      ok = ReadVertex(line, &mesh);
    } else if (statement == "set") {
      u32 state = 0;
      // Eight lights have 255 states besides state 0. Whether the mesh has enough lights for this
      // state is left to the writer, as light lines may still follow.
      ok = line.Unsigned(255, &state) && state >= 1 && !line.More();
      if (ok) {
        // Sets may come in any order: 'set 3' first makes three entries and leaves 1 and 2 empty.
        // Giving a state again starts its colours afresh.
        if (mesh.stateColours.size() < state) mesh.stateColours.resize(state);
        set = &mesh.stateColours[state - 1];
        set->clear();
      }
    } else if (statement == "colour") {
      Rgba colour{};
      ok = set != nullptr && line.Colour(&colour) && !line.More();
      if (ok) set->push_back(colour);
    } else if (statement == "group") {
      ok = ReadGroup(line, &mesh);
    } else if (statement == "indices") {
      // Indices may spread over several lines, each adding to the latest group.
      ok = !mesh.groups.empty();
      while (ok && line.More()) {
        u32 index = 0;
        ok = line.Unsigned(0xFFFF, &index);
        mesh.groups.back().indices.push_back(static_cast<u16>(index));
      }
    } else {
      return line.Fail(error, "unknown statement '" + statement + "'");
    }
    if (!ok) return line.Fail(error, "'" + raw + "' does not read as a " + statement + " statement");
  }
  // States between the sets given repeat the vertex colours.
  for (auto& colours : mesh.stateColours) {
    // Done after the last line because vertices may follow the sets. A set given without colours
    // counts as left out, and one of the wrong length is kept for the writer to refuse.
    if (!colours.empty()) continue;
    for (const MeshVertex& v : mesh.vertices) colours.push_back(v.colour);
  }
  *out = std::move(mesh);
  return true;
}

}  // namespace discwriter
