// The overlay: the one interface layer of the game. A singleton that owns
// the elements shown on screen in eight layers, the pointer cursors of the
// two players, up to twenty pointer buttons, the full-screen fades, the iris
// wipe, the frame-buffer effect records, the movie player, the cutscene bars
// and a state machine that decides whether the game behind it runs, waits
// for a modal script menu, waits for streamed data or is locked while a
// world is swapped. Scripts drive it through the global table "overlay".
//
// States (mnState): 0 start (until the descriptors are found), 1 normal,
// 2 run-user (a modal script menu), 3 bad streaming, 4 profile reload,
// 5 game lock. Only ExitRunUser and entergamelock go through the requested
// state (applied at the start of the next update); every other change
// writes the state directly.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"
#include "script/vmobject.h"
#include "ui/overlayiris.h"

class ButtonElement;
class CMovie;
class OverlayElement;
class TexRomStr;
class UnderwaterEffect;
struct EffectDesc;
struct Heap;
struct Input;
struct OverlayDesc;

// A picture of the interface that the overlay descriptor names by id (the
// loading icon, the cursors): the id last drawn, and whether it was reported
// as held by no loaded dataset.
struct OverlayPicture {
  u32 id = 0;
  s32 reported = 0;
};

class Overlay : public HeapAllocated {
 public:
  static constexpr int kNumLayers = 8;
  static constexpr int kNumGameLayers = 5;  // 0 to 4, drawn while the HUD shows
  static constexpr int kLayerSize = 128;
  static constexpr int kMaxStreamed = 256;
  static constexpr int kMaxButtons = 20;
  static constexpr int kMaxFunctions = 8;
  static constexpr int kMaxEffectRecords = 16;
  static constexpr u32 kGlobalId = 0xB9FF3CBE;  // "overlay"
  static constexpr u32 kDefaultProfileId = 0xB9DC3D0C;
  static constexpr u32 kLoadingProfileId = 0x576038B4;

  enum State : s32 { STATE_START, STATE_NORMAL, STATE_MENU, STATE_BAD_STREAMING, STATE_PROFILE, STATE_GAME_LOCK };

  // Drawn by the main draw callback while its level is above 0.
  class MessageDisplay {
   public:
    virtual ~MessageDisplay() = default;
    virtual void Update(float dt) = 0;
    virtual void RenderMessage(float level) = 0;
  };

  static Overlay* mpOverlay;  // null when no overlay exists

  // Makes the overlay once; gameLockCheck says when a game lock may begin.
  static void Create(int (*gameLockCheck)());
  static void Destroy();
  // Drops frame-buffer effects, fades and the iris (the world root drops its player).
  static void Flush();
  static void Update(Input* in1, Input* in2, float dt);
  static void Render();

  // Modal menus from native code: calls the global function fnId; 0 when a
  // menu is open already (or the global holds no function).
  static int RunUser(unsigned fnId, int pauseGame, int pauseSound, int player);
  static void ExitRunUser(VM::VMObject* exitFn);
  static int IsPaused();
  // True while a modal menu owns the controllers' presses: it runs, or the
  // profile reload it asked for (a load reading the slots) runs in its
  // place until the menu runs again.
  static int IsMenuModal();
  // True while a modal menu runs that the second player opened.
  static int IsSecondPlayerMenu();
  static int IsSoundPaused();
  static void StartBadStreaming();
  static void EndBadStreaming();
  // Raises or lowers a system condition; the count never goes below 0.
  static void SetSystemCondition(int on);
  static void SetCutscenePaused(int on);
  // The player has paused the cutscene (SetCutscenePaused).
  static bool IsCutscenePaused();
  static void SetCutsceneRenderFlag(int flags);
  static void SetCutsceneRenderBar(float amount);
  static void EnableDarkenFrame(int on, float alpha);
  static void SetHUD(int mode);
  static void SetCursorEnable(int player, int on, int style);
  // A menu's rows came (a menu opened, a question, a pointer button, a
  // pointer turned on): every pad's pointer rests until it moves again, so
  // that its A takes the lit row, not a click where it happens to rest.
  static void RestPointers();
  static int GetCursorEnable(int player);
  static void SetMessageDisplay(MessageDisplay* display);
  static void PlayMovie(const char* name);
  static void RegisterDFun(const char* name, const char* qualifiedName, int argc, VM::NativeFunction fn,
                           void* userdata);

  // Element lists (overlay_lists.cpp).
  // Appends e to its layer: e's script table, or null when e's layer is not
  // 0 to 7 or is full (e is then deleted, with a message).
  static VM::VMObject* AddElement(OverlayElement* e);
  // Puts e on the pending list until it reports ready; false (e deleted,
  // with a message) when the list is full or e's layer is not 0 to 7.
  static bool AddPendingElement(OverlayElement* e);
  // Appends b to the buttons; false (b deleted, with a message) when full.
  static bool AddButtonElement(ButtonElement* b);
  static void RemoveElement(OverlayElement* e);
  // Moves e from its current layer to layer; false (nothing moves) when e
  // is not in its layer or the new layer is full or not 0 to 7.
  static bool ChangeLayer(OverlayElement* e, int layer);
  static void RemoveButtonElement(ButtonElement* b);
  static void UnloadedStreamCB(OverlayElement* e);
  static int IsPreloadFinished();
  static int IsDynArrayCleared();
  static void RemoveAllElements();

  // While the overlay updates its elements and buttons, a script they call
  // may remove its own caller (or every element). A removal during such a
  // pass takes the element or button out of its list at once but deletes it
  // only when the outermost pass ends, so the caller's code after the call
  // still runs on live memory.
  class UpdatePass {
   public:
    UpdatePass();
    ~UpdatePass();
    UpdatePass(const UpdatePass&) = delete;
    UpdatePass& operator=(const UpdatePass&) = delete;

   private:
    Overlay* mpOwner;
  };

  // Fades and effect records (overlay_fade.cpp).
  static void SetFadeColor(float r, float g, float b);
  static void SetFadeAmount(float amount, float r, float g, float b);
  static void SetFadeAmount(float amount);
  static void LoadFadingTexture(u32 topId, u32 bottomId);
  // Words written over the fade textures (a loading screen's heading and its
  // text, by string id; 0 for none): drawn in the player's language with the
  // pictures, they fade with them and go when the pictures are freed.
  static void SetFadingCaption(u32 headingId, u32 textId);
  static void FreeFadingTexture();
  // A loading screen's pictures are held (from LoadFadingTexture until they
  // are freed, as the screen's fade ends).
  static bool HasFadingTexture();
  static void ClearFrameBufferEffects();
  // The record of an effect by name ("mono" ...), or null.
  static EffectDesc* FindEffect(const char* name);
  // Strength toward the destination over fadeTime seconds (0: at once).
  static void SetEffectStrength(const char* name, float strength, float fadeTime);

  // Rendering (overlay_render.cpp).
  static void RenderTitle(unsigned showPrompt);
  static void RenderLoadingIcon(float t);
  static void FreeContinuePrompt();
  // The cutscene skip prompt's picture, asked for when a prompt is first
  // drawn, goes with the world whose cutscenes showed it.
  static void FreeSkipPrompt();
  // The home-menu wrapper's not-available icon: 1 once loaded, 0 while it
  // loads, -1 when it cannot load (no file holds it, its record was refused,
  // or there is no overlay to show it).
  static int LoadHBMBanIcon(int textureId);
  static void FreeHBMBanIcon();
  // Written by the home-menu wrapper while its ban icon fades.
  static void SetHBMBanIconAlpha(float alpha);
  static void RenderPiece(float x, float y, float w, float h, float angle);

  // The script class table and the global "overlay" (overlay_script.cpp).
  static void InitOverlayClassTable();
  static void ReleaseOverlayClassTable();
  // Stores a new table of the class as the global "overlay".
  static void PublishScriptGlobal();

  Overlay(int (*gameLockCheck)());
  ~Overlay();

  void UpdateNormal(float dt);
  void UpdateStateMenu(Input* input, float dt);
  void UpdateStateGameLock(Input* in1, Input* in2, float dt);
  void UpdateStateProfileLoad(Input* input, float dt);
  void UpdateFading(float dt);
  void UpdateEffectRecords(float dt);
  // The effect records are descriptors: once any descriptor has left the
  // descriptor manager since they were found, they are looked up again, so
  // that none that went is read (none left empties the list).
  void RefindGoneEffectRecords();
  void UpdatePointerMove(int player, const Input* in);
  void UpdateCursor(int player, Input* in, float dt);
  void UpdateElements(Input* in1, float dt, int paused);
  // The buttons, with the pointers of the players whose cursors are on.
  void UpdateButtons(Input* in1, Input* in2, float dt);
  // Deletes an element or button already out of every list, at once or,
  // during an update pass, when the pass ends.
  void DeleteRemoved(OverlayElement* e);
  void DeleteRemoved(ButtonElement* b);
  void DeleteRemovedInPass();
  // Calls fn with (script input of in, dt) at the safe stack index.
  static void CallWithInput(VM::VMObject* fn, Input* in, float dt);
  // Ends a game lock that cannot go on: the done function runs, the state
  // is normal again.
  void AbandonGameLock();
  // The movie has ended or is given up: its done function runs, the sounds
  // paused for it play again.
  void FinishMovie();
  // Replaces a stored script function, keeping it locked while stored.
  static void HoldFunction(VM::VMObject** slot, VM::VMObject* fn);
  // Empties the slot, then calls the function it held (no arguments) and
  // lets it go; nothing when the slot is empty.
  static void CallHeldOnce(VM::VMObject** slot);
  bool PushFunction(VM::VMObject* fn);
  bool PopFunction();
  void ClearFunctions();
  void ResetIris();

  // ---- Fields (see the state tables in the source files) ----
  s32 mnEffectRecords = 0;
  s32 mbMessageShown = 0;
  MessageDisplay* mpMessageDisplay = nullptr;
  s32 mnGameLockStep = 0;
  u32 mnLockMemory = 0;
  s32 mnLockNewEntries = 0;
  u32 mnLockPoolSize = 0;
  Heap* mpLockHeap = nullptr;
  int (*mpfnGameLockCheck)() = nullptr;
  s32 mnLockCheckFailures = 0;
  VM::VMObject* mpLockRunFn = nullptr;   // locked while stored
  VM::VMObject* mpLockDoneFn = nullptr;  // locked while stored
  u8 mnProfileStep = 0;
  u8 mbContinueRequested = 0;
  u8 mbPauseEnabled = 1;
  u8 mbPauseGame = 0;
  u8 mbHUDShown = 1;
  u8 mnHUDMode = 0;
  u8 mbDarkenFrame = 0;
  u8 mnCutsceneFlags = 0;
  s32 mbPauseSound = 0;
  float mfBarAmount = 0;
  float mfDarkenAlpha = 0;
  VM::VMObject* mpTextureReadyCB = nullptr;  // locked while stored
  OverlayDesc* mpDesc = nullptr;
  s32 mbEnabled = 1;
  s32 mbTitleBackgroundOn = 0, mbTitleCenterOn = 0;
  s32 mnState = STATE_START;
  s32 mnPreviousState = STATE_START;
  s32 mnRequestedState = -1;
  s32 mnSystemCondition = 0;
  s32 mbConditionChanged = 0;
  u32 mnProfileId = 0;
  TexRomStr* mpFadeTexTop = nullptr;
  TexRomStr* mpFadeTexBottom = nullptr;
  u32 mnFadeCaptionHeading = 0, mnFadeCaptionText = 0;  // string ids over the fade textures
  TexRomStr* mpTitleTop = nullptr;
  TexRomStr* mpTitleBottom = nullptr;
  TexRomStr* mpTitleCenter = nullptr;
  TexRomStr* mpPromptTexture = nullptr;
  // The cutscene's skip prompt: the texture entry of the descriptor's
  // interacttext picture, asked for when the prompt first shows.
  TexRomStr* mpSkipPromptTexture = nullptr;
  s32 mbSkipPromptTextureMissing = 0;  // reported once: no file holds it
  // The ids the cutscene bars print that had no text in the string table,
  // each reported once (the bars print every frame).
  s32 mbShowContinuePrompt = 0;
  float mfFadeRed = 0, mfFadeBlue = 0, mfFadeGreen = 0;
  float mfFadeAmount = 0;
  float mfFadeRate = 0;
  float mfFadeHold = 0;
  s32 mbFading = 0;
  VM::VMObject* mpFadeOutCB = nullptr;  // locked while stored
  VM::VMObject* mpFadeInCB = nullptr;   // locked while stored
  u32 mnBanIconId = 0;
  float mfBanIconAlpha = 0;
  TexRomStr* mpBanIcon = nullptr;
  OverlayIris mIris;
  UnderwaterEffect* mpUnderwaterEffect = nullptr;  // made and destroyed by the script's underwatereffect
  float mfMessageRate = 0, mfMessageLevel = 0;
  float mfInteractTextOffset = 0;
  s32 mnInteractingPlayer = 0;  // 0 player 1, 1 player 2: whose button started the last interaction
  s32 mbLoadingIconOn = 0;
  OverlayPicture mLoadIconPicture;
  float mfTimer = 0;
  // Updates begun so far: what happens inside one update (a menu opening
  // the name keyboard) and its element pass share the count.
  u32 mnUpdates = 0;
  s32 mnMenuPlayer = 0;
  u8 mnControllers = 0;
  OverlayElement* mapPending[kMaxStreamed] = {};
  s16 mnPending = 0;
  OverlayElement* mapStreamed[kMaxStreamed] = {};
  s16 mnStreamed = 0;
  OverlayElement* mapLayers[kNumLayers][kLayerSize] = {};
  s32 manLayerCount[kNumLayers] = {};
  VM::VMObject* mapFunctions[kMaxFunctions] = {};  // locked while stored
  s32 mnFunctions = 0;
  ButtonElement* mapButtons[kMaxButtons] = {};
  s32 mnButtons = 0;
  // The update passes running (UpdatePass) and what was removed during them,
  // out of every list and waiting to be deleted.
  s32 mnUpdatePasses = 0;
  OverlayElement* mpRemovedElements = nullptr;  // linked through mpNextRemoved
  ButtonElement* mpRemovedButtons = nullptr;    // linked through mpNextRemoved
  u8 mbSaveState = 0;
  s8 mnCursorStyle = -1;
  u8 mabCursorOn[2] = {};
  u8 mabPointerOnScreen[2] = {};
  u8 mabPointerSwitch[2] = {};
  u8 mabAlternateCursor[2] = {};
  u32 manCursorTex1[2] = {}, manCursorTex2[2] = {};
  OverlayPicture maCursorPictures[2][2];  // [player][0: texture 1, 1: texture 2]
  float mfCursorSize = 0;
  float mafPointerX[2] = {-1, -1}, mafPointerY[2] = {-1, -1};
  float mafCursorAlpha[2] = {1, 1};
  // Whether each player's pointer moved in this frame (its pad's, core/menurule.h).
  u8 mabPointerMoved[2] = {};
  // The pads of this frame's update, each player's (compared only, by the
  // menus' check: which pad's pointer the buttons saw).
  const Input* mapButtonInputs[2] = {};
  u32 mvUserBits = 0;
  EffectDesc* mapEffectRecords[kMaxEffectRecords] = {};
  u32 mnEffectRecordsGeneration = 0;  // the descriptor manager's when they were found
  float mfMotionBlur = 0;
  CMovie* mpMovie = nullptr;
  char mzQueuedMovie[64] = {};
  VM::VMObject* mpMovieDoneCB = nullptr;  // locked while stored
  u32 mnMovieSubtitleId = 0;
  // The sounds are paused once for the movies, however many are started or
  // tried again, and resumed once when the last ends.
  u8 mbMovieSoundsPaused = 0;
  // The movie lives in the game lock's heap: the lock keeps its memory until
  // the movie has ended.
  u8 mbMovieInLockHeap = 0;
  // Failed starts of the queued movie.
  s32 mnMovieStartFailures = 0;

  // Tries of a movie that cannot start before it is given up.
  static constexpr s32 kMovieStartTries = 30;
};

// Registrations of overlay functions made before the overlay exists; the
// overlay's update applies them.
class DeferredOverlayRegisterDFun {
 public:
  static constexpr int kMaxEntries = 4;
  struct Entry {
    const char* name;
    const char* qualifiedName;
    int argc;
    VM::NativeFunction fn;
    void* userdata;
  };
  static DeferredOverlayRegisterDFun& Instance();
  // At once when an overlay exists, else kept; a fifth kept entry is refused
  // with a message (false).
  bool RegisterDFun(const char* name, const char* qualifiedName, int argc, VM::NativeFunction fn, void* userdata);
  // Registers and drops the last entry; false when none is left.
  bool ApplyLast();
  int Count() const { return mnCount; }

 private:
  int mnCount = 0;
  Entry maEntries[kMaxEntries] = {};
};
