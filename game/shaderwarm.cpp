#include "game/shaderwarm.h"

#include <vector>

#include "character/character.h"
#include "character/characterdesc.h"
#include "character/characterstream.h"
#include "character/personsim.h"
#include "character/personsimmgr.h"
#include "host/gx/backend.h"
#include "host/gx/gxstate.h"
#include "host/os.h"
#include "render/core/mesh3d.h"
#include "render/gl/gl.h"
#include "render/gl/glstate.h"
#include "render/lightstate.h"
#include "stream/mesh3dstr.h"
#include "stream/streamfiles.h"
#include "stream/streammgr.h"

namespace {

// Runs draw once for each lighting and fog combination an object can be
// drawn with: fog off and on, lit by lights 0 to n-1 for n of none to all of
// the lights one object takes (as LightState applies them).
template <typename Draw>
void ForEachLightingAndFog(ShaderWarmResult* result, Draw draw) {
  for (const bool fog : {false, true}) {
    fog ? glEnable(GL_FOG) : glDisable(GL_FOG);
    for (int lights = 0; lights <= LIGHTSTATE_MAX_APPLIED; ++lights) {
      for (int i = 0; i < 8; ++i) {
        const u32 light = GL_LIGHT0 + static_cast<u32>(i);
        i < lights ? glEnable(light) : glDisable(light);
      }
      draw();
      ++result->passes;
    }
  }
}

void WarmMesh(StreamDataEntry* entry, void* user) {
  auto* result = static_cast<ShaderWarmResult*>(user);
  Mesh3d* mesh = static_cast<Mesh3dStr*>(entry)->GetMesh();
  if (mesh == nullptr) return;
  ++result->meshes;
  ForEachLightingAndFog(result, [mesh] {
    // The mesh itself switches lighting on when it has normals.
    Mesh3d_Render(mesh);
    // As a character's skin draws it: opaque, and faded (blended, with
    // the alpha test off).
    for (const f32 alpha : {1.0f, 0.5f}) Mesh3d_RenderAlpha_v(mesh, nullptr, alpha, 0);
  });
  // A person's shadow map laid on the ground beneath it: the projection's
  // stages take neither the mesh's lights nor its textures, so one mesh
  // makes its programs for all, with fog off and on.
  if (!result->projection) {
    result->projection = true;
    Mtx_t identity{};
    for (int i = 0; i < 4; ++i) identity.m[i][i] = 1.0f;
    for (const bool fog : {false, true}) {
      fog ? glEnable(GL_FOG) : glDisable(GL_FOG);
      Mesh3d_RenderProjectiveTexture(mesh, &identity, &identity);
    }
  }
}

// The stream entry that holds mesh, or null.
Mesh3dStr* EntryOf(const Mesh3d* mesh) {
  struct Search {
    const Mesh3d* mesh;
    Mesh3dStr* found;
  } search{mesh, nullptr};
  StreamMgr::ForEachEntry(
      STREAM_TYPE_MESH,
      [](StreamDataEntry* entry, void* user) {
        auto* s = static_cast<Search*>(user);
        auto* str = static_cast<Mesh3dStr*>(entry);
        if (s->found == nullptr && str->GetMesh() == s->mesh) s->found = str;
      },
      &search);
  return search.found;
}

// A person's skin drawn as its character draws it: with the textures the
// character lays on its groups (a skin texture of its own makes a program of
// three stages that the bare mesh does not), opaque and faded. A character
// lays them on before each draw, so the groups' own names are put back
// after, and the first frame draws what it would have.
void WarmCharacter(Character* character, ShaderWarmResult* result) {
  for (int level = 0; level < CHARACTER_FLAT_LOD; ++level) {
    Mesh3d* mesh = character->GetMesh(level);
    Mesh3dStr* entry = mesh != nullptr ? EntryOf(mesh) : nullptr;
    Mesh3dData* data = mesh != nullptr ? mesh->meshData.get() : nullptr;
    if (entry == nullptr || data == nullptr) continue;
    std::vector<u32> names(data->numGroups);
    names.resize(Mesh3dData_GetTexNames(data, static_cast<u32>(names.size()), names.data()));
    for (int slot = 0; slot < CHARACTER_NUM_TEX_SLOTS; ++slot) {
      if (CharacterTexEntry* texture = character->GetTexOverride(slot)) entry->ForceTexture(texture, slot);
    }
    ForEachLightingAndFog(result, [mesh] {
      for (const f32 alpha : {1.0f, 0.5f}) Mesh3d_RenderAlpha_v(mesh, nullptr, alpha, 0);
    });
    for (size_t g = 0; g < names.size(); ++g) Mesh3dData_SetTex(data, static_cast<int>(g), names[g]);
  }
}

void WarmPersons(ShaderWarmResult* result) {
  PersonSimMgr* mgr = PersonSimMgr::mpMgr;
  if (mgr == nullptr) return;
  for (int pool = 0; pool < kPersonPools; ++pool) {
    for (int i = 0; mgr->mapEntries[pool] != nullptr && i < mgr->manCapacity[pool]; ++i) {
      const PersonSimMgr::PoolEntry& e = mgr->mapEntries[pool][i];
      PersonSim* person = e.person;
      if (e.inUse == 0 || person == nullptr || person->mpCharacter == nullptr) continue;
      ++result->persons;
      WarmCharacter(person->mpCharacter, result);
      if (person->mpHairCharacter != nullptr) WarmCharacter(person->mpHairCharacter, result);
    }
  }
}

}  // namespace

ShaderWarmResult ShaderWarm_LoadedMeshes() {
  ShaderWarmResult result;
  if (StreamMgr::mpMgr == nullptr) return result;
  // The pass changes the drawing layer's cached settings and the GX
  // registers as any drawing does; both are put back whole, so the next
  // frame's calls see (and skip or send) exactly what they would have.
  const GLState savedGl = __gl;
  const gx::GXState savedGx = gx::State();
  gx::SetWarming(true);
  StreamMgr::ForEachEntry(STREAM_TYPE_MESH, WarmMesh, &result);
  WarmPersons(&result);
  gx::SetWarming(false);
  gx::State() = savedGx;
  __gl = savedGl;
  OSReportDetail("ShaderWarm: %d meshes and %d persons set up for their programs (%d lighting and fog passes)\n",
                 result.meshes, result.persons, result.passes);
  return result;
}
