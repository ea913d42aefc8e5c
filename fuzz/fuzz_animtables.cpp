// The animation-table descriptors over any file, as text and as binary: the
// four types are read and fixed up, every table is built and asked for every
// move in every mood, and every mask is turned into weights for a small
// skeleton; then the tables, the manager and the descriptors are torn down.
#include <cstdint>
#include <cstring>
#include <vector>

#include "character/animtable.h"
#include "character/animtabledesc.h"
#include "character/animtablemgr.h"
#include "character/bonearray.h"
#include "character/skelbone.h"
#include "core/descmgr.h"
#include "fuzz/descinput.h"
#include "core/snipheap.h"

namespace {

// root, spine, head and the left upper arm.
BoneArray* Skeleton() {
  const u16 types[4] = {30, 32, 1, 38};
  const u32 size = sizeof(BoneArray) + 4 * sizeof(SkelBone);
  auto* bones = static_cast<BoneArray*>(_Mem_AllocAlign(size, ALIGN_16));
  std::memset(bones, 0, size);
  bones->maxBones = 4;
  bones->numBones = 4;
  for (int i = 0; i < 4; ++i) {
    SkelBone* bone = BoneArray_Bone(bones, i);
    bone->rot.set(Q_t{0, 0, 0, 1});
    bone->parent = i == 0 ? SKELBONE_ROOT : static_cast<u8>(i == 3 ? 1 : i - 1);
    bone->type = types[i];
  }
  bones->boneTypesHash = SkelBone_TypesHash(types, 4);
  return bones;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Mem_InitCoreHeaps();
  DescMgr::Create(DescMgr::kGameHeapSize);
  AnimTableDesc_Register();
  AnimTableMgr::Create();
  LoadDescriptorInput(data, size);

  static volatile u32 sink;
  BoneArray* skeleton = Skeleton();
  DescMgr::CallRecords(
      [](const DescMgr::Record* record, void* user) {
        if (record->typeId == kAnimTableDescTypeId) {
          const AnimTable* table = AnimTableMgr::GetAnimTable(static_cast<int>(record->nameId));
          if (table == nullptr) return;
          for (int move = 0; move <= ANIMTABLE_NUM_MOVES; ++move) {
            for (int mood = 0; mood < 8; ++mood) {
              AnimTable::AnimData out{};
              if (table->GetAnimData(&out, move, mood, (move * 7 + mood) % 17)) {
                sink = sink + out.anim + out.transition + (out.mask != nullptr ? out.mask->count.get() : 0u);
              }
            }
          }
        } else if (record->typeId == kCharacterBlendMaskDescTypeId) {
          const auto* mask = static_cast<const CharacterBlendMaskDesc*>(record->data.get());
          if (const f32* weights = AnimTableMgr::GetMask(mask, static_cast<const BoneArray*>(user))) {
            for (int b = 0; b < 4; ++b) sink = sink + static_cast<u32>(weights[b] != 0.0f);
          }
        }
      },
      skeleton);
  Mem_Free(skeleton);
  AnimTableMgr::Destroy();
  DescMgr::Flush(1);
  DescMgr::Destroy();
  return 0;
}
