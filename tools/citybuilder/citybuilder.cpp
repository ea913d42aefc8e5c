#include "tools/citybuilder/citybuilder.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <set>
#include <tuple>

#include "core/crc32.h"
#include "core/dataset.h"
#include "host/bigendian.h"
#include "stream/citygridcell.h"
#include "stream/rominstance.h"
#include "stream/streamfiles.h"
#include "tools/citybuilder/cityaimap.h"
#include "tools/discwriter/cellwriter.h"
#include "tools/discwriter/characterwriter.h"
#include "tools/discwriter/citygridwriter.h"
#include "tools/discwriter/collisionwriter.h"
#include "tools/discwriter/discfolder.h"
#include "tools/discwriter/duplicateddatawriter.h"
#include "tools/discwriter/lightwriter.h"
#include "tools/discwriter/mesh3dwriter.h"
#include "tools/discwriter/meshdescription.h"
#include "tools/discwriter/rominstancewriter.h"
#include "tools/discwriter/streamfilewriter.h"
#include "tools/discwriter/texromwriter.h"
#include "render/treemgr.h"
#include "tools/discwriter/treewriter.h"
#include "tools/discwriter/vararraywriter.h"

namespace citybuilder {

namespace {

constexpr int kPhysicalRing = 1;
constexpr int kOuterRing = 2;
constexpr u32 kSizeClassBytes = 128;
// The entry type of an instance's padding: no reader looks for it.
constexpr u32 kPaddingEntry = 31;
// A rail's keys are a second apart.
constexpr f32 kRailTicksPerPoint = 4800.0f;
constexpr f32 kTicksPerSecond = 4800.0f;
// An instance camera entry's words: eye, look-at point, rotation, near, far,
// field of view, aspect and five track ids.
constexpr u32 kInstanceCameraEntryWords = 19;

std::vector<u8> TaggedBytes(u32 size, u32 id) {
  std::vector<u8> bytes(size);
  for (u32 i = 0; i < size; ++i) bytes[i] = static_cast<u8>(id + i);
  return bytes;
}

bool IsCityTexture(const CityDesc& city, const std::string& name) {
  for (const CellDesc& cell : city.cells) {
    for (const DataDesc& texture : cell.textures) {
      if (texture.name == name) return true;
    }
  }
  return false;
}

// The bytes of a mesh, mesh data or texture: a tagged placeholder block, or
// the record made from the named file; false with *error naming the
// description's line when the file does not make one.
bool DataBytes(const CityDesc& city, CellList kind, const DataDesc& d, std::vector<u8>* out, std::string* error) {
  if (d.file.empty()) {
    *out = TaggedBytes(d.bytes, d.id);
    return true;
  }
  const std::string path = city.sourceDir.empty() ? d.file : city.sourceDir + "/" + d.file;
  auto fail = [&](const std::string& why) {
    *error = "line " + std::to_string(d.line) + ": " + path + ": " + why;
    return false;
  };
  std::string why;
  if (kind == CELL_LIST_TEXTURES) {
    discwriter::Image image;
    if (!discwriter::ReadImagePng(path, &image, &why)) return fail(why);
    discwriter::TexRomSpec spec;
    spec.repeatS = spec.repeatT = true;
    spec.linearMin = true;
    spec.mipLevels = 4;
    spec.baseTime = d.seconds;
    for (const TextureFrameDesc& frame : d.frames) {
      // A frame is streamed by its name when the animation comes to it.
      if (!IsCityTexture(city, frame.name)) {
        *error = "line " + std::to_string(d.line) + ": frame " + frame.name + " is no texture of the city";
        return false;
      }
      spec.frames.push_back(discwriter::TexRomFrameSpec{frame.seconds, Halvoran::Crc32(frame.name.c_str()).Value()});
    }
    *out = discwriter::TexRomBytes(image, spec, &why);
    return out->empty() ? fail(why) : true;
  }
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail("cannot be read");
  std::ostringstream text;
  text << file.rdbuf();
  discwriter::MeshDescription mesh;
  if (!discwriter::ParseMeshDescription(text.str(), &mesh, &why)) return fail(why);
  if (kind == CELL_LIST_MESHES) {
    const u32 dataKey = Halvoran::Crc32(MeshDataName(d.name).c_str()).Value();
    *out = discwriter::Mesh3dBytes(mesh, dataKey, &why);
  } else {
    *out = discwriter::Mesh3dDataBytes(mesh, &why);
  }
  return out->empty() ? fail(why) : true;
}

// Words as the big-endian bytes of an entry's data.
std::vector<u8> BigEndianWords(std::initializer_list<u32> words) {
  std::vector<u8> bytes(words.size() * sizeof(be_u32));
  auto* out = reinterpret_cast<be_u32*>(bytes.data());
  for (u32 word : words) *out++ = word;
  return bytes;
}

// Appends each id once, keeping the first place.
void AddOnce(std::vector<u32>& ids, u32 id) {
  if (std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

// The ids of every list of the cells.
std::array<std::vector<u32>, CELL_NUM_LISTS> DataOf(const std::vector<const CellDesc*>& cells) {
  std::array<std::vector<u32>, CELL_NUM_LISTS> ids;
  for (const CellDesc* cell : cells) {
    for (const InstanceDesc& inst : cell->instances) AddOnce(ids[CELL_LIST_INSTANCES], inst.id);
    for (const CollisionDesc& shape : cell->collisions) AddOnce(ids[CELL_LIST_COLLISION], shape.id);
    for (const DataDesc& d : cell->meshes) AddOnce(ids[CELL_LIST_MESHES], d.id);
    for (const DataDesc& d : cell->meshData) AddOnce(ids[CELL_LIST_MESHDATA], d.id);
    for (const DataDesc& d : cell->textures) AddOnce(ids[CELL_LIST_TEXTURES], d.id);
  }
  return ids;
}

std::vector<u32> Without(const std::vector<u32>& all, const std::vector<u32>& kept) {
  std::vector<u32> out;
  for (u32 id : all) {
    if (std::find(kept.begin(), kept.end(), id) == kept.end()) out.push_back(id);
  }
  return out;
}

// The views that face the point from the cell's centre.
std::vector<u32> ViewsOf(const CityDesc& city, const CellDesc& cell, const InstanceDesc& inst) {
  if (inst.wide) return {0, 1, 2, 3};
  const f32* position = inst.position;
  const f32 dx = position[0] - (static_cast<f32>(cell.column) + 0.5f) * city.cellSize;
  const f32 dz = position[2] - (static_cast<f32>(cell.row) + 0.5f) * city.cellSize;
  std::vector<u32> views;
  if (dx > 0) views.push_back(0);
  if (dz > 0) views.push_back(1);
  if (dx < 0) views.push_back(2);
  if (dz < 0) views.push_back(3);
  if (views.empty()) views.push_back(0);
  return views;
}

// The four planes of the box [x0, x1] x [z0, z1], of any height.
std::vector<discwriter::CellDescription::Plane> BoxPlanes(f32 x0, f32 z0, f32 x1, f32 z1) {
  return {{{1, 0, 0}, x1}, {{-1, 0, 0}, -x0}, {{0, 0, 1}, z1}, {{0, 0, -1}, -z0}};
}

// An id list whose difference part and rest both hold the ids.
discwriter::CellDescription::IdList Twice(const std::vector<u32>& ids) {
  discwriter::CellDescription::IdList list;
  list.ids = ids;
  list.ids.insert(list.ids.end(), ids.begin(), ids.end());
  list.difference = static_cast<u16>(std::min<size_t>(ids.size(), 0xFFFF));
  return list;
}

void CountSize(std::map<u32, u32>& classes, size_t bytes) {
  const u32 size = static_cast<u32>((bytes + kSizeClassBytes - 1) / kSizeClassBytes * kSizeClassBytes);
  ++classes[size];
}

// The cells a cell holds (it and its neighbours, the physical ones first),
// and the data of the cells it holds physically.
struct Holding {
  std::vector<const CellDesc*> neighbours;
  u32 numPhysical = 0;
  std::vector<u32> cells;  // its own id, then its neighbours'
  std::array<std::vector<u32>, CELL_NUM_LISTS> data;
};

Holding HoldingOf(const CityDesc& city, const CellDesc& cell) {
  Holding holding;
  holding.neighbours = CellNeighbours(city, cell.column, cell.row, &holding.numPhysical);
  std::vector<const CellDesc*> physical = {&cell};
  holding.cells.push_back(cell.id);
  for (size_t n = 0; n < holding.neighbours.size(); ++n) {
    holding.cells.push_back(holding.neighbours[n]->id);
    if (n < holding.numPhysical) physical.push_back(holding.neighbours[n]);
  }
  holding.data = DataOf(physical);
  holding.data[CELL_LIST_SUBCELLS] = holding.cells;
  return holding;
}

// The duplicated-data file: for the start in each cell (previous cell 0)
// everything it holds, and for each move from a physical neighbour what the
// move adds to what that neighbour held. holdings[i] is what city.cells[i]
// holds.
discwriter::DuplicatedDataWriter Moves(const CityDesc& city, const std::vector<Holding>& holdings,
                                       const std::array<std::map<u32, std::vector<u8>>, CELL_NUM_LISTS>& records) {
  // The file's data type of each list: 0 cell, 1 instance, 2 collision,
  // 3 texture, 4 mesh data, 5 mesh.
  static constexpr int kFileType[CELL_NUM_LISTS] = {0, 1, 2, 5, 4, 3};
  const Holding nothing;
  discwriter::DuplicatedDataWriter writer;
  for (size_t c = 0; c < city.cells.size(); ++c) {
    const CellDesc& cell = city.cells[c];
    const Holding& entered = holdings[c];
    std::vector<const CellDesc*> from(entered.neighbours.begin(), entered.neighbours.begin() + entered.numPhysical);
    from.insert(from.begin(), nullptr);  // the start
    for (const CellDesc* previous : from) {
      const u32 previousId = previous != nullptr ? previous->id : 0;
      const Holding& left =
          previous != nullptr ? holdings[static_cast<size_t>(previous - city.cells.data())] : nothing;
      writer.AddPair(cell.id, previousId);
      for (u32 list = 0; list < CELL_NUM_LISTS; ++list) {
        for (u32 id : Without(entered.data[list], left.data[list])) {
          const auto found = records[list].find(id);
          if (found != records[list].end()) writer.Add(cell.id, previousId, kFileType[list], id, found->second);
        }
      }
    }
  }
  return writer;
}

// The name id of an instance's camera path track.
u32 CameraPathKey(const InstanceDesc& inst) { return Halvoran::Crc32((inst.name + "_campath").c_str()).Value(); }

// The instance camera entry: eye, look-at point, no rotation (the camera
// looks from its eye at the point), the camera record's own near, far and
// aspect, the field of view in radians and the eye path's track.
std::vector<u8> CameraEntryBytes(const InstanceDesc& inst) {
  std::vector<u8> bytes(kInstanceCameraEntryWords * 4, 0);
  const f32 fields[] = {inst.cameraEye[0],  inst.cameraEye[1],  inst.cameraEye[2],
                        inst.cameraLook[0], inst.cameraLook[1], inst.cameraLook[2]};
  for (size_t i = 0; i < std::size(fields); ++i) host::WriteBig<f32>(&bytes[4 * i], fields[i]);
  host::WriteBig<f32>(&bytes[4 * 12], inst.cameraFovDegrees * 0.017453292f);
  if (!inst.cameraPath.empty()) host::WriteBig<u32>(&bytes[4 * 14], CameraPathKey(inst));
  return bytes;
}

}  // namespace

std::string CityDatasetPath(const CityDesc& city) { return city.path + ".ddf"; }
u32 CityGridKey(const CityDesc& city) { return Halvoran::Crc32(city.path.c_str()).Value(); }

std::vector<const CellDesc*> CellNeighbours(const CityDesc& city, int column, int row, u32* numPhysical) {
  std::vector<const CellDesc*> out;
  for (int ring = kPhysicalRing; ring <= kOuterRing; ++ring) {
    for (int r = row - ring; r <= row + ring; ++r) {
      for (int c = column - ring; c <= column + ring; ++c) {
        if (std::max(std::abs(r - row), std::abs(c - column)) != ring) continue;
        if (c < 0 || r < 0 || c >= city.columns || r >= city.rows) continue;
        out.push_back(&city.Cell(c, r));
      }
    }
    if (ring == kPhysicalRing && numPhysical != nullptr) *numPhysical = static_cast<u32>(out.size());
  }
  return out;
}

CityFiles BuildCity(const CityDesc& city) {
  CityFiles files;
  std::string error;
  return BuildCity(city, &files, &error) ? files : CityFiles{};
}

namespace {

// The cells' view lists index the grid with 16 bits: the instance that would
// take the grid past 65,535 is refused, at its line.
bool GridFitsIndexes(const CityDesc& city, std::string* error) {
  std::set<u32> distinct;
  for (const CellDesc& cell : city.cells) {
    for (const InstanceDesc& inst : cell.instances) {
      if (!distinct.insert(inst.id).second || distinct.size() <= kMaxGridInstances) continue;
      *error = "line " + std::to_string(inst.line) + ": instance " + inst.name + " is one more than the " +
               std::to_string(kMaxGridInstances) + " instances a city can index";
      return false;
    }
  }
  return true;
}

// An instance's own shape must be a collision the city streams, or its body
// would wait for it for ever.
bool ShapesAreCollisions(const CityDesc& city, std::string* error) {
  std::set<u32> collisions;
  for (const CellDesc& cell : city.cells) {
    for (const CollisionDesc& shape : cell.collisions) collisions.insert(shape.id);
  }
  for (const CellDesc& cell : city.cells) {
    for (const InstanceDesc& inst : cell.instances) {
      if (inst.shape.empty() || collisions.count(Halvoran::Crc32(inst.shape.c_str()).Value()) != 0) continue;
      *error = "line " + std::to_string(inst.line) + ": shape " + inst.shape + " is no collision of the city";
      return false;
    }
  }
  return true;
}

// The parent of each instance that another names among its children; a
// child named twice, or a name that is no instance of the city, is refused.
bool ParentsOf(const CityDesc& city, std::map<u32, const InstanceDesc*>* parents, std::string* error) {
  std::set<u32> known;
  for (const CellDesc& cell : city.cells) {
    for (const InstanceDesc& inst : cell.instances) known.insert(inst.id);
  }
  for (const CellDesc& cell : city.cells) {
    for (const InstanceDesc& inst : cell.instances) {
      for (const std::string& name : inst.children) {
        const u32 id = Halvoran::Crc32(name.c_str()).Value();
        const std::string where = "line " + std::to_string(inst.line) + ": child " + name;
        if (known.count(id) == 0) {
          *error = where + " is no instance of the city";
          return false;
        }
        // A parent listed again by a later cell is the same instance.
        const auto [at, added] = parents->emplace(id, &inst);
        if (!added && at->second->id != inst.id) {
          *error = where + " has another parent already";
          return false;
        }
      }
    }
  }
  return true;
}

// Where a child's record places it: its city position relative to its
// parent's, turned back by the parent's yaw (a yaw of d turns the parent's x
// axis to (cos d, 0, sin d) and its z axis to (-sin d, 0, cos d)).
void RelativeToParent(const InstanceDesc& child, const InstanceDesc& parent, f32 out[3]) {
  const f32 dx = child.position[0] - parent.position[0];
  const f32 dz = child.position[2] - parent.position[2];
  const f32 yaw = parent.yaw * 0.017453292f;
  out[0] = std::cos(yaw) * dx + std::sin(yaw) * dz;
  out[1] = child.position[1] - parent.position[1];
  out[2] = -std::sin(yaw) * dx + std::cos(yaw) * dz;
}

}  // namespace

bool BuildCity(const CityDesc& city, CityFiles* out, std::string* error) {
  if (!GridFitsIndexes(city, error)) return false;
  std::map<u32, const InstanceDesc*> parents;
  if (!ParentsOf(city, &parents, error)) return false;
  if (!ShapesAreCollisions(city, error)) return false;
  // The grid: every instance once, in the order the cells list them.
  std::vector<u32> gridIds;
  std::map<u32, u16> gridIndex;
  discwriter::StreamFileWriter instanceFile(STREAM_TYPE_INSTANCE);
  discwriter::StreamFileWriter cellFile(STREAM_TYPE_CELL);
  discwriter::StreamFileWriter collisionFile(STREAM_TYPE_COLLISION);
  discwriter::StreamFileWriter meshFile(STREAM_TYPE_MESH);
  discwriter::StreamFileWriter meshDataFile(STREAM_TYPE_MESHDATA);
  discwriter::StreamFileWriter textureFile(STREAM_TYPE_TEXTURE);
  std::map<u32, u32> sizeClasses;
  std::set<u32> written;
  // Every record's bytes by list, for the duplicated-data file.
  std::array<std::map<u32, std::vector<u8>>, CELL_NUM_LISTS> records;
  for (const CellDesc& cell : city.cells) {
    for (const InstanceDesc& inst : cell.instances) {
      if (!written.insert(inst.id).second) continue;
      gridIndex[inst.id] = static_cast<u16>(gridIds.size());
      gridIds.push_back(inst.id);
      const u32 archetype = inst.archetype.empty() ? 0 : Halvoran::Crc32(inst.archetype.c_str()).Value();
      discwriter::RomInstanceWriter writer(inst.id, archetype);
      if (const auto parent = parents.find(inst.id); parent != parents.end()) {
        f32 at[3];
        RelativeToParent(inst, *parent->second, at);
        writer.Position(at[0], at[1], at[2]);
      } else {
        writer.Position(inst.position[0], inst.position[1], inst.position[2]);
      }
      writer.Zone(inst.zonePriority, inst.boundsMin, inst.boundsMax);
      if (inst.yaw != 0.0f || inst.pitch != 0.0f) {
        // The pitch's quaternion times the yaw's: the record's matrix turns
        // by the conjugate, so the object is pitched first, then turned.
        const f32 y = 0.5f * inst.yaw * 0.017453292f, p = 0.5f * inst.pitch * 0.017453292f;
        const f32 sy = std::sin(y), cy = std::cos(y), sp = std::sin(p), cp = std::cos(p);
        writer.Rotation(cy * sp, cp * sy, sp * sy, cp * cy);
      }
      if (!inst.children.empty()) {
        std::vector<u32> ids;
        for (const std::string& name : inst.children) ids.push_back(Halvoran::Crc32(name.c_str()).Value());
        writer.Children(ids);
      }
      if (!inst.rail.empty()) writer.Entry(discwriter::kPathEntry, discwriter::PathTrackBytes(inst.rail, kRailTicksPerPoint));
      if (inst.slideSeconds > 0.0f) {
        const f32 to[3] = {inst.position[0] + inst.slide[0], inst.position[1] + inst.slide[1],
                           inst.position[2] + inst.slide[2]};
        writer.Entry(discwriter::kPositionTrackEntry,
                     discwriter::SlideTrackBytes(inst.position, to, inst.slideSeconds * kTicksPerSecond));
      }
      // Where the instance stands: its city cell (a start marker's cell is
      // where the city starts) and its AI-map cell (0 without one).
      writer.Entry(ROMINSTANCE_ENTRY_CELLINFO, BigEndianWords({cell.id, CityAiMapId(city, cell)}));
      if (inst.hasCamera) writer.Entry(ROMINSTANCE_ENTRY_CAMERA, CameraEntryBytes(inst));
      if (inst.hasLight) writer.Entry(ROMINSTANCE_ENTRY_LIGHT, discwriter::LightRecordBytes(inst.light));
      // The object's own mesh: word 1 of the entry names it.
      if (!inst.mesh.empty()) writer.Entry(ROMINSTANCE_ENTRY_MESH, BigEndianWords({0, Halvoran::Crc32(inst.mesh.c_str()).Value()}));
      // The object's own collision shape (a chain link's body): word 1 names it.
      if (!inst.shape.empty()) writer.Entry(ROMINSTANCE_ENTRY_ICS, BigEndianWords({0, Halvoran::Crc32(inst.shape.c_str()).Value()}));
      if (inst.treeParticles > 0) {
        writer.Entry(ROMINSTANCE_ENTRY_TREE_PARTICLES,
                     discwriter::TreeParticlesBytes(Halvoran::Crc32(inst.treeTexture.c_str()).Value(),
                                                    discwriter::TreeCrown(inst.treeParticles, inst.treeRadius,
                                                                          inst.treeHeight)));
      }
      const size_t plain = writer.Bytes().size();
      if (inst.size > plain + 8) writer.Entry(kPaddingEntry, TaggedBytes(static_cast<u32>(inst.size - plain - 8), inst.id));
      const std::vector<u8> bytes = writer.Bytes();
      CountSize(sizeClasses, bytes.size());
      instanceFile.Add(inst.id, bytes);
      records[CELL_LIST_INSTANCES][inst.id] = bytes;
    }
    for (const CollisionDesc& shape : cell.collisions) {
      if (!written.insert(shape.id).second) continue;
      discwriter::CollisionRecordWriter writer;
      writer.AddBoxHull(V_t{shape.centre[0], shape.centre[1], shape.centre[2]},
                        V_t{shape.halfExtents[0], shape.halfExtents[1], shape.halfExtents[2]});
      const std::vector<u8> bytes = writer.Bytes();
      CountSize(sizeClasses, bytes.size());
      collisionFile.Add(shape.id, bytes);
      records[CELL_LIST_COLLISION][shape.id] = bytes;
    }
    const std::tuple<const std::vector<DataDesc>*, discwriter::StreamFileWriter*, CellList> blobs[] = {
        {&cell.meshes, &meshFile, CELL_LIST_MESHES},
        {&cell.meshData, &meshDataFile, CELL_LIST_MESHDATA},
        {&cell.textures, &textureFile, CELL_LIST_TEXTURES}};
    for (const auto& [list, file, kind] : blobs) {
      for (const DataDesc& d : *list) {
        if (!written.insert(d.id).second) continue;
        std::vector<u8> bytes;
        if (!DataBytes(city, kind, d, &bytes, error)) return false;
        CountSize(sizeClasses, bytes.size());
        file->Add(d.id, bytes);
        records[kind][d.id] = std::move(bytes);
      }
    }
  }

  std::vector<const CellDesc*> allCells;
  for (const CellDesc& cell : city.cells) allCells.push_back(&cell);
  const auto allData = DataOf(allCells);
  std::vector<u32> allCellIds;
  for (const CellDesc& cell : city.cells) allCellIds.push_back(cell.id);

  std::vector<Holding> holdings;
  for (const CellDesc& cell : city.cells) holdings.push_back(HoldingOf(city, cell));

  for (size_t c = 0; c < city.cells.size(); ++c) {
    const CellDesc& cell = city.cells[c];
    const Holding& held = holdings[c];
    const std::vector<const CellDesc*>& neighbours = held.neighbours;
    const u32 numPhysical = held.numPhysical;
    discwriter::CellDescription writer;
    writer.planes = BoxPlanes(static_cast<f32>(cell.column) * city.cellSize,
                                              static_cast<f32>(cell.row) * city.cellSize,
                                              static_cast<f32>(cell.column + 1) * city.cellSize,
                                              static_cast<f32>(cell.row + 1) * city.cellSize);
    writer.physicalNeighbours = static_cast<u8>(numPhysical);
    writer.neighbours.assign(held.cells.begin() + 1, held.cells.end());
    writer.lists[CELL_LIST_SUBCELLS] = Twice(writer.neighbours);
    for (u32 list = CELL_LIST_INSTANCES; list < CELL_NUM_LISTS; ++list) {
      writer.lists[list] = Twice(held.data[list]);
      writer.releases[list] = Without(allData[list], held.data[list]);
    }
    writer.releases[CELL_LIST_SUBCELLS] = Without(allCellIds, held.cells);
    writer.createPerFrame = cell.createPerFrame;
    writer.releasePerFrame = cell.releasePerFrame;
    writer.flags = static_cast<u8>((cell.outdoor ? CELL_FLAG_OUTDOOR : 0));
    writer.views.assign(4, {});
    for (const InstanceDesc& inst : cell.instances) {
      const u16 index = gridIndex[inst.id];
      if (inst.unplaced) continue;
      if (inst.extra) {
        writer.extras.push_back(index);
        continue;
      }
      for (u32 view : ViewsOf(city, cell, inst)) writer.views[view].push_back(index);
    }
    // With neighbour views the objects of the cells a cell holds physically
    // are seen from it too, after its own (the city draws the lists in order).
    std::set<u16> listed;
    for (const auto& view : writer.views) listed.insert(view.begin(), view.end());
    listed.insert(writer.extras.begin(), writer.extras.end());
    for (size_t n = 0; city.neighbourViews && n < numPhysical; ++n) {
      for (const InstanceDesc& inst : neighbours[n]->instances) {
        const u16 index = gridIndex[inst.id];
        if (inst.extra || inst.unplaced || listed.count(index) != 0) continue;
        for (u32 view : ViewsOf(city, cell, inst)) writer.views[view].push_back(index);
      }
    }
    const std::vector<u8> bytes = discwriter::CellRecordBytes(writer);
    CountSize(sizeClasses, bytes.size());
    cellFile.Add(cell.id, bytes);
    records[CELL_LIST_SUBCELLS][cell.id] = bytes;
  }
  const discwriter::DuplicatedDataWriter moves = Moves(city, holdings, records);

  std::vector<discwriter::CityGridSizeClass> rows;
  for (const auto& [size, count] : sizeClasses) rows.push_back({size, static_cast<u16>(std::min<u32>(count, 0xFFFF))});
  discwriter::DatasetWriter dataset;
  dataset.Add(DATASET_CITYGRID, CityGridKey(city), discwriter::CityGridRecord(gridIds, rows, true));
  // The persons' characters: their skeletons and skins in the dataset, their
  // meshes, mesh data and skin textures streamed by the characters that wear
  // them (no cell lists them).
  for (const CityDesc::Character& character : city.characters) {
    const std::string path = city.sourceDir.empty() ? character.file : city.sourceDir + "/" + character.file;
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    if (file) text << file.rdbuf();
    discwriter::SmallCharacter made;
    std::string why;
    if (!file) why = "cannot be read";
    if (!file || !discwriter::AddSmallCharacter(dataset, character.name, text.str(), &made, &why, 4,
                                                discwriter::CharacterMeshes::kInStreamFiles)) {
      *error = "line " + std::to_string(character.line) + ": " + path + ": " + why;
      return false;
    }
    const std::pair<const std::vector<discwriter::StreamedRecord>*, discwriter::StreamFileWriter*> streamed[] = {
        {&made.meshes, &meshFile}, {&made.meshData, &meshDataFile}, {&made.textures, &textureFile}};
    for (const auto& [records, file] : streamed) {
      for (const discwriter::StreamedRecord& r : *records) {
        if (!written.insert(r.id).second) {
          *error = "line " + std::to_string(character.line) + ": the character " + character.name +
                   " names a record the city has already";
          return false;
        }
        CountSize(sizeClasses, r.bytes.size());
        file->Add(r.id, r.bytes);
      }
    }
  }
  // The cameras' eye paths, found by the name ids their entries give.
  std::set<u32> paths;
  for (const CellDesc& cell : city.cells) {
    for (const InstanceDesc& inst : cell.instances) {
      if (inst.cameraPath.empty() || !paths.insert(CameraPathKey(inst)).second) continue;
      dataset.Add(DATASET_ANIMTRACK, CameraPathKey(inst),
                  discwriter::PathTrackBytes(inst.cameraPath, inst.cameraPathSeconds * kTicksPerSecond));
    }
  }

  CityFiles files;
  files[CityDatasetPath(city)] = dataset.Bytes();
  const std::pair<int, const discwriter::StreamFileWriter*> streams[] = {
      {STREAM_TYPE_INSTANCE, &instanceFile}, {STREAM_TYPE_CELL, &cellFile},         {STREAM_TYPE_COLLISION, &collisionFile},
      {STREAM_TYPE_MESH, &meshFile},         {STREAM_TYPE_MESHDATA, &meshDataFile}, {STREAM_TYPE_TEXTURE, &textureFile}};
  for (const auto& [type, file] : streams) {
    if (file->Count() > 0) files[discwriter::StreamTypeFileName(city.path, type)] = file->Bytes();
  }
  files[discwriter::DuplicatedDataFileName(city.path)] = moves.Bytes();
  std::vector<std::pair<u32, std::vector<u8>>> aiMaps;
  if (!BuildCityAiMaps(city, &aiMaps, error)) return false;
  if (!aiMaps.empty()) {
    discwriter::StreamFileWriter aiMapFile(STREAM_TYPE_AIMAP);
    for (const auto& [id, bytes] : aiMaps) aiMapFile.Add(id, bytes);
    files[discwriter::StreamTypeFileName(city.path, STREAM_TYPE_AIMAP)] = aiMapFile.Bytes();
  }
  *out = std::move(files);
  return true;
}

bool WriteCity(const CityDesc& city, const std::string& root, std::string* error) {
  CityFiles files;
  if (!BuildCity(city, &files, error)) return false;
  for (const auto& [path, bytes] : files) {
    if (bytes.empty() || !discwriter::WriteDiscFile(root, path, bytes)) {
      *error = "cannot write " + path;
      return false;
    }
  }
  return true;
}

}  // namespace citybuilder
