// The boot of the game world root, from power-on to the title: the strap
// warning (40), the nunchuk warning (41), the start-up loads (0), the
// language and save-data check (1), the logos (20) and the boot movies (2),
// after which the title states (utgame_title.cpp) take over at 22.
//
// A step that waits returns and is tried again next frame. Pictures and
// movies the disc does not hold are passed over (with a line in the log):
// a disc need not carry every screen, and waiting for them would keep the
// game at a black screen for good.
#include <cstdio>

#include "core/db.h"
#include "core/descmgr.h"
#include "core/filedev.h"
#include "core/input.h"
#include "core/movie.h"
#include "core/wii_hbm.h"
#include "game/gamestate.h"
#include "game/utgame.h"
#include "game/worldqueries.h"
#include "host/dvd.h"
#include "host/os.h"
#include "host/sc.h"
#include "render/core/nimbra.h"
#include "render/gl/gl.h"
#include "render/moviewii.h"
#include "render/rendermgr.h"
#include "stream/streammgr.h"
#include "stream/texromstr.h"
#include "ui/fixedstringids.h"
#include "ui/gltextmgr.h"
#include "ui/overlay.h"
#include "ui/subtitlemgr.h"

namespace {

using worldqueries::FadeAmount;
using worldqueries::SetFade;
using worldqueries::DatabaseAndStreamsReady;

bool sQuickBoot = false;
bool sTitleReached = false;  // the title world has run once

constexpr float kWarningPageSeconds = 5.0f;
constexpr float kWarningSeconds = 20.0f;
constexpr float kPressIgnoredSeconds = 1.0f;
constexpr float kLogoSeconds = 5.0f;
constexpr int kLegalLoadGroup = 999;
constexpr int kRenderBinScreens = 15;
constexpr u32 kGlobalTextureKind = 3, kGlobalTexturePriority = 200;

// The strap warning's pictures per console language: two pages of two.
struct WarningPictures {
  int language;
  u32 ids[4];
};
constexpr WarningPictures kStrapWarnings[] = {
    {2, {0x49C4A540, 0x0E64DF90, 0x58B9CF39, 0x1F19B5E9}},
    {3, {0x68B133FC, 0x2F11492C, 0x79CC5985, 0x3E6C2355}},
    {4, {0x9680C200, 0xD120B8D0, 0xBF4876F2, 0xF8E80C22}},
    {5, {0xFE8994D0, 0xB929EE00, 0xD7412022, 0x90E15AF2}},
    {6, {0x6D277C98, 0x2A870648, 0x11465943, 0x56E62393}},
};
constexpr u32 kStrapWarningOther[4] = {0xF1400391, 0xB6E07941, 0xD888B763, 0x9F28CDB3};
constexpr u32 kNunchukWarningPictures[2] = {0x07BB2903, 0x401B53D3};
constexpr u32 kLogoPictures[2] = {0x5E980688, 0x19387C58};

// The boot movies, played in order. The licensors' logo movies have no name
// on this platform's discs.
struct BootMovie {
  const char* path;
  unsigned width, height;
  int cancel;
};
constexpr BootMovie kBootMovies[] = {
    {nullptr, 640, 480, 1},       {nullptr, 640, 480, 1}, {nullptr, 640, 480, 1}, {"fmv/havok", 640, 480, 1},
    {nullptr, 640, 480, 1},       {"fmv/ombril", 640, 480, 1}, {"fmv/intro", 640, 480, 1},
};
constexpr int kBootMovieCount = sizeof(kBootMovies) / sizeof(kBootMovies[0]);
// Frames a movie that is on the disc but will not open is tried before it
// is passed over.
constexpr int kMovieOpenTries = 30;

const u32* StrapWarningPictures() {
  const int language = SCGetLanguage();
  for (const WarningPictures& w : kStrapWarnings) {
    if (w.language == language) return w.ids;
  }
  return kStrapWarningOther;
}

// The entries of all the ids, or none: false (with a line in the log naming
// what, when it is given) when one of them is on no stream file and in no
// dataset.
bool RequestPictures(const u32* ids, int count, TexRomStr** out, const char* what) {
  for (int i = 0; i < count; ++i) out[i] = TexRomStr::Create(ids[i], 0, 0);
  for (int i = 0; i < count; ++i) {
    if (out[i] != nullptr) continue;
    if (what != nullptr) {
      OSReport("UTGame: the disc has no picture %08X of the %s; the %s is passed over\n", ids[i], what, what);
    }
    for (int j = 0; j < count; ++j) {
      if (out[j] != nullptr) out[j]->Delete(0);
      out[j] = nullptr;
    }
    return false;
  }
  return true;
}

// The strap warning in the console's language; a disc without it in that
// language shows the other languages' pictures rather than no warning.
bool RequestStrapWarning(TexRomStr** out) {
  const u32* own = StrapWarningPictures();
  if (own != kStrapWarningOther) {
    if (RequestPictures(own, 4, out, nullptr)) return true;
    OSReport("UTGame: the disc has no strap warning in language %d; the other languages' is shown\n", SCGetLanguage());
  }
  return RequestPictures(kStrapWarningOther, 4, out, "strap warning");
}

bool AllReady(TexRomStr* const* pictures, int count) {
  for (int i = 0; i < count; ++i) {
    if (pictures[i] == nullptr || pictures[i]->IsReady() == 0) return false;
  }
  return true;
}

void AddStreamFileOnDisc(const char* name, u32 kind, u32 priority) {
  char path[128];
  std::snprintf(path, sizeof(path), "%s.wii", name);
  if (DVDConvertPathToEntrynum(path) >= 0 || DVDConvertPathToEntrynum(name) >= 0) {
    StreamMgr::AddStreamFile(kind, name, priority);
  }
}

// A press on the active controller that may end a warning or the logos: any
// button but Home, after the first second of a page.
bool ScreenDismissed(const Input* pad, float pageTime) {
  return pad != nullptr && pageTime > kPressIgnoredSeconds && pad->pressed != 0 &&
         (pad->pressed & INPUT_BUTTON_HOME) == 0;
}

void SetHUDShown(bool shown) {
  if (Overlay::mpOverlay != nullptr) Overlay::mpOverlay->mbHUDShown = shown ? 1 : 0;
}

// Two pictures one over the other, the whole screen: the first over the
// upper half, the second over the lower (screen space has y up).
void DrawPicturePair(const TexRomStr* upper, const TexRomStr* lower) {
  GL_PushOrtho();
  glEnable(GL_BLEND);
  glBlendFunc(4, 5);
  glEnable(GL_TEXTURE_2D);
  glColor4f(1, 1, 1, 1);
  const struct {
    const TexRomStr* picture;
    float y0, y1;
  } halves[] = {{upper, 240, 480}, {lower, 0, 240}};
  for (const auto& half : halves) {
    glBindTexture(GL_TEXTURE_2D, half.picture->mvId);
    glBegin(GX_TRIANGLESTRIP);
    glTexCoord2f(0, 1);
    glVertex3f(0, half.y0, 0);
    glTexCoord2f(1, 1);
    glVertex3f(640, half.y0, 0);
    glTexCoord2f(0, 0);
    glVertex3f(0, half.y1, 0);
    glTexCoord2f(1, 0);
    glVertex3f(640, half.y1, 0);
    glEnd();
  }
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_BLEND);
  GL_PopOrtho();
}

// The logos and the stick controller's warning are the overlay's title
// pictures while they show. They are drawn here whatever the overlay's
// record says of the title's own pictures (a disc may hide those behind its
// title's world, as the sample disc does), so that the boot's screens show.
void RenderBootTitleCB(void*) {
  const Overlay* o = Overlay::mpOverlay;
  if (o == nullptr) return;
  TexRomStr* pictures[2] = {o->mpTitleTop, o->mpTitleBottom};
  if (AllReady(pictures, 2)) DrawPicturePair(pictures[0], pictures[1]);
}

void RenderBootTitle() { RenderObj_AddCB(kRenderBinScreens, 0, RenderBootTitleCB, nullptr, nullptr); }

bool BootMovieOnDisc(const BootMovie& row) { return !sQuickBoot && UTGame::MovieOnDisc(row.path); }

void RenderMovieCB(void* movie) { static_cast<CMovie*>(movie)->Render(); }

void ReleaseOverlayTitle() {
  Overlay* o = Overlay::mpOverlay;
  if (o == nullptr) return;
  for (TexRomStr** t : {&o->mpTitleTop, &o->mpTitleBottom, &o->mpTitleCenter}) {
    if (*t != nullptr) (*t)->Delete(0);
    *t = nullptr;
  }
}

}  // namespace

void UTGame::SetQuickBoot(bool quick) {
  sQuickBoot = quick;
  sTitleReached = false;
}

// A quick boot allows the Home Button Menu until the title world runs (the
// boot it passes over takes no time in which the player could wait for the
// menu); from then on every state has its say.
void UTGame::AllowHomeMenu(int allow) {
  HBMmgr::SetHomeMenuEnable(sQuickBoot && !sTitleReached ? 1 : allow);
}

void UTGame::NoteTitleReached() { sTitleReached = true; }

void UTGame::RegisterGlobalTextures() {
  if (!StreamMgr::HasStreamFile(kGlobalTextureKind, kGlobalTexturePriority)) {
    AddStreamFileOnDisc("global/gtex_s", kGlobalTextureKind, kGlobalTexturePriority);
  }
}
bool UTGame::IsQuickBoot() { return sQuickBoot; }

void UTGame::SaveMusicVolume() {
  mfSavedMusicVolume = GameState::VolumeBgm();
  GameState::VolumeBgmSet(1.0f);
}

void UTGame::RestoreMusicVolume() {
  if (mfSavedMusicVolume < 0.0f) return;
  GameState::VolumeBgmSet(mfSavedMusicVolume);
  mfSavedMusicVolume = -1.0f;
}

void UTGame::ReleaseTitleTextures() {
  for (TexRomStr*& texture : mapWarningTextures) {
    if (texture != nullptr) texture->Delete(0);
    texture = nullptr;
  }
  ReleaseOverlayTitle();
}

void UTGame::SetControllerChecks(int player1, int player2, int nunchuk1, int nunchuk2) {
  manControllerChecks[0] = player1;
  manControllerChecks[1] = player2;
  manControllerChecks[2] = nunchuk1;
  manControllerChecks[3] = nunchuk2;
}

// Player 1 on with its nunchuk; player 2 and its nunchuk in a two-player game.
void UTGame::SetGameControllerChecks() {
  const int two = IsTwoPlayerGame() ? 1 : 0;
  SetControllerChecks(1, two, 1, two);
}

void UTGame::PickActiveController() {
  PretendWeClickedStartOnFirstAvailableController();
  AttemptToGetSecondAvailableController();
  SwitchToPlayer1Controller();
}

void UTGame::UpdateStateStrapWarning(float dt) {
  AllowHomeMenu(0);
  SetControllerChecks(0, 0, 0, 0);
  PickActiveController();
  switch (mnStateStep) {
    case 0:
      RegisterGlobalTextures();
      mnStateStep = 1;
      return;
    case 1:
      SetHUDShown(false);
      mfWarningTime = 0.0f;
      mnWarningPage = 1;
      if (StreamMgr::isReady() == 0) return;
      if (sQuickBoot || !RequestStrapWarning(mapWarningTextures)) {
        AddStreamFileOnDisc("global/a_strm_s", 7, 200);
        mnStateStep = 6;
        return;
      }
      mnStateStep = 2;
      return;
    case 2:
      if (!AllReady(mapWarningTextures, 4)) return;
      AddStreamFileOnDisc("global/a_strm_s", 7, 200);
      SetFade(1.0f, -2.0f);
      mnStateStep = 3;
      return;
    case 3:
      if (FadeAmount() != 0.0f) return;
      mfStateTimer = 0.0f;
      mnStateStep = 4;
      return;
    case 4: {
      mfStateTimer += dt;
      bool end = false;
      if (mfStateTimer >= kWarningPageSeconds) {
        mfWarningTime += kWarningPageSeconds;
        if (mfWarningTime < kWarningSeconds) {
          mnWarningPage ^= 1;
          mfStateTimer = 0.0f;
        } else {
          end = true;
        }
      } else {
        end = ScreenDismissed(mpActiveController, mfStateTimer);
      }
      if (end) {
        SetFade(0.0f, 2.0f);
        mnStateStep = 5;
      }
      return;
    }
    case 5:
      if (FadeAmount() != 1.0f) return;
      [[fallthrough]];
    default:
      Overlay::SetFadeAmount(0.0f);
      SetHUDShown(true);
      ReleaseTitleTextures();
      SwitchState(kNunchukWarning, 0);
      return;
  }
}

void UTGame::RenderStateStrapWarning() {
  if (mnStateStep < 3 || mnStateStep > 5 || !AllReady(mapWarningTextures, 4)) return;
  RenderObj_AddCB(kRenderBinScreens, 0, RenderStrapWarningCB, this, nullptr);
}

void UTGame::RenderStrapWarningCB(void* root) {
  const UTGame* game = static_cast<const UTGame*>(root);
  const int first = game->mnWarningPage == 1 ? 0 : 2;
  DrawPicturePair(game->mapWarningTextures[first], game->mapWarningTextures[first + 1]);
}

void UTGame::UpdateStateNunchukWarning(float dt) {
  HBMmgr::SetHomeMenuReady(1, static_cast<int>(0x891A9B12));
  AllowHomeMenu(0);
  SetControllerChecks(0, 0, 0, 0);
  Overlay* o = Overlay::mpOverlay;
  switch (mnStateStep) {
    case 0:
      mnWarningPage = 1;
      mfStateTimer = 0.0f;
      mfWarningTime = 0.0f;
      if (o == nullptr || StreamMgr::isReady() == 0) return;
      if (o->mpTitleTop == nullptr && o->mpTitleBottom == nullptr) {
        TexRomStr* pictures[2] = {};
        if (sQuickBoot || !RequestPictures(kNunchukWarningPictures, 2, pictures, "nunchuk warning")) {
          mnStateStep = 5;
          return;
        }
        o->mpTitleTop = pictures[0];
        o->mpTitleBottom = pictures[1];
      }
      mnStateStep = 1;
      return;
    case 1: {
      TexRomStr* pictures[2] = {o->mpTitleTop, o->mpTitleBottom};
      if (!AllReady(pictures, 2)) return;
      SetFade(1.0f, -2.0f);
      mnStateStep = 2;
      return;
    }
    case 2:
      if (FadeAmount() != 0.0f) return;
      mfStateTimer = 0.0f;
      mnStateStep = 3;
      return;
    case 3:
      mfStateTimer += dt;
      if (mfStateTimer >= kWarningPageSeconds || ScreenDismissed(mpActiveController, mfStateTimer)) {
        SetFade(0.0f, 2.0f);
        mnStateStep = 4;
      }
      return;
    case 4:
      if (FadeAmount() != 1.0f) return;
      [[fallthrough]];
    default:
      SetHUDShown(true);
      Overlay::SetFadeAmount(0.0f);
      ReleaseTitleTextures();
      SwitchState(kStartup, 0);
      return;
  }
}

void UTGame::RenderStateNunchukWarning() {
  if (mnStateStep < 1 || mnStateStep > 4) return;
  if (const char* text = DB_GetString(FixedStringId::kStickControllerWarning)) {
    glTextMgr::printWrap(64.0f, 86.4f, 28.0f, 512.0f, 0, 0, 0, 1, 0, "%s", text);
  }
  if (mnStateStep >= 2) RenderBootTitle();
}

void UTGame::UpdateStateStartup(float) {
  AllowHomeMenu(0);
  switch (mnStateStep) {
    case 0:
      // A quick boot goes on while the status script is read.
      if (mbStatusScriptReady != 0 || sQuickBoot) mnStateStep = 1;
      return;
    case 1:
      // The sound manager itself was made by the game root job from the
      // universe's descriptors; a disc with banks of its own brings them here.
      QueueOnDisc(kLoadGroup, "global/scripts/sndbnk.ddf");
      QueueOnDisc(kLoadGroup, "global/scripts/sounds.ddf");
      mnStateStep = 3;
      return;
    default:
      if (!DatabaseAndStreamsReady() && !sQuickBoot) return;
      SwitchState(kLanguage, 0);
      return;
  }
}

void UTGame::RenderStateStartup() {
  if (mnStateStep >= 2) RenderObj_AddCB(kRenderBinScreens, 0, RenderStartupCB, this, nullptr);
}

void UTGame::RenderStartupCB(void*) {
  GL_PushOrtho();
  GameState::Render();
  GL_PopOrtho();
}

void UTGame::UpdateStateLanguage(float) {
  AllowHomeMenu(0);
  PickActiveController();
  switch (mnStateStep) {
    case 0:
      SetControllerChecks(0, 0, 0, 0);
      if (Overlay::IsPaused() == 0) mnStateStep = 2;
      return;
    case 2:
      if (DB_Pending() != 0 && !sQuickBoot) return;
      SetControllerChecks(1, manControllerChecks[1], 1, manControllerChecks[3]);
      GameState::McBootCheck();
      mnStateStep = 3;
      return;
    default:
      // A quick boot lets the check run on behind the title, which waits for
      // the game state before it takes a request.
      if (GameState::isIdle() != 0 || sQuickBoot) SwitchState(kBootLogos, 0);
      return;
  }
}

// The check of the save data, which makes the save data on a first run (a
// second or more between the warnings and the logos), shows the loading icon
// so that the screen does not stand black.
void UTGame::RenderStateLanguage() { RenderObj_AddCB(17, 0, RenderLoadingCB, this, nullptr); }

void UTGame::UpdateStateBootLogos(float dt) {
  AllowHomeMenu(0);
  Overlay* o = Overlay::mpOverlay;
  switch (mnStateStep) {
    case 0:
      // A quick boot shows no logos: their pictures are not read.
      if (!sQuickBoot) QueueOnDisc(kLegalLoadGroup, "global/legal");
      mnStateStep = 1;
      return;
    case 1: {
      if (!DatabaseAndStreamsReady() && !sQuickBoot) return;
      TexRomStr* pictures[2] = {};
      if (!sQuickBoot && o != nullptr && RequestPictures(kLogoPictures, 2, pictures, "logo screen")) {
        o->mpTitleTop = pictures[0];
        o->mpTitleBottom = pictures[1];
        mnStateStep = 2;
        return;
      }
      mbLogosShown = 0;
      LoadStaticData();
      mnStateStep = 3;
      return;
    }
    case 2: {
      TexRomStr* pictures[2] = {o != nullptr ? o->mpTitleTop : nullptr, o != nullptr ? o->mpTitleBottom : nullptr};
      if (!AllReady(pictures, 2)) return;
      mbLogosShown = 1;
      mfLogoTimer = 0.0f;
      LoadStaticData();
      mnStateStep = 3;
      return;
    }
    case 3:
      mfLogoTimer += dt;
      // A quick boot reads the static data while the title world loads (the
      // title fixes the descriptors up again once its own files are in).
      if (!DatabaseAndStreamsReady() && !sQuickBoot) return;
      DescMgr::Fixup();
      PickActiveController();
      mnStateStep = 4;
      return;
    case 4:
      mfLogoTimer += dt;
      // Without logos there is nothing to hold the screen for; a press after
      // their first second ends them, as it ends the warnings.
      if (mbLogosShown != 0 && mfLogoTimer <= kLogoSeconds && !ScreenDismissed(mpActiveController, mfLogoTimer))
        return;
      ReleaseTitleTextures();
      DB_Flush(kLegalLoadGroup);
      mnStateStep = 5;
      return;
    default:
      if (DatabaseAndStreamsReady() || sQuickBoot) SwitchState(kMovies, 0);
      return;
  }
}

void UTGame::RenderStateBootLogos() {
  if (mnStateStep == 3 || mnStateStep == 4) RenderBootTitle();
}

void UTGame::UpdateStateMovies(float dt) {
  AllowHomeMenu(1);
  SetGameControllerChecks();
  auto* movie = static_cast<CMovie*>(mpMovie);
  switch (mnStateStep) {
    case 0:
      SubtitleMgr::Create();
      mnBootMovieIndex = 0;
      mnMovieOpenTries = 0;
      SaveMusicVolume();
      mnStateStep = 1;
      return;
    case 1: {
      // Rows with nothing to play on this disc are passed over at once.
      while (mnBootMovieIndex < kBootMovieCount && !BootMovieOnDisc(kBootMovies[mnBootMovieIndex])) ++mnBootMovieIndex;
      if (mnBootMovieIndex >= kBootMovieCount) {
        mnStateStep = 3;
        return;
      }
      const BootMovie& row = kBootMovies[mnBootMovieIndex];
      movie = Movie_New(row.path, row.width, row.height, 0, 0, 1, 1, 0, 0, 640, 480, 0);
      SetControllerChecks(0, 0, 0, 0);
      if (movie != nullptr && movie->failed != 0) {
        delete movie;
        movie = nullptr;
        if (++mnMovieOpenTries < kMovieOpenTries) return;
        OSReport("UTGame: the boot movie %s does not open; it is passed over\n", row.path);
      }
      mpMovie = movie;
      mnMovieOpenTries = 0;
      mnStateStep = 2;
      return;
    }
    case 2:
      if (movie != nullptr) {
        movie->Update(nullptr, dt, kBootMovies[mnBootMovieIndex].cancel);
        if (movie->isDone() == 0 || StreamMgr::isIdle() == 0) return;
        RestoreMusicVolume();
        delete movie;
        mpMovie = nullptr;
      }
      mnStateStep = ++mnBootMovieIndex < kBootMovieCount ? 1 : 3;
      return;
    default:
      // Without a movie that played to its end the volume is given back here
      // (it would otherwise stay at full for the whole game).
      RestoreMusicVolume();
      SubtitleMgr::Destroy();
      SwitchState(kTitleLoadTitle, 0);
      return;
  }
}

void UTGame::RenderStateMovie() {
  if (mpMovie != nullptr) RenderObj_AddCB(kRenderBinScreens, 0, RenderMovieCB, mpMovie, nullptr);
}
