// A program's command line: its options, flags, positional arguments and
// subcommands, their help and their rules, read the way every program of the
// project reads them.
//
// The option parser underneath (CLI11, header-only) is seen by commandline.cpp
// alone: it takes longer to compile than most of the engine's files, and every
// program that included it paid that again. The programs name their options
// here and get back plain values.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI

namespace host {

class CommandLine {
 public:
  // One option, flag or positional argument, for its rules and, after the
  // parse, whether it was given. A handle: copies name the same option.
  class Option {
   public:
    // The word that stands for the value in the help ("N", "FILE").
    Option& TypeName(const char* name);
    Option& Required();
    // The help shows the value the variable holds now as the default.
    Option& CaptureDefault();
    // Counts are read in decimal: the parser would take "0100" for octal and
    // "0x10" for hexadecimal. Leading zeros go, so "0100" is 100.
    Option& Decimal();
    // A range check lets NaN through (every comparison with it is false):
    // this refuses NaN and the infinities.
    Option& Finite();
    // The value lies in [min, max], both included.
    Option& Range(unsigned min, unsigned max);
    Option& Range(double min, double max);
    // A check of the program's own: it returns what is wrong with a value
    // ("wants a size such as 1280x960, not 10x10"), or nothing when the
    // value is good. A value it refuses is a wrong argument like any other.
    Option& Check(std::function<std::string(const std::string&)> check);
    // Given only with the option named (e.g. "--headless").
    Option& Needs(const char* name);
    // Never given together with the other one.
    Option& Excludes(const Option& other);
    // After the parse: it was on the command line.
    bool Given() const;

   private:
    friend class CommandLine;
    explicit Option(CLI::Option* option) : option_(option) {}
    CLI::Option* option_;
  };

  // name: the program's name in the help; empty takes the first argument's.
  explicit CommandLine(const std::string& description, const std::string& name = "");
  ~CommandLine();
  CommandLine(const CommandLine&) = delete;
  CommandLine& operator=(const CommandLine&) = delete;

  // Prints text and ends the program with status 0.
  void SetVersionFlag(const char* flag, const std::string& text);
  // A name with leading dashes is an option ("--frames"), one without a
  // positional argument, taken in the order they are added.
  Option AddFlag(const char* name, bool& value, const std::string& help);
  Option AddOption(const char* name, std::string& value, const std::string& help);
  Option AddOption(const char* name, unsigned& value, const std::string& help);
  Option AddOption(const char* name, double& value, const std::string& help);
  // Repeatable: each time it is given adds a value.
  Option AddOption(const char* name, std::vector<std::string>& values, const std::string& help);

  // A subcommand, which has options of its own; this command line owns it.
  CommandLine& AddSubcommand(const char* name, const std::string& description);
  // Exactly count subcommands must be given.
  void RequireSubcommands(unsigned count);
  // After the parse: this subcommand was given.
  bool Parsed() const;

  // Reads the arguments into the variables. Empty: the program goes on.
  // Otherwise the program ends with the status returned: the help or the
  // version was asked for (printed, status 0), or the arguments are wrong
  // (what is wrong printed on standard error, with a pointer to --help).
  std::optional<int> Parse(int argc, const char* const* argv);

 private:
  explicit CommandLine(CLI::App* subcommand);

  std::unique_ptr<CLI::App> owned_;  // empty for a subcommand, which its parent's parser owns
  CLI::App* app_;
  std::vector<std::unique_ptr<CommandLine>> subcommands_;
};

}  // namespace host
