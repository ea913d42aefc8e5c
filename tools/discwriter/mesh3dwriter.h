// Writes mesh data and mesh records (render/core/mesh3d.h) from a simple
// description: vertices (positions with normals, texture coordinates and
// colours as the mesh has them), element groups with their material, and
// external lights with a colour set per light state. The description has a
// text form (meshdescription.h).
//
// The writer lays the arrays out as the fix-up resolves them (each padded to
// the next multiple of 32 bytes), leaves every pointer field 0, works out the
// bounds (a sphere round the box's centre, and the box as an oriented box with
// the world's axes) and refuses what the records cannot hold.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "core/snipmath.h"
#include "host/types.h"
#include "render/core/mesh3d.h"

namespace discwriter {

class DatasetWriter;

using Rgba = std::array<u8, 4>;

struct MeshVertex {
  V_t position{0, 0, 0};
  V_t normal{0, 0, 1};   // written when the mesh has normals
  f32 uv[2] = {0, 0};    // written when the mesh has texture coordinates
  Rgba colour{255, 255, 255, 255};  // the colour set of state 0, when the mesh has colours
};

struct MeshGroup {
  u32 texture = 0;  // the texture's name id; 0: untextured
  f32 alpha = 1.0f;
  f32 depthBias = 0.0f;
  u32 flags = 0;    // MESH3DGRP_FLAG_* and MESH3DGRP_BLEND_*
  u16 kind = MESH3DGRP_KIND_BASE;
  std::vector<u16> indices;
};

struct MeshDescription {
  u32 lighting = MESH3DDATA_LIGHTING_UNLIT;  // MESH3DDATA_LIGHTING_*
  bool normals = false;
  bool texCoords = false;
  bool strips = false;       // groups are triangle strips, else lists
  bool translucent = false;
  f32 scroll[2] = {0, 0};
  std::vector<MeshVertex> vertices;
  std::vector<MeshGroup> groups;
  // Vertex colours: the mesh carries external-light data, with the vertices'
  // colours as the set of state 0.
  bool colours = false;
  std::vector<u32> lights;  // external-light name ids, at most 8 (colours on)
  // Colour sets of the states 1 to 2^lights - 1, in order, a colour a vertex;
  // a state without a set repeats the vertices' colours.
  std::vector<std::vector<Rgba>> stateColours;
};

// The mesh data record, or empty with *error (when given) saying what the
// record cannot hold.
std::vector<u8> Mesh3dDataBytes(const MeshDescription& mesh, std::string* error = nullptr);
// The mesh record naming its mesh data by key; empty with *error on failure.
std::vector<u8> Mesh3dBytes(const MeshDescription& mesh, u32 meshDataKey, std::string* error = nullptr);
// Both records into a dataset, the mesh under meshKey and its data under
// dataKey; false with *error on failure.
bool AddMesh(DatasetWriter& dataset, const MeshDescription& mesh, u32 meshKey, u32 dataKey,
             std::string* error = nullptr);

}  // namespace discwriter
