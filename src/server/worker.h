// A worker process: one engine kept for its whole life, serving the jobs the server sends
// over a socket, one at a time.
#pragma once

#include <cstdint>
#include <string>

#include "server/wire.h"

namespace pagivo::server {

struct WorkerLimits {
  int64_t MemoryBytes = 0;  // address space of the worker; 0: no limit
  int CpuSeconds = 0;       // CPU time per job; 0: no limit
  bool TestFaults = false;  // the "fault" option (crash, spin, sleep) is obeyed
  long MaxJobs = 0;         // jobs before the worker makes way for a fresh one; 0: no limit
};

// Serves jobs on Fd until the server closes it; returns the exit code.
int RunWorker(int Fd, const WorkerLimits& Limits);

// Runs one job (in the calling process); the reply holds "status", "type", "body" or
// "error". Faults are not handled here.
Message RunJob(const Message& Job);

}  // namespace pagivo::server
