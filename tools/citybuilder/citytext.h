// A small city described in text (citytext.md): its grid of cells and, in
// each cell, its instances, collision shapes, meshes, mesh data and textures.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "tools/discwriter/aimapwriter.h"
#include "tools/discwriter/lightwriter.h"

namespace citybuilder {

struct InstanceDesc {
  std::string name;
  u32 id = 0;
  f32 position[3] = {};
  std::string archetype;  // empty: none
  bool extra = false;     // one of the cell's extra objects rather than of a view
  bool wide = false;      // seen from every view (a ground, a large building)
  bool unplaced = false;  // in no view and no extras: the city never makes it, scripts may
  u32 size = 0;           // the record is padded to about this many bytes (0: as small as it is)
  bool hasLight = false;  // the record carries a light entry
  f32 zonePriority = 0;   // a zone's priority (smaller is stronger)
  f32 boundsMin[3] = {};  // local bounds of a zone or an event box
  f32 boundsMax[3] = {};
  f32 yaw = 0;            // degrees about +y
  f32 pitch = 0;          // degrees about +x, turned before the yaw
  std::vector<f32> rail;  // x y z of each rail point, in the instance's space
  std::vector<std::string> children;  // names of its child instances (a breakable's pieces)
  f32 slide[3] = {};      // an animated object's move from its position
  f32 slideSeconds = 0;   // 0: no position track
  discwriter::LightDesc light;
  std::string mesh;       // the record's own mesh (its mesh entry); empty: none
  std::string shape;      // the record's own collision shape (its collision entry), a collision of the city; empty: none
  // A tree's crown of particles (the record's tree particle entry); 0 particles: none.
  std::string treeTexture;
  u32 treeParticles = 0;
  f32 treeRadius = 0;     // of the crown
  f32 treeHeight = 0;     // of the crown's centre above the instance
  // A camera (the record's instance camera entry): its eye and the point it
  // looks at, in the instance's space, and its field of view across.
  bool hasCamera = false;
  f32 cameraEye[3] = {};
  f32 cameraLook[3] = {};
  f32 cameraFovDegrees = 0;
  // The camera's eye path (x y z of each point, in the instance's space),
  // its points cameraPathSeconds apart: a position track of the city's
  // dataset that the camera entry names.
  std::vector<f32> cameraPath;
  f32 cameraPathSeconds = 0;
  int line = 0;  // the description's line that names it
};

// A frame of an animated texture: the texture shown, and for how long.
struct TextureFrameDesc {
  std::string name;
  f32 seconds = 0;
};

struct DataDesc {
  std::string name;
  u32 id = 0;
  u32 bytes = 0;      // a placeholder block of this size, when no file is named
  std::string file;   // the source (a .mesh description or a .png picture), relative to the description
  int line = 0;       // the description's line that names it
  // An animated texture: how long its own picture shows (0 for a texture
  // that is not animated), then its frames in order, each a texture of the
  // city (at most 9).
  f32 seconds = 0;
  std::vector<TextureFrameDesc> frames;
};

struct CollisionDesc {
  std::string name;
  u32 id = 0;
  f32 halfExtents[3] = {};
  f32 centre[3] = {};       // the box's centre, in the space of the instances that take it
  bool unlikeMesh = false;  // the box differs from the bounds of its instances' meshes on purpose
  int line = 0;             // the description's line that names it
};

struct CellDesc {
  int column = 0;
  int row = 0;
  u32 id = 0;
  bool outdoor = false;
  u8 createPerFrame = 10;
  u8 releasePerFrame = 10;
  std::vector<InstanceDesc> instances;
  std::vector<CollisionDesc> collisions;
  std::vector<DataDesc> meshes;
  std::vector<DataDesc> meshData;
  std::vector<DataDesc> textures;
  // The cell's AI map (`aimap`): its ground at aiMapY is walkable but for the
  // blocks (`aiblock`, x0 z0 x1 z1 each).
  bool aiMap = false;
  f32 aiMapY = 0;
  std::vector<discwriter::AiMapBox> aiBlocks;
};

struct CityDesc {
  std::string path;  // on the disc, "cities/sample/sample"
  int columns = 0;
  int rows = 0;
  f32 cellSize = 0;
  // A cell's views also list the instances of the cells it holds physically
  // (`neighbourviews`), so that the city seen from a cell shows them.
  bool neighbourViews = false;
  std::vector<CellDesc> cells;  // row by row
  std::vector<discwriter::AiMapJump> aiJumps;  // `aijump`
  std::vector<discwriter::AiMapDoor> aiDoors;  // `aidoor`
  // `character NAME FILE.rig`: the persons' characters the city carries.
  struct Character {
    std::string name;
    std::string file;  // relative to the description
    int line = 0;
  };
  std::vector<Character> characters;
  // The folder the description's files are named from (empty: the current one).
  std::string sourceDir;

  const CellDesc& Cell(int column, int row) const { return cells[static_cast<size_t>(row * columns + column)]; }
  // The cell whose box holds (x, z), or null.
  const CellDesc* CellAt(f32 x, f32 z) const;
};

// The name of a described mesh's mesh data.
std::string MeshDataName(const std::string& mesh);

// Reads a description; false with a message naming the line when it is not
// one.
bool ParseCity(const std::string& text, CityDesc* city, std::string* error);

}  // namespace citybuilder
