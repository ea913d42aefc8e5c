/*
 * Checks runs of parameter items and decodes them into big-endian parameter blocks.
 * ComponentHeader_CheckRun has to come first: it bounds the items and may write the last one's
 * size in place, and the functions that step through a run rely on those sizes.
 * Component_InitStruct then walks the items of one component, looks up the schema entry for each
 * name and lets DataFits compare what the entry reads with what the item holds. Only data that
 * fits reaches StoreField, which does not check the source length itself.
 */
#include "entity/componentparams.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "host/os.h"

namespace {

// Pi / 180: 90 degrees becomes about 1.5708 radians.
constexpr float kDegToRad = 0.017453292f;

// A field's bytes in a block, written through the big-endian wrappers. Blocks
// and item data are 4-byte aligned (checked runs, heap blocks).
be_u32* WordAt(void* block, u32 offset) { return reinterpret_cast<be_u32*>(static_cast<u8*>(block) + offset); }
be_f32* FloatAt(void* block, u32 offset) { return reinterpret_cast<be_f32*>(static_cast<u8*>(block) + offset); }

// The index counts words, not bytes: i = 2 reads bytes 8 to 11.
u32 DataWord(const void* data, u32 i = 0) { return host::ReadBig<u32>(static_cast<const u8*>(data) + 4 * i); }
float DataFloat(const void* data, u32 i = 0) { return host::ReadBig<float>(static_cast<const u8*>(data) + 4 * i); }

void StoreFloats(void* block, u32 offset, const void* data, u32 count) {
  be_f32* out = FloatAt(block, offset);
  for (u32 i = 0; i < count; ++i) out[i] = DataFloat(data, i);
}

// True when size bytes of item data hold what a field of this entry reads (a
// text with its terminator, a list or table with all its items).
bool DataFits(const ComponentStructDescEntry& e, const void* data, u32 size) {
  // 64 bits wide so that a huge count cannot wrap. A list count of 0x40000000 needs 4 + 2^32
  // bytes; in 32 bits that would come out as 4 and pass.
  u64 need;
  switch (e.kind) {
    case FieldVector: need = 12; break;
    case FieldPosQuat: need = 28; break;
    case FieldBoundBox: need = 24; break;
    case FieldString: return std::memchr(data, 0, size) != nullptr;
    case FieldList:
    case FieldConvertedList:
      // The count itself must lie in the data before DataWord may read it.
      if (size < 4) return false;
      need = 4 + 4ull * DataWord(data);
      break;
    case FieldTable:
      if (size < 4) return false;
      need = 4 + static_cast<u64>(e.rowSize) * DataWord(data);
      break;
    default: need = 4; break;
  }
  // Data longer than the field needs is accepted, and the bytes left over are ignored.
  return need <= size;
}

// Call only after DataFits has passed for the same entry and data. The offset is taken from the
// schema as it is, so the entry must describe this block.
void StoreField(void* block, const ComponentStructDescEntry& e, const void* data) {
  const u32 at = e.offset;
  switch (e.kind) {
    case FieldFloat: *FloatAt(block, at) = DataFloat(data); break;
    case FieldVector: StoreFloats(block, at, data, 3); break;
    case FieldString: {
      // Bounded by the field's room; a longer text is cut and still terminated.
      const size_t room = e.rowSize;
      // With no room, room - 1 below would wrap to the largest size_t and the copy would overrun
      // the field.
      if (room == 0) return;
      // With a room of 8, a text of 10 characters keeps its first 7 and gets its terminator at
      // byte 7.
      const size_t length = strnlen(static_cast<const char*>(data), room - 1);
      std::memcpy(static_cast<u8*>(block) + at, data, length);
      static_cast<u8*>(block)[at + length] = 0;
      break;
    }
    case FieldList:
    case FieldTable: {
      auto* slot = reinterpret_cast<be_ref<const ComponentListHeader>*>(static_cast<u8*>(block) + at);
      slot->set(static_cast<const ComponentListHeader*>(data));
      break;
    }
    case FieldPosQuat: StoreFloats(block, at, data, 7); break;
    case FieldBoundBox: StoreFloats(block, at, data, 6); break;
    case FieldFlag: {
      // Only the mask's bits change, so several flag entries can share a word: 0x5 with mask 0x2
      // becomes 0x7 for nonzero data and stays 0x5 for zero.
      be_u32* word = WordAt(block, at);
      *word = DataWord(data) != 0 ? (*word | e.mask) : (*word & ~e.mask);
      break;
    }
    case FieldAngle: *FloatAt(block, at) = DataFloat(data) * kDegToRad; break;
    case FieldCosAngle: *FloatAt(block, at) = std::cos(DataFloat(data) * kDegToRad); break;
    // The data holds the full angle: 120 degrees is stored as cos(60 degrees) = 0.5.
    case FieldCosHalfAngle: *FloatAt(block, at) = std::cos(0.5f * DataFloat(data) * kDegToRad); break;
    case FieldColorRGB:
    case FieldColorRGBA: {
      const u32 c = DataWord(data);
      be_f32* out = FloatAt(block, at);
      const int channels = e.kind == FieldColorRGB ? 3 : 4;
      // Channels come from the lowest byte up: 0x00FF8000 gives 0, 128 / 255 (about 0.502) and 1,
      // and the top byte is read only for four channels.
      for (int i = 0; i < channels; ++i) out[i] = static_cast<float>((c >> (8 * i)) & 0xFF) / 255.0f;
      break;
    }
    // An entry without a converter stores 0.
    case FieldConvertedList:
      *WordAt(block, at) = e.converter ? e.converter(static_cast<const ComponentListHeader*>(data)) : 0;
      break;
    default:  // FieldFloat0, FieldWord, FieldFloat4 and unknown kinds: the word as it is
      *WordAt(block, at) = DataWord(data);
      break;
  }
}

}  // namespace

u32 ComponentField_Size(const ComponentStructDescEntry& entry) {
  switch (entry.kind) {
    case FieldVector:
    case FieldColorRGB: return 12;
    case FieldString: return entry.rowSize;
    case FieldPosQuat: return 28;
    case FieldBoundBox: return 24;
    case FieldColorRGBA: return 16;
    default: return 4;
  }
}

const void* ComponentHeader_Data(const ComponentHeader* item) { return item + 1; }

const ComponentHeader* ComponentHeader_Next(const ComponentHeader* item) {
  // The flag is tested before the offset, because a checked last item has a real size that would
  // lead past itself.
  if (item->flags & COMPONENTHEADER_FLAG_LAST) return nullptr;
  const u16 next = item->next;
  if (next < sizeof(ComponentHeader)) return nullptr;
  return reinterpret_cast<const ComponentHeader*>(reinterpret_cast<const u8*>(item) + next);
}

u32 ComponentHeader_DataSize(const ComponentHeader* item) {
  const u16 next = item->next;
  // The comparison keeps the subtraction from wrapping: a next offset of 20 gives 12 bytes, and 8
  // or less gives 0.
  return next > sizeof(ComponentHeader) ? next - static_cast<u32>(sizeof(ComponentHeader)) : 0;
}

bool ComponentHeader_CheckRun(const void* run, u32 size, const char* what) {
  const char* why = nullptr;
  u32 at = 0;
  const auto* bytes = static_cast<const u8*>(run);
  if (run == nullptr || reinterpret_cast<uintptr_t>(run) % 4 != 0) {
    why = "it is not 4-byte aligned";
  } else {
    for (;;) {
      // at never exceeds size, since each step is checked against the rest of the run, so this
      // subtraction cannot wrap.
      if (size - at < sizeof(ComponentHeader)) {
        why = at == 0 ? "it holds no item" : "it ends without an item flagged last";
        break;
      }
      auto* item = const_cast<ComponentHeader*>(reinterpret_cast<const ComponentHeader*>(bytes + at));
      u32 next = item->next;
      // Nothing follows the last item, so the format lets its next offset be
      // 0: it then takes the rest of the run, written into it in place.
      const u32 rest = size - at;
      if (next == 0 && (item->flags & COMPONENTHEADER_FLAG_LAST) && rest <= 0xFFFF) {
        next = rest;
        // A rest that is no multiple of 4 is not written; the test below then refuses the run. In
        // a run of 20 bytes, a last item at byte 8 gets 12.
        if (next % 4 == 0) item->next = static_cast<u16>(next);
      }
      // The minimum of 8 also makes each step move forward, so the loop ends.
      if (next < sizeof(ComponentHeader) || next % 4 != 0 || next > rest) {
        why = "an item's size is outside the data";
        break;
      }
      if (item->kind == COMPONENTHEADER_KIND_COMPONENT && next < sizeof(ComponentHeader) + 4) {
        why = "a component item holds no type id";
        break;
      }
      // Bytes of the run after the last item's own size are not looked at.
      if (item->flags & COMPONENTHEADER_FLAG_LAST) return true;
      at += next;
    }
  }
  OSReport("Component data of %s refused: %s (item at byte %u of %u)\n", what ? what : "(unnamed)", why, at, size);
  return false;
}

// items must start past the component item, since a component item ends the loop at once. When a
// name occurs twice among the items, the later one overwrites the earlier.
void Component_InitStruct(void* block, const ComponentHeader* items, unsigned n, const ComponentStructDescEntry* desc,
                          int componentName, int containerId, int existed) {
  for (const ComponentHeader* item = items; item != nullptr && item->kind != COMPONENTHEADER_KIND_COMPONENT;
       item = ComponentHeader_Next(item)) {
    const u32 name = item->name;
    const ComponentStructDescEntry* entry = nullptr;
    for (unsigned i = 0; i < n; ++i) {
      if (desc[i].name == name) {
        entry = &desc[i];
        break;
      }
    }
    if (entry == nullptr) continue;
    const void* data = ComponentHeader_Data(item);
    if (!DataFits(*entry, data, ComponentHeader_DataSize(item))) {
      OSReport("Component_InitStruct: field 0x%08x of component 0x%08x in container 0x%08x (%s) does not fit its "
               "item; skipped\n",
               name, static_cast<u32>(componentName), static_cast<u32>(containerId),
               existed ? "archetype component" : "instance component");
      continue;
    }
    StoreField(block, *entry, data);
  }
}
