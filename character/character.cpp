/*
 * Builds, poses, skins and draws one person's model, and hands its bones to a limp body when
 * asked. Construction allocates the pose memory of each level and strings the blend tree together;
 * Loaded then requests meshes and textures, which may arrive frames later, so Update retries the
 * skinning buffers and skins until they exist. Each Update applies a requested level, advances the
 * tree, turns the pose into matrices and skins into one of two buffers, which Render then draws.
 * mvMatricesLod links the two: it holds the level the matrices were last built for, or -1 when a
 * frame skipped them.
 */
#include "character/character.h"

#include <cmath>
#include <cstring>

#include "character/animtabledesc.h"
#include "character/animtablemgr.h"
#include "character/animtreeadder.h"
#include "character/animtreemasker.h"
#include "character/animtreeskelanim.h"
#include "character/animtreetransition.h"
#include "character/bonearray.h"
#include "character/skelbone.h"
#include "character/characterstream.h"
#include "character/limbs.h"
#include "character/personmath.h"
#include "character/ragdoll.h"
#include "character/ragdolldesc.h"
#include "character/skelanimcache.h"
#include "character/skin_4.h"
#include "character/vu1skinmesh.h"
#include "core/crc32.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "core/memdelay.h"
#include "core/snipgeom.h"
#include "host/os.h"
#include "physics/havokphysics.h"
#include "render/core/mesh3d.h"
#include "render/core/nimbra.h"
#include "render/core/texrom.h"
#include "render/gl/gl.h"

namespace {

// Mesh-data flag: the mesh is drawn by the skinned renderer; mesh flag: the
// plain path may draw it.
constexpr u32 kMeshDataSkinned = 0x40;
constexpr u16 kMeshPlain = 0x10;

constexpr u32 kDefaultPaletteSection = Halvoran::Crc32("defaultpalettesection").Value();

// One state serves all characters, so a draw depends on how many draws came before it; the same
// seed and the same order of calls give the same choices.
u32 gRandom = 0x2545F491u;

// Numerical Recipes' linear congruential step; the high bits are the draw.
u32 NextRandom() {
  gRandom = gRandom * 1664525u + 1013904223u;
  // The low bits of such a generator repeat after short periods, so the lowest eight are dropped;
  // the result lies below 2^24.
  return gRandom >> 8;
}

// Returns null both for a count of zero or less and for a failed allocation, so callers test the
// count to tell them apart. The matrices start as identity, which is what a reader gets before the
// first pose is built.
Mtx_t* NewMatrices(int count) {
  if (count <= 0) return nullptr;
  auto* m = static_cast<Mtx_t*>(_Mem_AllocAlign(static_cast<u32>(count) * sizeof(Mtx_t), ALIGN_16));
  if (m == nullptr) return nullptr;
  for (int i = 0; i < count; ++i) {
    m[i] = Mtx_t{};
    for (int r = 0; r < 4; ++r) m[i].m[r][r] = 1.0f;
  }
  return m;
}

void FreeIfAny(void* block) {
  if (block != nullptr) Mem_Free(block);
}

using personmath::Add;
using personmath::Cross;
using personmath::Row;
using personmath::Scale;
using personmath::Sub;

// A count read from a record, held to the array it counts.
u32 Held(u32 count, int capacity) { return count < static_cast<u32>(capacity) ? count : static_cast<u32>(capacity); }

Mesh3dData* DataOf(Mesh3d* mesh) { return mesh != nullptr ? mesh->meshData.get() : nullptr; }

}  // namespace

// Resets the sequence for every character, not just for one.
void Character::SeedRandom(u32 seed) { gRandom = seed; }

// Leaves a usable object only if every allocation worked; Create makes that check. Meshes and
// textures are not touched until Loaded.
Character::Character(const CharacterDesc* desc, int animTableId, NoteCallback noteCallback, void* noteArg,
                     int skinIndex)
    : mpDesc(desc),
      mpAnimTable(AnimTableMgr::GetAnimTable(animTableId)),
      mvAnimTableId(animTableId),
      mvSkinIndex(static_cast<s8>(skinIndex)),
      mpfNoteCallback(noteCallback),
      mpNoteArg(noteArg) {
  for (int level = 0; level < CHARACTER_FLAT_LOD; ++level) {
    // Level 0 is always attempted; the others only when the descriptor uses levels of detail.
    if (level == 0 || mpDesc->uselod != 0) BuildLevel(level);
  }
  mpSkinMesh = new SkinMesh();
  mpMainLeaf = new AnimTreeSkelAnim(noteCallback, noteArg);
  mpMaskLeaf = new AnimTreeSkelAnim(nullptr, nullptr);
  mpAddLeaf = new AnimTreeSkelAnim(nullptr, nullptr);
  // A node is built only over nodes that exist; a tree left short makes the
  // character refused (Create), and the destructor takes what was built.
  if (mpMainLeaf != nullptr && mpMaskLeaf != nullptr)
    mpMasker = new AnimTreeMasker(mpMainLeaf, mpMaskLeaf, AnimTreePair::kReportA | AnimTreePair::kReportB);
  if (mpMasker != nullptr) mpManipulator = new AnimTreeBoneManipulator(mpMasker);
  if (mpManipulator != nullptr && mpAddLeaf != nullptr)
    mpAdder = new AnimTreeAdder(mpManipulator, mpAddLeaf, AnimTreePair::kReportA);
  // Each node needs the one before it, so a non-null transition proves that the whole chain and
  // all three leaves exist.
  if (mpAdder != nullptr) mpTransition = new AnimTreeTransition(mpAdder);
  // The root gets its destination here so that it can be evaluated before any change of level;
  // without a level 0 pose it has none.
  if (mpaPose[0] != nullptr && mpTransition != nullptr) mpTransition->SetDestBones(mpaPose[0], mpaTemp[0], 2, nullptr);
}

Character* Character::Create(const CharacterDesc* desc, int animTableId, NoteCallback noteCallback, void* noteArg,
                             int skinIndex) {
  auto* character = new Character(desc, animTableId, noteCallback, noteArg, skinIndex);
  // These two pointers are enough: the transition stands for the whole tree. A missing skeleton
  // does not refuse the character.
  if (character != nullptr && character->mpSkinMesh != nullptr && character->mpTransition != nullptr) return character;
  OSReport("Character %s: no memory for the character; it is refused\n", desc->name);
  delete character;
  return nullptr;
}

// Builds a level completely or not at all: the members are set only once every required block is
// there. A non-null mpaPose[level] therefore means that the skeleton, both temporaries and, when
// there are bones, the matrices exist too, and Update relies on this before it switches level.
void Character::BuildLevel(int level) {
  auto* skeleton = static_cast<BoneArray*>(DB_GetBones(mpDesc->skeleton[level]));
  if (skeleton == nullptr) {
    if (level == 0) OSReport("Character %s: no skeleton for level 0\n", mpDesc->name);
    return;
  }
  const int bones = BoneArray_NumBones(skeleton);
  BoneArray* pose = BoneArray_Clone(skeleton);
  BoneArray* temp0 = BoneArray_Clone(skeleton);
  BoneArray* temp1 = BoneArray_Clone(skeleton);
  Mtx_t* boneMtx = NewMatrices(bones);
  Mtx_t* invBind = NewMatrices(bones);
  // With no bones NewMatrices returns null by design, so null matrices count as a failure only
  // when there are bones.
  if (pose == nullptr || temp0 == nullptr || temp1 == nullptr || (bones > 0 && (boneMtx == nullptr || invBind == nullptr))) {
    OSReport("Character %s: no memory for level %d\n", mpDesc->name, level);
    for (BoneArray* b : {pose, temp0, temp1}) {
      if (b != nullptr) BoneArray_Delete(b);
    }
    FreeIfAny(boneMtx);
    FreeIfAny(invBind);
    return;
  }
  mpaSkeleton[level] = skeleton;
  mpaTypeTable[level] = AnimTableMgr::GetTypesToBoneTranslationTable(skeleton);
  if (mpDesc->limbs[level] != 0) {
    auto* limbs = static_cast<Limbs*>(DB_GetLimbs(mpDesc->limbs[level]));
    // Limbs that name a bone outside the skeleton are dropped as a whole; the level itself is
    // still built.
    if (limbs != nullptr && !Limbs_CheckBones(limbs, bones)) {
      OSReport("Character %s: the limbs of level %d name bones the skeleton lacks\n", mpDesc->name, level);
      limbs = nullptr;
    }
    mpaLimbs[level] = limbs;
  }
  mpaBoneMtx[level] = boneMtx;
  mpaInvBindMtx[level] = invBind;
  if (bones > 0) BoneArray_MakeInvMtx(skeleton, invBind);
  // Marker matrices are optional: if this allocation fails the level still works, and
  // GetMarkerByType returns null for it.
  if (BoneArray_NumMarkers(skeleton) > 0) mpaMarkerMtx[level] = NewMatrices(BoneArray_NumMarkers(skeleton));
  mpaPose[level] = pose;
  mpaTemp[level][0] = temp0;
  mpaTemp[level][1] = temp1;
}

Character::~Character() {
  // The ragdoll was given the pose and matrices of level 0, so it goes before they are freed. The
  // tree follows from the root down to the leaves, so no node outlives the inputs it was built
  // over.
  delete mpRagDoll;
  delete mpTransition;
  delete mpAdder;
  delete mpManipulator;
  delete mpMasker;
  delete mpAddLeaf;
  delete mpMaskLeaf;
  delete mpMainLeaf;
  ReleaseLoading();
  ReleaseHeld();
  ReleaseOverride(true, true);
  // The additive animation's references go too, so none outlives its user.
  if (mvLoadingAdd != 0) SkelAnimCache::ReleaseAnim(static_cast<int>(mvLoadingAdd), AddAnimCB, this, 0);
  if (mvHeldAdd != 0) SkelAnimCache::ReleaseAnim(static_cast<int>(mvHeldAdd), nullptr, this, 0);
  // The renderer may still read the last skinned buffers.
  for (GXVec3*& buffer : mpaVtxBuffer) {
    if (buffer != nullptr) MemDelay_Free(buffer);
    buffer = nullptr;
  }
  // Skeletons, type tables, limbs and skin data come from lookups and are not owned here, so they
  // are left alone; only the clones, matrices, skins and mesh entries belong to the character.
  for (int level = 0; level < CHARACTER_NUM_LODS; ++level) {
    if (mpaSkin[level] != nullptr) Skin4_Delete(mpaSkin[level]);
    if (mpaMesh[level] != nullptr) mpaMesh[level]->Release();
    FreeIfAny(mpaInvBindMtx[level]);
    FreeIfAny(mpaBoneMtx[level]);
    FreeIfAny(mpaMarkerMtx[level]);
    for (BoneArray* b : {mpaPose[level], mpaTemp[level][0], mpaTemp[level][1]}) {
      if (b != nullptr) BoneArray_Delete(b);
    }
  }
  delete mpSkinMesh;
  ReleaseTextures();
}

// Clears each pointer after its release, so a second call does nothing.
void Character::ReleaseTextures() {
  for (CharacterTexEntry*& tex : mpaTexOverride) {
    if (tex != nullptr) tex->Release();
    tex = nullptr;
  }
  if (mpBillboard != nullptr) mpBillboard->Release();
  mpBillboard = nullptr;
}

// ---- loading ----

void Character::Loaded() {
  if (mbLoaded) return;
  // Set when the requests are made, not when the data arrives; IsLoaded tells whether the mesh of
  // level 0 is there.
  mbLoaded = 1;
  const int levels = mpDesc->uselod != 0 ? CHARACTER_NUM_LODS : 1;
  for (int level = 0; level < levels; ++level) {
    // The flat level has a mesh but no bones to skin it to, so it gets no skin data.
    if (level < CHARACTER_FLAT_LOD) mpaSkinRom[level] = DB_GetSkin4Rom(mpDesc->mesh[level]);
    mpaMesh[level] = CharacterStream_CreateMesh(mpDesc->mesh[level]);
  }
  AllocVertexBuffers();
  for (int level = 0; level < CHARACTER_FLAT_LOD; ++level) MakeSkin(level);

  const int skins = static_cast<int>(mpDesc->numSkins.get());
  if (skins <= 0) return;
  if (mvSkinIndex < 0) {
    // A negative index asks for a random skin: with 3 skins a draw of 10 gives 10 % 3 = 1. An
    // index past the end falls back to 0 below, so from here on it is valid for the descriptor's
    // arrays.
    mvSkinIndex = static_cast<s8>(NextRandom() % static_cast<u32>(skins));
  } else if (mvSkinIndex >= skins) {
    mvSkinIndex = 0;
  }
  const int slot = mpDesc->skinGroup[mvSkinIndex];
  // A slot already filled, for example by ChangeTextureIndex before loading, keeps its texture.
  if (slot >= 0 && slot < CHARACTER_NUM_TEX_SLOTS && mpaTexOverride[slot] == nullptr) {
    mpaTexOverride[slot] = CharacterStream_CreateTex(mpDesc->skinName[mvSkinIndex]);
  }
  if (mpDesc->uselod != 0 && mpBillboard == nullptr) {
    mpBillboard = CharacterStream_CreateTex(mpDesc->skinBillboard[mvSkinIndex]);
  }
}

// The two skinning buffers start as level 0's bind-pose positions; they hold
// as many vertices as the largest mesh of the levels, so every level skins
// into them.
void Character::AllocVertexBuffers() {
  // Returns at once when the buffers exist or the mesh of level 0 has yet to arrive, which lets
  // Update call this every frame.
  if (mpaVtxBuffer[0] != nullptr || mpaMesh[0] == nullptr) return;
  Mesh3d* mesh = mpaMesh[0]->GetMesh();
  Mesh3dData* data = DataOf(mesh);
  if (data == nullptr) return;
  u32 count = data->vertexCount;
  for (int level = 1; level < CHARACTER_FLAT_LOD; ++level) {
    Mesh3dData* other = mpaMesh[level] != nullptr ? DataOf(mpaMesh[level]->GetMesh()) : nullptr;
    if (other != nullptr && other->vertexCount > count) count = other->vertexCount;
  }
  if (count == 0) return;
  for (GXVec3*& buffer : mpaVtxBuffer) {
    buffer = static_cast<GXVec3*>(_Mem_AllocAlign(count * static_cast<u32>(sizeof(GXVec3)), ALIGN_32));
    if (buffer == nullptr) break;
    std::memset(static_cast<void*>(buffer), 0, count * sizeof(GXVec3));
    // Only level 0's own vertices are copied; the rest of a larger buffer stays zero. With meshes
    // of 400 and 900 vertices, 900 are allocated, 400 copied and 500 left at zero.
    std::memcpy(static_cast<void*>(buffer), data->positions.get(), data->vertexCount * sizeof(GXVec3));
  }
  // Both buffers or neither: the swap in Update needs the pair, and a null first buffer is what
  // lets a later call try again.
  if (mpaVtxBuffer[0] == nullptr || mpaVtxBuffer[1] == nullptr) {
    OSReport("Character %s: no memory for the skinning buffers\n", mpDesc->name);
    for (GXVec3*& buffer : mpaVtxBuffer) {
      FreeIfAny(buffer);
      buffer = nullptr;
    }
    return;
  }
  // This is the capacity of each buffer, not the vertex count of the level being drawn.
  mvVtxCount = count;
  // No bones and no skin are given yet, only the buffer that holds the bind pose.
  mpSkinMesh->SetBoneMatrix(0, mpaBoneMtx[0], nullptr, mpaVtxBuffer[0]);
}

// Makes the skin of a level once its skin data, skeleton and mesh are all present, and otherwise
// returns quietly, so it can be called each frame while meshes stream in.
void Character::MakeSkin(int level) {
  if (mpaSkin[level] != nullptr || mpaSkinRom[level] == nullptr || mpaSkeleton[level] == nullptr ||
      mpaMesh[level] == nullptr) {
    return;
  }
  Mesh3dData* data = DataOf(mpaMesh[level]->GetMesh());
  if (data == nullptr) return;
  mpaSkin[level] = Skin4_New(mpaSkinRom[level], mpaInvBindMtx[level],
                             static_cast<u32>(BoneArray_NumBones(mpaSkeleton[level])), data->vertexCount);
  if (mpaSkin[level] == nullptr) mpaSkinRom[level] = nullptr;  // refused (logged): not tried again
}

// Looks at the mesh of level 0 only; textures and other levels may still be on their way.
int Character::IsLoaded() { return mpaMesh[0] != nullptr && mpaMesh[0]->GetMesh() != nullptr; }

Mesh3d* Character::GetMesh(int level) {
  if (level < 0 || level >= CHARACTER_NUM_LODS || mpaMesh[level] == nullptr) return nullptr;
  Mesh3d* mesh = mpaMesh[level]->GetMesh();
  if (mesh == nullptr) return nullptr;
  // One override or billboard that is not ready holds back every level, so Render draws nothing
  // rather than a model with the wrong texture.
  for (CharacterTexEntry* tex : mpaTexOverride) {
    if (tex != nullptr && !tex->IsReadyToDraw()) return nullptr;
  }
  if (mpBillboard != nullptr && !mpBillboard->IsReadyToDraw()) return nullptr;
  return mesh;
}

// Only records the wish; the next Update carries it out or drops it. With a ragdoll the level must
// stay 0, because the bodies were built on that skeleton.
void Character::SetLod(int level) {
  if (mpDesc->uselod == 0 || mpRagDoll != nullptr) return;
  mvRequestedLod = static_cast<s8>(level);
}

// The flat level has no skeleton and borrows the bones of the level before it: level 3 gives 2,
// while 0, 1 and 2 give themselves.
int Character::BoneLevel() const { return mvLod >= CHARACTER_FLAT_LOD ? CHARACTER_FLAT_LOD - 1 : mvLod; }

// ---- frame ----

void Character::Update(const Mtx_t* world, f32 dt, f32 moveSpeed, int skipBones) {
  if (mvRequestedLod != mvLod) {
    const int level = mvRequestedLod >= CHARACTER_FLAT_LOD ? CHARACTER_FLAT_LOD - 1 : mvRequestedLod;
    // Only levels built at construction can be switched to.
    if (mvRequestedLod >= 0 && mvRequestedLod < CHARACTER_NUM_LODS && mpaPose[level] != nullptr) {
      // The root must write into the new level's pose before mvLod changes, or the matrices below
      // would be made from a pose nobody filled.
      mpTransition->SetDestBones(mpaPose[level], mpaTemp[level], 2, nullptr);
      mvLod = mvRequestedLod;
    } else {
      // A refused request is forgotten, so it is not tried again on each frame.
      mvRequestedLod = mvLod;
    }
  }
  for (CharacterMeshEntry* entry : mpaMesh) {
    Mesh3d* mesh = entry != nullptr ? entry->GetMesh() : nullptr;
    if (mesh == nullptr) continue;
    mesh->meshData.get()->flags = mesh->meshData.get()->flags | kMeshDataSkinned;
    mesh->flags = static_cast<u16>(mesh->flags & ~kMeshPlain);
  }
  scale += scaleSpeed * dt;
  // Growth stops at or past the target and shrinking at or below it. The scale is not snapped:
  // from 1.98 a step of 0.05 towards 2 ends at 2.03 and stays there.
  if ((scaleSpeed > 0.0f && scale >= scaleTarget) || (scaleSpeed < 0.0f && scale <= scaleTarget)) scaleSpeed = 0.0f;
  AllocVertexBuffers();
  for (int level = 0; level < CHARACTER_FLAT_LOD; ++level) MakeSkin(level);

  const int level = BoneLevel();
  if (mpRagDoll != nullptr) {
    // The bodies replace the tree altogether: no request is served and no animation time passes
    // while a ragdoll exists.
    mpRagDoll->Update(dt);
    if (mpaPose[level] != nullptr) {
      mpRagDoll->MapToBoneMtx(world, mpaPose[level], mpaBoneMtx[level], mpDesc->offset);
      mvMatricesLod = mvLod;
    }
  } else if (!mbPoseLocked) {
    // Requests come before the tree advances, so what they change already takes part in this
    // frame.
    ServeRequests(moveSpeed);
    mpTransition->Update(dt);
    // A character whose meshes are still streaming in poses its bones all
    // the same: what it holds sits at its hand's marker from its first frame.
    const bool drawsBones = mvLod < CHARACTER_FLAT_LOD &&
                            (mpaSkin[mvLod] != nullptr || mpaLimbs[mvLod] != nullptr || IsLoaded() == 0);
    // Animation time has advanced above even when the bones are skipped, so a character that comes
    // back into view is at the right phase.
    if (skipBones == 0 && drawsBones && mpaPose[level] != nullptr) {
      mpTransition->CalcBones(nullptr, 0);
      BoneArray_MakeMtx(mpaPose[level], mpDesc->offset, mpaBoneMtx[level], mpaMarkerMtx[level]);
      mvMatricesLod = mvLod;
    } else {
      // Marks the matrices as out of date, which keeps RenderLimbs from drawing limbs at an old
      // pose.
      mvMatricesLod = -1;
    }
  }
  if (skipBones == 0 && mvLod < CHARACTER_FLAT_LOD && mpaSkin[mvLod] != nullptr && mpaVtxBuffer[0] != nullptr &&
      mpaMesh[mvLod] != nullptr) {
    Mesh3d* mesh = mpaMesh[mvLod]->GetMesh();
    Mesh3dData* data = DataOf(mesh);
    // Guards the buffers: a mesh with more vertices than they hold must not be skinned into them.
    if (data != nullptr && data->vertexCount <= mvVtxCount) {
      // Flips between 0 and 1 before writing, so the buffer drawn last frame stays untouched while
      // the renderer may still read it.
      mvVtxBufferIndex ^= 1;
      // The level's own mesh: after a change of level the mesh the last
      // frame drew is another level's, of another number of vertices.
      mpSkinMesh->SetBoneMatrix(static_cast<unsigned>(BoneArray_NumBones(mpaSkeleton[mvLod])), mpaBoneMtx[mvLod],
                                mpaSkin[mvLod], mpaVtxBuffer[mvVtxBufferIndex], mesh);
    }
  }
}

void Character::Render(const Mtx_t* world) {
  // Null until the mesh and its textures are ready, in which case nothing is drawn, limbs
  // included.
  Mesh3d* mesh = GetMesh(mvLod);
  if (mesh == nullptr) return;
  CharacterMeshEntry* entry = mpaMesh[mvLod];
  if (mvLod < CHARACTER_FLAT_LOD && mpaSkin[mvLod] != nullptr) {
    for (int slot = 0; slot < CHARACTER_NUM_TEX_SLOTS; ++slot) {
      if (mpaTexOverride[slot] != nullptr) entry->ForceTexture(mpaTexOverride[slot], slot);
    }
    glPushMultMatrixf(&world->m[0][0]);
    if (scale != 1.0f) glScalef(scale, scale, scale);
    if (mpaVtxBuffer[mvVtxBufferIndex] != nullptr) mpSkinMesh->Render(mesh, mvAlpha, 0);
    glPopMatrix();
  } else {
    // This branch serves the flat level and also a nearer level that has no skin.
    if (mpBillboard != nullptr) entry->ForceTexture(mpBillboard, -1);
    // Turned about its up axis to face the camera.
    Mtx_t card{};
    // The camera's side axis and the person's up axis span the card, and their cross product gives
    // the direction it faces: side (1,0,0) and up (0,1,0) give front (0,0,1). The position is row
    // 3 of the world matrix.
    const V_t side = Row(Nimbra_CamToWorldMtx, 0), up = Row(*world, 1);
    const V_t front = Cross(side, up);
    const V_t rows[3] = {side, up, front};
    for (int r = 0; r < 3; ++r) {
      card.m[r][0] = rows[r].x;
      card.m[r][1] = rows[r].y;
      card.m[r][2] = rows[r].z;
    }
    for (int c = 0; c < 3; ++c) card.m[3][c] = world->m[3][c];
    card.m[3][3] = 1.0f;
    glPushMultMatrixf(&card.m[0][0]);
    Mesh3d_Render(mesh);
    glPopMatrix();
  }
  RenderLimbs(world);
}

void Character::RenderLimbs(const Mtx_t* world) {
  // Limbs hang on bone matrices, so they are drawn only when those were built for the very level
  // being shown.
  if (mvLod >= CHARACTER_FLAT_LOD || mpaLimbs[mvLod] == nullptr || mvMatricesLod != mvLod) return;
  Limbs* limbs = mpaLimbs[mvLod];
  const int bones = BoneArray_NumBones(mpaSkeleton[mvLod]);
  for (int i = 0; i < Limbs_NumLimbs(limbs); ++i) {
    const Limb* limb = Limbs_Limb(limbs, i);
    Mesh3d* mesh = limb->mesh.get();
    if (mesh == nullptr || limb->bone >= static_cast<u32>(bones)) continue;
    Mtx_t own;
    Limb_Mtx(limb, &own);
    // A limb's vertices go through its own matrix first, then the bone's, then the world's, which
    // is the reverse of the order of the pushes. Each push needs its pop below.
    glPushMultMatrixf(&world->m[0][0]);
    glPushMultMatrixf(&mpaBoneMtx[mvLod][limb->bone].m[0][0]);
    glPushMultMatrixf(&own.m[0][0]);
    Mesh3d_Render(mesh);
    glPopMatrix();
    glPopMatrix();
    glPopMatrix();
  }
}

// ---- bones and capsules ----

u32 Character::GetGender() const { return mpDesc->gender; }

int Character::FindBoneIndexByType(int type) const {
  const BoneArray* skeleton = mpaSkeleton[BoneLevel()];
  const int bones = skeleton != nullptr ? BoneArray_NumBones(skeleton) : 0;
  for (int i = 0; i < bones; ++i) {
    if (BoneArray_Bone(skeleton, i)->type == static_cast<u32>(type)) return i;
  }
  return -1;
}

// Uses the type table when the skeleton has one and otherwise searches the bones in order. It does
// not look at mvMatricesLod, so after a frame that skipped the bones the matrix is the one last
// built. The pointer leads into the character's own array and changes with the next pose.
const Mtx_t* Character::GetBoneByType(int type) const {
  const int level = BoneLevel();
  const BoneArray* skeleton = mpaSkeleton[level];
  if (skeleton == nullptr || type < 0 || mpaBoneMtx[level] == nullptr) return nullptr;
  const int bones = BoneArray_NumBones(skeleton);
  if (const u16* table = mpaTypeTable[level]; table != nullptr) {
    if (type >= SKELBONE_NUM_TYPES) return nullptr;
    const u16 bone = table[type];
    // A table entry at or above the bone count means that the skeleton has no bone of this type.
    return bone < bones ? &mpaBoneMtx[level][bone] : nullptr;
  }
  for (int i = 0; i < bones; ++i) {
    if (BoneArray_Bone(skeleton, i)->type == static_cast<u32>(type)) return &mpaBoneMtx[level][i];
  }
  return nullptr;
}

const Mtx_t* Character::GetMarkerByType(int type) const {
  const int level = BoneLevel();
  if (!HasLevel(level) || mpaMarkerMtx[level] == nullptr) return nullptr;
  const BoneArray* pose = mpaPose[level];
  const int n = BoneArray_NumMarkers(pose);
  for (int i = 0; i < n; ++i) {
    // Marker i of the pose and matrix i of the array belong together.
    if (BoneArray_Marker(pose, i)->type == type) return &mpaMarkerMtx[level][i];
  }
  return nullptr;
}

const CharacterCollisionDesc* Character::Collision() const {
  return static_cast<const CharacterCollisionDesc*>(
      DescMgr::FindID(static_cast<int>(mpDesc->collision.get()), static_cast<int>(kCharacterCollisionDescTypeId)));
}

// Gives the middle of the first capsule in that zone whose bone exists, in the character's frame,
// not the world's. The output is the origin when there is none.
void Character::GetCapsulePosition(V_t* out, int zone) const {
  *out = V_t{0, 0, 0};
  const CharacterCollisionDesc* collision = Collision();
  if (collision == nullptr) return;
  const u32 count = Held(collision->count, CHARACTERCOLLISION_MAX_CAPSULES);
  for (u32 i = 0; i < count; ++i) {
    const CharacterCollisionCapsule& capsule = collision->capsules[i];
    if (capsule.zone != static_cast<u32>(zone)) continue;
    const Mtx_t* bone = GetBoneByType(static_cast<int>(capsule.boneType.get()));
    if (bone == nullptr) continue;
    // The capsule runs along the bone's third axis, starting at the offset: length 0.4 and offset
    // 0.1 put its middle 0.3 from the bone.
    const f32 along = 0.5f * capsule.length + capsule.offset;
    *out = Add(Row(*bone, 3), Scale(Row(*bone, 2), along));
    return;
  }
}

// Tests the capsules in the descriptor's order and reports the first one touched, so that order
// decides when several overlap the segment. On a miss it returns 0 and leaves the outputs as they
// were.
int Character::IntersectSegmentCapsules(const Mtx_t* world, const V_t* from, const V_t* to, f32* t, int* zone,
                                        V_t* normal) const {
  const CharacterCollisionDesc* collision = Collision();
  if (collision == nullptr) return 0;
  Mtx_t toLocal;
  // Bone matrices are in the character's frame, so the segment is moved there once instead of
  // moving each capsule into the world.
  Mtx_Inverse(&toLocal, world);
  V_t a, b;
  Mtx_MulV(&toLocal, from, &a);
  Mtx_MulV(&toLocal, to, &b);
  const V_t d = Sub(b, a);
  const u32 count = Held(collision->count, CHARACTERCOLLISION_MAX_CAPSULES);
  for (u32 i = 0; i < count; ++i) {
    const CharacterCollisionCapsule& capsule = collision->capsules[i];
    const Mtx_t* bone = GetBoneByType(static_cast<int>(capsule.boneType.get()));
    if (bone == nullptr) continue;
    const V_t axisDir = Row(*bone, 2);
    const V_t origin = Add(Row(*bone, 3), Scale(axisDir, capsule.offset));
    V_t axis;
    V_SetLength(&axis, &axisDir, capsule.length);
    f32 s = 0, u = 0;
    const f32 radius = capsule.radius;
    // The distance comes back squared and is compared with the squared radius: a radius of 0.2
    // touches at 0.04 or less. s and u place the closest points along the segment and the
    // capsule's axis.
    if (Dist_SegmentSegment(&a, &d, &origin, &axis, &s, &u) > radius * radius) continue;
    *t = s;
    *zone = static_cast<int>(capsule.zone.get());
    // Points from the capsule's axis towards the closest point of the segment.
    V_t n = Sub(Add(a, Scale(d, s)), Add(origin, Scale(axis, u)));
    V_Norm(&n);
    *normal = n;  // in the character's frame
    return 1;
  }
  return 0;
}

void Character::SetBoneRotation(unsigned bone, unsigned char mode, V_t* axis, f32 angle, f32 weight) {
  mpManipulator->SetBoneRotation(bone, mode, axis, angle, weight);
}

void Character::SetBoneManipulatorCB(unsigned bone, AnimTreeBoneManipulator::Callback callback, void* arg) {
  mpManipulator->SetBoneManipulatorCB(bone, callback, arg);
}

const M_t* Character::GetUnModifiedBoneMtx(int bone) const { return mpManipulator->GetUnModifiedBoneMtx(bone); }

// ---- textures ----

void Character::ChangeTextureIndex(int i) {
  const int skins = static_cast<int>(mpDesc->numSkins.get());
  if (i < 1 || i > skins) {
    OSReport("Character %s: texture index %d is not one of its %d skins; ignored\n", mpDesc->name, i, skins);
    return;
  }
  // Callers count skins from 1, the descriptor's arrays from 0: texture index 1 is stored as 0.
  mvSkinIndex = static_cast<s8>(i - 1);
  const int slot = mpDesc->skinGroup[i - 1];
  if (slot < 0 || slot >= CHARACTER_NUM_TEX_SLOTS) return;
  if (mpaTexOverride[slot] != nullptr) mpaTexOverride[slot]->Release();
  mpaTexOverride[slot] = CharacterStream_CreateTex(mpDesc->skinName[i - 1]);
  CharacterMeshEntry* entry = mvLod >= 0 && mvLod < CHARACTER_NUM_LODS ? mpaMesh[mvLod] : nullptr;
  // Put on the current level's mesh at once; Render forces it again on whichever skinned level it
  // draws.
  if (entry != nullptr && mpaTexOverride[slot] != nullptr) entry->ForceTexture(mpaTexOverride[slot], slot);
}

int Character::IsSavedTexResolved() {
  for (CharacterTexEntry* tex : mpaTexOverride) {
    // Empty slots count as resolved, so a character without overrides returns 1.
    if (tex != nullptr && !tex->IsResolved()) return 0;
  }
  return 1;
}

int Character::GetPaletteSection(unsigned id, int& first, int& num) const {
  // Cleared first, so a failed lookup leaves an empty section rather than old values.
  first = num = 0;
  const auto* palette = static_cast<const CharacterPaletteDesc*>(
      DescMgr::FindID(static_cast<int>(kDefaultPaletteSection), static_cast<int>(kCharacterPaletteDescTypeId)));
  if (palette == nullptr) return 0;
  const u32 count = Held(palette->count, CHARACTERPALETTE_MAX_SECTIONS);
  for (u32 i = 0; i < count; ++i) {
    if (palette->sections[i].name != id) continue;
    first = palette->sections[i].first;
    num = palette->sections[i].num;
    return 1;
  }
  return 0;
}

int Character::BlendTexture(unsigned a, unsigned b, unsigned section) {
  if (a == b) return 1;
  // Only the slots the skinned mesh has element groups for can be worn.
  Mesh3dData* data = mpaMesh[0] != nullptr ? DataOf(mpaMesh[0]->GetMesh()) : nullptr;
  const int groups = data != nullptr ? data->numGroups.get() : 0;
  bool worn = false;
  for (int slot = 0; slot < groups && slot < CHARACTER_NUM_TEX_SLOTS; ++slot) {
    if (mpaTexOverride[slot] != nullptr && mpaTexOverride[slot]->NameId() == a) worn = true;
  }
  // A 0 from here on means that nothing was copied: texture a is not worn, one of the two is not
  // ready, the section is unknown or a format has no palette.
  if (!worn) return 0;
  TexRom* texA = CharacterStream_FindReadyTex(a);
  TexRom* texB = CharacterStream_FindReadyTex(b);
  if (texA == nullptr || texB == nullptr) return 0;
  int first = 0, num = 0;
  if (!GetPaletteSection(section, first, num)) return 0;
  if (!TexRom_IsPalettized(texA->format) || !TexRom_IsPalettized(texB->format)) {
    OSReport("Character %s: palette blend between textures without palettes refused\n", mpDesc->name);
    return 0;
  }
  TexRom_Palettized_CopyPalette(texA, texB, first, num);
  return 1;
}

// ---- damage ----

Character* Character::CreateDamageCharacter() {
  // The count is held to the array, so the random pick below stays inside it.
  const u32 count = Held(mpDesc->numDamage, CHARACTERDESC_MAX_DAMAGE);
  if (count == 0) return nullptr;
  const u32 id = mpDesc->damage[NextRandom() % count];
  const auto* desc = static_cast<const CharacterDesc*>(
      DescMgr::FindID(static_cast<int>(id), static_cast<int>(kCharacterDescTypeId)));
  if (desc == nullptr) {
    OSReport("Character %s: its damage character is not loaded\n", mpDesc->name);
    return nullptr;
  }
  // The damaged model keeps the same skin number only when both descriptors have equally many
  // skins; otherwise -1 lets Loaded pick one at random.
  const int skin = desc->numSkins == mpDesc->numSkins ? mvSkinIndex : -1;
  Character* damaged = Create(desc, mvAnimTableId, mpfNoteCallback, mpNoteArg, skin);
  if (damaged != nullptr) damaged->Loaded();
  return damaged;
}

// The tree stands still under a ragdoll, so its last notes would otherwise be reported again on
// each call.
int Character::GetNotesMainAnim() const { return mpRagDoll != nullptr ? 0 : mpMasker->GetNotesA(); }

// The "ragdoll" descriptor the character names; null (the built-in tables)
// when it is not loaded or not sound, said in the log.
const RagdollDesc_t* Character::RagdollDescOf() const {
  const u32 id = mpDesc->ragdoll.get();
  const auto* desc =
      static_cast<const RagdollDesc_t*>(DescMgr::FindID(static_cast<int>(id), static_cast<int>(kRagdollDescTypeId)));
  if (desc == nullptr) {
    OSReport("Character %s: its ragdoll 0x%08X is not loaded; the built-in ragdoll falls\n", mpDesc->name, id);
    return nullptr;
  }
  const char* why = "";
  if (!RagdollDesc_Check(desc, &why)) {
    OSReport("Character %s: its ragdoll 0x%08X is refused (%s); the built-in ragdoll falls\n", mpDesc->name, id, why);
    return nullptr;
  }
  return desc;
}

void Character::ActivateRagDoll(const Mtx_t* world, const V_t* velocity, int strong, int layer13) {
  if (mpRagDoll != nullptr || mpaPose[0] == nullptr || HavokPhysics::GetWorld() == nullptr) return;
  // Both are set so that the next Update sees no pending change of level.
  mvLod = mvRequestedLod = 0;
  // Level 0 may not have been posed lately, because another level was in use or the bones were
  // skipped; the bodies need its pose and matrices as they are now.
  EvaluateInto(0);
  mpRagDoll = new RagDoll(RagdollDescOf(), world, mpaPose[0], mpaBoneMtx[0], mpaInvBindMtx[0], strong, layer13);
  // The bodies start with the pose's motion: the tree a moment on.
  constexpr f32 kAhead = 0.04f;
  mpTransition->Update(kAhead);
  // The later pose goes into a copy, so level 0 keeps the pose the bodies were just built from.
  BoneArray* ahead = BoneArray_Clone(mpaPose[0]);
  mpTransition->SetDestBones(ahead, mpaTemp[0], 2, nullptr);
  mpTransition->CalcBones(nullptr, 0);
  const int bones = BoneArray_NumBones(ahead);
  Mtx_t* aheadMtx = new Mtx_t[static_cast<size_t>(bones > 0 ? bones : 1)];
  BoneArray_MakeMtx(ahead, mpDesc->offset, aheadMtx, nullptr);
  // The root must point back at level 0 before the copy is deleted, or it would keep a pointer to
  // freed memory.
  mpTransition->SetDestBones(mpaPose[0], mpaTemp[0], 2, nullptr);
  // Given the matrices of the later pose and the time between the two, a bone that moves 0.02 in
  // 0.04 seconds has a speed of 0.5 per second.
  mpRagDoll->SetBoneVels(world, velocity, aheadMtx, kAhead);
  delete[] aheadMtx;
  BoneArray_Delete(ahead);
}
int Character::GetNotesMaskAnim() const { return mpMasker->GetNotesB(); }

// Poses a level at the tree's present time without advancing it. The root stays aimed at that
// level afterwards, so the caller must bring mvLod into line.
void Character::EvaluateInto(int level) {
  if (mpaPose[level] == nullptr) return;
  mpTransition->SetDestBones(mpaPose[level], mpaTemp[level], 2, nullptr);
  mpTransition->CalcBones(nullptr, 0);
  BoneArray_MakeMtx(mpaPose[level], mpDesc->offset, mpaBoneMtx[level], mpaMarkerMtx[level]);
}
