#include "tools/discwriter/characterwriter.h"

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "character/personmath.h"
#include "character/skelbone.h"
#include "character/skin_4.h"
#include "core/crc32.h"
#include "core/dataset.h"
#include "core/snipmath.h"
#include "render/core/mesh3d.h"
#include "tools/discwriter/mesh3dwriter.h"
#include "tools/discwriter/rigtext.h"
#include "tools/discwriter/rigwriter.h"
#include "tools/discwriter/texromwriter.h"
#include "tools/discwriter/vararraywriter.h"
#include "tools/discwriter/writerhelpers.h"

namespace discwriter {

namespace {

enum Stripe : int { kSkin = 0, kTop = 1, kTrousers = 2, kShoes = 3 };
constexpr int kStripes = 4;
constexpr u32 kTexWidth = 16, kTexHeight = 8;

struct Look {
  f32 radius;
  int stripe;
};

Look LookOf(const std::string& bone) {
  if (bone.find("head") != std::string::npos) return {0.12f, kSkin};
  if (bone == "spine" || bone == "spine1" || bone == "pelvis") return {0.16f, kTop};
  if (bone.find("calf") != std::string::npos) return {0.07f, kShoes};
  if (bone.find("thigh") != std::string::npos) return {0.08f, kTrousers};
  if (bone.find("hand") != std::string::npos) return {0.05f, kSkin};
  return {0.055f, kTop};
}

using personmath::Add;
using personmath::Cross;
using personmath::Mul;
using personmath::Scale;
using personmath::Sub;

f32 Length(const V_t& a) { return std::sqrt(personmath::LenSq(a)); }

// Each bone's origin in the bind pose.
std::vector<V_t> BindOrigins(const RigSkeleton& skeleton) {
  std::vector<Mtx_t> world(skeleton.bones.size());
  std::vector<V_t> origins;
  for (size_t i = 0; i < skeleton.bones.size(); ++i) {
    const RigBone& bone = skeleton.bones[i];
    Mtx_t local;
    Mtx_QV(&local, &bone.rot, &bone.pos);
    world[i] = bone.parent >= 0 ? Mul(local, world[static_cast<size_t>(bone.parent)]) : local;
    origins.push_back(V_t{world[i].m[3][0], world[i].m[3][1], world[i].m[3][2]});
  }
  return origins;
}

// Tubes of `sides` sides round every bone, with caps; the skin has the
// same vertices, each riding on its bone.
void Body(const RigSkeleton& skeleton, int sides, MeshDescription* mesh, RigSkin* skin) {
  constexpr f32 kPi = 3.14159265f;
  const std::vector<V_t> origins = BindOrigins(skeleton);
  mesh->lighting = MESH3DDATA_LIGHTING_LIT;
  mesh->normals = true;
  mesh->texCoords = true;
  skin->mode = SKIN4_MODE_SINGLES_NORMALS;
  MeshGroup group;
  group.flags = MESH3DGRP_FLAG_TWO_SIDED;
  auto add = [&](const V_t& pos, const V_t& normal, int stripe, u32 bone) {
    MeshVertex v;
    v.position = pos;
    v.normal = normal;
    v.uv[0] = (static_cast<f32>(stripe) + 0.5f) / kStripes;
    v.uv[1] = 0.5f;
    mesh->vertices.push_back(v);
    RigSkinVertex s;
    s.pos = pos;
    s.normal = normal;
    s.boneA = bone;
    skin->vertices.push_back(s);
    return static_cast<u16>(mesh->vertices.size() - 1);
  };
  for (size_t i = 0; i < skeleton.bones.size(); ++i) {
    const std::string name = apzSkelBoneNames[skeleton.bones[i].type];
    // A foot marks the sole, where its calf's tube ends: it has no tube of
    // its own (the shoe is the calf's end).
    if (name == "l foot" || name == "r foot") continue;
    const Look look = LookOf(name);
    const V_t start = origins[i];
    V_t end = start;
    bool hasChild = false;
    for (size_t c = i + 1; c < skeleton.bones.size() && !hasChild; ++c) {
      if (skeleton.bones[c].parent == static_cast<int>(i)) {
        end = origins[c];
        hasChild = true;
      }
    }
    if (!hasChild) {
      const int parent = skeleton.bones[i].parent;
      const V_t from = parent >= 0 ? Sub(start, origins[static_cast<size_t>(parent)]) : V_t{0, 1, 0};
      end = Add(start, Scale(from, 0.8f));
    }
    V_t axis = Sub(end, start);
    if (Length(axis) < 1e-4f) continue;
    V_Norm(&axis);
    V_t u = std::fabs(axis.y) < 0.9f ? Cross(V_t{0, 1, 0}, axis) : Cross(axis, V_t{0, 0, 1});
    V_Norm(&u);
    const V_t w = Cross(u, axis);
    const u32 bone = static_cast<u32>(i);
    std::vector<u16> ring[2];
    for (int end_ = 0; end_ < 2; ++end_) {
      const V_t centre = end_ == 0 ? start : end;
      for (int s = 0; s <= sides; ++s) {
        const f32 a = 2 * kPi * static_cast<f32>(s) / static_cast<f32>(sides);
        const V_t normal = Add(Scale(u, std::cos(a)), Scale(w, -std::sin(a)));
        ring[end_].push_back(add(Add(centre, Scale(normal, look.radius)), normal, look.stripe, bone));
      }
    }
    for (int s = 0; s < sides; ++s) {
      const u16 a = ring[0][static_cast<size_t>(s)], a1 = ring[0][static_cast<size_t>(s + 1)];
      const u16 b = ring[1][static_cast<size_t>(s)], b1 = ring[1][static_cast<size_t>(s + 1)];
      for (u16 index : {a, a1, b, a1, b1, b}) group.indices.push_back(index);
    }
    // Caps.
    for (int end_ = 0; end_ < 2; ++end_) {
      const V_t centre = end_ == 0 ? start : end;
      const V_t normal = end_ == 0 ? Scale(axis, -1) : axis;
      const u16 middle = add(centre, normal, look.stripe, bone);
      for (int s = 0; s < sides; ++s) {
        const u16 a = ring[end_][static_cast<size_t>(s)], a1 = ring[end_][static_cast<size_t>(s + 1)];
        for (u16 index : {middle, a, a1}) group.indices.push_back(index);
      }
    }
  }
  mesh->groups = {group};
}

// Four stripes of colour, rows alike.
Image Stripes(const u8 (&colours)[kStripes][3]) {
  Image image;
  image.width = kTexWidth;
  image.height = kTexHeight;
  for (u32 y = 0; y < kTexHeight; ++y) {
    for (u32 x = 0; x < kTexWidth; ++x) {
      const auto& c = colours[x * kStripes / kTexWidth];
      image.rgba.insert(image.rgba.end(), {c[0], c[1], c[2], 255});
    }
  }
  return image;
}

// The body's capsule rides on the chest: "spine1" where the skeleton has
// one (the bone an aiming camera hangs from), else "spine".
std::string ChestBone(const Rig& rig) {
  for (const RigSkeleton& skeleton : rig.skeletons) {
    for (const RigBone& bone : skeleton.bones) {
      if (std::string(apzSkelBoneNames[bone.type]) == "spine1") return "spine1";
    }
  }
  return "spine";
}

std::string Descriptors(const std::string& name, const Rig& rig) {
  auto has = [&](const char* anim) {
    for (const RigAnimation& a : rig.animations) {
      if (a.name == name + "_" + anim) return true;
    }
    return false;
  };
  std::string text;
  text += "<character name=\"" + name + "\" uselod=\"true\" mesh=\"" + name + "\" skeleton=\"" + name +
          "\" collision=\"" + name + "_collision\" defaultanimtable=\"" + name + "_anims\">\n";
  text += "  <skin name=\"" + name + "_skin\" group=\"0\"/>\n";
  text += "  <skin name=\"" + name + "_skin_alt\" group=\"0\"/>\n";
  text += "  <skeleton offset=\"0\"/>\n";
  if (!rig.ragdoll.empty()) text += "  <ragdoll name=\"" + rig.ragdoll + "\"/>\n";
  text += "</character>\n";
  text += "<animtable name=\"" + name + "_anims\">\n";
  if (has("idle")) text += "  <set move=\"idle\" anim=\"" + name + "_idle\" blendtime=\"6\"/>\n";
  if (has("walk")) text += "  <set move=\"walkfwd\" anim=\"" + name + "_walk\" blendtime=\"6\" velocity=\"1.4\"/>\n";
  if (has("run")) text += "  <set move=\"runfwd\" anim=\"" + name + "_run\" blendtime=\"6\" velocity=\"3.5\"/>\n";
  if (has("wave")) text += "  <set move=\"randomidle\" anim=\"" + name + "_wave\" blendtime=\"6\"/>\n";
  // The air's animations serve each of their moves: a jump from standing,
  // running and the second jump; a fall of any height; any landing. Other
  // animations serve one move each.
  const struct {
    const char* anim;
    std::vector<const char*> moves;
  } kAirMoves[] = {{"spawn", {"spawn"}},
                   {"jump", {"jump", "jumpfwd", "jumpdouble"}},
                   {"fall", {"fall", "fallfar", "fallveryfar"}},
                   {"land", {"land", "landwalk", "landrun", "landhard", "landveryhard"}},
                   // The attacks of a combo (the attack definitions name these
                   // moves) and the slingshot's aim and shot.
                   {"punch", {"meleeattack1"}},
                   {"hook", {"shockwaveattack"}},
                   {"kick", {"magicattack"}},
                   {"slingshot_idle", {"slingshot_idle"}},
                   {"slingshot_attack", {"slingshot_attack"}},
                   // An overarm throw (an NPC's act_throw).
                   {"throw", {"throw"}},
                   // Hanging from a ledge: the grab, the hang, the pull-up,
                   // the climb down into the hang and the failed pull-up.
                   {"ledge_in", {"ledge_in"}},
                   {"ledge_idle", {"ledge_idle"}},
                   {"ledge_pullup", {"ledge_pullup"}},
                   {"ledge_downgrab", {"ledge_downgrab"}},
                   {"ledge_pullup_fail", {"ledge_pullup_fail"}},
                   // A push box: taking hold, holding, a step forwards and
                   // backwards, letting go.
                   {"pushboxstep_in", {"pushboxstep_in"}},
                   {"pushboxstep_idle", {"pushboxstep_idle"}},
                   {"pushboxstep_forward", {"pushboxstep_forward"}},
                   {"pushboxstep_backward", {"pushboxstep_backward"}},
                   {"pushboxstep_out", {"pushboxstep_out"}},
                   // A box carried in both hands: lifting it from low or
                   // high, the hold, a step each way, a quarter turn each
                   // way, putting it down low or high, and the drop.
                   {"pickupbox_low_in", {"pickupbox_low_in"}},
                   {"pickupbox_high_in", {"pickupbox_high_in"}},
                   {"pickupbox_idle", {"pickupbox_idle"}},
                   {"pickupbox_forward", {"pickupbox_forward"}},
                   {"pickupbox_backward", {"pickupbox_backward"}},
                   {"pickupbox_turnleft", {"pickupbox_turnleft"}},
                   {"pickupbox_turnright", {"pickupbox_turnright"}},
                   {"pickupbox_low_out", {"pickupbox_low_out"}},
                   {"pickupbox_high_out", {"pickupbox_high_out"}},
                   {"pickupbox_drop", {"pickupbox_drop"}},
                   // A beam walked with the arms out: standing, a step each
                   // way, hanging on to either side, struggling, pulling up,
                   // and falling off to either side.
                   {"balance_idle", {"balance_idle"}},
                   {"balance_walk", {"balance_walk"}},
                   {"balance_walk_bwd", {"balance_walk_bwd"}},
                   {"balance_hang_left", {"balance_hang_left"}},
                   {"balance_hang_right", {"balance_hang_right"}},
                   {"balance_struggle", {"balance_struggle"}},
                   {"balance_pullup", {"balance_pullup"}},
                   {"balance_fail_left", {"balance_fail_left"}},
                   {"balance_fail_right", {"balance_fail_right"}}};
  for (const auto& air : kAirMoves) {
    if (!has(air.anim)) continue;
    for (const char* move : air.moves) {
      text += "  <set move=\"" + std::string(move) + "\" anim=\"" + name + "_" + air.anim + "\" blendtime=\"4\"/>\n";
    }
  }
  text += "</animtable>\n";
  text += "<charactercollision name=\"" + name + "_collision\">\n";
  text += "  <capsule bone=\"head\" zone=\"head\" length=\"0.3\" radius=\"0.15\" offset=\"0\"/>\n";
  text += "  <capsule bone=\"" + ChestBone(rig) + "\" zone=\"body\" length=\"0.5\" radius=\"0.2\" offset=\"0\"/>\n";
  text += "</charactercollision>\n";
  text += "<characterpalette name=\"defaultpalettesection\">\n";
  text += "  <palsection name=\"" + name + "_skin_alt\" first=\"1\" num=\"2\"/>\n";
  text += "</characterpalette>\n";
  return text;
}

}  // namespace

bool WriteSmallCharacter(const std::string& name, const std::string& rigText, SmallCharacter* out,
                         std::string* error, int levels, CharacterMeshes meshes) {
  const bool streamed = meshes == CharacterMeshes::kInStreamFiles;
  out->meshes.clear();
  out->meshData.clear();
  out->textures.clear();
  Rig rig;
  if (!ParseRigText(rigText, &rig, error)) return false;
  const RigSkeleton* skeleton = nullptr;
  for (const RigSkeleton& s : rig.skeletons) {
    if (s.name == name) skeleton = &s;
  }
  if (skeleton == nullptr) {
    *error = "the rig has no skeleton \"" + name + "\"";
    return false;
  }
  for (RigAnimation& animation : rig.animations) animation.name = name + "_" + animation.name;

  DatasetWriter dataset;
  static const int kSides[4] = {8, 4, 4, 4};
  for (int level = 0; level < levels && level < 4; ++level) {
    const std::string lod = name + "_lod" + std::to_string(level);
    // A rig may give the coarser level a skeleton of its own.
    const RigSkeleton* levelSkeleton = skeleton;
    for (const RigSkeleton& s : rig.skeletons) {
      if (level > 0 && s.name == lod) levelSkeleton = &s;
    }
    dataset.Add(DATASET_BONES, Id(lod), BoneArrayBytes(*levelSkeleton));
    MeshDescription mesh;
    RigSkin skin;
    Body(*levelSkeleton, kSides[level], &mesh, &skin);
    mesh.groups[0].texture = Id(name + "_skin");
    if (streamed) {
      std::vector<u8> data = Mesh3dDataBytes(mesh, error);
      std::vector<u8> record = Mesh3dBytes(mesh, Id(lod + "_data"), error);
      if (data.empty() || record.empty()) return false;
      out->meshData.push_back({Id(lod + "_data"), std::move(data)});
      out->meshes.push_back({Id(lod), std::move(record)});
    } else if (!AddMesh(dataset, mesh, Id(lod), Id(lod + "_data"), error)) {
      return false;
    }
    dataset.Add(DATASET_SKIN4ROM, Id(lod), Skin4RomBytes(skin));
  }
  for (const RigAnimation& animation : rig.animations) AddSkelAnim(dataset, Id(animation.name), animation);

  static const u8 kColours[2][kStripes][3] = {
      {{226, 184, 150}, {40, 90, 180}, {60, 60, 70}, {90, 50, 30}},
      {{226, 184, 150}, {190, 50, 40}, {70, 110, 60}, {30, 30, 30}},
  };
  TexRomSpec spec;
  spec.format = TexRomFormat::C8;
  const char* const kSkins[2] = {"_skin", "_skin_alt"};
  for (int i = 0; i < 2; ++i) {
    std::vector<u8> tex = TexRomBytes(Stripes(kColours[i]), spec, error);
    if (tex.empty()) return false;
    if (streamed) {
      out->textures.push_back({Id(name + kSkins[i]), std::move(tex)});
    } else {
      dataset.Add(DATASET_TEXTURE, Id(name + kSkins[i]), tex);
    }
  }
  out->dataset = dataset.Bytes();
  out->descriptors = Descriptors(name, rig);
  return true;
}

}  // namespace discwriter
