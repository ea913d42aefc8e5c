// The mission's movies: the pre-mission movies that state 4 plays before the
// city loads and the post-mission movie of the teardown. Each plays once per
// game store: the id of its name is recorded in the game persistence once it
// has played. A movie plays its music at full volume with the player's
// volume given back afterwards; its subtitles run beside it.
#include "core/crc32.h"
#include "core/filedev.h"
#include "core/movie.h"
#include "game/gamestate.h"
#include "game/persistencemgr.h"
#include "game/utgame.h"
#include "host/dvd.h"
#include "host/os.h"
#include "render/moviewii.h"
#include "stream/streammgr.h"
#include "ui/subtitlemgr.h"

namespace {

u32 MovieId(const char* name) { return Halvoran::Crc32(name).Value(); }

}  // namespace

bool UTGame::MovieOnDisc(const char* name) {
  if (name == nullptr || name[0] == 0) return false;
  char file[FILEDEV_MAX_PATH];
  CMovie::RemapFilename(name, file, 0);
  return DVDConvertPathToEntrynum(file) >= 0;
}

bool UTGame::MovieSeen(const char* name) {
  const PersistenceMgr* store = GameState::GetGamePersistence();
  return store != nullptr && store->Load(MovieId(name)) != nullptr;
}

void UTGame::MarkMovieSeen(const char* name) {
  PersistenceMgr* store = GameState::GetGamePersistence();
  if (store == nullptr) return;
  if (auto* seen = static_cast<u8*>(store->Save(MovieId(name), 4))) {
    // The value 1 as a big-endian word (only the record's presence is read).
    seen[0] = seen[1] = seen[2] = 0;
    seen[3] = 1;
  }
  GameState::CommitGame(0);
}

// A movie the disc does not hold, or one that does not open, is passed over
// with a line in the log (waiting for it would hold the game for ever).
bool UTGame::StartMissionMovie(const char* name, u32 subtitle) {
  if (!MovieOnDisc(name)) {
    OSReport("UTGame: the disc has no movie %s; it is passed over\n", name);
    return false;
  }
  SaveMusicVolume();
  const int language = subtitle != 0 ? static_cast<int>(GameState::Language()) : 0;
  CMovie* movie = Movie_New(name, 640, 480, 0, 0, 1, 1, 0, 0, 640, 480, language);
  if (movie == nullptr || movie->failed != 0) {
    delete movie;
    RestoreMusicVolume();
    OSReport("UTGame: the movie %s does not open; it is passed over\n", name);
    return false;
  }
  mpMovie = movie;
  if (subtitle != 0) {
    SubtitleMgr::SetMayUpdate(1);
    SubtitleMgr::Start(subtitle);
  }
  OSReport("UTGame: the mission's movie %s plays\n", name);
  return true;
}

bool UTGame::UpdateMissionMovie(float dt) {
  auto* movie = static_cast<CMovie*>(mpMovie);
  if (movie == nullptr) return true;
  AllowHomeMenu(1);
  SetControllerChecks(0, 0, 0, 0);
  movie->Update(mpActiveController, dt, 1);
  SubtitleMgr::SetMayUpdate(1);
  SubtitleMgr::Update(dt);
  if (movie->isDone() == MOVIE_PLAYING || StreamMgr::isIdle() == 0) return false;
  RestoreMusicVolume();
  SubtitleMgr::Stop();
  delete movie;
  mpMovie = nullptr;
  return true;
}
