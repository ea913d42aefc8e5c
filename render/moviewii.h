// The movie player of this platform: a CMovie played through the movie player
// layer (host/thp.h) and drawn as three planes (luminance and two chroma
// planes) combined by the graphics layer's YUV mode into one full-screen strip.
#pragma once

#include "core/movie.h"
#include "host/gx/gx.h"
#include "host/thp.h"
#include "host/types.h"

class MovieWII : public CMovie {
 public:
  // Opens and preloads the movie; failed is set (after a message) when it
  // cannot be played.
  MovieWII(const char* name, int language);
  ~MovieWII() override;

  // Fades, and starts a one-second fade-out on a cancel when allowed.
  void Update(Input* in, float dt, int allowCancel) override;
  void SetVolume(float f) override;
  int isDone() override;
  // Draws the frame due now; nothing on a frame with no new picture.
  void Render() override;
  void Abort() override;
  int BranchTo(const char*) override { return 0; }

  s32 totalFrames = 0;
  s32 savedVolume = THP_MAX_VOLUME;  // the player's volume when the cancel came
  u8* workBuffer = nullptr;
  GXRenderModeObj* renderMode = nullptr;
  THPVideoInfo videoInfo{};
  THPAudioInfo audioInfo{};
  u32 textureIds[3] = {};
  u8* planes[3] = {};

 private:
  // Stops the player and closes everything it opened; frees the buffer.
  void ShutPlayer();
};

// A movie of this platform; only the name and the language are used (the
// size and the screen placement are for other platforms). Null when memory
// is short; otherwise the caller checks failed.
CMovie* Movie_New(const char* name, unsigned int w, unsigned int h, float x0, float y0, float x1, float y1,
                  float u0, float v0, float u1, float v1, int language);
