// Datasets of textures and meshes: each source is a PNG picture (a texture
// record keyed by the picture's file name, as mesh descriptions name their
// textures, or by the id an option "id=FILE:XXXXXXXX" gives it) or a mesh
// description ending in ".mesh" (a mesh keyed by its file name without
// ".mesh", its mesh data by that name and ".data") or a font ending in
// ".font" (its texture, fonttext.h) or a rig text ending in ".rig" (its
// skeletons, animations, tracks, limbs and skins, each keyed by its name:
// tools/discwriter/rigtext.md). And texture stream files: pictures the game
// streams in one at a time as it asks for them, keyed the same way.
#include <filesystem>
#include <map>
#include <set>

#include "core/crc32.h"
#include "core/dataset.h"
#include "stream/streamfiles.h"
#include "tools/discbuilder/fonttext.h"
#include "tools/discbuilder/steps.h"
#include "tools/discwriter/mesh3dwriter.h"
#include "tools/discwriter/meshdescription.h"
#include "tools/discwriter/rigtext.h"
#include "tools/discwriter/rigwriter.h"
#include "tools/discwriter/streamfilewriter.h"
#include "tools/discwriter/texromwriter.h"
#include "tools/discwriter/vararraywriter.h"

namespace discbuilder {

namespace {

u32 NameId(const std::string& name) { return Halvoran::Crc32(name.c_str()).Value(); }

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

std::string FileName(const std::string& source) { return std::filesystem::path(source).filename().string(); }

// The keys of the line's pictures: an option "id=FILE:XXXXXXXX" keys the
// picture FILE (the file name of one of the line's .png sources) by the
// hexadecimal id instead of its file name's CRC-32, for pictures the game
// knows only by id. False with *fault at an option that does not fit, or when
// two pictures would share a key.
bool PictureKeys(const StepContext& context, std::map<std::string, u32>* keys, SourceFault* fault) {
  std::set<std::string> pictures;
  for (const std::string& source : context.Line().sources) {
    if (EndsWith(source, ".png")) pictures.insert(FileName(source));
  }
  for (const std::string& picture : pictures) (*keys)[picture] = NameId(picture);
  std::set<std::string> given;
  for (const auto& [key, value] : context.Line().options) {
    if (key != "id") continue;
    const size_t colon = value.rfind(':');
    const std::string file = colon == std::string::npos ? "" : value.substr(0, colon);
    const std::string hex = colon == std::string::npos ? "" : value.substr(colon + 1);
    if (file.empty() || hex.empty() || hex.size() > 8 ||
        hex.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      *fault = context.LineFault("an id is given as id=FILE:XXXXXXXX (up to eight hexadecimal digits), not 'id=" +
                                 value + "'");
      return false;
    }
    if (pictures.count(file) == 0) {
      *fault = context.LineFault("the id '" + value + "' names no picture of the line");
      return false;
    }
    if (!given.insert(file).second) {
      *fault = context.LineFault("the picture " + file + " is given an id twice");
      return false;
    }
    (*keys)[file] = static_cast<u32>(std::stoul(hex, nullptr, 16));
  }
  std::map<u32, std::string> owners;
  for (const auto& [picture, id] : *keys) {
    const auto [at, fresh] = owners.emplace(id, picture);
    if (!fresh) {
      *fault = context.LineFault("the pictures " + at->second + " and " + picture + " have the same key");
      return false;
    }
  }
  return true;
}

bool ReadPicture(const StepContext& context, const std::string& source, discwriter::Image* image,
                 SourceFault* fault) {
  std::string why;
  const std::string path = context.SourceName(source);
  if (discwriter::ReadImagePng(path, image, &why)) return true;
  *fault = SourceFault{path, 0, why};
  return false;
}

bool AddTexture(const StepContext& context, const std::string& source, u32 key, discwriter::DatasetWriter* dataset,
                SourceFault* fault) {
  discwriter::Image image;
  if (!ReadPicture(context, source, &image, fault)) return false;
  discwriter::TexRomSpec spec;
  spec.repeatS = spec.repeatT = true;
  spec.linearMin = true;
  spec.mipLevels = 4;
  std::string why;
  const std::vector<u8> bytes = discwriter::TexRomBytes(image, spec, &why);
  if (bytes.empty()) {
    *fault = SourceFault{context.SourceName(source), 0, why};
    return false;
  }
  dataset->Add(DATASET_TEXTURE, key, bytes);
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
  std::map<std::string, u32> keys;
  if (!PictureKeys(context, &keys, fault)) return false;
  discwriter::DatasetWriter dataset;
  for (const std::string& source : context.Line().sources) {
    bool added;
    if (EndsWith(source, ".png")) {
      added = AddTexture(context, source, keys[FileName(source)], &dataset, fault);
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

// Whole-screen pictures drawn about texel for texel: no mip levels, clamped
// at their edges, 16 bits a texel (RGB565 when every texel is opaque, else
// RGB5A3), so that a picture of 512 by 256 takes 256 KB of the stream's
// blocks while it is shown.
bool TextureStreamStep(const StepContext& context, SourceFault* fault) {
  std::map<std::string, u32> keys;
  if (!PictureKeys(context, &keys, fault)) return false;
  discwriter::StreamFileWriter file(STREAM_TYPE_TEXTURE);
  for (const std::string& source : context.Line().sources) {
    if (!EndsWith(source, ".png")) {
      *fault = context.LineFault("a texture stream is made of .png pictures, not '" + source + "'");
      return false;
    }
    discwriter::Image image;
    if (!ReadPicture(context, source, &image, fault)) return false;
    bool opaque = true;
    for (size_t i = 3; i < image.rgba.size() && opaque; i += 4) opaque = image.rgba[i] == 255;
    discwriter::TexRomSpec spec;
    spec.format = opaque ? discwriter::TexRomFormat::RGB565 : discwriter::TexRomFormat::RGB5A3;
    spec.linearMin = true;
    std::string why;
    const std::vector<u8> bytes = discwriter::TexRomBytes(image, spec, &why);
    if (bytes.empty()) {
      *fault = SourceFault{context.SourceName(source), 0, why};
      return false;
    }
    file.Add(keys[FileName(source)], bytes);
  }
  const std::vector<u8> bytes = file.Bytes();
  if (bytes.empty()) {
    *fault = context.LineFault("the texture stream does not fit in 4 GB");
    return false;
  }
  return context.WriteOutput(bytes, fault);
}

}  // namespace discbuilder
