#include "server/worker.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <thread>

#include "pagivo/pagivo.h"
#include "server/zip.h"

namespace pagivo::server {

namespace {

const char* const kOutOfMemory = "the document needs more memory than a job may use";

struct BadRequest {
  std::string Message;
};

// The engine settings a request may set, by their command-line names.
const std::set<std::string> kSettings = {
    "background",    "font",          "pre-font", "font-size", "font-color", "link-color",
    "margin-width",  "margin-height", "codepage", "layout",    "max-picture-pixels"};

bool Truthy(const std::string& Name, const std::string& V) {
  if (V.empty() || V == "1" || V == "true" || V == "yes" || V == "on") return true;
  if (V == "0" || V == "false" || V == "no" || V == "off") return false;
  throw BadRequest{"option '" + Name + "' takes true or false, not '" + V + "'"};
}

int WholeNumber(const std::string& Name, const std::string& V, int Lo, int Hi) {
  char* End = nullptr;
  errno = 0;
  long N = std::strtol(V.c_str(), &End, 10);
  if (V.empty() || *End || errno || N < Lo || N > Hi)
    throw BadRequest{"option '" + Name + "' must be a whole number from " + std::to_string(Lo) +
                     " to " + std::to_string(Hi) + ", not '" + V + "'"};
  return int(N);
}

std::string Format(const Message& Opts) {
  auto It = Opts.find("format");
  std::string F = It == Opts.end() ? "pdf" : It->second;
  if (F != "pdf" && F != "png") throw BadRequest{"format must be pdf or png, not '" + F + "'"};
  return F;
}

Message Reply(int Status, std::string Type, std::string Body) {
  return {{"status", std::to_string(Status)}, {"type", std::move(Type)}, {"body", std::move(Body)}};
}

Message Failure(int Status, const std::string& Why) {
  return {{"status", std::to_string(Status)}, {"error", Why}};
}

std::string Bytes(const std::vector<uint8_t>& V) { return std::string(V.begin(), V.end()); }

// PNG pages: one picture, or a zip of page-1.png, page-2.png, ...
Message PngPages(std::vector<std::string> Pages) {
  if (Pages.size() == 1) return Reply(200, "image/png", std::move(Pages[0]));
  std::vector<std::pair<std::string, std::string>> Entries;
  for (size_t I = 0; I < Pages.size(); ++I)
    Entries.emplace_back("page-" + std::to_string(I + 1) + ".png", std::move(Pages[I]));
  return Reply(200, "application/zip", StoredZip(Entries));
}

// Options arrive as "opt.NAME" entries of the job.
Message OptionsOf(const Message& Job) {
  Message O;
  for (auto& [K, V] : Job)
    if (K.rfind("opt.", 0) == 0) O[K.substr(4)] = V;
  return O;
}

// The one engine of this process, reused by every request (fonts and caches stay loaded).
Document& Engine() {
  static Document D;
  return D;
}

Message Render(const Message& Job) {
  const std::string Folder = Job.at("folder");
  Message Opts = OptionsOf(Job);
  Settings S;
  PageOptions P;
  bool Single = false;
  int Width = 0;
  const std::string F = Format(Opts);
  for (auto& [K, V] : Opts) {
    if (kSettings.count(K)) {
      try {
        S.Set(K, V);
      } catch (const Error& E) {
        throw BadRequest{E.what()};
      }
    } else if (K == "format") {
    } else if (K == "width") {
      Width = WholeNumber(K, V, 1, 32767);
    } else if (K == "page-size") {
      P.PageSize = V;
    } else if (K == "landscape") {
      P.Landscape = Truthy(K, V);
    } else if (K == "page-margin") {
      P.PageMargin = V;
    } else if (K == "header-html") {
      P.HeaderHtml = V;
    } else if (K == "footer-html") {
      P.FooterHtml = V;
    } else if (K == "header-spacing") {
      P.HeaderSpacing = V;
    } else if (K == "single-page") {
      Single = Truthy(K, V);
    } else {
      throw BadRequest{"unknown option '" + K + "'"};
    }
  }
  Document& D = Engine();
  D.SetSettings(S);
  LoadOptions L;
  L.BaseFolder = Folder;
  L.ServerRoot = Folder;
  L.Type = DocumentType::Html;
  L.ViewportWidth = Single ? (Width ? Width : 718) : 0;
  D.LoadFile(Folder + "/" + Job.at("main"), L);
  if (Single) {
    const int W = Width ? Width : 718;
    if (F == "png") return Reply(200, "image/png", Bytes(D.RenderPng(W)));
    return Reply(200, "application/pdf", Bytes(D.RenderPdf(W)));
  }
  P.Width = Width;
  P.Url = "index.html";
  if (F == "pdf") return Reply(200, "application/pdf", Bytes(D.RenderPagedPdf(P)));
  std::vector<std::string> Pages;
  for (auto& Page : D.RenderPagedPng(P)) Pages.push_back(Bytes(Page));
  return PngPages(std::move(Pages));
}

Message RunReport(const Message& Job) {
  const std::string Folder = Job.at("folder");
  Message Opts = OptionsOf(Job);
  const std::string F = Format(Opts);
  ReportOptions R;
  int Dpi = 96;
  for (auto& [K, V] : Opts) {
    if (K == "format") {
    } else if (K == "dpi") {
      Dpi = WholeNumber(K, V, 10, 1200);
    } else if (K == "date") {
      R.Date = V;
    } else if (K.rfind("data.", 0) == 0) {
      // The server checked that V names a file of this request.
      R.Data[K.substr(5)] = Folder + "/" + V;
    } else {
      R.Params[K] = V;
    }
  }
  Report Rep = Report::FromFile(Folder + "/" + Job.at("main"));
  const int N = Rep.Run(R);
  if (F == "pdf") return Reply(200, "application/pdf", Bytes(Rep.RenderPdf()));
  if (N < 1) throw Error(Error::ReportFailed, "the report has no pages");
  std::vector<std::string> Pages;
  for (int I = 1; I <= N; ++I) Pages.push_back(Bytes(Rep.RenderPng(I, Dpi)));
  return PngPages(std::move(Pages));
}

// CPU time this process has used so far, in whole seconds rounded up.
long CpuSecondsUsed() {
  rusage U{};
  getrusage(RUSAGE_SELF, &U);
  double S = double(U.ru_utime.tv_sec + U.ru_stime.tv_sec) +
             double(U.ru_utime.tv_usec + U.ru_stime.tv_usec) / 1e6;
  return long(std::ceil(S));
}

void Warm() {
  // Loads the fonts and the engine's tables once, before the first request.
  try {
    Document& D = Engine();
    D.LoadHtml("<html><body><p>Pagivo <b>bold</b> <i>italic</i> <tt>mono</tt></p></body></html>");
    D.RenderPng(200);
  } catch (...) {
  }
}

}  // namespace

Message RunJob(const Message& Job) {
  try {
    auto Kind = Job.find("kind");
    if (Kind == Job.end() || !Job.count("folder") || !Job.count("main"))
      return Failure(500, "a malformed job");
    if (Kind->second == "render") return Render(Job);
    if (Kind->second == "report") return RunReport(Job);
    return Failure(500, "a malformed job");
  } catch (const BadRequest& B) {
    return Failure(400, B.Message);
  } catch (const Error& E) {
    switch (E.code()) {
      case Error::InvalidArgument: return Failure(400, E.what());
      case Error::LoadFailed:
      case Error::RenderFailed:
      case Error::ReportFailed:
        return Failure(422, E.what());
      case Error::OutOfMemory:
        return Failure(422, kOutOfMemory);
      default: return Failure(500, E.what());
    }
  } catch (const std::bad_alloc&) {
    return Failure(422, kOutOfMemory);
  } catch (const std::exception& E) {
    return Failure(500, E.what());
  }
}

int RunWorker(int Fd, const WorkerLimits& Limits) {
  // Ends with the server (the signal comes when the thread that started this process ends;
  // the server starts workers from threads that live as long as its pool).
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() == 1) return 1;  // the server is gone already
  signal(SIGPIPE, SIG_IGN);
  // The server stops its workers itself; a terminal's Ctrl-C reaches the server only.
  signal(SIGINT, SIG_IGN);
  signal(SIGTERM, SIG_IGN);
  if (Limits.MemoryBytes > 0) {
    rlimit L{rlim_t(Limits.MemoryBytes), rlim_t(Limits.MemoryBytes)};
    setrlimit(RLIMIT_AS, &L);
  }
  Warm();
  if (!WriteFrame(Fd, EncodeMessage({{"ready", "1"}}))) return 1;
  for (long Jobs = 1;; ++Jobs) {
    std::string In;
    if (!ReadFrame(Fd, In)) return 0;
    Message Job;
    if (!DecodeMessage(In, Job)) return 1;
    if (Limits.CpuSeconds > 0) {
      // The soft limit only: the kernel sends SIGXCPU, which ends the process, when this job
      // has used its seconds; the hard limit stays, so the next job can have its own.
      rlimit L{};
      getrlimit(RLIMIT_CPU, &L);
      L.rlim_cur = rlim_t(CpuSecondsUsed() + Limits.CpuSeconds);
      if (L.rlim_max != RLIM_INFINITY && L.rlim_cur > L.rlim_max) L.rlim_cur = L.rlim_max;
      setrlimit(RLIMIT_CPU, &L);
    }
    if (Limits.TestFaults) {
      auto Fault = Job.find("fault");
      if (Fault != Job.end()) {
        const std::string& F = Fault->second;
        if (F == "crash") raise(SIGSEGV);
        if (F == "spin")
          for (;;) asm volatile("" ::: "memory");
        if (F.rfind("sleep:", 0) == 0)
          std::this_thread::sleep_for(std::chrono::milliseconds(std::atol(F.c_str() + 6)));
      }
    }
    // The library's own temporary files (a PDF on its way) go into the request's folder,
    // which the server removes even when this process is killed half-way. The variable lives
    // in one buffer handed to putenv once: setenv would keep every old value (a leak a job).
    if (Job.count("folder")) {
      static char TmpDir[8 + 4096] = "TMPDIR=";
      static bool Put = (putenv(TmpDir), true);
      (void)Put;
      std::snprintf(TmpDir + 7, sizeof TmpDir - 7, "%s", Job["folder"].c_str());
    }
    Message Out = RunJob(Job);
    // A job that ran out of memory may leave the heap in pieces: this worker says it ends,
    // and a fresh one takes its place.
    const bool OutOfMemory = Out.count("error") && Out["status"] == "422" &&
                             Out["error"] == kOutOfMemory;
    // After MaxJobs jobs it makes way too: whatever the engine keeps from job to job (caches,
    // a slow leak) stays bounded.
    const bool Recycle = !OutOfMemory && Limits.MaxJobs > 0 && Jobs >= Limits.MaxJobs;
    if (OutOfMemory) Out["exiting"] = "out of memory";
    if (Recycle) Out["exiting"] = "recycled";
    if (!WriteFrame(Fd, EncodeMessage(Out))) return 1;
    if (OutOfMemory || Recycle) return 0;
  }
}

}  // namespace pagivo::server
