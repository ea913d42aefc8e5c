// The animated model of a person: up to four levels of detail (each with its
// skeleton, pose, bone, marker and inverse bind matrices, skin, mesh and
// rigid limbs), a seven-node blend tree, a ring of animation requests,
// texture overrides chosen from the descriptor's skins, palette blends
// between textures and collision capsules on bones. Described by a
// "character" descriptor (character/characterdesc.h).
//
// The blend tree: the main leaf and the mask leaf feed the masker (both
// branches' notes reported), which feeds the bone manipulator; the
// manipulator and the additive leaf feed the adder, which feeds the
// transition, the root. The root writes the current level's pose.
//
// Animation requests (charactermotion.cpp) wait in a ring of ten, are loaded
// through the skeletal-animation cache and start once both their main and
// mask animations are in memory: with a cross-fade, carrying the phase over,
// or after the playing animation ends, as the transition between the
// previous and the new move class says. A mask-override animation can replace
// the mask branch for a while, and an additive animation can play on top.
//
// Levels 0 to 2 have skeletons; level 3 is a flat card that faces the camera.
// Every per-level array is allocated at construction; nothing per frame.
#pragma once

#include "character/animtable.h"
#include "character/animtreebonemanipulator.h"
#include "character/characterdesc.h"
#include "character/notetrack.h"
#include "core/snipheap.h"
#include "core/snipmath.h"
#include "host/types.h"

class AnimTreeAdder;
class AnimTreeMasker;
class AnimTreeSkelAnim;
class AnimTreeTransition;
class CharacterMeshEntry;
class CharacterTexEntry;
class SkinMesh;
class RagDoll;
struct RagdollDesc_t;
struct BoneArray;
struct CharacterCollisionDesc;
struct GXVec3;
struct Limbs;
struct Mesh3d;
struct SkelAnim;
struct Skin4;
struct Skin4Rom;

struct MoveData_t {
  int move;
  int mood;
};

class Character : public HeapAllocated {
 public:
  static constexpr int kRingSize = 10;
  static constexpr f32 kOverrideStopFade = 0.2f;  // seconds back to the base mask animation

  using StartCallback = AnimTable::StartCallback;
  using SelectionCallback = void (*)(void* data, const AnimTable::AnimData* request, MoveData_t* move);

  // skinIndex: the skin to wear; negative chooses one at random on load.
  // Create is how the game makes one: null, with a message naming it, when
  // the heap could not hold the character or its animation tree.
  static Character* Create(const CharacterDesc* desc, int animTableId, NoteCallback noteCallback, void* noteArg,
                           int skinIndex);
  Character(const CharacterDesc* desc, int animTableId, NoteCallback noteCallback, void* noteArg, int skinIndex);
  ~Character();
  Character(const Character&) = delete;
  Character& operator=(const Character&) = delete;

  // The random choices (skins, damage characters) come from this generator.
  static void SeedRandom(u32 seed);

  // ---- model ----
  // Requests the meshes, skins and the chosen skin's textures (once).
  void Loaded();
  int IsLoaded();
  void SetUp() {}
  // The level's mesh when it and every texture it needs are ready, else null.
  Mesh3d* GetMesh(int level);
  void SetLod(int level);
  void Update(const Mtx_t* world, f32 dt, f32 moveSpeed, int skipBones);
  void Render(const Mtx_t* world);
  void RenderLimbs(const Mtx_t* world);
  void RenderDebug() {}
  void PrintHistory() {}

  f32 GetAlpha() const { return mvAlpha; }
  void SetAlpha(f32 alpha) { mvAlpha = alpha; }
  u32 GetGender() const;
  // The bone matrix of the first bone of that type at the current level (the
  // flat level reads level 2's); null when absent or not built.
  const Mtx_t* GetBoneByType(int type) const;
  // The index of the first bone of that type in the bones in use; -1 when none.
  int FindBoneIndexByType(int type) const;
  // The matrix of the first marker of that type at the level whose bones the
  // current level uses; null when absent or not built.
  const Mtx_t* GetMarkerByType(int type) const;
  int BoneLevel() const;  // the level whose bones the current level uses
  void GetCapsulePosition(V_t* out, int zone) const;
  int IntersectSegmentCapsules(const Mtx_t* world, const V_t* from, const V_t* to, f32* t, int* zone,
                               V_t* normal) const;

  void SetBoneRotation(unsigned bone, unsigned char mode, V_t* axis, f32 angle, f32 weight);
  void SetBoneManipulatorCB(unsigned bone, AnimTreeBoneManipulator::Callback callback, void* arg);
  const M_t* GetUnModifiedBoneMtx(int bone) const;

  // Wears skin i (1 to the number of skins; any other is ignored, logged).
  void ChangeTextureIndex(int i);
  int IsSavedTexResolved();
  // Copies palette section `section` of texture b into texture a (a worn
  // override). 1 when done or when a equals b.
  int BlendTexture(unsigned a, unsigned b, unsigned section);
  int GetPaletteSection(unsigned id, int& first, int& num) const;

  Character* CreateDamageCharacter();
  // The limp body takes over the skeleton at the pose as it stands (level
  // 0), moving with velocity; nothing when one exists. strong: its pelvis is
  // damped harder; layer13: on the finishing ragdoll layer. From then on the
  // bodies drive the pose, the tree stands and the level stays 0.
  void ActivateRagDoll(const Mtx_t* world, const V_t* velocity, int strong, int layer13);
  RagDoll* GetRagDoll() const { return mpRagDoll; }

  int GetNotesMainAnim() const;
  int GetNotesMaskAnim() const;

  // ---- animation requests ----
  int PlayAnim(int move, int mood, f32 duration, StartCallback callback, void* data, SelectionCallback selection,
               void* selData);
  int PlayAnim(int anim, int maskAnim, const CharacterBlendMaskDesc* mask, f32 duration, StartCallback callback,
               void* data, f32 blendRate, int loop, SelectionCallback selection, void* selData, int releaseNow);
  int SyncAnim(int anim, f32 duration, const AnimTable::AnimData* data, StartCallback callback, void* cbData);
  int GetAnimFromTable(int move, int mood) const;
  void ChangeAnimTable(int id);
  void CancelLoadingAnim();
  void PlayMaskOverrideAnim(int anim, const CharacterBlendMaskDesc* mask, f32 blendRate, StartCallback callback,
                            void* data, int loop, int blend);
  void PlayMaskOverrideAnim(int move, int mood, const CharacterBlendMaskDesc* mask, StartCallback callback,
                            void* data);
  void StopMaskOverrideAnim();
  void CancelLoadingMaskOverrideAnim();
  void PlayAddAnim(int anim);
  void ReleaseAllAnimsAndLockPose();
  void SetAnimSpeed(f32 speed);
  f32 GetAnimTime() const;
  void SetAnimTime(f32 phase);
  f32 GetAnimDuration() const;

  // Cache callbacks (arg: the character).
  static void AnimCB(void* arg, SkelAnim* anim);
  static void MaskAnimCB(void* arg, SkelAnim* anim);
  static void MaskOverrideAnimCB(void* arg, SkelAnim* anim);
  static void AddAnimCB(void* arg, SkelAnim* anim);
  void AnimLoaded();

  // ---- state seen by the person code and by tests ----
  const CharacterDesc* GetDesc() const { return mpDesc; }
  AnimTable* GetAnimTable() const { return mpAnimTable; }
  int GetSkinIndex() const { return mvSkinIndex; }
  int GetLod() const { return mvLod; }
  int GetRequestedLod() const { return mvRequestedLod; }
  int GetMatricesLod() const { return mvMatricesLod; }
  bool IsPoseLocked() const { return mbPoseLocked != 0; }
  bool HasLevel(int level) const { return level >= 0 && level < CHARACTER_FLAT_LOD && mpaSkeleton[level] != nullptr; }
  BoneArray* GetPose(int level) const { return mpaPose[level]; }
  const Mtx_t* GetBoneMtx(int level) const { return mpaBoneMtx[level]; }
  const Mtx_t* GetMarkerMtx(int level) const { return mpaMarkerMtx[level]; }
  CharacterTexEntry* GetTexOverride(int slot) const { return mpaTexOverride[slot]; }
  int GetVertexBufferIndex() const { return mvVtxBufferIndex; }
  const GXVec3* GetVertexBuffer(int i) const { return mpaVtxBuffer[i]; }
  const SkinMesh* GetSkinMesh() const { return mpSkinMesh; }

  int LoadingReq() const { return mvLoadingReq; }
  int LastReq() const { return mvLastReq; }
  int PlayingReq() const { return mvPlayingReq; }
  const AnimTable::AnimData& Request(int i) const { return maRequests[i]; }
  const AnimTable::AnimData& PlayingRequest() const { return mPlaying; }
  bool IsRingFull() const { return (mvLastReq + 1 + kRingSize) % kRingSize == (mvLoadingReq + kRingSize) % kRingSize; }
  bool IsOverrideActive() const { return mbOverrideActive != 0; }
  bool IsAdditiveActive() const { return mbAdditiveActive != 0; }
  AnimTreeSkelAnim* MainLeaf() const { return mpMainLeaf; }
  AnimTreeSkelAnim* MaskLeaf() const { return mpMaskLeaf; }
  AnimTreeSkelAnim* AdditiveLeaf() const { return mpAddLeaf; }
  AnimTreeMasker* Masker() const { return mpMasker; }
  AnimTreeTransition* Transition() const { return mpTransition; }

  // Written by the person code.
  f32 holdPhase = 0.0f;
  f32 aimPhase = 0.0f;
  u8 hold = 0;

  f32 scale = 1.0f;
  f32 scaleTarget = 1.0f;
  f32 scaleSpeed = 0.0f;

 private:
  // Model helpers (character.cpp).
  void BuildLevel(int level);
  void AllocVertexBuffers();
  void MakeSkin(int level);
  bool MatricesValid() const { return mvMatricesLod >= 0; }
  const CharacterCollisionDesc* Collision() const;
  void EvaluateInto(int level);
  const RagdollDesc_t* RagdollDescOf() const;
  void ReleaseTextures();

  // Request helpers (charactermotion.cpp).
  int NextSlot() const { return (mvLastReq + 1) % kRingSize; }
  int PreviousClass() const;
  void ServeRequests(f32 moveSpeed);
  void ReleaseLoading();
  void ReleaseHeld();
  void ReleaseOverride(bool loading, bool held);
  void ReleaseAdditive();
  void StartFade(f32 seconds);
  // Where an interrupting request goes: right after the loading one.
  int InterruptSlot() const { return (mvLoadingReq + 1) % kRingSize; }
  void CheckArrived();

  const CharacterDesc* mpDesc;
  AnimTable* mpAnimTable;
  int mvAnimTableId;
  CharacterTexEntry* mpaTexOverride[CHARACTER_NUM_TEX_SLOTS] = {};
  CharacterTexEntry* mpBillboard = nullptr;
  f32 mvAnimSpeed = 1.0f;

  // The request ring.
  int mvLoadingReq = -1;
  int mvLastReq = -1;
  int mvPlayingReq = -1;
  // The loading request has not started yet. Slots alone cannot say so: the
  // loading slot comes round onto the playing one after kRingSize requests.
  bool mbLoadingWaits = false;
  AnimTable::AnimData maRequests[kRingSize] = {};
  // The playing request as it started, read each frame (hold, speed scaling,
  // mask aiming). A copy: queued requests may come round onto its slot while
  // the loading one waits for its animations.
  AnimTable::AnimData mPlaying = {};
  u32 mvLoadingMain = 0, mvLoadingMask = 0, mvLoadingOverride = 0, mvLoadingAdd = 0;
  u32 mvHeldMain = 0, mvHeldMask = 0, mvHeldOverride = 0, mvHeldAdd = 0;
  SkelAnim* mpLoadedMain = nullptr;
  SkelAnim* mpLoadedMask = nullptr;
  SkelAnim* mpPlayingMain = nullptr;
  SkelAnim* mpPlayingMask = nullptr;
  const CharacterBlendMaskDesc* mpOverrideMask = nullptr;
  StartCallback mpfOverrideCallback = nullptr;
  void* mpOverrideData = nullptr;
  f32 mvOverrideBlendRate = 0.0f;
  u8 mbOverrideActive = 0;
  u8 mbOverrideLoop = 0;
  u8 mbOverrideBlend = 1;
  u32 mvBaseMaskAnim = 0;
  SkelAnim* mpBaseMaskAnim = nullptr;
  const CharacterBlendMaskDesc* mpBaseMask = nullptr;

  s8 mvSkinIndex;

  // Per level.
  CharacterMeshEntry* mpaMesh[CHARACTER_NUM_LODS] = {};
  const Skin4Rom* mpaSkinRom[CHARACTER_NUM_LODS] = {};
  Skin4* mpaSkin[CHARACTER_NUM_LODS] = {};
  Limbs* mpaLimbs[CHARACTER_NUM_LODS] = {};
  BoneArray* mpaSkeleton[CHARACTER_NUM_LODS] = {};
  const u16* mpaTypeTable[CHARACTER_NUM_LODS] = {};

  NoteCallback mpfNoteCallback;
  void* mpNoteArg;

  AnimTreeSkelAnim* mpMainLeaf = nullptr;
  AnimTreeSkelAnim* mpMaskLeaf = nullptr;
  AnimTreeSkelAnim* mpAddLeaf = nullptr;
  AnimTreeMasker* mpMasker = nullptr;
  AnimTreeBoneManipulator* mpManipulator = nullptr;
  AnimTreeTransition* mpTransition = nullptr;
  AnimTreeAdder* mpAdder = nullptr;

  Mtx_t* mpaInvBindMtx[CHARACTER_NUM_LODS] = {};
  Mtx_t* mpaBoneMtx[CHARACTER_NUM_LODS] = {};
  Mtx_t* mpaMarkerMtx[CHARACTER_NUM_LODS] = {};
  BoneArray* mpaPose[CHARACTER_NUM_LODS] = {};
  BoneArray* mpaTemp[CHARACTER_NUM_LODS][2] = {};

  f32 mvAlpha = 1.0f;
  u8 mbAdditiveActive = 0;
  s8 mvLod = 0;
  s8 mvRequestedLod = 0;
  s8 mvMatricesLod = -1;
  u8 mbPoseLocked = 0;
  u8 mbLoaded = 0;

  int mvVtxBufferIndex = 0;
  GXVec3* mpaVtxBuffer[2] = {};
  u32 mvVtxCount = 0;
  SkinMesh* mpSkinMesh = nullptr;
  RagDoll* mpRagDoll = nullptr;
};
