// The physics kit's memory system: the system allocation hooks every kit and
// Bullet allocation goes through, reference-counted kit objects, the pool and
// thread memory objects, start-up and shut-down, and the error report hook.
//
// hkBaseSystem::init points Bullet's allocator hooks at hkSystemMalloc and
// hkSystemFree, so Bullet's own objects land wherever the program points the
// hooks (the engine's physics heap). Bullet cannot survive a null allocation,
// so when the hook has no room the layer reports it once and takes the block
// from the C library instead; such blocks lie outside the arena, which is how
// they are told apart when freed.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "host/types.h"

// The system allocation hooks: size in bytes, alignment in bytes. The defaults
// use the C library.
using hkSystemMallocFunc = void* (*)(int size, int align);
using hkSystemFreeFunc = void (*)(void* p);
extern hkSystemMallocFunc hkSystemMalloc;
extern hkSystemFreeFunc hkSystemFree;

// Memory classes label chunks taken from the thread memory.
enum hkMemoryClass : int {
  HK_MEMORY_CLASS_BASE = 0,
  HK_MEMORY_CLASS_STACK = 1,
  HK_MEMORY_CLASS_MOPP = 2,
};

enum hkResult : int { HK_SUCCESS = 0, HK_FAILURE = 1 };

namespace hkMemory {
// Every kit allocation: the system hook, else the C library with a report.
// Never null for a size that fits an int.
void* Allocate(std::size_t size, int align);
void Free(void* p);
}  // namespace hkMemory

// Base of the kit's shared objects. An object made with new records its
// allocation size; dropping the last reference then deletes it. An object
// embedded in another or on the stack records 0 and is never deleted by its
// reference count.
class hkReferencedObject {
 public:
  hkReferencedObject();
  hkReferencedObject(const hkReferencedObject&) = delete;
  hkReferencedObject& operator=(const hkReferencedObject&) = delete;
  virtual ~hkReferencedObject() = default;

  void addReference() const { ++m_referenceCount; }
  void removeReference() const;
  int getReferenceCount() const { return m_referenceCount; }
  int getAllocatedSize() const { return m_memSizeAndFlags; }

  static void* operator new(std::size_t size);
  static void operator delete(void* p);
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}

 private:
  u32 m_memSizeAndFlags;
  mutable s32 m_referenceCount = 1;
};

// A growable array of plain values in kit memory (pointers and small records).
template <class T>
class hkArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  hkArray() = default;
  hkArray(const hkArray&) = delete;
  hkArray& operator=(const hkArray&) = delete;
  ~hkArray() { hkMemory::Free(m_data); }

  int getSize() const { return m_size; }
  bool isEmpty() const { return m_size == 0; }
  T& operator[](int i) { return m_data[i]; }
  const T& operator[](int i) const { return m_data[i]; }
  T* begin() { return m_data; }
  T* end() { return m_data + m_size; }
  const T* begin() const { return m_data; }
  const T* end() const { return m_data + m_size; }

  void pushBack(const T& value) {
    if (m_size == m_capacity) reserve(m_capacity == 0 ? 4 : m_capacity * 2);
    m_data[m_size++] = value;
  }
  // Removes element i, keeping the order of the rest.
  void removeAtAndCopy(int i) {
    std::memmove(m_data + i, m_data + i + 1, sizeof(T) * (m_size - i - 1));
    --m_size;
  }
  // Removes element i by moving the last element into its place.
  void removeAt(int i) { m_data[i] = m_data[--m_size]; }
  int indexOf(const T& value) const {
    for (int i = 0; i < m_size; ++i)
      if (m_data[i] == value) return i;
    return -1;
  }
  void clear() { m_size = 0; }
  // New elements are left as they were (uninitialised after growth).
  void setSize(int size) {
    reserve(size);
    m_size = size;
  }
  // Trades contents (and storage) with other.
  void swap(hkArray& other) {
    std::swap(m_data, other.m_data);
    std::swap(m_size, other.m_size);
    std::swap(m_capacity, other.m_capacity);
  }
  void reserve(int capacity) {
    if (capacity <= m_capacity) return;
    T* data = static_cast<T*>(hkMemory::Allocate(sizeof(T) * capacity, alignof(T) < 16 ? 16 : alignof(T)));
    if (m_size > 0) std::memcpy(data, m_data, sizeof(T) * m_size);
    hkMemory::Free(m_data);
    m_data = data;
    m_capacity = capacity;
  }

 private:
  T* m_data = nullptr;
  int m_size = 0;
  int m_capacity = 0;
};

// The kit's pool memory: the shared store behind every thread memory. Here
// the pool is the system allocator itself.
class hkPoolMemory : public hkReferencedObject {};

// Per-thread memory: chunks by size and memory class, and the stack area the
// program hands over. Chunks come from the pool (the system allocator).
class hkThreadMemory : public hkReferencedObject {
 public:
  hkThreadMemory(hkPoolMemory* pool, int maxNumElemsOnFreeList);
  ~hkThreadMemory() override;

  void* allocateChunk(int nbytes, int memoryClass);
  void deallocateChunk(void* p, int nbytes, int memoryClass);
  void setStackArea(void* buffer, int nbytes);
  void* getStackArea() const { return m_stack; }
  int getStackAreaSize() const { return m_stackSize; }

  // The thread memory that hkBaseSystem::init was given.
  static hkThreadMemory& getInstance();

 private:
  hkPoolMemory* m_pool;
  int m_maxNumElemsOnFreeList;
  void* m_stack = nullptr;
  int m_stackSize = 0;
};

// Receives the kit's error, warning and assertion texts.
using hkErrorReportFunction = void (*)(const char* text, void* userArgument);

// Reports a kit error through the installed function (before init: the OS log).
void hkError_Report(const char* format, ...) __attribute__((format(printf, 1, 2)));

class hkBaseSystem {
 public:
  // Starts the kit over the given memory objects (it keeps a reference on each)
  // and routes Bullet's allocations through the system hooks.
  static hkResult init(hkPoolMemory* pool, hkThreadMemory* threadMemory, hkErrorReportFunction errorReport,
                       void* errorReportUser);
  // Releases the kit's references, gives Bullet back its own allocator and
  // restores the default system hooks.
  static hkResult quit();
  static bool isInitialized();
};
