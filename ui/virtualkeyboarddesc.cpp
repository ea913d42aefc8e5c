// The descriptor type "virtualkeyboardelement", which lays the on-screen
// keyboard out; the game registers it with its other descriptor types.
#include "ui/virtualkeyboardelement.h"

#include "core/descmgr.h"

namespace {
using KeyboardDesc = VirtualKeyboardElementDesc;

// Starts at 0 and runs from 0 to 1, a share of the screen. Keyword and offset are passed
// separately because a keyword such as "x" recurs in several groups, each time for a different
// field of the record.
constexpr DescriptorEntry KeyboardFraction(const char* keyword, u32 offset) {
  return DescScreenFloat(keyword, offset, 0.0f, 0.0f, 1.0f, 0.002f);
}
// A factor that starts at 1 and may run from 0 to 10. The last figure is a five-hundredth of the
// range, as in the other helpers: 10 / 500 = 0.02.
constexpr DescriptorEntry Scale(const char* keyword, u32 offset) {
  return DescScreenFloat(keyword, offset, 1.0f, 0.0f, 10.0f, 0.02f);
}
// The files give alpha as 0 to 255; VirtualKeyboardElementDesc_Fixup turns it into 0 to 1 after
// loading, so a new alpha row needs a line there too.
constexpr DescriptorEntry Alpha(const char* keyword, u32 offset) {
  return DescFloat(keyword, offset, 255.0f, 0.0f, 255.0f, 0.51f);
}
// The background may reach past the screen's edges.
constexpr DescriptorEntry Extent(const char* keyword, u32 offset) {
  // The element's constructor multiplies these by 640 or 480: an x of -1 puts the left edge at
  // -640, and a "width" of 2 gives a height of 960.
  return DescScreenFloat(keyword, offset, 0.0f, -1.0f, 2.0f, 0.006f);
}
}  // namespace

// The rows stand in the order of the file's groups, not of the record.
const DescriptorEntry aVirtualKeyboardElementDescriptor[36] = {
    DescGroup("settings"),
    KeyboardFraction("x", offsetof(KeyboardDesc, x)),
    KeyboardFraction("y", offsetof(KeyboardDesc, y)),
    KeyboardFraction("keysize", offsetof(KeyboardDesc, keysize)),
    KeyboardFraction("lineindent", offsetof(KeyboardDesc, lineindent)),
    KeyboardFraction("keygap", offsetof(KeyboardDesc, keygap)),
    KeyboardFraction("linegap", offsetof(KeyboardDesc, linegap)),
    DescCrc32("keytexture", offsetof(KeyboardDesc, keytexture)),
    Alpha("keyalpha", offsetof(KeyboardDesc, keyalpha)),
    Alpha("keyselectedalpha", offsetof(KeyboardDesc, keyselectedalpha)),
    Scale("textscale", offsetof(KeyboardDesc, textscale)),
    Scale("highlightscale", offsetof(KeyboardDesc, highlightscale)),
    DescBool("standardmodel", offsetof(KeyboardDesc, standardmodel), true),
    DescGroup("specialkeys"),
    KeyboardFraction("spacewidth", offsetof(KeyboardDesc, spacewidth)),
    KeyboardFraction("specialleftx", offsetof(KeyboardDesc, specialleftx)),
    KeyboardFraction("specialrightx", offsetof(KeyboardDesc, specialrightx)),
    KeyboardFraction("specialy", offsetof(KeyboardDesc, specialy)),
    KeyboardFraction("specialwidth", offsetof(KeyboardDesc, specialwidth)),
    DescCrc32("spacekeytexture", offsetof(KeyboardDesc, spacekeytexture)),
    DescCrc32("specialkeytexture", offsetof(KeyboardDesc, specialkeytexture)),
    DescGroup("input"),
    KeyboardFraction("x", offsetof(KeyboardDesc, inputx)),
    KeyboardFraction("y", offsetof(KeyboardDesc, inputy)),
    KeyboardFraction("width", offsetof(KeyboardDesc, inputwidth)),
    KeyboardFraction("height", offsetof(KeyboardDesc, inputheight)),
    DescCrc32("texture", offsetof(KeyboardDesc, inputtexture)),
    DescGroup("background"),
    Extent("x", offsetof(KeyboardDesc, backgroundx)),
    Extent("y", offsetof(KeyboardDesc, backgroundy)),
    Extent("width", offsetof(KeyboardDesc, backgroundwidth)),
    Extent("height", offsetof(KeyboardDesc, backgroundheight)),
    DescGroup("prompttext"),
    KeyboardFraction("x", offsetof(KeyboardDesc, promptx)),
    KeyboardFraction("y", offsetof(KeyboardDesc, prompty)),
    Scale("textscale", offsetof(KeyboardDesc, prompttextscale)),
};

void VirtualKeyboardElementDesc_Fixup(void* record) {
  auto* desc = static_cast<KeyboardDesc*>(record);
  // Converts in place, so 255 becomes 1.0 and 127.5 becomes 0.5. It must run just once on a loaded
  // record: a second pass would turn 1.0 into about 0.004.
  desc->keyalpha = desc->keyalpha.get() / 255.0f;
  desc->keyselectedalpha = desc->keyselectedalpha.get() / 255.0f;
}

bool VirtualKeyboardElementDesc_Register() {
  // The element's constructor looks its record up by this same type id. The 36 repeats the table's
  // bound, so both change when a row is added or removed, and the size must be that of the struct
  // the row offsets come from.
  return DescMgr::RegisterType(static_cast<int>(kVirtualKeyboardElementDescTypeId), "virtualkeyboardelement", nullptr,
                               VirtualKeyboardElementDesc_Fixup, sizeof(KeyboardDesc), aVirtualKeyboardElementDescriptor, 36,
                               nullptr) != 0;
}
