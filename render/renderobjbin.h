// A render bin: a fixed array of pointers to the frame's queued objects, with
// optional set-up and clean-up around its drawing. Objects come from the
// render manager's pool (rendermgr.h); a bin only points at them.
#pragma once

#include "core/snipmath.h"
#include "host/types.h"

struct Mesh3d;

// Kinds of queued objects; other values are skipped when drawing.
constexpr u8 RENDEROBJ_MESH = 0;       // a mesh with its matrix
constexpr u8 RENDEROBJ_CALLBACK = 1;   // a callback with one argument
constexpr u8 RENDEROBJ_CALLBACK2 = 2;  // a callback with an argument and a word

// Object flags (the low 16 bits of the add operations' flags).
constexpr u16 RENDEROBJ_FLAG_FINISH_MOVE_ONLY = 0x2;  // drawn only while the finish-move filter is on
constexpr u16 RENDEROBJ_FLAG_DEATH_SEQUENCE = 0x4;    // kept while the death-sequence filter is on

// Bin flags.
constexpr u32 OBJBIN_SORT = 0x1;        // sorted far to near before drawing
constexpr u32 OBJBIN_ALWAYS_PREPOST = 0x2;  // pre and post run even when the bin is empty
constexpr u32 OBJBIN_PROJECTIVE = 0x8;  // meshes are receivers of the projected shadow texture

using RenderObjCB = void (*)(void* arg);
using RenderObjCB2 = void (*)(void* arg, u32 word);

struct RenderObj {
  u8 kind;  // RENDEROBJ_*
  u8 zero;
  u16 flags;
  f32 distance;  // squared distance from the camera eye: the sort key
  union {
    struct {
      Mesh3d* mesh;
      Mtx_t mtx;  // a copy: the caller's matrix may change after queuing
    } mesh;
    struct {
      union {
        RenderObjCB one;   // kind 1
        RenderObjCB2 two;  // kind 2
      } cb;
      void* arg;
      u32 word;  // the second argument of a two-argument callback; 0 otherwise
    } callback;
  };
};

struct ObjBin;
using ObjBinFunc = void (*)(ObjBin* bin);

struct ObjBin {
  s32 bin;
  u32 flags;     // OBJBIN_*
  u32 capacity;  // of objs
  u32 count;     // queued this frame
  u32 peak;      // the largest count seen (statistics)
  RenderObj** objs;
  ObjBinFunc pre;   // may be null
  ObjBinFunc post;  // may be null
  u32 ticks;        // spent in the bin's last drawing (statistics)
  u32 numCallbacks2;  // two-argument callbacks drawn (statistics)
};

// The bin record and its pointer array from the current heap; null when it
// is full.
ObjBin* ObjBin_New(s32 bin, u32 capacity, u32 flags, ObjBinFunc pre, ObjBinFunc post);
void ObjBin_Delete(ObjBin* bin);
// Appends obj; false when the bin is full (the object is not queued).
bool ObjBin_Add(ObjBin* bin, RenderObj* obj);
// Far to near, for bins with OBJBIN_SORT; others keep their order.
void ObjBin_Sort(ObjBin* bin);
// Draws the bin's objects in order through the filters: with finishMove off
// objects flagged finish-move-only are skipped; with deathSequence on only
// objects flagged for it are drawn.
void ObjBin_Render(ObjBin* bin, int finishMove, int deathSequence);
// Empties the bin (its objects belong to the pool).
void ObjBin_Flush(ObjBin* bin);
// The sort's comparison: negative when a is the farther, positive when b is,
// 0 when the squared distances differ by less than 0.01.
int RenderHdr_Cmp1(const RenderObj* a, const RenderObj* b);
