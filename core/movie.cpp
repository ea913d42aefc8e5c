/*
 * Builds a movie's path for a language and runs the fade that ends it: FadeOut only sets the
 * duration, and each HandleFade call then lowers the level until it reaches 0 and aborts the
 * player.
 */
#include "core/movie.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "core/filedev.h"
#include "core/snipsys_wii.h"

const char* const aMoviesLanguageExt[MOVIE_LANGUAGES] = {"",    "_GE", "_SP", "_FR", "_IT", "_DU",
                                                         "_DA", "_NO", "_FI", "_SW", "_JP"};

void CMovie::RemapFilename(const char* name, char* out, int language) {
  out[0] = '\0';
  // The folder prefix is four characters ("fmv/"); anything shorter has no file.
  if (name == nullptr || std::strlen(name) <= 4) return;
  if (language < 0 || language >= MOVIE_LANGUAGES) language = 0;
  char path[FILEDEV_MAX_PATH];
  // "fmv/intro" in language 3 gives "fmv_FR\intro.thp" before the remap.
  const int n = std::snprintf(path, sizeof path, "fmv%s\\%s.thp", aMoviesLanguageExt[language], name + 4);
  if (n < 0 || static_cast<u32>(n) >= sizeof path) return;
  FileDev_Remap(path, out, FILEDEV_MAX_PATH);
}

int CMovie::doCancel(Input* in) {
  if (in == nullptr) in = Sys_Inputs;
  if (in == nullptr) return 0;
  return (in->pressed & (INPUT_BUTTON_1 | INPUT_BUTTON_B)) != 0 ? 1 : 0;
}

void CMovie::InitFade(_FadeInfo* f) {
  f->duration = 0.0f;
  f->level = 1.0f;
}

void CMovie::FadeOut(float seconds) { fade.duration = seconds; }

void CMovie::HandleFade(_FadeInfo* f, float dt) {
  if (f->duration == 0.0f) return;
  // With a duration of 2 and dt of 0.5 each call takes off 0.25, so a full level is gone in four
  // calls.
  f->level = std::max(f->level - dt / f->duration, 0.0f);
  SetVolume(f->level);
  if (f->level == 0.0f) {
    // Cleared first, so a later call returns at the top and does not abort again.
    f->duration = 0.0f;
    Abort();
  }
}
