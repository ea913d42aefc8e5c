// Datasets of textures and meshes: each source is a PNG picture (a texture
// record keyed by the picture's file name, as mesh descriptions name their
// textures) or a mesh description ending in ".mesh" (a mesh keyed by its file
// name without ".mesh", its mesh data by that name and ".data") or a font
// ending in ".font" (its texture, fonttext.h) or a rig text ending in ".rig"
// (its skeletons, animations, tracks, limbs and skins, each keyed by its
// name: tools/discwriter/rigtext.md).
#include <filesystem>

#include "core/crc32.h"
#include "core/dataset.h"
#include "tools/discbuilder/fonttext.h"
#include "tools/discbuilder/steps.h"
#include "tools/discwriter/mesh3dwriter.h"
#include "tools/discwriter/meshdescription.h"
#include "tools/discwriter/rigtext.h"
#include "tools/discwriter/rigwriter.h"
#include "tools/discwriter/texromwriter.h"
#include "tools/discwriter/vararraywriter.h"

namespace discbuilder {

namespace {

u32 NameId(const std::string& name) { return Halvoran::Crc32(name.c_str()).Value(); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

bool AddTexture(const StepContext& context, const std::string& source, discwriter::DatasetWriter* dataset,
                SourceFault* fault) {
  discwriter::Image image;
  std::string why;
  const std::string path = context.SourceName(source);
  if (!discwriter::ReadImagePng(path, &image, &why)) {
    *fault = SourceFault{path, 0, why};
    return false;
  }
  discwriter::TexRomSpec spec;
  spec.repeatS = spec.repeatT = true;
  spec.linearMin = true;
  spec.mipLevels = 4;
  const std::vector<u8> bytes = discwriter::TexRomBytes(image, spec, &why);
  if (bytes.empty()) {
    *fault = SourceFault{path, 0, why};
    return false;
  }
  dataset->Add(DATASET_TEXTURE, NameId(std::filesystem::path(source).filename().string()), bytes);
  return true;
}

bool AddMesh(const StepContext& context, const std::string& source, discwriter::DatasetWriter* dataset,
             SourceFault* fault) {
  std::string text;
  if (!context.ReadSource(source, &text, fault)) return false;
  discwriter::MeshDescription mesh;
  std::string why;
  const std::string path = context.SourceName(source);
  const std::string name = std::filesystem::path(source).stem().string();
  if (!discwriter::ParseMeshDescription(text, &mesh, &why) ||
      !discwriter::AddMesh(*dataset, mesh, NameId(name), NameId(name + ".data"), &why)) {
    *fault = SourceFault{path, 0, why};
    return false;
  }
  return true;
}

bool AddFont(const StepContext& context, const std::string& source, discwriter::DatasetWriter* dataset,
             SourceFault* fault) {
  std::string text;
  if (!context.ReadSource(source, &text, fault)) return false;
  DiscFont font;
  if (!MakeDiscFont(text, context.SourceName(source), std::filesystem::path(source).stem().string(), &font, fault)) {
    return false;
  }
  std::string why;
  const std::vector<u8> bytes = discwriter::FontTexRomBytes(font.bitmap, &why);
  if (bytes.empty()) {
    *fault = SourceFault{context.SourceName(source), 0, why};
    return false;
  }
  dataset->Add(DATASET_TEXTURE, NameId(font.texture), bytes);
  return true;
}

bool AddRig(const StepContext& context, const std::string& source, discwriter::DatasetWriter* dataset,
            SourceFault* fault) {
  std::string text;
  if (!context.ReadSource(source, &text, fault)) return false;
  discwriter::Rig rig;
  std::string why;
  if (!discwriter::ParseRigText(text, &rig, &why)) {
    *fault = SourceFault{context.SourceName(source), 0, why};
    return false;
  }
  discwriter::AddRigRecords(*dataset, rig);
  return true;
}

}  // namespace

bool DatasetStep(const StepContext& context, SourceFault* fault) {
  discwriter::DatasetWriter dataset;
  for (const std::string& source : context.Line().sources) {
    bool added;
    if (EndsWith(source, ".png")) {
      added = AddTexture(context, source, &dataset, fault);
    } else if (EndsWith(source, ".mesh")) {
      added = AddMesh(context, source, &dataset, fault);
    } else if (EndsWith(source, ".font")) {
      added = AddFont(context, source, &dataset, fault);
    } else if (EndsWith(source, ".rig")) {
      added = AddRig(context, source, &dataset, fault);
    } else {
      *fault = context.LineFault("a dataset is made of .png pictures, .mesh descriptions, .font fonts and .rig rigs, not '" +
                                 source + "'");
      return false;
    }
    if (!added) return false;
  }
  return context.WriteOutput(dataset.Bytes(), fault);
}

}  // namespace discbuilder
