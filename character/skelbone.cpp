/*
 * Converts bone types to names and back, hashes ordered lists of bone types, and finds the marker
 * type of a name id. A bone type is simply a position in the name table, so both conversions read
 * that one table, while markers have a table of their own. The functions do not depend on one
 * another and keep no state, so they can be called in any order.
 */
#include "character/skelbone.h"

#include <cstring>

#include "core/crc32.h"

// The order is the numbering: "unknown" is 0, "head" is 1. Inserting or moving a name renumbers
// the ones after it and changes the hashes built from those numbers. With fewer names than
// SKELBONE_NUM_TYPES the array would end in null pointers, which the string compare would then
// read.
const char* const apzSkelBoneNames[SKELBONE_NUM_TYPES] = {
    "unknown", "head", "neck", "neck1", "neck2", "neck3", "neck4", "ponytail1", "ponytail11", "ponytail12",
    "ponytail13", "ponytail14", "ponytail2", "ponytail21", "ponytail22", "ponytail23", "ponytail24", "hair0",
    "hair01", "hair02", "hair03", "hair04", "hair05", "hair11", "hair12", "hair13", "hair2", "hair21",
    "hair22", "hair23", "root", "pelvis", "spine", "spine1", "spine2", "spine3", "spine4", "l clavicle",
    "l upperarm", "l forearm", "l hand", "l finger0", "l finger01", "l finger02", "l finger1", "l finger11",
    "l finger12", "l finger2", "l finger21", "l finger22", "l finger3", "l finger31", "l finger32",
    "l finger4", "l finger41", "l finger42", "r clavicle", "r upperarm", "r forearm", "r hand", "r finger0",
    "r finger01", "r finger02", "r finger1", "r finger11", "r finger12", "r finger2", "r finger21",
    "r finger22", "r finger3", "r finger31", "r finger32", "r finger4", "r finger41", "r finger42", "l thigh",
    "l calf", "l foot", "l toe0", "l toe01", "l toe02", "l toe1", "l toe11", "l toe12", "l toe2", "l toe21",
    "l toe22", "l toe3", "l toe31", "l toe32", "l toe4", "l toe41", "l toe42", "r thigh", "r calf", "r foot",
    "r toe0", "r toe01", "r toe02", "r toe1", "r toe11", "r toe12", "r toe2", "r toe21", "r toe22", "r toe3",
    "r toe31", "r toe32", "r toe4", "r toe41", "r toe42", "tail", "tail1", "tail2", "tail3", "tail4",
    "l tail", "l tail1", "l tail2", "l tail3", "l tail4", "r tail", "r tail1", "r tail2", "r tail3",
    "r tail4", "l jacket1", "l jacket2", "l jacket3", "r jacket1", "r jacket2", "r jacket3", "c jacket1",
    "c jacket2", "hood", "l dress1", "l dress11", "l dress12", "l dress13", "l dress2", "l dress21",
    "l dress22", "l dress23", "l dress3", "l dress31", "l dress32", "l dress33", "l dress4", "l dress41",
    "l dress42", "l dress43", "r dress1", "r dress11", "r dress12", "r dress13", "r dress2", "r dress21",
    "r dress22", "r dress23", "r dress3", "r dress31", "r dress32", "r dress33", "r dress4", "r dress41",
    "r dress42", "r dress43", "l ear", "r ear", "l eye", "l eyeball", "l eyetop", "l eyebottom",
    "l eyelidtop", "l eyelidbottom", "r eye", "r eyeball", "r eyetop", "r eyebottom", "r eyelidtop",
    "r eyelidbottom", "tongue", "mouth", "mouthtop1", "mouthtop2", "mouthtop3", "mouthtop4", "mouthtop5",
    "mouthbottom1", "mouthbottom2", "mouthbottom3", "mouthbottom4", "mouthbottom5", "cape", "l cape0",
    "l cape01", "l cape02", "l cape1", "l cape11", "l cape12", "r cape0", "r cape01", "r cape02", "r cape1",
    "r cape11", "r cape12", "m cape0", "m cape01", "m cape02", "r frontleg0", "r frontleg01", "r frontleg02",
    "r frontleg03", "r frontleg04", "r middleleg0", "r middleleg01", "r middleleg02", "r middleleg03",
    "r middleleg04", "r backleg0", "r backleg01", "r backleg02", "r backleg03", "r backleg04", "l frontleg0",
    "l frontleg01", "l frontleg02", "l frontleg03", "l frontleg04", "l middleleg0", "l middleleg01",
    "l middleleg02", "l middleleg03", "l middleleg04", "l backleg0", "l backleg01", "l backleg02",
    "l backleg03", "l backleg04",
};

namespace {

struct MarkerName {
  u32 id;
  int type;
};

// The rows are sorted by type, not by id, so they are searched from the front. No row uses type 0,
// which leaves 0 free to mean that nothing was found.
constexpr MarkerName kMarkerNames[] = {
    {0x13CD95FD, 33},  {0xE9C2A89E, 34},  {0x8372886C, 35},  {0xD3AE71BC, 36},  {0x29A14CDF, 37},
    {0x43116C2D, 38},  {0x895E4245, 39},  {0x73517F26, 40},  {0x19E15FD4, 41},  {0xDB5C44C2, 65},
    {0x215379A1, 66},  {0xFAFC5FC6, 97},  {0x00F362A5, 98},  {0x8EBD12CB, 129}, {0x1E020F5A, 130},
    {0xE40D3239, 131}, {0x92C6C5DF, 132}, {0x68C9F8BC, 133}, {0x19A9767E, 134}, {0xB6611DB0, 135},
    {0x4C6E20D3, 136}, {0x363BD6D8, 137},
};
// The groups hold 9, 2, 2 and 9 types, 22 together.
static_assert(sizeof kMarkerNames / sizeof kMarkerNames[0] == 22);

}  // namespace

// Compares with each name in turn until one matches. The name "unknown" gives 0, which is a valid
// type, so failure has to be tested as a negative result.
int SkelBone_StringToType(const char* name) {
  for (int type = 0; type < SKELBONE_NUM_TYPES; ++type) {
    if (std::strcmp(apzSkelBoneNames[type], name) == 0) return type;
  }
  return -1;
}

void SkelBone_TypeToString2(int type, char* out) {
  // A -1 from SkelBone_StringToType ends up as the empty string too. The longest names, such as "l
  // eyelidbottom", take 15 bytes with their terminator, so the unbounded copy fits
  // SKELBONE_NAME_SIZE.
  const char* name = type >= 0 && type < SKELBONE_NUM_TYPES ? apzSkelBoneNames[type] : "";
  std::strcpy(out, name);
}

u32 SkelBone_TypesHash(const u16* types, u32 count) {
  u32 crc = 0xFFFFFFFFu;
  for (u32 i = 0; i < count; ++i) {
    // The high byte goes first whatever the byte order of the host: type 0x0102 feeds 0x01, then
    // 0x02.
    for (const u8 byte : {static_cast<u8>(types[i] >> 8), static_cast<u8>(types[i])}) {
      crc = Halvoran::kCrc32Table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    }
  }
  // An empty list returns 0, the inverse of the start value, and types is then not read at all.
  return ~crc;
}

int SkelMarker_GetSkelMarker(u32 id) {
  for (const MarkerName& marker : kMarkerNames) {
    if (marker.id == id) return marker.type;
  }
  return 0;
}
