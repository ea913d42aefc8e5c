// Big-endian field types for structs that overlay disc and save images.
//
// Every disc and save format is big-endian, and many images are used in place
// after loading. A struct that overlays such an image declares its fields with
// these wrappers, which convert on every read and write; nothing reads the raw
// words of an image by casting. Writers of the formats use the same structs, so
// a reader and its writer cannot disagree.
#pragma once

#include <bit>
#include <cstring>
#include <type_traits>

#include "host/arena.h"
#include "host/types.h"

namespace host {

template <class T>
constexpr T ByteSwap(T value) {
  static_assert(std::is_integral_v<T>);
  if constexpr (sizeof(T) == 1) {
    return value;
  } else if constexpr (sizeof(T) == 2) {
    return static_cast<T>(__builtin_bswap16(static_cast<u16>(value)));
  } else if constexpr (sizeof(T) == 4) {
    return static_cast<T>(__builtin_bswap32(static_cast<u32>(value)));
  } else {
    return static_cast<T>(__builtin_bswap64(static_cast<u64>(value)));
  }
}

// The native value of a big-endian word, and back.
template <class T>
constexpr T FromBig(T value) {
  if constexpr (std::endian::native == std::endian::big) return value;
  return ByteSwap(value);
}
template <class T>
constexpr T ToBig(T value) {
  return FromBig(value);
}

// Reads a big-endian value at any address (no alignment needed).
template <class T>
T ReadBig(const void* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  if constexpr (std::is_floating_point_v<T>) {
    using Bits = std::conditional_t<sizeof(T) == 4, u32, u64>;
    return std::bit_cast<T>(FromBig(std::bit_cast<Bits>(v)));
  } else {
    return FromBig(v);
  }
}

// Writes a value as big-endian at any address (no alignment needed).
template <class T>
void WriteBig(void* p, T value) {
  if constexpr (std::is_floating_point_v<T>) {
    using Bits = std::conditional_t<sizeof(T) == 4, u32, u64>;
    const Bits raw = ToBig(std::bit_cast<Bits>(value));
    std::memcpy(p, &raw, sizeof raw);
  } else {
    const T raw = ToBig(value);
    std::memcpy(p, &raw, sizeof raw);
  }
}

// A big-endian field holding a T. The storage has T's size and alignment, so a
// struct of these lays out exactly as the image it overlays.
template <class T>
class BigEndian {
  static_assert(std::is_arithmetic_v<T> && (sizeof(T) == 2 || sizeof(T) == 4 || sizeof(T) == 8));
  using Bits = std::conditional_t<sizeof(T) == 2, u16, std::conditional_t<sizeof(T) == 4, u32, u64>>;

 public:
  BigEndian() = default;
  BigEndian(T value) { set(value); }  // NOLINT: converts like the value

  T get() const { return std::bit_cast<T>(FromBig(mRaw)); }
  void set(T value) { mRaw = ToBig(std::bit_cast<Bits>(value)); }
  operator T() const { return get(); }  // NOLINT: reads like the value
  BigEndian& operator=(T value) {
    set(value);
    return *this;
  }

 private:
  Bits mRaw;
};

using be_u16 = BigEndian<u16>;
using be_s16 = BigEndian<s16>;
using be_u32 = BigEndian<u32>;
using be_s32 = BigEndian<s32>;
using be_f32 = BigEndian<f32>;

static_assert(sizeof(be_u16) == 2 && alignof(be_u16) == 2);
static_assert(sizeof(be_u32) == 4 && alignof(be_u32) == 4);
static_assert(sizeof(be_f32) == 4 && std::is_trivially_copyable_v<be_f32>);

// A big-endian 32-bit arena offset to a T: an address kept inside an image
// (a dataset fix-up, a record's pointer field). 0 is null.
template <class T>
class be_ref {
 public:
  be_ref() = default;

  T* get() const { return static_cast<T*>(Arena_FromOffset(mOffset.get())); }
  void set(T* p) { mOffset.set(Arena_ToOffset(p)); }
  u32 offset() const { return mOffset.get(); }
  void setOffset(u32 offset) { mOffset.set(offset); }

  T* operator->() const { return get(); }
  explicit operator bool() const { return mOffset.get() != 0; }

 private:
  be_u32 mOffset;
};

static_assert(sizeof(be_ref<int>) == 4);

}  // namespace host

using host::be_f32;
using host::be_ref;
using host::be_s16;
using host::be_s32;
using host::be_u16;
using host::be_u32;
