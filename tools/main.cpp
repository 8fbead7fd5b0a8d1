// pagivo: render, measure and inspect HTML from the command line. The commands that do what a
// program embedding the library does (render, measure, report, print) are written on its
// public interface, pagivo/pagivo.h; see each command's file for the others.
#include <cstdio>
#include <exception>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "cli.h"

using namespace pagivo;

static void PrintUsage(std::ostream& out) {
  out << "Usage: pagivo COMMAND [OPTIONS]\n\n"
         "Renders HTML and CSS into pictures and PDF pages, and runs HTML reports.\n\n"
         "Commands:\n";
  for (auto& [name, cmd] : cli::Commands()) {
    out << "  " << name;
    for (size_t i = name.size(); i < 10; ++i) out << ' ';
    out << cmd->Summary << "\n";
  }
  out << "\nRun 'pagivo COMMAND --help' for the options of a command, 'pagivo --version' for\n"
         "the version.\n\n"
         "Exit codes: 0 done, 1 failed (a message on standard error, no output file written),\n"
         "2 wrong command line.\n";
}

int main(int argc, char** argv) {
  cli::InstallCleanup();
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    PrintUsage(std::cerr);
    return 2;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    PrintUsage(std::cout);
    return 0;
  }
  if (args[0] == "--version") {
    std::cout << "pagivo " << Version() << "\n";
    return 0;
  }
  auto it = cli::Commands().find(args[0]);
  if (it == cli::Commands().end()) {
    std::cerr << "pagivo: unknown command '" << args[0] << "' (see 'pagivo --help')\n";
    return 2;
  }
  cli::Command& cmd = *it->second;
  std::vector<std::string> rest(args.begin() + 1, args.end());
  for (auto& a : rest)
    if (a == "--help" || a == "-h") {
      std::cout << cmd.Help;
      return 0;
    }
  cli::SetCurrentCommand(cmd.Name.c_str());
  try {
    return cmd.Fn(rest);
  } catch (const std::bad_alloc&) {
    // By now the work's memory is given back, but the message still allocates nothing.
    cli::WriteRawError(cmd.Name.c_str(), "out of memory");
    return 1;
  } catch (const Error& e) {
    // The interface's out of memory: by now the work's memory is given back too.
    if (e.code() == Error::OutOfMemory) {
      cli::WriteRawError(cmd.Name.c_str(), "out of memory");
      return 1;
    }
    std::cerr << "pagivo " << cmd.Name << ": " << cli::Shorten(e.what()) << "\n";
    return 1;
  } catch (const cli::UsageError& e) {
    std::cerr << "pagivo " << cmd.Name << ": " << cli::Shorten(e.Message) << " (see 'pagivo "
              << cmd.Name << " --help')\n";
    return 2;
  } catch (const std::exception& e) {
    std::cerr << "pagivo " << cmd.Name << ": " << cli::Shorten(e.what()) << "\n";
    return 1;
  } catch (...) {
    std::cerr << "pagivo " << cmd.Name << ": unexpected error\n";
    return 1;
  }
}
