// The mission manager: the one live mission's creation, loading, start and
// end, the per-frame update that turns its scripts' requests into saves and
// into the flags the game world root polls, and the checkpoint snapshot.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ai/mapcellmgr.h"
#include "entity/componentcontainermgr.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "game/mission_calls.h"
#include "game/persistencemgr.h"
#include "host/os.h"
#include "player/playermgr.h"
#include "player/scriptargs.h"
#include "script/dscriptmgr.h"
#include "script/nativeclass.h"
#include "stream/citymgr.h"
#include "stream/citymgrpub.h"

// The manager owns one Mission at a time and moves it from creation through loading and start to
// its end. Update works by the manager's state: only while running does it serve the mission's
// request flags and the countdown, and saves, loads and the special scene each take over the frame
// until they are done. Outcomes are left as flags for the game world root to poll, and an outcome
// puts the manager in idle until StartMission sets it running again. Progress lives in two stores:
// the mission store gets the checkpoint record, and the game store gets a record with the
// mission's id followed by the text of the scripts' save table.
MissionMgr* MissionMgr::mpMgr = nullptr;
int MissionMgr::sisPreviousMissionFinished = 0;

namespace {

using namespace MissionIds;

// The bytes are stored in big-endian order whatever the host uses: 0x12345678 becomes 12 34 56 78.
// The copy through memcpy also lets p have any alignment. GetWord is the exact reverse.
void PutWord(u8* p, u32 value) {
  const be_u32 w(value);
  std::memcpy(p, &w, 4);
}

u32 GetWord(const u8* p) {
  be_u32 w;
  std::memcpy(&w, p, 4);
  return w.get();
}

const MissionDesc* Desc() {
  const Mission* m = MissionMgr::GetCurrentMission();
  return m != nullptr ? m->mpDesc : nullptr;
}

// The checkpoint entry at the mission's index; null outside the array (a
// script may set any index).
const MissionCheckpointDesc* CurrentCheckpoint() {
  const Mission* m = MissionMgr::GetCurrentMission();
  // The limit is the array's capacity, not checkpointCount: index 31 gives an entry, while 32 and
  // -1 give null.
  if (m == nullptr || m->mpDesc == nullptr || m->mnCheckpoint < 0 || m->mnCheckpoint >= 32) return nullptr;
  return &m->mpDesc->checkpoint[m->mnCheckpoint];
}

void SetSaveNameOfCheckpoint() {
  const MissionCheckpointDesc* cp = CurrentCheckpoint();
  GameState::SetSaveGameName(cp != nullptr ? static_cast<int>(cp->savename.get()) : 0);
}

}  // namespace

// Both calls run while mpMgr is still null, because Create assigns it only after the constructor
// returns; nothing they reach may depend on it. GameRecord is called for its effect, so that a
// record exists from the start.
MissionMgr::MissionMgr() {
  GameRecord();
  RegisterTalmyr();
}

MissionMgr::~MissionMgr() {
  // The countdown callback is not among these because Destroy releases it before it deletes the
  // manager.
  MissionCalls::Release(&mpLoadCallback);
  MissionCalls::Release(&mpSaveCallback);
  MissionCalls::Release(&mpHeldSaveCallback);
}

void MissionMgr::Create() {
  if (mpMgr == nullptr) mpMgr = new MissionMgr();
}

void MissionMgr::Destroy() {
  if (mpMgr == nullptr) return;
  MissionCalls::Release(&mpMgr->mpCountdownCallback);
  NativeClass::Release(&MissionMgr_pClassTable);
  NativeClass::Release(&Mission_pClassTable);
  delete mpMgr->mpMission;
  mpMgr->mpMission = nullptr;
  delete mpMgr;
  mpMgr = nullptr;
}

Mission* MissionMgr::GetCurrentMission() { return mpMgr != nullptr ? mpMgr->mpMission : nullptr; }
const MissionDesc* MissionMgr::GetCurrentMissionDesc() { return Desc(); }

int MissionMgr::IsMissionRefused() {
  const Mission* m = GetCurrentMission();
  return m != nullptr && m->IsRefused() ? 1 : 0;
}

// ---- the game mission record ----

const u8* MissionMgr::FindGameRecord() {
  PersistenceMgr* store = GameState::GetGamePersistence();
  u32 size = 0;
  const void* record = store != nullptr ? store->Load(kMissionDescTypeId, &size) : nullptr;
  // A record shorter than kGameRecordSize counts as none, since the readers go on to the 1024
  // bytes of table text that follow the mission word at offset 0.
  return record != nullptr && size >= kGameRecordSize ? static_cast<const u8*>(record) : nullptr;
}

u8* MissionMgr::GameRecord() {
  PersistenceMgr* store = GameState::GetGamePersistence();
  if (store == nullptr) return nullptr;
  // This has to be asked before Save, after which the record exists either way. Only a new record
  // is zeroed, which makes GameRecordMission answer 0 for it; an existing one keeps its mission
  // word and its table.
  const bool existed = store->Load(kMissionDescTypeId) != nullptr;
  u32 size = 0;
  auto* record = static_cast<u8*>(store->Save(kMissionDescTypeId, kGameRecordSize, &size));
  if (record != nullptr && !existed) std::memset(record, 0, kGameRecordSize);
  return record;
}

u32 MissionMgr::GameRecordMission() {
  const u8* record = FindGameRecord();
  return record != nullptr ? GetWord(record) : 0;
}

void MissionMgr::LoadSaveTableFromGameRecord() {
  VM::VMObject* global = VM::IsCreated() ? VM::GetTable(VM::GetVar(Halvoran::Crc32("missionmgr").Value())) : nullptr;
  if (global == nullptr) return;
  const u8* record = FindGameRecord();
  // Without a record the scripts get an empty table instead of the old one. In both cases the
  // `save` entry is replaced by another table object, so a pointer to the earlier table must not
  // be kept across this call.
  VM::VMObject* save = record != nullptr ? DScriptMgr::LoadTable(reinterpret_cast<const char*>(record + 4), 1024)
                                         : VM::NewTable(nullptr);
  VM::VarType v;
  if (save != nullptr) VM::SetTable(&v, save);
  VM::SetTableVar(global, kSave, &v);
}

// ---- the mission's life ----

void MissionMgr::CreateMission(u32 missionId) {
  if (mpMgr == nullptr) return;
  // Id 0 asks for the mission named in the game record. If there is no record, the id stays 0 and
  // a Mission is still made with it.
  if (missionId == 0) {
    const u8* record = FindGameRecord();
    missionId = record != nullptr ? GetWord(record) : 0;
  }
  delete mpMgr->mpMission;
  mpMgr->mpMission = new Mission(missionId);
}

void MissionMgr::DestroyMission() {
  if (mpMgr == nullptr) return;
  delete mpMgr->mpMission;
  mpMgr->mpMission = nullptr;
  // The queued calls run after mpMission is cleared, so the scripts they reach find no current
  // mission. In FinishMission they run while it still exists.
  if (DScriptMgr::IsCreated()) DScriptMgr::ExecuteDelayedCalls();
}

void MissionMgr::GetMissionCityData(char* path, char* file) {
  const MissionDesc* d = Desc();
  // Both buffers must hold 65 bytes: up to 64 characters and the closing zero. The precision in
  // the format also stops the read at 64 characters.
  std::snprintf(path, 65, "%.64s", d != nullptr ? d->citypath : "");
  std::snprintf(file, 65, "%.64s", d != nullptr ? d->cityfile : "");
}

namespace {
const char* Text64(const char* field) {
  // A descriptor's strings are cut to their size with a zero by the reader;
  // an empty one is no movie.
  return field[0] != 0 ? field : nullptr;
}
}  // namespace

const char* MissionMgr::GetMissionPreMovie(int i) {
  const MissionDesc* d = Desc();
  if (d == nullptr || i < 0 || i >= 2) return nullptr;
  return Text64(i == 0 ? d->premovie : d->premovieb);
}

u32 MissionMgr::GetMissionPreMovieSubtitle(int i) {
  const MissionDesc* d = Desc();
  if (d == nullptr || i < 0 || i >= 2) return 0;
  return i == 0 ? d->premoviesubtitle.get() : d->premoviebsubtitle.get();
}

const char* MissionMgr::GetMissionPostMovie() {
  const MissionDesc* d = Desc();
  return d != nullptr ? Text64(d->postmovie) : nullptr;
}

u32 MissionMgr::GetMissionPostMovieSubtitle() {
  const MissionDesc* d = Desc();
  return d != nullptr ? d->postmoviesubtitle.get() : 0;
}

void MissionMgr::GetMissionCheckpointMarker(u32* marker, u32* carMarker, u32* airplaneMarker, int* spline) {
  const Mission* m = GetCurrentMission();
  const MissionCheckpointDesc* cp = CurrentCheckpoint();
  *carMarker = cp != nullptr ? cp->carmarker.get() : 0;
  *airplaneMarker = cp != nullptr ? cp->airplanemarker.get() : 0;
  if (spline == nullptr) return;
  *spline = cp != nullptr ? static_cast<int>(cp->spline.get()) : 0;
  // The override wins only once mbCheckpointJustSet is clear. With override A and a checkpoint
  // whose marker is B, the answer is B right after setcheckpoint, which also zeroes the override,
  // and A after a savegame that was given marker A.
  if (m != nullptr && m->mnMarkerOverride != 0 && m->mbCheckpointJustSet == 0) {
    *marker = m->mnMarkerOverride;
  } else {
    *marker = cp != nullptr ? cp->marker.get() : 0;
  }
}

int MissionMgr::IsMissionFadeAtEnd() {
  const MissionDesc* d = Desc();
  return d != nullptr && d->fadeatend.get() != 0 ? 1 : 0;
}

void MissionMgr::LoadMission() {
  Mission* m = GetCurrentMission();
  if (m == nullptr) return;
  m->QueueFiles();
  if (m->mpDesc != nullptr) {
    const int count = m->mpDesc->lockobjectCount.get();
    CityMgr* city = CityMgrPub_GetCityMgr();
    // The count comes from descriptor data and ids has room for 100, so a larger count locks
    // nothing at all instead of writing past the array.
    if (city != nullptr && count > 0 && count <= 100) {
      u32 ids[100];
      for (int i = 0; i < count; ++i) ids[i] = m->mpDesc->lockobject[i].get();
      city->AddPermanentObjects(count, ids);
    }
  }
  m->mnState = Mission::kLoading;
}

int MissionMgr::IsMissionLoaded() {
  const Mission* m = GetCurrentMission();
  // States 0 to 2 count as not loaded. The unsigned compare puts a negative state on the loaded
  // side, since -1 becomes 4294967295.
  return m != nullptr && static_cast<u32>(m->mnState) > 2u ? 1 : 0;
}

void MissionMgr::MissionPreStartup() {
  Mission* m = GetCurrentMission();
  if (m == nullptr || m->mpDesc == nullptr) return;
  MissionCalls::CallWithTable(m->mpDesc->prestartup.get(), m->GetTalmyrTable());
  // Set after the script call, so it overrides any state the script left behind. A mission without
  // a descriptor never gets here, and IsMissionPreStartupDone does not make the caller wait for
  // it.
  m->mnState = Mission::kPreStartup;
}

int MissionMgr::IsMissionPreStartupDone() {
  const Mission* m = GetCurrentMission();
  return m == nullptr || m->mnState != Mission::kPreStartup ? 1 : 0;
}

void MissionMgr::StartMission() {
  Mission* m = GetCurrentMission();
  if (mpMgr == nullptr || m == nullptr) return;
  // The order matters: the cancels act on the stores first, then the objects, the portals and the
  // scripts' save table are read back from them, and only then does Start run the mission against
  // that state.
  GameState::CancelMission(0);
  GameState::CancelGame(0);
  ComponentContainerMgr::ForcePersistenceLoad();
  MapCellMgr::PersistenceUpdate();  // the portals as the rebuilt mission store has them
  LoadSaveTableFromGameRecord();
  m->Start();
  GameState::SetGlobalSaveID(m->mpDesc != nullptr ? static_cast<int>(m->mpDesc->globalsaveid.get()) : 0);
  SetSaveNameOfCheckpoint();
  // The flag is static, so it outlives the manager as well as the mission that set it. The
  // autosave waits until here so that the new mission's save name and global save id are already
  // in place.
  if (sisPreviousMissionFinished != 0) {
    GameState::McAutoSave();
    sisPreviousMissionFinished = 0;
  }
  mpMgr->mnState = kRunning;
}

void MissionMgr::FinishMission() {
  Mission* m = GetCurrentMission();
  if (m == nullptr) return;
  m->Finish();
  if (DScriptMgr::IsCreated()) DScriptMgr::ExecuteDelayedCalls();
}

void MissionMgr::AbandonMission() {
  const MissionDesc* d = Desc();
  if (d == nullptr || d->ishub.get() != 0) return;
  // Level 1 is what UpdateRunning commits when a hub mission finishes, so cancelling to it drops
  // everything done since. The commits at level 0 then make that the state a later
  // CancelMission(0) or CancelGame(0) comes back to.
  GameState::CancelMission(1);
  GameState::CancelGame(1);
  GameState::CommitMission(0);
  GameState::CommitGame(0);
  ComponentContainerMgr::ForcePersistenceLoad();
  MapCellMgr::PersistenceUpdate();
  LoadSaveTableFromGameRecord();
}

void MissionMgr::NewMissionGameState(u32 missionId) {
  // The id is written before the commits, so that CreateMission(0) still finds it after a later
  // CancelGame(0).
  if (u8* record = GameRecord()) PutWord(record, missionId);
  GameState::FlushMission();
  GameState::CommitMission(0);
  GameState::CommitGame(0);
}

// ---- queries ----

int MissionMgr::IsObjectActive(u32 key) {
  if (key == 0) return 1;
  const Mission* m = GetCurrentMission();
  if (m != nullptr) return key == m->mnId ? 1 : 0;
  return key == kNoMissionKey ? 1 : 0;
}

namespace {
// Reads an event and clears it, so one event is reported to one poll. IsMissionSucceeded does not
// go through here and keeps its answer.
int Take(s32* flag) {
  const int was = *flag;
  *flag = 0;
  return was;
}
}  // namespace

int MissionMgr::IsNextMission() { return mpMgr != nullptr ? Take(&mpMgr->mbNextMission) : 0; }
int MissionMgr::IsRestarting() { return mpMgr != nullptr ? Take(&mpMgr->mbRestarting) : 0; }
int MissionMgr::IsGameOver() { return mpMgr != nullptr ? Take(&mpMgr->mbGameOver) : 0; }
int MissionMgr::IsMissionSucceeded() { return mpMgr != nullptr ? mpMgr->mbMissionSucceeded : 0; }

// This is the request to go back to the checkpoint, made by restartcheckpoint or by the
// button-ended scene, and it is cleared by reading. IsRestarting reports a failed mission instead.
int MissionMgr::IsRestart() {
  Mission* m = GetCurrentMission();
  if (m == nullptr) return 0;
  const int was = m->mbRestartRequest;
  m->mbRestartRequest = 0;
  return was;
}

int MissionMgr::IsPlayer1ControllerRequested() { return mpMgr != nullptr ? mpMgr->mbSwitchToPlayer1Requested : 0; }
int MissionMgr::IsPlayer2ControllerRequested() { return mpMgr != nullptr ? mpMgr->mbSwitchToPlayer2Requested : 0; }
void MissionMgr::WasAbleToSwitchToPlayer1Controller(int) {
  if (mpMgr != nullptr) mpMgr->mbSwitchToPlayer1Requested = 0;
}
void MissionMgr::WasAbleToSwitchToPlayer2Controller(int) {
  if (mpMgr != nullptr) mpMgr->mbSwitchToPlayer2Requested = 0;
}

// ---- the snapshot ----

void MissionMgr::CheckpointSnapshot() {
  Mission* m = GetCurrentMission();
  // The player's state is written even when there is no mission; only the checkpoint record
  // depends on one.
  PlayerMgr::UpdateGameState();
  if (m != nullptr) {
    PersistenceMgr* store = GameState::GetMissionPersistence();
    auto* record = store != nullptr ? static_cast<u8*>(store->Save(kMissionDescTypeId, Mission::kCheckpointRecordSize))
                                    : nullptr;
    if (record != nullptr) {
      // The record holds the checkpoint index at 0, the marker override at 4 and the table's text
      // from 8. The text area is zeroed first, so a shorter table, or none, leaves nothing of the
      // last one behind.
      PutWord(record, static_cast<u32>(m->mnCheckpoint));
      PutWord(record + 4, m->mnMarkerOverride);
      std::memset(record + 8, 0, Mission::kSavedTableBytes);
      if (VM::VMObject* save = m->SubTable(kSave)) {
        DScriptMgr::SaveTable(save, reinterpret_cast<char*>(record + 8), Mission::kSavedTableBytes);
      }
    }
  }
  SetSaveNameOfCheckpoint();
  ComponentContainerMgr::ForcePersistenceSave();
  if (u8* record = GameRecord()) {
    // Clearing starts at offset 4 to keep the mission word, which this function does not own.
    std::memset(record + 4, 0, 1024);
    if (VM::VMObject* save = SaveTable()) DScriptMgr::SaveTable(save, reinterpret_cast<char*>(record + 4), 1024);
  }
  // The commits come last because they have to take in everything written above, the objects'
  // states included.
  GameState::CommitMission(0);
  GameState::CommitGame(0);
  GameState::CommitOptions();
}

// ---- the frame ----

void MissionMgr::Update(float dt) {
  MissionMgr* mgr = mpMgr;
  if (mgr == nullptr) return;
  switch (mgr->mnState) {
    case kIdle:
      // In this state the mission still updates, but its requests and the countdown wait. During a
      // save or a load the mission does not update at all.
      if (mgr->mpMission != nullptr) mgr->mpMission->Update(dt);
      return;
    case kRunning:
      mgr->UpdateRunning(dt);
      return;
    case kGameLoad:
      mgr->UpdateLoad();
      return;
    case kGameSave:
      mgr->UpdateSave();
      return;
    case kSpecialScene:
      if (mgr->mpMission != nullptr) {
        mgr->mpMission->Update(dt);
        // The mission ends its scene by changing its own state, and the manager follows in the
        // same frame.
        if (mgr->mpMission->mnState != Mission::kSpecialScene) mgr->mnState = kRunning;
      }
      return;
    default:
      return;
  }
}

void MissionMgr::UpdateRunning(float dt) {
  Mission* m = mpMission;
  if (m != nullptr) {
    // Served before the fail and finish requests, so a checkpoint set in the same frame as a
    // failure is still saved.
    if (m->mbCheckpointSaveRequest != 0) {
      m->mbCheckpointSaveRequest = 0;
      CheckpointSnapshot();
      GameState::McAutoSave();
    }
    if (m->mbFailRequest != 0) {
      m->mbFailRequest = 0;
      mbRestarting = 1;
      // UpdateCountdown still runs at the end of this call, and without this its callback could
      // fire for a mission that has already failed.
      mbCountdownRunning = 0;
      mnState = kIdle;
    } else if (m->mbFinishRequest != 0) {
      m->mbFinishRequest = 0;
      mbMissionSucceeded = 1;
      const u32 next = m->mnNextMission;
      if (next == kGameOver) {
        PlayerMgr::UpdateGameState();
        GameState::CommitGame(0);
        // Apart from the game over case, kTitle and kNoSave also skip the branch below: the
        // mission counts as succeeded, but no snapshot is taken and no next mission is announced.
        mbGameOver = 1;
      } else if (next != kTitle && next != kNoSave) {
        CheckpointSnapshot();
        if (m->mpDesc != nullptr && m->mpDesc->ishub.get() != 0) {
          CheckpointSnapshot();
          // Level 1 is the state AbandonMission returns to. It is committed before the next
          // mission's id is written, so it keeps the old mission word.
          GameState::CommitMission(1);
          GameState::CommitGame(1);
        }
        if (u8* record = GameRecord()) PutWord(record, next);
        GameState::FlushMission();
        GameState::CommitMission(0);
        GameState::CommitGame(0);
        sisPreviousMissionFinished = 1;
        mbNextMission = 1;
      }
      mnState = kIdle;
    } else {
      m->Update(dt);
    }
  }
  UpdateCountdown(dt);
}

void MissionMgr::UpdateCountdown(float dt) {
  if (mbCountdownRunning == 0) return;
  mfCountdownTime -= dt;
  // A time of exactly 0 still counts as running. With 0.02 left and a dt of 0.03 the time becomes
  // -0.01 and the countdown ends.
  if (mfCountdownTime >= 0.0f) return;
  // Cleared before the call, so the callback can start the countdown anew. The callback stays held
  // and serves the next countdown too.
  mbCountdownRunning = 0;
  MissionCalls::CallObject(mpCountdownCallback);
}
