// The descriptor type "virtualkeyboardelement", which lays the on-screen
// keyboard out; the game registers it with its other descriptor types.
#include "ui/virtualkeyboardelement.h"

#include "core/descmgr.h"

namespace {
using Desc = VirtualKeyboardElementDesc;

constexpr DescriptorEntry Fraction(const char* keyword, u32 offset) {
  return DescFloat(keyword, offset, 0.0f, 0.0f, 1.0f, 0.002f);
}
constexpr DescriptorEntry Scale(const char* keyword, u32 offset) {
  return DescFloat(keyword, offset, 1.0f, 0.0f, 10.0f, 0.02f);
}
constexpr DescriptorEntry Alpha(const char* keyword, u32 offset) {
  return DescFloat(keyword, offset, 255.0f, 0.0f, 255.0f, 0.51f);
}
// The background may reach past the screen's edges.
constexpr DescriptorEntry Extent(const char* keyword, u32 offset) {
  return DescFloat(keyword, offset, 0.0f, -1.0f, 2.0f, 0.006f);
}
}  // namespace

// The rows stand in the order of the file's groups, not of the record.
const DescriptorEntry aVirtualKeyboardElementDescriptor[36] = {
    DescGroup("settings"),
    Fraction("x", offsetof(Desc, x)),
    Fraction("y", offsetof(Desc, y)),
    Fraction("keysize", offsetof(Desc, keysize)),
    Fraction("lineindent", offsetof(Desc, lineindent)),
    Fraction("keygap", offsetof(Desc, keygap)),
    Fraction("linegap", offsetof(Desc, linegap)),
    DescCrc32("keytexture", offsetof(Desc, keytexture)),
    Alpha("keyalpha", offsetof(Desc, keyalpha)),
    Alpha("keyselectedalpha", offsetof(Desc, keyselectedalpha)),
    Scale("textscale", offsetof(Desc, textscale)),
    Scale("highlightscale", offsetof(Desc, highlightscale)),
    DescBool("standardmodel", offsetof(Desc, standardmodel), true),
    DescGroup("specialkeys"),
    Fraction("spacewidth", offsetof(Desc, spacewidth)),
    Fraction("specialleftx", offsetof(Desc, specialleftx)),
    Fraction("specialrightx", offsetof(Desc, specialrightx)),
    Fraction("specialy", offsetof(Desc, specialy)),
    Fraction("specialwidth", offsetof(Desc, specialwidth)),
    DescCrc32("spacekeytexture", offsetof(Desc, spacekeytexture)),
    DescCrc32("specialkeytexture", offsetof(Desc, specialkeytexture)),
    DescGroup("input"),
    Fraction("x", offsetof(Desc, inputx)),
    Fraction("y", offsetof(Desc, inputy)),
    Fraction("width", offsetof(Desc, inputwidth)),
    Fraction("height", offsetof(Desc, inputheight)),
    DescCrc32("texture", offsetof(Desc, inputtexture)),
    DescGroup("background"),
    Extent("x", offsetof(Desc, backgroundx)),
    Extent("y", offsetof(Desc, backgroundy)),
    Extent("width", offsetof(Desc, backgroundwidth)),
    Extent("height", offsetof(Desc, backgroundheight)),
    DescGroup("prompttext"),
    Fraction("x", offsetof(Desc, promptx)),
    Fraction("y", offsetof(Desc, prompty)),
    Scale("textscale", offsetof(Desc, prompttextscale)),
};

void VirtualKeyboardElementDesc_Fixup(void* record) {
  auto* desc = static_cast<Desc*>(record);
  desc->keyalpha = desc->keyalpha.get() / 255.0f;
  desc->keyselectedalpha = desc->keyselectedalpha.get() / 255.0f;
}

bool VirtualKeyboardElementDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kVirtualKeyboardElementDescTypeId), "virtualkeyboardelement", nullptr,
                               VirtualKeyboardElementDesc_Fixup, sizeof(Desc), aVirtualKeyboardElementDescriptor, 36,
                               nullptr) != 0;
}
