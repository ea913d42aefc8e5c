/*
 * Builds an animation track in memory and returns it as a header followed by its packed keys. The
 * constructor fixes the key type and the words per key; AddKey and AddNote pack their input into
 * one key record, append it to mKeys and let Added update the count and end times. Refused input
 * leaves the track as it was. Bytes makes the header afresh from the current state, so more keys
 * may follow a call to it.
 */
#include "tools/discwriter/animtrackwriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "character/animtrack.h"
#include "tools/discwriter/writerhelpers.h"

namespace discwriter {

namespace {

// The header counts keys in 16 bits, so AddKey and AddNote stop here and the cast in Bytes loses
// nothing.
constexpr u32 kMaxKeys = 0xFFFF;

// Indexed by key type, so the order must follow the ANIMKEY_ values; nullptr marks a type without
// a name.
constexpr const char* kKeyTypeNames[ANIMKEY_NUM_TYPES] = {
    "linf", "linv", "linq", "linqv", "bezf", "bezv", nullptr, nullptr, "tcbq",
    "splv", "note", "linq16", "linv12", "bezv13", "linq8", "catv", "linq14", "stpv",
};

// Halves round away from zero: 0.5 gives 16383.5 and so 16384. The lowest result is -32767, not
// -32768.
s16 Pack16(f32 v) { return static_cast<s16>(std::lround(std::clamp(v, -1.0f, 1.0f) * 32767.0f)); }
s8 Pack8(f32 v) { return static_cast<s8>(std::lround(std::clamp(v, -1.0f, 1.0f) * 127.0f)); }

// Grows the image by keyBytes and copies the struct to the start of the new part; bytes beyond the
// struct stay 0. The struct must not be larger than keyBytes, or the copy would run past the end.
template <class Key>
void Append(std::vector<u8>& bytes, const Key& key, u32 keyBytes) {
  const size_t at = bytes.size();
  bytes.resize(at + keyBytes, 0);
  std::memcpy(bytes.data() + at, &key, sizeof key);
}

void PutV(BeV_t& out, const f32* v) { out.set(V_t{v[0], v[1], v[2]}); }
void PutQ(BeQ_t& out, const f32* q) { out.set(Q_t{q[0], q[1], q[2], q[3]}); }

}  // namespace

KeyLinQ16 PackLinQ16(f32 time, const Q_t& q) {
  KeyLinQ16 key{};
  key.time = time;
  key.x = Pack16(q.x);
  key.y = Pack16(q.y);
  key.z = Pack16(q.z);
  key.w = Pack16(q.w);
  return key;
}

KeyLinQ8 PackLinQ8(f32 time, const Q_t& q) {
  KeyLinQ8 key{};
  key.time = time;
  key.x = Pack8(q.x);
  key.y = Pack8(q.y);
  key.z = Pack8(q.z);
  key.w = Pack8(q.w);
  return key;
}

KeyLinQ14 PackLinQ14(u8 frame, const Q_t& q) {
  // For q.w = 0.1, Pack16 gives 3277 (0x0CCD) and the mask leaves 0x0CCC: wHigh takes 0x0C, and
  // the pairs for x, y and z are 3, 0 and 3.
  const u16 w = static_cast<u16>(Pack16(q.w)) & 0xFFFC;
  // Bits 7-6, 5-4 and 3-2 of w ride in the two low bits of x, y and z.
  auto withBits = [](f32 v, u32 bits) {
    return static_cast<s16>((static_cast<u16>(Pack16(v)) & 0xFFFC) | (bits & 3));
  };
  KeyLinQ14 key{};
  key.x = withBits(q.x, w >> 6);
  key.y = withBits(q.y, w >> 4);
  key.z = withBits(q.z, w >> 2);
  key.wHigh = static_cast<u8>(w >> 8);
  key.frame = frame;
  return key;
}

AnimTrackWriter::AnimTrackWriter(u8 keyType, bool withNormals)
    : mKeyType(keyType),
      mKeyWords(static_cast<u8>(AnimKeyType_Words(keyType) + (withNormals && keyType == ANIMKEY_SPLV ? 3 : 0))) {}

// Clears both mode fields first, so earlier modes do not linger and the other flag bits survive.
void AnimTrackWriter::SetRangeModes(u8 before, u8 after) {
  mFlags = static_cast<u8>((mFlags & ~(ANIMTRACK_BEFORE_MASK | ANIMTRACK_AFTER_MASK)) | (before & 3) |
                           (after & 3) << ANIMTRACK_AFTER_SHIFT);
}

void AnimTrackWriter::SetWriteTime(bool on) {
  mFlags = static_cast<u8>(on ? mFlags | ANIMTRACK_FLAG_WRITE_TIME : mFlags & ~ANIMTRACK_FLAG_WRITE_TIME);
}

// AddKey holds its input to this count before indexing it. A splv track with normals is known by
// its extra key words, which raise the count from 9 to 12.
u32 AnimTrackWriter::ValueCount() const {
  switch (mKeyType) {
    case ANIMKEY_LINQV: return 7;
    case ANIMKEY_BEZF: return 3;
    case ANIMKEY_BEZV:
    case ANIMKEY_BEZV13:
    case ANIMKEY_CATV: return 9;
    case ANIMKEY_SPLV: return mKeyWords > AnimKeyType_Words(ANIMKEY_SPLV) ? 12 : 9;
    default: return AnimKeyType_OutputFloats(mKeyType);
  }
}

bool AnimTrackWriter::AddKey(f32 time, const std::vector<f32>& values, std::string* error) {
  if (!AnimKeyType_IsValid(mKeyType) || mKeyType == ANIMKEY_NOTE) return Fail(error, "this track takes no keys");
  if (mNumKeys == kMaxKeys) return Fail(error, "a track holds at most 65535 keys");
  if (values.size() != ValueCount()) {
    return Fail(error, "a key of this type takes " + std::to_string(ValueCount()) + " values");
  }
  const f32* v = values.data();
  const u32 keyBytes = 4u * mKeyWords;
  switch (mKeyType) {
    case ANIMKEY_LINF: {
      KeyLinF key{time, v[0]};
      Append(mKeys, key, keyBytes);
      break;
    }
    case ANIMKEY_LINV:
    case ANIMKEY_LINV12:
    case ANIMKEY_STPV: {
      KeyLinV key{};
      key.time = time;
      PutV(key.v, v);
      Append(mKeys, key, keyBytes);
      break;
    }
    case ANIMKEY_LINQ: {
      KeyLinQ key{};
      key.time = time;
      PutQ(key.q, v);
      Append(mKeys, key, keyBytes);
      break;
    }
    case ANIMKEY_LINQV: {
      KeyLinQV key{};
      key.time = time;
      PutQ(key.q, v);
      PutV(key.v, v + 4);
      Append(mKeys, key, keyBytes);
      break;
    }
    case ANIMKEY_BEZF: {
      KeyBezF key{time, v[0], v[1], v[2]};
      Append(mKeys, key, keyBytes);
      break;
    }
    case ANIMKEY_BEZV:
    case ANIMKEY_BEZV13: {
      KeyBezV key{};
      key.time = time;
      PutV(key.in, v);
      PutV(key.out, v + 3);
      PutV(key.value, v + 6);
      Append(mKeys, key, keyBytes);
      break;
    }
    case ANIMKEY_TCBQ: {
      KeyTcbQ key{};
      key.time = time;
      PutQ(key.q, v);
      Append(mKeys, key, keyBytes);
      break;
    }
    case ANIMKEY_SPLV: {
      KeySplVNormal key{};
      key.key.time = time;
      PutV(key.key.point, v);
      PutV(key.key.in, v + 3);
      PutV(key.key.out, v + 6);
      // The count was checked above, so 12 values mean a track with normals and the whole struct
      // is stored; otherwise only the inner key is, to match the shorter keyBytes.
      if (values.size() == 12) {
        PutV(key.normal, v + 9);
        Append(mKeys, key, keyBytes);
      } else {
        Append(mKeys, key.key, keyBytes);
      }
      break;
    }
    case ANIMKEY_LINQ16:
      Append(mKeys, PackLinQ16(time, Q_t{v[0], v[1], v[2], v[3]}), keyBytes);
      break;
    case ANIMKEY_LINQ8:
      Append(mKeys, PackLinQ8(time, Q_t{v[0], v[1], v[2], v[3]}), keyBytes);
      break;
    case ANIMKEY_CATV: {
      KeyCatV key{};
      key.time = time;
      PutV(key.point, v);
      PutV(key.prev, v + 3);
      PutV(key.next, v + 6);
      Append(mKeys, key, keyBytes);
      break;
    }
    case ANIMKEY_LINQ14: {
      const f32 frame = time / KEYLINQ14_TICKS_PER_FRAME;
      // The negated range test also refuses NaN. At 160 ticks a frame, 480 gives frame 3, while
      // 400 gives 2.5 and is refused; 255 is the most the u8 frame holds.
      if (!(frame >= 0.0f && frame <= 255.0f) || frame != std::floor(frame)) {
        return Fail(error, "a linq14 key's time must be a whole frame of 160 ticks, at most 255 frames");
      }
      Append(mKeys, PackLinQ14(static_cast<u8>(frame), Q_t{v[0], v[1], v[2], v[3]}), keyBytes);
      break;
    }
    default:
      return Fail(error, "this track takes no keys");
  }
  Added(time);
  return true;
}

// These are the times of the first and the latest key added, not the least and the greatest.
void AnimTrackWriter::Added(f32 time) {
  if (mNumKeys == 0) mFirstTime = time;
  mLastTime = time;
  ++mNumKeys;
}

bool AnimTrackWriter::AddNote(f32 time, const NoteFields& fields) {
  if (mKeyType != ANIMKEY_NOTE || mNumKeys == kMaxKeys) return false;
  KeyNote note{};
  note.time = time;
  note.rumble1 = fields.rumble1;
  note.rumble2 = fields.rumble2;
  note.timeScale = fields.timeScale;
  note.flags = fields.flags;
  note.sound = fields.sound;
  note.spawn = fields.spawn;
  note.script = fields.script;
  note.message = fields.message;
  Append(mKeys, note, 4u * mKeyWords);
  Added(time);
  return true;
}

std::vector<u8> AnimTrackWriter::Bytes() const {
  AnimTrack header{};
  header.keyType = mKeyType;
  header.keyWords = mKeyWords;
  header.flags = mFlags;
  header.numKeys = static_cast<u16>(mNumKeys);
  std::vector<u8> bytes(sizeof header + mKeys.size());
  std::memcpy(bytes.data(), &header, sizeof header);
  // An empty vector's data() may be null, which memcpy must not be given even for 0 bytes.
  if (!mKeys.empty()) std::memcpy(bytes.data() + sizeof header, mKeys.data(), mKeys.size());
  return bytes;
}

int AnimKeyTypeFromName(const std::string& name) {
  for (int type = 0; type < ANIMKEY_NUM_TYPES; ++type) {
    // The null test comes first because comparing a std::string with a null pointer is undefined.
    if (kKeyTypeNames[type] != nullptr && name == kKeyTypeNames[type]) return type;
  }
  return -1;
}

}  // namespace discwriter
