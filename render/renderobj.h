// Render bins: what is to be drawn this frame, queued by bin and drawn bin by
// bin.
//
// STANDIN for the render manager's bins: meshes queued at a matrix are kept
// in one list of at most 1000 objects for the frame, in the order queued,
// and drawn (or dropped) together; callbacks, sorting and fog come with the
// render manager.
#pragma once

#include "host/types.h"

struct Mesh3d;
struct Mtx_t;

constexpr u32 RENDER_NUM_BINS = 19;
constexpr u32 RENDER_MAX_OBJECTS = 1000;

struct RenderObjMtx {
  u32 bin;
  u32 value;  // kept with the object for the bin's own use
  Mesh3d* mesh;
  const Mtx_t* matrix;  // must live until the frame is drawn
};

// Queues a mesh at a matrix in a bin for this frame; 1 when queued (0 for a
// bin past the last, or with every object in use).
int RenderObj_AddMtx(u32 bin, u32 value, Mesh3d* mesh, const Mtx_t* matrix);
// The objects queued so far this frame.
int RenderObj_NumQueued();
const RenderObjMtx* RenderObj_Queued(int i);
// Draws the queued meshes bin by bin, each at its matrix, and empties the list.
void RenderObj_RenderAll();
// Empties the list without drawing.
void RenderObj_Clear();
