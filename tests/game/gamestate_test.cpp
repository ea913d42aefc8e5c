// The game state: commits and cancels of its stores, the payloads a save
// carries, its options, and the request queue that drives the save-game
// machine (here ended by hand, as the player's answers would end it).
#include "game/gamestate.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "core/snipheap.h"
#include "core/snipsys_wii.h"
#include "entity/persistentstore.h"
#include "game/persistencemgr.h"
#include "game/mcmgr_wii.h"
#include "game/savegame_wii.h"
#include "host/bigendian.h"
#include "host/sc.h"
#include "tests/game/soundrecorder.h"
#include "ui/overlay.h"

namespace {

// Save hands back a block of the store's own for the id, and the caller fills it. The text goes in
// without a closing zero, so the record is exactly as long as the string. The assertion keeps the
// copy from writing through null when the store has no room.
void Put(PersistenceMgr* store, u32 id, const std::string& data) {
  void* p = store->Save(id, static_cast<u32>(data.size()));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, data.data(), data.size());
}

// Answers with a marker text when the store has no such record, so that a missing record cannot be
// taken for an empty one. The length comes from the store because the data has no closing zero.
std::string Get(const PersistenceMgr* store, u32 id) {
  u32 size = 0;
  const void* p = store->Load(id, &size);
  return p ? std::string(static_cast<const char*>(p), size) : "<none>";
}

// A heap block for a payload (the save layer's buffers are aligned blocks).
template <class Payload>
Payload* NewPayload() {
  auto* p = static_cast<Payload*>(_Mem_AllocAlign(sizeof(Payload), ALIGN_32));
  // The fill makes any byte the save code leaves unwritten visible, for instance padding that
  // should be zero. The caller frees the block with Mem_Free. It comes from the core heaps, so it
  // can be made only after SetUp, and it outlives a Restart, which leaves the heaps alone.
  std::memset(p, 0xEE, sizeof(Payload));
  return p;
}

// Runs the game state and its save machine with the sound calls recorded. gs and save are plain
// copies of the two singletons' pointers, so they hold only until the state is destroyed; Restart
// fetches them again. Requests go in through GameState, move at Update, and end when a test calls
// MachineEnds.
class GameStateTest : public testing::Test {
 protected:
  SoundRecorder mSound;  // before the game state, which sets the options on creation
  void SetUp() override {
    Mem_InitCoreHeaps();
    host::SetConsoleLanguage(SC_LANG_ENGLISH);
    // The heaps and the console language must be in place first: creation makes the persistence
    // heap, here of 96 KB, and the default options.
    GameState::Create(nullptr, 96, "Brisvane", 15);
    ASSERT_NE(GameState::pGS, nullptr);
    gs = GameState::pGS;
    save = SaveGame::mpInstance;
    ASSERT_NE(save, nullptr);
  }
  void TearDown() override {
    // Some tests have already destroyed the state or failed to create one, so this also runs with
    // nothing to destroy.
    GameState::Destroy();
    Overlay::Destroy();
    host::SetConsoleLanguage(-1);
  }
  // A fresh game state, as after the program starts again.
  void Restart() {
    // Live stores, images and options are all lost here, so whatever a test finds afterwards must
    // have come from a payload.
    GameState::Destroy();
    McMgr_Wii::Get()->ForgetHeaders();  // the manager outlives the state; a new program's knows no header
    GameState::Create(nullptr, 96, "Brisvane", 15);
    gs = GameState::pGS;
    save = SaveGame::mpInstance;
  }
  // Without an input the machine itself does not move: the queue alone runs.
  static void Update() { GameState::Update(nullptr, 1.0f / 60); }
  // The machine ends its request, as it does once the player has answered.
  void MachineEnds(int status = 0) {
    // Only the machine's side ends here. The game state's busy flag stays as it was until the next
    // Update notices that the machine is idle. Status 0 is the one IsSaveStatusOK reports as good.
    save->mnStatus = status;
    save->mbSaving = 0;
    save->mnState = SaveGame::STATE_IDLE;
  }

  GameState* gs = nullptr;
  SaveGame* save = nullptr;
};

TEST_F(GameStateTest, CreationSetsUpStoresOptionsAndTheSaveMachine) {
  EXPECT_STREQ(GameState::GetDefaultSaveString(), "_default");
  // These are the byte counts of the two payloads, which the load calls below insist on: a payload
  // even one byte short is refused.
  EXPECT_EQ(GameState::SavedataSizeof(), 128160);
  EXPECT_EQ(GameState::GlobalSavedataSizeof(), 1056);
  EXPECT_EQ(GameState::NumSaveHeaders(), 4);
  ASSERT_NE(gs->mpPersistenceHeap, nullptr);
  EXPECT_STREQ(gs->mpPersistenceHeap->name, "PersistenceMgr Heap");
  EXPECT_EQ(gs->mpPersistenceHeap->size, 96u * 1024);
  for (const void* record :
       {static_cast<const void*>(gs->mpLiveOptions), static_cast<const void*>(gs->mpCommittedOptions),
        static_cast<const void*>(gs->mpLiveSettings), static_cast<const void*>(gs->mpCommittedSettings)}) {
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 128, 0u);
  }
  // The entity framework keeps objects' state in the game state's stores.
  EXPECT_EQ(Persistence_MissionStore(), GameState::GetMissionPersistence());
  EXPECT_EQ(Persistence_GameStore(), GameState::GetGamePersistence());
  GameState::SetGlobalSaveID(0x1234);
  EXPECT_EQ(Persistence_GlobalSaveID(), 0x1234u);
  // The default volumes and output went to the sound manager.
  SoundRecorder* sound = &mSound;
  // Groups 1 and 2 follow the sfx volume, 4 the music and 8 the voices.
  EXPECT_EQ(sound->GroupVolume(1), 1.0f);
  EXPECT_EQ(sound->GroupVolume(2), 1.0f);
  EXPECT_EQ(sound->GroupVolume(4), 0.6f);
  EXPECT_EQ(sound->GroupVolume(8), 1.0f);
  EXPECT_EQ(sound->OutputMode(), OUTPUT_MODE_STEREO);

  GameState::Create(nullptr, 96, "Brisvane", 15);  // once only
  EXPECT_EQ(GameState::pGS, gs);
  GameState::Destroy();
  EXPECT_EQ(GameState::pGS, nullptr);
  EXPECT_EQ(SaveGame::mpInstance, nullptr);
  EXPECT_EQ(Persistence_MissionStore(), nullptr);
  // With the state gone the static calls still have to answer, with 0, instead of reaching through
  // a null pGS.
  EXPECT_EQ(GameState::isSaving(), 0);
  EXPECT_EQ(GameState::McAutoSave(), 0);
}

TEST_F(GameStateTest, WithoutRoomForItsHeapThereIsNoGameState) {
  // Create does nothing while a state exists, so the one from SetUp has to go first.
  GameState::Destroy();
  GameState::Create(nullptr, 1 << 20, "Brisvane", 15);  // a gigabyte
  // A failed creation must leave nothing half made: no save machine, and no store still known to
  // the entity framework.
  EXPECT_EQ(GameState::pGS, nullptr);
  EXPECT_EQ(SaveGame::mpInstance, nullptr);
  EXPECT_EQ(Persistence_MissionStore(), nullptr);
}

// Mission and game stores work alike, each with its own two images.
struct StoreKind {
  const char* name;
  int (*commit)(int);
  int (*cancel)(int);
  void (*flush)();
  PersistenceMgr* (*store)();
  // Takes the same 0 or 1 as commit and cancel: 0 for the current image, 1 for the checkpoint's.
  u8* (*image)(GameState*, int checkpoint);
  u32 area;
};
// Each row runs every StoreTest once. The lambdas capture nothing, which is what lets them become
// plain function pointers. The name ends up in the test's name, so it must be unique and made of
// letters, digits or underscores.
const StoreKind kStores[] = {
    {"mission", GameState::CommitMission, GameState::CancelMission, GameState::FlushMission,
     GameState::GetMissionPersistence,
     [](GameState* g, int cp) { return cp ? g->maMissionCheckpointImage : g->maMissionImage; },
     GAMESTATE_MISSION_IMAGE_SIZE},
    {"game", GameState::CommitGame, GameState::CancelGame, GameState::FlushGame, GameState::GetGamePersistence,
     [](GameState* g, int cp) { return cp ? g->maGameCheckpointImage : g->maGameImage; }, GAMESTATE_GAME_IMAGE_SIZE},
};

class StoreTest : public GameStateTest, public testing::WithParamInterface<StoreKind> {};

// At the first cancel the current image holds record 1, the checkpoint records 1 and 2, and the
// live store 1 (changed), 2 and 3. A cancel replaces the whole live store instead of merging into
// it, so cancel(0) leaves just record 1 and cancel(1) brings back both.
TEST_P(StoreTest, CommitFreezesCancelRestoresAndCheckpointsAreASecondGeneration) {
  const StoreKind& k = GetParam();
  PersistenceMgr* store = k.store();
  Put(store, 1, "door open");
  ASSERT_EQ(k.commit(0), 1);
  Put(store, 2, "chest");
  ASSERT_EQ(k.commit(1), 1);   // the checkpoint holds both records
  Put(store, 1, "door shut");  // same size: the same record
  Put(store, 3, "later");

  ASSERT_EQ(k.cancel(0), 1);
  EXPECT_EQ(Get(store, 1), "door open");
  EXPECT_EQ(Get(store, 2), "<none>");
  EXPECT_EQ(Get(store, 3), "<none>");
  ASSERT_EQ(k.cancel(1), 1);
  EXPECT_EQ(Get(store, 1), "door open");
  EXPECT_EQ(Get(store, 2), "chest");
  EXPECT_EQ(store->NumRecords(), 2u);

  k.flush();
  // A flush empties the live store alone.
  EXPECT_EQ(store->NumRecords(), 0u);
  ASSERT_EQ(k.cancel(0), 1);  // the images stayed
  EXPECT_EQ(Get(store, 1), "door open");
}

TEST_P(StoreTest, AnEmptyStoreCommitsAsTheWordZeroOverTheEarlierBytes) {
  const StoreKind& k = GetParam();
  u8* image = k.image(gs, 0);
  // The pattern shows which bytes the commit writes: the first four become zero, and from byte 4
  // on the pattern must remain. What follows the zero word is therefore leftover data that a
  // reader must not take for records.
  std::memset(image, 0xAB, k.area);
  ASSERT_EQ(k.commit(0), 1);
  EXPECT_EQ(host::ReadBig<u32>(image), 0u);
  for (u32 i = 4; i < k.area; ++i) ASSERT_EQ(image[i], 0xAB) << i;
}

TEST_P(StoreTest, AStoreTooLargeForItsAreaIsNotCommittedAndSavesFailUntilItFits) {
  const StoreKind& k = GetParam();
  PersistenceMgr* store = k.store();
  Put(store, 1, "small");
  ASSERT_EQ(k.commit(0), 1);
  ASSERT_EQ(k.commit(1), 1);
  // Kept to show that a refused commit leaves the image as it was, with no partly written store in
  // it.
  const std::vector<u8> before(k.image(gs, 0), k.image(gs, 0) + k.area);
  ASSERT_NE(store->Save(2, k.area), nullptr);  // now over the area by a record header and more
  GameSavePayload* payload = NewPayload<GameSavePayload>();

  // The first refused commit already blocks saving, though both images still hold valid older
  // data.
  for (int checkpoint : {0, 1}) {
    EXPECT_EQ(k.commit(checkpoint), 0) << checkpoint;
    EXPECT_EQ(GameState::GetSaveData(payload), 0) << "a stale image is never saved as current";
  }
  EXPECT_EQ(std::vector<u8>(k.image(gs, 0), k.image(gs, 0) + k.area), before);

  // Once both images take a commit that fits, saving works again.
  store->Flush();
  // Each image has a failure of its own to clear. With only the current one committed again, the
  // checkpoint still holds saving back, so GetSaveData keeps answering 0 until commit(1) fits too.
  EXPECT_EQ(k.commit(0), 1);
  EXPECT_EQ(GameState::GetSaveData(payload), 0);
  EXPECT_EQ(k.commit(1), 1);
  EXPECT_EQ(GameState::GetSaveData(payload), 1);
  Mem_Free(payload);
}

INSTANTIATE_TEST_SUITE_P(GameState, StoreTest, testing::ValuesIn(kStores),
                         [](const testing::TestParamInfo<StoreKind>& info) { return std::string(info.param.name); });

// Fills every store and option, commits them all and returns the payload.
GameSavePayload* SaveEverything() {
  // The order of puts and commits makes the two images of a store differ. Mission record 10 is in
  // both, 11 only in the current image, as the checkpoint was committed before it. For the game
  // store it is the other way round: 20 is in both, 21 only in the checkpoint. A load that swapped
  // the images would show.
  Put(GameState::GetMissionPersistence(), 10, "mission record");
  GameState::CommitMission(1);
  Put(GameState::GetMissionPersistence(), 11, "after the checkpoint");
  GameState::CommitMission(0);
  Put(GameState::GetGamePersistence(), 20, "game record");
  GameState::CommitGame(0);
  Put(GameState::GetGamePersistence(), 21, "game checkpoint");
  GameState::CommitGame(1);
  Put(GameState::pGS->mpOptionsStore, 30, "options record");
  GameState::VolumeBgmSet(0.25f);
  GameState::DisplaySubtitlesSet(1);
  // Commits the options record and the options store together; the live changes above would not
  // reach the payload otherwise.
  GameState::CommitOptions();
  GameState::SetSaveGameName(0x5A5A);
  GameState::SetCurrentDescID(0xD35C);
  GameState::SetProfile("Wren", 2);
  GameSavePayload* payload = NewPayload<GameSavePayload>();
  EXPECT_EQ(GameState::GetSaveData(payload), 1);
  return payload;
}

TEST_F(GameStateTest, TheGamePayloadCarriesEveryStoreAndTheOptionsBack) {
  // A fixed clock gives the header a known time to check.
  RealClock_Set(&Sys_RealTime, 2031, 7, 14, 9, 30, 5);
  GameSavePayload* payload = SaveEverything();
  // The header: checksum of everything after it, and what the slot shows.
  EXPECT_EQ(payload->header.checksum.get(),
            Halvoran::Crc32(reinterpret_cast<const u8*>(payload) + 64, 128160 - 64, false).Value());
  // The sum checked above starts after the 64-byte header and covers 128160 - 64 = 128096 bytes,
  // so the header's own fields are not protected by it.
  EXPECT_EQ(payload->header.used.get(), 1u);
  EXPECT_EQ(payload->header.saveNameId.get(), 0x5A5Au);
  EXPECT_EQ(payload->header.descriptionId.get(), 0xD35Cu);
  EXPECT_STREQ(payload->header.name, "Wren");
  EXPECT_EQ(payload->header.clock.year.get(), 2031);
  EXPECT_EQ(payload->header.clock.second.get(), 5);
  // The buffer was filled with 0xEE, so zeros here were written on purpose. The padding lies
  // within the checksum, and leftover bytes would make it vary.
  for (u8 b : payload->padding) EXPECT_EQ(b, 0);
  EXPECT_EQ(std::memcmp(&payload->options, gs->mpCommittedOptions, sizeof(GameOptions)), 0);

  Restart();
  // Loading fills the images and the committed options only. The live stores stay empty until a
  // cancel copies them in, so a caller that loads has to cancel as well.
  ASSERT_EQ(GameState::SetSaveData(payload, sizeof(GameSavePayload)), 1);
  // The stores are rebuilt by the cancels.
  EXPECT_EQ(GameState::GetMissionPersistence()->NumRecords(), 0u);
  GameState::CancelMission(0);
  GameState::CancelGame(0);
  // Also sends what changed to the sound manager, which is why group 4 is at 0.25 below.
  GameState::CancelOptions();
  EXPECT_EQ(Get(GameState::GetMissionPersistence(), 10), "mission record");
  EXPECT_EQ(Get(GameState::GetMissionPersistence(), 11), "after the checkpoint");
  EXPECT_EQ(Get(GameState::GetGamePersistence(), 20), "game record");
  EXPECT_EQ(Get(GameState::GetGamePersistence(), 21), "<none>");
  EXPECT_EQ(Get(gs->mpOptionsStore, 30), "options record");
  EXPECT_EQ(GameState::VolumeBgm(), 0.25f);
  EXPECT_EQ(GameState::isSubtitlesDisplayed(), 1);
  EXPECT_EQ(mSound.GroupVolume(4), 0.25f);
  GameState::CancelMission(1);
  GameState::CancelGame(1);
  EXPECT_EQ(Get(GameState::GetMissionPersistence(), 11), "<none>");
  EXPECT_EQ(Get(GameState::GetGamePersistence(), 21), "game checkpoint");
  Mem_Free(payload);
}

// What a load could change: the committed options, the six images and the
// live stores.
std::vector<u8> StateBytes() {
  const GameState* g = GameState::pGS;
  std::vector<u8> bytes;
  auto add = [&](const void* p, size_t n) {
    bytes.insert(bytes.end(), static_cast<const u8*>(p), static_cast<const u8*>(p) + n);
  };
  // Live options are included as well as committed ones, so a refused load that had already
  // applied something would be caught.
  add(g->mpCommittedOptions, sizeof(GameOptions));
  add(g->mpLiveOptions, sizeof(GameOptions));
  add(g->mpCommittedSettings, sizeof(GameSettings));
  for (const u8* image : {g->maMissionImage, g->maMissionCheckpointImage}) add(image, GAMESTATE_MISSION_IMAGE_SIZE);
  for (const u8* image : {g->maGameImage, g->maGameCheckpointImage}) add(image, GAMESTATE_GAME_IMAGE_SIZE);
  add(g->maOptionsImage, GAMESTATE_OPTIONS_IMAGE_SIZE);
  add(g->maGlobalsImage, GAMESTATE_GLOBALS_IMAGE_SIZE);
  for (const PersistenceMgr* store : {g->mpMissionStore, g->mpGameStore, g->mpOptionsStore, g->mpGlobalsStore}) {
    // The live stores are compared in their saved form, since their records sit in a heap where
    // addresses may differ for the same content. The size is asked for first to make room for the
    // image.
    std::vector<u8> image(store->SavegameSizeof());
    store->SavegameSave(image.data());
    add(image.data(), image.size());
  }
  return bytes;
}

// A damaged or forged game save changes nothing of the running state.
TEST_F(GameStateTest, ADamagedGamePayloadIsRefusedAndNothingChanges) {
  GameSavePayload* good = SaveEverything();
  Restart();
  // The running state is made unlike the saved one, so that a load which went through by mistake,
  // even in part, would change the bytes.
  Put(GameState::GetMissionPersistence(), 77, "running");
  GameState::CommitMission(0);
  GameState::VolumeSfxSet(0.5f);
  GameState::CommitOptions();

  struct Case {
    const char* what;
    void (*damage)(GameSavePayload*);
    u32 size;
    int accepted;
  };
  const Case cases[] = {
      {"one flipped bit in the mission image", [](GameSavePayload* p) { p->missionImage[200] ^= 0x10; },
       sizeof(GameSavePayload), 0},
      {"one flipped bit in the padding", [](GameSavePayload* p) { p->padding[27] ^= 1; }, sizeof(GameSavePayload), 0},
      {"truncated by one byte", [](GameSavePayload*) {}, sizeof(GameSavePayload) - 1, 0},
      {"a record running out of the game image, checksum made to match",
       [](GameSavePayload* p) {
         // Skips the image's first word and the first word of the first record, then sets the
         // record's length to the size of the whole area. With its header in front, such a record
         // must run past the end.
         host::WriteBig<u32>(p->gameImage + 4 + 4, GAMESTATE_GAME_IMAGE_SIZE);
         // With the checksum right again, only a check of the records themselves can refuse the
         // payload.
         p->header.checksum = Halvoran::Crc32(reinterpret_cast<const u8*>(p) + 64, 128160 - 64, false).Value();
       },
       sizeof(GameSavePayload), 0},
      {"a different clock in the header", [](GameSavePayload* p) { p->header.clock.year = 1999; },
       sizeof(GameSavePayload), 1},
  };
  // Damage is done to a new copy each time, so the cases do not add up. The size must match
  // exactly, and a flipped padding bit is enough to refuse. The changed year is accepted because
  // the header lies outside the checksum. That load does replace state, so the bytes are compared
  // only for refused cases.
  for (const Case& c : cases) {
    GameSavePayload* payload = NewPayload<GameSavePayload>();
    std::memcpy(payload, good, sizeof(GameSavePayload));
    c.damage(payload);
    const std::vector<u8> was = StateBytes();
    EXPECT_EQ(GameState::SetSaveData(payload, c.size), c.accepted) << c.what;
    if (!c.accepted) {
      EXPECT_TRUE(StateBytes() == was) << c.what;
    }
    Mem_Free(payload);
  }
  Mem_Free(good);
}

TEST_F(GameStateTest, TheGlobalsPayloadCarriesTheSettingsAndIsChecked) {
  Put(gs->mpGlobalsStore, 5, "unlocked");
  // Written into the image directly, so record 5 reaches the payload without a commit call.
  gs->mpGlobalsStore->SavegameSave(gs->maGlobalsImage);
  gs->mpCommittedSettings->value = 3.5f;
  auto* payload = NewPayload<GlobalSavePayload>();
  ASSERT_EQ(GameState::GetGlobalSaveData(payload), 1);
  // The test has not set this: making the payload marks the settings in use, in the live and the
  // committed copy alike.
  EXPECT_EQ(GameSettings_InUse(gs->mpLiveSettings), 1);
  EXPECT_EQ(GameSettings_InUse(gs->mpCommittedSettings), 1);
  {
    GlobalSavePayload zeroed;
    std::memcpy(&zeroed, payload, sizeof zeroed);
    // Here the checksum lies inside the bytes it covers, so it is computed with its own field at
    // zero. The sum is taken over a copy, which leaves the payload fit to load.
    zeroed.checksum = 0;
    EXPECT_EQ(payload->checksum.get(), Halvoran::Crc32(&zeroed, sizeof zeroed, false).Value());
  }

  Restart();
  auto* damaged = NewPayload<GlobalSavePayload>();
  std::memcpy(damaged, payload, sizeof *damaged);
  // One bit changed in the image must be enough for a refusal.
  damaged->globalsImage[9] ^= 4;
  const std::vector<u8> was = StateBytes();
  EXPECT_EQ(GameState::SetGlobalSaveData(damaged, sizeof *damaged), 0);
  EXPECT_EQ(GameState::SetGlobalSaveData(payload, sizeof *payload - 4), 0);
  // One comparison covers both refusals above, the damaged payload and the one four bytes short.
  EXPECT_TRUE(StateBytes() == was);

  ASSERT_EQ(GameState::SetGlobalSaveData(payload, sizeof *payload), 1);
  // Moves the loaded image and settings into the live ones; the value 3.5 was set only on the
  // committed settings before saving.
  GameState::CancelGlobal();
  EXPECT_EQ(Get(gs->mpGlobalsStore, 5), "unlocked");
  EXPECT_EQ(gs->mpLiveSettings->value.get(), 3.5f);
  EXPECT_EQ(GameSettings_InUse(gs->mpLiveSettings), 1);
  Mem_Free(damaged);
  Mem_Free(payload);
}

// ---- options ----

TEST_F(GameStateTest, OptionsCommitAndCancelBetweenLiveAndCommitted) {
  SoundRecorder* sound = &mSound;
  GameState::VolumeVoSet(0.2f);
  GameState::VibrationSet(0, 0);
  ASSERT_EQ(GameState::CommitOptions(), 1);
  EXPECT_EQ(GameOptions_VolumeVo(gs->mpCommittedOptions), 0.2f);
  EXPECT_FALSE(GameOptions_isVibrationOn(gs->mpCommittedOptions));

  GameState::VolumeVoSet(0.9f);
  GameState::AudioOutputSet(GameState::AUDIO_OUTPUT_MONO);
  // Taken after the unsaved changes, so that only the calls the cancel itself makes are counted.
  const u32 mark = sound->Count();
  GameState::CancelOptions();  // the menu was left without saving
  EXPECT_EQ(GameState::VolumeVo(), 0.2f);
  EXPECT_EQ(GameState::AudioOutput(), GameState::AUDIO_OUTPUT_STEREO);
  EXPECT_EQ(sound->GroupVolume(8), 0.2f);
  EXPECT_EQ(sound->OutputMode(), OUTPUT_MODE_STEREO);
  // One call for the voice volume and one for the output mode. Options that are equal in both
  // copies send nothing.
  EXPECT_EQ(sound->Count(), mark + 2);

  // Goes back to the defaults, not to the committed copy: the voice volume becomes 1.0, though 0.2
  // was committed.
  GameState::FlushOptions();
  EXPECT_EQ(GameState::VolumeVo(), 1.0f);
  EXPECT_TRUE(GameState::isVibrationOn());
}

// The HUD option lives in the options store: shown until hidden, and then
// committed, saved, loaded and cancelled with the other options, and shown
// again once the options are flushed (a new game).
TEST_F(GameStateTest, TheHUDOptionGoesWithTheOptionsStore) {
  EXPECT_EQ(GameState::isHUDShown(), 1) << "shown while no option says otherwise";
  GameState::HUDShownSet(0);
  EXPECT_EQ(GameState::isHUDShown(), 0);
  ASSERT_EQ(GameState::CommitOptions(), 1);
  GameState::HUDShownSet(1);
  GameState::CancelOptions();  // the menu was left without saving
  EXPECT_EQ(GameState::isHUDShown(), 0);

  std::vector<u8> payload(GameState::SavedataSizeof());
  // Saving works although no mission or game store was ever committed; only a commit that failed
  // holds it back.
  ASSERT_EQ(GameState::GetSaveData(payload.data()), 1);
  Restart();
  // The loaded payload has not been handed over yet, so a new state shows the HUD again by
  // default.
  EXPECT_EQ(GameState::isHUDShown(), 1);
  ASSERT_EQ(GameState::SetSaveData(payload.data(), static_cast<u32>(payload.size())), 1);
  // SetSaveData alone does not change what isHUDShown answers from; the cancel brings the loaded
  // options store to life.
  GameState::CancelOptions();
  EXPECT_EQ(GameState::isHUDShown(), 0) << "a loaded game keeps its HUD hidden";

  GameState::FlushOptions();
  EXPECT_EQ(GameState::isHUDShown(), 1);
}

TEST_F(GameStateTest, AudioDefaultsAreRestoredInOrder) {
  SoundRecorder* sound = &mSound;
  GameState::VolumeBgmSet(0.1f);
  const u32 mark = sound->Count();
  GameState::AudioDefaultsRestore();
  // Five calls although only the music differed: a restore sets every volume and the output mode,
  // unlike a cancel, which sends the differences. The voice group (8) comes before the music (4).
  ASSERT_EQ(sound->Count(), mark + 5);
  EXPECT_EQ(sound->CallAt(mark).groupMask, 1u);
  EXPECT_EQ(sound->CallAt(mark + 1).groupMask, 2u);
  EXPECT_EQ(sound->CallAt(mark + 2).groupMask, 8u);
  EXPECT_EQ(sound->CallAt(mark + 3).groupMask, 4u);
  EXPECT_EQ(sound->CallAt(mark + 3).volume, 0.6f);
  EXPECT_EQ(sound->CallAt(mark + 4).kind, SoundRecorder::Call::kSetOutputMode);
  EXPECT_EQ(sound->CallAt(mark + 4).mode, 1);
}

TEST_F(GameStateTest, TheLanguageIsTheConsolesWhateverTheOption) {
  host::SetConsoleLanguage(SC_LANG_GERMAN);
  // The option is stored as asked, but Language answers from the console, so German wins over the
  // Spanish just set.
  GameState::LanguageSet(TEXT_LANGUAGE_SPANISH);
  EXPECT_EQ(GameState::Language(), TEXT_LANGUAGE_GERMAN);
  EXPECT_EQ(gs->mpLiveOptions->language.get(), TEXT_LANGUAGE_SPANISH);
}

// ---- profiles and slots ----

TEST_F(GameStateTest, ProfileNamesNeverOverflowTheirTwelveBytes) {
  const std::string typed(63, 'k');               // the on-screen keyboard's longest text
  gs->mnRequest = GameState::REQUEST_BOOT_CHECK;  // the field after the name
  GameState::SetDefaultSaveString(typed.c_str());
  // Eleven characters and the closing zero fill the twelve bytes, so 63 letters are cut to 11. One
  // byte more would land in mnRequest, which is why a known request was put there.
  EXPECT_STREQ(GameState::GetDefaultSaveString(), "kkkkkkkkkkk");
  EXPECT_EQ(gs->mnRequest, GameState::REQUEST_BOOT_CHECK);
  GameState::SetProfile("ABCDEFGHIJKLMNOP", 3);
  EXPECT_STREQ(GameState::GetDefaultSaveString(), "ABCDEFGHIJK");
  EXPECT_EQ(GameState::GetCurrentSaveIndex(), 3);

  GameState::SetSaveGameName(9);
  GameState::SetGlobalSaveID(8);
  // Marked used by hand, so that the flush has something to clear.
  McMgr_Wii::Get()->GetHeaders()[3].used = 1;
  // Clears more than the header: the profile name, the current slot and both save ids go back to
  // their defaults too.
  GameState::FlushHeader(3);
  EXPECT_STREQ(GameState::GetDefaultSaveString(), "_default");
  EXPECT_EQ(GameState::GetCurrentSaveIndex(), 0);
  EXPECT_EQ(gs->mvSaveNameId, 0u);
  EXPECT_EQ(GameState::GetGlobalSaveID(), 0u);
  EXPECT_EQ(GameState::isSaveUsed(3), 0);
}

TEST_F(GameStateTest, SlotsFromScriptsOutsideTheFourAreRefused) {
  GameState::SetCurrentSaveIndex(2);
  // 0xFFFFFFFF is what 0 - 1 becomes as an unsigned slot. DeleteProfile is tried with -2 because
  // -1 is a valid argument there and means the current slot.
  const struct {
    const char* what;
    void (*call)();
  } cases[] = {
      {"McSave(4)", [] { EXPECT_EQ(GameState::McSave(4, 1), 0); }},
      {"McSave(0 - 1)", [] { EXPECT_EQ(GameState::McSave(0xFFFFFFFFu, 0), 0); }},
      {"McLoad(7)", [] { EXPECT_EQ(GameState::McLoad(7, 0), 0); }},
      {"DeleteProfile(-2)", [] { GameState::DeleteProfile(-2); }},
      {"DeleteProfile(4)", [] { GameState::DeleteProfile(4); }},
      {"SetCurrentSaveIndex(9)", [] { GameState::SetCurrentSaveIndex(9); }},
      {"SetProfile(.., 5)", [] { GameState::SetProfile("x", 5); }},
  };
  for (const auto& c : cases) {
    // Set again for each case, so a call that wrongly moved the slot fails its own row and not the
    // next ones.
    GameState::SetCurrentSaveIndex(2);
    c.call();
    EXPECT_EQ(GameState::GetCurrentSaveIndex(), 2) << c.what;
    EXPECT_EQ(gs->mnRequest, GameState::REQUEST_NONE) << c.what;
  }
  // The readers have to answer 0 or null for such a slot instead of indexing the four headers with
  // it.
  for (unsigned slot : {4u, 0xFFFFFFFFu}) {
    EXPECT_EQ(GameState::isSaveUsed(slot), 0);
    EXPECT_EQ(GameState::GetSaveGameName(slot), 0u);
    EXPECT_EQ(GameState::GetSaveDescID(slot), 0u);
    EXPECT_EQ(GameState::GetSaveNameString(slot), nullptr);
  }
}

// ---- the request queue ----

TEST_F(GameStateTest, EachRequestReachesTheSaveMachineAtTheNextUpdate) {
  using S = SaveGame;
  const struct {
    const char* what;
    int (*queue)();
    // What the machine should hold after one Update; a slot of -1 means that it is not looked at.
    s32 state, step, slot;
    int mode;  // Load's mode or CheckGames' with-messages; -1: not looked at
    bool busy;
    s32 ask = 0;  // a save's question, asked once the slots' headers are read (none was read here)
  } cases[] = {
      {"autosave", [] { return GameState::McAutoSave(); }, S::STATE_SAVE_FILE, 27, 1, -1, false, 21},
      {"save, confirmed", [] { return GameState::McSave(2, 1); }, S::STATE_SAVE_FILE, 27, 2, -1, true, 20},
      {"save, unconfirmed", [] { return GameState::McSave(3, 0); }, S::STATE_SAVE_FILE, 27, 3, -1, true, 20},
      {"load, option 0", [] { return GameState::McLoad(3, 0); }, S::STATE_LOAD_FILE, 1, 3, 1, true},
      {"load, option 7", [] { return GameState::McLoad(2, 7); }, S::STATE_LOAD_FILE, 1, 2, 0, true},
      {"globals", [] { return GameState::McLoadGlobal(1); }, S::STATE_LOAD_FILE, 1, -1, -1, true},
      {"delete current",
       [] {
         GameState::DeleteProfile(-1);
         return 1;
       },
       S::STATE_FORMAT_FILE, 60, 1, -1, true},
      {"delete 3",
       [] {
         GameState::DeleteProfile(3);
         return 1;
       },
       S::STATE_FORMAT_FILE, 60, 3, -1, true},
      {"boot check", [] { return GameState::McBootCheck(); }, S::STATE_BOOT_CHECK, 40, -1, -1, true},
      {"check for loading", [] { return GameState::McStatusLoading(); }, S::STATE_CHECK_GAMES, 101, -1, 1, true},
      {"check for saving", [] { return GameState::McStatusSaving(); }, S::STATE_CHECK_GAMES, 101, -1, 1, true},
      {"check for a new game", [] { return GameState::McStatusNewGame(); }, S::STATE_CHECK_GAMES, 101, -1, 1, true},
  };
  for (const auto& c : cases) {
    // Clears the busy flag left by the previous row, which would refuse the next request, and
    // forgets the headers so that a save has to ask for them first.
    Restart();
    // The autosave and the delete with -1 name no slot, so they should end up in this one.
    GameState::SetCurrentSaveIndex(1);
    ASSERT_EQ(c.queue(), 1) << c.what;
    // Queuing only notes the request; the machine starts in Update.
    EXPECT_TRUE(save->isIdle()) << c.what;
    Update();
    EXPECT_EQ(save->mnState, c.state) << c.what;
    EXPECT_EQ(save->mnStep, c.step) << c.what;
    // For a save, the machine's step is the reading of the headers and mnAskStep the question to
    // come after it: 21 for an autosave, 20 for a save of the player's.
    if (c.ask != 0) {
      EXPECT_EQ(save->mnAskStep, c.ask) << c.what;
    }
    if (c.slot >= 0) {
      EXPECT_EQ(save->mnSlot, c.slot) << c.what;
    }
    if (c.mode >= 0) {
      EXPECT_EQ(save->mnMode, c.mode) << c.what;
    }
    // globals.dat is the file of a globals load and of the boot's check (the
    // one file it may find damaged).
    const bool globalsFile = std::string(c.what) == "globals" || std::string(c.what) == "boot check";
    EXPECT_EQ(save->mbGameFile, globalsFile ? 0 : 1) << c.what;
    EXPECT_EQ(gs->mbBusy != 0, c.busy) << c.what;
    EXPECT_EQ(gs->mnRequest, GameState::REQUEST_NONE) << c.what;
  }
  // save is the machine of the last row, so this speaks for the new-game check alone.
  EXPECT_EQ(save->mbCheckForSaving, 1);
}

TEST_F(GameStateTest, WhileBusyRequestsAreRefusedButTheSlotIsKept) {
  GameState::McBootCheck();
  GameState::McSave(0, 1);  // replaces the boot check: it was not dispatched yet
  Update();
  EXPECT_EQ(save->mnState, SaveGame::STATE_SAVE_FILE);
  ASSERT_TRUE(gs->mbBusy);
  EXPECT_FALSE(GameState::isIdle());

  // The answer is 0, yet the current slot moves to 2 at once. A caller must not take the new index
  // as a sign that the save was accepted. The load option of the next refused call is kept in the
  // same way.
  EXPECT_EQ(GameState::McSave(2, 1), 0);
  EXPECT_EQ(GameState::GetCurrentSaveIndex(), 2);
  EXPECT_EQ(GameState::McLoad(3, 4), 0);
  EXPECT_EQ(gs->mnLoadOption, 4);
  EXPECT_EQ(GameState::McBootCheck(), 0);
  for (int frame = 0; frame < 3; ++frame) Update();
  // The running save keeps the slot it was started with, whatever the current index has become.
  EXPECT_EQ(save->mnSlot, 0);

  MachineEnds();
  Update();
  // The flag falls only in this Update, not when the machine ended.
  EXPECT_FALSE(gs->mbBusy);
  EXPECT_TRUE(GameState::isIdle());
  EXPECT_EQ(GameState::IsSaveStatusOK(), 1);
  Update();
  EXPECT_TRUE(save->isIdle()) << "the refused requests never went anywhere";
}

TEST_F(GameStateTest, AnAutosaveLeavesBusyClearUntilTheNextUpdateSeesItRunning) {
  GameState::McAutoSave();
  Update();
  EXPECT_FALSE(gs->mbBusy);
  EXPECT_EQ(GameState::isAutoSaving(), 1);
  // Idle although the machine is at work: an autosave does not hold up the game in its first
  // frame.
  EXPECT_TRUE(GameState::isIdle());
  EXPECT_EQ(GameState::McSave(1, 1), 1);  // queued behind it
  // The machine is still running, so this Update sets busy and leaves the queued save where it is.
  Update();
  EXPECT_TRUE(gs->mbBusy);
  EXPECT_FALSE(GameState::isIdle());
  EXPECT_TRUE(save->mbAutosave) << "still the autosave";

  // A pending autosave counts as idle once the machine is.
  gs->mnRequest = GameState::REQUEST_AUTO_SAVE;
  MachineEnds();
  // No Update has run since busy was set, so the flag alone does not decide here: with an autosave
  // waiting, an idle machine is enough.
  EXPECT_TRUE(GameState::isIdle());
}

// A save the queue accepted while an automatic save ran is made once that
// save has ended, into its slot and as a save of the player's.
TEST_F(GameStateTest, ASaveAcceptedDuringAnAutosaveIsMadeAfterIt) {
  GameState::McAutoSave();
  Update();
  ASSERT_EQ(GameState::McSave(1, 1), 1);
  // The autosave is still running, so this pass must not lose the request or hand it to the
  // machine.
  Update();
  MachineEnds();
  // Several passes are given because seeing the end of the autosave and starting the waiting save
  // need not fall in the same Update.
  for (int frame = 0; frame < 3; ++frame) Update();
  EXPECT_EQ(save->mnState, SaveGame::STATE_SAVE_FILE);
  EXPECT_EQ(save->mnSlot, 1);
  EXPECT_EQ(save->mbAutosave, 0);
  EXPECT_TRUE(gs->mbBusy);
  MachineEnds();
  Update();
  EXPECT_FALSE(gs->mbBusy);
  Update();
  // The request was taken out of the queue when it started, so a further Update must not save
  // again.
  EXPECT_TRUE(save->isIdle()) << "made once";
}

TEST_F(GameStateTest, ARaisedSystemConditionIsNeverIdle) {
  Overlay::Create(nullptr);
  // Nothing is queued and the machine is idle, so the raised condition alone makes the answer
  // false. TearDown destroys the overlay made here.
  Overlay::SetSystemCondition(1);
  EXPECT_FALSE(GameState::isIdle());
  Overlay::SetSystemCondition(0);
  EXPECT_TRUE(GameState::isIdle());
}

}  // namespace
