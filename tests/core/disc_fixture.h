// A disc folder for one test: files are written with the disc writer, then
// the folder is mounted as the disc and the file layers are started over it.
// The folder is removed when the test ends, and the layers made once per
// process (stream layer, file layer, database facade) are let go, so the next
// test starts them anew.
#pragma once

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "host/types.h"

class DiscFixture : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Writes a file of the disc; call Mount afterwards (the disc is read when mounted).
  void Write(const std::string& path, const std::vector<u8>& bytes);
  void Write(const std::string& path, const std::string& text);
  // Mounts the folder and starts the content manager, the file layer and the
  // disc table with its stream threads.
  void Mount();

  std::string mRoot;
};

// Disc transfers seen by the drive (entry, offset, length), in order.
struct Transfer {
  s32 entry;
  s32 offset;
  s32 length;
  bool operator==(const Transfer&) const = default;
};
void Transfers_Start();
std::vector<Transfer> Transfers_Take();

// Bytes 0, 1, 2 ... (mod 251) from `from` on: any window shows where it came from.
std::vector<u8> PatternBytes(u32 size, u32 from = 0);

// Polls cond every millisecond for at most `seconds`; true once it holds.
template <class Cond>
bool WaitUntil(Cond cond, double seconds = 60.0);  // generous: CI machines may be loaded

#include <chrono>
#include <thread>
template <class Cond>
bool WaitUntil(Cond cond, double seconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return cond();
}
