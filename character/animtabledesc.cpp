/*
 * Describes four record types to the descriptor manager. Two are plain field tables; the other two
 * have their own row readers. Each reader takes the record's name, returns its CRC-32 as the id,
 * and hands the body to ReadRows with a callback that stores one row at a time. References to
 * other records are kept as name ids, so reading a record does not need the one it points to.
 */
#include "character/animtabledesc.h"

#include <cstring>

#include "character/animtable.h"
#include "character/skelbone.h"
#include "core/descmgr.h"
#include "core/descschema.h"
#include "host/os.h"

const char* Character_mazCollisionZones[CHARACTER_NUM_COLLISION_ZONES] = {"none", "body", "head", "leg", "arm"};

namespace {

using Halvoran::Crc32;

// The group name has to match the text records, which spell it "referance" too, so both must
// change together.
const DescriptorEntry aAnimTableMgrDescriptor[] = {
    DescGroup("referance"),
    DescCrc32("skeleton", offsetof(AnimTableMgrDesc, skeleton)),
};

int BoneTypeOfName(const char* name) { return SkelBone_StringToType(name); }

// Each capsule row fills the next element of capsules, up to 16, and the entries below give
// offsets inside that element, not inside the whole record.
const DescriptorEntry aCharacterCollisionDescriptor[] = {
    DescAppendedGroup("capsule", offsetof(CharacterCollisionDesc, capsules), CHARACTERCOLLISION_MAX_CAPSULES,
                      offsetof(CharacterCollisionDesc, count), sizeof(CharacterCollisionCapsule)),
    DescCustom("bone", offsetof(CharacterCollisionCapsule, boneType), BoneTypeOfName, 0),
    DescEnum("zone", offsetof(CharacterCollisionCapsule, zone), Character_mazCollisionZones,
             CHARACTER_NUM_COLLISION_ZONES, 0),
    DescFloat("length", offsetof(CharacterCollisionCapsule, length), 0.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("radius", offsetof(CharacterCollisionCapsule, radius), 0.0f, 0.0f, 10.0f, 0.02f),
    DescFloat("offset", offsetof(CharacterCollisionCapsule, offset), 0.0f, 0.0f, 10.0f, 0.02f),
};

enum TableRow : int { kRowSet = 0, kRowTableEnd = 1 };
// The closing tag is listed as a row of its own because ReadRows stops on its id.
constexpr XMLKeyword aTableKeywords[] = {{kRowSet, "set"}, {kRowTableEnd, "/animtable"}, {XML_ID_END, nullptr}};

enum MaskRow : int { kRowMask = 0, kRowMaskEnd = 1 };
constexpr XMLKeyword aMaskKeywords[] = {
    {kRowMask, "mask"}, {kRowMaskEnd, "/characterblendmask"}, {XML_ID_END, nullptr}};

// True when the row closes all it opened, so the record has no body. Looking for a closing row
// would then run on into the records that follow.
bool ClosesItself(const XML* xml) { return xml->opens > 0 && xml->opens <= xml->closes; }

// The index of a lower-case name in a table; 0 ("default") for any other.
int IndexOf(const char* name, const char* const* names, int count) {
  for (int i = 0; i < count; ++i) {
    if (std::strcmp(names[i], name) == 0) return i;
  }
  return 0;
}

// Calls row() for each row of kind wanted up to the closing row; other
// sections are skipped.
template <class Row>
void ReadRows(XML* xml, const XMLKeyword* keywords, int wanted, int closing, Row row) {
  // The end of the text also ends the loop, so a record without its closing row can't keep it
  // running.
  while (!xml->end) {
    XML_GetRow(xml, keywords);
    if (xml->rowId == closing) break;
    if (xml->rowId == wanted) {
      row();
    } else {
      XML_SkipSection(xml);
    }
  }
}

u32 NameIdOf(XML* xml, const char* key) {
  char text[XML_VALUE_SIZE];
  XML_Tag1z(xml, key, text, true);
  return Crc32(text).Value();
}

}  // namespace

bool AnimTableDesc_Register() {
  // The results are joined with &=, which does not short-circuit, so a refused type does not keep
  // the later ones from being registered.
  bool ok = true;
  ok &= DescMgr::RegisterType(static_cast<int>(kAnimTableMgrDescTypeId), "animtablemgr", nullptr, nullptr,
                              sizeof(AnimTableMgrDesc), aAnimTableMgrDescriptor,
                              static_cast<int>(std::size(aAnimTableMgrDescriptor)), nullptr) != 0;
  ok &= DescMgr::RegisterType(static_cast<int>(kCharacterCollisionDescTypeId), "charactercollision", nullptr, nullptr,
                              sizeof(CharacterCollisionDesc), aCharacterCollisionDescriptor,
                              static_cast<int>(std::size(aCharacterCollisionDescriptor)), nullptr) != 0;
  ok &= DescMgr::RegisterType(static_cast<int>(kAnimTableDescTypeId), "animtable", AnimTableDesc_ParseXML,
                              AnimTableDesc_Fixup, sizeof(AnimTableDesc), nullptr, 0, nullptr) != 0;
  ok &= DescMgr::RegisterType(static_cast<int>(kCharacterBlendMaskDescTypeId), "characterblendmask",
                              CharacterBlendMaskDesc_XML, nullptr, sizeof(CharacterBlendMaskDesc), nullptr, 0,
                              nullptr) != 0;
  return ok;
}

int AnimTableDesc_ParseXML(XML* xml, void* record) {
  auto* desc = static_cast<AnimTableDesc*>(record);
  const u32 name = NameIdOf(xml, "name");
  if (ClosesItself(xml)) return static_cast<int>(name);
  u32 count = 0;
  ReadRows(xml, aTableKeywords, kRowSet, kRowTableEnd, [&] {
    const u32 anim = NameIdOf(xml, "anim");
    // Dropped rows return before count moves on, so the stored rows stay contiguous; rows past the
    // 70th are ignored.
    if (anim == 0 || count >= ANIMTABLEDESC_MAX_ROWS) return;
    AnimTableRow& row = desc->rows[count++];
    char text[XML_VALUE_SIZE];
    XML_Tag1z(xml, "move", text, true);
    row.move = static_cast<u8>(IndexOf(text, AnimTable::mazMoves, ANIMTABLE_NUM_MOVES));
    XML_Tag1z(xml, "mood", text, true);
    row.mood = static_cast<u8>(IndexOf(text, AnimTable::mazMoods, ANIMTABLE_NUM_MOODS));
    row.anim = anim;
    row.maskAnim = NameIdOf(xml, "maskanim");
    row.mask = NameIdOf(xml, "mask");
    float velocity = 1.0f;
    // The default is put back when the tag can't be read, whatever the failed call left in the
    // variable.
    if (!XML_Tag1f(xml, "velocity", &velocity)) velocity = 1.0f;
    row.velocity = velocity;
    // Blend times are given in frames of 1/30 s; the row keeps a rate per second.
    float blendTime = 0.0f;
    XML_Tag1f(xml, "blendtime", &blendTime);
    // A blendtime of 6 frames gives 30 / 6 = 5 per second, a blend of 0.2 s. Zero is handled apart
    // because it can't be divided by.
    row.blendRate = blendTime != 0.0f ? 30.0f / blendTime : 0.0f;
    int flag = 0;
    XML_Tag1b(xml, "randomrekick", &flag);
    row.randomRekick = static_cast<u8>(flag);
    XML_Tag1b(xml, "maskaiming", &flag);
    row.maskAiming = static_cast<u8>(flag);
  });
  desc->count = count;
  return static_cast<int>(name);
}

void AnimTableDesc_Fixup(void* record) {
  auto* desc = static_cast<AnimTableDesc*>(record);
  if (desc->count > static_cast<u32>(ANIMTABLEDESC_MAX_ROWS)) {
    // get() passes a plain integer, since the wrapper type does not belong in a variable argument
    // list.
    OSReport("AnimTableDesc_Fixup: a table claims %u rows; it holds %d\n", desc->count.get(), ANIMTABLEDESC_MAX_ROWS);
    desc->count = ANIMTABLEDESC_MAX_ROWS;
  }
}

int CharacterBlendMaskDesc_XML(XML* xml, void* record) {
  auto* desc = static_cast<CharacterBlendMaskDesc*>(record);
  XML_Tag1z(xml, "name", desc->name, true);
  const u32 name = Crc32(desc->name).Value();
  if (ClosesItself(xml)) return static_cast<int>(name);
  u32 count = 0;
  ReadRows(xml, aMaskKeywords, kRowMask, kRowMaskEnd, [&] {
    char bone[XML_VALUE_SIZE];
    XML_Tag1z(xml, "bone", bone, true);
    const int type = SkelBone_StringToType(bone);
    // An unknown bone or a 65th row takes no slot. boneType and weight are parallel arrays, so
    // both are written at the same index before count moves on.
    if (type < 0 || count >= BLENDMASK_MAX_ROWS) return;
    float value = 0.0f;
    XML_Tag1f(xml, "value", &value);
    desc->boneType[count] = static_cast<s16>(type);
    desc->weight[count] = value;
    ++count;
  });
  desc->count = count;
  return static_cast<int>(name);
}
