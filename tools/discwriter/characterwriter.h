// Writes a small character whole: from a rig text (rigtext.md) holding one
// skeleton and its animations, the records and descriptors a character model
// loads.
//
// Dataset records, for a character NAME:
// - skeletons "NAME_lod0" and "NAME_lod1" (the rig's skeleton NAME, or for
//   the second its skeleton "NAME_lod1" when it has one);
// - each animation A of the rig as the skeletal animation "NAME_A";
// - two levels of detail: meshes "NAME_lod0" (eight-sided tubes) and
//   "NAME_lod1" (four-sided), each with its mesh data
//   "NAME_lodN_data" and, but for the flat level (3, drawn unskinned), its
//   skin "NAME_lodN" (one bone a vertex, with normals);
// - two palettised textures 8 texels high, "NAME_skin" and "NAME_skin_alt",
//   a stripe 4 texels wide for each colour of the look, in its main colour
//   and its alternative one (16 texels wide or the next power of two).
// The body is the rig's look "NAME" (rigtext.md): tubes and boxes riding
// the bones, each shape on the levels it names. A rig without
// one has a tube round every bone, from its origin to its first child's, or
// on past its parent's direction for a bone without children, its width and
// colour after its name (head, spine, spine1 and pelvis, arms, legs) in four
// colours (skin, top, trousers, shoes).
//
// Descriptors (names are one table across types, hence the suffixes):
// "character" NAME (uselod, both skins in override slot 0), "animtable"
// "NAME_anims" (idle, walkfwd and runfwd when the rig has "idle", "walk" and
// "run"; randomidle from "wave"; spawn from "spawn"; jump, jumpfwd and jumpdouble from "jump"; fall,
// fallfar and fallveryfar from "fall"; land and its four kinds from "land"),
// "charactercollision" "NAME_collision" (a capsule on the head and
// one on the chest, "spine1" or else "spine") and
// "characterpalette" "defaultpalettesection" (section "NAME_skin_alt":
// palette entries 1 and 2, the top and the trousers).
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "tools/discwriter/vararraywriter.h"

namespace discwriter {

// A record of a stream file: its name id and bytes.
struct StreamedRecord {
  u32 id;
  std::vector<u8> bytes;
};

struct SmallCharacter {
  std::vector<u8> dataset;
  std::string descriptors;  // the records, without the enclosing <descriptors>
  // With the meshes in stream files, the records for them (the dataset then
  // holds none of these).
  std::vector<StreamedRecord> meshes;
  std::vector<StreamedRecord> meshData;
  std::vector<StreamedRecord> textures;
};

// Where the meshes, their mesh data and the skins go.
enum class CharacterMeshes { kInDataset, kInStreamFiles };

// False with *error when the rig text does not read or lacks the skeleton.
// With levels 4 the character has all four levels of detail a person's
// character data asks for ("NAME_lod2" and "NAME_lod3", with three-sided
// tubes); with 2, the first two. The skeletons, skins and animations
// are always dataset records.
bool WriteSmallCharacter(const std::string& name, const std::string& rigText, SmallCharacter* out,
                         std::string* error, int levels = 2,
                         CharacterMeshes meshes = CharacterMeshes::kInDataset);

// As WriteSmallCharacter, the records added to a dataset being written (out's
// dataset is left empty).
bool AddSmallCharacter(DatasetWriter& dataset, const std::string& name, const std::string& rigText,
                       SmallCharacter* out, std::string* error, int levels = 2,
                       CharacterMeshes meshes = CharacterMeshes::kInDataset);

}  // namespace discwriter
