#include "cli.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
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
