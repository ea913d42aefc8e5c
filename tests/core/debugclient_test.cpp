/*
 * Drives the debug client with packets from a queue instead of a network. A test fills the
 * socket's queue and calls Update; the client draws packets until it gets null or reaches its
 * limit, and hands them back to the socket, which records them. Flag, names and the number of
 * returned packets then show what was handled.
 */
#include "core/debugclient.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "core/simplesocket.h"

namespace {

using Halvoran::Debug::DebugClient;
using Halvoran::Debug::SimpleSocket;

using Packet = std::array<char, SimpleSocket::kMaxPacketSize>;

// The type is the first byte and the name starts at byte 8. Copying at most size - 9 characters
// into a zeroed packet keeps the last byte zero, so the name ends inside it.
Packet MakePacket(u8 type, const char* name = "") {
  Packet packet{};
  packet[0] = static_cast<char>(type);
  std::strncpy(packet.data() + 8, name, packet.size() - 9);
  return packet;
}

// A connected socket holding packets that arrived.
class QueuedSocket : public SimpleSocket {
 public:
  explicit QueuedSocket(std::vector<Packet>* released) : mReleased(released) { mConnected = 1; }
  // The pointer leads into the vector itself, so packets must not change while an Update runs.
  const char* ReceivePacket() override { return mNext < packets.size() ? packets[mNext++].data() : nullptr; }
  void ReleasePacket(const char* packet) override { mReleased->push_back(*reinterpret_cast<const Packet*>(packet)); }

  std::vector<Packet> packets;

 private:
  std::size_t mNext = 0;
  std::vector<Packet>* mReleased;
};

class DebugLink : public testing::Test {
 protected:
  void SetUp() override {
    Mem_InitCoreHeaps();
    mSocket = new QueuedSocket(&mReleased);
    mClient = new DebugClient(mSocket);
  }
  void TearDown() override { delete mClient; }

  std::vector<Packet> mReleased;
  QueuedSocket* mSocket = nullptr;
  DebugClient* mClient = nullptr;
};

TEST(DebugLinkOfThisProgram, NeverConnectsSoNothingChanges) {
  Mem_InitCoreHeaps();
  DebugClient client;
  client.Update(1.0f / 60);
  EXPECT_FALSE(client.Flag());
  EXPECT_EQ(client.NumNames(), 0u);
}

TEST_F(DebugLink, PacketsSetTheFlagAndAddAndRemoveNames) {
  // Type 8 adds a name, 7 removes one whatever its case, and 6 sets the flag. The unknown type 99
  // changes nothing but is still released.
  mSocket->packets = {MakePacket(8, "Player"), MakePacket(8, "camera"), MakePacket(7, "CAMERA"),
                      MakePacket(99, "ignored"), MakePacket(6)};
  mClient->Update(0.0f);
  EXPECT_TRUE(mClient->Flag());
  EXPECT_TRUE(mClient->HasName("player"));  // ids are folded
  EXPECT_FALSE(mClient->HasName("camera"));
  EXPECT_EQ(mClient->NumNames(), 1u);
  EXPECT_EQ(mReleased.size(), 5u);  // every packet is given back
}

TEST_F(DebugLink, ANameThatDoesNotEndInsideThePacketIsIgnored) {
  Packet packet = MakePacket(8);
  // Filling up to the last byte leaves no terminator.
  std::memset(packet.data() + 8, 'x', packet.size() - 8);
  mSocket->packets = {packet};
  mClient->Update(0.0f);
  EXPECT_EQ(mClient->NumNames(), 0u);
  EXPECT_EQ(mReleased.size(), 1u);
}

TEST_F(DebugLink, OneUpdateHandlesAtMost1000Packets) {
  mSocket->packets.assign(1500, MakePacket(6));
  mClient->Update(0.0f);
  // The 500 packets beyond the limit stay queued for the next call.
  EXPECT_EQ(mReleased.size(), 1000u);
  mClient->Update(0.0f);
  EXPECT_EQ(mReleased.size(), 1500u);
}

}  // namespace
