// Tables to and from save records, and position tables to and from vectors.
#include <cstddef>
#include <cstring>

#include "core/crc32.h"
#include "host/bigendian.h"
#include "script/dscriptmgr.h"
#include "script/vmobject.h"
#include "script/vmtable.h"

namespace {

// One saved entry, as it lies in the save data.
struct SavedEntry {
  be_u32 key;
  u8 type;  // 0 Boolean, 1 Number
  u8 untouched[3];
  be_u32 value;
};
static_assert(sizeof(SavedEntry) == 12 && offsetof(SavedEntry, type) == 4 && offsetof(SavedEntry, value) == 8);

constexpr u8 kSavedBoolean = 0;
constexpr u8 kSavedNumber = 1;

struct SaveState {
  char* buffer;
  int size;
  int pos;
  bool full;
};

void SaveEntry(int key, VM::VarType* value, void* ctx) {
  auto* state = static_cast<SaveState*>(ctx);
  if (value->type != VM::TYPE_BOOLEAN && value->type != VM::TYPE_NUMBER) return;
  // Room for this record and for the terminator that follows the last one.
  if (state->full || state->size - state->pos < static_cast<int>(sizeof(SavedEntry) + 4)) {
    state->full = true;
    return;
  }
  char* at = state->buffer + state->pos;
  const be_u32 bigKey(static_cast<u32>(key));
  const u8 type = value->type == VM::TYPE_BOOLEAN ? kSavedBoolean : kSavedNumber;
  const be_u32 bigValue(value->value);
  std::memcpy(at + offsetof(SavedEntry, key), &bigKey, 4);
  at[offsetof(SavedEntry, type)] = static_cast<char>(type);
  std::memcpy(at + offsetof(SavedEntry, value), &bigValue, 4);
  state->pos += sizeof(SavedEntry);
}

// The keys of a place's table, worked out once: every player's and person's
// position asked by a script makes such a table, some of them every frame.
constexpr u32 kKeyX = Halvoran::Crc32("x").Value();
constexpr u32 kKeyY = Halvoran::Crc32("y").Value();
constexpr u32 kKeyZ = Halvoran::Crc32("z").Value();
constexpr u32 kKeyAngle = Halvoran::Crc32("angle").Value();

float FieldNumber(const VM::VMObject* table, u32 key, float otherwise) {
  const VM::VarType* v = VM::GetTableVar(table, key);
  return v ? v->GetNumber() : otherwise;
}


}  // namespace

int DScriptMgr::SaveTable(VM::VMObject* table, char* buffer, int size) {
  if (buffer == nullptr || size < 4) return 0;
  SaveState state{buffer, size, 0, false};
  VM::TableCall(table, SaveEntry, &state);
  if (state.full) VM::Error("DScriptMgr::SaveTable - Error, %d bytes hold only part of the table\n", size);
  std::memset(buffer + state.pos, 0, 4);
  return state.pos + 4;
}

VM::VMObject* DScriptMgr::LoadTable(const char* buffer, int size) {
  VM::VMObject* table = VM::NewTable(nullptr);
  if (table == nullptr || buffer == nullptr) return table;
  for (int pos = 0; size - pos >= 4; pos += sizeof(SavedEntry)) {
    const u32 key = host::ReadBig<u32>(buffer + pos);
    if (key == 0) break;  // a real key of 0 cannot be saved: it ends the list
    if (size - pos < static_cast<int>(sizeof(SavedEntry))) {
      VM::Error("DScriptMgr::LoadTable - Error, a record runs past the end of the data\n");
      break;
    }
    const u8 type = static_cast<u8>(buffer[pos + offsetof(SavedEntry, type)]);
    const u32 word = host::ReadBig<u32>(buffer + pos + offsetof(SavedEntry, value));
    VM::VarType v;
    if (type == kSavedNumber) {
      VM::SetNumber(&v, std::bit_cast<float>(word));
    } else if (type == kSavedBoolean) {
      VM::SetBool(&v, static_cast<int>(word));
    } else {
      continue;  // a type this program never saves
    }
    VM::SetTableVar(table, key, &v);
  }
  return table;
}

void DScriptMgr::Table2PosAngle(const VM::VMObject* table, V_t* pos, float* angle) {
  pos->x = FieldNumber(table, kKeyX, 0.0f);
  pos->y = FieldNumber(table, kKeyY, 0.0f);
  pos->z = FieldNumber(table, kKeyZ, 0.0f);
  if (angle != nullptr) *angle = FieldNumber(table, kKeyAngle, 0.0f) * 0.0174532924f;
}

VM::VMObject* DScriptMgr::PosAngle2Table(const V_t* pos, float angle) {
  VM::VMObject* table = VM::NewTable(nullptr);
  if (table == nullptr) return nullptr;
  // A new table without a class holds none of the four keys: each is added
  // without first being looked for.
  const auto add = [table](u32 key, float f) {
    VM::VarType v;
    VM::SetNumber(&v, f);
    VM::AddTableEntry(table, key, v);
  };
  add(kKeyX, pos->x);
  add(kKeyY, pos->y);
  add(kKeyZ, pos->z);
  add(kKeyAngle, angle);
  return table;
}
