/*
 * Splits a marked-up string into timed lines, steps through them on a timer and draws the current
 * one as white text with a dark rim. The start calls all lead to Begin, which parses into maLines
 * and resets the index, the timer and the message flag. Update then moves mnCurrent along, and
 * Render queues RenderCB, which reads that same state when it runs. An mnCurrent of -1 means
 * stopped. Scripts come in through DStart and DStop on a class table that outlives Destroy and is
 * let go by DestroyTalmyrClass.
 */
#include "ui/subtitlemgr.h"

#include <cstdio>
#include <cstring>

#include "core/crc32.h"
#include "core/db.h"
#include "render/core/nimbra.h"
#include "render/rendermgr.h"
#include "script/dscriptmgr.h"
#include "script/interpreter.h"
#include "script/vm.h"
#include "script/vmglobals.h"
#include "script/vmobject.h"
#include "script/vmtable.h"
#include "ui/gltextmgr.h"
#include "ui/overlay.h"
#include "ui/overlaydesc.h"

SubtitleMgr* SubtitleMgr::mpMgr = nullptr;
VM::VMObject* SubtitleMgr_pClassTable = nullptr;

namespace {

// The characters from *p up to the closing brace (or the end) into number,
// at most kNumberSize - 1 of them; *p then stands after the brace.
void ReadMark(const char** p, char (&number)[SubtitleMgr::kNumberSize]) {
  const char* s = *p;
  size_t n = 0;
  while (*s != '\0' && *s != '}') {
    if (n < sizeof number - 1) number[n++] = *s;
    ++s;
  }
  number[n] = '\0';
  *p = *s == '}' ? s + 1 : s;
}

void BuildClassAndGlobal() {
  // With no VM only the script side is left out; the manager itself still works for calls from
  // C++.
  if (!VM::IsCreated()) return;
  if (SubtitleMgr_pClassTable == nullptr) {
    VM::VMObject* table = VM::NewTable(nullptr);
    if (table == nullptr) return;
    VM::LockObject(table);
    SubtitleMgr_pClassTable = table;
    DScriptMgr::AddClassFunction(table, "start", "subtitlemgr_start", 2, SubtitleMgr::DStart, nullptr);
    DScriptMgr::AddClassFunction(table, "stop", "subtitlemgr_stop", 2, SubtitleMgr::DStop, nullptr);
  }
  // Runs at each Create, even when the manager and the class table already exist: a new object is
  // made and bound to the global again.
  if (VM::VMObject* object = VM::NewTable(SubtitleMgr_pClassTable)) {
    VM::VarType value;
    VM::SetTable(&value, object);
    VM::SetVar(Halvoran::Crc32("subtitlemgr").Value(), &value);
  }
}

}  // namespace

SubtitleMgr::SubtitleMgr() : mpFontset(DB_GetFont("font_ingame")) { std::memset(maLines, 0, sizeof maLines); }

void SubtitleMgr::Create() {
  if (mpMgr == nullptr) mpMgr = new SubtitleMgr();
  BuildClassAndGlobal();
}

void SubtitleMgr::Destroy() {
  delete mpMgr;
  mpMgr = nullptr;
}

// For example "One{2}[5}Two" gives two lines: "One" for 2 seconds, then "Two" for 5 - 2 = 3
// seconds, so that it ends 5 seconds into the string.
bool SubtitleMgr::Parse(const char* text) {
  mnLines = 0;
  maLines[0].time = kDefaultLineTime;
  size_t write = 0;
  char number[kNumberSize];
  const char* p = text;
  while (*p != '\0' && mnLines < kMaxLines) {
    Line& line = maLines[mnLines];
    const char c = *p++;
    if (c == '{') {
      ReadMark(&p, number);
      // A mark without a readable number leaves the time as it was, so "{}" ends a line and keeps
      // its 15 seconds or the time a "[" mark gave it.
      std::sscanf(number, "%f", &line.time);
      line.text[write] = '\0';
      ++mnLines;
      write = 0;
      // mnLines may have just reached kMaxLines, one past the last element.
      if (mnLines < kMaxLines) maLines[mnLines].time = kDefaultLineTime;
    } else if (c == '[') {
      ReadMark(&p, number);
      f32 end = 0.0f;
      if (std::sscanf(number, "%f", &end) == 1) {
        // Only finished lines are subtracted. An end time earlier than their sum gives a negative
        // time, which Update treats as a line that stays: "[2}" after a 3-second line gives -1.
        for (int i = 0; i < mnLines; ++i) end -= maLines[i].time;
        line.time = end;
      }
    } else if (write < kLineSize - 1) {
      line.text[write++] = c;
    }
  }
  // Text after the last "{" mark becomes a line of its own. A string that closes with such a mark
  // has write at 0 here and gains no empty line.
  if (write > 0 && mnLines < kMaxLines) {
    maLines[mnLines].text[write] = '\0';
    ++mnLines;
  }
  return mnLines > 0;
}

void SubtitleMgr::Start(u32 stringId) {
  if (mpMgr != nullptr) StartText(DB_GetString(stringId));
}

void SubtitleMgr::StartText(const char* text) {
  if (mpMgr != nullptr) mpMgr->Begin(text, 0);
}

void SubtitleMgr::StartMessage(const char* text) {
  if (mpMgr != nullptr) mpMgr->Begin(text, 1);
}

void SubtitleMgr::Begin(const char* text, u8 message) {
  // The null test serves all the start calls, since Parse reads through the pointer at once.
  if (text == nullptr || !Parse(text)) return;
  mnCurrent = 0;
  mfTimer = 0.0f;
  mbMessage = message;
  // A voice's line goes with its voice; a message is the player's to read.
  mbAfterLoadingScreen = message != 0 && Overlay::HasFadingTexture() ? 1 : 0;
  // Forgets the id of an earlier message, so a script's stop for that one cannot end this
  // sequence. DStart stores its own id after Begin has run.
  mnMessageId = 0;
}

void SubtitleMgr::Stop() {
  // The message flag may stay set; ShowsMessage also asks for a current line, so a stopped message
  // no longer holds voices back.
  if (mpMgr != nullptr) mpMgr->mnCurrent = -1;
}

void SubtitleMgr::StartSpoken(u32 stringId) {
  if (mpMgr != nullptr) StartSpokenText(DB_GetString(stringId));
}

void SubtitleMgr::StartSpokenText(const char* text) {
  // ShowsMessage looks at mnCurrent itself, not at GetCurrentLine, so a message still waiting for
  // the loading screen already keeps voices out.
  if (mpMgr != nullptr && !mpMgr->ShowsMessage()) mpMgr->Begin(text, 0);
}

void SubtitleMgr::StopSpoken() {
  if (mpMgr != nullptr && !mpMgr->ShowsMessage()) Stop();
}

void SubtitleMgr::SetMayUpdate(int wide) {
  // Update does not look at this flag; it only picks the wrapping width in GetLayout.
  if (mpMgr != nullptr) mpMgr->mbWide = wide != 0 ? 1 : 0;
}

void SubtitleMgr::Update(f32 dt) {
  SubtitleMgr* m = mpMgr;
  if (m == nullptr || m->mnCurrent < 0) return;
  if (m->mbAfterLoadingScreen != 0) {
    if (Overlay::HasFadingTexture()) return;
    // Cleared for good at the first update without the screen, which also counts its dt; a fading
    // texture that appears later does not pause the line.
    m->mbAfterLoadingScreen = 0;
  }
  const f32 time = m->maLines[m->mnCurrent].time;
  // Written as a negated comparison so that a time that is not a number also holds the line.
  if (!(time > 0.0f)) return;
  m->mfTimer += dt;
  if (m->mfTimer > time) {
    if (m->mnCurrent >= m->mnLines - 1) {
      m->mnCurrent = -1;
    } else {
      ++m->mnCurrent;
      // The overshoot is dropped, so one update moves on by one line at most: a dt of 5 seconds on
      // a 2-second line still gives the next line its full time.
      m->mfTimer = 0.0f;
    }
  }
}

void SubtitleMgr::Render(int visible) {
  if (visible != 0 && mpMgr != nullptr && mpMgr->GetCurrentLine() >= 0) RenderObj_AddCB(15, 0, RenderCB, nullptr, nullptr);
}

// Without an overlay descriptor the line sits at 480 * 0.24 = 115.2 with 19.2 between wrapped
// lines. The block is centred: x is 64 at width 512 and 112 at width 416.
SubtitleMgr::Layout SubtitleMgr::GetLayout() const {
  Layout layout;
  f32 y = 0.24f, spacing = 0.04f;
  if (Overlay::mpOverlay != nullptr && Overlay::mpOverlay->mpDesc != nullptr) {
    const OverlayDesc* desc = Overlay::mpOverlay->mpDesc;
    y = desc->subtitley.get();
    spacing = desc->subtitlespacing.get();
    layout.scale = desc->subtitlescale.get();
  }
  layout.width = mbWide != 0 ? 512.0f : 416.0f;
  layout.x = 0.5f * (640.0f - layout.width);
  layout.y = 480.0f * y;
  layout.lineStep = 480.0f * spacing;
  return layout;
}

int SubtitleMgr::LayOutLine(const char* text, TexStrBox* boxes, int maxBoxes) const {
  const Layout layout = GetLayout();
  f32 sx = 1.0f, sy = 1.0f;
  // Measuring needs the subtitle font and scale in the shared text state, so the caller's are
  // saved here and put back below.
  glTextMgr::GetScale(sx, sy);
  const int previous = glTextMgr::mpMgr != nullptr ? glTextMgr::mpMgr->GetCurrentSlot() : 1;
  glTextMgr::SetFont(mpFontset);
  glTextMgr::SetScale(layout.scale, layout.scale);
  const int lines =
      glTextMgr::LayOutWrapped(layout.x, layout.y, layout.lineStep, layout.width, 0, text, boxes, maxBoxes);
  glTextMgr::SetScale(sx, sy);
  glTextMgr::SetFont(previous);
  return lines;
}

void SubtitleMgr::RenderCB(void*) {
  SubtitleMgr* m = mpMgr;
  // Tested again because the callback runs after Render queued it, and the sequence may have
  // stopped or the manager gone in between.
  if (m == nullptr || m->mnCurrent < 0) return;
  GL_PushOrtho();
  const Layout layout = m->GetLayout();
  glTextMgr::SetFont(m->mpFontset);
  glTextMgr::SetScale(layout.scale, layout.scale);
  const Line& line = m->maLines[m->mnCurrent];
  // The line stands out over whatever lies behind it (a bright sky, an
  // effect's glow): a dark rim round every glyph, the line drawn in black
  // two pixels off in each of eight directions, and the white line over it.
  static constexpr f32 kRim = 2.0f;
  static constexpr f32 kRimOffsets[8][2] = {{-kRim, 0.0f},  {kRim, 0.0f},  {0.0f, -kRim}, {0.0f, kRim},
                                            {-kRim, -kRim}, {kRim, -kRim}, {-kRim, kRim},  {kRim, kRim}};
  for (const auto& offset : kRimOffsets) {
    glTextMgr::printWrapNowWithTime(layout.x + offset[0], layout.y + offset[1], layout.lineStep, layout.width, 0.0f,
                                    0.0f, 0.0f, 0.9f, 0, Layout::kLinesPerPage, line.time, m->mfTimer, "%s",
                                    line.text);
  }
  // Takes the same line time and timer as the rim passes, so that all nine draws show the same
  // page of a long line. The text goes through "%s" so a percent sign in it is not read as a
  // format.
  glTextMgr::printWrapNowWithTime(layout.x, layout.y, layout.lineStep, layout.width, 1.0f, 1.0f, 1.0f, 1.0f, 0,
                                  Layout::kLinesPerPage, line.time, m->mfTimer, "%s", line.text);
  glTextMgr::SetScale(1.0f, 1.0f);
  GL_PopOrtho();
}

void SubtitleMgr::DestroyTalmyrClass() {
  // The pointer can outlast the VM that made the table, so the lock is released only when a VM
  // exists and CheckObject finds the object. It is cleared either way, and the next Create builds
  // a new table.
  if (SubtitleMgr_pClassTable != nullptr && VM::IsCreated() && VM::CheckObject(SubtitleMgr_pClassTable) != nullptr)
    VM::UnlockObject(SubtitleMgr_pClassTable);
  SubtitleMgr_pClassTable = nullptr;
}

void SubtitleMgr::DStart(int n, int) {
  if (mpMgr == nullptr) {
    VM::Error("Error, subtitlemgr doesn't exist");
    return;
  }
  if (!VM::ArgIs(n, 1, VM::TYPE_USERDATA)) {
    VM::Error("Error: Syntax is subtitlemgr:start('text_id')");
    return;
  }
  const u32 id = VM::Userdata(n, 1);
  StartMessage(DB_GetString(id));
  // Set after StartMessage, because Begin resets the id to 0.
  if (mpMgr->ShowsMessage()) mpMgr->mnMessageId = id;
}

void SubtitleMgr::DStop(int n, int) {
  if (mpMgr == nullptr) {
    VM::Error("Error, subtitlemgr doesn't exist");
    return;
  }
  if (!VM::ArgIs(n, 1, VM::TYPE_USERDATA)) {
    VM::Error("Error: Syntax is subtitlemgr:stop('text_id')");
    return;
  }
  // Both tests matter: a late stop from one script must not take away a voice's line or a message
  // started with another id.
  if (mpMgr->ShowsMessage() && mpMgr->mnMessageId == VM::Userdata(n, 1)) Stop();
}
