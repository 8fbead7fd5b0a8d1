#include "server/server.h"

#include <httplib.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <set>
#include <thread>

#include "server/metrics.h"
#include "server/pool.h"

namespace pagivo::server {

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

struct HttpError {
  int Status;
  std::string Message;
};

// A fresh folder for one request, removed with everything in it when the request is done.
class RequestFolder {
 public:
  explicit RequestFolder(const std::string& Root) {
    std::string T = Root + "/pagivo-XXXXXX";
    if (!mkdtemp(T.data())) throw HttpError{500, "cannot make a folder for the request"};
    FPath = T;
  }
  ~RequestFolder() {
    std::error_code E;
    fs::remove_all(FPath, E);
  }
  const std::string& Path() const { return FPath; }

 private:
  std::string FPath;
};

// A file name from a request: relative, in '/'-separated parts none of which is empty, "."
// or "..", no control characters or backslashes; at most 8 parts and 255 bytes a part.
bool SafeName(const std::string& Name) {
  if (Name.empty() || Name.size() > 1024 || Name.front() == '/') return false;
  int Parts = 0;
  size_t Start = 0;
  while (Start <= Name.size()) {
    size_t End = Name.find('/', Start);
    if (End == std::string::npos) End = Name.size();
    std::string Part = Name.substr(Start, End - Start);
    if (Part.empty() || Part == "." || Part == ".." || Part.size() > 255 || ++Parts > 8)
      return false;
    Start = End + 1;
  }
  for (unsigned char C : Name)
    if (C < 0x20 || C == 0x7F || C == '\\') return false;
  return true;
}

void WriteFile(const std::string& Folder, const std::string& Name, const std::string& Bytes) {
  if (!SafeName(Name))
    throw HttpError{400, "the file name '" + Name + "' is not allowed (a relative name without "
                         "'..' is needed)"};
  fs::path P = fs::path(Folder) / Name;
  std::error_code E;
  fs::create_directories(P.parent_path(), E);
  if (fs::exists(P, E)) throw HttpError{400, "the file '" + Name + "' is given twice"};
  std::ofstream Out(P, std::ios::binary);
  Out.write(Bytes.data(), std::streamsize(Bytes.size()));
  if (!Out.flush()) throw HttpError{500, "cannot store the file '" + Name + "'"};
}

// Text options whose value may also come as an uploaded file.
const std::set<std::string> kTextParts = {"header-html", "footer-html"};

struct Parsed {
  Message Options;
  std::set<std::string> Files;
  std::string Main;  // the document or template, as stored
};

// Query parameters first, then form fields (which win); files go into Folder. Main names the
// part that holds the document or template, Default the name it is stored under when its
// part has no file name (Default "" keeps its file name).
Parsed TakeRequest(const httplib::Request& Req, const std::string& Folder,
                   const std::string& MainPart, const std::string& MainName) {
  Parsed P;
  for (auto& [K, V] : Req.params) P.Options[K] = V;
  if (!Req.is_multipart_form_data()) {
    if (MainPart != "index.html")
      throw HttpError{400, "send a multipart form with the template and its data files"};
    if (Req.body.empty()) throw HttpError{400, "the request has no document"};
    WriteFile(Folder, MainName, Req.body);
    P.Main = MainName;
    return P;
  }
  const httplib::MultipartFormData* MainFile = nullptr;
  for (auto& [Name, Part] : Req.files)
    if (Name == MainPart) MainFile = &Part;
  if (!MainFile)
    for (auto& [Name, Part] : Req.files)
      if (Part.filename == MainPart) MainFile = &Part;
  if (!MainFile) throw HttpError{400, "the form has no part named '" + MainPart + "'"};
  P.Main = MainName.empty() ? (MainFile->filename.empty() ? MainPart + ".xml" : MainFile->filename)
                            : MainName;
  WriteFile(Folder, P.Main, MainFile->content);
  P.Files.insert(P.Main);
  for (auto& [Name, Part] : Req.files) {
    if (&Part == MainFile) continue;
    if (kTextParts.count(Name) || Part.filename.empty()) {
      P.Options[Name] = Part.content;
    } else {
      WriteFile(Folder, Part.filename, Part.content);
      P.Files.insert(Part.filename);
    }
  }
  return P;
}

std::string RouteOf(const std::string& Path) {
  if (Path == "/render" || Path == "/report" || Path == "/health" || Path == "/metrics")
    return Path;
  return "other";
}

thread_local Clock::time_point tStarted;

// The stop signals are taken by one thread; every other thread (and each worker, which
// unblocks them) leaves them alone. The set returned is the one that thread waits for.
sigset_t BlockStopSignals() {
  sigset_t Stop;
  sigemptyset(&Stop);
  sigaddset(&Stop, SIGTERM);
  sigaddset(&Stop, SIGINT);
  sigaddset(&Stop, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &Stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  return Stop;
}

// The command line a worker is started with.
std::vector<std::string> WorkerArguments(const WorkerLimits& L) {
  std::vector<std::string> Args = {"serve", "--worker"};
  if (L.MemoryBytes > 0) Args.push_back("--memory-bytes=" + std::to_string(L.MemoryBytes));
  if (L.CpuSeconds > 0) Args.push_back("--cpu-seconds=" + std::to_string(L.CpuSeconds));
  if (L.MaxJobs > 0) Args.push_back("--max-jobs=" + std::to_string(L.MaxJobs));
  if (L.TestFaults) Args.push_back("--test-faults");
  return Args;
}

void Fail(httplib::Response& Res, int Status, const std::string& Why) {
  Res.status = Status;
  Res.set_content(Why + "\n", "text/plain; charset=utf-8");
}

// The job a worker is given for a render or report request whose files are in Folder.
Message JobFor(const httplib::Request& Req, const std::string& Kind, const std::string& Folder,
               const ServeOptions& O) {
  const bool Render = Kind == "render";
  Parsed P = Render ? TakeRequest(Req, Folder, "index.html", "index.html")
                    : TakeRequest(Req, Folder, "template", "");
  Message J = {{"kind", Kind}, {"folder", Folder}, {"main", P.Main}};
  for (auto& [K, V] : P.Options) {
    if (K == "fault" && O.Limits.TestFaults) {
      J["fault"] = V;
      continue;
    }
    if (!Render && K.rfind("data.", 0) == 0 && !P.Files.count(V))
      throw HttpError{400, "the data set " + K.substr(5) + " names '" + V +
                           "', which is not a file of this request"};
    J["opt." + K] = V;
  }
  return J;
}

// The answer for what the pool made of a job.
void Answer(httplib::Response& Res, WorkerPool::Outcome R, Message& Reply,
            const std::string& Detail, const ServeOptions& O) {
  switch (R) {
    case WorkerPool::Outcome::Done: {
      int Status = std::atoi(Reply["status"].c_str());
      if (Reply.count("error")) {
        Fail(Res, Status ? Status : 500, Reply["error"]);
      } else {
        Res.status = Status ? Status : 200;
        Res.set_content(Reply["body"], Reply["type"].c_str());
      }
      break;
    }
    case WorkerPool::Outcome::Busy:
      Res.set_header("Retry-After", "1");
      Fail(Res, 429, "the server is busy: try again later");
      break;
    case WorkerPool::Outcome::TimedOut:
      Fail(Res, 503, "the request took longer than " + std::to_string(O.TimeoutMs) + " ms");
      break;
    case WorkerPool::Outcome::CpuLimit:
      Fail(Res, 503, "the request used more than " + std::to_string(O.Limits.CpuSeconds) +
                         " s of CPU time");
      break;
    case WorkerPool::Outcome::Crashed:
      Fail(Res, 500, "the worker rendering this request stopped (" + Detail + ")");
      break;
    case WorkerPool::Outcome::Stopping:
      Fail(Res, 503, "the server is stopping");
      break;
  }
}

// POST /render and POST /report: the request's files go into a folder of its own, a worker
// does the job, and the folder goes when the answer is made.
void RunJob(const httplib::Request& Req, httplib::Response& Res, const std::string& Kind,
            WorkerPool& Pool, const ServeOptions& O) {
  const auto Deadline = Clock::now() + std::chrono::milliseconds(O.TimeoutMs);
  try {
    RequestFolder Folder(O.TempDir);
    const Message J = JobFor(Req, Kind, Folder.Path(), O);
    Message Reply;
    std::string Detail;
    const WorkerPool::Outcome R = Pool.Run(J, Deadline, Reply, Detail);
    Answer(Res, R, Reply, Detail, O);
  } catch (const HttpError& E) {
    Fail(Res, E.Status, E.Message);
  } catch (const std::exception& E) {
    Fail(Res, 500, E.what());
  }
}

void AnswerHealth(httplib::Response& Res, const WorkerPool& Pool, bool Draining) {
  const int Ready = Pool.Ready();
  const bool Ok = Ready > 0 && !Draining;
  Res.status = Ok ? 200 : 503;
  Res.set_content(std::string(Ok ? "ok" : Draining ? "stopping" : "starting") + " (" +
                      std::to_string(Ready) + " of " + std::to_string(Pool.Count()) +
                      " workers ready)\n",
                  "text/plain; charset=utf-8");
}

void AnswerMetrics(httplib::Response& Res, const WorkerPool& Pool, Metrics& M) {
  Res.set_content(
      M.Text({{"pagivo_queue_length", "Requests waiting for a worker.", "gauge",
               double(Pool.Queued())},
              {"pagivo_workers", "Worker processes configured.", "gauge", double(Pool.Count())},
              {"pagivo_workers_ready", "Worker processes started and serving.", "gauge",
               double(Pool.Ready())},
              {"pagivo_workers_busy", "Worker processes running a job.", "gauge",
               double(Pool.Busy())},
              {"pagivo_worker_restarts_total", "Worker processes replaced after a crash, an "
               "overrun or running out of memory.", "counter", double(Pool.Restarts())},
              {"pagivo_workers_recycled_total", "Worker processes that made way for a fresh "
               "one after --max-jobs jobs.", "counter", double(Pool.Recycled())}}),
      "text/plain; version=0.0.4; charset=utf-8");
}

}  // namespace

int Serve(const ServeOptions& O) {
  sigset_t Stop = BlockStopSignals();

  Metrics M;
  std::atomic<bool> Draining{false};
  httplib::Server Http;
  // A connection holds a thread while it is open (keep-alive included): one for each worker
  // and each queue place, and room for idle connections, health checks and metrics.
  const size_t Threads = size_t(O.Workers + O.MaxQueue + 64);
  Http.new_task_queue = [Threads] { return new httplib::ThreadPool(Threads); };
  Http.set_payload_max_length(O.MaxBody);
  // Headers and body go out in separate writes: without this a keep-alive client waits for
  // its delayed acknowledgement (40 ms) on every answer.
  Http.set_tcp_nodelay(true);
  // SO_REUSEADDR alone: the library's default also sets SO_REUSEPORT, which would let another
  // program of the same user bind the same port and take part of the requests.
  Http.set_socket_options([](int Sock) {
    int Yes = 1;
    ::setsockopt(Sock, SOL_SOCKET, SO_REUSEADDR, &Yes, sizeof Yes);
  });
  const int Port = O.Port == 0 ? Http.bind_to_any_port(O.Host) : O.Port;
  if (Port < 0 || (O.Port != 0 && !Http.bind_to_port(O.Host, O.Port))) {
    std::cerr << "pagivo serve: cannot listen on " << O.Host << ":" << O.Port << "\n";
    return 1;
  }
  WorkerPool Pool(O.Program, WorkerArguments(O.Limits), O.Workers, O.MaxQueue);

  Http.set_pre_routing_handler([](const httplib::Request&, httplib::Response&) {
    tStarted = Clock::now();
    return httplib::Server::HandlerResponse::Unhandled;
  });
  Http.set_logger([&](const httplib::Request& Req, const httplib::Response& Res) {
    double S = tStarted == Clock::time_point{}
                   ? 0
                   : std::chrono::duration<double>(Clock::now() - tStarted).count();
    tStarted = Clock::time_point{};
    M.Count(RouteOf(Req.path), Res.status, S);
  });
  Http.Post("/render", [&](const httplib::Request& Req, httplib::Response& Res) {
    RunJob(Req, Res, "render", Pool, O);
  });
  Http.Post("/report", [&](const httplib::Request& Req, httplib::Response& Res) {
    RunJob(Req, Res, "report", Pool, O);
  });
  Http.Get("/health", [&](const httplib::Request&, httplib::Response& Res) {
    AnswerHealth(Res, Pool, Draining);
  });
  Http.Get("/metrics", [&](const httplib::Request&, httplib::Response& Res) {
    AnswerMetrics(Res, Pool, M);
  });

  std::thread Signals([&] {
    int Sig = 0;
    sigwait(&Stop, &Sig);
    if (Sig == SIGUSR2) return;  // the server ended on its own
    Draining = true;
    Http.stop();  // no new connections; the requests being answered are finished
  });

  std::cout << "pagivo serve: listening on http://" << O.Host << ":" << Port << " ("
            << O.Workers << (O.Workers == 1 ? " worker)" : " workers)") << std::endl;
  const bool Ok = Http.listen_after_bind();
  if (!Draining) {
    // Not stopped by a signal: wake the signal thread so it can be joined.
    pthread_kill(Signals.native_handle(), SIGUSR2);
  }
  Signals.join();
  Pool.Stop();
  std::cout << "pagivo serve: stopped" << std::endl;
  return Ok || Draining ? 0 : 1;
}

}  // namespace pagivo::server
