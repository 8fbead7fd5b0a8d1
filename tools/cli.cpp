/*
 * Holds the groundwork that commands share: a registry, option parsing with help text, input
 * reading, and output that appears under its final name only when complete. Arguments are checked
 * against the same Usage that prints the help, and bad ones throw UsageError. Output goes to a
 * temporary beside the target, and Commit renames it into place; without Commit, the destructor
 * discards it. Named temporaries are also entered in a global slot table, which the signal and
 * terminate handlers use to remove them. InstallCleanup must therefore run before output is made
 * if an interrupted program is to clean up.
 */
#include "cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <csignal>
#include <ctime>
#include <exception>
#include <new>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>

namespace pagivo::cli {

// The map is built on first call, so Command objects with static storage in other source files can
// register whatever order their initialisers run in.
static std::map<std::string, Command*>& Registry() {
  static std::map<std::string, Command*> r;
  return r;
}

// The registry keeps the address of this object, so a Command must stay where it is for as long as
// commands are looked up. A second command with the same name takes the place of the first.
Command::Command(std::string name, std::string summary, const Usage& usage, Run run)
    : Name(std::move(name)), Summary(std::move(summary)), Help(usage.Help()), Fn(std::move(run)) {
  Registry()[Name] = this;
}

const std::map<std::string, Command*>& Commands() { return Registry(); }

namespace {

// "--width|-w" and "WIDTH" as --help shows them: "-w, --width WIDTH".
std::string Label(const Option& o) {
  // Splits the names at each '|'. The first is the long name and is shown last, after the short
  // ones.
  std::vector<std::string> names;
  for (size_t p = 0; p != std::string::npos;) {
    const size_t q = o.Names.find('|', p);
    names.push_back(o.Names.substr(p, q == std::string::npos ? q : q - p));
    p = q == std::string::npos ? q : q + 1;
  }
  std::string label;
  for (size_t k = 1; k < names.size(); ++k) label += names[k] + ", ";
  label += names[0];
  if (!o.Value.empty()) label += " " + o.Value;
  return label;
}

}  // namespace

// Options with an empty Help are left out here, yet Args still accepts them. Sections are parted
// by an empty line, which the last one gets only if a Tail follows.
std::string Usage::Help() const {
  std::string out = Head;
  for (size_t k = 0; k < Sections.size(); ++k) {
    const Section& s = Sections[k];
    if (!s.Heading.empty()) out += s.Heading + "\n";
    for (const Option& o : s.Options) {
      if (o.Help.empty()) continue;
      // Pads the label to Column, where the help text starts. With Column 24, "  -w, --width
      // WIDTH" has 19 characters and gets 5 spaces; a label of 24 or more gets two spaces instead.
      // Further lines of the help text are indented by Column.
      std::string line = "  " + Label(o);
      line += line.size() < size_t(Column) ? std::string(size_t(Column) - line.size(), ' ')
                                               : std::string("  ");
      size_t p = 0;
      for (bool first = true; p < o.Help.size(); first = false) {
        size_t q = o.Help.find('\n', p);
        if (q == std::string::npos) q = o.Help.size();
        out += (first ? line : std::string(size_t(Column), ' ')) + o.Help.substr(p, q - p) + "\n";
        p = q + 1;
      }
    }
    if (k + 1 < Sections.size() || !Tail.empty()) out += "\n";
  }
  return out + Tail;
}

Args::Args(const std::vector<std::string>& args, const Usage& usage) {
  std::map<std::string, bool> takesValue;
  std::map<std::string, const Option*> option;
  // Enters every spelling of an option under its first name: "--width|-w" maps both "--width" and
  // "-w" to "--width". Values are stored under that first name, so lookups must use it too.
  auto declare = [&](const std::string& spec, bool v) {
    std::string longName = spec.substr(0, spec.find('|'));
    size_t p = 0;
    while (p != std::string::npos) {
      size_t q = spec.find('|', p);
      std::string n = spec.substr(p, q == std::string::npos ? std::string::npos : q - p);
      FAlias[n] = longName;
      takesValue[n] = v;
      p = q == std::string::npos ? q : q + 1;
    }
  };
  for (const Section& s : usage.Sections)
    for (const Option& o : s.Options) {
      declare(o.Names, !o.Value.empty());
      option[o.Names.substr(0, o.Names.find('|'))] = &o;
    }
  // Declared last, so --help and -h take no value even if the usage declares them otherwise.
  declare("--help|-h", false);

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" is not an option but a positional argument, which ReadInput takes as standard
    // input.
    if (a.size() > 1 && a[0] == '-') {
      std::string name = a, value;
      bool hasValue = false;
      size_t eq = a.find('=');
      // Only long options may carry their value after '='. "-w=5" is looked up whole and so is an
      // unknown option.
      if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        hasValue = true;
      }
      auto it = takesValue.find(name);
      if (it == takesValue.end()) throw UsageError{"unknown option '" + name + "'"};
      const std::string& longName = FAlias[name];
      // Null for a --help that the usage does not list. That option takes no value, so the message
      // below that reads o->Value is not reached with null.
      const Option* o = option.count(longName) ? option[longName] : nullptr;
      if (it->second) {
        if (!hasValue) {
          if (i + 1 >= args.size())
            throw UsageError{"option '" + name + "' needs " +
                             (o->Value.find('=') != std::string::npos ? o->Value : "a value")};
          // The next argument is taken whatever it looks like, so a value may begin with '-', such
          // as a negative number.
          value = args[++i];
        }
      } else if (hasValue) {
        throw UsageError{"option '" + name + "' takes no value"};
      }
      // The last use of an option wins here, while a Repeated option also keeps all its values in
      // order for GetAll.
      FValues[longName] = value;
      if (o && o->Repeated) FAll[longName].push_back(value);
    } else {
      if (a.empty()) throw UsageError{"an empty argument names no file"};
      FPositional.push_back(a);
    }
  }
}

bool Args::Has(const std::string& name) const { return FValues.count(name) > 0; }

std::optional<std::string> Args::Get(const std::string& name) const {
  auto it = FValues.find(name);
  if (it == FValues.end()) return std::nullopt;
  return it->second;
}

std::vector<std::string> Args::GetAll(const std::string& name) const {
  auto it = FAll.find(name);
  return it == FAll.end() ? std::vector<std::string>() : it->second;
}

std::string Args::Get(const std::string& name, const std::string& def) const {
  auto v = Get(name);
  return v ? *v : def;
}

// The default is returned without a range check. The end pointer rejects trailing text such as
// "12x", errno catches numbers too large for long long, and the range test makes the final cast to
// int lossless.
int Args::GetInt(const std::string& name, int def, int lo, int hi) const {
  auto v = Get(name);
  if (!v) return def;
  errno = 0;
  char* end = nullptr;
  long long n = std::strtoll(v->c_str(), &end, 10);
  if (v->empty() || *end || errno || n < lo || n > hi)
    throw UsageError{"option '" + name + "' needs a whole number from " + std::to_string(lo) +
                     " to " + std::to_string(hi) + ", not '" + *v + "'"};
  return static_cast<int>(n);
}

// strtod accepts "inf" and "nan" and turns overflow into infinity, so isfinite has to reject them;
// a NaN would pass both range comparisons.
double Args::GetDouble(const std::string& name, double def, double lo, double hi) const {
  auto v = Get(name);
  if (!v) return def;
  char* end = nullptr;
  double d = std::strtod(v->c_str(), &end);
  if (v->empty() || *end || !std::isfinite(d) || d < lo || d > hi) {
    std::ostringstream m;
    m << "option '" << name << "' needs a number from " << lo << " to " << hi << ", not '" << *v << "'";
    throw UsageError{m.str()};
  }
  return d;
}

// Splits the pattern into the text before and after the page number. "p-%03d.png" gives "p-",
// width 3 and ".png", so page 7 becomes "p-007.png" and page 1234 "p-1234.png". Text goes to
// FBefore until the number is met, then to FAfter.
PagePathPattern::PagePathPattern(const std::string& pattern) {
  std::string* part = &FBefore;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') {
      *part += pattern[i];
      continue;
    }
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      *part += '%';
      ++i;
      continue;
    }
    // "%d", or "%0" and one or two digits then "d".
    size_t j = i + 1, digits = i + 2;
    if (j < pattern.size() && pattern[j] == '0') {
      j = digits;
      // Reads up to three digits, one more than allowed, so that a width of three digits is
      // noticed and rejected. Setting j to the end of the pattern leads to the error below.
      while (j < pattern.size() && j - digits < 3 &&
             std::isdigit(static_cast<unsigned char>(pattern[j])))
        ++j;
      if (j == digits || j - digits > 2) j = pattern.size();  // no width, or too wide
    }
    if (j >= pattern.size() || pattern[j] != 'd')
      throw UsageError{"'" + pattern + "' has a '%' that is not %d, %0Nd or %%"};
    if (FNumbered)
      throw UsageError{"'" + pattern + "' has more than one page number (%d)"};
    FNumbered = true;
    FWidth = j > i + 1 ? std::stoi(pattern.substr(digits, j - digits)) : 0;
    part = &FAfter;
    i = j;
  }
}

std::string PagePathPattern::For(int page) const {
  if (!FNumbered) return FBefore;
  std::string n = std::to_string(page);
  if (n.size() < size_t(FWidth)) n.insert(0, size_t(FWidth) - n.size(), '0');
  return FBefore + n + FAfter;
}

// Control characters become spaces, which keeps the message on one line. A 1000-byte ASCII message
// with max 300 keeps its first 200 and last 100 bytes and reports 700 left out. The note comes on
// top, so the result can be a little longer than max.
std::string Shorten(const std::string& message, size_t max) {
  std::string s = message;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  if (s.size() <= max) return s;
  // The head names the place, the tail often says what went wrong: keep both.
  auto boundary = [&s](size_t at) {
    while (at > 0 && at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
    return at;
  };
  const size_t head = boundary(max * 2 / 3);
  const size_t tail = boundary(s.size() - max / 3);
  return s.substr(0, head) + " [... " + std::to_string(tail - head) + " bytes ...] " +
         s.substr(tail);
}

// Empty parts are dropped: "a::b:" gives "a" and "b", and an empty string gives no roots.
std::vector<std::string> SplitRoots(const std::string& dirs) {
  std::vector<std::string> out;
  size_t p = 0;
  while (p <= dirs.size()) {
    const size_t q = dirs.find(':', p);
    std::string d = dirs.substr(p, q == std::string::npos ? std::string::npos : q - p);
    if (!d.empty()) out.push_back(std::move(d));
    if (q == std::string::npos) break;
    p = q + 1;
  }
  return out;
}

LoadOptions ReadRoots(const Args& a, const std::string& command, Refusals refusals) {
  LoadOptions o;
  if (auto v = a.Get("--server-root")) o.ServerRoot = *v;
  if (auto v = a.Get("--allow-root")) o.ResourceRoots = SplitRoots(*v);
  if (refusals == Refusals::Silent) return o;
  // Shared by all copies of the callback, so a name that is refused many times is reported once.
  auto said = std::make_shared<std::set<std::string>>();
  o.OnRefused = [said, command](const std::string& name, const std::string& why) {
    if (!said->insert(name).second) return;
    std::cerr << "pagivo " << command << ": '" << Shorten(name) << "' is not read (" << why
              << "); it counts as missing\n";
  };
  return o;
}

std::string ReadInput(const std::string& name) {
  if (name == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    return ss.str();
  }
  std::ifstream f(name, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read '" + name + "': " + std::strerror(errno));
  // A folder opens as an empty stream.
  struct stat st;
  if (stat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw std::runtime_error("cannot read '" + name + "': " + std::strerror(EISDIR));
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) throw std::runtime_error("cannot read '" + name + "'");
  return ss.str();
}

// Returns the last dot and what follows: "x.tar.gz" gives ".gz". Looking only behind the last
// slash keeps a dot in a folder name from counting.
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  return dot == std::string::npos ? std::string() : name.substr(dot);
}

// ---- temporary files, signals and failures -----------------------------------------------

namespace {

// Named temporaries the signal handlers remove: a file, or a folder with the files "1" to
// "Files" in it. Slots are filled and emptied with the handled signals blocked, and the
// handlers only read them, so they never see half a path.
struct TCleanupSlot {
  volatile sig_atomic_t Used = 0;
  int Files = 0;  // -1: a file; else a folder of this many numbered files
  char Path[PATH_MAX] = {0};
};
TCleanupSlot gSlots[64];
const int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
const char* volatile gCommand = nullptr;

// Holds the handled signals back for a scope. The destructor restores the mask it found instead of
// unblocking, so a nested block, as when Commit calls Discard and that calls FreeSlot, does not
// let signals in before the outer scope ends.
class TBlockSignals {
 public:
  TBlockSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kHandled) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &FOld);
  }
  ~TBlockSignals() { sigprocmask(SIG_SETMASK, &FOld, nullptr); }

 private:
  sigset_t FOld;
};

// Returns the slot's index, or -1 when the path is too long or the table is full. Callers treat -1
// as having no slot.
int AddSlot(const std::string& path, int files) {
  if (path.size() >= PATH_MAX) return -1;
  TBlockSignals block;
  for (int i = 0; i < int(std::size(gSlots)); ++i)
    if (!gSlots[i].Used) {
      std::memcpy(gSlots[i].Path, path.c_str(), path.size() + 1);
      gSlots[i].Files = files;
      gSlots[i].Used = 1;
      return i;
    }
  return -1;  // full: the file is still removed when the program ends normally
}

// Sets the caller's index to -1, so that a second call does nothing and cannot free a slot that
// was since given to another file.
void FreeSlot(int& slot) {
  if (slot < 0) return;
  TBlockSignals block;
  gSlots[slot].Used = 0;
  slot = -1;
}

// Async-signal-safe: unlink, rmdir and plain character copying only.
void CleanupSlots() {
  for (TCleanupSlot& s : gSlots) {
    if (!s.Used) continue;
    if (s.Files < 0) {
      unlink(s.Path);
      continue;
    }
    // The 16 extra bytes hold the slash, the file number and the closing zero.
    char name[PATH_MAX + 16];
    size_t n = 0;
    while (s.Path[n] && n < PATH_MAX) {
      name[n] = s.Path[n];
      ++n;
    }
    name[n++] = '/';
    for (int k = 1; k <= s.Files; ++k) {
      char digits[16];
      int d = 0;
      // Digits come out lowest first: 12 is stored as '2', '1' and then copied backwards into the
      // name.
      for (int v = k; v > 0; v /= 10) digits[d++] = char('0' + v % 10);
      size_t m = n;
      while (d > 0) name[m++] = digits[--d];
      name[m] = 0;
      unlink(name);
    }
    rmdir(s.Path);
  }
}

void OnSignal(int sig) {
  CleanupSlots();
  // SA_RESETHAND put the default action back: once this handler returns, the signal (still
  // pending) ends the program as it would have without us.
  raise(sig);
}

// Runs when an exception is not caught. The current exception is thrown again only to tell lack of
// memory from the rest. The message is written without allocating, and _exit ends the program
// without running destructors or exit handlers.
void OnTerminate() {
  CleanupSlots();
  const char* what = "unexpected error";
  try {
    if (std::exception_ptr e = std::current_exception()) std::rethrow_exception(e);
  } catch (const std::bad_alloc&) {
    what = "out of memory";
  } catch (...) {
  }
  WriteRawError(gCommand, what);
  _exit(1);
}

std::string FolderOf(const std::string& target) {
  const size_t p = target.find_last_of('/');
  if (p == std::string::npos) return ".";
  return p == 0 ? "/" : target.substr(0, p);
}

// The temporary lies in the target's own folder because rename and hard links do not work across
// file systems. Standard output has no folder, and its data is copied at the end, so a general
// temporary folder will do.
std::string TempFolderFor(const std::string& target) {
  if (target != "-") return FolderOf(target);
  const char* t = std::getenv("TMPDIR");
  return t && *t ? t : "/tmp";
}

// A fresh hidden name in dir that does not exist yet (for linkat, which never replaces).
std::string HiddenName(const std::string& dir, int attempt) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  uint64_t r = uint64_t(getpid()) * 0x9E3779B97F4A7C15ull ^ uint64_t(std::time(nullptr)) ^
               (uint64_t(attempt) << 32) ^ reinterpret_cast<uintptr_t>(&dir);
  std::string name = dir + "/.pagivo-";
  for (int i = 0; i < 6; ++i) {
    name.push_back(kChars[r % 36]);
    r = r / 36 + uint64_t(attempt + 7) * 2654435761u;
  }
  return name;
}

[[noreturn]] void CannotWrite(const std::string& what, int err) {
  throw std::runtime_error("cannot write '" + what + "': " + std::strerror(err));
}

}  // namespace

// Uses plain writes without allocation, as it also reports running out of memory. The loop goes on
// after a partial write and gives up on an error.
void WriteRawError(const char* command, const char* text) {
  auto put = [](const char* s) {
    if (!s) return;
    size_t n = std::strlen(s);
    while (n > 0) {
      const ssize_t w = ::write(2, s, n);
      if (w <= 0) return;
      s += w;
      n -= size_t(w);
    }
  };
  put("pagivo");
  if (command) {
    put(" ");
    put(command);
  }
  put(": ");
  put(text);
  put("\n");
}

// Only the pointer is kept, so the text must live until the program ends.
void SetCurrentCommand(const char* command) { gCommand = command; }

void InstallCleanup() {
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = OnSignal;
  sa.sa_flags = SA_RESETHAND;
  sigemptyset(&sa.sa_mask);
  // Blocks the other handled signals while the handler runs, so a second one cannot interrupt the
  // clean-up.
  for (int s : kHandled) sigaddset(&sa.sa_mask, s);
  for (int s : kHandled) {
    struct sigaction old;
    // A signal the caller chose to ignore (nohup) stays ignored.
    if (sigaction(s, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
    sigaction(s, &sa, nullptr);
  }
  std::set_terminate(OnTerminate);
}

// Called before work starts, to fail early, and again on Commit, as the target may have changed in
// between. A target that does not exist passes.
void CheckReplaceable(const std::string& target) {
  if (target == "-") return;
  struct stat st;
  if (stat(target.c_str(), &st) != 0) return;  // a new file
  if (!S_ISREG(st.st_mode))
    throw std::runtime_error("cannot write '" + target + "': it exists and is no regular file");
  // Root may write anything; a file without write permission is still not to be replaced.
  if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || access(target.c_str(), W_OK) != 0)
    throw std::runtime_error("cannot write '" + target +
                             "': the file is read-only (not replaced)");
}

OutputFile::OutputFile(std::string target) : FTarget(std::move(target)) {
  CheckReplaceable(FTarget);
  FDir = TempFolderFor(FTarget);
  // An unnamed file vanishes with its last descriptor, so it needs no slot even if the program is
  // killed. FFd must stay open until Commit has linked or copied it.
  FFd = open(FDir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  if (FFd >= 0) {
    FPath = "/proc/self/fd/" + std::to_string(FFd);
    // Writers open the path again; without /proc that fails, so take a named file instead.
    if (access(FPath.c_str(), W_OK) == 0) return;
    close(FFd);
    FFd = -1;
  }
  std::string tmpl = FDir + "/.pagivo-XXXXXX";
  // mkstemp writes the chosen name over the X characters, so it needs a writable buffer ending in
  // zero.
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  int fd;
  {
    TBlockSignals block;  // the file exists only once its slot names it
    fd = mkstemp(buf.data());
    if (fd >= 0) FSlot = AddSlot(buf.data(), -1);
  }
  if (fd < 0) throw std::runtime_error("cannot write into '" + FDir + "': " + std::strerror(errno));
  // mkstemp creates the file private; give it the permissions a new file normally gets.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  FPath = buf.data();
  FNamed = true;
}

OutputFile::~OutputFile() { Discard(); }

void OutputFile::Discard() {
  // The file goes before its slot is freed, so a signal in between still finds the path. After
  // Commit, FDone keeps this from removing anything.
  if (FNamed && !FDone) std::remove(FPath.c_str());
  FreeSlot(FSlot);
  if (FFd >= 0) close(FFd);
  FFd = -1;
}

namespace {

void WriteAll(const std::string& path, const std::string& target, const char* data, size_t size) {
  // Opening truncates the file, so each write replaces what was there. Errors name the target,
  // since the temporary path would tell the user nothing.
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(data, static_cast<std::streamsize>(size));
  if (!f) throw std::runtime_error("cannot write '" + target + "'");
}

}  // namespace

void WriteBytes(const std::string& path, const std::string& target,
                const std::vector<uint8_t>& bytes) {
  WriteAll(path, target, reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void OutputFile::Write(const std::string& bytes) {
  WriteAll(FPath, FTarget, bytes.data(), bytes.size());
}

void OutputFile::Write(const std::vector<uint8_t>& bytes) { WriteBytes(FPath, FTarget, bytes); }

void OutputFile::Commit() {
  if (FTarget == "-") {
    // Text buffered in cout must go out before the bytes written directly to descriptor 1.
    std::cout.flush();
    int in = FFd >= 0 ? dup(FFd) : open(FPath.c_str(), O_RDONLY | O_CLOEXEC);
    bool ok = in >= 0;
    char chunk[65536];
    for (off_t off = 0; ok;) {
      // pread takes its own offset, so it starts at the beginning wherever earlier use left the
      // descriptor's position.
      const ssize_t n = pread(in, chunk, sizeof chunk, off);
      if (n < 0) ok = false;
      if (n <= 0) break;
      off += n;
      for (ssize_t done = 0; ok && done < n;) {
        const ssize_t w = ::write(1, chunk + done, size_t(n - done));
        if (w <= 0) ok = false;
        else done += w;
      }
    }
    if (in >= 0) close(in);
    // FDone is still false here, so that a named temporary is removed: its contents have been
    // copied, not moved.
    Discard();
    FDone = true;
    if (!ok) throw std::runtime_error("cannot write to standard output");
    return;
  }
  CheckReplaceable(FTarget);
  TBlockSignals block;  // a signal now waits until the file is in place
  if (FNamed) {
    if (std::rename(FPath.c_str(), FTarget.c_str()) != 0) CannotWrite(FTarget, errno);
    FDone = true;
    Discard();
    return;
  }
  // Give the unnamed file a hidden name beside the target, then move it over the target.
  std::string name;
  for (int attempt = 0;; ++attempt) {
    name = HiddenName(FDir, attempt);
    // FPath is a link under /proc, and AT_SYMLINK_FOLLOW makes the new name refer to the open file
    // itself. linkat cannot replace an existing file, hence the detour over a hidden name and
    // rename. That name has no slot, so signals must stay blocked until it is gone.
    if (linkat(AT_FDCWD, FPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) break;
    if (errno != EEXIST || attempt > 100) CannotWrite(FTarget, errno);
  }
  if (std::rename(name.c_str(), FTarget.c_str()) != 0) {
    // unlink may change errno, so the cause is saved first.
    const int err = errno;
    unlink(name.c_str());
    CannotWrite(FTarget, err);
  }
  FDone = true;
  Discard();
}

OutputSet::OutputSet(std::vector<std::string> targets) : FTargets(std::move(targets)) {
  for (const std::string& t : FTargets) CheckReplaceable(t);
  if (FTargets.empty()) return;
  MakeFolder();
}

// Returns the path to write the page to; the target itself is not touched before Commit. The first
// Add to an empty set creates the folder, and later ones take the next number.
const std::string& OutputSet::Add(const std::string& target) {
  CheckReplaceable(target);
  FTargets.push_back(target);
  if (FFolder.empty()) {
    MakeFolder();
  } else {
    FTemps.push_back(FFolder + "/" + std::to_string(FTargets.size()));
    if (FSlot >= 0) {
      TBlockSignals block;
      // The handler removes files 1 to Files, so the count has to grow with each page.
      gSlots[FSlot].Files = int(FTargets.size());
    }
  }
  return FTemps.back();
}

// Needs at least one target. The folder is made beside the first one, and since Commit moves files
// by rename, all targets must be on that file system.
void OutputSet::MakeFolder() {
  const std::string dir = FolderOf(FTargets[0]);
  std::string tmpl = dir + "/.pagivo-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  {
    TBlockSignals block;
    if (!mkdtemp(buf.data()))
      throw std::runtime_error("cannot write into '" + dir + "': " + std::strerror(errno));
    FFolder = buf.data();
    FSlot = AddSlot(FFolder, int(FTargets.size()));
  }
  // mkdtemp makes the folder private; the files in it get the usual permissions.
  for (size_t k = 0; k < FTargets.size(); ++k) FTemps.push_back(FFolder + "/" + std::to_string(k + 1));
}

OutputSet::~OutputSet() { Discard(); }

void OutputSet::Discard() {
  // An empty FFolder means that nothing was made or that it is already gone, so repeated calls do
  // nothing. rmdir needs an empty folder, so the pages and the kept old files are removed first.
  if (FFolder.empty()) return;
  for (const std::string& t : FTemps) unlink(t.c_str());
  for (size_t k = 0; k < FTemps.size(); ++k) unlink((FFolder + "/old-" + std::to_string(k + 1)).c_str());
  rmdir(FFolder.c_str());
  FreeSlot(FSlot);
  FFolder.clear();
}

// Puts all pages in place or takes back those already moved. Every target and temporary is checked
// before the first rename, so a missing page leaves all targets as they were.
void OutputSet::Commit() {
  for (const std::string& t : FTargets) CheckReplaceable(t);
  for (const std::string& t : FTemps)
    if (access(t.c_str(), F_OK) != 0) throw std::runtime_error("a page was not written");
  TBlockSignals block;
  // Keep the files being replaced (hard links) until every new one is in place.
  std::vector<bool> kept(FTargets.size(), false);
  size_t moved = 0;
  int err = 0;
  for (; moved < FTargets.size(); ++moved) {
    const std::string old = FFolder + "/old-" + std::to_string(moved + 1);
    if (link(FTargets[moved].c_str(), old.c_str()) == 0) kept[moved] = true;
    if (std::rename(FTemps[moved].c_str(), FTargets[moved].c_str()) != 0) {
      err = errno;
      break;
    }
  }
  if (moved < FTargets.size()) {
    // Take back what was moved: the old files return, the new ones go.
    for (size_t k = 0; k <= moved && k < FTargets.size(); ++k) {
      const std::string old = FFolder + "/old-" + std::to_string(k + 1);
      // The rename that failed left its target alone, so there is nothing to undo. If the third of
      // three fails, moved is 2 and only the first two are taken back.
      if (k == moved) continue;
      if (kept[k]) std::rename(old.c_str(), FTargets[k].c_str());
      else unlink(FTargets[k].c_str());
    }
    CannotWrite(FTargets[moved], err);
  }
  FDone = true;
  Discard();
}

bool StderrIsTerminal() { return isatty(2) != 0; }

}  // namespace pagivo::cli
