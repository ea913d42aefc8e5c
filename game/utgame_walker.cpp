// STANDIN for the player and the persons placing characters in the world: see
// utgame_walker.h.
#include "game/utgame_walker.h"

#include <cmath>

#include "character/animtable.h"
#include "character/character.h"
#include "character/characterdesc.h"
#include "core/crc32.h"
#include "core/db.h"
#include "core/descmgr.h"
#include "host/dvd.h"
#include "host/os.h"
#include "render/gl/gl.h"
#include "render/lightmgr.h"
#include "render/lightstate.h"
#include "render/rendermgr.h"

namespace {

// The moves of the schedule's paces, as the walker's animation table names them.
constexpr const char* kPaceMoves[UTGameWalker::kNumPaces] = {"idle", "walkfwd", "runfwd"};
// A person's size, for the lights that reach it.
constexpr f32 kLightRadius = 1.0f;
constexpr u32 kDrawnFlag = 1;

int MoveOf(UTGameWalker::Pace pace) {
  return AnimTable::ParseMoveFromCrc32(static_cast<int>(Halvoran::Crc32(kPaceMoves[pace]).Value()));
}

bool OnDisc(const char* path) { return DVDConvertPathToEntrynum(path) >= 0; }

}  // namespace

int UTGameWalker::QueueFiles(int group) {
  if (!OnDisc(kDatasetFile) || !OnDisc(kDescriptorFile)) return 0;
  DB_QFile(group, kDataset, nullptr, nullptr);
  DB_QFile(group, kDescriptorFile, nullptr, nullptr);
  return 1;
}

UTGameWalker* UTGameWalker::Create(const V_t& start, const V_t& eye) {
  if (!OnDisc(kDatasetFile) || !OnDisc(kDescriptorFile)) return nullptr;
  const auto* desc = static_cast<const CharacterDesc*>(
      DescMgr::FindName(kCharacterName, static_cast<int>(kCharacterDescTypeId)));
  if (desc == nullptr) {
    OSReport("UTGame: %s holds no character \"%s\"; the title world has no walker\n", kDescriptorFile,
             kCharacterName);
    return nullptr;
  }
  Character* character = Character::Create(desc, static_cast<int>(desc->defaultAnimTable.get()), nullptr, nullptr, 0);
  if (character == nullptr) return nullptr;  // reported
  character->Loaded();

  // The loop's middle lies between the start and the camera, and the walker
  // stands on the loop facing the camera: at angle a it stands at
  // middle + r (cos a, 0, sin a) and faces (-sin a, 0, cos a).
  f32 dx = eye.x - start.x;
  f32 dz = eye.z - start.z;
  const f32 length = std::sqrt(dx * dx + dz * dz);
  if (length > 0.001f) {
    dx /= length;
    dz /= length;
  } else {
    dx = 0.0f;
    dz = 1.0f;
  }
  const V_t centre = {start.x + dx * kLoopTowardsCamera, start.y, start.z + dz * kLoopTowardsCamera};
  const f32 angle = std::atan2(-dx, dz);
  auto* walker = new UTGameWalker(character, centre, start.y, angle);
  if (walker == nullptr) {
    OSReport("UTGame: no memory for the walker\n");
    delete character;
  }
  return walker;
}

UTGameWalker::UTGameWalker(Character* character, const V_t& centre, f32 ground, f32 angle)
    : mpCharacter(character), mvCentre(centre), mfGround(ground), mfAngle(angle) {
  Place();
  const V_t feet = {mMtx.m[3][0], mMtx.m[3][1], mMtx.m[3][2]};
  mpLightState = LightMgr::NewLightState(1, &feet, kLightRadius, nullptr);
}

UTGameWalker::~UTGameWalker() {
  LightMgr::DeleteLightState(mpLightState);
  delete mpCharacter;
}

f32 UTGameWalker::PaceSpeed(Pace pace) const {
  if (pace == kIdle) return 0.0f;
  const AnimTable* table = mpCharacter->GetAnimTable();
  AnimTable::AnimData data{};
  if (table == nullptr || !table->GetAnimData(&data, MoveOf(pace), 0, 0)) return 0.0f;
  return data.velocity;
}

void UTGameWalker::RequestPace() {
  if (mnRequestedPace == mnPace) return;
  // A refused request (a full ring) is asked again next frame.
  if (mpCharacter->PlayAnim(MoveOf(mnPace), 0, 0.0f, nullptr, nullptr, nullptr, nullptr) != 0) {
    mnRequestedPace = mnPace;
  }
}

void UTGameWalker::Place() {
  const f32 c = std::cos(mfAngle);
  const f32 s = std::sin(mfAngle);
  const V_t rows[4] = {{c, 0.0f, s}, {0.0f, 1.0f, 0.0f}, {-s, 0.0f, c},
                       {mvCentre.x + kLoopRadius * c, mfGround, mvCentre.z + kLoopRadius * s}};
  for (int r = 0; r < 4; ++r) {
    mMtx.m[r][0] = rows[r].x;
    mMtx.m[r][1] = rows[r].y;
    mMtx.m[r][2] = rows[r].z;
    mMtx.m[r][3] = r == 3 ? 1.0f : 0.0f;
  }
}

void UTGameWalker::Update(f32 dt) {
  if (dt > 0.0f) {
    mfPaceTime += dt;
    while (mfPaceTime >= kPaceSeconds[mnPace]) {
      mfPaceTime -= kPaceSeconds[mnPace];
      mnPace = static_cast<Pace>((mnPace + 1) % kNumPaces);
    }
  }
  RequestPace();
  // The speed eases to the pace's, so the walker neither jumps off nor stops dead.
  const f32 target = PaceSpeed(mnPace);
  const f32 step = kAcceleration * (dt > 0.0f ? dt : 0.0f);
  mfSpeed = mfSpeed < target ? std::fmin(mfSpeed + step, target) : std::fmax(mfSpeed - step, target);
  // On round the loop by the distance covered.
  mfAngle += mfSpeed * dt / kLoopRadius;
  if (mfAngle > 6.2831853f) mfAngle -= 6.2831853f;
  Place();
  if (mpLightState != nullptr) mpLightState->Update(&mMtx, dt);
  mpCharacter->Update(&mMtx, dt, mfSpeed, 0);
}

void UTGameWalker::Render() {
  const V_t feet = {mMtx.m[3][0], mMtx.m[3][1], mMtx.m[3][2]};
  RenderObj_AddCB(RENDERBIN_PERSONS, kDrawnFlag, RenderCB, this, &feet);
}

void UTGameWalker::RenderCB(void* arg) {
  auto* walker = static_cast<UTGameWalker*>(arg);
  if (walker->mpLightState != nullptr) walker->mpLightState->EnableLightsForRendering();
  walker->mpCharacter->Render(&walker->mMtx);
  if (walker->mpLightState != nullptr) glDisable(GL_LIGHTING);
}
