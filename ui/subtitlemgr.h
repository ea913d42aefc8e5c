// The subtitle manager: one localised string shown as a sequence of timed
// lines at the bottom of the screen (under movies, mission loads, voice-over
// and when a script asks). The string carries its own timing as marks:
//   "{t}"  ends the current line, which is shown t seconds; the next line
//          starts with 15 seconds;
//   "[t"   gives the current line an absolute end time t (seconds from the
//          start of the string); the mark runs to the next "}" or the end.
// A line of no time (0 or less) stays until the subtitles stop or restart.
// One sequence plays at a time; starting another replaces it, except that a
// voice's line does not replace (nor stop) a line a script started: that is
// a message the player must read (why a mission failed, over its fade). A
// message started under a loading screen (a mission's greeting as its world
// comes in) waits for the screen to go: it shows, and its time runs, from
// the first frame without it.
//
// Limits: 16 lines (text after the sixteenth line's end is dropped), 511
// characters a line (the rest of the line is dropped) and 127 characters of
// a mark's number (the rest of the mark is skipped).
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

struct Fontset;
struct TexStrBox;
namespace VM {
struct VMObject;
}

class SubtitleMgr : public HeapAllocated {
 public:
  static constexpr int kMaxLines = 16;
  static constexpr int kLineSize = 512;    // 511 characters and the terminator
  static constexpr int kNumberSize = 128;  // 127 characters and the terminator
  static constexpr float kDefaultLineTime = 15.0f;

  // Where a line is drawn, in screen units (y up): wrapped at width from x,
  // its first wrapped line centred on y, lineStep between wrapped lines, the
  // font scaled by scale, and a page of kLinesPerPage wrapped lines at a time
  // (a longer line shows its pages one after the other over its time).
  struct Layout {
    static constexpr int kLinesPerPage = 2;
    f32 x = 0.0f, y = 0.0f, lineStep = 0.0f, width = 0.0f, scale = 1.0f;
  };

  struct Line {
    f32 time;
    char text[kLineSize];
  };

  static SubtitleMgr* mpMgr;

  // The singleton (stopped, font "font_ingame") and the script global
  // `subtitlemgr`; nothing when it exists.
  static void Create();
  static void Destroy();
  // Parses the localised string with that id into lines and starts at line
  // 0; a string of no lines leaves the current line as it was.
  static void Start(u32 stringId);
  // The same with the string itself.
  static void StartText(const char* text);
  static void Stop();
  // A message the player must read (subtitlemgr:start): no voice's line
  // replaces or stops it while it shows.
  static void StartMessage(const char* text);
  // A speaking voice's line (the voice-over manager's): Start and Stop, while
  // no message is showing.
  static void StartSpoken(u32 stringId);
  static void StartSpokenText(const char* text);
  static void StopSpoken();
  // The wide-layout flag: set, lines wrap at 512 screen units, clear at 416.
  // The game sets it before every subtitle update and movie start; nothing
  // clears it. Clear until first set.
  static void SetMayUpdate(int wide);
  static void Update(f32 dt);
  // Queues the current line's drawing (bin 15) when visible is non-zero.
  static void Render(int visible);
  static void RenderCB(void* unused);
  static void DestroyTalmyrClass();

  // Script: subtitlemgr:start('text_id').
  static void DStart(int n, int r);
  // Script: subtitlemgr:stop('text_id'): the message that start showed with
  // that id goes, at once, while it shows; any other line stays.
  static void DStop(int n, int r);

  // The layout from the overlay's subtitle settings and the wide flag.
  Layout GetLayout() const;
  // Where a line's text is drawn: the boxes of its wrapped lines (the first
  // maxBoxes, all pages as if shown at once) and how many lines there are.
  int LayOutLine(const char* text, TexStrBox* boxes, int maxBoxes) const;

  // Parses text into the manager's lines; true when it holds at least one.
  bool Parse(const char* text);

  int GetNumLines() const { return mnLines; }
  const Line& GetLine(int i) const { return maLines[i]; }
  // The line on screen; -1 for none, and while a message waits for the
  // loading screen to go.
  int GetCurrentLine() const { return mbAfterLoadingScreen != 0 ? -1 : mnCurrent; }
  f32 GetTimer() const { return mfTimer; }
  bool IsWide() const { return mbWide != 0; }
  // A message (StartMessage) is showing.
  bool ShowsMessage() const { return mnCurrent >= 0 && mbMessage != 0; }

 private:
  SubtitleMgr();
  // Parses text and starts at its first line (a string of no lines leaves
  // the current line as it was); message marks a message.
  void Begin(const char* text, u8 message);

  s32 mnLines = 0;
  Line maLines[kMaxLines];
  Fontset* mpFontset = nullptr;
  s32 mnCurrent = -1;
  f32 mfTimer = 0.0f;
  u32 mbWide = 0;
  u8 mbMessage = 0;  // the running sequence is a message (StartMessage)
  u8 mbAfterLoadingScreen = 0;  // a message started under the loading screen waits for it to go
  u32 mnMessageId = 0;  // the string id of a message a script started (0: none)
};

extern VM::VMObject* SubtitleMgr_pClassTable;
