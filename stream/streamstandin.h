// What stands in for the stream manager until world streaming exists: the
// table of live entries by (id, type), the records that the stream files
// would deliver, and the completion of queued reads. Entry classes and tests
// use it; it goes when the stream manager takes over these jobs.
//
// STANDIN for the stream manager's entry table, stream files and reads.
#pragma once

#include "host/types.h"

class StreamDataEntry;
struct RomInstance;

// The live entry of (id, type), or null.
StreamDataEntry* StreamStandIn_FindEntry(u32 id, u8 type);
void StreamStandIn_EnterEntry(StreamDataEntry* entry);
void StreamStandIn_RemoveEntry(StreamDataEntry* entry);

// An instance record the stream files hold (it must stay valid and lie in the
// arena): an entry made for its id waits for StreamStandIn_CompleteReads.
void StreamStandIn_AddRecord(RomInstance* record);
RomInstance* StreamStandIn_FindRecord(u32 id);

// Queued reads: an entry whose data is on its way.
void StreamStandIn_QueueRead(StreamDataEntry* entry);
void StreamStandIn_CancelRead(StreamDataEntry* entry);
// Completes every read queued so far, as the stream thread would: each entry
// is marked loaded and resolved (which may queue the reads of its children).
// Returns how many completed.
int StreamStandIn_CompleteReads();

// Forgets the records, the reads and the table of entries (for tests: entries
// still referenced are no longer found).
void StreamStandIn_Reset();
