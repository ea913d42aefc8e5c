/*
 * Turns the rig structs into big-endian record bytes, either one record at a time or as a whole
 * dataset. Each writer fills a header, sizes a zeroed byte vector from it, then copies
 * fixed-layout structs to computed offsets. Animations take one more step: their tracks are
 * visited in a fixed slot order, a reference is gathered for each slot, and the references are
 * patched into the record last. The dataset form refers to tracks by index and the streamed form
 * by byte offset, but both share the same header, slot order and patching.
 */
#include "tools/discwriter/rigwriter.h"

#include <algorithm>
#include <cstring>

#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "character/limbs.h"
#include "character/skelbone.h"
#include "character/skin_4.h"
#include "core/crc32.h"
#include "core/dataset.h"
#include "tools/discwriter/writerhelpers.h"

namespace discwriter {

namespace {

// Copies the record's raw bytes, so its fields must already be in file byte order. The vector
// grows with zeros when the record would run past its end and never shrinks.
template <class Record>
void Put(std::vector<u8>& bytes, size_t at, const Record& record) {
  if (bytes.size() < at + sizeof record) bytes.resize(at + sizeof record, 0);
  std::memcpy(bytes.data() + at, &record, sizeof record);
}

// Row by row, so row 1, column 3 lands in out[7]; out must have room for 16 values.
void PutMtx(be_f32* out, const Mtx_t& m) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) out[4 * r + c] = m.m[r][c];
  }
}

// The header of a SkelAnim: interval over the bone tracks, entry bone types
// and their hash. Track references are left for the caller.
SkelAnim AnimHeader(const RigAnimation& animation) {
  SkelAnim header{};
  // An inverted interval, so the first key time replaces both ends. It stays inverted when no bone
  // track has keys; the note track's times do not count.
  f32 start = 1e7f, end = -1e7f;
  std::vector<u16> types;
  // Entries past SKELANIM_MAX_ANIMS are dropped. TrackSlots applies the same limit, which keeps
  // the references in step with numAnims.
  for (size_t i = 0; i < animation.entries.size() && i < SKELANIM_MAX_ANIMS; ++i) {
    const RigAnimEntry& entry = animation.entries[i];
    header.boneType[i] = entry.boneType;
    types.push_back(entry.boneType);
    for (const auto* track : {&entry.pos, &entry.rot, &entry.scale}) {
      if (!track->has_value() || (*track)->NumKeys() == 0) continue;
      start = std::min(start, (*track)->FirstTime());
      end = std::max(end, (*track)->LastTime());
    }
  }
  header.startTime = start;
  header.endTime = end;
  header.numAnims = static_cast<u32>(types.size());
  header.boneTypesHash = SkelBone_TypesHash(types.data(), static_cast<u32>(types.size()));
  header.notetrack.setOffset(SKELANIM_NO_TRACK);
  return header;
}

// The four track slots of an animation in record order: the note track, then
// position, rotation and scale of each entry.
std::vector<const std::optional<AnimTrackWriter>*> TrackSlots(const RigAnimation& animation) {
  std::vector<const std::optional<AnimTrackWriter>*> slots{&animation.notes};
  for (size_t i = 0; i < animation.entries.size() && i < SKELANIM_MAX_ANIMS; ++i) {
    const RigAnimEntry& entry = animation.entries[i];
    slots.insert(slots.end(), {&entry.pos, &entry.rot, &entry.scale});
  }
  return slots;
}

// Writes each slot's reference word into the record: the note track at 80,
// the entries from 216.
void PutReferences(std::vector<u8>& record, const std::vector<u32>& references) {
  for (size_t k = 0; k < references.size(); ++k) {
    // Slot 0 lies inside the header and the others follow it as consecutive words, so slot 8 goes
    // to 216 + 4 * 7 = 244.
    const size_t at = k == 0 ? offsetof(SkelAnim, notetrack) : sizeof(SkelAnim) + 4 * (k - 1);
    Put(record, at, be_u32(references[k]));
  }
}

}  // namespace

RigSkin::RigSkin() { PSMTX44Identity(base.m); }

std::vector<u8> BoneArrayBytes(const RigSkeleton& skeleton) {
  // Slots can exceed the bones but never fall below them: 5 bones with boneSlots 8 give 8 slots,
  // the last 3 left zero, while boneSlots 0 gives 5.
  const u16 boneSlots = std::max<u16>(skeleton.boneSlots, static_cast<u16>(skeleton.bones.size()));
  const u8 markerSlots = std::max<u8>(skeleton.markerSlots, static_cast<u8>(skeleton.markers.size()));
  BoneArray header{};
  header.maxBones = boneSlots;
  header.numBones = static_cast<u16>(skeleton.bones.size());
  header.maxMarkers = markerSlots;
  header.numMarkers = static_cast<u8>(skeleton.markers.size());
  std::vector<u16> types;
  for (const RigBone& bone : skeleton.bones) types.push_back(bone.type);
  header.boneTypesHash = SkelBone_TypesHash(types.data(), static_cast<u32>(types.size()));

  std::vector<u8> bytes(sizeof(BoneArray) + sizeof(SkelBone) * boneSlots + sizeof(SkelMarker) * markerSlots, 0);
  Put(bytes, 0, header);
  for (size_t i = 0; i < skeleton.bones.size(); ++i) {
    const RigBone& rig = skeleton.bones[i];
    SkelBone bone{};
    bone.rot.set(rig.rot);
    bone.pos.set(rig.pos);
    bone.scale.set(rig.scale);
    bone.parent = rig.parent < 0 ? SKELBONE_ROOT : static_cast<u8>(rig.parent);
    bone.type = rig.type;
    Put(bytes, sizeof(BoneArray) + sizeof(SkelBone) * i, bone);
  }
  // Markers start after all bone slots, including the spare ones, not after the last bone in use.
  const size_t markers = sizeof(BoneArray) + sizeof(SkelBone) * boneSlots;
  for (size_t i = 0; i < skeleton.markers.size(); ++i) {
    const RigMarker& rig = skeleton.markers[i];
    SkelMarker marker{};
    marker.rot.set(rig.rot);
    marker.pos.set(rig.pos);
    marker.bone = rig.bone;
    marker.type = rig.type;
    Put(bytes, markers + sizeof(SkelMarker) * i, marker);
  }
  return bytes;
}

void AddSkelAnim(DatasetWriter& dataset, u32 key, const RigAnimation& animation) {
  const SkelAnim header = AnimHeader(animation);
  std::vector<u8> record(SkelAnim_Size(&header), 0);
  Put(record, 0, header);
  std::vector<u32> references;
  u32 slot = 0;
  for (const auto* track : TrackSlots(animation)) {
    if (track->has_value()) {
      // The count must be read before the track is added, as that is the index the new track
      // receives. Tracks already in the dataset are thereby accounted for.
      references.push_back(dataset.Count(DATASET_ANIMTRACK));
      dataset.Add(DATASET_ANIMTRACK, Id(animation.name + ":" + std::to_string(slot)), (*track)->Bytes());
    } else {
      references.push_back(SKELANIM_NO_TRACK);
    }
    // Counts unset tracks too, so a track's key depends only on its place: the first entry's
    // rotation in "walk" is always "walk:2", with or without notes.
    ++slot;
  }
  PutReferences(record, references);
  dataset.Add(DATASET_SKELANIM, key, record);
}

std::vector<u8> SkelAnimStreamBytes(const RigAnimation& animation) {
  const SkelAnim header = AnimHeader(animation);
  std::vector<u8> record(SkelAnim_Size(&header), 0);
  Put(record, 0, header);
  std::vector<u32> references;
  for (const auto* track : TrackSlots(animation)) {
    if (track->has_value()) {
      // The offset is the record's size before the track is appended. With 240 bytes so far and a
      // track of 100, this one is at 240 and the next at 340; no padding goes between them.
      references.push_back(static_cast<u32>(record.size()));
      const std::vector<u8> bytes = (*track)->Bytes();
      record.insert(record.end(), bytes.begin(), bytes.end());
    } else {
      references.push_back(SKELANIM_NO_TRACK);
    }
  }
  // Overwrites words inside the space reserved at the front, so the offsets already gathered stay
  // valid.
  PutReferences(record, references);
  return record;
}

std::vector<u8> LimbsBytes(const RigLimbs& limbs) {
  Limbs header{};
  header.numLimbs = static_cast<u16>(limbs.limbs.size());
  std::vector<u8> bytes(sizeof(Limbs) + sizeof(Limb) * limbs.limbs.size(), 0);
  Put(bytes, 0, header);
  for (size_t i = 0; i < limbs.limbs.size(); ++i) {
    Limb limb{};
    PutMtx(limb.mtx, limbs.limbs[i].mtx);
    // The mesh reference field carries the mesh id here, not a byte offset.
    limb.mesh.setOffset(limbs.limbs[i].meshId);
    limb.bone = limbs.limbs[i].bone;
    Put(bytes, sizeof(Limbs) + sizeof(Limb) * i, limb);
  }
  return bytes;
}

std::vector<u8> Skin4RomBytes(const RigSkin& skin) {
  const u32 perRecord = Skin4Rom_RecordVertices(skin.mode);
  const size_t n = skin.vertices.size();
  if (perRecord == 2 && n % 2 != 0) return {};
  // A mode with no vertices per record yields a header with count 0 instead of a division by zero.
  const u32 count = perRecord == 0 ? 0 : static_cast<u32>(n / perRecord);
  Skin4Rom header{};
  PutMtx(header.baseMtx, skin.base);
  header.mode = skin.mode;
  header.count = count;
  const u32 stride = Skin4Rom_RecordSize(skin.mode);
  // Widening the stride to 64 bits keeps the product from wrapping at 32 bits.
  std::vector<u8> bytes(sizeof(Skin4Rom) + u64{stride} * count, 0);
  Put(bytes, 0, header);
  for (u32 r = 0; r < count; ++r) {
    const size_t at = sizeof(Skin4Rom) + u64{stride} * r;
    if (perRecord == 2) {
      const RigSkinVertex& v1 = skin.vertices[2 * r];
      const RigSkinVertex& v2 = skin.vertices[2 * r + 1];
      Skin4PairNormalsRecord record{};
      Skin4PairRecord& pair = record.pair;
      for (int k = 0; k < 2; ++k) {
        const RigSkinVertex& v = k == 0 ? v1 : v2;
        // Bone indices are stored multiplied by 64, so bone 3 becomes 192. The signed 16-bit field
        // holds indices up to 511.
        pair.v[k].boneA = static_cast<s16>(v.boneA * 64);
        pair.v[k].boneB = static_cast<s16>(v.boneB * 64);
        pair.v[k].pos.set(v.pos);
      }
      pair.weightA1 = v1.weightA;
      pair.weightB1 = v1.weightB;
      pair.weightA2 = v2.weightA;
      pair.weightB2 = v2.weightB;
      record.normal1.set(v1.normal);
      record.normal2.set(v2.normal);
      // The record is filled with normals in either case; the mode without them writes just the
      // leading pair, to match its stride.
      if (skin.mode == SKIN4_MODE_PAIRS_NORMALS) {
        Put(bytes, at, record);
      } else {
        Put(bytes, at, pair);
      }
    } else {
      const RigSkinVertex& v = skin.vertices[r];
      Skin4SingleNormalRecord record{};
      record.single.pos.set(v.pos);
      // Here the index is multiplied by 4 and kept in one byte, which holds bones up to 63 (252).
      // The second bone and the weights are not used in these modes.
      record.single.bone = static_cast<u8>(v.boneA * 4);
      record.normal.set(v.normal);
      if (skin.mode == SKIN4_MODE_SINGLES_NORMALS) {
        Put(bytes, at, record);
      } else {
        Put(bytes, at, record.single);
      }
    }
  }
  return bytes;
}

// Standalone tracks go in first, and each animation's own tracks are appended after them. Looks
// and the ragdoll name produce no records here.
void AddRigRecords(DatasetWriter& dataset, const Rig& rig) {
  for (const RigTrack& track : rig.tracks) dataset.Add(DATASET_ANIMTRACK, Id(track.name), track.track.Bytes());
  for (const RigSkeleton& skeleton : rig.skeletons) dataset.Add(DATASET_BONES, Id(skeleton.name), BoneArrayBytes(skeleton));
  for (const RigAnimation& animation : rig.animations) AddSkelAnim(dataset, Id(animation.name), animation);
  for (const RigLimbs& limbs : rig.limbs) dataset.Add(DATASET_LIMBS, Id(limbs.name), LimbsBytes(limbs));
  for (const RigSkin& skin : rig.skins) dataset.Add(DATASET_SKIN4ROM, Id(skin.name), Skin4RomBytes(skin));
}

std::vector<u8> RigDatasetBytes(const Rig& rig) {
  DatasetWriter dataset;
  AddRigRecords(dataset, rig);
  return dataset.Bytes();
}

}  // namespace discwriter
