/*
 * Makes mesh records usable where they lie: it first checks that what a record claims fits in its
 * bytes, then points its fields at places inside the same record. One layout calculation serves
 * both the mesh-data check and the resolve, so the offsets tested are the offsets later used. The
 * checks must come first, because the pointer setters take the counts as they find them. After
 * that, switching a light moves a mesh's colour pointer between ready-made sets, and the mesh
 * accessors answer 0, null or false while no mesh data is linked.
 */
#include "render/core/mesh3d.h"

namespace {

constexpr u64 kArrayAlign = 32;
constexpr u64 kGroupSize = sizeof(Mesh3dGrp);

// An array is followed by padding to the next multiple of 32 bytes, a full 32
// when it already ends on one.
u64 Padded(u64 bytes) { return bytes - bytes % kArrayAlign + kArrayAlign; }

// The layout is compared as a whole value, not bit by bit: 3, 9 and 11 share bits, and a value
// such as 1 must count as positions only.
bool HasNormals(u32 flags) {
  const u32 layout = flags & MESH3DDATA_LAYOUT_MASK;
  return layout == MESH3DDATA_LAYOUT_NORMALS || layout == MESH3DDATA_LAYOUT_NORMALS_TEXCOORDS;
}

bool HasTexCoords(u32 flags) {
  const u32 layout = flags & MESH3DDATA_LAYOUT_MASK;
  return layout == MESH3DDATA_LAYOUT_TEXCOORDS || layout == MESH3DDATA_LAYOUT_NORMALS_TEXCOORDS;
}

// Once masked, the two lit kinds are the highest values, 0x20000 and 0x30000, so one comparison
// covers both.
bool IsLit(u32 flags) { return (flags & MESH3DDATA_LIGHTING_MASK) >= MESH3DDATA_LIGHTING_LIT; }

// Offsets from the record's start, in 64 bits so that no count from the disc
// can wrap them; 0 for an absent array.
struct Layout {
  u64 positions, normals, texCoords, groups, indices;
};

// With 8 vertices, layout 3 and 2 groups, positions start at 124; their 96 bytes pad to 128, so
// normals start at 252, groups at 380 and indices at 380 + 64 = 444.
Layout LayoutOf(const Mesh3dData* data) {
  const u64 count = data->vertexCount;
  const u32 flags = data->flags;
  Layout layout{};
  u64 at = sizeof(Mesh3dData);
  layout.positions = at;
  at += Padded(12 * count);
  if (HasNormals(flags)) {
    layout.normals = at;
    at += Padded(12 * count);
  }
  if (HasTexCoords(flags)) {
    layout.texCoords = at;
    at += Padded(8 * count);
  }
  layout.groups = at;
  layout.indices = at + kGroupSize * data->numGroups;
  return layout;
}

template <class T>
T* At(const void* record, u64 offset) {
  return reinterpret_cast<T*>(const_cast<u8*>(static_cast<const u8*>(record)) + offset);
}

// Bytes of a mesh's inline data: the light names, then 2^n colour sets.
u64 ColourSetBytes(const Mesh3d* mesh, u32 vertexCount) { return (u64{1} << mesh->numLights) * 4 * vertexCount; }

}  // namespace

u64 Mesh3dData_IndicesOffset(const Mesh3dData* data) { return LayoutOf(data).indices; }

const char* Mesh3dData_Check(const Mesh3dData* data, u32 bytes) {
  if (bytes < sizeof(Mesh3dData)) return "shorter than its 124-byte header";
  const Layout layout = LayoutOf(data);
  if (layout.indices > bytes) return "its vertex arrays and groups run past the end of the record";
  if (IsLit(data->flags) && !HasNormals(data->flags)) return "it is lit but has no normals";
  // This cannot wrap, since the indices were just shown to start within the record. An odd last
  // byte holds no index and is rounded away.
  const u64 indexCapacity = (bytes - layout.indices) / 2;
  const auto* groups = At<const Mesh3dGrp>(data, layout.groups);
  const auto* indices = At<const be_u16>(data, layout.indices);
  const u32 vertexCount = data->vertexCount;
  // Every group is checked: the projective and alpha paths draw all of them.
  for (u32 g = 0; g < data->numGroups; ++g) {
    // Both are 16-bit values widened to 32, so first + count is at most 131070 and the loop bound
    // below cannot wrap.
    const u32 first = groups[g].firstIndex, count = groups[g].numIndices;
    if (u64{first} + count > indexCapacity) return "a group's index range runs past the end of the record";
    for (u32 i = first; i < first + count; ++i)
      if (indices[i].get() >= vertexCount) return "a group draws a vertex the mesh data does not have";
  }
  return nullptr;
}

const char* Mesh3d_Check(const Mesh3d* mesh, u32 bytes, const Mesh3dData* data) {
  if (bytes < sizeof(Mesh3d)) return "shorter than its 16-byte header";
  if (!(mesh->flags & MESH3D_FLAG_EXTLIGHTS)) return nullptr;
  const u32 lights = mesh->numLights;
  // This limit also bounds the shift in ColourSetBytes, to 256 sets at most.
  if (lights > MESH3D_MAX_EXTLIGHTS) return "more than 8 external lights";
  const u64 names = sizeof(Mesh3d) + 4u * lights;
  if (names > bytes) return "its external-light names run past the end of the record";
  // Two lights and 10 vertices need 16 + 8 bytes up to the end of the names, then 4 sets of 40
  // bytes, 184 in all. Without mesh data the sets go unchecked, so a null result does not cover
  // them.
  if (data != nullptr && names + ColourSetBytes(mesh, data->vertexCount) > bytes)
    return "its vertex colour sets run past the end of the record";
  return nullptr;
}

void Mesh3d_SetPtrs(Mesh3d* mesh) {
  if (!(mesh->flags & MESH3D_FLAG_EXTLIGHTS)) {
    mesh->lightNames.set(nullptr);
    mesh->colours.set(nullptr);
    return;
  }
  u8* inlineData = reinterpret_cast<u8*>(mesh) + sizeof(Mesh3d);
  mesh->lightNames.set(reinterpret_cast<be_u32*>(inlineData));
  mesh->colours.set(inlineData + 4u * mesh->numLights);
  // The colours are those of state 0, and so is the state: switching a light
  // moves the colours by the change of state, which must start where they are.
  mesh->lightState = 0;
}

void Mesh3d_SetPtrsMeshData(Mesh3d*) {}

void Mesh3dData_Resolve(Mesh3dData* data) {
  // The layout depends on the flags and counts alone, never on the pointer fields, so resolving
  // again gives the same result.
  const Layout layout = LayoutOf(data);
  data->positions.set(At<GXVec3>(data, layout.positions));
  data->normals.set(layout.normals ? At<GXVec3>(data, layout.normals) : nullptr);
  data->texCoords.set(layout.texCoords ? At<GXTexCoord2>(data, layout.texCoords) : nullptr);
  data->groups.set(At<Mesh3dGrp>(data, layout.groups));
  data->indices.set(At<be_u16>(data, layout.indices));
}

void Mesh3dData_Unresolve(Mesh3dData* data) {
  data->positions.set(nullptr);
  data->normals.set(nullptr);
  data->texCoords.set(nullptr);
  data->groups.set(nullptr);
  data->indices.set(nullptr);
}

void Mesh3dData_Unresolve(Mesh3dData* data, u32 bytes) {
  if (bytes >= sizeof(Mesh3dData)) {
    Mesh3dData_Unresolve(data);
    return;
  }
  const auto* start = reinterpret_cast<const u8*>(data);
  auto clear = [&](auto& field) {
    // For a 20-byte record, positions, normals and texture coordinates end at 12, 16 and 20 and
    // are cleared; indices and groups lie beyond it and are not written.
    if (static_cast<u32>(reinterpret_cast<const u8*>(&field) - start) + sizeof field <= bytes) field.set(nullptr);
  };
  clear(data->positions);
  clear(data->normals);
  clear(data->texCoords);
  clear(data->indices);
  clear(data->groups);
}

// Positions serve as the mark because every layout has them, while normals and texture coordinates
// may be null in a resolved record.
bool Mesh3dData_IsResolved(const Mesh3dData* data) { return static_cast<bool>(data->positions); }

void Mesh3d_SetExtLightState(Mesh3d* mesh, u8 light, int on) {
  // The second test keeps the bit inside the 8-bit state whatever light count the mesh carries.
  if (light >= mesh->numLights || light >= MESH3D_MAX_EXTLIGHTS) return;
  const u8 old = mesh->lightState;
  const u8 bit = static_cast<u8>(1u << light);
  const u8 now = on ? static_cast<u8>(old | bit) : static_cast<u8>(old & ~bit);
  if (now == old) return;
  mesh->lightState = now;
  mesh->flags = static_cast<u16>(mesh->flags | MESH3D_FLAG_LIGHTS_CHANGED);
  if (u8* colours = mesh->colours.get()) {
    // Signed, because switching off moves backwards. With 10 vertices, turning light 1 on in state
    // 1 gives state 3 and a step of 2 x 40 = 80 bytes. The vertex count comes from the linked mesh
    // data, so that link must be in place first.
    const s64 step = (static_cast<s64>(now) - static_cast<s64>(old)) * 4 * Mesh3d_NumElements(mesh);
    mesh->colours.set(colours + step);
  }
}

u32 Mesh3d_NumElements(const Mesh3d* mesh) {
  const Mesh3dData* data = mesh->meshData.get();
  return data != nullptr ? data->vertexCount.get() : 0;
}

GXVec3* Mesh3d_Nrm(const Mesh3d* mesh) {
  const Mesh3dData* data = mesh->meshData.get();
  return data != nullptr ? data->normals.get() : nullptr;
}

bool Mesh3d_hasNormals(const Mesh3d* mesh) {
  const Mesh3dData* data = mesh->meshData.get();
  // Decided by the lighting kind, not the array: an unlit mesh may still have normals that
  // Mesh3d_Nrm returns.
  return data != nullptr && IsLit(data->flags);
}

void Mesh3dData_SetTex(Mesh3dData* data, int group, u32 name) {
  Mesh3dGrp* groups = data->groups.get();
  if (groups == nullptr || group < 0 || group >= data->numGroups) return;
  groups[group].texture = name;
}

void Mesh3dData_SetTexID(Mesh3dData* data, u32 name, int group) {
  if (group != -1) {
    Mesh3dData_SetTex(data, group, name);
    return;
  }
  for (int g = 0; g < data->numGroups; ++g) Mesh3dData_SetTex(data, g, name);
}

u32 Mesh3dData_GetTexNames(const Mesh3dData* data, u32 max, u32* out) {
  const Mesh3dGrp* groups = data->groups.get();
  if (groups == nullptr) return 0;
  u32 n = 0;
  // Names come in group order, with repeats and the 0 of untextured groups kept, so entry i
  // belongs to group i.
  for (u32 g = 0; g < data->numGroups && n < max; ++g) out[n++] = groups[g].texture;
  return n;
}
