// The descriptor type "scrollcredits" of the credits roll.
#include "ui/scrollcredits.h"

#include "core/crc32.h"
#include "core/descmgr.h"

// The hash is of the same word ScrollCredits hashes for the record's own id, so its
// DescMgr::FindID call passes one value as both id and type.
const u32 kScrollCreditsDescTypeId = Halvoran::Crc32("scrollcredits").Value();

namespace {
using CreditsDesc = ScrollCreditsDesc;

// Built as a vector row defaulting to black, then widened to the file's 0 to 255 range. The step
// of 0.51 is 255 * 0.002, the same five-hundredth of the range as the other numeric rows use.
constexpr DescriptorEntry CreditsColour(const char* keyword, u32 offset) {
  DescriptorEntry row = DescVector(keyword, offset, 0.0f, 0.0f, 0.0f);
  row.maximum = 255.0f;
  row.step = 0.51f;
  return row;
}
// A height or a place across the screen.
constexpr DescriptorEntry CreditsFraction(const char* keyword, u32 offset, float def) {
  return DescScreenFloat(keyword, offset, def, 0.0f, 1.0f, 0.002f);
}
constexpr DescriptorEntry Size(const char* keyword, u32 offset) {
  return DescScreenFloat(keyword, offset, 1.0f, 0.0f, 10.0f, 0.02f);
}
}  // namespace

// The row count is written here, in the header's declaration and in the RegisterType call, and
// group rows count too, so a new row means changing all three. The fade defaults give heights of
// 24, 96, 384 and 456 on the 480-unit screen: a line at y 60 is drawn at (60 - 24) / (96 - 24) =
// 0.5 opacity.
const DescriptorEntry aScrollCreditsDescriptor[20] = {
    DescGroup("settings"),
    CreditsColour("textcolor", offsetof(CreditsDesc, textcolor)),
    CreditsColour("bgcolor", offsetof(CreditsDesc, bgcolor)),
    DescFloat("bgalpha", offsetof(CreditsDesc, bgalpha), 0.7f, 0.0f, 1.0f, 0.002f),
    DescString("filename", offsetof(CreditsDesc, filename), 64),
    DescFloat("scrollrate", offsetof(CreditsDesc, scrollrate), 0.2f, 0.0f, 10.0f, 0.02f),
    CreditsFraction("leftalignx", offsetof(CreditsDesc, leftalignx), 0.1f),
    CreditsFraction("rightalignx", offsetof(CreditsDesc, rightalignx), 0.9f),
    DescGroup("fading"),
    CreditsFraction("fadeinstarty", offsetof(CreditsDesc, fadeinstarty), 0.05f),
    CreditsFraction("fadeinendy", offsetof(CreditsDesc, fadeinendy), 0.2f),
    CreditsFraction("fadeoutstarty", offsetof(CreditsDesc, fadeoutstarty), 0.8f),
    CreditsFraction("fadeoutendy", offsetof(CreditsDesc, fadeoutendy), 0.95f),
    DescGroup("fonts"),
    DescCrc32("normal", offsetof(CreditsDesc, normal)),
    Size("normalsizex", offsetof(CreditsDesc, normalsizex)),
    Size("normalsizey", offsetof(CreditsDesc, normalsizey)),
    DescCrc32("header", offsetof(CreditsDesc, header)),
    Size("headersizex", offsetof(CreditsDesc, headersizex)),
    Size("headersizey", offsetof(CreditsDesc, headersizey)),
};

// Scales in place, so it must run once per record: 255 becomes 1, and a second pass would make it
// about 0.004. bgalpha is left alone because its row already runs from 0 to 1.
void ScrollCreditsDesc_Fixup(void* record) {
  auto* desc = static_cast<CreditsDesc*>(record);
  for (int i = 0; i < 3; ++i) {
    desc->textcolor[i] = desc->textcolor[i].get() * (1.0f / 255.0f);
    desc->bgcolor[i] = desc->bgcolor[i].get() * (1.0f / 255.0f);
  }
}

bool ScrollCreditsDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kScrollCreditsDescTypeId), "scrollcredits", nullptr,
                               ScrollCreditsDesc_Fixup, sizeof(CreditsDesc), aScrollCreditsDescriptor, 20, nullptr) != 0;
}
