// The descriptor types of the character model: "character" (a character's
// meshes, skeletons and limbs per level of detail, its skins, damage
// characters, collision, ragdoll and default animation table) and
// "characterpalette" (named palette ranges used when one texture's palette is
// blended into another's).
//
// Text forms, one record each:
//   <character name="hero" uselod="true" mesh="hero" limbs="" skeleton="hero"
//              collision="hero" gender="male" defaultanimtable="hero">
//     <skin name="hero_red" group="0" billboard="hero_flat"/>
//     <skeleton offset="0.1"/>
//     <damage character="hero_hurt"/>
//     <ragdoll name="hero"/>
//   </character>
//   <characterpalette name="defaultpalettesection">
//     <palsection name="hero_red" first="16" num="16"/>
//   </characterpalette>
//
// The per-level names are stored as the name ids of "NAME_lodN".
#pragma once

#include <cstddef>

#include "core/crc32.h"
#include "core/xmlparse.h"
#include "host/bigendian.h"
#include "host/types.h"

constexpr u32 kCharacterDescTypeId = Halvoran::Crc32("character").Value();
constexpr u32 kCharacterPaletteDescTypeId = Halvoran::Crc32("characterpalette").Value();

constexpr int CHARACTER_NUM_LODS = 4;
constexpr int CHARACTER_FLAT_LOD = 3;  // a camera-facing card without skeleton
constexpr int CHARACTERDESC_MAX_SKINS = 21;
constexpr int CHARACTERDESC_MAX_DAMAGE = 2;
constexpr int CHARACTER_NUM_TEX_SLOTS = 5;  // texture override slots a skin may fill
constexpr int CHARACTERPALETTE_MAX_SECTIONS = 8;
constexpr int CHARACTERPALETTE_ENTRIES = 256;
// The default animation table of a descriptor whose text begins with "0".
constexpr u32 CHARACTERDESC_ZERO_ANIMTABLE = 0x02957955;

struct CharacterDesc {
  char name[32];  // lower case
  be_s32 uselod;  // levels 1 to 3 are used
  be_u32 mesh[CHARACTER_NUM_LODS];      // name id of "MESH_lodN"; 0 for a level not in use
  be_u32 limbs[CHARACTER_NUM_LODS];     // 0 without limbs
  be_u32 skeleton[CHARACTER_NUM_LODS];  // 0 for a level not in use
  be_f32 scale;
  be_u32 numSkins;
  be_u32 skinName[CHARACTERDESC_MAX_SKINS];       // texture name ids
  be_s32 skinGroup[CHARACTERDESC_MAX_SKINS];      // override slot, 0 to 4
  be_u32 skinBillboard[CHARACTERDESC_MAX_SKINS];  // texture of the flat level
  be_f32 offset;     // spine offset
  be_u32 collision;  // "charactercollision" name id
  be_u32 numDamage;
  be_u32 gender;     // name id; 0 none
  // Name ids of the "character" descriptors a damaged character becomes.
  // They are looked up when a damage character is made, so a damage
  // descriptor loaded after this one (or flushed before it) is found (or
  // missed) as it stands then.
  be_u32 damage[CHARACTERDESC_MAX_DAMAGE];
  be_u32 ragdoll;           // name id
  be_u32 defaultAnimTable;  // "animtable" name id; 0 none
};
static_assert(sizeof(CharacterDesc) == 376 && offsetof(CharacterDesc, mesh) == 36 &&
              offsetof(CharacterDesc, scale) == 84 && offsetof(CharacterDesc, skinName) == 92 &&
              offsetof(CharacterDesc, skinGroup) == 176 && offsetof(CharacterDesc, skinBillboard) == 260 &&
              offsetof(CharacterDesc, offset) == 344 && offsetof(CharacterDesc, damage) == 360 &&
              offsetof(CharacterDesc, defaultAnimTable) == 372);

struct CharacterPaletteSection {
  be_u32 name;   // name id of a texture
  be_s32 first;  // 0 to 255
  be_s32 num;    // 1 to 256 - first
};
struct CharacterPaletteDesc {
  be_u32 count;
  CharacterPaletteSection sections[CHARACTERPALETTE_MAX_SECTIONS];
};
static_assert(sizeof(CharacterPaletteSection) == 12 && sizeof(CharacterPaletteDesc) == 100);

// Registers both types with the descriptor manager; false when one was refused.
bool CharacterDesc_Register();

// Scale 1; everything else empty.
void CharacterDesc_Init(CharacterDesc* desc);
// The row reader of "character": the opening row's names, then the rows up
// to "/character". Returns the name id.
int CharacterDesc_XML(XML* xml, void* record);
// Keeps the counts of a record read from a binary file within its arrays,
// and ignores skins whose group names no override slot. Running it again
// changes nothing.
void CharacterDesc_Fixup(void* record);
// Keeps every section of a "characterpalette" inside the 256-entry palette.
void CharacterPaletteDesc_Fixup(void* record);

// The mesh and limbs of a level from code ("%s_lod%d"; limbs may be null or
// empty). Levels outside 0 to 3 are ignored.
void CharacterDesc_SetMesh(CharacterDesc* desc, int level, const char* mesh, const char* limbs);
// Appends a skin; false (and nothing added) when all 21 are taken or the
// group names no override slot.
bool CharacterDesc_AddSkin(CharacterDesc* desc, u32 nameId, int group, u32 billboardId);

// The name id of "NAME_lodLEVEL".
u32 CharacterDesc_LodNameId(const char* name, int level);
