#include "game/gameroot.h"
#include "character/animtabledesc.h"
#include "character/animtreebase.h"
#include "character/personsimdesc.h"

#include "core/database.h"
#include "core/db.h"
#include "core/db_fix.h"
#include "core/descmgr.h"
#include "core/file.h"
#include "player/inputmgr.h"
#include "core/job.h"
#include "core/snipheap.h"
#include "core/snipsys_wii.h"
#include "core/wii_hbm.h"
#include "core/wiiinputdesc.h"
#include "game/gamestate.h"
#include "host/os.h"
#include "physics/impulsecomponent.h"
#include "player/playerinputmgr.h"
#include "render/core/nimbra.h"
#include "render/core/scene.h"
#include "render/rendermgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/musicmgr.h"
#include "sound/sounddesc.h"
#include "sound/soundmgr.h"
#include "stream/streammgr.h"

int pad_delay = 0;

namespace {
// Texture name id of the Home Button Menu's not-available icon.
constexpr int kBanIconTexture = static_cast<int>(0x891A9B12u);
}  // namespace

namespace {

// The renderer core's ring of per-frame vertices, and how far the scene's
// view frustums reach.
constexpr u32 kVertexHeapBytes = 153600;
constexpr f32 kSceneDepth = 400.0f;

enum : int {
  kStageQueueFiles = 0,
  kStageWaitForFiles = 1,
  kStagePadDelay = 2,
};

// The heap of the game state's persistence stores.
constexpr int kPersistenceHeapKB = 96;

// Stream memory: the block heap and the budget of a city's size-class pools.
#if BRISVANE_VALIDATE
// Validate builds run in half the memory (core/snipheap.cpp): a quarter of the
// block heap leaves the other start-up heaps their room.
constexpr u32 kStreamBlockHeapKB = 0x4C00 / 4;
#else
constexpr u32 kStreamBlockHeapKB = 0x4C00;
#endif
constexpr u32 kStreamPoolKB = 0x3000;

}  // namespace

// The stream manager's entry tables, by data type: instance records, meshes,
// mesh data, textures, cells, AI maps, collision shapes, skeletal animations.
const StreamMgr::DataTypeInfo aDataInfo[STREAM_NUM_DATA_TYPES] = {
    {4000, 36}, {4000, 40}, {2000, 104}, {550, 36}, {150, 40}, {50, 36}, {2000, 64}, {50, 36},
};

namespace {

struct LanguageFile {
  TextLanguage_t language;
  const char* path;
};
constexpr LanguageFile kLanguageFiles[] = {
    {TEXT_LANGUAGE_ENGLISH, "global/scripts/wiistrus.txt"}, {TEXT_LANGUAGE_FRENCH, "global/scripts/wiistrfr.txt"},
    {TEXT_LANGUAGE_SPANISH, "global/scripts/wiistrsp.txt"}, {TEXT_LANGUAGE_GERMAN, "global/scripts/wiistrge.txt"},
    {TEXT_LANGUAGE_ITALIAN, "global/scripts/wiistrit.txt"}, {TEXT_LANGUAGE_JAPANESE, "global/scripts/wiistrjp.txt"},
};

// Stage 1, once the start-up files are in: the managers that need them.
void CreateManagers(GameRoot* root) {
  DScriptMgr::Create();
  Dataset_SetFileLoader(DATASET_FILE_SCRIPT, DScriptMgr::LoadScript);
  PlayerInputMgr::Create();
  GameState::Create(&root->systemCnf, kPersistenceHeapKB, "Brisvane", 15);
  GameState::LanguageSet(GameState::Language());
  // Found with its own type: a record of another type that happens to bear
  // the name would be read past its end.
  System_DescriptorReady(
      static_cast<const WiiInputDesc*>(DescMgr::FindName("wiiinput", static_cast<int>(kWiiInputDescTypeId))));
  if (Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::Instance()) {
    // The manager was made before the script machine: its table comes now.
    sound->InitTalmyrClass();
    sound->Init();
  }
  MusicMgr::Create();
  // STANDIN for the game world root's creation, which publishes the music
  // manager's script table: with no world root yet, the game root does.
  MusicMgr::RegisterTalmyrInterface();
}

}  // namespace

void Game_RegisterDesc() {
  DescMgr::Create(DescMgr::kGameHeapSize);
  if (!WiiInputDesc_Register()) OSReport("Game_RegisterDesc: the type WiiInput was not registered\n");
  if (!Halvoran::Sound::SoundDesc_Register()) OSReport("Game_RegisterDesc: the sound types were not all registered\n");
  if (!AnimTableDesc_Register()) OSReport("Game_RegisterDesc: the animation table types were not all registered\n");
  if (!PersonSimDesc_Register()) OSReport("Game_RegisterDesc: the person types were not all registered\n");
}

void Game_New(Job* job, void*) {
  Nimbra_Open(kVertexHeapBytes);
  CFile::Create();
  DB_New(Dataset_Fixup, Dataset_Fixdown);
  DB_RegisterExtension(".ds", Dataset_ExtensionCB_ds, nullptr);
  DB_RegisterExtension(".ddf", Dataset_ExtensionCB_ddf, nullptr);
  DB_RegisterExtension(".at", Dataset_ExtensionCB_at, nullptr);
  DB_RegisterExtension(".cre", Dataset_ExtensionCB_cre, nullptr);
  for (const LanguageFile& file : kLanguageFiles) DB_RegisterLanguageFile(file.language, file.path);
  if (RenderMgr_New() == nullptr) OSReport("Game_New: no memory for the render manager; nothing is drawn in 3-D\n");
  Game_RegisterDesc();
  // The sound manager starts the audio kit (and says when there is no device).
  Halvoran::Sound::SoundMgr::Instance();

  auto* root = static_cast<GameRoot*>(_Mem_Alloc(sizeof(GameRoot)));
  if (root == nullptr) {
    OSReport("Game_New: no memory for the game root; nothing is loaded\n");
  } else {
    root->job = job;
    root->state = kStageQueueFiles;
    SystemCnf_Init(&root->systemCnf);
    root->scene = Scene_New(nullptr);
    if (root->scene != nullptr) {
      Scene_SetDefaultLighting(root->scene);
      root->scene->depth = kSceneDepth;
    }
  }
  job->data = root;
  job->update = Game_Load;
  job->clean = Game_Clean;
}

void Game_Load(Job* job, void* data) {
  auto* root = static_cast<GameRoot*>(data);
  if (root == nullptr) return;
  switch (root->state) {
    case kStageQueueFiles:
      // From here on the database reads through the stream manager's queue.
      StreamMgr::Create(kStreamBlockHeapKB, kStreamPoolKB, aDataInfo);
      DB_QFile(DB_GROUP_PERMANENT, "system.cnf", Game_LoadSystemCnfCB, root);
      DB_QFile(DB_GROUP_PERMANENT, "global/global", nullptr, nullptr);
      DB_QFile(DB_GROUP_PERMANENT, "global/scripts/universe.ddf", nullptr, nullptr);
      DB_QFile(DB_GROUP_PERMANENT, "global/scripts/wii.ddf", nullptr, nullptr);
      HBMmgr::WiiHomeMenuInit(0);
      root->state = kStageWaitForFiles;
      break;
    case kStageWaitForFiles:
      if (DB_Pending() != 0) break;
      CreateManagers(root);
      pad_delay = 12;
      root->state = kStagePadDelay;
      break;
    case kStagePadDelay:
      if (--pad_delay > 0) break;
      // With no game world root to create the stage stays 2.
      job->update = Game_Run;
      // STANDIN for the game world root's calls, which allow the Home Button
      // Menu once start-up is over: the root itself allows it from now on.
      HBMmgr::SetHomeMenuReady(1, kBanIconTexture);
      HBMmgr::SetHomeMenuEnable(1);
      break;
    default:
      break;
  }
  StreamMgr::Update(job->lastDt);
}

void Game_Run(Job* job, void*) {
  RenderMgr_Update(job->lastDt);
  // A running root's update and render queue into the bins here, once roots
  // exist; the queued frame is drawn after them.
  RenderMgr_Render();
  if (Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::Instance()) sound->Update(job->lastDt);
  MusicMgr::Update(job->lastDt);
  StreamMgr::Update(job->lastDt);
  VM::CollectGarbage();
  DScriptMgr::Update(job->lastDt);
}

void Game_Clean(Job*, void* data) {
  if (auto* root = static_cast<GameRoot*>(data)) Scene_Delete(root->scene);
  RenderMgr_Delete();
  // The sound manager holds records of the descriptor manager.
  if (Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->Flush();
  DB_Flush(DB_GROUP_PERMANENT);
  GameState::Destroy();
  DescMgr::Destroy();
  StreamMgr::Destroy();
  // The input manager's tables live in the script machine: they go first.
  PlayerInputMgr::Destroy();
  InputMgr::DestroyTalmyrClass();
  ImpulseComponent::DestroyTalmyrClass();
  Halvoran::Sound::SoundMgr::DestroyTalmyrClass();
  MusicMgr::DestroyTalmyrClass();
  AnimTree_DestroyTalmyrClasses();
  Dataset_SetFileLoader(DATASET_FILE_SCRIPT, nullptr);
  DScriptMgr::Destroy();
  // The database job is a child of this one and would only be deleted after
  // this clean-up: it goes now, while the file layer can still close its file.
  if (DB_pDB != nullptr) Database_Delete(DB_pDB->mpDatabase);
  CFile::Destroy();
  Mem_Free(data);
}

void Game_LoadSystemCnfCB(Database*, void* data, u32 size, void* user) {
  auto* root = static_cast<GameRoot*>(user);
  if (root != nullptr) SystemCnf_Parse(&root->systemCnf, static_cast<const char*>(data), size);
  Mem_Free(data);
}
