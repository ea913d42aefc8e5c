// The render manager: everything 3-D is queued during the frame into 19
// numbered bins, as a mesh with its matrix or as a draw callback, and drawn
// once at the end of the frame in bin order by RenderMgr_Render. The bin's
// number fixes its place in the frame, whether it is sorted far to near,
// whether fog is on and what set-up runs around it:
//
//   bin  capacity  what goes in
//    0     10      (nobody)
//    1     10      shadow-map casters; its set-up runs every frame
//    2      5      the sky dome
//    3    300      meshes that name it; sorted, no fog
//    4    300      mirror images, reflections, ground meshes; depth writes forced
//    5    100      meshes that name it
//    6    375      opaque meshes
//    7    300      meshes that name it; sorted, no fog
//    8     10      (nobody)
//    9    200      persons, decals, blob shadows
//   10    250      shadow receivers: meshes drawn with the projected shadow map 0
//   11    250      translucent effects; sorted
//   12     10      halos, projected decals, water reflection; sorted
//   13     60      shadow volumes
//   14     10      screen distortion effects
//   15     20      overlay layers, movies, fades; no fog
//   16     20      text; no fog
//   17     20      loading screens; no fog
//   18     20      cursor and topmost overlay
//
// The manager also owns the game's two fog sets, which fade towards their
// targets, and the finish-move and death-sequence filters.
//
// Main thread only. Objects come from a pool of 1000 a frame; nothing is
// allocated per frame.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"
#include "render/renderobjbin.h"

struct Mesh3d;

constexpr u32 RENDERMGR_NUM_BINS = 19;
constexpr u32 RENDERMGR_POOL_SIZE = 1000;

// Bins named by their users.
constexpr u32 RENDERBIN_SHADOW_CASTERS = 1;
constexpr u32 RENDERBIN_SKY = 2;
constexpr u32 RENDERBIN_GROUND = 4;
constexpr u32 RENDERBIN_OPAQUE = 6;
constexpr u32 RENDERBIN_PERSONS = 9;
constexpr u32 RENDERBIN_SHADOW_RECEIVERS = 10;
constexpr u32 RENDERBIN_TRANSLUCENT = 11;
constexpr u32 RENDERBIN_HALOS = 12;
constexpr u32 RENDERBIN_SHADOW_VOLUMES = 13;
constexpr u32 RENDERBIN_OVERLAY = 15;
constexpr u32 RENDERBIN_TEXT = 16;
constexpr u32 RENDERBIN_LOADING = 17;
constexpr u32 RENDERBIN_TOPMOST = 18;

// Manager flags.
constexpr u32 RENDERMGR_FLAG_FLUSH = 0x1;  // bins are emptied after drawing (always set)
constexpr u32 RENDERMGR_FLAG_FINISH_MOVE = 0x2;
constexpr u32 RENDERMGR_FLAG_DEATH_SEQUENCE = 0x4;

struct alignas(16) RenderMgr {
  ObjBin* bins[RENDERMGR_NUM_BINS];
  u32 poolCapacity;
  u32 poolUsed;     // this frame
  RenderObj* pool;  // poolCapacity objects, 16-byte aligned
  u32 flags;        // RENDERMGR_FLAG_*
  u32 fogSet;       // current fog set, 0 or 1
  f32 fogFadeTime;  // colour fade time constant, seconds
  f32 fogFadeSpeed; // start and end move this many units a second
  u32 skipCount;    // bins below it take nothing
};

// One fog set: what is on screen and where it is heading.
struct RenderFogSet {
  f32 start, end;
  f32 color[4];
  f32 targetStart, targetEnd;
  f32 targetColor[4];
};

// Creates the manager with its pool, its bins and the fog defaults; null
// (after a message) when the heap is full. Once, at start.
RenderMgr* RenderMgr_New();
// Frees the manager; the add operations then queue nothing.
void RenderMgr_Delete();
RenderMgr* RenderMgr_Get();

// Queues a one-argument callback. The distance is the squared distance from
// pos to the camera eye, 0 without pos (drawn last in a sorted bin). 1 when
// queued; 0 when the bin is below the skip count, the pool is exhausted
// (with a message), the bin is full, or there is no manager.
int RenderObj_AddCB(u32 bin, u32 flags, RenderObjCB cb, void* arg, const V_t* pos);
// Queues a two-argument callback, as RenderObj_AddCB.
int RenderObj_AddCB2(u32 bin, u32 flags, RenderObjCB2 cb, void* arg, u32 word, const V_t* pos);
// Queues a mesh with a copy of its matrix; the distance is taken from the
// matrix's translation. 1 when queued, 0 as for the callbacks.
int RenderObj_AddMtx(u32 bin, u32 flags, Mesh3d* mesh, const Mtx_t* mtx);

// From now on bins below n take nothing (0 restores normal queuing).
void RenderMgr_SkipFirstBins(int n);

// The target start, end and RGB colour of fog set 0 or 1; alpha's target is kept.
void RenderMgr_SetFog(u32 set, f32 start, f32 end, const V_t* colour);
// Makes set current; nothing when it already is. With carry the new set
// first takes the old set's current start, end and RGB colour, so the change
// fades from what is on screen.
void RenderMgr_ChooseFogSet(u32 set, int carry);
void RenderMgr_SetFogFadeSpeed(f32 t);
// The fog set's state (for the fog users' queries and tests); null for a set
// other than 0 or 1.
const RenderFogSet* RenderMgr_GetFogSet(u32 set);

void RenderMgr_SetFinishMove(int on);
int RenderMgr_IsFinishMove();
void RenderMgr_SetDeathSequence(int on);

// Fades both fog sets: start and end move towards their targets by the fade
// speed x dt without overshooting; each colour component moves by
// (target - current) x min(1, dt / time constant).
void RenderMgr_Update(f32 dt);
// Draws the frame's bins in order under the current fog set and empties them.
void RenderMgr_Render();
