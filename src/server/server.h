// The HTTP service: POST /render, POST /report, GET /health, GET /metrics, answered by worker
// processes (pool.h), each request's files in a fresh folder of its own.
#pragma once

#include <cstdint>
#include <string>

#include "server/worker.h"

namespace pagivo::server {

struct ServeOptions {
  std::string Host = "127.0.0.1";
  int Port = 8080;            // 0: any free port (the one taken is printed)
  int Workers = 1;
  int MaxQueue = 64;          // requests waiting for a worker beyond the busy ones; then 429
  size_t MaxBody = 32u << 20; // request body in bytes; then 413
  int TimeoutMs = 30000;      // from arrival to answer; then 503
  std::string TempDir = "/tmp";
  std::string Program;        // the program a worker is started from
  WorkerLimits Limits;        // per job, applied in the workers
};

// Serves until SIGTERM or SIGINT, then finishes the requests it has and returns 0; returns 1
// when the address cannot be bound. Prints "listening on http://HOST:PORT" on standard output.
int Serve(const ServeOptions& Options);

}  // namespace pagivo::server
