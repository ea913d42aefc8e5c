// What sits behind the GX calls: a back end sees every call (as text, for the
// recorder) and every finished draw and copy (for the renderer). The calls
// keep the register state themselves (gxstate.h); a back end only reads it.
#pragma once

#include <string_view>

#include "host/gx/gxstate.h"

namespace gx {

class Backend {
 public:
  virtual ~Backend() = default;

  // The call log: OnCall gets every call, as "GXSetZMode(1, 3, 1)", while
  // WantsCalls answers true. Formatting is skipped otherwise.
  virtual bool WantsCalls() const { return false; }
  virtual void OnCall(std::string_view call) { (void)call; }

  // A primitive whose vertices are all given.
  virtual void Draw(const GXState& state, const DrawBatch& batch) {
    (void)state;
    (void)batch;
  }
  // GXCopyTex and GXCopyDisp, with the copy settings in the state.
  virtual void CopyTex(const GXState& state, void* dest, bool clear) {
    (void)state;
    (void)dest;
    (void)clear;
  }
  virtual void CopyDisp(const GXState& state, void* xfb, bool clear) {
    (void)state;
    (void)xfb;
    (void)clear;
  }
  // Texel or palette memory in [start, start + size) may have changed; null
  // start means all of it.
  virtual void InvalidateTextures(const void* start, u32 size) {
    (void)start;
    (void)size;
  }
  // GXDrawDone: the drawing so far has finished.
  virtual void Finish() {}
  // A primitive given while warming (SetWarming): the program a draw of this
  // state needs is made now, and nothing is drawn.
  virtual void MakeProgram(const GXState& state) { (void)state; }
  // A level is in and its loading screen still shows (LevelLoaded); drawing
  // tells whether its frames are being drawn.
  virtual void LevelLoaded(bool drawing) { (void)drawing; }
};

// The back end the calls report to; null: the calls only keep the state.
void SetBackend(Backend* backend);
Backend* GetBackend();

// Drawing on (the default) or skipped: while skipped, the calls keep their
// state and the back end still hears of changed texture memory, but it gets
// no primitives, copies or finishes, so nothing is rasterised and the
// pictures of those frames are never made. A run that reads only some
// frames' pictures skips the others' drawing to save the rasteriser's time.
void SetDrawing(bool on);
bool IsDrawing();

// Warming on or off (the default): while on, each primitive the calls give
// reaches the back end as MakeProgram instead of Draw, and copies are
// skipped, so a pass that sets up and "draws" every material of a level
// while its loading screen shows leaves their programs made and the picture
// untouched: making a program (compiling and linking its shaders) costs a
// frame of play several milliseconds on first sight otherwise.
void SetWarming(bool on);
bool IsWarming();

// Called while a loading screen shows, once the level is in: the heaps give
// back what the load freed (a pause nobody sees there, where in play it
// would make a frame late), and a software rasteriser's working memory for
// the frames to come is faulted in now rather than in the frame that first
// needs it (host/gx/heapreserve.h) unless drawing is skipped.
void LevelLoaded();

}  // namespace gx
