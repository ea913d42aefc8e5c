#include "character/datasetfixups.h"

#include "character/animtrack.h"
#include "character/cs_skelanim.h"
#include "character/skin_4.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "host/os.h"

namespace {

Dataset* DatasetOf(void* user) { return static_cast<Dataset*>(user); }

bool TrackFits(Dataset* dataset, const AnimTrack* track) {
  return Dataset_BytesAfter(dataset, track) >= sizeof(AnimTrack) &&
         AnimTrack_Size(track) <= Dataset_BytesAfter(dataset, track);
}

int Dataset_FixAnimTracks(void* data, u32 key, u32, void* user) {
  auto* track = static_cast<AnimTrack*>(data);
  Dataset* dataset = DatasetOf(user);
  if (Dataset_RecordFits(dataset, data, sizeof(AnimTrack), DATASET_ANIMTRACK, key) &&
      Dataset_RecordFits(dataset, data, AnimTrack_Size(track), DATASET_ANIMTRACK, key)) {
    AnimTrack_Prepare(track, 0.0f, 0.0f);
  }
  return 1;
}

int Dataset_FixSkin4Rom(void* data, u32 key, u32, void* user) {
  if (Dataset_RecordFits(DatasetOf(user), data, sizeof(Skin4Rom), DATASET_SKIN4ROM, key)) {
    Skin4Rom_FixPtrs(static_cast<Skin4Rom*>(data));
  }
  return 1;
}

int Dataset_FixBones(void*, u32, u32, void*) { return 1; }

// The track at an index of this dataset's tracks: null for 0xFFFFFFFF, for a
// dataset without tracks, for an index past them and for a track that does
// not fit in the file.
const AnimTrack* TrackAt(Dataset* dataset, u32 index) {
  VarArray* tracks = Dataset_Type(dataset, DATASET_ANIMTRACK);
  if (index == SKELANIM_NO_TRACK || tracks == nullptr || index > 0x7FFFFFFF) return nullptr;
  auto* track = static_cast<const AnimTrack*>(VarArray_Element(tracks, static_cast<int>(index), nullptr, nullptr));
  return track != nullptr && TrackFits(dataset, track) ? track : nullptr;
}

int Dataset_FixBoneAnims(void* data, u32 key, u32, void* user) {
  auto* anim = static_cast<SkelAnim*>(data);
  Dataset* dataset = DatasetOf(user);
  if (!Dataset_RecordFits(dataset, data, sizeof(SkelAnim), DATASET_SKELANIM, key)) return 1;
  if (anim->numAnims > SKELANIM_MAX_ANIMS) {
    OSReport("Dataset_Fixup: %s: skeletal animation %08x has %u bones (at most %u); left as loaded\n", dataset->name,
             key, anim->numAnims.get(), SKELANIM_MAX_ANIMS);
    return 1;
  }
  if (!Dataset_RecordFits(dataset, data, SkelAnim_Size(anim), DATASET_SKELANIM, key)) return 1;
  SkelAnim_SetNotetrack(anim, TrackAt(dataset, SkelAnim_NotetrackOffset(anim)));
  for (int i = 0; i < SkelAnim_NumAnims(anim); ++i) {
    SkelAnim_SetPosAnim(anim, i, TrackAt(dataset, SkelAnim_PosAnimOffset(anim, i)));
    SkelAnim_SetRotAnim(anim, i, TrackAt(dataset, SkelAnim_RotAnimOffset(anim, i)));
    SkelAnim_SetScaleAnim(anim, i, TrackAt(dataset, SkelAnim_ScaleAnimOffset(anim, i)));
  }
  SkelAnim_UpdateInterval(anim);
  return 1;
}

}  // namespace

void Character_InstallDatasetFixers() {
  Dataset_SetTypeFixer(DATASET_ANIMTRACK, Dataset_FixAnimTracks, nullptr);
  Dataset_SetTypeFixer(DATASET_SKIN4ROM, Dataset_FixSkin4Rom, nullptr);
  Dataset_SetTypeFixer(DATASET_BONES, Dataset_FixBones, nullptr);
  Dataset_SetTypeFixer(DATASET_SKELANIM, Dataset_FixBoneAnims, nullptr);
}
