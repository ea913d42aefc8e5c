#include "game/framepictures.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "game/boot_all.h"
#include "host/os.h"
#include "host/vi.h"
#include "host/types.h"

namespace {

struct Picture {
  u32 frame;
  std::string path;
  bool written;
};

std::vector<Picture>& Pictures() {
  static std::vector<Picture> sPictures;
  return sPictures;
}

void AfterPass(u32 passesRun) {
  for (Picture& p : Pictures()) {
    if (p.frame != passesRun || p.written) continue;
    p.written = host::SaveShownFrame(p.path.c_str());
    if (!p.written) OSReport("brisvane: the picture of frame %u was not written to %s\n", p.frame, p.path.c_str());
  }
}

}  // namespace

bool FramePictures_Add(const char* spec) {
  const std::string text = spec;
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  char* end = nullptr;
  const unsigned long frame = std::strtoul(text.c_str(), &end, 10);
  if (end != text.c_str() + colon || frame == 0 || frame > 0xFFFFFFFFul) return false;
  Pictures().push_back({static_cast<u32>(frame), text.substr(colon + 1), false});
  Brontavel_SetPictureObserver(AfterPass);
  return true;
}

bool FramePictures_AllWritten() {
  for (const Picture& p : Pictures()) {
    if (!p.written) return false;
  }
  return true;
}
