/*
 * Runs jobs on a fixed set of child processes, each reached through a socket pair. A caller of Run
 * takes an idle slot in order of arrival, exchanges one frame each way with the mutex released,
 * and then frees the slot or buries its worker. A supervisor thread polls the starting and idle
 * workers and starts successors for dead slots. Slots, queue and counters are shared under FMutex;
 * FIdle wakes waiting callers, and a byte in the FWake pipe makes the supervisor look at the slots
 * again.
 */
#include "server/pool.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <iostream>

extern char** environ;

namespace pagivo::server {

WorkerPool::WorkerPool(std::string Program, std::vector<std::string> WorkerArgs, int Count,
                       int MaxQueue)
    : FProgram(std::move(Program)), FArgs(std::move(WorkerArgs)), FCount(Count),
      FMaxQueue(MaxQueue), FSlots(size_t(Count)) {
  // Non-blocking at both ends: Wake never stalls on a full pipe, and Supervise can drain it until
  // nothing is left.
  if (pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("cannot make a pipe");
  {
    std::lock_guard<std::mutex> L(FMutex);
    for (Slot& S : FSlots) Spawn(S);
  }
  FSupervisor = std::thread([this] { Supervise(); });
}

WorkerPool::~WorkerPool() {
  // The supervisor polls and reads the pipe, so it must be joined before the pipe is closed.
  Stop();
  close(FWake[0]);
  close(FWake[1]);
}

// The result of the write can be ignored: a full pipe already holds bytes that will wake the
// supervisor.
void WorkerPool::Wake() {
  char C = 1;
  (void)!write(FWake[1], &C, 1);
}

// Called with FMutex held. On failure the slot stays Dead with a retry in one second; on success
// it is Starting until Supervise reads its "ready" message.
void WorkerPool::Spawn(Slot& S) {
  int Fds[2];
  S.S = State::Dead;
  S.Pid = -1;
  S.Fd = -1;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, Fds) != 0) {
    S.RetryAt = Clock::now() + std::chrono::seconds(1);
    return;
  }
  posix_spawn_file_actions_t Actions;
  posix_spawn_file_actions_init(&Actions);
  posix_spawn_file_actions_adddup2(&Actions, Fds[1], 3);  // dup2 clears close-on-exec
  std::vector<char*> Argv;
  Argv.push_back(const_cast<char*>(FProgram.c_str()));
  for (auto& A : FArgs) Argv.push_back(const_cast<char*>(A.c_str()));
  Argv.push_back(nullptr);
  // The server blocks its stop signals in every thread; a worker starts with none blocked.
  posix_spawnattr_t Attr;
  posix_spawnattr_init(&Attr);
  sigset_t None;
  sigemptyset(&None);
  posix_spawnattr_setsigmask(&Attr, &None);
  posix_spawnattr_setflags(&Attr, POSIX_SPAWN_SETSIGMASK);
  pid_t Pid = -1;
  int Err = posix_spawn(&Pid, FProgram.c_str(), &Actions, &Attr, Argv.data(), environ);
  posix_spawn_file_actions_destroy(&Actions);
  posix_spawnattr_destroy(&Attr);
  // With the parent's copy of the worker's end closed, the worker's death shows as end of file on
  // Fds[0].
  close(Fds[1]);
  if (Err != 0) {
    close(Fds[0]);
    std::cerr << "pagivo serve: cannot start a worker: " << std::strerror(Err) << "\n";
    S.RetryAt = Clock::now() + std::chrono::seconds(1);
    return;
  }
  S.Pid = Pid;
  S.Fd = Fds[0];
  S.S = State::Starting;
}

// Kills and reaps the worker, so no zombie remains. One that had already ended keeps its own exit
// status, which Run uses to tell the cause.
int WorkerPool::BuryAndStatus(Slot& S) {
  int Status = 0;
  if (S.Pid > 0) {
    kill(S.Pid, SIGKILL);
    while (waitpid(S.Pid, &Status, 0) < 0 && errno == EINTR) {
    }
  }
  if (S.Fd >= 0) close(S.Fd);
  S.Pid = -1;
  S.Fd = -1;
  S.S = State::Dead;
  return Status;
}

void WorkerPool::Bury(Slot& S) { BuryAndStatus(S); }

// Deadline covers both the wait for a worker and the wait for its answer. Detail is set only for
// Crashed.
WorkerPool::Outcome WorkerPool::Run(const Message& Job, Clock::time_point Deadline,
                                    Message& Reply, std::string& Detail) {
  std::unique_lock<std::mutex> L(FMutex);
  auto FindIdle = [&]() -> Slot* {
    for (Slot& S : FSlots)
      if (S.S == State::Idle) return &S;
    return nullptr;
  };
  if (FStopping) return Outcome::Stopping;
  // Requests are served in the order they came: one that finds others waiting waits too.
  Slot* S = FWaiting.empty() ? FindIdle() : nullptr;
  if (!S) {
    if (int(FWaiting.size()) >= FMaxQueue) return Outcome::Busy;
    const uint64_t Ticket = FNextTicket++;
    FWaiting.push_back(Ticket);
    // Only the front ticket looks for a worker, so S stays null for the others.
    bool Got = FIdle.wait_until(L, Deadline, [&] {
      return FStopping || (FWaiting.front() == Ticket && (S = FindIdle()));
    });
    // The ticket goes on a timeout or stop too; left in place, it would block those behind it once
    // at the front.
    FWaiting.erase(std::find(FWaiting.begin(), FWaiting.end(), Ticket));
    // The next in line may find a worker free too.
    FIdle.notify_all();
    if (FStopping) return Outcome::Stopping;
    if (!Got) return Outcome::TimedOut;
  }
  // Supervise passes over Busy slots, so this thread alone reads the answer while the mutex is
  // free.
  S->S = State::Busy;
  const int Fd = S->Fd;
  L.unlock();
  Wake();  // the supervisor stops watching this worker

  std::string Answer;
  ReadResult R = WriteFrame(Fd, EncodeMessage(Job)) ? ReadFrameUntil(Fd, Answer, Deadline)
                                                     : ReadResult::Closed;
  L.lock();
  const bool Answered = R == ReadResult::Ok && DecodeMessage(Answer, Reply);
  if (Answered && Reply.count("exiting")) {
    // The worker answered and ends itself (after running out of memory, or after its number
    // of jobs): it takes no more jobs, and the supervisor starts its successor.
    const bool Recycled = Reply["exiting"] == "recycled";
    // The key is a signal from worker to pool, so the caller's reply goes without it.
    Reply.erase("exiting");
    Bury(*S);
    ++(Recycled ? FRecycled : FRestarts);
    S->RetryAt = Clock::now();
    L.unlock();
    Wake();
    return Outcome::Done;
  }
  if (Answered) {
    S->S = State::Idle;
    L.unlock();
    FIdle.notify_all();
    Wake();
    return Outcome::Done;
  }
  // Overran its time, died, or said nothing sensible: it is replaced.
  const int Status = BuryAndStatus(*S);
  ++FRestarts;
  // The supervisor starts the new one: a worker dies with the thread that started it
  // (PR_SET_PDEATHSIG), and only the supervisor lives as long as the pool.
  S->RetryAt = Clock::now();
  L.unlock();
  Wake();
  // Tested before the status, because the SIGKILL from BuryAndStatus would otherwise make an
  // overrun look like a crash.
  if (R == ReadResult::TimedOut) return Outcome::TimedOut;
  if (WIFSIGNALED(Status) && WTERMSIG(Status) == SIGXCPU) return Outcome::CpuLimit;
  if (WIFSIGNALED(Status))
    Detail = std::string("the worker was ended by signal ") + strsignal(WTERMSIG(Status));
  else if (WIFEXITED(Status))
    Detail = "the worker exited with code " + std::to_string(WEXITSTATUS(Status));
  else
    Detail = "the worker stopped";
  return Outcome::Crashed;
}

void WorkerPool::Supervise() {
  for (;;) {
    std::vector<pollfd> Fds;
    std::vector<size_t> Index;
    int Timeout = -1;
    {
      std::lock_guard<std::mutex> L(FMutex);
      if (FStopping) return;
      for (size_t I = 0; I < FSlots.size(); ++I) {
        Slot& S = FSlots[I];
        if (S.S == State::Starting || S.S == State::Idle) {
          Fds.push_back({S.Fd, POLLIN, 0});
          Index.push_back(I);
        } else if (S.S == State::Dead) {
          // The poll sleeps until the earliest retry: dead slots due in 200 ms and 1000 ms give a
          // timeout of 200. Without dead slots it stays -1, no limit.
          auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(S.RetryAt - Clock::now());
          int Ms = int(std::max<int64_t>(0, Left.count()));
          Timeout = Timeout < 0 ? Ms : std::min(Timeout, Ms);
        }
      }
    }
    // The pipe comes last, so Fds[K] and Index[K] match for the workers and the loop below can
    // stop before it.
    Fds.push_back({FWake[0], POLLIN, 0});
    int N = poll(Fds.data(), Fds.size(), Timeout);
    if (N < 0 && errno != EINTR) return;
    char Drain[64];
    while (read(FWake[0], Drain, sizeof Drain) > 0) {
    }
    std::unique_lock<std::mutex> L(FMutex);
    if (FStopping) return;
    bool Freed = false;
    for (size_t K = 0; K + 1 < Fds.size(); ++K) {
      if (!Fds[K].revents) continue;
      Slot& S = FSlots[Index[K]];
      // The mutex was free during the poll: Run may have taken this worker or buried it, which
      // makes the event stale.
      if (S.Fd != Fds[K].fd || (S.S != State::Starting && S.S != State::Idle)) continue;
      if (S.S == State::Starting) {
        std::string Bytes;
        Message M;
        if (ReadFrameUntil(S.Fd, Bytes, Clock::now() + std::chrono::seconds(5)) ==
                ReadResult::Ok &&
            DecodeMessage(Bytes, M) && M.count("ready")) {
          S.S = State::Idle;
          Freed = true;
          continue;
        }
      }
      // A worker that says anything while idle, or dies, is replaced.
      Bury(S);
      ++FRestarts;
      // The pause keeps a worker that fails right at its start from being restarted in a tight
      // loop.
      S.RetryAt = Clock::now() + std::chrono::milliseconds(200);
    }
    for (Slot& S : FSlots)
      if (S.S == State::Dead && S.Pid < 0 && Clock::now() >= S.RetryAt) Spawn(S);
    L.unlock();
    // All are woken, since a single notification could reach a caller that is not at the front and
    // be lost.
    if (Freed) FIdle.notify_all();
  }
}

int WorkerPool::Ready() const {
  std::lock_guard<std::mutex> L(FMutex);
  int N = 0;
  // Busy workers count as ready too: they have completed their start.
  for (const Slot& S : FSlots) N += S.S == State::Idle || S.S == State::Busy;
  return N;
}

int WorkerPool::Queued() const {
  std::lock_guard<std::mutex> L(FMutex);
  return int(FWaiting.size());
}

int WorkerPool::Busy() const {
  std::lock_guard<std::mutex> L(FMutex);
  int N = 0;
  for (const Slot& S : FSlots) N += S.S == State::Busy;
  return N;
}

long WorkerPool::Restarts() const {
  std::lock_guard<std::mutex> L(FMutex);
  return FRestarts;
}

long WorkerPool::Recycled() const {
  std::lock_guard<std::mutex> L(FMutex);
  return FRecycled;
}

void WorkerPool::Stop() {
  {
    std::lock_guard<std::mutex> L(FMutex);
    // A repeated call ends here once the supervisor has been joined.
    if (FStopping && !FSupervisor.joinable()) return;
    FStopping = true;
  }
  FIdle.notify_all();
  Wake();
  // Joined before the slots are cleared, so that no new worker is spawned into them.
  if (FSupervisor.joinable()) FSupervisor.join();
  std::lock_guard<std::mutex> L(FMutex);
  // Closing the socket ends a waiting worker by itself; give each a moment, then make sure.
  for (Slot& S : FSlots)
    if (S.Fd >= 0) {
      close(S.Fd);
      S.Fd = -1;
    }
  // One limit of two seconds shared by all workers, not two seconds for each.
  auto Until = Clock::now() + std::chrono::seconds(2);
  for (Slot& S : FSlots) {
    if (S.Pid <= 0) continue;
    int Status;
    while (waitpid(S.Pid, &Status, WNOHANG) == 0 && Clock::now() < Until)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    Bury(S);
  }
}

}  // namespace pagivo::server
