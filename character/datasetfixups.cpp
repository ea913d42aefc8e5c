#include "character/datasetfixups.h"

#include "character/animtrack.h"
#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "character/limbs.h"
#include "character/skin_4.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "host/os.h"

namespace {

// Reports a record that its check refused; the fixer then empties it.
void Refuse(Dataset* dataset, int type, u32 key, const char* why) {
  OSReport("Dataset_Fixup: %s: record %08x of type %d is refused: %s\n", dataset->name, key, type, why);
}

// An animation record passed through its check: true when it passed; a
// refused one is reported and emptied (one whose header does not fit is left
// alone).
template <class Record>
bool Checked(Dataset* dataset, void* data, int type, u32 key, bool (*check)(const Record*, u64, const char**),
             void (*makeEmpty)(Record*)) {
  auto* record = static_cast<Record*>(data);
  if (!Dataset_RecordFits(dataset, data, sizeof(Record), type, key)) return false;
  const char* why = nullptr;
  if (check(record, Dataset_BytesAfter(dataset, data), &why)) return true;
  Refuse(dataset, type, key, why);
  makeEmpty(record);
  return false;
}

int Dataset_FixAnimTracks(void* data, u32 key, u32, void* user) {
  if (Checked<AnimTrack>(Dataset_OfFixer(user), data, DATASET_ANIMTRACK, key, AnimTrack_Check, AnimTrack_MakeEmpty)) {
    AnimTrack_Prepare(static_cast<AnimTrack*>(data), 0.0f, 0.0f);
  }
  return 1;
}

int Dataset_FixSkin4Rom(void* data, u32 key, u32, void* user) {
  Dataset* dataset = Dataset_OfFixer(user);
  Checked<Skin4Rom>(dataset, data, DATASET_SKIN4ROM, key, Skin4Rom_Check, Skin4Rom_MakeEmpty);
  if (Dataset_RecordFits(dataset, data, sizeof(Skin4Rom), DATASET_SKIN4ROM, key)) {
    Skin4Rom_FixPtrs(static_cast<Skin4Rom*>(data));
  }
  return 1;
}

int Dataset_FixBones(void* data, u32 key, u32, void* user) {
  Checked<BoneArray>(Dataset_OfFixer(user), data, DATASET_BONES, key, BoneArray_Check, BoneArray_MakeEmpty);
  return 1;
}

Mesh3d* MeshOf(u32 key, void* dataset) { return static_cast<Mesh3d*>(Dataset_GetMesh3d(Dataset_OfFixer(dataset), key)); }

int Dataset_FixLimbs(void* data, u32 key, u32, void* user) {
  if (Checked<Limbs>(Dataset_OfFixer(user), data, DATASET_LIMBS, key, Limbs_Check, Limbs_MakeEmpty)) {
    Limbs_ResolveMeshes(static_cast<Limbs*>(data), MeshOf, user);
  }
  return 1;
}

// The track at an index of this dataset's tracks: null for 0xFFFFFFFF, for a
// dataset without tracks, for an index past them and for a track that was
// refused (not prepared) or no longer passes its check.
const AnimTrack* TrackAt(Dataset* dataset, u32 index) {
  VarArray* tracks = Dataset_Type(dataset, DATASET_ANIMTRACK);
  if (index == SKELANIM_NO_TRACK || tracks == nullptr || index > 0x7FFFFFFF) return nullptr;
  auto* track = static_cast<const AnimTrack*>(VarArray_Element(tracks, static_cast<int>(index), nullptr, nullptr));
  if (track == nullptr || !AnimTrack_Check(track, Dataset_BytesAfter(dataset, track))) return nullptr;
  return (track->flags & ANIMTRACK_FLAG_PREPARED) ? track : nullptr;
}

int Dataset_FixBoneAnims(void* data, u32 key, u32, void* user) {
  auto* anim = static_cast<SkelAnim*>(data);
  Dataset* dataset = Dataset_OfFixer(user);
  if (!Checked<SkelAnim>(dataset, data, DATASET_SKELANIM, key, SkelAnim_Check, SkelAnim_MakeEmpty)) return 1;
  SkelAnim_SetNotetrack(anim, TrackAt(dataset, SkelAnim_NotetrackOffset(anim)));
  for (int i = 0; i < SkelAnim_NumAnims(anim); ++i) {
    SkelAnim_SetPosAnim(anim, i, TrackAt(dataset, SkelAnim_PosAnimOffset(anim, i)));
    SkelAnim_SetRotAnim(anim, i, TrackAt(dataset, SkelAnim_RotAnimOffset(anim, i)));
    SkelAnim_SetScaleAnim(anim, i, TrackAt(dataset, SkelAnim_ScaleAnimOffset(anim, i)));
  }
  const char* why = nullptr;
  if (!SkelAnim_CheckTracks(anim, &why)) {
    Refuse(dataset, DATASET_SKELANIM, key, why);
    SkelAnim_MakeEmpty(anim);
  }
  SkelAnim_UpdateInterval(anim);
  return 1;
}

}  // namespace

void Character_InstallDatasetFixers() {
  Dataset_SetTypeFixer(DATASET_ANIMTRACK, Dataset_FixAnimTracks, nullptr);
  Dataset_SetTypeFixer(DATASET_SKIN4ROM, Dataset_FixSkin4Rom, nullptr);
  Dataset_SetTypeFixer(DATASET_BONES, Dataset_FixBones, nullptr);
  Dataset_SetTypeFixer(DATASET_LIMBS, Dataset_FixLimbs, nullptr);
  Dataset_SetTypeFixer(DATASET_SKELANIM, Dataset_FixBoneAnims, nullptr);
}
