// Texture files of the console's texture library: the save banner's picture
// and its icons, each .png source one image, in the order given.
#include "tools/discbuilder/steps.h"
#include "tools/discwriter/tplwriter.h"

namespace discbuilder {

bool TextureFileStep(const StepContext& context, SourceFault* fault) {
  std::vector<discwriter::Image> images;
  for (const std::string& source : context.Line().sources) {
    discwriter::Image image;
    std::string why;
    if (!discwriter::ReadImagePng(context.SourceName(source), &image, &why)) {
      *fault = SourceFault{context.SourceName(source), 0, why};
      return false;
    }
    images.push_back(std::move(image));
  }
  std::string why;
  const std::vector<u8> bytes = discwriter::TplBytes(images, &why);
  if (bytes.empty()) {
    *fault = context.LineFault(why);
    return false;
  }
  return context.WriteOutput(bytes, fault);
}

}  // namespace discbuilder
