// The worker processes: started ahead of time from the program's own file, handed one job at a
// time, replaced when one dies or overruns its time.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/wire.h"
#include "server/worker.h"

namespace pagivo::server {

class WorkerPool {
 public:
  using Clock = std::chrono::steady_clock;

  // Program and WorkerArgs start one worker (the program is run with fd 3 its socket).
  WorkerPool(std::string Program, std::vector<std::string> WorkerArgs, int Count, int MaxQueue);
  ~WorkerPool();  // Stop()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The outcome of a job: Done (Reply holds the worker's answer), Busy (the queue is full),
  // TimedOut (waiting and running took past the deadline), Crashed (the worker died; Detail
  // says how), CpuLimit (the worker overran its CPU time), Stopping.
  enum class Outcome { Done, Busy, TimedOut, Crashed, CpuLimit, Stopping };
  Outcome Run(const Message& Job, Clock::time_point Deadline, Message& Reply, std::string& Detail);

  int Ready() const;     // workers started and waiting or working
  int Count() const { return FCount; }
  int Queued() const;    // requests waiting for a worker
  int Busy() const;
  long Restarts() const;  // workers replaced since the start (crash, overrun, out of memory)
  long Recycled() const;  // workers that made way after their number of jobs

  // Ends every worker (they finish nothing: call it when no request is running).
  void Stop();

 private:
  enum class State { Starting, Idle, Busy, Dead };
  struct Slot {
    pid_t Pid = -1;
    int Fd = -1;
    State S = State::Dead;
    Clock::time_point RetryAt{};
  };
  // With FMutex held; only from the constructor's thread or the supervisor, which live as
  // long as the pool.
  void Spawn(Slot& S);
  void Bury(Slot& S);             // kills and reaps; with FMutex held
  int BuryAndStatus(Slot& S);     // the same, answering the wait status
  void Supervise();
  void Wake();

  std::string FProgram;
  std::vector<std::string> FArgs;
  int FCount, FMaxQueue;
  mutable std::mutex FMutex;
  std::condition_variable FIdle;
  std::vector<Slot> FSlots;
  std::deque<uint64_t> FWaiting;  // tickets of the requests waiting, oldest first
  uint64_t FNextTicket = 0;
  long FRestarts = 0, FRecycled = 0;
  bool FStopping = false;
  int FWake[2] = {-1, -1};
  std::thread FSupervisor;
};

}  // namespace pagivo::server
