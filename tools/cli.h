// The command-line program's small framework: a registry of commands, option parsing, input
// reading and an output file that never stays half-written.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "pagivo/pagivo.h"

namespace pagivo::cli {

// One option of a command, as parsing and --help both see it.
struct Option {
  std::string Names;  // "--width|-w": the long name first, then other names
  std::string Value;  // what follows it in --help ("WIDTH"); empty: a flag, taking no value
  // Its text in --help, line after line (lines are continued under the first; a line's own
  // leading spaces indent it further). Empty: not shown (options not meant for people).
  std::string Help;
  bool Repeated = false;  // may be given more than once: Args::GetAll
};

// A heading ("Options:"; empty for none) and the options under it.
struct Section {
  std::string Heading;
  std::vector<Option> Options;
};

// A command's command line: the one table its parsing and its --help come from.
struct Usage {
  std::string Head;               // usage lines and description, ending with a blank line
  std::vector<Section> Sections;  // a blank line between them and before Tail
  std::string Tail;               // text after the options
  int Column = 24;                // where the help of an option starts
  // The --help text: Head, each section's heading and options ("  -w, --width WIDTH" with its
  // help from Column on, or two spaces after a longer name), Tail.
  std::string Help() const;
};

// A command registers itself with a static Command object in its own source file:
//   static cli::Command reg{"decode", "decode bytes in a code page to UTF-8", kUsage, RunDecode};
// The function gets the arguments after the command name and returns the exit code.
struct Command {
  using Run = std::function<int(const std::vector<std::string>& args)>;
  Command(std::string name, std::string summary, const Usage& usage, Run run);
  std::string Name, Summary, Help;
  Run Fn;
};
const std::map<std::string, Command*>& Commands();

// Raised by the helpers below for a bad command line; main prints it and exits with 2.
struct UsageError {
  std::string Message;
};

// Parsed arguments, by the options of a Usage: those with a Value take one ("--name VALUE",
// "--name=VALUE", "-w VALUE"; missing, it is a usage error "option '--name' needs a value",
// or "needs NAME=PATH" for a Value of that form); the others take none. "--help" and "-h" are
// always flags. Anything else starting with '-' (but "-" alone) is a usage error. An option
// given twice keeps its last value, unless it is Repeated.
class Args {
 public:
  Args(const std::vector<std::string>& args, const Usage& usage);
  bool Has(const std::string& name) const;  // flag given, or valued option given
  std::optional<std::string> Get(const std::string& name) const;
  // Every value of a Repeated option, in order.
  std::vector<std::string> GetAll(const std::string& name) const;
  std::string Get(const std::string& name, const std::string& def) const;
  // Integer option: a usage error when it is not a whole number in [lo, hi].
  int GetInt(const std::string& name, int def, int lo, int hi) const;
  double GetDouble(const std::string& name, double def, double lo, double hi) const;
  const std::vector<std::string>& Positional() const { return FPositional; }
  bool Help() const { return Has("--help"); }

 private:
  std::map<std::string, std::string> FValues;  // keyed by the long name as declared
  std::map<std::string, std::vector<std::string>> FAll;
  std::vector<std::string> FPositional;
  std::map<std::string, std::string> FAlias;   // "-w" -> "--width" (declared as "--width|-w")
};

// An output name that may number pages printf-style: one "%d" or "%0Nd" (N a width of one or
// two digits, zero-padded: "page-%03d.png" gives page-007.png), "%%" for a percent sign. A
// second conversion or any other '%' sequence is a usage error.
class PagePathPattern {
 public:
  explicit PagePathPattern(const std::string& pattern);
  bool Numbered() const { return FNumbered; }
  // The name of page `page` (1-based); without a conversion, the name itself.
  std::string For(int page) const;

 private:
  std::string FBefore, FAfter;  // around the conversion, "%%" already turned into '%'
  int FWidth = 0;
  bool FNumbered = false;
};

// A message made fit for one line on standard error: control characters become spaces, and
// a message longer than max bytes keeps its head and its tail (cut at character boundaries)
// with "[... N bytes ...]" in place of the middle.
std::string Shorten(const std::string& message, size_t max = 400);

// The folders a job may read from, from "--server-root DIR" and "--allow-root DIRS" (folders
// separated by ':'), into load options; with Report, OnRefused writes one line a refused
// name (once) on standard error.
enum class Refusals { Silent, Report };
LoadOptions ReadRoots(const Args& a, const std::string& command, Refusals refusals);
std::vector<std::string> SplitRoots(const std::string& dirs);

// Sets an option of the interface whose messages start with its name ("background needs a
// colour ...", "page-margin needs ..."): a pagivo::Error of a bad value becomes the usage error
// "option '--background' needs a colour ...". Other errors pass through.
template <class F>
auto AsOption(const std::string& name, F&& set) -> decltype(set()) {
  try {
    return set();
  } catch (const Error& e) {
    const std::string m = e.what();
    if (e.code() == Error::InvalidArgument && m.rfind(name + " ", 0) == 0)
      throw UsageError{"option '--" + name + "' " + m.substr(name.size() + 1)};
    throw;
  }
}

// Reads a whole file, or standard input for "-"; raises std::runtime_error with a clear message.
std::string ReadInput(const std::string& name);

// The extension of the file name path names, with its dot ("" when none).
std::string Extension(const std::string& path);

// Writes bytes into the file path (a temporary of OutputSet); a failure names target.
void WriteBytes(const std::string& path, const std::string& target,
                const std::vector<uint8_t>& bytes);

// Writes to a temporary file beside the target and moves it into place on Commit; when
// destroyed without Commit, or when the program is stopped by a signal (see
// InstallCleanup), nothing of it is left. The temporary file is an unnamed one (O_TMPFILE),
// linked in at the end; where the file system has none, a hidden ".pagivo-XXXXXX" that the
// signal handlers remove. "-" writes to standard output (on Commit). An existing target that
// is read-only (or is no regular file) is refused, at once and again on Commit.
class OutputFile {
 public:
  explicit OutputFile(std::string target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Path to write to: a name for the temporary file (writers open it and write).
  const std::string& Path() const { return FPath; }
  // Replace the content of the temporary file.
  void Write(const std::string& bytes);
  void Write(const std::vector<uint8_t>& bytes);
  void Commit();                         // raises std::runtime_error when it cannot finish

 private:
  void Discard();
  std::string FTarget, FDir, FPath;
  int FFd = -1;          // the unnamed temporary file (-1 for a named one)
  bool FNamed = false;   // FPath is a named temporary file in FDir
  int FSlot = -1;        // its entry for the signal handlers
  bool FDone = false;
};

// A set of files (the pages of a report) that appear all together or not at all: each is
// written into a hidden temporary folder beside the first target, and Commit moves them all
// into place once every target was checked; a set that is not committed, or whose commit
// fails, leaves none of its files (a failed commit takes back the ones already moved).
class OutputSet {
 public:
  explicit OutputSet(std::vector<std::string> targets);
  ~OutputSet();
  OutputSet(const OutputSet&) = delete;
  OutputSet& operator=(const OutputSet&) = delete;
  const std::string& Path(size_t k) const { return FTemps[k]; }
  // One more target (a set may start empty and grow page by page); returns its temporary path.
  const std::string& Add(const std::string& target);
  void Commit();

 private:
  void MakeFolder();
  void Discard();
  std::vector<std::string> FTargets, FTemps;
  std::string FFolder;
  int FSlot = -1;
  bool FDone = false;
};

// Fails (std::runtime_error, one line) when target exists and may not be replaced: it is
// read-only, or no regular file.
void CheckReplaceable(const std::string& target);

// Installs handlers for SIGINT, SIGTERM, SIGHUP and SIGPIPE that remove the named temporary
// files and folders of OutputFile and OutputSet before the program ends as the signal says,
// and a terminate handler that does the same and reports one line. Called once by main.
void InstallCleanup();
// Writes "pagivo COMMAND: TEXT" and a line end on standard error without allocating (for
// out of memory and the terminate handler); command may be null.
void WriteRawError(const char* command, const char* text);
// The command main runs, for WriteRawError in the terminate handler.
void SetCurrentCommand(const char* command);

// Whether standard error is a terminal (long work may show progress there).
bool StderrIsTerminal();

}  // namespace pagivo::cli
