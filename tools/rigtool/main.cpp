// brisvane_rig write RIG.txt OUT
// brisvane_rig matrices RIG [--skeleton NAME] [--animation NAME] [--time TICKS | --seconds S] [--markers]
//
// write: reads a rig text (tools/discwriter/rigtext.md) and writes its records
// as one dataset file.
//
// matrices: loads a rig (a dataset file, or a rig text written in memory) as
// the game loads a dataset, fixes it up, poses a skeleton (the first one
// unless named) with a skeletal animation (none unless named) at a time
// (ticks; the animation's start by default) and prints each bone's matrix,
// then each marker's with --markers: one header line, then the four rows.
// A rig that does not read, a refused record or a missing name is reported
// with exit status 1.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "character/bonearray.h"
#include "character/cs_skelanim.h"
#include "character/datasetfixups.h"
#include "character/skelbone.h"
#include "core/crc32.h"
#include "core/dataset.h"
#include "core/db_fix.h"
#include "core/snipheap.h"
#include "host/cmdline/commandline.h"
#include "tools/discwriter/rigtext.h"
#include "tools/discwriter/rigwriter.h"

namespace {

bool ReadFile(const std::string& path, std::vector<u8>* out) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return false;
  out->assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
  return !file.bad();
}

// The dataset bytes of a rig file: as they are, or written from a rig text.
bool RigBytes(const std::string& path, std::vector<u8>* out) {
  std::vector<u8> bytes;
  if (!ReadFile(path, &bytes)) {
    std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
    return false;
  }
  if (Data_isDataset(bytes.data(), static_cast<u32>(bytes.size()))) {
    *out = std::move(bytes);
    return true;
  }
  discwriter::Rig rig;
  std::string error;
  if (!discwriter::ParseRigText(std::string(bytes.begin(), bytes.end()), &rig, &error)) {
    std::fprintf(stderr, "%s:%s\n", path.c_str(), error.substr(4).c_str());
    return false;
  }
  *out = discwriter::RigDatasetBytes(rig);
  return true;
}

int Write(const std::string& in, const std::string& out) {
  std::vector<u8> bytes;
  if (!RigBytes(in, &bytes)) return 1;
  std::ofstream file(out, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) {
    std::fprintf(stderr, "%s: cannot be written\n", out.c_str());
    return 1;
  }
  return 0;
}

// A record by name, or the type's first record when the name is empty.
void* Record(Dataset* dataset, int type, const std::string& name) {
  if (!name.empty()) return Dataset_Find(dataset, type, Halvoran::Crc32(name.c_str()).Value());
  VarArray* records = Dataset_Type(dataset, type);
  return records != nullptr && VarArray_NumElements(records) > 0 ? VarArray_Element(records, 0, nullptr, nullptr)
                                                                 : nullptr;
}

void PrintMtx(const Mtx_t& m) {
  for (const auto& row : m.m) std::printf("  %12.6f %12.6f %12.6f %12.6f\n", row[0], row[1], row[2], row[3]);
}

struct PoseOptions {
  std::string skeleton;
  std::string animation;
  double ticks = 0.0;
  bool haveTime = false;
  bool markers = false;
};

int Matrices(const std::string& path, const PoseOptions& options) {
  std::vector<u8> bytes;
  if (!RigBytes(path, &bytes)) return 1;
  Mem_InitCoreHeaps();
  Character_InstallDatasetFixers();
  auto* image = static_cast<u8*>(_Mem_AllocAlign(static_cast<u32>(bytes.size()), ALIGN_128));
  Dataset* dataset = Dataset_New();
  if (image == nullptr || dataset == nullptr) {
    std::fprintf(stderr, "%s: too large to load\n", path.c_str());
    return 1;
  }
  std::copy(bytes.begin(), bytes.end(), image);
  if (!Dataset_NewROM(dataset, image, static_cast<u32>(bytes.size()), path.c_str())) return 1;
  Dataset_Fixup(dataset, nullptr);

  const auto* skeleton = static_cast<const BoneArray*>(Record(dataset, DATASET_BONES, options.skeleton));
  if (skeleton == nullptr || BoneArray_NumBones(skeleton) == 0) {
    std::fprintf(stderr, "%s: no skeleton %s\n", path.c_str(), options.skeleton.c_str());
    return 1;
  }
  BoneArray* pose = BoneArray_Clone(skeleton);
  const int numBones = BoneArray_NumBones(pose);
  f32 time = static_cast<f32>(options.ticks);
  if (!options.animation.empty()) {
    const auto* anim = static_cast<const SkelAnim*>(Record(dataset, DATASET_SKELANIM, options.animation));
    if (anim == nullptr) {
      std::fprintf(stderr, "%s: no animation %s\n", path.c_str(), options.animation.c_str());
      return 1;
    }
    // Each bone takes the entry of its bone type.
    std::vector<short> translation(numBones, -1);
    for (int i = 0; i < numBones; ++i) {
      for (int e = 0; e < SkelAnim_NumAnims(anim); ++e) {
        if (SkelAnim_BoneType(anim, e) == BoneArray_Bone(pose, i)->type) translation[i] = static_cast<short>(e);
      }
    }
    if (!options.haveTime) time = SkelAnim_StartTime(anim);
    std::vector<u16> cursors(3 * numBones, 0);
    BoneArray_Animate(pose, anim, translation.data(), time, cursors.data());
  }

  std::vector<Mtx_t> boneMtx(numBones);
  std::vector<Mtx_t> markerMtx(BoneArray_NumMarkers(pose) + 1);
  BoneArray_MakeMtx(pose, 0.0f, boneMtx.data(), markerMtx.data());
  std::printf("time %g ticks\n", static_cast<double>(time));
  for (int i = 0; i < numBones; ++i) {
    char name[SKELBONE_NAME_SIZE];
    SkelBone_TypeToString2(BoneArray_Bone(pose, i)->type, name);
    std::printf("bone %d \"%s\"\n", i, name);
    PrintMtx(boneMtx[i]);
  }
  for (int i = 0; options.markers && i < BoneArray_NumMarkers(pose); ++i) {
    std::printf("marker %d type %d on bone %d\n", i, BoneArray_Marker(pose, i)->type, BoneArray_Marker(pose, i)->bone);
    PrintMtx(markerMtx[i]);
  }
  BoneArray_Delete(pose);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  host::CommandLine cli{"Writes rigs and prints the bone matrices of a written rig at a time."};
  cli.RequireSubcommands(1);

  std::string in, out;
  host::CommandLine& write = cli.AddSubcommand("write", "Write a rig text as a dataset file");
  write.AddOption("RIG", in, "rig text").Required();
  write.AddOption("OUT", out, "dataset file to write").Required();

  PoseOptions options;
  std::string rig;
  double seconds = 0.0;
  host::CommandLine& matrices = cli.AddSubcommand("matrices", "Print the bone matrices of a rig at a time");
  matrices.AddOption("RIG", rig, "dataset file or rig text").Required();
  matrices.AddOption("--skeleton", options.skeleton, "skeleton name (the first one by default)");
  matrices.AddOption("--animation", options.animation, "skeletal animation name (none by default)");
  host::CommandLine::Option ticks = matrices.AddOption("--time", options.ticks, "time in ticks (4800 a second)");
  const host::CommandLine::Option secs = matrices.AddOption("--seconds", seconds, "time in seconds");
  ticks.Excludes(secs);
  matrices.AddFlag("--markers", options.markers, "also print the marker matrices");

  if (const auto status = cli.Parse(argc, argv)) return *status;
  if (write.Parsed()) return Write(in, out);
  if (secs.Given()) options.ticks = seconds * 4800.0;
  options.haveTime = ticks.Given() || secs.Given();
  return Matrices(rig, options);
}
