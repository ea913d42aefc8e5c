/*
 * Plays a text recording as the remotes, mouse, debug camera moves and typed text, one row of
 * words per frame or per run of repeated frames. Loading parses every row once to refuse a bad
 * file, then keeps only the text and the next frame's row, already parsed. Each Read turns that
 * row into channel 0's samples, stores what ReadChannel and ReadMouse hand out afterwards, and
 * steps to the next row once its repeats are used up. Connection changes are made one step ahead,
 * at Start or at the end of the previous Read, so the game hears them before the frame they belong
 * to.
 */
#include "host/input/recordedpad.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

#include "host/dvd.h"
#include "host/input/debugcammoves.h"
#include "host/input/pad.h"
#include "host/input/shake.h"
#include "host/input/wpad.h"
#include "host/os.h"

namespace host {

namespace {

constexpr u32 kMaxRepeat = 1000000;

struct ButtonName {
  const char* name;
  u32 mask;
};
constexpr ButtonName kButtonNames[] = {
    {"left", KPAD_BUTTON_LEFT}, {"right", KPAD_BUTTON_RIGHT}, {"up", KPAD_BUTTON_UP},
    {"down", KPAD_BUTTON_DOWN}, {"a", KPAD_BUTTON_A},         {"b", KPAD_BUTTON_B},
    {"1", KPAD_BUTTON_1},       {"2", KPAD_BUTTON_2},         {"plus", KPAD_BUTTON_PLUS},
    {"minus", KPAD_BUTTON_MINUS}, {"home", KPAD_BUTTON_HOME}, {"z", KPAD_BUTTON_Z},
    {"c", KPAD_BUTTON_C},
};

// NameList reads the members name and bit of its tables, so a table passed to it needs both under
// these names.
struct ShakeName {
  const char* name;
  u8 bit;
};
constexpr ShakeName kShakeNames[] = {
    {"remote", RecordedPad::kShakeRemote},
    {"remote-back", RecordedPad::kShakeRemoteBack},
    {"nunchuk", RecordedPad::kShakeNunchuk},
    {"nunchuk-back", RecordedPad::kShakeNunchukBack},
};

// The code points of a type= word: its UTF-8 text with the escapes \s, \b,
// \n, \e and \\; the count, or -1 (with the problem in *error) when it does
// not read.
int TypedCodes(std::string_view text, u32* out, int max, std::string* error) {
  std::string plain;
  int count = 0;
  // Plain text is decoded a run at a time, so that an escape's code lands between its neighbours:
  // ab\sc gives a, b, space, c.
  auto flush = [&]() {
    const int n = TypedText::DecodeUtf8(plain, out + count, max - count);
    plain.clear();
    if (n < 0) return false;
    count += n;
    return true;
  };
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      plain += text[i];
      continue;
    }
    if (!flush()) break;
    // A backslash that ends the text yields '\0' here and is refused as an unknown escape.
    const char escape = i + 1 < text.size() ? text[++i] : '\0';
    u32 code;
    switch (escape) {
      // Blanks separate the words of a row, so a space to be typed has to be written as an escape.
      case 's': code = ' '; break;
      case 'b': code = kTypedBackspace; break;
      case 'n': code = kTypedReturn; break;
      case 'e': code = kTypedEscape; break;
      case '\\': code = '\\'; break;
      default: *error = "unknown escape in type= (\\s \\b \\n \\e \\\\ are known)"; return -1;
    }
    if (count < max) out[count++] = code;
  }
  if (!flush()) {
    *error = "type= text is not UTF-8";
    return -1;
  }
  return count;
}

// Folds ASCII letters only, whatever the locale. Button, shake, mouse and camera names may thus be
// written in either case, while Field compares its keys exactly.
bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// Reads one line's words; the first problem is kept in `error`.
class LineReader {
 public:
  explicit LineReader(std::string* error) : mError(error) {}

  // Returns false in every case, so that a check can report and give up with one return statement.
  bool Fail(const std::string& why) {
    if (mError->empty()) *mError = why;
    return false;
  }

  bool Number(std::string_view text, double lo, double hi, double* out) {
    // strtod needs a terminated string, which a view into the row is not.
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(copy.c_str(), &end);
    // The whole word must be used up, so 1.5x is refused. The empty word needs its own test
    // because end then equals the start, and strtod accepts inf and nan, of which nan would slip
    // through the range comparisons below.
    if (copy.empty() || end != copy.c_str() + copy.size() || errno != 0 || !std::isfinite(value)) {
      return Fail("'" + copy + "' is not a number");
    }
    if (value < lo || value > hi) {
      char range[96];
      std::snprintf(range, sizeof range, "%g is outside %g to %g", value, lo, hi);
      return Fail(range);
    }
    *out = value;
    return true;
  }

  bool Integer(std::string_view text, long lo, long hi, long* out) {
    const std::string copy(text);
    char* end = nullptr;
    errno = 0;
    // Base 0 takes decimal, 0x for hexadecimal and a leading 0 for octal: 010 reads as 8.
    const long value = std::strtol(copy.c_str(), &end, 0);
    if (copy.empty() || end != copy.c_str() + copy.size() || errno != 0) {
      return Fail("'" + copy + "' is not a whole number");
    }
    if (value < lo || value > hi) return Fail(copy + " is outside " + std::to_string(lo) + " to " + std::to_string(hi));
    *out = value;
    return true;
  }

  // n numbers separated by commas.
  bool Numbers(std::string_view text, int n, double lo, double hi, double* out) {
    const std::string whole(text);
    for (int i = 0; i < n; ++i) {
      const size_t comma = text.find(',');
      const bool last = i == n - 1;
      // A comma must follow each number except the last. With n = 2, "1" fails at the first number
      // for lack of a comma, and "1,2,3" at the second for having one too many.
      if (last != (comma == std::string_view::npos)) {
        return Fail("'" + whole + "' should be " + std::to_string(n) + " numbers separated by commas");
      }
      if (!Number(text.substr(0, comma), lo, hi, &out[i])) return false;
      if (!last) text.remove_prefix(comma + 1);
    }
    return true;
  }

  bool Buttons(std::string_view text, u32* hold) {
    *hold = 0;
    if (text == "-") return true;
    // Only the 0x prefix makes a mask, because the bare words 1 and 2 are button names. A mask can
    // also set bits that kButtonNames has no name for.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
      long mask = 0;
      if (!Integer(text, 0, 0xFFFF, &mask)) return false;
      *hold = static_cast<u32>(mask);
      return true;
    }
    while (!text.empty()) {
      const size_t plus = text.find('+');
      const std::string_view name = text.substr(0, plus);
      bool found = false;
      for (const ButtonName& button : kButtonNames) {
        if (SameText(name, button.name)) {
          *hold |= button.mask;
          found = true;
        }
      }
      if (!found) return Fail("unknown button '" + std::string(name) + "'");
      if (plus == std::string_view::npos) break;
      text.remove_prefix(plus + 1);
      // Without this test "a+" would leave the loop as if it were complete.
      if (text.empty()) return Fail("a button name is missing after '+'");
    }
    return true;
  }

  // Names of a table joined by `separator`, their bits ORed into *bits.
  template <class Entry, size_t N, class Bits>
  bool NameList(std::string_view text, char separator, const Entry (&names)[N], const char* what, Bits* bits) {
    // The body runs at least once, so an empty list, or an empty name as in "left+", is refused.
    // Bits are added to what *bits holds already; a caller that wants a fresh set clears it first.
    while (true) {
      const size_t end = text.find(separator);
      const std::string_view name = text.substr(0, end);
      bool found = false;
      for (const Entry& entry : names) {
        if (SameText(name, entry.name)) {
          *bits |= entry.bit;
          found = true;
        }
      }
      if (!found) return Fail(std::string("unknown ") + what + " '" + std::string(name) + "'");
      if (end == std::string_view::npos) return true;
      text.remove_prefix(end + 1);
    }
  }

  bool MouseButtons(std::string_view text, u32* buttons) {
    static constexpr struct {
      const char* name;
      u32 bit;
    } kNames[] = {{"left", kMouseLeft}, {"middle", kMouseMiddle}, {"right", kMouseRight}};
    *buttons = 0;
    return text == "-" || NameList(text, '+', kNames, "mouse button", buttons);
  }

  bool CamMoves(std::string_view text, u32* moves) {
    *moves = 0;
    return text == "-" || NameList(text, '+', kDebugCamMoveNames, "debug camera move", moves);
  }

  // Does not clear *shakes, so shake=remote and shake=nunchuk in one row add up. There is no "-"
  // here: a row without shake= shakes nothing.
  bool Shakes(std::string_view text, u8* shakes) { return NameList(text, ',', kShakeNames, "shake", shakes); }

  bool Field(std::string_view key, std::string_view value, RecordedPad::Line* line) {
    double v[3];
    long n = 0;
    if (key == "stick" || key == "p2stick") {
      if (!Numbers(value, 2, -1.0, 1.0, v)) return false;
      (key == "stick" ? line->stick : line->stick2) = KPADVec2{static_cast<f32>(v[0]), static_cast<f32>(v[1])};
    } else if (key == "p2") {
      if (!Buttons(value, &line->hold2)) return false;
    } else if (key == "pointer" || key == "p2pointer") {
      // Giving a position also marks the pointer as seen, which Fill and FillSecond pass on as
      // dpdValid. Without the field dpdValid is 0.
      if (!Numbers(value, 2, -2.0, 2.0, v)) return false;
      (key == "pointer" ? line->pointer : line->pointer2) = true;
      (key == "pointer" ? line->pos : line->pos2) = KPADVec2{static_cast<f32>(v[0]), static_cast<f32>(v[1])};
    } else if (key == "acc" || key == "nacc") {
      if (!Numbers(value, 3, -8.0, 8.0, v)) return false;
      (key == "acc" ? line->acc : line->nacc) = Vec{static_cast<f32>(v[0]), static_cast<f32>(v[1]), static_cast<f32>(v[2])};
    } else if (key == "vert") {
      if (!Number(value, -8.0, 8.0, v)) return false;
      // The flag tells a given value from none; without it Fill uses the y of the acceleration.
      line->hasVert = true;
      line->vert = static_cast<f32>(v[0]);
    } else if (key == "mouse") {
      // A movement per frame, not a position: Read adds it on every repeat, so "mouse=2,0 *10"
      // moves the mouse 20 to the right in all.
      if (!Numbers(value, 2, -640.0, 640.0, v)) return false;
      line->mouseDx = static_cast<f32>(v[0]);
      line->mouseDy = static_cast<f32>(v[1]);
    } else if (key == "mbuttons") {
      if (!MouseButtons(value, &line->mouseButtons)) return false;
    } else if (key == "debugcam") {
      if (!CamMoves(value, &line->camMoves)) return false;
    } else if (key == "shake") {
      if (!Shakes(value, &line->shakes)) return false;
    } else if (key == "dev") {
      if (!Integer(value, 0, 255, &n)) return false;
      line->devType = static_cast<u8>(n);
    } else if (key == "probe") {
      if (!Integer(value, -128, 127, &n)) return false;
      // Zero is a valid probe result, so the flag is what decides whether Fill uses this value or
      // derives one from the connection.
      line->hasProbe = true;
      line->probe = static_cast<s32>(n);
    } else if (key == "err") {
      if (!Integer(value, -128, 127, &n)) return false;
      line->err = static_cast<s8>(n);
    } else if (key == "samples") {
      // The upper limit is the size of PadFrame's sample array, which Fill writes without checking
      // again. 0 plays a read that brings no samples.
      if (!Integer(value, 0, KPAD_MAX_SAMPLES, &n)) return false;
      line->hasSamples = true;
      line->samples = static_cast<int>(n);
    } else if (key == "connect" || key == "disconnect") {
      // One bit per channel, so the field may be repeated in a row to change several channels at
      // once.
      if (!Integer(value, 0, KPAD_MAX_CHANNELS - 1, &n)) return false;
      (key == "connect" ? line->connects : line->disconnects) |= static_cast<u8>(1u << n);
    } else if (key == "type") {
      u32 codes[TypedText::kCapacity];
      if (value.empty()) return Fail("type= needs a text");
      // Decoded here only to find problems at the load; the row keeps the text as written, and
      // Read decodes it again when it plays.
      if (TypedCodes(value, codes, TypedText::kCapacity, mError) < 0) return false;
      line->typed = value;
    } else if (key == "drive") {
      if (!Integer(value, -1, 11, &n)) return false;
      line->hasDrive = true;
      line->drive = static_cast<s32>(n);
    } else {
      return Fail("unknown field '" + std::string(key) + "'");
    }
    return true;
  }

  // False for a line with a problem; *isFrame false for a blank or comment line.
  bool Read(std::string_view text, RecordedPad::Line* line, bool* isFrame) {
    *isFrame = false;
    bool haveButtons = false;
    // The comment is cut off before the words are split, so a '#' ends the row even in the middle
    // of a type= text.
    const size_t hash = text.find('#');
    if (hash != std::string_view::npos) text = text.substr(0, hash);
    while (true) {
      // Counting '\r' as a blank lets files with CRLF line ends read the same.
      const size_t start = text.find_first_not_of(" \t\r");
      if (start == std::string_view::npos) break;
      text.remove_prefix(start);
      const size_t end = text.find_first_of(" \t\r");
      const std::string_view word = text.substr(0, end);
      text.remove_prefix(end == std::string_view::npos ? text.size() : end);
      *isFrame = true;

      // Only the first '=' splits the word: type=a=b types a=b.
      const size_t equals = word.find('=');
      if (word[0] == '*') {
        long n = 0;
        if (!Integer(word.substr(1), 1, kMaxRepeat, &n)) return false;
        line->repeat = static_cast<u32>(n);
      } else if (equals != std::string_view::npos) {
        if (!Field(word.substr(0, equals), word.substr(equals + 1), line)) return false;
      } else {
        if (haveButtons) return Fail("two button words ('" + std::string(word) + "'); join buttons with '+'");
        haveButtons = true;
        if (!Buttons(word, &line->hold)) return false;
      }
    }
    // Checked after all words, since they come in any order. ApplyConnections relies on it: with
    // both bits set, the result would hang on its order of calls.
    if ((line->connects & line->disconnects) != 0) return Fail("a channel both connects and disconnects");
    return true;
  }

 private:
  std::string* mError;
};

}  // namespace

namespace {

// Splits off the next row of the text, without its newline.
std::string_view TakeRow(std::string_view* rest) {
  // The last row may lack its newline, and a newline at the very end does not produce an empty row
  // after it.
  const size_t newline = rest->find('\n');
  const std::string_view row = rest->substr(0, newline);
  rest->remove_prefix(newline == std::string_view::npos ? rest->size() : newline + 1);
  return row;
}

bool TooLarge(size_t size, const char* name) {
  if (size <= kMaxRecordingBytes) return false;
  OSReport("input file %s: larger than the limit of %zu bytes\n", name, kMaxRecordingBytes);
  return true;
}

}  // namespace

bool RecordedPad::Load(const char* text, size_t size, const char* name) {
  return !TooLarge(size, name) && LoadText(std::string(text, size), name);
}

// Every row is read once here to refuse a bad file whole; the frames are then
// read again one line at a time as they are played, so a recording costs its
// text and no more.
bool RecordedPad::LoadText(std::string text, const char* name) {
  u64 frames = 0;
  std::string_view rest(text);
  // Blank and comment rows count too, so the number reported matches the one an editor shows.
  for (int lineNumber = 1; !rest.empty(); ++lineNumber) {
    const std::string_view row = TakeRow(&rest);
    if (row.find('\0') != std::string_view::npos) {
      OSReport("input file %s, line %d: not a text file\n", name, lineNumber);
      return false;
    }
    // A new Line for each row: nothing carries over, so a button held across rows must be named in
    // each of them.
    Line line;
    bool isFrame = false;
    std::string error;
    if (!LineReader(&error).Read(row, &line, &isFrame)) {
      OSReport("input file %s, line %d: %s\n", name, lineNumber, error.c_str());
      return false;
    }
    if (isFrame) frames += line.repeat;
  }
  // Members change only from here on, after every row has been read; a refused text leaves the
  // recording loaded before it in place.
  mText = std::move(text);
  mNext = 0;
  mFrames = frames;
  mRepeatDone = 0;
  mHasLine = NextLine();
  return true;
}

bool RecordedPad::NextLine() {
  std::string_view rest = std::string_view(mText).substr(mNext);
  while (!rest.empty()) {
    const std::string_view row = TakeRow(&rest);
    Line line;
    bool isFrame = false;
    std::string error;
    LineReader(&error).Read(row, &line, &isFrame);  // it read cleanly at the load
    if (isFrame) {
      mLine = line;
      // The offset just past the row taken. For "a\nb\n" (4 bytes) the first call leaves 2 bytes
      // in rest and stores 2, where the row b starts.
      mNext = mText.size() - rest.size();
      return true;
    }
  }
  mNext = mText.size();
  return false;
}

bool RecordedPad::LoadFile(const char* path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) {
    OSReport("input file %s: cannot be opened\n", path);
    return false;
  }
  std::string text;
  const std::streamoff length = file.tellg();
  // The length is only a hint, as tellg gives -1 when it cannot tell. The cap keeps a huge file
  // from reserving its full size before TooLarge refuses it.
  if (length > 0) text.reserve(std::min<size_t>(static_cast<size_t>(length), kMaxRecordingBytes + 1));
  file.seekg(0);
  char buffer[65536];
  // The last block is usually short, which makes read fail although it delivered bytes. A file of
  // 70000 bytes comes as 65536 and then 4464, taken through gcount.
  while (file.read(buffer, sizeof buffer) || file.gcount() > 0) {
    text.append(buffer, static_cast<size_t>(file.gcount()));
    if (TooLarge(text.size(), path)) return false;
  }
  if (file.bad()) {
    OSReport("input file %s: cannot be read\n", path);
    return false;
  }
  return LoadText(std::move(text), path);
}

u64 RecordedPad::FrameCount() const { return mFrames; }

void RecordedPad::Start() {
  // Channel 0 connects before the first row's changes, so disconnect=0 in that row starts the game
  // without a remote.
  Pad_ReportConnection(0, true);
  // Each line's connection changes reach the game before its frame is read.
  if (mHasLine) ApplyConnections(mLine);
}

// Runs once per row, not once per repeat: from Start for the first row and from Read for each
// later one.
void RecordedPad::ApplyConnections(const Line& line) {
  if (line.hasDrive) DVDSetDriveStatus(line.drive);
  for (int chan = 0; chan < KPAD_MAX_CHANNELS; ++chan) {
    if (line.disconnects & (1u << chan)) Pad_ReportConnection(chan, false);
    if (line.connects & (1u << chan)) Pad_ReportConnection(chan, true);
  }
}

void RecordedPad::Read(PadFrame* frame) {
  static const Line kIdle;
  // Refers to mLine, which NextLine overwrites below, so everything needed from this frame must be
  // taken before that. After the last row a default Line plays on, with the connections as they
  // were left.
  const Line& line = mHasLine ? mLine : kIdle;
  Fill(line, frame);
  FillSecond(line);
  mMouse.x += line.mouseDx;
  mMouse.y += line.mouseDy;
  mMouse.buttons = line.mouseButtons;
  mCamMoves = line.camMoves;
  // Typed on the first of the repeated frames only: "type=a *30" enters one a, not thirty.
  if (mHasLine && mRepeatDone == 0 && !line.typed.empty()) {
    u32 codes[TypedText::kCapacity];
    std::string unused;
    const int count = TypedCodes(line.typed, codes, TypedText::kCapacity, &unused);
    for (int i = 0; i < count; ++i) mTyped.Push(codes[i]);
  }
  // With *3 the first two reads leave the count at 1 and 2; the third reaches 3, resets it and
  // moves on.
  if (mHasLine && ++mRepeatDone >= mLine.repeat) {
    mRepeatDone = 0;
    mHasLine = NextLine();
    if (mHasLine) ApplyConnections(mLine);
  }
}

void RecordedPad::ReadMouse(MouseFrame* frame) { *frame = mMouse; }

// The connection as it is now: the next line's changes were made at the end
// of channel 0's read, before channel 1 is read in the same frame.
void RecordedPad::ReadChannel(int chan, PadFrame* frame) {
  // Channels 2 and 3 keep the frame as it came, without samples.
  if (chan != 1) return;
  const bool connected = Pad_IsConnected(1);
  frame->probe = connected ? WPAD_ERR_NONE : WPAD_ERR_NO_CONTROLLER;
  frame->count = connected ? 1 : 0;
  frame->samples[0] = mSecond;
}

void RecordedPad::FillSecond(const Line& line) {
  KPADStatus& sample = mSecond;
  // Starting from the rest sample gives the second remote a resting acceleration, as rows have no
  // field for it.
  sample = Pad_RestSample();
  sample.hold = line.hold2;
  sample.exStick = line.stick2;
  sample.pos = line.pos2;
  sample.dpdValid = line.pointer2 ? 1 : 0;
}

void RecordedPad::Fill(const Line& line, PadFrame* frame) {
  // This row's own connection changes are already in effect, and the next row's are not, since
  // Read calls Fill before applying them. Explicit probe= and samples= values override what the
  // connection implies.
  const bool connected = Pad_IsConnected(0);
  frame->probe = line.hasProbe ? line.probe : (connected ? WPAD_ERR_NONE : WPAD_ERR_NO_CONTROLLER);
  frame->count = line.hasSamples ? line.samples : (connected ? 1 : 0);

  Vec acc = line.acc;
  Vec nacc = line.nacc;
  static constexpr u8 kShakeBits[4] = {kShakeRemote, kShakeRemoteBack, kShakeNunchuk, kShakeNunchukBack};
  for (int i = 0; i < 4; ++i) {
    if (!(line.shakes & kShakeBits[i])) {
      // The count restarts only on a frame without the shake, so consecutive rows with the same
      // shake continue one movement.
      mShakeFrames[i] = 0;
      continue;
    }
    // Odd entries are the backward shakes. The result replaces the row's acc or nacc, and if both
    // directions are named the backward one wins, being later in the loop.
    const Vec shaken = Shake_Acceleration(mShakeFrames[i]++, (i & 1) != 0);
    (i < 2 ? acc : nacc) = shaken;
  }

  KPADStatus sample{};
  sample.hold = line.hold;
  sample.acc = acc;
  sample.accVertical[0] = 0.0f;
  // Taken from acc after the shakes, so a shake of the remote shows here too unless vert= fixes
  // the value.
  sample.accVertical[1] = line.hasVert ? line.vert : acc.y;
  sample.pos = line.pos;
  sample.devType = line.devType;
  sample.wpadErr = line.err;
  sample.dpdValid = line.pointer ? 1 : 0;
  sample.exStick = line.stick;
  sample.exAcc = nacc;
  for (int i = 0; i < frame->count; ++i) frame->samples[i] = sample;
}

}  // namespace host
