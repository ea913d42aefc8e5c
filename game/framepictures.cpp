/*
 * Saves the displayed picture of chosen frames to files, each frame given by its number or as a
 * count of frames after an event. The requests share one list: the first sighting of an event
 * fixes the frame of those waiting for it, and the observer run after a pass writes the pictures
 * whose frame has come. FramePictures_AllWritten looks through the same list for what was missed.
 */
#include "game/framepictures.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "core/crc32.h"
#include "entity/componentcontainer.h"
#include "game/boot_all.h"
#include "game/drawnframes.h"
#include "game/messagewatch.h"
#include "host/os.h"
#include "host/types.h"
#include "host/vi.h"

namespace {

enum class Event { kFrame, kState, kCheckpoint, kMessage };

struct Picture {
  Event event;
  u32 value;  // the root's state, the checkpoint or the message's name id
  s64 step;   // kState: the root's step too, or -1 for any
  u32 after;  // frames after the event's
  std::string what;  // the event as it was given, for the log
  std::string path;
  u64 frame;  // the frame whose picture is taken (from 1); 0 while the event is still to come
  bool written;
};

std::vector<Picture>& Pictures() {
  static std::vector<Picture> sPictures;
  return sPictures;
}

void AfterPass(u32 passesRun) {
  for (Picture& p : Pictures()) {
    if (p.frame != passesRun || p.written) continue;
    // A failed write is not tried again, as each frame number comes only once; the request stays
    // unwritten for FramePictures_AllWritten.
    p.written = host::SaveShownFrame(p.path.c_str());
    if (!p.written) OSReport("brisvane: the picture of frame %u was not written to %s\n", passesRun, p.path.c_str());
  }
}

// The event is seen in the frame the run is making: the pictures waiting for
// it get their frames, which a run drawing only the frames it reads draws
// from the next pass on.
void Seen(Event event, u32 value, s64 step = -1) {
  const u32 frame = Brontavel_FramesRun() + 1;
  for (Picture& p : Pictures()) {
    // A request that already has its frame is passed over, so an event seen again does not move
    // it.
    if (p.event != event || p.value != value || p.frame != 0 || (p.step >= 0 && p.step != step)) continue;
    // Added in 64 bits: an event in frame 101 with a count of 5 gives 106, and a sum past
    // 4294967295 stays out of reach instead of wrapping round to an early frame.
    p.frame = u64{frame} + p.after;
    if (p.frame <= 0xFFFFFFFFu) DrawnFrames_Read(static_cast<u32>(p.frame));
  }
}

void ObserveMessage(const ComponentContainer*, u32 msg) { Seen(Event::kMessage, msg); }

bool DecimalU32(const std::string& text, u32* value) {
  // The digit check refuses the signs and spaces that strtoull would accept, and ten digits cannot
  // overflow it; 4294967296 passes here and fails the range check below.
  if (text.empty() || text.size() > 10 || text.find_first_not_of("0123456789") != std::string::npos) return false;
  const unsigned long long n = std::strtoull(text.c_str(), nullptr, 10);
  if (n > 0xFFFFFFFFull) return false;
  *value = static_cast<u32>(n);
  return true;
}

// "EVENT:N:FILE" read into p; what is wrong with it, or nothing.
std::string ReadAfter(const std::string& spec, Picture* p) {
  const std::string wants = "wants EVENT:N:FILE (EVENT state=S, state=S.STEP, checkpoint=C or message=NAME), not " + spec;
  // Only the first two colons divide the text, so the file's path may hold more.
  const size_t first = spec.find(':');
  const size_t second = first == std::string::npos ? std::string::npos : spec.find(':', first + 1);
  if (second == std::string::npos || second + 1 >= spec.size()) return wants;
  const std::string event = spec.substr(0, first);
  if (!DecimalU32(spec.substr(first + 1, second - first - 1), &p->after))
    return "wants a count of frames from 0 to 4294967295 after the event, not " + spec;
  p->step = -1;
  if (event.rfind("state=", 0) == 0) {
    p->event = Event::kState;
    const size_t dot = event.find('.');
    u32 step = 0;
    // In "state=12.3" the dot is at 8, so two characters from 6 give the state 12 and the rest
    // gives step 3; without a dot the step stays -1, which matches any.
    if (!DecimalU32(event.substr(6, dot == std::string::npos ? std::string::npos : dot - 6), &p->value) ||
        (dot != std::string::npos && !DecimalU32(event.substr(dot + 1), &step)))
      return "wants a state number after state=, and a step after its dot, not " + spec;
    if (dot != std::string::npos) p->step = step;
  } else if (event.rfind("checkpoint=", 0) == 0) {
    p->event = Event::kCheckpoint;
    // Checkpoints are reported as signed numbers and negative ones are passed over, so a larger
    // value could not match.
    if (!DecimalU32(event.substr(11), &p->value) || p->value > 0x7FFFFFFFu)
      return "wants a checkpoint number after checkpoint=, not " + spec;
  } else if (event.rfind("message=", 0) == 0 && event.size() > 8) {
    p->event = Event::kMessage;
    p->value = Halvoran::Crc32(event.c_str() + 8).Value();
  } else {
    return wants;
  }
  p->what = event;
  p->path = spec.substr(second + 1);
  p->frame = 0;
  p->written = false;
  return "";
}

}  // namespace

bool FramePictures_Add(const char* spec) {
  const std::string text = spec;
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon == 0 || colon + 1 >= text.size()) return false;
  char* end = nullptr;
  const unsigned long frame = std::strtoul(text.c_str(), &end, 10);
  // The number must run right up to the colon. Frame 0 is refused because 0 marks a request still
  // waiting for its event.
  if (end != text.c_str() + colon || frame == 0 || frame > 0xFFFFFFFFul) return false;
  Pictures().push_back({Event::kFrame, 0, -1, 0, text.substr(0, colon), text.substr(colon + 1), frame, false});
  Brontavel_SetPictureObserver(AfterPass);
  return true;
}

// Tries the text on a scratch request and adds nothing; an empty result means that
// FramePictures_AddAfter would take it.
std::string FramePictures_CheckAfter(const std::string& spec) {
  Picture p;
  return ReadAfter(spec, &p);
}

bool FramePictures_AddAfter(const char* spec) {
  Picture p;
  if (!ReadAfter(spec, &p).empty()) return false;
  if (p.event == Event::kMessage) MessageWatch_Add(ObserveMessage);
  Pictures().push_back(p);
  Brontavel_SetPictureObserver(AfterPass);
  return true;
}

void FramePictures_RootFrame(u32 state, u32 step, s32 checkpoint) {
  Seen(Event::kState, state, step);
  if (checkpoint >= 0) Seen(Event::kCheckpoint, static_cast<u32>(checkpoint));
}

bool FramePictures_AllWritten() {
  bool all = true;
  for (const Picture& p : Pictures()) {
    // A picture whose write failed makes the result false without a line here, since AfterPass has
    // already logged it.
    if (p.written) continue;
    all = false;
    if (p.frame == 0) {
      OSReport("brisvane: %s was never seen: no picture for %s\n", p.what.c_str(), p.path.c_str());
    } else if (p.frame > Brontavel_FramesRun()) {
      OSReport("brisvane: the run ended before frame %llu: no picture for %s\n",
               static_cast<unsigned long long>(p.frame), p.path.c_str());
    }
  }
  return all;
}
