/*
 * Plays a movie through the player layer and draws it as a full-screen picture. The constructor
 * opens, sizes, buffers and preloads in that order, then ties three textures to the player's plane
 * buffers; Render decodes a frame and draws them. A failed open leaves the player shut and failed
 * set, which Render checks first. Update drives the fade and the cancel, and isDone reports the
 * cancel only when the player itself is done.
 */
#include "render/moviewii.h"

#include "core/file.h"
#include "core/filedev.h"
#include "core/snipheap.h"
#include "host/ax.h"
#include "host/os.h"
#include "render/gl/gl.h"
#include "render/core/nimbra.h"

namespace {

constexpr u32 kFirstTexture = 8;  // the planes are textures 8, 9 and 10
constexpr u32 kTriangleStrip = 0x98;

// The whole screen as one strip, the texture's top row at the top.
void ScreenStrip() {
  glBegin(kTriangleStrip);
  glTexCoord2f(0, 0);
  glVertex3f(0, 480, 0);
  glTexCoord2f(1, 0);
  glVertex3f(640, 480, 0);
  glTexCoord2f(0, 1);
  glVertex3f(0, 0, 0);
  glTexCoord2f(1, 1);
  glVertex3f(640, 0, 0);
  glEnd();
}

void SetReturnOnError(int on) {
  if (CFile* file = CFile::GetInstance()) file->SetReturnOnError(on);
}

}  // namespace

MovieWII::MovieWII(const char* name, int language) {
  InitFade(&fade);
  // Disc errors while opening come back here instead of blocking.
  SetReturnOnError(1);
  AIInit(nullptr);
  renderMode = wiiglGetRenderModePtr();
  THPSimpleInit(1);

  char path[FILEDEV_MAX_PATH];
  RemapFilename(name, path, language);
  if (path[0] == '\0' || !THPSimpleOpen(path)) {
    if (path[0] == '\0') OSReport("movie %s: not a movie name\n", name != nullptr ? name : "(null)");
    ShutPlayer();
    failed = 1;
    // The switch sits on the shared CFile, so each way out of the constructor clears it again.
    SetReturnOnError(0);
    return;
  }
  THPSimpleGetVideoInfo(&videoInfo);
  THPSimpleGetAudioInfo(&audioInfo);
  workBuffer = static_cast<u8*>(_Mem_AllocAlign(THPSimpleCalcNeedMemory(), ALIGN_32));
  if (workBuffer == nullptr) OSReport("movie %s: no memory for the player's %u bytes\n", path, THPSimpleCalcNeedMemory());
  if (workBuffer == nullptr || !THPSimpleSetBuffer(workBuffer) || !THPSimplePreLoad(0)) {
    ShutPlayer();
    failed = 1;
    SetReturnOnError(0);
    return;
  }
  THPSimpleAudioStart();
  InitFade(&fade);
  totalFrames = THPSimpleGetTotalFrame();
  savedVolume = THPSimpleGetVolume();

  // The planes are sized from the movie, so a movie smaller than the screen
  // is never read past its planes; the strip stretches it to the screen.
  for (u32 i = 0; i < 3; ++i) {
    textureIds[i] = kFirstTexture + i;
    glBindTexture(GL_TEXTURE_2D, textureIds[i]);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GX_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GX_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GX_CLAMP);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GX_CLAMP);
    planes[i] = THPSimpleGetBuffer(static_cast<int>(i));
    // The chroma planes are half size each way: a 640 by 480 movie gives 320 by 240 for planes 1
    // and 2.
    const u32 shift = i == 0 ? 0 : 1;
    glTexImage2D(GL_TEXTURE_2D, 0, 0, videoInfo.xSize >> shift, videoInfo.ySize >> shift, 0, GX_TF_I8, 0,
                 planes[i]);
  }
  SetReturnOnError(0);
}

MovieWII::~MovieWII() {
  ShutPlayer();
  wiigl_HomeMenu_Reset();
}

void MovieWII::ShutPlayer() {
  THPSimpleAudioStop();
  THPSimpleLoadStop();
  THPSimpleClose();
  THPSimpleQuit();
  // Freed after the player is closed, since the player works in it. The null matters because the
  // destructor runs this again after a failed open.
  Mem_Free(workBuffer);
  workBuffer = nullptr;
}

void MovieWII::Update(Input* in, float dt, int allowCancel) {
  HandleFade(&fade, dt);
  if (allowCancel != 0 && doCancel(in)) {
    savedVolume = THPSimpleGetVolume();
    cancelled = 1;
    FadeOut(1.0f);
  }
}

// Scales from savedVolume rather than the current volume, so repeated calls do not compound: with
// 100 saved, 0.5 gives 50 each time.
void MovieWII::SetVolume(float f) { THPSimpleSetVolume(static_cast<s32>(f * static_cast<float>(savedVolume)), 0); }

int MovieWII::isDone() {
  if (!THPSimpleIsDone()) return MOVIE_PLAYING;
  THPSimpleAudioStop();
  return cancelled ? MOVIE_CANCELLED : MOVIE_FINISHED;
}

// Playback and loading stop, but the file and the buffer stay until the destructor.
void MovieWII::Abort() {
  THPSimpleAudioStop();
  THPSimpleLoadStop();
}

void MovieWII::Render() {
  if (failed || THPSimpleDecode(0) == 1) return;

  GL_PushOrtho();
  for (u32 cap : {GL_ALPHA_TEST, GL_BLEND, GL_LIGHTING, GL_CULL_FACE, GL_DEPTH_TEST}) glDisable(cap);
  glDepthMask(0);
  glEnable(GL_TEXTURE_2D);
  // Decoding rewrites the same plane memory, so texels cached from the last frame must go.
  GXInvalidateTexAll();
  for (u32 unit = 3; unit-- > 0;) {
    glActiveTexture(unit);
    glClientActiveTexture(unit);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, textureIds[unit]);
    glTexEnvi(0, 0, GL_TEV_YUV);
  }
  glColor3f(fade.level, fade.level, fade.level);
  ScreenStrip();
  // Counts down so that unit 0 is left active, with texturing off on all three for the fade strip.
  for (u32 unit = 3; unit-- > 0;) {
    glActiveTexture(unit);
    glTexEnvi(0, 0, GL_TEV_MODULATE);
    glDisable(GL_TEXTURE_2D);
  }
  // The YUV mode takes no vertex colour, so the colour above cannot darken
  // the picture: a black strip as opaque as the fade is deep does.
  if (fade.level < 1.0f) {
    glEnable(GL_BLEND);
    glBlendFunc(GX_BL_SRCALPHA, GX_BL_INVSRCALPHA);
    // A fade level of 0.25 gives an opacity of 0.75.
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f - fade.level);
    ScreenStrip();
    glDisable(GL_BLEND);
  }
  GL_PopOrtho();
  glDepthMask(1);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
}

CMovie* Movie_New(const char* name, unsigned int, unsigned int, float, float, float, float, float, float, float,
                  float, int language) {
  return new MovieWII(name, language);
}
