#include "game/gameroot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "character/animtreebase.h"
#include "components/animationcontrolcomponent.h"
#include "components/animatorcomponent.h"
#include "components/carryobjectcomponent.h"
#include "components/healthcomponent.h"
#include "components/pushboxstepcomponent.h"
#include "components/interactcomponent.h"
#include "components/triggertags.h"
#include "core/camctrl.h"
#include "core/database.h"
#include "core/db.h"
#include "core/db_fix.h"
#include "core/descmgr.h"
#include "core/file.h"
#include "core/job.h"
#include "core/snipheap.h"
#include "core/snipsys_wii.h"
#include "core/wii_hbm.h"
#include "core/wiiinputdesc.h"
#include "game/boot_all.h"
#include "game/buildstamp.h"
#include "game/gameroot_font.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "game/unittestmgr.h"
#include "game/utgame.h"
#include "host/dvd.h"
#include "host/gx/gxenum.h"
#include "host/os.h"
#include "host/sc.h"
#include "physics/impulsecomponent.h"
#include "player/inputmgr.h"
#include "player/playerinputmgr.h"
#include "render/components/uvscrollcomponent.h"
#include "render/core/nimbra.h"
#include "render/core/scene.h"
#include "render/gl/gl.h"
#include "render/gl/romfont.h"
#include "render/rendermgr.h"
#include "script/dscriptmgr.h"
#include "script/vm.h"
#include "sound/musicmgr.h"
#include "sound/soundmgr.h"
#include "stream/factorymgr.h"
#include "stream/streammgr.h"
#include "ui/gltextmgr.h"
#include "ui/scrollcredits.h"

int pad_delay = 0;

namespace {

// The renderer core's ring of per-frame vertices, and how far the scene's
// view frustums reach.
constexpr u32 kVertexHeapBytes = 153600;
constexpr f32 kSceneDepth = 400.0f;

enum : int {
  kStageQueueFiles = 0,
  kStageWaitForFiles = 1,
  kStagePadDelay = 2,  // then, in Game_Run, the developer list
  kStageRunning = 3,
  kStageDone = 4,
  kStageDestroy = 5,
  kStageBackToList = 6,
};

// Frames between a root reporting done and its destruction, and between
// that and the developer list.
constexpr int kTeardownFrames = 5;

// The root that the game runs when it is registered.
constexpr char kGameWorldRoot[] = "Game Unittest";

// The debug camera's start: the target, distance and angles.
constexpr f32 kCameraLook[3] = {-25.1935f, 4.18333f, -16.7682f};
constexpr f32 kCameraDistance = 83.6667f;
constexpr f32 kCameraAngleY = 2.98270f;
constexpr f32 kCameraAngleXZ = 1.59267f;

// The heap of the game state's persistence stores.
constexpr int kPersistenceHeapKB = 96;

// Stream memory: the block heap and the budget of a city's size-class pools.
// Tiny heaps (Mem_TinyHeaps) halve the core heaps: a quarter of the block
// heap leaves the other start-up heaps their room.
constexpr u32 kStreamBlockHeapKB = 0x4C00;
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

int LoadCreditsFile(const char* data, int size, const char*) {
  return size < 0 ? 0 : ScrollCredits::LoadCredits(data, static_cast<u32>(size));
}

// Stage 1, once the start-up files are in: the managers that need them.
void CreateManagers(GameRoot* root) {
  DScriptMgr::Create();
  Dataset_SetFileLoader(DATASET_FILE_SCRIPT, DScriptMgr::LoadScript);
  Dataset_SetFileLoader(DATASET_FILE_CREDITS, LoadCreditsFile);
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
  Game_FixupFonts();
  Game_InitFonts();
}

// ---- the developer list (Game_Run's stage 2) ----

constexpr f32 kListBackground[4] = {0.25f, 0.0f, 0.0f, 0.0f};
constexpr f32 kListBright[4] = {0.9f, 0.9f, 0.9f, 1.0f};
constexpr f32 kListDim[4] = {0.2f, 0.2f, 0.2f, 1.0f};
constexpr u32 kAlignBuildLine = 16;
constexpr u32 kAlignEntry = 1;
constexpr f32 kListTop = 408.0f;
constexpr f32 kListLineStep = 14.4f;
constexpr int kBuildNumber = 172;
// Buttons of the list: "dir_up" and "dir_down" move (with auto-repeat),
// "btn_1" (A) and "btn_7" (1) pick.
constexpr u32 kListUp = INPUT_BUTTON_UP;
constexpr u32 kListDown = INPUT_BUTTON_DOWN;
constexpr u32 kListPick = INPUT_BUTTON_A | INPUT_BUTTON_1;

void Print(f32 x, f32 y, const f32 (&rgba)[4], u32 align, const char* text) {
  glTextMgr::print(x, y, rgba[0], rgba[1], rgba[2], rgba[3], align, "%s", text);
}

void FullScreenQuad(const f32 (&rgba)[4]) {
  glColor4f(rgba[0], rgba[1], rgba[2], rgba[3]);
  // Counter-clockwise on the screen, so that face culling keeps it.
  glBegin(GX_TRIANGLESTRIP);
  glVertex3f(0.0f, 0.0f, 0.0f);
  glVertex3f(640.0f, 0.0f, 0.0f);
  glVertex3f(0.0f, 480.0f, 0.0f);
  glVertex3f(640.0f, 480.0f, 0.0f);
  glEnd();
}

// Draws the names of the registered roots over a dark red screen, moves the
// highlight with the system pad (the list wraps) and creates the root picked.
void DevList_Run(GameRoot* game) {
  if (game->scene != nullptr) {
    Scene_Update(game->scene, game->job->lastDt);
    Scene_Render(game->scene);
  }
  GL_PushOrtho();
  glDisable(GL_BLEND);
  FullScreenQuad(kListBackground);
  char line[96];
  std::snprintf(line, sizeof line, "Brisvane build %d %s %s", kBuildNumber, Game_BuildDate(), Game_BuildTime());
  Print(320.0f, 456.0f, kListBright, kAlignBuildLine, line);
  const u32 count = UnittestMgr_NumEntries();
  const f32 x = 10240.0f / Brontavel_vScreenW;
  f32 y = kListTop;
  for (u32 i = 0; i < count; ++i, y -= kListLineStep)
    Print(x, y, i == game->selected ? kListBright : kListDim, kAlignEntry, UnittestMgr_Entry(i)->Name());
  if (count > 0 && Sys_Inputs != nullptr) {
    if (Sys_Inputs->repeat & kListUp) game->selected = (count + game->selected - 1) % count;
    if (Sys_Inputs->repeat & kListDown) game->selected = (game->selected + 1) % count;
  }
  GL_PopOrtho();
  if (Sys_Inputs == nullptr || (Sys_Inputs->pressed & kListPick) == 0) return;
  if (UnittestRoot* picked = UnittestMgr_Entry(game->selected)) {
    OSReport("Game: the developer list starts \"%s\"\n", picked->Name());
    game->root = picked->Create();
    game->state = kStageRunning;
  }
}

// The debug camera flies the root's camera when it is an orbit camera (the
// game's camera before a player's, which the world then streams round).
// Another camera (the player's cameras) is taken over once the debug camera
// moves: the view becomes the scene's own camera, started at that camera's
// view and moved on with its point every frame. Returns the view's camera
// (null for the scene's own).
CamGame* sDebugView = nullptr;

CamGame* FlyDebugCamera(GameRoot* game, CamGame* camera, float dt) {
  Scene* scene = game->scene;
  sDebugView = nullptr;
  if (camera != nullptr && camera->cam.type == CAM_ORBIT) {
    game->flownCamera = nullptr;
    game->camCtrl->cam = camera;
    CamCtrl_Update(game->camCtrl, dt);
    // An outside camera keeps its camera-to-world matrix at its end, where
    // the scene reads it.
    CamGame_Mtx(camera, &camera->proj);
    return camera;
  }
  if (camera != game->flownCamera) game->flownCamera = nullptr;
  if (camera != nullptr && game->flownCamera == nullptr) {
    const u32 moving = CAMCTRL_BUTTON_ZOOM | CAMCTRL_BUTTON_ORBIT | CAMCTRL_BUTTON_PAN;
    if (Sys_Mouse == nullptr || (Sys_Mouse->held & moving) == 0) return camera;
    // Take over at the camera's view: an orbit about its point from its eye.
    Mtx_t view;
    Cam_Mtx(&camera->cam, &view);
    Cam& own = scene->ownCamera.cam;
    const V_t eye{view.m[3][0], view.m[3][1], view.m[3][2]};
    const V_t look = camera->cam.look;
    const V_t d{eye.x - look.x, eye.y - look.y, eye.z - look.z};
    own.type = CAM_ORBIT;
    own.look = look;
    own.dist = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    own.angleY = std::atan2(d.x, d.z);
    own.angleXZ = own.dist > 0.0f ? std::acos(std::clamp(d.y / own.dist, -1.0f, 1.0f)) : 0.0f;
    own.fovY = camera->cam.fovY;
    own.nearClip = camera->cam.nearClip;
    Cam_CalcEye(&own);
    game->flownCamera = camera;
    game->flownLook = look;
  }
  if (game->flownCamera != nullptr) sDebugView = &scene->ownCamera;
  game->camCtrl->cam = &scene->ownCamera;
  if (game->flownCamera != nullptr) {
    const V_t look = game->flownCamera->cam.look;
    Cam& own = scene->ownCamera.cam;
    own.look = {own.look.x + look.x - game->flownLook.x, own.look.y + look.y - game->flownLook.y,
                own.look.z + look.z - game->flownLook.z};
    game->flownLook = look;
  }
  CamCtrl_Update(game->camCtrl, dt);
  return nullptr;
}

// Game_Run's stage 3: one frame of the root, drawn with its camera.
void RunRoot(GameRoot* game, float dt) {
  UnittestRoot* root = game->root;
  if (root == nullptr) {
    // A Create that gave no root leaves nothing to drive.
    game->state = kStageDone;
    return;
  }
  root->Update(dt);
  CamGame* camera = root->GetCamera();
  if (game->camCtrl != nullptr && game->scene != nullptr) camera = FlyDebugCamera(game, camera, dt);
  if (game->scene != nullptr) {
    Scene_SetCamera(game->scene, camera);
    Scene_SetViewport(game->scene, 0, 0, static_cast<s32>(Brontavel_vScreenW), static_cast<s32>(Brontavel_vScreenH));
    Scene_Render(game->scene);
  }
  root->Render();
  if (root->IsDone() != 0) game->state = kStageDone;
}

// ---- the disc-error screen ----

// The message language of the console's: English 0, German 1, Spanish 2,
// French 3, Italian 4; Japanese, Dutch and the rest read English.
int DiscMessageLanguage() {
  switch (SCGetLanguage()) {
    case SC_LANG_GERMAN:
      return 1;
    case SC_LANG_SPANISH:
      return 2;
    case SC_LANG_FRENCH:
      return 3;
    case SC_LANG_ITALIAN:
      return 4;
    default:
      return 0;
  }
}

// At (64, 400), wrapped at 512 pixels, the whole text.
void DrawDiscMessage(const char* text) {
  ROMFontPutsEx(64, 400, 0, text, 512, static_cast<int>(std::strlen(text)));
}

}  // namespace

const char* const saNoDiskMsg[5] = {
    "Please insert the Brisvane disc.",
    "Bitte schiebe die Brisvane-Disc ein.",
    "Por favor, inserta el disco Brisvane.",
    "Veuillez ins\xE9rer le disque Brisvane.",
    "Inserisci il disco di Brisvane .",
};

const char* const saRetryMsg[5] = {
    "The Game Disc could not be read. Refer to the Wii Operations Manual for details.",
    "Diese Disc kann nicht gelesen werden.\nBitte lies die Wii-Bedienungsanleitung, um\nweitere Informationen zu "
    "erhalten.",
    "No se puede leer el disco. Consulta el\nmanual de operaciones de la consola Wii\npara obtener m\xE1s "
    "informaci\xF3n.",
    "Impossible de lire le disque. Veuillez vous\nr\xE9" "f\xE9rer au Mode d'emploi de la Wii pour\nplus de "
    "d\xE9tails.",
    "Impossibile leggere il disco. Per maggiori\ninformazioni, consulta il manuale di\nistruzioni della console Wii.",
};

void Game_OnDvdError(int, void* user) {
  auto* game = static_cast<GameRoot*>(user);
  if (game == nullptr || game->job == nullptr) return;
  // A second report while the screen shows must not save the screen's own
  // update: the game would never come back.
  if (game->job->update == Game_DvdError) return;
  InitROMFont();
  game->savedUpdate = game->job->update;
  game->job->update = Game_DvdError;
}

void Game_DvdError(Job* job, void* data) {
  auto* game = static_cast<GameRoot*>(data);
  const int language = DiscMessageLanguage();
  switch (DVDGetDriveStatus()) {
    case DVD_STATE_READY:
      FreeROMFont();
      if (game != nullptr && game->savedUpdate != nullptr) job->update = game->savedUpdate;
      break;
    case DVD_STATE_NO_DISC:
    case DVD_STATE_WRONG_DISC:
      DrawDiscMessage(saNoDiskMsg[language]);
      break;
    case DVD_STATE_RETRY:
      DrawDiscMessage(saRetryMsg[language]);
      break;
    default:
      break;
  }
  wiigl_HomeMenu_Reset();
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
  FactoryMgr::RegisterActiveCB(MissionMgr::IsObjectActive);
  // The sound manager starts the audio kit (and says when there is no device).
  Halvoran::Sound::SoundMgr::Instance();

  auto* root = static_cast<GameRoot*>(_Mem_Alloc(sizeof(GameRoot)));
  if (root == nullptr) {
    OSReport("Game_New: no memory for the game root; nothing is loaded\n");
  } else {
    root->job = job;
    root->scene = Scene_New(nullptr);
    root->camCtrl = nullptr;
    if (root->scene != nullptr) {
      Scene_SetDefaultLighting(root->scene);
      root->scene->depth = kSceneDepth;
      root->camCtrl = CamCtrl_New(&root->scene->ownCamera, Sys_Mouse);
    }
    root->savedUpdate = nullptr;
    root->state = kStageQueueFiles;
    root->counter = 0;
    root->selected = 0;
    root->root = nullptr;
    root->flownCamera = nullptr;
    root->flownLook = V_t{0, 0, 0};
    SystemCnf_Init(&root->systemCnf);
    if (root->scene != nullptr) {
      Cam& cam = root->scene->ownCamera.cam;
      cam.look = V_t{kCameraLook[0], kCameraLook[1], kCameraLook[2]};
      cam.dist = kCameraDistance;
      cam.angleY = kCameraAngleY;
      cam.angleXZ = kCameraAngleXZ;
      Cam_CalcEye(&cam);
    }
    if (root->camCtrl != nullptr) CamCtrl_SetType(root->camCtrl, CAMCTRL_TYPE_MOUSE);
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
      // A drive without a disc (or with the wrong one) at start-up shows the
      // console's screen that asks for the disc; loading starts once it is in.
      if (const s32 drive = DVDGetDriveStatus(); drive == DVD_STATE_NO_DISC || drive == DVD_STATE_WRONG_DISC) {
        Game_OnDvdError(drive, root);
        break;
      }
      // From here on the database reads through the stream manager's queue.
      StreamMgr::Create(Mem_TinyHeaps() ? kStreamBlockHeapKB / 4 : kStreamBlockHeapKB, kStreamPoolKB, aDataInfo);
      StreamMgr::SetDVDErrorCB(Game_OnDvdError, root);
      DB_QFile(DB_GROUP_PERMANENT, "system.cnf", Game_LoadSystemCnfCB, root);
      DB_QFile(DB_GROUP_PERMANENT, "global/global", nullptr, nullptr);
      DB_QFile(DB_GROUP_PERMANENT, "global/scripts/universe.ddf", nullptr, nullptr);
      DB_QFile(DB_GROUP_PERMANENT, "global/scripts/wii.ddf", nullptr, nullptr);
      UTGame::RegisterGlobalTextures();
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
      UnittestMgr_Sort();
      job->update = Game_Run;
      // With no game world root the stage stays 2: the developer list.
      if (UnittestRoot* world = UnittestMgr_FindName(kGameWorldRoot, nullptr)) {
        root->root = world->Create();
        root->state = kStageRunning;
      }
      break;
    default:
      break;
  }
  StreamMgr::Update(job->lastDt);
}

void Game_Run(Job* job, void* data) {
  auto* root = static_cast<GameRoot*>(data);
  const float dt = job->lastDt;
  // The text printer draws the frame's texts in their bin: over the world and
  // the interface, under the loading icon, the system layers and the cursors.
  RenderObj_AddCB(RENDERBIN_TEXT, 0, glTextMgr::Render, nullptr, nullptr);
  RenderMgr_Update(dt);
  if (root != nullptr) {
    switch (root->state) {
      case kStagePadDelay:
        DevList_Run(root);
        break;
      case kStageRunning:
        RunRoot(root, dt);
        break;
      case kStageDone:
        root->counter = kTeardownFrames;
        root->state = kStageDestroy;
        break;
      case kStageDestroy:
        if (--root->counter > 0) break;
        if (root->root != nullptr) root->root->Destroy();
        root->root = nullptr;
        root->counter = kTeardownFrames;
        root->state = kStageBackToList;
        break;
      case kStageBackToList:
        if (--root->counter <= 0) root->state = kStagePadDelay;
        break;
      default:
        break;
    }
  }
  // The running root's update and render have queued the frame into the bins.
  RenderMgr_Render();
  if (Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::Instance()) sound->Update(dt);
  MusicMgr::Update(dt);
  StreamMgr::Update(dt);
  VM::CollectGarbage();
  DScriptMgr::Update(dt);
}

void Game_Clean(Job*, void* data) {
  if (auto* root = static_cast<GameRoot*>(data)) {
    // A root still running is torn down with the job.
    if (root->root != nullptr) root->root->Destroy();
    CamCtrl_Delete(root->camCtrl);
    Scene_Delete(root->scene);
  }
  RenderMgr_Delete();
  Nimbra_Close();
  // The sound manager holds records of the descriptor manager.
  if (Halvoran::Sound::SoundMgr* sound = Halvoran::Sound::SoundMgr::GetIfCreated()) sound->Flush();
  DB_Flush(DB_GROUP_PERMANENT);
  GameState::Destroy();
  glTextMgr::Destroy();
  DescMgr::Destroy();
  StreamMgr::Destroy();
  // The input manager's tables live in the script machine: they go first.
  PlayerInputMgr::Destroy();
  InputMgr::DestroyTalmyrClass();
  ImpulseComponent::DestroyTalmyrClass();
  HealthComponent::DestroyTalmyrClass();
  UVScrollComponent::DestroyTalmyrClass();
  PushBoxStepComponent::DestroyTalmyrClass();
  InteractComponent::DestroyTalmyrClass();
  AnimatorComponent::DestroyTalmyrClass();
  AnimationControlComponent::DestroyTalmyrClass();
  CarryObjectComponent::DestroyTalmyrClass();
  HeatComponent::DestroyTalmyrClass();
  Halvoran::Sound::SoundMgr::DestroyTalmyrClass();
  MusicMgr::DestroyTalmyrClass();
  AnimTree_DestroyTalmyrClasses();
  Dataset_SetFileLoader(DATASET_FILE_SCRIPT, nullptr);
  Dataset_SetFileLoader(DATASET_FILE_CREDITS, nullptr);
  ScrollCredits::Destroy();
  DScriptMgr::Destroy();
  // The database job is a child of this one and would only be deleted after
  // this clean-up: it goes now, while the file layer can still close its file,
  // and the facade with it, so that the next boot makes both anew.
  DB_Delete();
  CFile::Destroy();
  Mem_Free(data);
}

void Game_LoadSystemCnfCB(Database*, void* data, u32 size, void* user) {
  auto* root = static_cast<GameRoot*>(user);
  if (root != nullptr) SystemCnf_Parse(&root->systemCnf, static_cast<const char*>(data), size);
  Mem_Free(data);
}

CamGame* Game_DebugView() { return sDebugView; }
