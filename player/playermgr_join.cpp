// The second player: the join machine that brings player 2 in on the second
// controller, and the frame of two players, who share one camera.
//
// Join states: 0 waits for "btn_1" on pad 2, 1 places player 2 where the
// spawn box is free, 3 waits for its characters to load, 4 for the
// overlay's preload, 5 for the overlay's element lists to clear, 6 joined.
// Player 2 stays hidden until it has joined. The overlay's pause is off
// from the press to the end of the join: the pause menu would build again
// the HUD whose going state 5 waits for. A joined player 2 stays for the
// worlds that follow (the starting player count), where it joins again as
// the world starts, without a press.
#include <algorithm>
#include <cmath>

#include "character/character.h"
#include "character/locomotion.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "core/input.h"
#include "core/vecops.h"
#include "physics/havokphysics.h"
#include "player/basecamera.h"
#include "player/camerafixed.h"
#include "player/player.h"
#include "player/playerapart.h"
#include "player/playerhooks.h"
#include "player/playermath.h"
#include "player/playermgr.h"
#include "player/playermgrhooks.h"
#include "player/viewrules.h"
#include "render/core/nimbra.h"

namespace {

using namespace playermath;

constexpr u32 kPlayer2Create = Halvoran::Crc32("player2create").Value();
constexpr u32 kJoinButton = INPUT_BUTTON_A;  // "btn_1"
constexpr unsigned kSpawnFilter = 20;

constexpr f32 kLead = 0.1f;  // seconds a player's step is led on

// Whether the spawn test box from min to max meets something other than
// player 1. His own collision objects are left out of the overlap test: the
// broadphase box of his moving shape is grown past the shape (by the path
// of its casts and a slack), so it reached the spot beside him and a spot
// that only he seemed to block sent player 2 up into the air. He is judged
// by where he stands instead: his upright capsule, from his feet up.
bool SpawnBoxBlocked(PersonSim* p1, const V_t& min, const V_t& max) {
  const hkpShapePhantom* ownPhantom =
      p1->mpLocoMotion != nullptr ? p1->mpLocoMotion->GetPhantomShape() : nullptr;
  if (HavokPhysics::DoPhantomTest(&min, &max, kSpawnFilter, p1->GetRigidBody(), ownPhantom) != 0) return true;
  const f32 r = p1->mpDesc != nullptr ? p1->mpDesc->proxyradius.get() : p1->GetBallRadius();
  const f32 length = p1->mpDesc != nullptr ? p1->mpDesc->proxylength.get() : 0.0f;
  const f32 feet = p1->mMtx.m[3][1];
  if (feet >= max.y || feet + 2.0f * r + length <= min.y) return false;
  const f32 dx = p1->mMtx.m[3][0] - std::clamp(p1->mMtx.m[3][0], min.x, max.x);
  const f32 dz = p1->mMtx.m[3][2] - std::clamp(p1->mMtx.m[3][2], min.z, max.z);
  return dx * dx + dz * dz < r * r;
}

// Where a player will be a tenth of a second on, by the move he asks for.
V_t Led(const Player* p) {
  const V_t at = p->GetPosition() != nullptr ? *p->GetPosition() : V_t{0, 0, 0};
  return {at.x + kLead * p->mvLastVelocity.x, at.y + kLead * p->mvLastVelocity.y,
          at.z + kLead * p->mvLastVelocity.z};
}

// Where a player will be a tenth of a second on if his body goes on as it
// went since his last update ended (dt: the frame's time).
V_t LedByBody(const Player* p, const V_t& at, f32 dt) {
  if (dt <= 0.0f) return at;
  const f32 k = kLead / dt;
  const V_t& from = p->mvPositionAfterUpdate;
  return {at.x + k * (at.x - from.x), at.y + k * (at.y - from.y), at.z + k * (at.z - from.z)};
}

// The cosine between the camera's line to its target and its line to a
// point; a point at the eye, or a target there, counts as straight ahead.
f32 ViewCosine(const V_t& toTarget, const V_t& toPoint) {
  const f32 lengths = Length(toTarget) * Length(toPoint);
  return lengths > 0.0f ? Dot(toPoint, toTarget) / lengths : 1.0f;
}

// A player whose body is in a jump's flight or falling.
bool InTheAir(const Player* p) {
  return p->mpBody != nullptr && (p->mpBody->mnState == kPsAir || p->mpBody->mnState == kPsJump);
}

// An attack's lunge carries the body on by itself, whatever the stick asks,
// so the hold that stops a step leaves it going. Beyond the leash a lunge
// that would take a player farther from the other is not taken, as one that
// would run into a person in front is not.
void HoldLungeApart(Player* p, const V_t& other, f32 maxDistanceSq) {
  PersonSim* body = p->mpBody;
  if (body == nullptr || body->mnState != kPsAttack || vecops::LenSq(body->mvAttackLunge) == 0.0f) return;
  const V_t at = body->mvPos;
  const V_t lunged = Add(at, Scale(body->mvAttackLunge, kLead));
  if (HoldStepsApart(at, lunged, other, other, maxDistanceSq).first) body->mvAttackLunge = {};
}

// Both characters of a body that has them; a body without hair waits for
// its body character alone.
bool CharactersLoaded(PersonSim* body) {
  return body->mpCharacter != nullptr && body->mpCharacter->IsLoaded() != 0 &&
         (body->mpHairCharacter == nullptr || body->mpHairCharacter->IsLoaded() != 0);
}

bool TexturesResolved(PersonSim* body) {
  return body->mpCharacter != nullptr && body->mpCharacter->IsSavedTexResolved() != 0 &&
         (body->mpHairCharacter == nullptr || body->mpHairCharacter->IsSavedTexResolved() != 0);
}

}  // namespace

void PlayerMgr::UpdateTwoPlayers(Input* pad1, Input* pad2, float dt) {
  Player* p1 = mapPlayers[0];
  Player* p2 = mapPlayers[1];
  const V_t led1 = Led(p1);
  const V_t led2 = Led(p2);
  const V_t eye = SharedViewEye();
  const V_t toTarget = Sub(mvCameraTarget, eye);
  const V_t a1 = Sub(led1, eye);
  const V_t a2 = Sub(led2, eye);
  const f32 d1 = Length(a1);
  const f32 d2 = Length(a2);
  const f32 cos1 = ViewCosine(toTarget, a1);
  const f32 cos2 = ViewCosine(toTarget, a2);
  const f32 limit = std::cos(0.5f * std::min(Nimbra_CamFovX, Nimbra_CamFovY) * (kPi / 180.0f));
  const V_t at1 = p1->GetPosition() != nullptr ? *p1->GetPosition() : led1;
  const V_t at2 = p2->GetPosition() != nullptr ? *p2->GetPosition() : led2;
  // A player about to leave the view is held back while the two drift apart.
  if ((cos1 < limit || cos2 < limit) && Length(Sub(led1, led2)) > Length(Sub(at1, at2))) {
    if (cos1 < limit) p1->mbStopRequest = 1;
    if (cos2 < limit) p2->mbStopRequest = 1;
  }
  // Beyond the farthest the two may be apart, only a step that takes them
  // farther apart is held back: one back toward the other always goes. Each
  // step is judged by the move asked for and by the move the body makes.
  const ApartHolds apart =
      HoldPlayersApart({at1, led1, LedByBody(p1, at1, dt)}, {at2, led2, LedByBody(p2, at2, dt)}, mpDesc->maxdissq);
  if (apart.first) p1->mbStopRequest = 1;
  if (apart.second) p2->mbStopRequest = 1;
  p1->Update(pad1, dt);
  p2->Update(pad2, dt);
  HoldLungeApart(p1, at2, mpDesc->maxdissq);
  HoldLungeApart(p2, at1, mpDesc->maxdissq);
  mvCameraTarget = GlideToward(mvCameraTarget, SharedTarget(eye, d1, d2));
}

// The shared point leaves the point between them for player 1 (and comes
// back) as a solid comes between them or he nears the picture's edge: taken
// in one frame, that is a jump of half their distance, which the view takes
// for a player put somewhere new and cuts to; walking round a tree, a cut
// each way within a second. The point glides there instead, a metre a
// frame at most (far more than any player runs), while the view keeps
// player 1 in its picture; a beam still puts it at once (PlayerBeamed).
V_t PlayerMgr::GlideToward(const V_t& from, const V_t& to) {
  const V_t step = Sub(to, from);
  const f32 length = Length(step);
  if (!(length > kSharedPointGlide)) return to;
  return Add(from, Scale(step, kSharedPointGlide / length));
}

// Between the two, the nearer one to the eye weighing more, while they are
// within the leash's distance with nothing solid between them and player 1
// stays in the view aimed at that point; else on player 1. A point between
// two players with a rock or a house between them lies inside it, and the
// view's lines from there see neither; two players beyond the leash's
// distance are too far apart for one picture: a mean point there shows the
// empty ground between them. Walking, the two are held inside the view (a
// player about to leave it is stopped while they drift apart), but a beam
// or a fall can leave them far apart across it (one on a rock's top, the
// other on the ground beside it): a view aimed between them there shows
// neither.
V_t PlayerMgr::SharedTarget(const V_t& eye) {
  const Player* p1 = mapPlayers[0];
  const Player* p2 = mapPlayers[1];
  if (p1 == nullptr || p1->GetPosition() == nullptr || p2 == nullptr || p2->GetPosition() == nullptr) {
    return SharedTarget(eye, 1.0f, 0.0f);
  }
  return SharedTarget(eye, Length(Sub(*p1->GetPosition(), eye)), Length(Sub(*p2->GetPosition(), eye)));
}

// d1, d2: how far each player (where his step led) is from the eye.
V_t PlayerMgr::SharedTarget(const V_t& eye, f32 d1, f32 d2) {
  const Player* p1 = mapPlayers[0];
  const Player* p2 = mapPlayers[1];
  if (p1 == nullptr || p1->GetPosition() == nullptr) return mvCameraTarget;
  const V_t n1 = *p1->GetPosition();
  if (p2 == nullptr || p2->GetPosition() == nullptr) return n1;
  const V_t n2 = *p2->GetPosition();
  const f32 leash = mpDesc != nullptr ? std::sqrt(mpDesc->maxdissq) : 0.0f;
  // Whether a solid stands between them is judged with both on the ground
  // and kept through a jump: a player jumping onto a low wall with the
  // other beyond it rises over it for a moment, and the point, let go
  // between them there and taken back as he lands, would cut the view
  // twice.
  if (!InTheAir(p1) && !InTheAir(p2)) mbSharedSolidBetween = viewrules::SolidBetween(n1, n2);
  if (Length(Sub(n1, n2)) > leash || mbSharedSolidBetween) return n1;
  const f32 sum = d1 + d2;
  if (!(sum > 0.0f)) return n1;
  const V_t between{(n1.x * d2 + n2.x * d1) / sum, (n1.y * d2 + n2.y * d1) / sum, (n1.z * d2 + n2.z * d1) / sum};
  // The view keeps its eye out of the solids round the chest and head of
  // the point it follows, as round a player's: a point whose chest-to-head
  // line runs through a solid (either side of the shooting stand's hanging
  // target, the point between them under it, its head in it) has no line
  // with room, and the eye comes in to the point between the players, a
  // metre from each. The view follows player 1 there (it still holds both
  // in its picture where the rules want both: see UpdateActiveCamera).
  const V_t chestBetween{between.x, between.y + BaseCamera::kChestHeight, between.z};
  const V_t headBetween{between.x, between.y + BaseCamera::kHeadHeight, between.z};
  if (HavokPhysics::FixedBodyOnSegment(&chestBetween, &headBetween, BaseCamera::kSightFilter)) {
    mbSharedOnPlayer1 = true;
    return n1;
  }
  // Two players the view's rules want in one picture (near each other,
  // nothing solid between) are followed between them whatever the picture
  // aimed there holds: on player 1 alone player 2 would be left out, and
  // the view's turn keeps both in its picture (CameraFixed::SetMustShowToo).
  if (viewrules::BothCanBeShown(n1, n2)) {
    mbSharedOnPlayer1 = false;
    return between;
  }
  // The follow view keeps its bearing as the point it follows moves: aimed
  // between them, it would stand where it stands moved as far as the point
  // moves from the one it follows now, looking the way it looks (its eye
  // as its update left it this frame: the renderer's is the last frame's,
  // before a cut; eye stands in for it while it has none). From there
  // player 1's chest must lie in the view (a point far ahead of him would
  // put him under the eye, below the picture; a point far beside him, his
  // chest beside it).
  const V_t moved = Sub(between, mvCameraTarget);
  const CamGame* view = mpActiveCamera != nullptr ? mpActiveCamera->GetCamera() : nullptr;
  const V_t from = view != nullptr ? view->cam.eye : eye;
  const V_t along = view != nullptr ? Sub(view->cam.look, view->cam.eye) : Sub(mvCameraTarget, eye);
  const V_t seenFrom = Add(from, moved);
  const f32 halfAngle = 0.5f * std::min(Nimbra_CamFovX, Nimbra_CamFovY) * (kPi / 180.0f);
  // Once on player 1, the view goes back between them only where his chest
  // would lie well inside the picture: judged at its very edge both ways,
  // the point would flip between the two as he walks along the edge, and
  // each flip moves the view a step as a cut.
  const f32 limit = std::cos(mbSharedOnPlayer1 ? kSharedBackShare * halfAngle : halfAngle);
  const V_t chest1{n1.x, n1.y + BaseCamera::kChestHeight, n1.z};
  // (With no picture drawn yet, its field of view unknown, nothing is judged.)
  mbSharedOnPlayer1 = halfAngle > 0.0f && ViewCosine(along, Sub(chest1, seenFrom)) < limit;
  return mbSharedOnPlayer1 ? n1 : between;
}

void PlayerMgr::UpdateJoin(Input* pad2) {
  if (mbJoinAtStart != 0 && mbPlayer2 != 0 && mnJoinState == 0) {
    HoldPauseForJoin();
    mnJoinState = 1;
  }
  switch (mnJoinState) {
    case 0:
      if (pad2 != nullptr && (pad2->pressed & kJoinButton) != 0u && !Player_CutscenePlaying() &&
          PlayerMgr_OverlayReadyForJoin()) {
        HoldPauseForJoin();
        mnJoinState = 1;
      }
      break;
    case 1:
      PlaceSecondPlayer();
      break;
    case 3:
      if (Player* p2 = mapPlayers[1]; p2 != nullptr && p2->mpBody != nullptr) {
        p2->mpBody->SetDontRender(1);
        if (CharactersLoaded(p2->mpBody)) {
          PlayerMgr_MissionPlayerCreate(kPlayer2Create, 2);
          mnJoinState = 4;
        } else if (TexturesResolved(p2->mpBody)) {
          p2->mpBody->mpCharacter->SetUp();
          if (p2->mpBody->mpHairCharacter != nullptr) p2->mpBody->mpHairCharacter->SetUp();
        }
      }
      break;
    case 4:
      if (PlayerMgr_OverlayPreloadFinished()) {
        PlayerMgr_MissionPlayerCreate(kPlayer2Create, 3);
        for (Player* p : mapPlayers) {
          if (p != nullptr && p->mpBody != nullptr) p->mpBody->SetShadowType(1);
        }
        mnJoinState = 5;
      }
      break;
    case 5:
      if (PlayerMgr_OverlayElementsCleared()) {
        mnJoinState = kJoined;
        // The follow view is placed afresh in its next update, as after a
        // beam, from where both now stand and with both in its picture where
        // both can be shown: gliding on from a view of player 1 alone, it
        // would leave player 2 (come in beside him, or over a blocked spot)
        // out of the picture, or above it, for a while.
        if (mpActiveCamera != nullptr && mpActiveCamera == mpFixedCamera) mbPlaceViewAfterBeam = 1;
      }
      break;
    case kJoined:
      if (Player* p2 = mapPlayers[1]; p2 != nullptr && p2->mpBody != nullptr) {
        p2->mpBody->SetAlpha(1.0f);
        p2->mpBody->SetDontRender(0);
      }
      mbJoinAtStart = 0;
      mbPlayer2 = 1;
      mvStartingPlayerCount = 2;
      GiveBackJoinPause();
      break;
    default:
      break;
  }
}

void PlayerMgr::PlaceSecondPlayer() {
  Player* p1 = mapPlayers[0];
  if (p1 == nullptr || p1->mpBody == nullptr || mapPlayers[1] != nullptr) return;
  const f32 r = p1->mpBody->GetBallRadius();
  const V_t min{mvSpawnPos.x - r, mvSpawnPos.y + 0.1f, mvSpawnPos.z - r};
  const V_t max{mvSpawnPos.x + r, mvSpawnPos.y + 2.0f, mvSpawnPos.z + r};
  if (SpawnBoxBlocked(p1->mpBody, min, max)) {
    // Blocked: near the recorded position the spot is lifted, else the two
    // remembered spots change places; the next frame tries again.
    const f32 d = mpDesc->createplayerdis;
    // Where both spots stay blocked (player 1 standing in the one, the
    // beam's end or a wall in the other) changing places would go on for
    // ever, player 2 never coming and 1 never pausing: after a few tries the
    // spot is lifted until it has room, and he comes in from above it.
    if (++mnSpawnTries > kSpawnTriesInPlace) {
      mvSpawnPos.y += d + 0.01f;
      return;
    }
    if (std::fabs(mvSpawnPos.x - mvRecordedPos.x) < d && std::fabs(mvSpawnPos.y - mvRecordedPos.y) < d &&
        std::fabs(mvSpawnPos.z - mvRecordedPos.z) < d) {
      mvSpawnPos.y += d + 0.01f;
    } else {
      std::swap(mvSpawnPos, mvRecordedPos);
    }
    return;
  }
  Mtx_t m = p1->mpBody->mMtx;
  m.m[3][0] = mvSpawnPos.x;
  m.m[3][1] = mvSpawnPos.y;
  m.m[3][2] = mvSpawnPos.z;
  // Without a mission's descriptor player 2 is, like player 1, "player".
  const int desc = mnPlayerDescId != 0u ? static_cast<int>(mnPlayerDescId) : static_cast<int>(Player::kNameId);
  auto* p2 = new Player(m, desc, 2, mbInGame != 0 ? 0 : 1, 0);
  if (p2 == nullptr) return;
  mapPlayers[1] = p2;
  ++mnPlayerCount;
  if (p2->mpBody != nullptr) p2->mpBody->SetDontRender(1);
  PlayerMgr_MissionPlayerCreate(kPlayer2Create, 1);
  mnJoinState = 3;
}

void PlayerMgr::HoldPauseForJoin() {
  mnSpawnTries = 0;
  if (mbJoinHoldsPause != 0) return;
  PlayerMgr_SetOverlayPauseEnabled(0);
  mbJoinHoldsPause = 1;
}

void PlayerMgr::GiveBackJoinPause() {
  if (mbJoinHoldsPause == 0) return;
  mbJoinHoldsPause = 0;
  PlayerMgr_SetOverlayPauseEnabled(1);
}

void PlayerMgr::StartExpectedJoin() {
  PlayerMgr* mgr = mpPlayerMgr;
  if (mgr == nullptr || mgr->mbPlayer2 == 0 || mgr->mapPlayers[1] != nullptr || mgr->mnJoinState != 0) return;
  mgr->mbJoinAtStart = 1;
}

void PlayerMgr::ForgetSecondPlayer() {
  mnJoinState = 0;
  mbPlayer2 = 0;
  mbJoinAtStart = 0;
  GiveBackJoinPause();
}
