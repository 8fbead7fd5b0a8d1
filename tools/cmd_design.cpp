// The command "design": the report designer as a web page, served on 127.0.0.1 to the user's
// browser (src/report/designer_service.h answers the requests; web/ holds the page, built
// into the program).
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <httplib.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cli.h"
#include "report/designer_service.h"

extern char** environ;

namespace pagivo {
// The files of web/, generated into the build.
std::vector<TnzoDesignAsset> DesignerAssets();
}  // namespace pagivo

using namespace pagivo;

namespace {

const cli::Usage kUsage{
    "Usage: pagivo design TEMPLATE [--port N] [--open]\n"
    "\n"
    "Opens the report designer for the template TEMPLATE as a web page: a local web server\n"
    "on 127.0.0.1 (this computer only) prints its address, which holds a random token, and\n"
    "every request must carry that token (others are refused with 403). Open the address in\n"
    "a browser: the page shows the template's pages, bands and objects; select an HTML\n"
    "object to edit its source (with expressions and the data sets' fields), its default\n"
    "font, colours and margins, and preview it; OK saves the template, Cancel changes\n"
    "nothing. 'Preview report' runs the whole report and shows its pages.\n"
    "\n",
    {{"Options:", {
          {"--port", "N", "the port to listen on, 1 to 65535 (default: a free one)\n"},
          {"--open", "",
           "start the user's browser on the address (xdg-open, when installed;\n"
           "it gets a page private to the user that leads on to the address, so\n"
           "the token is in no command line)\n"},
      }}},
    "The designer reads files only inside the template's folder (names with '..', absolute\n"
    "names and symbolic links that lead out are refused) and writes only the template\n"
    "itself, through a temporary file renamed over it; a read-only template, or one another\n"
    "program changed meanwhile, is not replaced. Saving writes the template as 'pagivo\n"
    "report --save' does (comments are not kept). The recently used font names are kept in\n"
    "$XDG_CONFIG_HOME/nzoria/mrufont (else ~/.config/nzoria/mrufont).\n"
    "\n"
    "Ctrl-C (or SIGTERM) stops the server; the template keeps what OK saved.\n"
    "docs/designer.md in the source tree describes the designer.\n",
    14};

// A page that leads the browser on to Url, in a folder of its own that only the user may
// read, so that the token is not in the browser's command line (which every user of the
// machine can see). Removed when the designer stops.
struct TLauncher {
  std::string Folder, File;
  ~TLauncher() {
    if (!File.empty()) ::unlink(File.c_str());
    if (!Folder.empty()) ::rmdir(Folder.c_str());
  }
  bool Make(const std::string& Url) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* tmp = std::getenv("TMPDIR");
    std::string dir = std::string(runtime && runtime[0] == '/' ? runtime
                                  : tmp && tmp[0] == '/'       ? tmp
                                                               : "/tmp") +
                      "/pagivo-design-XXXXXX";
    if (!::mkdtemp(dir.data())) return false;  // made 0700
    Folder = dir;
    File = dir + "/open.html";
    const std::string page = "<!doctype html><meta charset=\"utf-8\"><title>Pagivo designer</title>"
                             "<meta http-equiv=\"refresh\" content=\"0;url=" + Url + "\">"
                             "<a href=\"" + Url + "\">Pagivo designer</a>\n";
    const int fd = ::open(File.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const bool ok = ::write(fd, page.data(), page.size()) == static_cast<ssize_t>(page.size());
    return ::close(fd) == 0 && ok;
  }
};

// Starts the user's browser without waiting for it; false when there is none.
bool OpenBrowser(const std::string& Url) {
  std::string tool;
  if (const char* path = std::getenv("PATH"))
    for (std::string dirs = path; !dirs.empty();) {
      const size_t colon = dirs.find(':');
      const std::string dir = dirs.substr(0, colon);
      dirs = colon == std::string::npos ? std::string() : dirs.substr(colon + 1);
      if (!dir.empty() && ::access((dir + "/xdg-open").c_str(), X_OK) == 0) {
        tool = dir + "/xdg-open";
        break;
      }
    }
  if (tool.empty()) return false;
  pid_t pid;
  std::vector<char*> argv = {const_cast<char*>(tool.c_str()), const_cast<char*>(Url.c_str()),
                             nullptr};
  // The browser starts with the stop signals it would have had.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  const int rc = posix_spawn(&pid, tool.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  return rc == 0;
}

int RunDesign(const std::vector<std::string>& args) {
  cli::Args a(args, kUsage);
  if (a.Positional().size() != 1) throw cli::UsageError{"design needs one TEMPLATE"};
  const int port = a.GetInt("--port", 0, 1, 65535);
  const std::string name = a.Positional()[0];
  if (name == "-") throw cli::UsageError{"design needs a template file, not standard input"};

  // The stop signals are taken by one thread; the server's threads leave them alone.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  sigaddset(&stop, SIGINT);
  sigaddset(&stop, SIGHUP);
  sigaddset(&stop, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);
  signal(SIGPIPE, SIG_IGN);
  signal(SIGCHLD, SIG_IGN);  // a browser started with --open is not waited for

  const std::string token = TnzoDesignService::NewToken();
  TnzoDesignService service(name, token, DesignerAssets());

  httplib::Server http;
  http.new_task_queue = [] { return new httplib::ThreadPool(4); };
  http.set_payload_max_length(64u << 20);
  // SO_REUSEADDR alone: the library's default also sets SO_REUSEPORT, which would let a second
  // program take the same port and receive part of the page's requests.
  http.set_socket_options([](int sock) {
    int yes = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  http.set_keep_alive_max_count(1000);
  // Idle connections close soon, so that Ctrl-C does not wait for the browser's.
  http.set_keep_alive_timeout(1);
  auto handle = [&](const httplib::Request& req, httplib::Response& res) {
    TnzoDesignRequest r;
    r.Method = req.method;
    r.Path = req.path;
    for (const auto& [k, v] : req.params) r.Query.emplace(k, v);
    r.Token = req.get_header_value("X-Pagivo-Token");
    r.Body = req.body;
    const TnzoDesignResponse out = service.Handle(r);
    res.status = out.Status;
    res.set_header("Cache-Control", "no-store");
    res.set_header("X-Content-Type-Options", "nosniff");
    res.set_header("Referrer-Policy", "no-referrer");
    res.set_header("X-Frame-Options", "DENY");
    res.set_header("Content-Security-Policy",
                   "default-src 'self'; img-src 'self' blob: data:; style-src 'self'; "
                   "script-src 'self'; frame-ancestors 'none'");
    res.set_content(out.Body, out.ContentType.c_str());
  };
  for (const char* pattern : {".*"}) {
    http.Get(pattern, handle);
    http.Post(pattern, handle);
    http.Put(pattern, handle);
    http.Delete(pattern, handle);
    http.Patch(pattern, handle);
    http.Options(pattern, handle);
  }

  int bound = port;
  if (a.Has("--port")) {
    if (!http.bind_to_port("127.0.0.1", port))
      throw std::runtime_error("cannot listen on 127.0.0.1:" + std::to_string(port));
  } else {
    bound = http.bind_to_any_port("127.0.0.1");
    if (bound <= 0) throw std::runtime_error("cannot listen on 127.0.0.1");
  }
  const std::string url =
      "http://127.0.0.1:" + std::to_string(bound) + "/?token=" + token;

  std::atomic<bool> stopping{false};
  std::thread signals([&] {
    int sig = 0;
    sigwait(&stop, &sig);
    if (sig == SIGUSR2) return;  // the server ended on its own
    stopping = true;
    http.stop();
  });

  std::cout << "pagivo design: " << service.TemplateFile() << "\n"
            << "pagivo design: open " << url << "\n"
            << "pagivo design: Ctrl-C stops" << std::endl;
  TLauncher launcher;
  if (a.Has("--open")) {
    if (!launcher.Make(url))
      std::cerr << "pagivo design: no browser started (cannot write the page that opens it: "
                << std::strerror(errno) << "); open the address above\n";
    else if (!OpenBrowser(launcher.File))
      std::cerr << "pagivo design: no browser started (xdg-open is not installed); open the "
                   "address above\n";
  }
  const bool ok = http.listen_after_bind();
  if (!stopping) pthread_kill(signals.native_handle(), SIGUSR2);
  signals.join();
  std::cout << "pagivo design: stopped" << std::endl;
  return ok || stopping ? 0 : 1;
}

cli::Command reg{"design", "edit a report template's HTML objects in the browser", kUsage,
                 RunDesign};

}  // namespace
