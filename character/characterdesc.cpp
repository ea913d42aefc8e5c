/*
 * Turns character and palette records into fixed-size descriptors that hold 32-bit name hashes in
 * place of most strings, and registers both record types with the descriptor manager. A text
 * character goes through CharacterDesc_XML, which clears the record with CharacterDesc_Init and
 * then fills it through CharacterDesc_SetMesh and CharacterDesc_AddSkin; the palette type has a
 * field table in place of a reader. The fixup functions repair records in place, pulling counts
 * and ranges back within the arrays. Names are hashed here but not looked up, so a descriptor may
 * name something that is not loaded.
 */
#include "character/characterdesc.h"

#include <cstdio>
#include <cstring>

#include "core/descmgr.h"
#include "core/descschema.h"
#include "host/os.h"

namespace {

using Halvoran::Crc32;

// Offsets after the group entry are relative to one CharacterPaletteSection, not to the whole
// descriptor. The limits of first and num are independent: first 200 with num 100 lies within
// both, and CharacterPaletteDesc_Fixup is what cuts num to 56.
const DescriptorEntry aCharacterPaletteDescriptor[] = {
    DescAppendedGroup("palsection", offsetof(CharacterPaletteDesc, sections), CHARACTERPALETTE_MAX_SECTIONS,
                      offsetof(CharacterPaletteDesc, count), sizeof(CharacterPaletteSection)),
    DescCrc32("name", offsetof(CharacterPaletteSection, name)),
    DescInt("first", offsetof(CharacterPaletteSection, first), 0, 0, CHARACTERPALETTE_ENTRIES - 1),
    DescInt("num", offsetof(CharacterPaletteSection, num), CHARACTERPALETTE_ENTRIES, 1, CHARACTERPALETTE_ENTRIES),
};

enum CharacterRow : int { kRowCharacter, kRowSkin, kRowSkeleton, kRowDamage, kRowRagdoll, kRowEnd };
// The null entry ends the list and must stay last. "character" has an id but no case in the
// reader's switch, so a nested one reaches the default branch.
constexpr XMLKeyword aCharacterKeywords[] = {{kRowCharacter, "character"}, {kRowSkin, "skin"},
                                             {kRowSkeleton, "skeleton"},   {kRowDamage, "damage"},
                                             {kRowRagdoll, "ragdoll"},     {kRowEnd, "/character"},
                                             {XML_ID_END, nullptr}};

// Opens 1 and closes 1 means the row is complete in itself; opens 1 and closes 0 means child rows
// follow.
bool ClosesItself(const XML* xml) { return xml->opens > 0 && xml->opens <= xml->closes; }

u32 NameIdOf(XML* xml, const char* key) {
  char text[XML_VALUE_SIZE];
  // Emptied first so that the hash is taken from a defined text even if the lookup writes nothing.
  text[0] = '\0';
  XML_Tag1z(xml, key, text, true);
  return Crc32(text).Value();
}

bool IsTexSlot(s32 group) { return group >= 0 && group < CHARACTER_NUM_TEX_SLOTS; }

}  // namespace

u32 CharacterDesc_LodNameId(const char* name, int level) {
  // The 16 extra bytes hold "_lod", an int of up to 11 characters and the terminator, so a name
  // that fits XML_VALUE_SIZE is not cut. "hero" at level 2 hashes "hero_lod2".
  char text[XML_VALUE_SIZE + 16];
  std::snprintf(text, sizeof(text), "%s_lod%d", name, level);
  return Crc32(text).Value();
}

void CharacterDesc_Init(CharacterDesc* desc) {
  std::memset(desc, 0, sizeof(*desc));
  desc->scale = 1.0f;
}

void CharacterDesc_SetMesh(CharacterDesc* desc, int level, const char* mesh, const char* limbs) {
  if (level < 0 || level >= CHARACTER_NUM_LODS) return;
  desc->mesh[level] = mesh != nullptr ? CharacterDesc_LodNameId(mesh, level) : 0u;
  // Empty limbs text counts as no limbs, while a mesh stores 0 only when the pointer is null.
  desc->limbs[level] = limbs != nullptr && limbs[0] != '\0' ? CharacterDesc_LodNameId(limbs, level) : 0u;
}

bool CharacterDesc_AddSkin(CharacterDesc* desc, u32 nameId, int group, u32 billboardId) {
  // The three skin arrays are parallel: index n describes one skin in all of them, and numSkins is
  // raised only after they are filled.
  const u32 n = desc->numSkins;
  if (n >= static_cast<u32>(CHARACTERDESC_MAX_SKINS) || !IsTexSlot(group)) return false;
  desc->skinName[n] = nameId;
  desc->skinGroup[n] = group;
  desc->skinBillboard[n] = billboardId;
  desc->numSkins = n + 1;
  return true;
}

int CharacterDesc_XML(XML* xml, void* record) {
  auto* desc = static_cast<CharacterDesc*>(record);
  // Clearing the record first is what leaves absent fields and unused levels at 0.
  CharacterDesc_Init(desc);
  XML_Tag1z(xml, "name", desc->name, true);
  const u32 name = Crc32(desc->name).Value();

  int uselod = 0;
  XML_Tag1b(xml, "uselod", &uselod);
  desc->uselod = uselod;
  char mesh[XML_VALUE_SIZE] = "", limbs[XML_VALUE_SIZE] = "", skeleton[XML_VALUE_SIZE] = "";
  XML_Tag1z(xml, "mesh", mesh, true);
  XML_Tag1z(xml, "limbs", limbs, true);
  XML_Tag1z(xml, "skeleton", skeleton, true);
  // Without uselod only level 0 is filled.
  const int levels = uselod ? CHARACTER_NUM_LODS : 1;
  for (int level = 0; level < levels; ++level) {
    CharacterDesc_SetMesh(desc, level, mesh, limbs);
    desc->skeleton[level] = CharacterDesc_LodNameId(skeleton, level);
  }
  desc->collision = NameIdOf(xml, "collision");
  char text[XML_VALUE_SIZE] = "";
  XML_Tag1z(xml, "gender", text, true);
  // A missing gender and one starting with "0" both store 0.
  desc->gender = text[0] == '\0' || text[0] == '0' ? 0u : Crc32(text).Value();
  text[0] = '\0';
  // Here absence and "0" differ: a missing attribute keeps the 0 from CharacterDesc_Init, a text
  // starting with "0" stores the special constant.
  if (XML_Tag1z(xml, "defaultanimtable", text, true)) {
    desc->defaultAnimTable = text[0] == '0' ? CHARACTERDESC_ZERO_ANIMTABLE : Crc32(text).Value();
  }
  // A self-closed character has no "/character" row, so reading on would consume rows that belong
  // to the next record.
  if (ClosesItself(xml)) return static_cast<int>(name);

  while (!xml->end) {
    XML_GetRow(xml, aCharacterKeywords);
    if (xml->rowId == kRowEnd) break;
    switch (xml->rowId) {
      case kRowSkin: {
        int group = 0;
        XML_Tag1i(xml, "group", &group);
        // A row without a group goes to slot 0. A refused skin is reported and reading continues
        // with the next row.
        if (!CharacterDesc_AddSkin(desc, NameIdOf(xml, "name"), group, NameIdOf(xml, "billboard"))) {
          OSReport("character %s: skin row ignored (group %d, %u skins)\n", desc->name, group,
                   desc->numSkins.get());
        }
        break;
      }
      case kRowSkeleton: {
        float offset = 0.0f;
        XML_Tag1f(xml, "offset", &offset);
        // This row supplies the offset alone; the skeleton names come from the opening row. If the
        // row repeats, the last one wins.
        desc->offset = offset;
        break;
      }
      case kRowDamage:
        if (desc->numDamage < static_cast<u32>(CHARACTERDESC_MAX_DAMAGE)) {
          desc->damage[desc->numDamage.get()] = NameIdOf(xml, "character");
          desc->numDamage = desc->numDamage + 1;
        } else {
          OSReport("character %s: damage rows past %d ignored\n", desc->name, CHARACTERDESC_MAX_DAMAGE);
        }
        break;
      case kRowRagdoll:
        desc->ragdoll = NameIdOf(xml, "name");
        break;
      default:  // nested "character" rows and anything else
        // Skipping the whole section keeps its inner rows from being read as this character's own.
        XML_SkipSection(xml);
        break;
    }
  }
  return static_cast<int>(name);
}

void CharacterDesc_Fixup(void* record) {
  auto* desc = static_cast<CharacterDesc*>(record);
  // Terminated before anything else, because the reports below print the name.
  desc->name[sizeof(desc->name) - 1] = '\0';
  // The counts are unsigned, so one damaged into a huge value is cut here too. This must precede
  // the loop below, which indexes the arrays up to numSkins.
  if (desc->numSkins > static_cast<u32>(CHARACTERDESC_MAX_SKINS)) {
    OSReport("character %s: %u skins; it holds %d\n", desc->name, desc->numSkins.get(), CHARACTERDESC_MAX_SKINS);
    desc->numSkins = CHARACTERDESC_MAX_SKINS;
  }
  if (desc->numDamage > static_cast<u32>(CHARACTERDESC_MAX_DAMAGE)) {
    OSReport("character %s: %u damage characters; it holds %d\n", desc->name, desc->numDamage.get(),
             CHARACTERDESC_MAX_DAMAGE);
    desc->numDamage = CHARACTERDESC_MAX_DAMAGE;
  }
  // A skin whose group names no slot is dropped; the rest close up.
  u32 kept = 0;
  // Groups 0, 7, 2 become 0, 2 with a count of 2. kept never passes i, so no entry is overwritten
  // before it has been read.
  for (u32 i = 0; i < desc->numSkins; ++i) {
    if (!IsTexSlot(desc->skinGroup[i])) {
      OSReport("character %s: skin %u names override slot %d; ignored\n", desc->name, i, desc->skinGroup[i].get());
      continue;
    }
    desc->skinName[kept] = desc->skinName[i].get();
    desc->skinGroup[kept] = desc->skinGroup[i].get();
    desc->skinBillboard[kept] = desc->skinBillboard[i].get();
    ++kept;
  }
  desc->numSkins = kept;
}

void CharacterPaletteDesc_Fixup(void* record) {
  auto* desc = static_cast<CharacterPaletteDesc*>(record);
  if (desc->count > static_cast<u32>(CHARACTERPALETTE_MAX_SECTIONS)) desc->count = CHARACTERPALETTE_MAX_SECTIONS;
  for (u32 i = 0; i < desc->count; ++i) {
    CharacterPaletteSection& section = desc->sections[i];
    s32 first = section.first, num = section.num;
    // first is settled before num because the limit of num depends on it. First 300 with num 20
    // becomes 255 and 1; first -5 with num 10 becomes 0 and 10. The range then ends at 256 at the
    // latest.
    if (first < 0) first = 0;
    if (first > CHARACTERPALETTE_ENTRIES - 1) first = CHARACTERPALETTE_ENTRIES - 1;
    if (num < 1) num = 1;
    if (num > CHARACTERPALETTE_ENTRIES - first) num = CHARACTERPALETTE_ENTRIES - first;
    section.first = first;
    section.num = num;
  }
}

bool CharacterDesc_Register() {
  // &= does not short-circuit, so the second type is registered even when the first was refused.
  bool ok = true;
  ok &= DescMgr::RegisterType(static_cast<int>(kCharacterDescTypeId), "character", CharacterDesc_XML,
                              CharacterDesc_Fixup, sizeof(CharacterDesc), nullptr, 0, nullptr) != 0;
  ok &= DescMgr::RegisterType(static_cast<int>(kCharacterPaletteDescTypeId), "characterpalette", nullptr,
                              CharacterPaletteDesc_Fixup, sizeof(CharacterPaletteDesc), aCharacterPaletteDescriptor,
                              static_cast<int>(std::size(aCharacterPaletteDescriptor)), nullptr) != 0;
  return ok;
}
