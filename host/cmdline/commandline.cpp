// The one file that includes the option parser (see commandline.h).
#include "host/cmdline/commandline.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cmath>

namespace host {

namespace {

// Refuses signs, spaces, points and prefixes along with empty text, so "-5" and "0x10" both fail.
const CLI::Validator kDecimal(
    [](std::string& text) -> std::string {
      if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return "wants a whole number in decimal digits, not " + text;
      // Always leaves one digit: "0100" loses 1 character and becomes "100"; for "000" the search
      // finds nothing, so the limit of size - 1 = 2 applies and "0" remains.
      text.erase(0, std::min(text.find_first_not_of('0'), text.size() - 1));
      return {};
    },
    "DECIMAL");

const CLI::Validator kFinite(
    [](std::string& text) -> std::string {
      double value = 0;
      // Uses the parser's own conversion, so text is judged as it will later be read; "nan" and
      // "inf" convert and are then refused by isfinite.
      if (!CLI::detail::lexical_cast(text, value) || !std::isfinite(value)) return "wants a finite number, not " + text;
      return {};
    },
    "FINITE");

}  // namespace

CommandLine::Option& CommandLine::Option::TypeName(const char* name) {
  option_->type_name(name);
  return *this;
}

CommandLine::Option& CommandLine::Option::Required() {
  option_->required();
  return *this;
}

CommandLine::Option& CommandLine::Option::CaptureDefault() {
  option_->capture_default_str();
  return *this;
}

CommandLine::Option& CommandLine::Option::Decimal() {
  // A transform, because the parser throws away a check's edits to the text and the leading zeros
  // would stay.
  option_->transform(kDecimal);
  return *this;
}

CommandLine::Option& CommandLine::Option::Finite() {
  option_->check(kFinite);
  return *this;
}

CommandLine::Option& CommandLine::Option::Range(unsigned min, unsigned max) {
  option_->check(CLI::Range(min, max));
  return *this;
}

CommandLine::Option& CommandLine::Option::Range(double min, double max) {
  option_->check(CLI::Range(min, max));
  return *this;
}

CommandLine::Option& CommandLine::Option::Needs(const char* name) {
  // The parser looks the name up at once and throws if it is unknown, so the named option must be
  // added first.
  option_->needs(name);
  return *this;
}

CommandLine::Option& CommandLine::Option::Excludes(const Option& other) {
  // The parser records this on both options, so one call covers either order.
  option_->excludes(other.option_);
  return *this;
}

bool CommandLine::Option::Given() const { return option_->count() > 0; }

CommandLine::CommandLine(const std::string& description, const std::string& name)
    : owned_(std::make_unique<CLI::App>(description, name)), app_(owned_.get()) {}

CommandLine::Option& CommandLine::Option::Check(std::function<std::string(const std::string&)> check) {
  option_->check(CLI::Validator([check](std::string& text) { return check(text); }, ""));
  return *this;
}

CommandLine::CommandLine(CLI::App* subcommand) : app_(subcommand) {}

// Defined here, where CLI::App is complete; the header only declares it, and unique_ptr needs the
// full type to delete it.
CommandLine::~CommandLine() = default;

void CommandLine::SetVersionFlag(const char* flag, const std::string& text) { app_->set_version_flag(flag, text); }

CommandLine::Option CommandLine::AddFlag(const char* name, bool& value, const std::string& help) {
  // The parser keeps a reference to value and writes it during Parse, so the variable must live
  // until then; the same holds for every AddOption.
  return Option(app_->add_flag(name, value, help));
}

CommandLine::Option CommandLine::AddOption(const char* name, std::string& value, const std::string& help) {
  return Option(app_->add_option(name, value, help));
}

CommandLine::Option CommandLine::AddOption(const char* name, unsigned& value, const std::string& help) {
  return Option(app_->add_option(name, value, help));
}

CommandLine::Option CommandLine::AddOption(const char* name, double& value, const std::string& help) {
  return Option(app_->add_option(name, value, help));
}

CommandLine::Option CommandLine::AddOption(const char* name, std::vector<std::string>& values,
                                           const std::string& help) {
  return Option(app_->add_option(name, values, help));
}

CommandLine& CommandLine::AddSubcommand(const char* name, const std::string& description) {
  // Plain new, as make_unique cannot reach the private constructor. Each child is held by pointer,
  // so the returned reference stays good when the vector grows.
  subcommands_.push_back(std::unique_ptr<CommandLine>(new CommandLine(app_->add_subcommand(name, description))));
  return *subcommands_.back();
}

void CommandLine::RequireSubcommands(unsigned count) { app_->require_subcommand(static_cast<int>(count)); }

bool CommandLine::Parsed() const { return app_->parsed(); }

std::optional<int> CommandLine::Parse(int argc, const char* const* argv) {
  try {
    app_->parse(argc, argv);
  } catch (const CLI::ParseError& error) {
    // Requests for help or the version arrive as ParseError too, and exit returns 0 for them.
    // Hence the optional: a status of 0 still ends the program, while nullopt lets it go on.
    return app_->exit(error);
  }
  return std::nullopt;
}

}  // namespace host
