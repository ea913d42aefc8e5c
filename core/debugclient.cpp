/*
 * Drains a socket once per update and turns its packets into changes to one flag and one set of
 * name ids. Update passes each packet to Apply, which writes the state that Flag, HasName and
 * NumNames read. The client owns the socket and the set from construction to destruction.
 */
#include "core/debugclient.h"

#include <cstring>

#include "core/crc32.h"
#include "core/simplesocket.h"
#include "core/sniphash.h"

namespace Halvoran::Debug {

namespace {
constexpr u32 kNameBuckets = 16;
constexpr u32 kNameOffset = 8;

// The set keeps ids only; any non-null value marks an entry.
void* const kPresent = reinterpret_cast<void*>(1);
}  // namespace

DebugClient::DebugClient() : DebugClient(new SimpleSocket) {}

DebugClient::DebugClient(SimpleSocket* socket) : mpSocket(socket), mpNames(HashTab_New(kNameBuckets)) {}

DebugClient::~DebugClient() {
  if (mpSocket != nullptr) {
    if (mpSocket->IsConnected()) mpSocket->Disconnect();
    delete mpSocket;
  }
  if (mpNames != nullptr) HashTab_Delete(mpNames);
}

void DebugClient::Update(float dt) {
  if (mpSocket == nullptr) return;
  mpSocket->Update(dt);
  if (!mpSocket->IsConnected()) return;
  for (u32 handled = 0; handled < kMaxPacketsPerUpdate; ++handled) {
    const char* packet = mpSocket->ReceivePacket();
    if (packet == nullptr) break;
    Apply(packet);
    // Released only after Apply, which reads the name straight out of the packet's memory.
    mpSocket->ReleasePacket(packet);
  }
}

void DebugClient::Apply(const char* packet) {
  const u8 type = static_cast<u8>(packet[0]);
  if (type == kPacketSetFlag) {
    mFlag = 1;
    return;
  }
  if (type != kPacketAddName && type != kPacketRemoveName) return;
  // A name that does not end inside the largest packet is not a name.
  const char* name = packet + kNameOffset;
  const std::size_t length = strnlen(name, SimpleSocket::kMaxPacketSize - kNameOffset);
  // strnlen stops at the room left behind the 8-byte offset, so a length equal to that room means
  // no terminator was found.
  if (length == SimpleSocket::kMaxPacketSize - kNameOffset || mpNames == nullptr) return;
  const u32 id = Crc32(name, static_cast<u32>(length), true).Value();
  if (type == kPacketAddName)
    HashTab_Insert(mpNames, id, kPresent);
  else
    HashTab_Remove(mpNames, id);
}

bool DebugClient::HasName(const char* name) const {
  // The id computed here must equal the one Apply computes from pointer and length, or names added
  // by packets would not be found.
  return mpNames != nullptr && HashTab_Find(mpNames, Crc32(name).Value()) != nullptr;
}

u32 DebugClient::NumNames() const { return mpNames != nullptr ? HashTab_NumEntries(mpNames) : 0; }

}  // namespace Halvoran::Debug
