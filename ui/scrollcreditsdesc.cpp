// The descriptor type "scrollcredits" of the credits roll.
#include "ui/scrollcredits.h"

#include "core/crc32.h"
#include "core/descmgr.h"

const u32 kScrollCreditsDescTypeId = Halvoran::Crc32("scrollcredits").Value();

namespace {
using Desc = ScrollCreditsDesc;

constexpr DescriptorEntry Colour(const char* keyword, u32 offset) {
  DescriptorEntry row = DescVector(keyword, offset, 0.0f, 0.0f, 0.0f);
  row.maximum = 255.0f;
  row.step = 0.51f;
  return row;
}
constexpr DescriptorEntry Fraction(const char* keyword, u32 offset, float def) {
  return DescFloat(keyword, offset, def, 0.0f, 1.0f, 0.002f);
}
constexpr DescriptorEntry Size(const char* keyword, u32 offset) {
  return DescFloat(keyword, offset, 1.0f, 0.0f, 10.0f, 0.02f);
}
}  // namespace

const DescriptorEntry aScrollCreditsDescriptor[20] = {
    DescGroup("settings"),
    Colour("textcolor", offsetof(Desc, textcolor)),
    Colour("bgcolor", offsetof(Desc, bgcolor)),
    Fraction("bgalpha", offsetof(Desc, bgalpha), 0.7f),
    DescString("filename", offsetof(Desc, filename), 64),
    DescFloat("scrollrate", offsetof(Desc, scrollrate), 0.2f, 0.0f, 10.0f, 0.02f),
    Fraction("leftalignx", offsetof(Desc, leftalignx), 0.1f),
    Fraction("rightalignx", offsetof(Desc, rightalignx), 0.9f),
    DescGroup("fading"),
    Fraction("fadeinstarty", offsetof(Desc, fadeinstarty), 0.05f),
    Fraction("fadeinendy", offsetof(Desc, fadeinendy), 0.2f),
    Fraction("fadeoutstarty", offsetof(Desc, fadeoutstarty), 0.8f),
    Fraction("fadeoutendy", offsetof(Desc, fadeoutendy), 0.95f),
    DescGroup("fonts"),
    DescCrc32("normal", offsetof(Desc, normal)),
    Size("normalsizex", offsetof(Desc, normalsizex)),
    Size("normalsizey", offsetof(Desc, normalsizey)),
    DescCrc32("header", offsetof(Desc, header)),
    Size("headersizex", offsetof(Desc, headersizex)),
    Size("headersizey", offsetof(Desc, headersizey)),
};

void ScrollCreditsDesc_Fixup(void* record) {
  auto* desc = static_cast<Desc*>(record);
  for (int i = 0; i < 3; ++i) {
    desc->textcolor[i] = desc->textcolor[i].get() * (1.0f / 255.0f);
    desc->bgcolor[i] = desc->bgcolor[i].get() * (1.0f / 255.0f);
  }
}

bool ScrollCreditsDesc_Register() {
  return DescMgr::RegisterType(static_cast<int>(kScrollCreditsDescTypeId), "scrollcredits", nullptr,
                               ScrollCreditsDesc_Fixup, sizeof(Desc), aScrollCreditsDescriptor, 20, nullptr) != 0;
}
