/*
 * Reads a city description in one pass, a line at a time, and fills a CityDesc with it. The first
 * word of a line picks a branch of ParseCity; a `cell` line sets the current cell, and the
 * instance, data, collision and AI map lines after it go into that cell until another `cell` line.
 * So `city` comes before `grid`, and `grid` before the first `cell`. Names become 32-bit ids by
 * one hash, and the searches for earlier instances and collisions compare those ids. The first
 * line that does not read ends the parse with a message holding its number.
 */
#include "tools/citybuilder/citytext.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "core/crc32.h"

namespace citybuilder {

namespace {

// The id depends on nothing but the text, so a name gives the same id in whichever cell and for
// whatever kind of thing it is written.
u32 NameId(const std::string& name) { return Halvoran::Crc32(name.c_str()).Value(); }

bool EndsWith(const std::string& text, const std::string& end) {
  // The strict comparison keeps the subtraction from wrapping and asks for a character before the
  // ending: `a.png` passes, `.png` alone does not.
  return text.size() > end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The result is false in each case, so a caller can set the message and leave in one statement.
bool Fail(std::string* error, int line, const std::string& what) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// Counts the frames after the texture's own picture, so an animated texture has up to 10 pictures
// in all.
constexpr int kMaxTextureFrames = 9;
constexpr f32 kMaxFrameSeconds = 60.0f;

// Seconds a picture of an animated texture shows: above 0, at most a minute.
bool ReadFrameSeconds(std::istringstream& words, f32* seconds) {
  return static_cast<bool>(words >> *seconds) && std::isfinite(*seconds) && *seconds > 0.0f &&
         *seconds <= kMaxFrameSeconds;
}

// What follows a texture's picture: "time S" and "frame NAME S" (an
// animated texture's own picture's time and its frames).
bool ReadTextureOptions(std::istringstream& words, DataDesc* texture, std::string* error, int line) {
  // `time` and `frame` may come in any order; a later `time` replaces an earlier one, while frames
  // add up in the order written.
  std::string option;
  while (words >> option) {
    if (texture->file.empty()) return Fail(error, line, "an animated texture needs a .png file");
    if (option == "time") {
      if (!ReadFrameSeconds(words, &texture->seconds)) {
        return Fail(error, line, "time needs the seconds the picture shows, above 0 and at most 60");
      }
    } else if (option == "frame") {
      TextureFrameDesc frame;
      if (!(words >> frame.name) || !ReadFrameSeconds(words, &frame.seconds)) {
        return Fail(error, line, "frame needs a texture's name and the seconds it shows, above 0 and at most 60");
      }
      // Tested before the push: with 9 frames held, a tenth is refused.
      if (texture->frames.size() == kMaxTextureFrames) return Fail(error, line, "a texture has at most 9 frames");
      texture->frames.push_back(frame);
    } else {
      return Fail(error, line, "unknown texture option " + option);
    }
  }
  // Both or neither: a still texture has no frames and 0 seconds, so the two sides agree. `time
  // 0.5` without a frame, or a frame without `time`, makes them differ. 0 can stand for "not
  // given" because ReadFrameSeconds refuses it.
  if (texture->frames.empty() != (texture->seconds == 0.0f)) {
    return Fail(error, line, "an animated texture needs the time its own picture shows and a frame or more");
  }
  return true;
}

}  // namespace

std::string MeshDataName(const std::string& mesh) { return mesh + ".data"; }

const CellDesc* CityDesc::CellAt(f32 x, f32 z) const {
  // Before a grid is read the cell size is 0, and the divisions below need a positive one.
  if (cellSize <= 0) return nullptr;
  // floor, not a plain cast, which would round towards zero: with cells of 10, x = -0.5 gives
  // column -1 and is outside, where a cast would give column 0. A point on a border belongs to the
  // higher cell (x = 20 is column 2), so the grid's far edges lie outside it.
  const int column = static_cast<int>(std::floor(x / cellSize));
  const int row = static_cast<int>(std::floor(z / cellSize));
  if (column < 0 || row < 0 || column >= columns || row >= rows) return nullptr;
  return &Cell(column, row);
}

// Clears *city first, sourceDir included, so a caller sets that folder after the parse. On failure
// *city keeps what the earlier lines put there and is fit for use only when the result is true.
// Names that options refer to, such as an instance's mesh or a texture's frames, are stored
// without being looked up.
bool ParseCity(const std::string& text, CityDesc* city, std::string* error) {
  *city = CityDesc{};
  std::istringstream lines(text);
  std::string line;
  // Points into city->cells. It stays valid because only `grid` adds cells, and a second `grid` is
  // refused, so the vector does not grow once a cell has been picked.
  CellDesc* cell = nullptr;
  int number = 0;
  while (std::getline(lines, line)) {
    // Counted before blank and comment lines are skipped, so the number in a message matches the
    // line in the text.
    ++number;
    // A '#' cuts the line wherever it stands, even within a word, so no name or path can contain
    // one.
    if (const size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
    std::istringstream words(line);
    std::string keyword;
    if (!(words >> keyword)) continue;
    if (keyword == "city") {
      // Reading path[0] needs no length test: a word that was read has at least one character.
      if (!(words >> city->path) || city->path.find("..") != std::string::npos || city->path[0] == '/') {
        return Fail(error, number, "city needs a path inside the disc");
      }
    } else if (keyword == "grid") {
      if (!city->cells.empty()) return Fail(error, number, "grid given twice");
      // The size test is written as a negation so that a NaN fails it too.
      if (!(words >> city->columns >> city->rows >> city->cellSize) || city->columns < 1 || city->rows < 1 ||
          city->columns * city->rows > 1000 || !(city->cellSize > 0)) {
        return Fail(error, number, "grid needs columns, rows (at most 1000 cells) and a positive cell size");
      }
      // The cell ids below are hashed from the path, so it must be known by now.
      if (city->path.empty()) return Fail(error, number, "city must come before grid");
      // Row by row is the order Cell() counts on: with 4 columns, column 1 of row 2 is at index 2
      // * 4 + 1 = 9.
      for (int r = 0; r < city->rows; ++r) {
        for (int c = 0; c < city->columns; ++c) {
          CellDesc desc;
          desc.column = c;
          desc.row = r;
          // For the path "cities/sample/sample", column 1 of row 2 gets the hash of
          // "cities/sample/sample/cell_1_2". The id therefore changes with the path but not with
          // the size of the grid.
          desc.id = NameId(city->path + "/cell_" + std::to_string(c) + "_" + std::to_string(r));
          city->cells.push_back(desc);
        }
      }
    } else if (keyword == "neighbourviews") {
      city->neighbourViews = true;
    } else if (keyword == "cell") {
      int c = -1;
      int r = -1;
      // Without a grid, columns and rows are still 0, so each `cell` line fails here and the index
      // below stays in range.
      if (!(words >> c >> r) || c < 0 || r < 0 || c >= city->columns || r >= city->rows) {
        return Fail(error, number, "cell needs a column and row of the grid");
      }
      // Naming a cell again returns to it: later lines add to the lists it already has.
      cell = &city->cells[static_cast<size_t>(r * city->columns + c)];
      std::string option;
      while (words >> option) {
        int value = 0;
        if (option == "outdoor") {
          cell->outdoor = true;
        } else if ((option == "create" || option == "release") && (words >> value) && value >= 0 && value <= 255) {
          (option == "create" ? cell->createPerFrame : cell->releasePerFrame) = static_cast<u8>(value);
        } else {
          // A `create` or `release` whose number is missing or outside 0 to 255 ends here as well,
          // which keeps the cast to u8 above from losing bits.
          return Fail(error, number, "unknown cell option " + option);
        }
      }
    } else if (keyword == "aimap" || keyword == "aiblock") {
      if (cell == nullptr) return Fail(error, number, keyword + " outside a cell");
      if (keyword == "aimap") {
        cell->aiMap = true;
        // The height is optional. Setting 0 here also clears the height of an earlier `aimap` line
        // of the same cell.
        if (!(words >> cell->aiMapY)) cell->aiMapY = 0;
      } else {
        discwriter::AiMapBox b{};
        // The strict tests refuse a rectangle without area and corners given in the wrong order.
        if (!(words >> b.x0 >> b.z0 >> b.x1 >> b.z1) || !(b.x0 < b.x1) || !(b.z0 < b.z1)) {
          return Fail(error, number, "aiblock needs a rectangle X0 Z0 X1 Z1 (X0 < X1, Z0 < Z1)");
        }
        cell->aiBlocks.push_back(b);
      }
    } else if (keyword == "aijump") {
      // Jumps, like doors and characters, belong to the city and need no current cell. In the
      // message's terms, segment A runs from fromA to fromB and segment B from toA to toB.
      discwriter::AiMapJump j{};
      if (!(words >> j.fromA.x >> j.fromA.z >> j.fromB.x >> j.fromB.z >> j.toA.x >> j.toA.z >> j.toB.x >> j.toB.z)) {
        return Fail(error, number, "aijump needs two segments AX0 AZ0 AX1 AZ1 BX0 BZ0 BX1 BZ1");
      }
      city->aiJumps.push_back(j);
    } else if (keyword == "character") {
      CityDesc::Character character;
      character.line = number;
      if (!(words >> character.name >> character.file) || !EndsWith(character.file, ".rig")) {
        return Fail(error, number, "character needs a name and a .rig file");
      }
      if (character.file[0] == '/') return Fail(error, number, "character file " + character.file + " must be relative to the description");
      // Characters are told apart by name; two of them may share a .rig file.
      for (const CityDesc::Character& other : city->characters) {
        if (other.name == character.name) return Fail(error, number, "the city has a character " + character.name + " already");
      }
      city->characters.push_back(character);
    } else if (keyword == "aidoor") {
      std::string name, option;
      discwriter::AiMapDoor d{};
      if (!(words >> name >> d.x >> d.z)) return Fail(error, number, "aidoor needs a name and a point X Z");
      // The same hash as an instance's id, so a door and an instance of one name carry the same
      // number.
      d.controlId = NameId(name);
      if (words >> option) {
        if (option != "closed") return Fail(error, number, "unknown aidoor option " + option);
        d.closed = true;
      }
      city->aiDoors.push_back(d);
    } else if (keyword == "instance" || keyword == "mesh" || keyword == "meshdata" || keyword == "texture" ||
               keyword == "collision") {
      if (cell == nullptr) return Fail(error, number, keyword + " outside a cell");
      std::string name;
      if (!(words >> name)) return Fail(error, number, keyword + " needs a name");
      if (keyword == "instance") {
        InstanceDesc inst;
        inst.name = name;
        inst.line = number;
        inst.id = NameId(name);
        if (!(words >> inst.position[0] >> inst.position[1] >> inst.position[2])) {
          return Fail(error, number, "instance needs a position");
        }
        // An instance a cell lists again lies in the cell that listed it first.
        bool seen = false;
        // Looks through all cells, the current one included, since the first listing may stand in
        // any of them.
        for (const CellDesc& other : city->cells) {
          for (const InstanceDesc& earlier : other.instances) seen = seen || earlier.id == inst.id;
        }
        // Comparing addresses works because both pointers lead into city->cells. A point off the
        // grid gives null, which differs from the current cell, so it fails too. Only x and z
        // count; the height is free.
        if (!seen && city->CellAt(inst.position[0], inst.position[2]) != cell) {
          return Fail(error, number, "instance " + name + " lies outside its cell");
        }
        std::string option;
        // Options are taken in the order written. Those that read their value within the condition
        // (archetype, size, yaw, pitch) fall through to the last branch when the value does not
        // read, and are reported as unknown options; the others have messages of their own.
        while (words >> option) {
          if (option == "extra") {
            inst.extra = true;
          } else if (option == "wide") {
            inst.wide = true;
          } else if (option == "unplaced") {
            inst.unplaced = true;
          } else if (option == "archetype" && (words >> inst.archetype)) {
          } else if (option == "size" && (words >> inst.size) && inst.size <= (1u << 20)) {
          } else if (option == "light") {
            discwriter::LightDesc& light = inst.light;
            if (!(words >> light.colour[0] >> light.colour[1] >> light.colour[2] >> light.nearRadius >>
                  light.farRadius) ||
                !(light.nearRadius >= 0.0f) || !(light.farRadius > light.nearRadius)) {
              return Fail(error, number, "light needs a colour R G B, a near radius and a larger far radius");
            }
            // The position was read before the options, so the light can take it over here.
            for (int i = 0; i < 3; ++i) light.position[i] = inst.position[i];
            inst.hasLight = true;
          } else if (option == "bounds") {
            if (!(words >> inst.boundsMin[0] >> inst.boundsMin[1] >> inst.boundsMin[2] >> inst.boundsMax[0] >>
                  inst.boundsMax[1] >> inst.boundsMax[2])) {
              return Fail(error, number, "bounds needs two corners MINX MINY MINZ MAXX MAXY MAXZ");
            }
          } else if (option == "priority") {
            if (!(words >> inst.zonePriority)) return Fail(error, number, "priority needs a number");
          } else if (option == "yaw" && (words >> inst.yaw)) {
          } else if (option == "pitch" && (words >> inst.pitch)) {
          } else if (option == "mesh") {
            // Kept as a name only, so the mesh may be described on a later line; the same goes for
            // `shape`.
            if (!(words >> inst.mesh)) return Fail(error, number, "mesh needs the name of a mesh");
          } else if (option == "shape") {
            if (!(words >> inst.shape)) return Fail(error, number, "shape needs the name of a collision");
          } else if (option == "tree") {
            // At least 1 particle, because 0 in the description means that there is no tree.
            if (!(words >> inst.treeTexture >> inst.treeParticles >> inst.treeRadius >> inst.treeHeight) ||
                inst.treeParticles < 1 || inst.treeParticles > 64 || !(inst.treeRadius >= 0.25f && inst.treeRadius <= 6.0f) ||
                !(inst.treeHeight >= 0.0f && inst.treeHeight <= 100.0f)) {
              return Fail(error, number,
                          "tree needs a texture, 1 to 64 particles, a crown radius of 0.25 to 6 and a height of 0 to 100");
            }
          } else if (option == "slide") {
            // The time must be above 0 because slideSeconds of 0 means no position track.
            if (!(words >> inst.slide[0] >> inst.slide[1] >> inst.slide[2] >> inst.slideSeconds) ||
                !(inst.slideSeconds > 0.0f)) {
              return Fail(error, number, "slide needs a move DX DY DZ and a time in seconds above 0");
            }
          } else if (option == "rail") {
            // Points are read until a read fails, and the failed stream also ends the option loop.
            // `rail` must therefore be the last option of its line, as must `campath` and
            // `children`, so a line can hold one of the three.
            f32 x, y, z;
            while (words >> x >> y >> z) inst.rail.insert(inst.rail.end(), {x, y, z});
            // 6 numbers are two points of x, y and z.
            if (inst.rail.size() < 6) return Fail(error, number, "rail needs two points or more, x y z each");
          } else if (option == "camera") {
            if (!(words >> inst.cameraEye[0] >> inst.cameraEye[1] >> inst.cameraEye[2] >> inst.cameraLook[0] >>
                  inst.cameraLook[1] >> inst.cameraLook[2] >> inst.cameraFovDegrees) ||
                !(inst.cameraFovDegrees > 0.0f && inst.cameraFovDegrees < 180.0f)) {
              return Fail(error, number,
                          "camera needs an eye EX EY EZ, a look-at point LX LY LZ and a field of view of 1 to 179 degrees");
            }
            // Lets a later `campath` on this line through; the path is refused without an eye and
            // look-at point before it.
            inst.hasCamera = true;
          } else if (option == "campath") {
            f32 x, y, z;
            if (!inst.hasCamera || !(words >> inst.cameraPathSeconds) || !(inst.cameraPathSeconds > 0.0f)) {
              return Fail(error, number,
                          "campath needs a camera before it and a time in seconds above 0 between its points");
            }
            while (words >> x >> y >> z) inst.cameraPath.insert(inst.cameraPath.end(), {x, y, z});
            if (inst.cameraPath.size() < 6) return Fail(error, number, "campath needs two points or more, x y z each");
          } else if (option == "children") {
            // Each remaining word is taken as a child's name, even one spelled like an option.
            std::string child;
            while (words >> child) inst.children.push_back(child);
            if (inst.children.empty()) return Fail(error, number, "children needs one instance name or more");
          } else if (option == "external" && inst.hasLight) {
            // Reached only when `light` came earlier on the line, as it changes that light's
            // entry.
            inst.light.external = true;
          } else {
            return Fail(error, number, "unknown instance option " + option);
          }
        }
        // Added after the whole line has been read, so a line that fails leaves no half-filled
        // instance.
        cell->instances.push_back(inst);
      } else if (keyword == "collision") {
        CollisionDesc shape;
        shape.name = name;
        shape.id = NameId(name);
        shape.line = number;
        if (!(words >> shape.halfExtents[0] >> shape.halfExtents[1] >> shape.halfExtents[2]) ||
            !(shape.halfExtents[0] > 0.0f && shape.halfExtents[1] > 0.0f && shape.halfExtents[2] > 0.0f)) {
          return Fail(error, number, "collision needs the half extents of its box");
        }
        std::string option;
        while (words >> option) {
          if (option == "centre") {
            if (!(words >> shape.centre[0] >> shape.centre[1] >> shape.centre[2])) {
              return Fail(error, number, "centre needs a point X Y Z");
            }
          } else if (option == "unlike") {
            shape.unlikeMesh = true;
          } else {
            return Fail(error, number, "unknown collision option " + option);
          }
        }
        // A box several cells list is written once, from its first line: the
        // others must say the same.
        for (const CellDesc& other : city->cells) {
          // The values are compared exactly, as numbers and not as text: `1.0` and `1.00` agree. A
          // box without `centre` has the centre 0 0 0 and matches one that spells it out.
          for (const CollisionDesc& earlier : other.collisions) {
            if (earlier.id != shape.id) continue;
            bool same = earlier.unlikeMesh == shape.unlikeMesh;
            for (int k = 0; k < 3; ++k) {
              same = same && earlier.halfExtents[k] == shape.halfExtents[k] && earlier.centre[k] == shape.centre[k];
            }
            if (!same) {
              return Fail(error, number,
                          "collision " + name + " differs from its line " + std::to_string(earlier.line));
            }
          }
        }
        cell->collisions.push_back(shape);
      } else {
        DataDesc data;
        data.name = name;
        data.id = NameId(name);
        data.line = number;
        std::string size;
        if (!(words >> size)) return Fail(error, number, keyword + " needs a size or a file");
        // Null for `meshdata`, which takes a size and no file.
        const char* wanted = keyword == "mesh" ? ".mesh" : keyword == "texture" ? ".png" : nullptr;
        if (wanted != nullptr && EndsWith(size, wanted)) {
          if (size[0] == '/') {
            return Fail(error, number, keyword + " file " + size + " must be relative to the description");
          }
          data.file = size;
        } else {
          // The whole word must be a number: `12k` stops at the k and is refused. `-5` wraps to a
          // huge value and fails the upper limit.
          char* end = nullptr;
          const unsigned long bytes = std::strtoul(size.c_str(), &end, 10);
          if (*end != '\0' || bytes == 0 || bytes > (1u << 20)) {
            return Fail(error, number,
                        keyword + (wanted != nullptr ? std::string(" needs a ") + wanted + " file or" : " needs") +
                            " a size of 1 byte to 1 MB");
          }
          data.bytes = static_cast<u32>(bytes);
        }
        if (keyword == "texture" && !ReadTextureOptions(words, &data, error, number)) return false;
        if (keyword == "mesh" && !data.file.empty()) {
          // A described mesh brings its mesh data, listed beside it.
          DataDesc meshData = data;
          // The copy keeps the file and line of the mesh; only name and id change. `mesh wall
          // wall.mesh` also lists the mesh data "wall.data". A mesh given as a size brings none.
          meshData.name = MeshDataName(name);
          meshData.id = NameId(meshData.name);
          cell->meshData.push_back(meshData);
        }
        (keyword == "mesh" ? cell->meshes : keyword == "meshdata" ? cell->meshData : cell->textures).push_back(data);
      }
    } else {
      return Fail(error, number, "unknown keyword " + keyword);
    }
  }
  if (city->cells.empty()) return Fail(error, number, "no grid");
  return true;
}

}  // namespace citybuilder
