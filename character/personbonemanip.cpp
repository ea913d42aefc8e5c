// A person's head (or another bone its descriptor names) turns toward points
// of interest near it: each frame the update keeps the list of points in
// range with their readiness, chooses the target within the bone's angle
// limits, and installs the turning callback on the body's bone manipulator,
// which turns the bone a little toward the target each time it poses.
#include <cmath>

#include "character/bonearray.h"
#include "character/character.h"
#include "character/personmath.h"
#include "character/personsim.h"
#include "character/personsimdesc.h"
#include "character/skelbone.h"

using namespace personmath;

namespace {

// While this is null, UpdateManipulatedBones collects no points, so the interest lists empty and
// no target is chosen.
PersonPoiReader sPoiReader = nullptr;

constexpr u32 kAxisX = 0x8CDC1683u;  // name ids of "x", "y", "z"
constexpr u32 kAxisY = 0xFBDB2615u;
constexpr f32 kLimitMargin = 0.05235988f;  // 3 degrees
// A cosine: the bone counts as back at rest once it is within about 2.6 degrees of its animated
// direction.
constexpr f32 kBackAtRest = 0.999f;

// The row of the bone's forward axis; any axis other than "x" and "y" is "z".
int AxisRow(u32 axis) {
  if (axis == kAxisX) return 0;
  if (axis == kAxisY) return 1;
  return 2;
}

// A bone's rest placement in its parent's space.
Mtx_t RestPlacementOf(const SkelBone* bone) {
  Mtx_t m;
  const Q_t q = bone->rot.get();
  const V_t v = bone->pos.get();
  Mtx_QV(&m, &q, &v);
  return m;
}

V_t PointBy(const V_t& v, const Mtx_t& m) {
  V_t out;
  Mtx_MulV(&m, &v, &out);
  return out;
}

// For directions: only the three axes of the matrix act, not its translation. PointBy is the one
// for positions.
V_t TurnBy(const V_t& v, const Mtx_t& m) {
  V_t out;
  Mtx_MulV3(&m, &v, &out);
  return out;
}

// The rotation of m alone (rows made unit, no translation).
Mtx_t RotationOf(const Mtx_t& m) {
  Mtx_t r{};
  for (int i = 0; i < 3; ++i) SetRow(&r, i, Unit(Row(m, i)), 0.0f);
  r.m[3][3] = 1.0f;
  return r;
}

Mtx_t FromQ(const Q_t& q) {
  Mtx_t m;
  Mtx_Q(&m, &q);
  return m;
}

// Whether the interest lists let this manipulator look at points of the type.
bool Qualifies(const PersonSimDesc& desc, const PersonBoneManipulatorDesc& manip, u32 type) {
  // The count comes from the descriptor and is capped, so the loop cannot run past the
  // interestLists array.
  const u32 n = desc.numInterestLists < static_cast<u32>(kPersonMaxInterestLists) ? desc.numInterestLists.get()
                                                                                   : kPersonMaxInterestLists;
  for (u32 i = 0; i < n; ++i) {
    if (desc.interestLists[i].name == manip.interest_list_name && desc.interestLists[i].interest_type == type) {
      return true;
    }
  }
  return false;
}

}  // namespace

void PersonSim_SetPoiReader(PersonPoiReader reader) { sPoiReader = reader; }

// Expresses dir along the three axes of m and measures two angles away from the forward axis, one
// toward each of the other two. Only the ratios count, so dir need not be unit length. With axis 0
// and components (1, 1, 0), h is 45 degrees and v is 0; a point straight behind gives 180 degrees
// and fails any smaller limit. The limits are in radians and inclusive.
int PersonSim::IsBoneManipValid(const Mtx_t* m, int axis, const V_t* dir, float maxH, float maxV) {
  const f32 d0 = Dot(*dir, Row(*m, 0)), d1 = Dot(*dir, Row(*m, 1)), d2 = Dot(*dir, Row(*m, 2));
  f32 h = 0.0f, v = 0.0f;
  switch (axis) {
    case 0:
      h = std::atan2(d1, d0);
      v = std::atan2(d2, d0);
      break;
    case 1:
      h = std::atan2(d2, d1);
      v = std::atan2(d0, d1);
      break;
    case 2:
      h = std::atan2(d0, d2);
      v = std::atan2(d1, d2);
      break;
    default:
      break;
  }
  return std::fabs(h) <= maxH && std::fabs(v) <= maxV ? 1 : 0;
}

// Looks each bone up by type in the pose of level 0 and keeps its index, its parent's index and a
// bind matrix. The indices hold for this body only. A descriptor entry that matches nothing keeps
// bone -1, which ManipulatedBoneInBody rejects later.
void PersonSim::FindManipulatedBones() {
  if (mpDesc == nullptr) return;
  const int numManips = mpDesc->numBoneManipulators < static_cast<u32>(kMaxBoneManips)
                            ? static_cast<int>(mpDesc->numBoneManipulators.get())
                            : kMaxBoneManips;
  const BoneArray* bones = mpCharacter != nullptr && mpCharacter->HasLevel(0) ? mpCharacter->GetPose(0) : nullptr;
  for (int m = 0; m < numManips; ++m) {
    BoneManip& manip = maBoneManip[m];
    manip.bone = manip.parentBone = -1;
    manip.state = 0;
    manip.bindMtx = Mtx_t{};
    for (int i = 0; i < 4; ++i) manip.bindMtx.m[i][i] = 1.0f;
    // One byte longer than the descriptor's field and zero-filled, so the name ends in a zero even
    // when the field is full.
    char name[sizeof mpDesc->boneManipulators[m].bonename + 1] = {};
    for (size_t i = 0; i + 1 < sizeof name; ++i) name[i] = mpDesc->boneManipulators[m].bonename[i];
    const int type = SkelBone_StringToType(name);
    for (int i = 0; bones != nullptr && type >= 0 && i < BoneArray_NumBones(bones); ++i) {
      const SkelBone* bone = BoneArray_Bone(bones, i);
      if (bone->type != type) continue;
      manip.bone = i;
      // The bind matrix in the parent's space, from the rest pose.
      if (bone->parent != SKELBONE_ROOT && bone->parent < BoneArray_NumBones(bones)) {
        manip.parentBone = bone->parent;
        Mtx_t parentInv;
        const Mtx_t parentRest = RestPlacementOf(BoneArray_Bone(bones, bone->parent));
        Mtx_Inverse(&parentInv, &parentRest);
        manip.bindMtx = Mul(RestPlacementOf(bone), parentInv);
      } else {
        manip.bindMtx = RestPlacementOf(bone);
      }
      // The first bone of the type wins.
      break;
    }
  }
  // The callbacks belonged to the model the indices were found in.
  mnFlags &= ~kPsfBoneManipInstalled;
}

// Checks the stored indices against the body as it is now, since they are used to index its pose.
// Bone 0 is refused along with the -1 of a bone not found; a parent of -1 passes, as a bone may
// have none.
bool PersonSim::ManipulatedBoneInBody(int m) const {
  const BoneArray* bones = mpCharacter != nullptr && mpCharacter->HasLevel(0) ? mpCharacter->GetPose(0) : nullptr;
  const BoneManip& manip = maBoneManip[m];
  return bones != nullptr && manip.bone > 0 && manip.bone < BoneArray_NumBones(bones) &&
         manip.parentBone < BoneArray_NumBones(bones);
}

void PersonSim::UpdateManipulatedBones(float dt) {
  const int numManips = mpDesc->numBoneManipulators < static_cast<u32>(kMaxBoneManips)
                            ? static_cast<int>(mpDesc->numBoneManipulators.get())
                            : kMaxBoneManips;
  if (mpCharacter == nullptr || numManips == 0) return;
  // A bone the body does not have is never handed to the blend tree.
  auto install = [this](int m, bool on) {
    if (!ManipulatedBoneInBody(m)) return;
    // Taking the callback off clears the user pointer too, so the body keeps no pointer to this
    // person for that bone.
    mpCharacter->SetBoneManipulatorCB(static_cast<unsigned>(maBoneManip[m].bone), on ? ManipulateBone : nullptr,
                                      on ? this : nullptr);
  };

  // 1. Paused away from the finest level and while culled.
  if (mpCharacter->GetLod() != 0 || (mnFlags & kPsfCulled) != 0) {
    // The flag makes the removal happen once, not on each paused frame. Targets, timers and
    // manip.state stay as they are and go on from there when the person is back.
    if ((mnFlags & kPsfBoneManipInstalled) != 0) {
      mnFlags &= ~kPsfBoneManipInstalled;
      for (int i = 0; i < numManips; ++i) install(i, false);
    }
    return;
  }
  // 2. Back again.
  if ((mnFlags & kPsfBoneManipInstalled) == 0) {
    // Installs for each manipulator, even one with nothing to look at; step 4 takes the callback
    // off again where the bone is at rest.
    for (int i = 0; i < numManips; ++i) install(i, true);
    mnFlags |= kPsfBoneManipInstalled;
  }

  // The points in range as the reader sees them.
  PersonPoi points[kMaxPoi] = {};
  int numPoints = 0;
  for (int i = 0; i < mnPoi && i < kMaxPoi; ++i) {
    PersonPoi poi{};
    // mapPoi and mnPoi are filled by the listener made in Create. A point the reader refuses, or
    // one without a component, is dropped, because the component is the key by which the lists
    // recognise a point.
    if (sPoiReader != nullptr && mapPoi[i] != nullptr && sPoiReader(mapPoi[i], &poi) && poi.component != nullptr) {
      points[numPoints++] = poi;
    }
  }

  const Mtx_t* pose = mpCharacter->GetBoneMtx(0);
  for (int mi = 0; mi < numManips; ++mi) {
    BoneManip& manip = maBoneManip[mi];
    const PersonBoneManipulatorDesc& md = mpDesc->boneManipulators[mi];
    Interest* list = maInterest[mi];
    s32& count = mnInterest[mi];

    // 3. The interest list.
    for (int p = 0; p < numPoints; ++p) {
      bool known = false;
      for (int e = 0; e < count; ++e) known |= list[e].poi == points[p].component;
      // A new point is ready at once. When the list is full the point is left out and tried again
      // next frame.
      if (!known && count < kMaxInterests) list[count++] = {points[p].component, 1, 0.0f};
    }
    for (int e = 0; e < count;) {
      bool inRange = false;
      for (int p = 0; p < numPoints; ++p) inRange |= points[p].component == list[e].poi;
      if (inRange) {
        ++e;
        continue;
      }
      // mpInterestTarget points into this array, so removing an entry must clear it or move it
      // along; otherwise it would name a different point after the shift. A point that leaves
      // range loses its history, and coming back it starts as ready again.
      if (mpInterestTarget[mi] == &list[e]) {
        mpInterestTarget[mi] = nullptr;
      } else if (mpInterestTarget[mi] > &list[e]) {
        --mpInterestTarget[mi];  // it moves down with the others
      }
      for (int k = e; k + 1 < count; ++k) list[k] = list[k + 1];
      --count;
    }
    auto paramsOf = [&](const Component* c) -> const PersonPoi* {
      for (int p = 0; p < numPoints; ++p) {
        if (points[p].component == c) return &points[p];
      }
      return nullptr;
    };
    for (int e = 0; e < count; ++e) {
      if (list[e].ready != 0) continue;
      const PersonPoi* poi = paramsOf(list[e].poi);
      // A negative againtime keeps the entry unready for as long as it stays in the list.
      if (poi == nullptr || poi->againtime < 0.0f) continue;  // never again
      list[e].timer -= dt;
      if (list[e].timer <= 0.0f) list[e].ready = 1;
    }
    // One timer serves two phases: looktime while the entry is the target, then againtime until it
    // is ready again. With a looktime of 2 and an againtime of 5, the person looks for 2, ignores
    // the point for 5, and may then choose it anew. The waiting loop runs before this step, so the
    // wait starts counting on the next frame.
    if (Interest* target = mpInterestTarget[mi]) {
      target->timer -= dt;
      if (target->timer <= 0.0f) {
        const PersonPoi* poi = paramsOf(target->poi);
        target->ready = 0;
        target->timer = poi != nullptr ? poi->againtime : 0.0f;
        mpInterestTarget[mi] = nullptr;
      }
    }

    // 4. The target.
    if (!ManipulatedBoneInBody(mi) || pose == nullptr) continue;
    const int axis = AxisRow(md.forward_axis);
    const Mtx_t& bone = pose[manip.bone];
    const Mtx_t parentPose = manip.parentBone >= 0 ? pose[manip.parentBone] : Mtx_t{};
    const V_t head = PointBy(Row(bone, 3), mRenderMtx);
    const V_t forward = Unit(TurnBy(Row(bone, axis), mRenderMtx));
    const Mtx_t parentWorld = Mul(parentPose, mRenderMtx);
    // The direction the bone would face without the manipulator. If no unmodified matrix is
    // available it equals the current direction, and the bone counts as already at rest.
    V_t rest = forward;
    if (const M_t* unmodified = mpCharacter->GetUnModifiedBoneMtx(manip.bone)) {
      const V_t row{unmodified->m[axis][0], unmodified->m[axis][1], unmodified->m[axis][2]};
      rest = Unit(TurnBy(row, parentWorld));
    }
    const Mtx_t restWorld = Mul(Mul(manip.bindMtx, parentPose), mRenderMtx);

    // Candidates: higher priority first, then the nearer.
    struct Candidate {
      Interest* entry;
      const PersonPoi* poi;
      V_t offset;
      f32 distSq;
    };
    Candidate candidates[kMaxInterests];
    int numCandidates = 0;
    for (int e = 0; e < count; ++e) {
      const PersonPoi* poi = paramsOf(list[e].poi);
      if (poi == nullptr || list[e].ready == 0 || !Qualifies(*mpDesc, md, poi->type)) continue;
      const V_t o = Sub(Row(poi->world, 3), head);
      const f32 distSq = LenSq(o);
      // Reach is measured from the bone, not from the person's position, and compared squared to
      // avoid a root.
      if (distSq > poi->reach * poi->reach) continue;
      // Insertion into a sorted array. Given entries of priority 5 at distSq 4 and priority 2 at
      // distSq 1, a new one of priority 5 at distSq 9 goes between them. Full ties keep list
      // order.
      int at = numCandidates;
      for (int k = 0; k < numCandidates; ++k) {
        const Candidate& c = candidates[k];
        if (c.poi->priority < poi->priority || (c.poi->priority == poi->priority && c.distSq > distSq)) {
          at = k;
          break;
        }
      }
      for (int k = numCandidates; k > at; --k) candidates[k] = candidates[k - 1];
      candidates[at] = {&list[e], poi, o, distSq};
      ++numCandidates;
    }

    bool taken = false;
    if ((mnFlags & kPsfHeadTurning) != 0) {
      for (int k = 0; k < numCandidates && !taken; ++k) {
        const Candidate& c = candidates[k];
        // Keeps the bone from flickering at the edge of its range: with a limit of 60 degrees a
        // new target must lie within 57, while the current one is held up to 63.
        const f32 margin = c.entry == mpInterestTarget[mi] ? kLimitMargin : -kLimitMargin;
        if (IsBoneManipValid(&restWorld, axis, &c.offset, md.max_horiz_angle + margin, md.max_vert_angle + margin) ==
            0) {
          continue;
        }
        // The look time starts only when the target changes; restarting it each frame would keep
        // it from ever running out.
        if (c.entry != mpInterestTarget[mi]) c.entry->timer = c.poi->looktime;
        mpInterestTarget[mi] = c.entry;
        // The look-at point is the point's own offset carried into the world, whereas range and
        // angles were tested against its origin.
        mvInterestLookAt[mi] = PointBy(c.poi->offset, c.poi->world);
        if (manip.state == 0) {
          manip.state = 1;
          install(mi, true);
        }
        taken = true;
      }
    }
    if (!taken) {
      mpInterestTarget[mi] = nullptr;
      if (manip.state == 0) {
        // Undoes the blanket install of step 2 for a bone that has not been turned.
        install(mi, false);
      } else if (Dot(forward, rest) > kBackAtRest) {
        manip.state = 0;
        install(mi, false);
      }
    }
  }
}

// Works on orientations in world space: it takes the current one, moves it part of the way to the
// target and writes the result back relative to the parent into out, replacing the animated
// rotation. With no target, the animated orientation itself is the goal, which eases the bone back
// instead of letting it snap.
void PersonSim::ManipulateBone(int bone, void* user, const Q_t* parentRot, const Q_t* curRot, SkelBone* out) {
  auto* p = static_cast<PersonSim*>(user);
  const BoneManip& manip = p->maBoneManip[0];
  if (bone != manip.bone || !p->ManipulatedBoneInBody(0)) return;
  const PersonBoneManipulatorDesc& md = p->mpDesc->boneManipulators[0];
  const int axis = AxisRow(md.forward_axis);
  const Mtx_t render = RotationOf(p->mRenderMtx);
  const Mtx_t parent = Mul(FromQ(*parentRot), render);
  const Mtx_t current = Mul(FromQ(*curRot), render);

  Mtx_t target{};
  target.m[3][3] = 1.0f;
  if (p->mpInterestTarget[0] != nullptr) {
    const Mtx_t* pose = p->mpCharacter != nullptr ? p->mpCharacter->GetBoneMtx(0) : nullptr;
    const V_t local = pose != nullptr ? Row(pose[manip.bone], 3) : V_t{};
    const V_t head = PointBy(local, p->mRenderMtx);
    const V_t d = Unit(Sub(p->mvInterestLookAt[0], head));
    const V_t s = Unit(Cross(V_t{0, 1, 0}, d));
    const V_t u = Unit(Cross(d, s));
    // The row of the forward axis gets d, and the other two follow in cyclic order, which keeps
    // the basis right-handed for each choice of axis. With axis 0 and d = (0, 0, 1), s is (1, 0,
    // 0) and u is (0, 1, 0).
    const V_t rows[3][3] = {{d, s, u}, {u, d, s}, {s, u, d}};
    for (int r = 0; r < 3; ++r) SetRow(&target, r, rows[axis][r], 0.0f);
  } else {
    target = Mul(FromQ(out->rot.get()), parent);  // the animated orientation
  }

  // The share of the remaining angle covered in one call. At a step of 0.02 and a turnspeed of 5
  // it is 0.1, so a gap of 40 degrees shrinks to 36, then to 32.4: fast at first, then slower.
  const f32 k = p->mfLastDt * md.turnspeed;
  Mtx_t turned{};
  turned.m[3][3] = 1.0f;
  for (int r = 0; r < 3; ++r) {
    const V_t from = Row(current, r);
    const V_t to = Row(target, r);
    V_t row;
    V_Slerp(&row, &from, &to, k);
    SetRow(&turned, r, Unit(row), 0.0f);
  }
  Mtx_t parentInv;
  Mtx_FastInverse(&parentInv, &parent);
  // Since local times parent gives the world orientation, multiplying by the parent's inverse
  // recovers the local one that out expects.
  const Mtx_t local = Mul(turned, parentInv);
  Q_t q;
  Q_Mtx(&q, &local);
  out->rot.set(q);
}
