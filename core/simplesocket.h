// The socket of the debug link. The link to a host tool has no transport in
// this program: the socket never connects and no packet ever arrives. Its
// operations are virtual so that a socket with a transport (or a test's) can
// take its place.
#pragma once

#include "core/snipheap.h"
#include "host/types.h"

namespace Halvoran::Debug {

class SimpleSocket : public HeapAllocated {
 public:
  // The largest packet a transport may hand over; a name in a packet ends
  // inside it.
  static constexpr u32 kMaxPacketSize = 256;

  SimpleSocket() = default;
  virtual ~SimpleSocket() = default;
  SimpleSocket(const SimpleSocket&) = delete;
  SimpleSocket& operator=(const SimpleSocket&) = delete;

  bool IsConnected() const { return mConnected != 0; }

  virtual void Disconnect() {}
  virtual void Update(float) {}
  // The next packet that arrived, or null; it stays valid until released.
  virtual const char* ReceivePacket() { return nullptr; }
  virtual void ReleasePacket(const char*) {}

 protected:
  u32 mConnected = 0;  // non-zero while connected
};

}  // namespace Halvoran::Debug
