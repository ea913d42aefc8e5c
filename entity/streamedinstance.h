// A streamed instance record held by reference, as component containers use
// it: a container keeps the entry of the instance it was built from, and a
// container waiting to be built keeps the entries of its instance and of its
// child instances until they are all resident. World streaming's instance
// entries are these; it installs where they come from at start-up.
#pragma once

#include "host/types.h"

struct RomInstance;

class StreamedInstance {
 public:
  // The record once it is resident, else null.
  virtual ::RomInstance* RomInstance() const = 0;
  // 1 when the record and, recursively, all its child instances are resident.
  virtual int isReady() const = 0;
  // Takes one more reference.
  virtual void AddReference() = 0;
  // Gives one reference back (unlock 0); the last one deletes the entry.
  virtual void Delete(int unlock) = 0;
  // The instance's id, for messages.
  virtual u32 InstanceId() const = 0;

 protected:
  ~StreamedInstance() = default;
};

// The instance's entry with one more reference, or null when none holds it.
using StreamedInstanceSource = StreamedInstance* (*)(u32 instanceId, int locked, unsigned priority);
void StreamedInstance_SetSource(StreamedInstanceSource source);
// The entry from the installed source; null while none is installed.
StreamedInstance* StreamedInstance_Create(u32 instanceId, int locked, unsigned priority);
