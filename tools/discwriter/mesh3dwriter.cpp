/*
 * Turns a mesh description into the bytes of two records: one with the geometry and element
 * groups, one that names it by key and adds light ids and colour sets. Both builders run the same
 * checks first, then append a header and its arrays in a fixed order. Empty bytes mean failure,
 * which cannot be confused with success because a good record has at least its header. AddMesh
 * builds both records before it touches the dataset, so a mesh that fails the checks adds neither.
 */
#include "tools/discwriter/mesh3dwriter.h"

#include <algorithm>
#include <cmath>

#include "core/dataset.h"
#include "host/gx/gx.h"
#include "tools/discwriter/bytes.h"
#include "tools/discwriter/vararraywriter.h"
#include "tools/discwriter/writerhelpers.h"

namespace discwriter {
namespace {

constexpr size_t kArrayAlign = 32;
// A group record stores its first index and its index count in 16 bits each.
constexpr size_t kMaxIndices = 0xFFFF;

// Padding to the next multiple of 32 bytes, a full 32 when already a multiple.
void Pad(std::vector<u8>& out, size_t arrayStart) {
  const size_t length = out.size() - arrayStart;
  // Three positions take 36 bytes and gain 28 to reach 64, while an array of 64 bytes grows to 96.
  // An empty array still gets 32 bytes.
  out.resize(out.size() + kArrayAlign - length % kArrayAlign, 0);
}

// The combined case has to be tested first, since either single test would also match a mesh with
// both arrays.
u32 LayoutFlags(const MeshDescription& mesh) {
  if (mesh.normals && mesh.texCoords) return MESH3DDATA_LAYOUT_NORMALS_TEXCOORDS;
  if (mesh.normals) return MESH3DDATA_LAYOUT_NORMALS;
  if (mesh.texCoords) return MESH3DDATA_LAYOUT_TEXCOORDS;
  return 0;
}

// Guards the narrowing casts and the array lengths that both builders rely on, so it must pass
// before any byte is written. It stops at the first problem found.
bool Validate(const MeshDescription& mesh, std::string* error) {
  // A 16-bit index reaches 65535, so 65536 vertices are the most that can be addressed.
  if (mesh.vertices.size() > 0x10000) return Fail(error, "more than 65536 vertices");
  if (mesh.groups.size() > 0xFFFF) return Fail(error, "more than 65535 groups");
  if (mesh.lighting >= MESH3DDATA_LIGHTING_LIT && !mesh.normals) return Fail(error, "lit without normals");
  if (mesh.lights.size() > MESH3D_MAX_EXTLIGHTS) return Fail(error, "more than 8 external lights");
  if (!mesh.lights.empty() && !mesh.colours) return Fail(error, "external lights without vertex colours");
  // Holds where the current group starts in the shared index array. Only starts and counts are
  // stored, so the last group may end past 65535: groups of 60000 and 10000 indices pass, but a
  // third group would start at 70000 and is refused, even when empty.
  size_t first = 0;
  for (size_t g = 0; g < mesh.groups.size(); ++g) {
    const MeshGroup& group = mesh.groups[g];
    if (group.indices.size() > kMaxIndices || first > kMaxIndices)
      return Fail(error, "group " + std::to_string(g) + " starts or ends past what 16-bit index counts reach");
    for (u16 index : group.indices)
      if (index >= mesh.vertices.size())
        return Fail(error, "group " + std::to_string(g) + " uses vertex " + std::to_string(index) + " of " +
                               std::to_string(mesh.vertices.size()));
    first += group.indices.size();
  }
  // Two lights give 4 on/off states. State 0 uses the vertices' own colours, so at most 3 further
  // sets fit, and without lights none do.
  const size_t sets = size_t{1} << mesh.lights.size();
  if (mesh.stateColours.size() > sets - 1) return Fail(error, "more colour sets than light states");
  for (const auto& set : mesh.stateColours)
    if (set.size() != mesh.vertices.size()) return Fail(error, "a colour set without a colour for every vertex");
  return true;
}

// The box of the positions, as minimum and maximum.
void BoxOf(const MeshDescription& mesh, V_t* low, V_t* high) {
  *low = *high = mesh.vertices.empty() ? V_t{0, 0, 0} : mesh.vertices[0].position;
  // Growing from the first vertex instead of from zero keeps the origin out of the box of a mesh
  // that lies away from it. A mesh without vertices gets a box of no size at the origin.
  for (const MeshVertex& v : mesh.vertices) {
    low->x = std::min(low->x, v.position.x);
    low->y = std::min(low->y, v.position.y);
    low->z = std::min(low->z, v.position.z);
    high->x = std::max(high->x, v.position.x);
    high->y = std::max(high->y, v.position.y);
    high->z = std::max(high->z, v.position.z);
  }
}

// The radius is the distance from the box's centre to the farthest vertex, not to a box corner, so
// vertices at x = 0 and x = 4 alone give centre 2 and radius 2.
void SetBounds(const MeshDescription& mesh, Mesh3dData* header) {
  V_t low, high;
  BoxOf(mesh, &low, &high);
  const V_t centre{0.5f * (low.x + high.x), 0.5f * (low.y + high.y), 0.5f * (low.z + high.z)};
  f32 radius = 0.0f;
  for (const MeshVertex& v : mesh.vertices) {
    const f32 dx = v.position.x - centre.x, dy = v.position.y - centre.y, dz = v.position.z - centre.z;
    radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
  }
  header->centre[0] = centre.x;
  header->centre[1] = centre.y;
  header->centre[2] = centre.z;
  header->radius = radius;
  const f32 half[3] = {0.5f * (high.x - low.x), 0.5f * (high.y - low.y), 0.5f * (high.z - low.z)};
  for (int axis = 0; axis < 3; ++axis) {
    // Each axis takes four floats, its unit vector and then its half extent, so the y axis fills
    // box[4] to box[7] with 0, 1, 0 and half the height. The centre follows from box[12].
    for (int c = 0; c < 3; ++c) header->box[4 * axis + c] = axis == c ? 1.0f : 0.0f;
    header->box[4 * axis + 3] = half[axis];
  }
  header->box[12] = centre.x;
  header->box[13] = centre.y;
  header->box[14] = centre.z;
}

}  // namespace

std::vector<u8> Mesh3dDataBytes(const MeshDescription& mesh, std::string* error) {
  if (!Validate(mesh, error)) return {};
  Mesh3dData header{};
  u32 flags = LayoutFlags(mesh) | mesh.lighting;
  if (mesh.strips) flags |= MESH3DDATA_FLAG_STRIPS;
  if (mesh.translucent) flags |= MESH3DDATA_FLAG_TRANSLUCENT;
  header.flags = flags;
  header.vertexCount = static_cast<u32>(mesh.vertices.size());
  header.numGroups = static_cast<u16>(mesh.groups.size());
  header.scroll[0] = mesh.scroll[0];
  header.scroll[1] = mesh.scroll[1];
  SetBounds(mesh, &header);

  std::vector<u8> out;
  // Array padding is counted from each array's own start, not from the start of the record, so
  // start is taken anew before each one.
  AppendBytes(out, header);
  size_t start = out.size();
  for (const MeshVertex& v : mesh.vertices) AppendBytes(out, GXVec3{v.position.x, v.position.y, v.position.z});
  Pad(out, start);
  if (mesh.normals) {
    start = out.size();
    for (const MeshVertex& v : mesh.vertices) AppendBytes(out, GXVec3{v.normal.x, v.normal.y, v.normal.z});
    Pad(out, start);
  }
  if (mesh.texCoords) {
    start = out.size();
    for (const MeshVertex& v : mesh.vertices) AppendBytes(out, GXTexCoord2{v.uv[0], v.uv[1]});
    Pad(out, start);
  }
  // Kept in 32 bits because the sum after the last group may exceed 65535. Validate has made sure
  // that every value cast to 16 bits below fits.
  u32 first = 0;
  for (const MeshGroup& group : mesh.groups) {
    Mesh3dGrp record{};
    record.texture = group.texture;
    record.alpha = group.alpha;
    record.depthBias = group.depthBias;
    record.flags = group.flags;
    record.firstIndex = static_cast<u16>(first);
    record.numIndices = static_cast<u16>(group.indices.size());
    record.kind = group.kind;
    AppendBytes(out, record);
    first += static_cast<u32>(group.indices.size());
  }
  // The indices must follow in the same group order as the records, without gaps, because
  // firstIndex counts through all of them.
  for (const MeshGroup& group : mesh.groups)
    for (u16 index : group.indices) AppendBig16(out, index);
  return out;
}

std::vector<u8> Mesh3dBytes(const MeshDescription& mesh, u32 meshDataKey, std::string* error) {
  // Checked again because this can be called without Mesh3dDataBytes, and the colour sets below
  // depend on it.
  if (!Validate(mesh, error)) return {};
  Mesh3d header{};
  header.meshData.setOffset(meshDataKey);
  std::vector<u8> out;
  if (!mesh.colours) {
    AppendBytes(out, header);
    return out;
  }
  header.flags = MESH3D_FLAG_EXTLIGHTS;
  header.numLights = static_cast<u8>(mesh.lights.size());
  AppendBytes(out, header);
  for (u32 light : mesh.lights) AppendBig32(out, light);
  for (const MeshVertex& v : mesh.vertices) out.insert(out.end(), v.colour.begin(), v.colour.end());
  const size_t states = size_t{1} << mesh.lights.size();
  for (size_t state = 1; state < states; ++state) {
    // With two lights and one set given, state 1 takes that set and states 2 and 3 repeat the
    // vertex colours. Every state thus has one colour per vertex.
    if (state - 1 < mesh.stateColours.size()) {
      for (const Rgba& c : mesh.stateColours[state - 1]) out.insert(out.end(), c.begin(), c.end());
    } else {
      for (const MeshVertex& v : mesh.vertices) out.insert(out.end(), v.colour.begin(), v.colour.end());
    }
  }
  return out;
}

bool AddMesh(DatasetWriter& dataset, const MeshDescription& mesh, u32 meshKey, u32 dataKey, std::string* error) {
  const std::vector<u8> data = Mesh3dDataBytes(mesh, error);
  if (data.empty()) return false;
  const std::vector<u8> record = Mesh3dBytes(mesh, dataKey, error);
  if (record.empty()) return false;
  dataset.Add(DATASET_MESH3DDATA, dataKey, data);
  dataset.Add(DATASET_MESH3D, meshKey, record);
  return true;
}

}  // namespace discwriter
