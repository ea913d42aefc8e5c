// A disc folder holding a fixture city's stream files, and the stream manager
// over it, with the stream and reader threads played by the test's own
// thread: each Frame makes every read the request queue hands out (as the
// reader would, batch by batch), then runs the stream manager's update.
//
// Records are published in sets. Each Publish writes the type files of every
// record added so far into a folder of its own that sorts after the earlier
// ones, mounts the disc again (earlier files keep their places on it), and
// registers the new files, which replace the earlier ones; it runs frames
// until they are ready. Entries made before keep reading from their file.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "core/sifstreamer_ee_stream.h"
#include "host/types.h"
#include "stream/streammgr.h"

// The game's entry tables, for stream managers made by tests.
extern const StreamMgr::DataTypeInfo kStreamTestDataInfo[STREAM_NUM_DATA_TYPES];

// size bytes that show which record they are: tag, tag + 1, ... (mod 256).
std::vector<u8> TaggedBytes(u32 size, u8 tag);
// Disc file slots in use (each stream file and each database read holds one).
int OpenDiscSlots();

class StreamTestDisc {
 public:
  static constexpr u32 kBlockHeapKB = 4096;
  static constexpr u32 kPoolKB = 2048;

  // The folder, and the stream manager (unless withManager is false). The
  // core heaps must exist.
  explicit StreamTestDisc(bool withManager = true, u32 blockHeapKB = kBlockHeapKB, u32 poolKB = kPoolKB);
  // Destroys the stream manager and the file layer, removes the folder.
  ~StreamTestDisc();

  StreamTestDisc(const StreamTestDisc&) = delete;
  StreamTestDisc& operator=(const StreamTestDisc&) = delete;

  // A record of a data type (0 to 6) for the next Publish.
  void Add(u32 type, u32 id, const std::vector<u8>& bytes);
  // Writes and registers the city's files (no read may be waiting); false
  // when they do not all become ready.
  bool Publish();
  // Writes any other file of the disc (seen from the next Publish or Mount).
  void Write(const std::string& path, const std::vector<u8>& bytes);
  // Mounts the disc as it is and starts the file layer (Publish does it).
  void Mount();

  // The reads the queue hands out now (as the stream thread takes batches),
  // not yet made.
  static std::vector<_IOPRequestData> HandOutReads();
  // The reader's and the stream thread's work on reads handed out: the bytes
  // are read and each request is marked done.
  static void LandReads(const std::vector<_IOPRequestData>& reads);
  // The reads the queue hands out, made now; how many.
  static int MakeReads();
  // MakeReads, then the stream manager's update.
  void Frame(float dt = 1.0f / 60.0f);
  void Frames(int n) {
    for (int i = 0; i < n; ++i) Frame();
  }
  // Frames until the queue holds no request (at most maxFrames); true then.
  bool Settle(int maxFrames = 50);

  // The city path of the last Publish ("~fixture/pNNN/city").
  const std::string& City() const { return mCity; }
  const std::string& Root() const { return mRoot; }

 private:
  std::string mRoot;
  std::string mCity;
  int mPublished = 0;
  bool mMounted = false;
  std::map<u32, std::vector<std::pair<u32, std::vector<u8>>>> mRecords;  // by type, in order added
};
