// What the keyboard typed, kept between the frames the remote is read in and
// the frame an on-screen keyboard takes it (host/input/pad.h).
#pragma once

#include <string_view>

#include "host/types.h"

namespace host {

class TypedText {
 public:
  static constexpr int kCapacity = 64;

  // A code point more; dropped when kCapacity are waiting already.
  void Push(u32 code);
  // Each code point of UTF-8 text; false, with nothing pushed, when the text
  // is not well-formed UTF-8.
  bool PushUtf8(std::string_view text);
  int Take(u32* out, int max);
  void Clear() { mCount = 0; }

  // Decodes UTF-8 into out (at most max code points); the count, or -1 when
  // the text is not well-formed (a bad byte, an overlong or cut sequence, a
  // surrogate or a value past U+10FFFF).
  static int DecodeUtf8(std::string_view text, u32* out, int max);

 private:
  u32 mCodes[kCapacity] = {};
  int mCount = 0;
};

}  // namespace host
