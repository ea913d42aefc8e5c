// A light state: the light receiver of one mesh or person. It keeps, nearest
// first, the static and the dynamic lights whose range reaches its box (at
// most 15 each), chooses each frame the lights it is drawn with (at most 7:
// up to 6 static ones, then the nearest dynamic ones), and loads them with
// its ambient colour into the drawing layer before its owner draws.
//
// Lists are ordered by distance minus the light's range, so a strong far
// light goes before a weak near one; they are ordered when a light enters
// and not re-sorted while the receiver moves. Distances are kept in 1/256
// units (16 bits; 0xFF00 beyond 255 units). Each list has one slot more than
// its limit: it takes the entry pushed out when a full list takes a nearer
// light.
//
// The ambient colour is the global one, unless an ambient-texture zone gave
// the state an ambient record: then the zone's colour, or the colour that the
// zone's ambient texture has under the receiver, faded in over the record's
// fade time.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

struct Light;
struct Mesh3dData;
struct TexRom;
class LightMgrHkBroadPhaseHandle;
class LightTrigger;

constexpr int LIGHTSTATE_MAX_STATIC = 15;
constexpr int LIGHTSTATE_MAX_DYNAMIC = 15;
constexpr int LIGHTSTATE_MAX_APPLIED = 7;
constexpr int LIGHTSTATE_MAX_APPLIED_STATIC = 6;
constexpr u16 LIGHTSTATE_FLAG_PLAYER = 0x1;   // a player's receiver (kept for the lights that care)
constexpr u16 LIGHTSTATE_FLAG_DYNAMIC = 0x2;  // every light goes to the dynamic list
// Distance for a light beyond 255 units.
constexpr u16 LIGHTSTATE_FAR_DISTANCE = 0xFF00;
// An ambient texture's palette: RGB triples from byte 52 of its header, as
// many as fit before the header's last word.
constexpr u32 LIGHTSTATE_AMBIENT_PALETTE_OFFSET = 52;
constexpr int LIGHTSTATE_AMBIENT_PALETTE_ENTRIES = 24;
constexpr f32 LIGHTSTATE_AMBIENT_FADE_TIME = 0.5f;

// The box over which an ambient texture is laid: what an ambient-texture zone
// offers the light states it drives.
class LightAmbientZone {
 public:
  virtual void GetAABBMinMax(V_t& min, V_t& max) = 0;

 protected:
  ~LightAmbientZone() = default;
};

struct LightAmbientRecord {
  const TexRom* texture;  // null: the zone's colour
  u32 textureBytes;       // of the texture record, header included
  LightAmbientZone* zone;
  f32 fadeTime;
  f32 fadeTimeLeft;
  s16 paletteIndex;  // last sampled, -1 none
  u16 markedForDeletion;
  f32 current[3];
  f32 fadeStart[3];
  f32 fadeTarget[3];
  f32 zoneColour[3];
};

class LightState {
 public:
  explicit LightState(short slot);

  // Position, radius, mesh data; every list empty.
  void Init(const V_t* pos, float radius, const Mesh3dData* data);
  // Init, then a handle of the state kind with the box pos +- radius, added
  // to the broadphase (the lights it overlaps enter). Without a free handle
  // the state stays out of the broadphase and gets no lights.
  void Create(const V_t* pos, float radius, const Mesh3dData* data);
  // Destroys the handle (its lights leave) and the ambient record.
  void Remove();

  // A light begins or ends to touch the state.
  void CallEnter(LightTrigger* trigger);
  void CallExit(LightTrigger* trigger);

  // Sorted insertion: nothing when the static or applied list already holds
  // the light; the dynamic list first drops the light wherever it was.
  void AddStaticsLight(Light* light);
  void AddDynamicLight(Light* light);
  void AddAppliedLight(Light* light);
  void SubStaticsLight(Light* light);
  void SubDynamicLight(Light* light);

  // Per frame (nothing when dt <= 0): the ambient fade, the position and box,
  // and the applied list. The matrix form places the state at the mesh
  // data's bounds centre under m, or at m's translation without mesh data.
  void Update(const Mtx_t* m, float dt);
  void Update(const V_t* pos, float dt);

  // Ambient-texture zones.
  void SetupAmbientTextureParams(const V_t& zoneColour, float fadeTime, LightAmbientZone* zone);
  // bytes: the record's length as loaded (its dataset record or stream
  // entry); level 0 is sampled only when it lies inside them.
  void SetupAmbientTexture(const TexRom* texture, u32 bytes);
  void MarkAmbientTextureForDeletion();

  // Loads the ambient colour and the applied lights into the drawing layer
  // and switches lighting on (off without lights).
  void EnableLightsForRendering();
  // Ambient = the global ambient; lights 0 to n-1 get positions[i] and
  // colours[i] (four floats each; a null array gives zeros) and are enabled.
  // Lighting itself is not switched on.
  static void RenderFixedLighting(int n, const float* positions, const float* colours);

  // The ambient colour the state is drawn with now (RGB).
  void GetAmbientColour(f32 out[3]) const;

  V_t mvPosition{};
  f32 mvRadius = 0.0f;
  u16 maStaticDist[LIGHTSTATE_MAX_STATIC + 1] = {};
  u16 maDynamicDist[LIGHTSTATE_MAX_DYNAMIC + 1] = {};
  u16 maAppliedDist[LIGHTSTATE_MAX_APPLIED + 1] = {};
  Light* mapStatic[LIGHTSTATE_MAX_STATIC + 1] = {};
  Light* mapDynamic[LIGHTSTATE_MAX_DYNAMIC + 1] = {};
  Light* mapApplied[LIGHTSTATE_MAX_APPLIED + 1] = {};
  const Mesh3dData* mpMeshData = nullptr;
  LightMgrHkBroadPhaseHandle* mpHandle = nullptr;
  s8 mnStatic = 0;
  s8 mnDynamic = 0;
  s8 mnApplied = 0;
  u16 mFlags = 0;
  s16 mSlot = 0;
  LightAmbientRecord* mpAmbient = nullptr;

 private:
  void UpdateAmbient(float dt);
  void SampleAmbient();
  void DeleteAmbient();
  f32 DistanceTo(const Light* light) const;
};
