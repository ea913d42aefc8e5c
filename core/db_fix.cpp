#include "core/db_fix.h"

#include <cstdint>

#include "character/animtrack.h"
#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "character/limbs.h"
#include "character/skin_4.h"
#include "core/database.h"
#include "core/datafile.h"
#include "core/dataset.h"
#include "core/descmgr.h"
#include "core/snipheap.h"
#include "host/os.h"
#include "render/mesh3d.h"
#include "render/texrom.h"
#include "stream/rominstance.h"

namespace {

DatasetFileLoader sLoaders[DATASET_NUM_FILE_KINDS] = {};

// A city grid record: a count, then pointers to the first entry and past the
// last, then count entries of 12 bytes.
struct CityGridRom {
  be_u32 count;
  be_ref<u8> entries;
  be_u32 unused8;
  be_ref<u8> end;
};
static_assert(sizeof(CityGridRom) == 16);
constexpr u32 kGridEntrySize = 12;

// True when `bytes` bytes at record lie inside the dataset's image and the
// record starts on a 4-byte boundary (where a record overlaps a type's index,
// fixing it can change where later records lie); else the record is reported
// and its fixer leaves it alone.
bool Fits(Dataset* dataset, const void* record, u64 bytes, int type, u32 key) {
  if (bytes <= Dataset_BytesAfter(dataset, record) && reinterpret_cast<uintptr_t>(record) % 4 == 0) return true;
  OSReport("Dataset_Fixup: %s: record %08x of type %d does not fit in the file; left as loaded\n", dataset->name, key,
           type);
  return false;
}

Dataset* DatasetOf(void* user) { return static_cast<Dataset*>(user); }

// Reports a record that its subsystem's check refused; the fixer then empties it.
void Refuse(Dataset* dataset, int type, u32 key, const char* why) {
  OSReport("Dataset_Fixup: %s: record %08x of type %d is refused: %s\n", dataset->name, key, type, why);
}

int Dataset_RegTex(void* data, u32 key, u32, void* user) {
  if (Fits(DatasetOf(user), data, sizeof(TexRom), DATASET_TEXTURE, key)) GL_AddTexRom(static_cast<TexRom*>(data), key);
  return 1;
}

int Dataset_FreeTex(void* data, u32 key, u32, void* user) {
  if (Dataset_BytesAfter(DatasetOf(user), data) >= sizeof(TexRom)) GL_RemoveTex(static_cast<TexRom*>(data), key);
  return 1;
}

int Dataset_FixMesh3dData(void* data, u32 key, u32, void* user) {
  auto* meshData = static_cast<Mesh3dData*>(data);
  Dataset* dataset = DatasetOf(user);
  if (Fits(dataset, data, sizeof(Mesh3dData), DATASET_MESH3DDATA, key) &&
      Fits(dataset, data, Mesh3dData_IndicesOffset(meshData), DATASET_MESH3DDATA, key)) {
    Mesh3dData_Resolve(meshData);
  }
  return 1;
}

int Dataset_FixMesh3d(void* data, u32 key, u32, void* user) {
  auto* mesh = static_cast<Mesh3d*>(data);
  Dataset* dataset = DatasetOf(user);
  if (!Fits(dataset, data, sizeof(Mesh3d), DATASET_MESH3D, key) ||
      !Fits(dataset, data, Mesh3d_InlineSize(mesh), DATASET_MESH3D, key)) {
    return 1;
  }
  Mesh3d_SetPtrs(mesh);
  // The mesh-data field holds the key of its mesh data in this dataset.
  VarArray* meshDatas = Dataset_Type(dataset, DATASET_MESH3DDATA);
  auto* found = meshDatas != nullptr ? static_cast<Mesh3dData*>(VarArray_Find(meshDatas, mesh->meshData.offset(), nullptr))
                                     : nullptr;
  mesh->meshData.set(found);
  if (found != nullptr) Mesh3d_SetPtrsMeshData(mesh);
  return 1;
}

int Dataset_FixInstance(void* data, u32 key, u32, void* user) {
  auto* record = static_cast<RomInstance*>(data);
  Dataset* dataset = DatasetOf(user);
  if (!Fits(dataset, data, sizeof(RomInstance), DATASET_INSTANCE, key) ||
      !Fits(dataset, data, sizeof(RomInstance) + u64{4} * record->streamWords, DATASET_INSTANCE, key)) {
    return 1;
  }
  for (u32 k = 0; k < ROMINSTANCE_NUM_TRACKS; ++k) {
    record->tracks[k].set(RomInstance_FindStreamEntry(record, ROMINSTANCE_ENTRY_FIRST_TRACK + k));
  }
  // Mesh and collision entries name their record by key; it becomes the
  // record of this dataset (null when it has none).
  be_u32* entry = RomInstance_FirstStreamEntry(record);
  const be_u32* end = entry != nullptr ? entry + record->streamWords.get() : nullptr;
  while (entry != nullptr && entry + 2 <= end) {
    const u32 words = entry[1];
    if (words < 2 || words > static_cast<u64>(end - entry)) break;  // a broken stream ends the walk
    const u32 type = entry[0];
    if (words >= 3) {
      auto* slot = reinterpret_cast<be_ref<void>*>(&entry[2]);
      if (type == ROMINSTANCE_ENTRY_MESH || type == ROMINSTANCE_ENTRY_MESH2) {
        slot->set(Dataset_GetMesh3d(dataset, entry[2]));
      } else if (type == ROMINSTANCE_ENTRY_ICS) {
        slot->set(Dataset_GetICS(dataset, entry[2]));
      }
    }
    entry = SkipStreamEntry(entry);
  }
  return 1;
}

// An animation record passed through its subsystem's check: true when it
// passed; a refused one is reported and emptied (one whose header does not
// fit is left alone).
template <class Record>
bool Checked(Dataset* dataset, void* data, int type, u32 key, bool (*check)(const Record*, u64, const char**),
             void (*makeEmpty)(Record*)) {
  auto* record = static_cast<Record*>(data);
  if (!Fits(dataset, data, sizeof(Record), type, key)) return false;
  const char* why = nullptr;
  if (check(record, Dataset_BytesAfter(dataset, data), &why)) return true;
  Refuse(dataset, type, key, why);
  makeEmpty(record);
  return false;
}

int Dataset_FixAnimTracks(void* data, u32 key, u32, void* user) {
  if (Checked<AnimTrack>(DatasetOf(user), data, DATASET_ANIMTRACK, key, AnimTrack_Check, AnimTrack_MakeEmpty)) {
    AnimTrack_Prepare(static_cast<AnimTrack*>(data), 0.0f, 0.0f);
  }
  return 1;
}

int Dataset_FixSkin4Rom(void* data, u32 key, u32, void* user) {
  Dataset* dataset = DatasetOf(user);
  Checked<Skin4Rom>(dataset, data, DATASET_SKIN4ROM, key, Skin4Rom_Check, Skin4Rom_MakeEmpty);
  if (Fits(dataset, data, sizeof(Skin4Rom), DATASET_SKIN4ROM, key)) Skin4Rom_FixPtrs(static_cast<Skin4Rom*>(data));
  return 1;
}

int Dataset_FixBones(void* data, u32 key, u32, void* user) {
  Checked<BoneArray>(DatasetOf(user), data, DATASET_BONES, key, BoneArray_Check, BoneArray_MakeEmpty);
  return 1;
}

Mesh3d* MeshOf(u32 key, void* dataset) { return static_cast<Mesh3d*>(Dataset_GetMesh3d(DatasetOf(dataset), key)); }

int Dataset_FixLimbs(void* data, u32 key, u32, void* user) {
  if (Checked<Limbs>(DatasetOf(user), data, DATASET_LIMBS, key, Limbs_Check, Limbs_MakeEmpty)) {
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
  Dataset* dataset = DatasetOf(user);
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

int Dataset_FixGrid(void* data, u32 key, u32, void* user) {
  auto* grid = static_cast<CityGridRom*>(data);
  Dataset* dataset = DatasetOf(user);
  if (!Fits(dataset, data, sizeof(CityGridRom), DATASET_CITYGRID, key) ||
      !Fits(dataset, data, sizeof(CityGridRom) + u64{kGridEntrySize} * grid->count, DATASET_CITYGRID, key)) {
    return 1;
  }
  u8* first = static_cast<u8*>(data) + sizeof(CityGridRom);
  grid->entries.set(first);
  grid->end.set(first + kGridEntrySize * grid->count);
  return 1;
}

void CallType(Dataset* dataset, int type, VarArrayCallback fixer) {
  if (VarArray* array = Dataset_Type(dataset, type)) VarArray_Call(array, fixer, dataset);
}

// Hands the file to the installed loader of its kind, then frees it.
void LoadAndFree(DatasetFileKind kind, const DBFileQEntry* entry, const char* what) {
  if (DatasetFileLoader loader = sLoaders[kind]) {
    loader(static_cast<const char*>(entry->buffer), static_cast<int>(entry->size), entry->name);
  } else {
    OSReport("Dataset: no loader of %s files is installed; %s is dropped\n", what, entry->name);
  }
  Mem_Free(entry->buffer);
}

}  // namespace

void Dataset_Fixup(Dataset* dataset, void*) {
  CallType(dataset, DATASET_TEXTURE, Dataset_RegTex);
  CallType(dataset, DATASET_MESH3DDATA, Dataset_FixMesh3dData);
  CallType(dataset, DATASET_MESH3D, Dataset_FixMesh3d);
  CallType(dataset, DATASET_INSTANCE, Dataset_FixInstance);
  CallType(dataset, DATASET_ANIMTRACK, Dataset_FixAnimTracks);
  CallType(dataset, DATASET_SKIN4ROM, Dataset_FixSkin4Rom);
  CallType(dataset, DATASET_BONES, Dataset_FixBones);
  CallType(dataset, DATASET_LIMBS, Dataset_FixLimbs);
  CallType(dataset, DATASET_SKELANIM, Dataset_FixBoneAnims);
  CallType(dataset, DATASET_CITYGRID, Dataset_FixGrid);
}

void Dataset_Fixdown(Dataset* dataset, void*) { CallType(dataset, DATASET_TEXTURE, Dataset_FreeTex); }

void Dataset_ExtensionCB_ddf(const DBFileQEntry* entry, const char*, void*) {
  const auto* text = static_cast<const char*>(entry->buffer);
  const int size = static_cast<int>(entry->size);
  if (DescMgr::mpMgr == nullptr) {
    OSReport("Dataset: no descriptor manager; %s is dropped\n", entry->name);
  } else if (DataFile_IsBinary(text, entry->size)) {
    DescMgr::LoadFile(text, size, entry->name);
  } else {
    DescMgr::AddXML(text, size, entry->group, entry->name);
  }
  Mem_Free(entry->buffer);
}

void Dataset_ExtensionCB_ds(const DBFileQEntry* entry, const char*, void*) {
  LoadAndFree(DATASET_FILE_SCRIPT, entry, "script");
}

void Dataset_ExtensionCB_at(const DBFileQEntry* entry, const char*, void*) {
  const bool binary = DataFile_IsBinary(entry->buffer, entry->size);
  LoadAndFree(binary ? DATASET_FILE_ARCHETYPES_BINARY : DATASET_FILE_ARCHETYPES_TEXT, entry, "archetype");
}

void Dataset_ExtensionCB_cre(const DBFileQEntry* entry, const char*, void*) {
  LoadAndFree(DATASET_FILE_CREDITS, entry, "credits");
}

void Dataset_SetFileLoader(DatasetFileKind kind, DatasetFileLoader loader) {
  if (kind >= 0 && kind < DATASET_NUM_FILE_KINDS) sLoaders[kind] = loader;
}
