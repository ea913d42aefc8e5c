// Writes the records of an animated rig: skeletons (character/bonearray.h),
// skeletal animations with their tracks (character/cs_skelanim.h), limbs
// (character/limbs.h) and skins (character/skin_4.h), each on its own or all
// together as one dataset keyed by the name ids of their names. The text form
// of a rig (rigtext.h, described in rigtext.md) reads into these structs.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/snipmath.h"
#include "host/types.h"
#include "tools/discwriter/animtrackwriter.h"
#include "tools/discwriter/vararraywriter.h"

namespace discwriter {

struct RigBone {
  u16 type = 0;     // bone type (character/skelbone.h)
  int parent = -1;  // an earlier bone's index, -1 for a root
  Q_t rot{0, 0, 0, 1};
  V_t pos{0, 0, 0};
  V_t scale{1, 1, 1};
};

struct RigMarker {
  u8 bone = 0;
  u8 type = 0;
  Q_t rot{0, 0, 0, 1};
  V_t pos{0, 0, 0};
};

struct RigSkeleton {
  std::string name;
  std::vector<RigBone> bones;
  std::vector<RigMarker> markers;
  u16 boneSlots = 0;   // 0: as many as bones
  u8 markerSlots = 0;  // 0: as many as markers
};

// The tracks of one bone type; a missing track stays unset.
struct RigAnimEntry {
  u16 boneType = 0;
  std::optional<AnimTrackWriter> pos, rot, scale;
};

struct RigAnimation {
  std::string name;
  std::vector<RigAnimEntry> entries;  // at most 64
  std::optional<AnimTrackWriter> notes;
};

struct RigTrack {
  std::string name;
  AnimTrackWriter track;
};

struct RigLimb {
  Mtx_t mtx;  // relative to the bone
  u32 meshId = 0;
  u32 bone = 0;
};

struct RigLimbs {
  std::string name;
  std::vector<RigLimb> limbs;
};

struct RigSkinVertex {
  V_t pos{0, 0, 0};
  V_t normal{0, 0, 1};
  u32 boneA = 0;
  u32 boneB = 0;        // pair modes
  f32 weightA = 1.0f;   // pair modes
  f32 weightB = 0.0f;
};

struct RigSkin {
  std::string name;
  u8 mode = 5;  // Skin4Mode_t
  Mtx_t base;   // identity unless set
  std::vector<RigSkinVertex> vertices;

  RigSkin();
};

// A character's look: the colours of its skin textures and the shapes its
// body is made of, each riding one bone (in the bind pose's model space).
struct RigColour {
  std::string name;
  u8 rgb[3] = {0, 0, 0};
  u8 alt[3] = {0, 0, 0};  // in the second skin; the first's without `alt`
};

struct RigShape {
  enum Kind : u8 { kTube, kBox };
  Kind kind = kTube;
  u16 boneType = 0;
  u32 colour = 0;      // index into the look's colours
  u8 levels = 4;       // drawn by the first `levels` levels of detail
  // A tube: its radius at the bone's origin and at its end; its length
  // (0: to the bone's first child, or for a bone without children on past
  // its parent's direction, 0.8 of that bone's length).
  f32 radius = 0.05f;
  f32 endRadius = 0.05f;
  f32 length = 0.0f;
  // A box: its centre from the bone's origin, and its size; a round one
  // shares its corners between its faces (a small part: eight vertices).
  V_t at{0, 0, 0};
  V_t size{0, 0, 0};
  bool round = false;
};

struct RigLook {
  std::string name;
  std::vector<RigColour> colours;  // at most 16
  std::vector<RigShape> shapes;
};

struct Rig {
  std::vector<RigLook> looks;
  std::vector<RigSkeleton> skeletons;
  std::vector<RigAnimation> animations;
  std::vector<RigTrack> tracks;
  std::vector<RigLimbs> limbs;
  std::vector<RigSkin> skins;
  std::string ragdoll;  // the character's ragdoll descriptor; empty for none
};

// A BoneArray record; its bone-types hash from the bones' types in order.
std::vector<u8> BoneArrayBytes(const RigSkeleton& skeleton);
// Adds the animation's tracks to the dataset's tracks (type 9), then the
// SkelAnim record (type 13) that names them by index.
void AddSkelAnim(DatasetWriter& dataset, u32 key, const RigAnimation& animation);
// The streamed form: the record with its tracks after the entries, named by
// byte offsets from the record's start.
std::vector<u8> SkelAnimStreamBytes(const RigAnimation& animation);
std::vector<u8> LimbsBytes(const RigLimbs& limbs);
// A Skin4Rom record. Pair modes (3, 4) hold two vertices a record, so they
// need an even count: an odd one gives an empty result.
std::vector<u8> Skin4RomBytes(const RigSkin& skin);
// Every record of the rig in one dataset, keyed by the name ids of the names.
std::vector<u8> RigDatasetBytes(const Rig& rig);
// The same records added to a dataset being written.
void AddRigRecords(DatasetWriter& dataset, const Rig& rig);

}  // namespace discwriter
