// The command "serve": the HTTP rendering service (src/server/).
//
// This command only reads its options and starts the service, which is a part of its own
// (server/server.h: the listener, the worker processes and their limits); the workers render
// through the engine themselves. None of that is the library's public interface, which is for
// programs rendering in their own process.
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>

#include "cli.h"
#include "server/server.h"

using namespace pagivo;

namespace {

// Turns the command line and environment into a server::ServeOptions and hands it to
// server::Serve, or, when --worker is present, fills server::WorkerLimits and enters
// server::RunWorker instead. One executable thus plays both roles, and RunServe passes the path of
// its own program file along with the options. ParseSize and Cores supply the byte sizes and the
// default number of workers. Option errors are raised before the service starts, and the result of
// whichever server call runs becomes the command's result.
const cli::Usage kUsage{
    "Usage: pagivo serve [--listen HOST:PORT] [--workers N] [OPTIONS]\n"
    "\n"
    "Answers HTTP requests with rendered documents and reports, using worker processes that\n"
    "are started ahead of time and each keep one engine for many requests. A worker that\n"
    "crashes or overruns its limits is replaced; its request is answered 500 (crash) or 503\n"
    "(time), the others go on. Every request's files live in a fresh temporary folder that is\n"
    "the only place its document may read from (nothing is fetched from the network); the\n"
    "folder is removed afterwards. SIGTERM (or Ctrl-C) stops accepting connections, finishes\n"
    "the requests being answered, then exits.\n"
    "\n"
    "Routes:\n"
    "  POST /render   HTML as the body, or a multipart form with index.html and its assets;\n"
    "                 options as query parameters or form fields: format (pdf or png),\n"
    "                 width, page-size, landscape, page-margin, header-html, footer-html,\n"
    "                 header-spacing, single-page, and the engine settings of render\n"
    "  POST /report   a multipart form with the template (part 'template') and its data\n"
    "                 files; fields format (pdf or png), dpi, date, data.NAME=FILE; any other\n"
    "                 field is a report parameter. Several PNG pages come as a zip\n"
    "  GET /health    200 when workers are ready, 503 while starting or stopping\n"
    "  GET /metrics   Prometheus text: requests, durations, queue length, worker restarts\n"
    "\n",
  {{"Options:", {
        {"--listen", "HOST:PORT",
         "address to listen on (default 127.0.0.1:8080; port 0 takes a\n"
         "free one; the address taken is printed on standard output)\n"},
        {"--workers", "N",
         "worker processes, 1 to 256 (default: the number of cores the\n"
         "program may use, within a container's CPU limit)\n"},
        {"--queue", "N",
         "requests that may wait for a worker, 0 to 10000 (default 64);\n"
         "beyond that requests are answered 429\n"},
        {"--max-body", "SIZE",
         "largest request body (default 32M; K, M and G suffixes);\n"
         "larger ones are answered 413\n"},
        {"--timeout", "SECONDS",
         "time from a request's arrival to its answer, waiting included\n"
         "(default 30); then 503 and the worker is replaced\n"},
        {"--memory", "SIZE",
         "address space of each worker, which runs one job at a time\n"
         "(default 2G; 0 for no limit); a job beyond it is answered 422\n"},
        {"--cpu-time", "SECONDS",
         "CPU time of one job, whole seconds (default: the timeout rounded\n"
         "up; 0 for no limit); then 503 and the worker is replaced\n"},
        {"--max-jobs", "N",
         "jobs a worker runs before a fresh one takes its place, which\n"
         "keeps its memory bounded (default 5000; 0 for no limit)\n"},
        {"--temp-dir", "DIR",
         "where request folders are made (default $TMPDIR or /tmp)\n"},
        // For the server's own use: how it starts its worker processes.
        {"--worker", "", ""},
        {"--test-faults", "", ""},
        {"--memory-bytes", "SIZE", ""},
        {"--cpu-seconds", "N", ""},
   }}},
    "docs/service.md tells how to run it in a container and on Kubernetes.\n"};

// "32M", "1G", "4096": bytes.
int64_t ParseSize(const std::string& Option, const std::string& V) {
  // strtod leaves End at the first character it did not use, so the rest of the text is the
  // suffix. Fractions work: "1.5K" is 1.5 times 1024, or 1536 bytes.
  char* End = nullptr;
  // Cleared first because strtod sets errno on a range error but does not reset it on success.
  errno = 0;
  double N = std::strtod(V.c_str(), &End);
  double Mul = 1;
  std::string Suffix = End ? End : "";
  if (Suffix == "K" || Suffix == "k") Mul = 1024;
  else if (Suffix == "M" || Suffix == "m") Mul = 1024.0 * 1024;
  else if (Suffix == "G" || Suffix == "g") Mul = 1024.0 * 1024 * 1024;
  else if (!Suffix.empty()) N = -1;
  // An unknown suffix has set N to -1 and fails here. Writing !(N >= 0) also catches NaN, which N
  // < 0 would let through. The limit of 1e15 refuses infinity and keeps the product within int64_t
  // for the cast below.
  if (V.empty() || errno || !(N >= 0) || N * Mul > 1e15)
    throw cli::UsageError{"option '" + Option + "' needs a size such as 4096, 512K, 32M or 1G, " +
                          "not '" + V + "'"};
  return int64_t(N * Mul);
}

// The cores this process may use: its CPU affinity, and in a container with a CPU limit
// (cgroup v2 cpu.max "QUOTA PERIOD") no more than the limit, rounded up.
int Cores() {
  // hardware_concurrency may return 0 when the number is unknown, hence the lower bound of 1.
  int N = int(std::max(1u, std::thread::hardware_concurrency()));
  cpu_set_t Set;
  // The affinity mask replaces the hardware count when it can be read; on failure the earlier
  // count stays.
  if (sched_getaffinity(0, sizeof Set, &Set) == 0) N = std::max(1, CPU_COUNT(&Set));
  std::ifstream Max("/sys/fs/cgroup/cpu.max");
  std::string Quota;
  long Period = 0;
  // The word "max" stands for no limit, and a file that is absent or reads differently leaves N
  // alone. "150000 100000" gives (150000 + 99999) / 100000 = 2, so a machine of 8 cores counts as
  // 2. The result only lowers N and never falls below 1.
  if (Max >> Quota >> Period && Quota != "max" && Period > 0) {
    long Q = std::atol(Quota.c_str());
    if (Q > 0) N = std::min<long>(N, std::max<long>(1, (Q + Period - 1) / Period));
  }
  return N;
}

int RunServe(const std::vector<std::string>& args) {
  cli::Args a(args, kUsage);
  if (!a.Positional().empty()) throw cli::UsageError{"serve takes no file names"};
  // Handled before the server's options are looked at, so a worker needs neither an address nor a
  // temporary folder. Limits that are left out become 0 here, unlike the server's defaults below.
  if (a.Has("--worker")) {
    // A worker process, started by the server with its socket as fd 3 (not for people).
    server::WorkerLimits L;
    L.MemoryBytes = ParseSize("--memory-bytes", a.Get("--memory-bytes", "0"));
    L.CpuSeconds = a.GetInt("--cpu-seconds", 0, 0, INT_MAX);
    L.TestFaults = a.Has("--test-faults");
    L.MaxJobs = a.GetInt("--max-jobs", 0, 0, INT_MAX);
    return server::RunWorker(3, L);
  }
  server::ServeOptions O;
  std::string Listen = a.Get("--listen", "127.0.0.1:8080");
  // The last colon is the separator, because an IPv6 host contains colons itself: "[::1]:8080"
  // splits into "[::1]" and "8080". An empty host, as in ":8080", is refused.
  size_t Colon = Listen.rfind(':');
  if (Colon == std::string::npos || Colon == 0)
    throw cli::UsageError{"option '--listen' needs HOST:PORT, not '" + Listen + "'"};
  O.Host = Listen.substr(0, Colon);
  // Brackets only set an IPv6 address apart from the port, so "[::1]" becomes "::1". The size test
  // keeps "[]" from turning into an empty host.
  if (O.Host.size() > 2 && O.Host.front() == '[' && O.Host.back() == ']')
    O.Host = O.Host.substr(1, O.Host.size() - 2);
  const std::string PortText = Listen.substr(Colon + 1);
  char* End = nullptr;
  long Port = std::strtol(PortText.c_str(), &End, 10);
  // Empty text needs its own test, since strtol would return 0 for it and 0 is a valid port.
  // Numbers too large for long come back as its limits and fail the range check.
  if (PortText.empty() || *End || Port < 0 || Port > 65535)
    throw cli::UsageError{"option '--listen' needs a port from 0 to 65535, not '" + PortText + "'"};
  O.Port = int(Port);
  // The default is capped to the option's own maximum: 384 usable cores give 256 workers.
  O.Workers = a.GetInt("--workers", std::min(Cores(), 256), 1, 256);
  O.MaxQueue = a.GetInt("--queue", 64, 0, 10000);
  O.MaxBody = size_t(ParseSize("--max-body", a.Get("--max-body", "32M")));
  const double Timeout = a.GetDouble("--timeout", 30, 0.001, 86400);
  // The shortest timeout, 0.001 seconds, rounds to 1 millisecond, and the longest gives 86400000,
  // which fits an int.
  O.TimeoutMs = int(std::lround(Timeout * 1000));
  O.Limits.MemoryBytes = ParseSize("--memory", a.Get("--memory", "2G"));
  // Rounding up matters for short timeouts: 2.5 becomes 3, and 0.001 becomes 1 rather than 0,
  // which would mean no limit.
  O.Limits.CpuSeconds = a.GetInt("--cpu-time", int(std::ceil(Timeout)), 0, 86400);
  O.Limits.MaxJobs = a.GetInt("--max-jobs", 5000, 0, INT_MAX);
  const char* Tmp = getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  O.TempDir = a.Get("--temp-dir", Tmp && *Tmp ? Tmp : "/tmp");
  // Creating entries in a folder takes both write and search permission. Testing now stops the
  // command at start-up instead of leaving the problem to the first request.
  if (access(O.TempDir.c_str(), W_OK | X_OK) != 0)
    throw std::runtime_error("cannot make folders in '" + O.TempDir + "'");
  // The test suite's fault switch: a "fault" option that crashes, spins or sleeps a worker.
  const char* Faults = getenv("PAGIVO_SERVE_TEST_FAULTS");
  O.Limits.TestFaults = Faults && std::string(Faults) == "1";
  char Self[PATH_MAX];
  // readlink does not add a terminating zero, so the length N is what delimits the path in the
  // assign below.
  ssize_t N = readlink("/proc/self/exe", Self, sizeof Self - 1);
  if (N <= 0) throw std::runtime_error("cannot find the program's own file");
  O.Program.assign(Self, size_t(N));
  return server::Serve(O);
}

// Holds the same kUsage that RunServe parses with, including the worker options, whose help text
// is empty.
cli::Command reg{"serve", "answer HTTP requests with rendered documents and reports", kUsage,
                 RunServe};

}  // namespace
