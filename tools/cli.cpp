#include "cli.h"

#include <sys/stat.h>
#include <unistd.h>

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

static std::map<std::string, Command*>& Registry() {
  static std::map<std::string, Command*> r;
  return r;
}

Command::Command(std::string name, std::string summary, std::string help, Run run)
    : Name(std::move(name)), Summary(std::move(summary)), Help(std::move(help)), Fn(std::move(run)) {
  Registry()[Name] = this;
}

const std::map<std::string, Command*>& Commands() { return Registry(); }

Args::Args(const std::vector<std::string>& args, const std::vector<std::string>& valued,
           const std::vector<std::string>& flags) {
  std::map<std::string, bool> takesValue;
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
  for (auto& v : valued) declare(v, true);
  for (auto& f : flags) declare(f, false);
  declare("--help|-h", false);

  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a.size() > 1 && a[0] == '-') {
      std::string name = a, value;
      bool hasValue = false;
      size_t eq = a.find('=');
      if (a.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
        hasValue = true;
      }
      auto it = takesValue.find(name);
      if (it == takesValue.end()) throw UsageError{"unknown option '" + name + "'"};
      if (it->second) {
        if (!hasValue) {
          if (i + 1 >= args.size()) throw UsageError{"option '" + name + "' needs a value"};
          value = args[++i];
        }
      } else if (hasValue) {
        throw UsageError{"option '" + name + "' takes no value"};
      }
      FValues[FAlias[name]] = value;
    } else {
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

std::string Args::Get(const std::string& name, const std::string& def) const {
  auto v = Get(name);
  return v ? *v : def;
}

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

std::string Shorten(const std::string& message, size_t max) {
  std::string s = message;
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
  if (s.size() <= max) return s;
  size_t cut = max;
  while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;
  const size_t rest = s.size() - cut;
  s.resize(cut);
  return s + "... (" + std::to_string(rest) + " more bytes)";
}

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

TResourcePolicy ReadRoots(const Args& a, const std::string& command) {
  TResourcePolicy p;
  if (auto v = a.Get("--server-root")) p.SetServerRoot(*v);
  if (auto v = a.Get("--allow-root"))
    for (const std::string& d : SplitRoots(*v)) p.AddRoot(d);
  auto said = std::make_shared<std::set<std::string>>();
 p.OnRefused = [said, command](const std::string& name, const std::string& why) {
    if (!said->insert(name).second) return;
    std::cerr << "pagivo " << command << ": '" << Shorten(name) << "' is not read (" << why
              << "); it counts as missing\n";
  };
  return p;
}

std::string ReadInput(const std::string& name) {
  if (name == "-") {
    std::ostringstream ss;
    ss << std::cin.rdbuf();
    return ss.str();
  }
  std::ifstream f(name, std::ios::binary);
  if (!f) throw std::runtime_error("cannot read '" + name + "': " + std::strerror(errno));
  std::ostringstream ss;
  ss << f.rdbuf();
  if (f.bad()) throw std::runtime_error("cannot read '" + name + "'");
  return ss.str();
}

OutputFile::OutputFile(std::string target) : FTarget(std::move(target)) {
  std::string dir = ".";
  if (FTarget != "-") {
    size_t p = FTarget.find_last_of('/');
    if (p != std::string::npos) dir = p == 0 ? "/" : FTarget.substr(0, p);
  } else {
    const char* t = std::getenv("TMPDIR");
    dir = t && *t ? t : "/tmp";
  }
  std::string tmpl = dir + "/.pagivo-XXXXXX";
  std::vector<char> buf(tmpl.begin(), tmpl.end());
  buf.push_back(0);
  int fd = mkstemp(buf.data());
  if (fd < 0)
    throw std::runtime_error("cannot write into '" + dir + "': " + std::strerror(errno));
  // mkstemp creates the file private; give it the permissions a new file normally gets.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  close(fd);
  FTemp = buf.data();
}

OutputFile::~OutputFile() {
  if (!FDone && !FTemp.empty()) std::remove(FTemp.c_str());
}

void OutputFile::Write(const std::string& bytes) {
  std::ofstream f(FTemp, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!f) throw std::runtime_error("cannot write '" + FTarget + "'");
}

void OutputFile::Commit() {
  if (FTarget == "-") {
    std::ifstream f(FTemp, std::ios::binary);
    std::cout << f.rdbuf();
    std::cout.flush();
    std::remove(FTemp.c_str());
    FDone = true;
    if (!std::cout) throw std::runtime_error("cannot write to standard output");
    return;
  }
  if (std::rename(FTemp.c_str(), FTarget.c_str()) != 0)
    throw std::runtime_error("cannot write '" + FTarget + "': " + std::strerror(errno));
  FDone = true;
}

bool StderrIsTerminal() { return isatty(2) != 0; }

}  // namespace pagivo::cli
