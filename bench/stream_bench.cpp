// Streaming throughput: 64 MB of elements of a city's type files, read from a
// disc folder through the read-request queue, the stream thread and the
// reader thread, against the same bytes read by one plain sequential loop of
// pread calls into the same destinations. Both sides run in the same
// process, alternately, after a warm-up that brings the files into the page
// cache; the best run of each is compared and the ratio printed (with the
// medians and slowest runs, as a loaded machine spreads them). The target is a
// ratio of at least 0.80.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/cdvd.h"
#include "core/contentmgr.h"
#include "core/file.h"
#include "core/sifstreamer_ee_stream.h"
#include "core/snipheap.h"
#include "host/dvd.h"
#include "stream/iopstreamer.h"
#include "stream/streamfiles.h"
#include "stream/vararraycd.h"
#include "tools/discwriter/discfolder.h"
#include "tools/discwriter/streamfilewriter.h"

namespace {

constexpr u32 kTotalBytes = 64u << 20;
constexpr u32 kDestinationBytes = 16u << 20;
constexpr int kRounds = 15;
const int kTypes[] = {STREAM_TYPE_MESH, STREAM_TYPE_MESHDATA, STREAM_TYPE_TEXTURE, STREAM_TYPE_COLLISION};

struct ElementRead {
  int file;  // index into the files
  u32 position;  // 16-byte units
  u32 size;      // as the index hands it out (rounded up to 128)
  u8* destination;
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Element sizes of a city's data: 4 KB to 128 KB.
std::vector<std::vector<u8>> MakeElements(u32 total, std::mt19937& random) {
  std::vector<std::vector<u8>> elements;
  for (u32 bytes = 0; bytes < total;) {
    const u32 size = std::min<u32>(4096 + random() % (124 * 1024), total - bytes);
    std::vector<u8> data(size);
    for (u32 i = 0; i < size; i += 64) data[i] = static_cast<u8>(random());
    elements.push_back(std::move(data));
    bytes += size;
  }
  return elements;
}

void Drain(IopStreamer* queue, std::vector<VarArrayCd*>& files) {
  for (bool ready = false; !ready;) {
    queue->ReceiveRequests();
    ready = true;
    for (VarArrayCd* file : files) ready = file->Update() == 1 && ready;
    queue->SendRequests();
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

// Through the queue and the stream threads; the main thread does what the
// stream manager does each frame, as often as it can.
double ReadThroughQueue(IopStreamer* queue, const std::vector<VarArrayCd*>& files,
                        const std::vector<ElementRead>& reads) {
  static int completed;
  completed = 0;
  const auto done = [](void*) { ++completed; };
  const Clock::time_point start = Clock::now();
  size_t added = 0;
  while (completed < static_cast<int>(reads.size())) {
    for (; added < reads.size() && queue->GetNumRequests() < 1600; ++added) {
      const ElementRead& read = reads[added];
      queue->AddRequest(files[read.file]->GetFile(), static_cast<u32>(added), read.position, read.size,
                        read.destination, done, nullptr, 0);
    }
    queue->ReceiveRequests();
    queue->SendRequests();
    std::this_thread::yield();
  }
  return Seconds(start);
}

// One plain loop: each element read where it lies, in the order of the files.
double ReadPlain(const std::vector<std::string>& paths, const std::vector<ElementRead>& reads) {
  const Clock::time_point start = Clock::now();
  std::vector<int> fds;
  for (const std::string& path : paths) fds.push_back(open(path.c_str(), O_RDONLY));
  for (const ElementRead& read : reads) {
    const off_t at = static_cast<off_t>(read.position) * 16;
    for (u32 got = 0; got < read.size;) {
      const ssize_t n = pread(fds[read.file], read.destination + got, read.size - got, at + got);
      if (n <= 0) break;
      got += static_cast<u32>(n);
    }
  }
  for (int fd : fds) close(fd);
  return Seconds(start);
}

// The same loop through the engine's own file layer (seek and read), the
// way a program without the queue would read the elements.
double ReadThroughFileLayer(const std::vector<VarArrayCd*>& files, const std::vector<ElementRead>& reads) {
  const Clock::time_point start = Clock::now();
  CFile* layer = CFile::GetInstance();
  for (const ElementRead& read : reads) {
    WiiFile* file = files[read.file]->GetFile();
    layer->Seek(file, read.position * 16, 0);
    layer->Read(file, reinterpret_cast<char*>(read.destination), read.size);
  }
  return Seconds(start);
}

}  // namespace

int main() {
  Mem_InitCoreHeaps();
  const std::string root =
      (std::filesystem::temp_directory_path() / ("brisvane_stream_bench_" + std::to_string(getpid()))).string();
  std::filesystem::remove_all(root);

  std::mt19937 random(1109);
  std::vector<std::vector<std::vector<u8>>> contents;
  std::vector<std::string> paths;
  for (int type : kTypes) {
    discwriter::StreamFileWriter writer(static_cast<u32>(type));
    contents.push_back(MakeElements(kTotalBytes / 4, random));
    u32 id = static_cast<u32>(type) << 24;
    for (const std::vector<u8>& data : contents.back()) writer.Add(id++, data);
    const std::string name = discwriter::StreamTypeFileName("city/bench", type);
    if (!discwriter::WriteDiscFile(root, name, writer.Bytes())) return 1;
    paths.push_back(root + "/" + name);
  }

  if (!host::DVDSetDiscRoot(root.c_str())) return 1;
  ContentMgr::Create();
  CFile::Create();
  CDVD_Create(1, 1);
  auto* queue = new IopStreamer;
  std::vector<VarArrayCd*> files;
  for (int type : kTypes) {
    const std::string name = discwriter::StreamTypeFileName("city/bench", type);
    files.push_back(new VarArrayCd(name.substr(0, name.size() - 4).c_str(), queue));
  }
  Drain(queue, files);

  // Every element at what the index hands out, in id order (the queue sorts
  // them by position); destinations cycle through a 16 MB area, far more
  // than the two 1 MB batches in flight.
  auto* area = static_cast<u8*>(_Mem2_AllocAlign(kDestinationBytes, ALIGN_128));
  if (area == nullptr) return 1;
  std::vector<ElementRead> reads;
  u64 bytes = 0;
  u32 cursor = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    u32 id = static_cast<u32>(kTypes[f]) << 24;
    for (size_t i = 0; i < contents[f].size(); ++i, ++id) {
      ElementRead read{static_cast<int>(f), 0, 0, nullptr};
      if (!files[f]->Find(id, &read.position, &read.size)) return 1;
      if (cursor + read.size > kDestinationBytes) cursor = 0;
      read.destination = area + cursor;
      cursor += read.size;
      bytes += contents[f][i].size();
      reads.push_back(read);
    }
  }

  std::vector<double> queueTimes, plainTimes, layerTimes;
  ReadThroughQueue(queue, files, reads);  // warm-up
  ReadPlain(paths, reads);
  for (int round = 0; round < kRounds; ++round) {
    queueTimes.push_back(ReadThroughQueue(queue, files, reads));
    plainTimes.push_back(ReadPlain(paths, reads));
    layerTimes.push_back(ReadThroughFileLayer(files, reads));
  }
  for (std::vector<double>* times : {&queueTimes, &plainTimes, &layerTimes}) std::sort(times->begin(), times->end());
  const double bestQueue = queueTimes.front(), bestPlain = plainTimes.front(), bestLayer = layerTimes.front();
  const double mb = static_cast<double>(bytes) / (1 << 20);
  const double ratio = bestPlain / bestQueue;
  std::printf("stream_bench: %zu elements, %.1f MB of element data, best of %d runs each\n", reads.size(), mb,
              kRounds);
  std::printf("  plain pread loop:            %8.1f MB/s (%.1f ms)\n", mb / bestPlain, bestPlain * 1000);
  std::printf("  plain loop, file layer:      %8.1f MB/s (%.1f ms)\n", mb / bestLayer, bestLayer * 1000);
  std::printf("  queue and stream threads:    %8.1f MB/s (%.1f ms)\n", mb / bestQueue, bestQueue * 1000);
  std::printf("  ratio queue / plain pread loop: %.2f (target at least 0.80): %s\n", ratio,
              ratio >= 0.8 ? "met" : "NOT MET");
  std::printf("  ratio queue / file-layer loop:  %.2f\n", bestLayer / bestQueue);
  // The spread: a loaded machine slows some runs of either side.
  const size_t middle = queueTimes.size() / 2;
  std::printf("  medians: plain %.1f ms, queue %.1f ms (ratio %.2f); slowest: plain %.1f ms, queue %.1f ms\n",
              plainTimes[middle] * 1000, queueTimes[middle] * 1000, plainTimes[middle] / queueTimes[middle],
              plainTimes.back() * 1000, queueTimes.back() * 1000);

  for (VarArrayCd* file : files) delete file;
  delete queue;
  streamShutdown();
  std::filesystem::remove_all(root);
  return 0;
}
