#include "game/tracefile.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "game/breakabletrace.h"
#include "game/fumetrace.h"
#include "game/jointtrace.h"
#include "game/messagetrace.h"
#include "game/missiontrace.h"
#include "game/musictrace.h"
#include "game/npctrace.h"
#include "game/objecttrace.h"
#include "game/playertrace.h"
#include "game/soundtrace.h"
#include "game/voicetrace.h"
#include "host/osreset.h"

namespace {

// The path each open trace was opened with, for the message of a lost write.
std::vector<std::pair<std::FILE*, std::string>> sOpen;
constexpr const char* kTraceLostVariable = "BRISVANE_TRACE_LOST";

}  // namespace

std::FILE* TraceFile_Open(const char* path) {
  // A reset runs the program again with the same options: its traces go on.
  std::FILE* file = std::fopen(path, host::IsRerun() ? "a" : "w");
  if (file != nullptr) sOpen.emplace_back(file, path);
  return file;
}

bool TraceFile_Close(std::FILE*& file, const char* what) {
  if (file == nullptr) return true;
  // The error indicator stays set from the first write that failed.
  bool written = std::ferror(file) == 0;
  if (std::fclose(file) != 0) written = false;
  std::string path;
  for (auto it = sOpen.begin(); it != sOpen.end(); ++it) {
    if (it->first == file) {
      path = std::move(it->second);
      sOpen.erase(it);
      break;
    }
  }
  file = nullptr;
  if (!written) std::fprintf(stderr, "brisvane: the %s trace %s could not be written in full\n", what, path.c_str());
  return written;
}

bool Traces_CloseAll() {
  bool written = PlayerTrace_Close();
  written = MessageTrace_Close() && written;
  written = MusicTrace_Close() && written;
  written = NpcTrace_Close() && written;
  written = VoiceTrace_Close() && written;
  written = ObjectTrace_Close() && written;
  written = FumeTrace_Close() && written;
  written = BreakableTrace_Close() && written;
  written = JointTrace_Close() && written;
  written = MissionTrace_Close() && written;
  written = SoundTrace_Close() && written;
  if (!written) setenv(kTraceLostVariable, "1", 1);  // for the program a reset runs again
  return written;
}

bool Traces_LostBeforeReset() { return host::IsRerun() && std::getenv(kTraceLostVariable) != nullptr; }
