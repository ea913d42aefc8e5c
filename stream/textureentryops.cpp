#include "stream/textureentryops.h"

#include "render/textureentry.h"
#include "stream/texromstr.h"

namespace {

const TextureEntryOps kTextureEntryOps = {
    [](u32 nameId) -> void* { return TexRomStr::Create(nameId, 0, 0); },
    [](void* entry) { static_cast<TexRomStr*>(entry)->Delete(0); },
    // A record that failed its check is ready but registered nothing.
    [](const void* entry) {
      const auto* texture = static_cast<const TexRomStr*>(entry);
      return texture->IsReady() && !texture->IsRefused();
    },
};

}  // namespace

void TexRomStr_InstallTextureEntryOps() { TextureEntry_Install(&kTextureEntryOps); }
