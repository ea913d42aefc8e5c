#include "tools/discwriter/characterwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "character/characterdesc.h"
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

constexpr u32 kTexHeight = 8;
constexpr u32 kStripeWidth = 4;  // texels of one colour's stripe

// The look of a rig without one: a tube round every bone, its width and
// colour after its name, in four colours (skin, top, trousers, shoes).
RigLook DefaultLook(const RigSkeleton& skeleton) {
  enum Stripe : u32 { kSkin = 0, kTop = 1, kTrousers = 2, kShoes = 3 };
  RigLook look;
  const struct {
    const char* name;
    u8 rgb[3];
    u8 alt[3];
  } kColours[] = {{"skin", {226, 184, 150}, {226, 184, 150}},
                  {"top", {40, 90, 180}, {190, 50, 40}},
                  {"trousers", {60, 60, 70}, {70, 110, 60}},
                  {"shoes", {90, 50, 30}, {30, 30, 30}}};
  for (const auto& c : kColours) {
    RigColour colour;
    colour.name = c.name;
    std::copy(c.rgb, c.rgb + 3, colour.rgb);
    std::copy(c.alt, c.alt + 3, colour.alt);
    look.colours.push_back(colour);
  }
  for (const RigBone& bone : skeleton.bones) {
    const std::string name = apzSkelBoneNames[bone.type];
    // A foot marks the sole, where its calf's tube ends: it has no tube of
    // its own (the shoe is the calf's end).
    if (name == "l foot" || name == "r foot") continue;
    RigShape tube;
    tube.boneType = bone.type;
    auto set = [&](f32 radius, u32 colour) {
      tube.radius = tube.endRadius = radius;
      tube.colour = colour;
    };
    if (name.find("head") != std::string::npos) {
      set(0.12f, kSkin);
    } else if (name == "spine" || name == "spine1" || name == "pelvis") {
      set(0.16f, kTop);
    } else if (name.find("calf") != std::string::npos) {
      set(0.07f, kShoes);
    } else if (name.find("thigh") != std::string::npos) {
      set(0.08f, kTrousers);
    } else if (name.find("hand") != std::string::npos) {
      set(0.05f, kSkin);
    } else {
      set(0.055f, kTop);
    }
    look.shapes.push_back(tube);
  }
  return look;
}

// The rig's look of the name, or the default one.
RigLook LookOf(const Rig& rig, const std::string& name, const RigSkeleton& skeleton) {
  for (const RigLook& look : rig.looks) {
    if (look.name == name) return look;
  }
  return DefaultLook(skeleton);
}

// The texture's width: a stripe a colour, a power of two of 16 or more.
u32 TexWidth(const RigLook& look) {
  u32 width = 16;
  while (width < kStripeWidth * look.colours.size()) width *= 2;
  return width;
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

// The look's shapes round the skeleton's bones, in the bind pose, those the
// level draws: tubes of `sides` sides with caps, and boxes (with faces of
// their own on level 0 unless round, else with shared corners); the
// skin has the same vertices, each riding on its bone. A shape on a bone the
// skeleton lacks is left out.
void Body(const RigSkeleton& skeleton, const RigLook& look, int level, int sides, MeshDescription* mesh,
          RigSkin* skin) {
  constexpr f32 kPi = 3.14159265f;
  const std::vector<V_t> origins = BindOrigins(skeleton);
  const f32 texWidth = static_cast<f32>(TexWidth(look));
  mesh->lighting = MESH3DDATA_LIGHTING_LIT;
  mesh->normals = true;
  mesh->texCoords = true;
  skin->mode = SKIN4_MODE_SINGLES_NORMALS;
  MeshGroup group;
  group.flags = MESH3DGRP_FLAG_TWO_SIDED;
  auto add = [&](const V_t& pos, const V_t& normal, u32 colour, u32 bone) {
    MeshVertex v;
    v.position = pos;
    v.normal = normal;
    v.uv[0] = (static_cast<f32>(colour * kStripeWidth) + 0.5f * kStripeWidth) / texWidth;
    v.uv[1] = 0.5f;
    mesh->vertices.push_back(v);
    RigSkinVertex s;
    s.pos = pos;
    s.normal = normal;
    s.boneA = bone;
    skin->vertices.push_back(s);
    return static_cast<u16>(mesh->vertices.size() - 1);
  };
  for (const RigShape& shape : look.shapes) {
    if (level >= shape.levels) continue;
    size_t i = 0;
    while (i < skeleton.bones.size() && skeleton.bones[i].type != shape.boneType) ++i;
    if (i == skeleton.bones.size()) continue;
    const u32 bone = static_cast<u32>(i);
    const V_t start = origins[i];
    if (shape.kind == RigShape::kBox) {
      const V_t centre = Add(start, shape.at);
      const V_t half = Scale(shape.size, 0.5f);
      if (level > 0 || shape.round) {
        // Eight corners shared by the faces, their normals pointing out from
        // the centre.
        u16 corner[8];
        for (int c = 0; c < 8; ++c) {
          const V_t d{(c & 1) ? half.x : -half.x, (c & 2) ? half.y : -half.y, (c & 4) ? half.z : -half.z};
          V_t n = d;
          V_Norm(&n);
          corner[c] = add(Add(centre, d), n, shape.colour, bone);
        }
        static constexpr int kFaces[6][4] = {{1, 3, 7, 5}, {0, 4, 6, 2}, {2, 6, 7, 3},
                                             {0, 1, 5, 4}, {4, 5, 7, 6}, {0, 2, 3, 1}};
        for (const auto& f : kFaces) {
          for (int k : {0, 1, 2, 0, 2, 3}) group.indices.push_back(corner[f[k]]);
        }
        continue;
      }
      // Each face with corners of its own, their normals the face's.
      const V_t kAxes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      for (int axis = 0; axis < 3; ++axis) {
        for (f32 sign : {1.0f, -1.0f}) {
          const V_t n = Scale(kAxes[axis], sign);
          const V_t a = kAxes[(axis + 1) % 3], b = kAxes[(axis + 2) % 3];
          const f32 h[3] = {half.x, half.y, half.z};
          const V_t face = Add(centre, Scale(n, h[axis]));
          const V_t da = Scale(a, h[(axis + 1) % 3]), db = Scale(b, h[(axis + 2) % 3]);
          const u16 c0 = add(Sub(Sub(face, da), db), n, shape.colour, bone);
          const u16 c1 = add(Sub(Add(face, da), db), n, shape.colour, bone);
          const u16 c2 = add(Add(Add(face, da), db), n, shape.colour, bone);
          const u16 c3 = add(Add(Sub(face, da), db), n, shape.colour, bone);
          for (u16 index : {c0, c1, c2, c0, c2, c3}) group.indices.push_back(index);
        }
      }
      continue;
    }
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
    if (shape.length > 0.0f) end = Add(start, Scale(axis, shape.length));
    V_t u = std::fabs(axis.y) < 0.9f ? Cross(V_t{0, 1, 0}, axis) : Cross(axis, V_t{0, 0, 1});
    V_Norm(&u);
    const V_t w = Cross(u, axis);
    // A ring of `sides` vertices at each end (a tube is one colour: its
    // texture coordinates need no seam); the caps are fans over the rings.
    const size_t n = static_cast<size_t>(sides);
    std::vector<u16> ring[2];
    for (int end_ = 0; end_ < 2; ++end_) {
      const V_t centre = end_ == 0 ? start : end;
      const f32 radius = end_ == 0 ? shape.radius : shape.endRadius;
      for (int s = 0; s < sides; ++s) {
        const f32 a = 2 * kPi * static_cast<f32>(s) / static_cast<f32>(sides);
        const V_t normal = Add(Scale(u, std::cos(a)), Scale(w, -std::sin(a)));
        ring[end_].push_back(add(Add(centre, Scale(normal, radius)), normal, shape.colour, bone));
      }
    }
    for (size_t s = 0; s < n; ++s) {
      const u16 a = ring[0][s], a1 = ring[0][(s + 1) % n];
      const u16 b = ring[1][s], b1 = ring[1][(s + 1) % n];
      for (u16 index : {a, a1, b, a1, b1, b}) group.indices.push_back(index);
    }
    for (size_t s = 1; s + 1 < n; ++s) {
      for (u16 index : {ring[0][0], ring[0][s + 1], ring[0][s]}) group.indices.push_back(index);
      for (u16 index : {ring[1][0], ring[1][s], ring[1][s + 1]}) group.indices.push_back(index);
    }
  }
  mesh->groups = {group};
}

// A stripe of each colour (its main or its alternative one), rows alike;
// the texels past the last stripe take the last colour.
Image Stripes(const RigLook& look, bool alt) {
  Image image;
  image.width = TexWidth(look);
  image.height = kTexHeight;
  for (u32 y = 0; y < kTexHeight; ++y) {
    for (u32 x = 0; x < image.width; ++x) {
      const size_t index = std::min<size_t>(x / kStripeWidth, look.colours.size() - 1);
      const u8* c = alt ? look.colours[index].alt : look.colours[index].rgb;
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
  DatasetWriter dataset;
  if (!AddSmallCharacter(dataset, name, rigText, out, error, levels, meshes)) return false;
  out->dataset = dataset.Bytes();
  return true;
}

bool AddSmallCharacter(DatasetWriter& dataset, const std::string& name, const std::string& rigText,
                       SmallCharacter* out, std::string* error, int levels, CharacterMeshes meshes) {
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

  const RigLook look = LookOf(rig, name, *skeleton);
  static const int kSides[4] = {8, 4, 3, 3};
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
    Body(*levelSkeleton, look, level, kSides[level], &mesh, &skin);
    if (mesh.vertices.size() > 0xFFFF) {
      *error = "the look of " + lod + " has more than 65535 vertices";
      return false;
    }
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
    // The flat level draws its mesh unskinned: it has no skin.
    if (level < CHARACTER_FLAT_LOD) dataset.Add(DATASET_SKIN4ROM, Id(lod), Skin4RomBytes(skin));
  }
  for (const RigAnimation& animation : rig.animations) AddSkelAnim(dataset, Id(animation.name), animation);

  TexRomSpec spec;
  spec.format = TexRomFormat::C8;
  const char* const kSkins[2] = {"_skin", "_skin_alt"};
  for (int i = 0; i < 2; ++i) {
    std::vector<u8> tex = TexRomBytes(Stripes(look, i == 1), spec, error);
    if (tex.empty()) return false;
    if (streamed) {
      out->textures.push_back({Id(name + kSkins[i]), std::move(tex)});
    } else {
      dataset.Add(DATASET_TEXTURE, Id(name + kSkins[i]), tex);
    }
  }
  out->dataset.clear();
  out->descriptors = Descriptors(name, rig);
  return true;
}

}  // namespace discwriter
