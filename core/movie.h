// Full-screen movies: what does not depend on the platform's player. A movie
// knows its file name per language, fades picture and sound out together and
// tells a cancel (button 1 or B) from the controller. The player of the
// platform (render/moviewii.h) derives from it; owners create movies with
// Movie_New (there), update and render them each frame, poll isDone and delete them.
#pragma once

#include "core/input.h"
#include "core/snipheap.h"
#include "host/types.h"

// A fade-out: duration in seconds (0: none running) and the level, 1 full
// picture and volume down to 0 black and silent.
struct _FadeInfo {
  f32 duration;
  f32 level;
};

// Folder suffixes by the game's language number, 0 English to 10 Japanese.
constexpr int MOVIE_LANGUAGES = 11;
extern const char* const aMoviesLanguageExt[MOVIE_LANGUAGES];

// isDone results.
constexpr int MOVIE_PLAYING = 0;
constexpr int MOVIE_FINISHED = 1;
constexpr int MOVIE_CANCELLED = 2;

class CMovie : public HeapAllocated {
 public:
  virtual ~CMovie() = default;
  virtual void Update(Input* in, float dt, int allowCancel) = 0;
  // The sound's volume as a fraction of the volume at the cancel.
  virtual void SetVolume(float f) = 0;
  // MOVIE_PLAYING, then MOVIE_FINISHED or MOVIE_CANCELLED.
  virtual int isDone() = 0;
  virtual void Render() = 0;
  // Stops the player: the movie is done.
  virtual void Abort() = 0;
  // Jumps to another movie; 0 where that is not supported.
  virtual int BranchTo(const char* name) = 0;

  // The path of the movie `name` ("fmv/intro": a four-character folder, then
  // the file's name) in the folder of the language: fmv_fr/intro.thp for
  // French. out holds FILEDEV_MAX_PATH bytes; it is left empty for a name
  // without a file part or a path that does not fit. A language outside 0 to
  // 10 takes the English folder.
  static void RemapFilename(const char* name, char* out, int language);
  // 1 when button 1 or B was pressed on in (the system pad when in is null).
  static int doCancel(Input* in);
  static void InitFade(_FadeInfo* fade);
  void FadeOut(float seconds);
  // Lowers the level by dt / duration and the volume with it; at 0 the fade
  // ends and the movie is aborted.
  void HandleFade(_FadeInfo* fade, float dt);

  _FadeInfo fade{0.0f, 1.0f};
  u8 cancelled = 0;  // the player cancelled the movie
  u8 failed = 0;     // the movie could not be opened; owners check right after creation
};
