// The debug link: the game's end of a link to a host tool. Each frame it takes
// the packets that arrived on its socket and applies them to a flag and to a
// set of name ids. Nothing in the program reads either; with the socket of
// this program no packet ever arrives.
//
// A packet: byte 0 its type, from byte 8 a terminated name.
//   6  sets the flag
//   7  removes the name's id (folded CRC-32) from the set
//   8  adds the name's id to the set
//   other types are ignored
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

struct HashTab;

namespace Halvoran::Debug {

class SimpleSocket;

class DebugClient : public HeapAllocated {
 public:
  static constexpr u32 kMaxPacketsPerUpdate = 1000;
  static constexpr u8 kPacketSetFlag = 6;
  static constexpr u8 kPacketRemoveName = 7;
  static constexpr u8 kPacketAddName = 8;

  // An empty set, a new socket and the flag clear.
  DebugClient();
  // The same over a socket of the caller's, which the client then owns.
  explicit DebugClient(SimpleSocket* socket);
  ~DebugClient();
  DebugClient(const DebugClient&) = delete;
  DebugClient& operator=(const DebugClient&) = delete;

  // Applies up to kMaxPacketsPerUpdate packets that arrived; the rest wait for
  // the next call.
  void Update(float dt);

  bool Flag() const { return mFlag != 0; }
  bool HasName(const char* name) const;
  u32 NumNames() const;

 private:
  void Apply(const char* packet);

  u8 mFlag = 0;
  SimpleSocket* mpSocket = nullptr;
  HashTab* mpNames = nullptr;
};

}  // namespace Halvoran::Debug
