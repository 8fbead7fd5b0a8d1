// The command-line program's small framework: a registry of commands, option parsing, input
// reading and an output file that never stays half-written.
#pragma once

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace pagivo::cli {

// A command registers itself with a static Command object in its own source file:
//   static cli::Command reg{"decode", "decode bytes in a code page to UTF-8", kHelpText, RunDecode};
// The function gets the arguments after the command name and returns the exit code.
struct Command {
  using Run = std::function<int(const std::vector<std::string>& args)>;
  Command(std::string name, std::string summary, std::string help, Run run);
  std::string Name, Summary, Help;
  Run Fn;
};
const std::map<std::string, Command*>& Commands();

// Raised by the helpers below for a bad command line; main prints it and exits with 2.
struct UsageError {
  std::string Message;
};

// Parsed arguments. Options are declared up front: those in `valued` take a value
// ("--name VALUE", "--name=VALUE", "-w VALUE"); those in `flags` take none. "--help" and "-h"
// are always flags. Anything else starting with '-' (but "-" alone) is a usage error.
class Args {
 public:
  Args(const std::vector<std::string>& args, const std::vector<std::string>& valued,
       const std::vector<std::string>& flags);
  bool Has(const std::string& name) const;  // flag given, or valued option given
  std::optional<std::string> Get(const std::string& name) const;
  std::string Get(const std::string& name, const std::string& def) const;
  // Integer option: a usage error when it is not a whole number in [lo, hi].
  int GetInt(const std::string& name, int def, int lo, int hi) const;
  double GetDouble(const std::string& name, double def, double lo, double hi) const;
  const std::vector<std::string>& Positional() const { return FPositional; }
  bool Help() const { return Has("--help"); }

 private:
  std::map<std::string, std::string> FValues;  // keyed by the long name as declared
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

// Reads a whole file, or standard input for "-"; raises std::runtime_error with a clear message.
std::string ReadInput(const std::string& name);

// Writes to a temporary file beside the target and renames it into place on Commit; when
// destroyed without Commit the temporary file is removed, so no partial output is left.
// "-" writes to standard output (on Commit).
class OutputFile {
 public:
  explicit OutputFile(std::string target);
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  // Path to write to (a temporary name; for "-" a temporary file that is copied to stdout).
  const std::string& Path() const { return FTemp; }
  void Write(const std::string& bytes);  // replaces the content of the temporary file
  void Commit();                         // raises std::runtime_error when it cannot finish

 private:
  std::string FTarget, FTemp;
  bool FDone = false;
};

// Whether standard error is a terminal (long work may show progress there).
bool StderrIsTerminal();

}  // namespace pagivo::cli
