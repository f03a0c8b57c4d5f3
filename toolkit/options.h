// One strict command-line parser for the three programs. Short options (with values as "-d 50"
// or "-d50", flags clustered as "-Dh"), long options ("--min-quality 20",
// "--min-quality=20", "--model"), typed values with range checks, and the arguments that are
// not options handed back in order. The system's getopt does the scanning, so diagnostics for
// unknown options and missing values, argument permutation and "--" are those of getopt.
//
// Each program keeps its own rules through the declarations and a few hooks:
// - unknown options and missing values: by default getopt's diagnostic and status 1;
//   on_unknown runs after getopt's diagnostic (parsing goes on when it returns), on_misuse
//   replaces the diagnostic and learns what was met;
// - bad values: by default the message on standard error and status 1, or on_error. They are
//   reported after the whole command line was read, and not at all when a help option was
//   given; with report_at_once the first bad value ends parsing where it is met (ampsim).
#pragma once

#include <climits>
#include <concepts>
#include <functional>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace toolkit {

// How the text of a value becomes a value, and the messages of a bad one. A bad value is reported
// as "<program>: <name> must be a whole number from <min> to <max>, not "<value>"" or, with
// `must` given, as "invalid value "<value>" for option <name>: <must>".
struct IntegerRule {
  long long min = LLONG_MIN;
  long long max = LLONG_MAX;
  // Whole: the text must be a base-10 number and nothing else. AfterBlanks: the same after
  // leading blanks (as strtol reads a whole text). LeadingNumber: as atoi reads it (leading
  // blanks and a sign, digits up to the first other character; no digits gives 0).
  enum class Text { Whole, AfterBlanks, LeadingNumber } text = Text::Whole;
  // Reject: a value outside [min, max] is an error. Fallback: it is replaced by `fallback`.
  // A value the target's type cannot hold is an error either way.
  enum class Outside { Reject, Fallback } outside = Outside::Reject;
  long long fallback = 0;
  std::string name{};  // how messages name the option; empty: "--long" or else "-x"
  std::string must{};  // the rule in words, for the "invalid value" message
};

struct RealRule {
  double min = -std::numeric_limits<double>::infinity();
  double max = std::numeric_limits<double>::infinity();
  // As IntegerRule, strtod- and atof-like; AfterBlanks takes a value too small for a double as
  // strtod gives it.
  enum class Text { Whole, AfterBlanks, LeadingNumber } text = Text::Whole;
  enum class Outside { Reject, Fallback } outside = Outside::Reject;
  double fallback = 0;
  // Reject: "nan" is not a number. Outside: it is a value outside [min, max], so that it takes
  // the fallback (or is refused by the range).
  enum class NotANumber { Reject, Outside } nan = NotANumber::Reject;
  std::string name{};
  std::string must{};
  // The rule in words for a number beyond the range of a double ("1e999", but not "1e999x");
  // empty: `must`.
  std::string too_large{};
};

// The one conversion of an option's value, for the parser's typed options and for a value kept
// as text and converted later: the value by `rule`, narrowed to the target's type, into
// `target`; "" when it is good, else the message of the bad value (target unchanged).
// `program` starts the message in the parser's own style; `name` is the option as messages
// name it ("-t", "--index-errors") unless the rule names it.
std::string convert_integer(std::string_view text, const IntegerRule& rule, long long type_min,
                            long long type_max, const std::string& program, const std::string& name,
                            long long& target);
std::string convert_real(std::string_view text, const RealRule& rule,
                         const std::function<double(double)>& narrow, const std::string& program,
                         const std::string& name, double& target);
template <std::integral Int>
std::string convert(std::string_view text, const IntegerRule& rule, const std::string& program,
                    const std::string& name, Int& target) {
  static_assert(sizeof(Int) < sizeof(long long) || std::is_signed_v<Int>);
  long long value = 0;
  std::string error = convert_integer(text, rule, std::numeric_limits<Int>::min(),
                                      static_cast<long long>(std::numeric_limits<Int>::max()),
                                      program, name, value);
  if (error.empty()) target = static_cast<Int>(value);
  return error;
}
template <std::floating_point Real>
std::string convert(std::string_view text, const RealRule& rule, const std::string& program,
                    const std::string& name, Real& target) {
  double value = 0;
  std::string error = convert_real(
      text, rule, [](double v) { return static_cast<double>(static_cast<Real>(v)); }, program, name,
      value);
  if (error.empty()) target = static_cast<Real>(value);
  return error;
}

class OptionParser {
 public:
  // `program` starts the messages about bad values ("<program>: ...").
  explicit OptionParser(std::string program);

  // Options are named by a short letter (0: none) and a long name ("": none).
  void flag(char short_name, std::string long_name, bool& target);
  // A flag that asks for help: when given, bad values are not reported.
  void help(char short_name, std::string long_name, bool& target);
  void text(char short_name, std::string long_name, std::string& target);
  template <std::integral Int>
  void integer(char short_name, const std::string& long_name, Int& target,
               const IntegerRule& rule = {}) {
    static_assert(sizeof(Int) < sizeof(long long) || std::is_signed_v<Int>);
    add_integer(short_name, long_name, rule, std::numeric_limits<Int>::min(),
                static_cast<long long>(std::numeric_limits<Int>::max()),
                [&target](long long v) { target = static_cast<Int>(v); });
  }
  // A float target gets the value narrowed from double, as strtod and a cast would give it; the
  // range is checked on the narrowed value.
  template <std::floating_point Real>
  void real(char short_name, const std::string& long_name, Real& target,
            const RealRule& rule = {}) {
    add_real(
        short_name, long_name, rule,
        [](double v) { return static_cast<double>(static_cast<Real>(v)); },
        [&target](double v) { target = static_cast<Real>(v); });
  }
  // Any other option: `on` gets the value (null for an option without one).
  void custom(char short_name, std::string long_name, bool takes_value,
              std::function<void(const char* value)> on);

  void on_unknown(std::function<void()> hook) { on_unknown_ = std::move(hook); }

  // What getopt met that the declarations do not allow.
  struct Misuse {
    enum class Kind { UnknownOption, MissingValue, UnwantedValue };
    Kind kind = Kind::UnknownOption;
    char short_name = 0;    // the letter of a short option (known or not), else 0
    std::string long_name;  // the declared long option concerned, else ""
    std::string argument;   // the command-line argument getopt last stepped past
  };
  // In place of getopt's diagnostics: getopt prints nothing, `hook` learns what it met, and
  // parsing goes on when the hook returns.
  void on_misuse(std::function<void(const Misuse&)> hook) { on_misuse_ = std::move(hook); }
  // Reports a bad value when it is met, before the rest of the command line is read.
  void report_at_once() { at_once_ = true; }
  void on_error(std::function<void(const std::string& message)> hook) {
    on_error_ = std::move(hook);
  }

  // Parses argv[1..argc) and returns the arguments that are not options, in order.
  std::vector<std::string> parse(int argc, char** argv);

 private:
  struct Option {
    char short_name;
    std::string long_name;
    bool takes_value;
    std::function<void(const char*)> on;
  };
  void add_integer(char short_name, std::string long_name, IntegerRule rule, long long type_min,
                   long long type_max, std::function<void(long long)> store);
  void add_real(char short_name, std::string long_name, RealRule rule,
                std::function<double(double)> narrow, std::function<void(double)> store);
  std::string display_name(const std::string& rule_name, char short_name,
                           const std::string& long_name) const;
  void report(std::string message);

  std::string program_;
  std::vector<Option> options_;
  std::function<void()> on_unknown_;
  std::function<void(const Misuse&)> on_misuse_;
  std::function<void(const std::string&)> on_error_;
  std::string first_error_;
  bool help_given_ = false;
  bool at_once_ = false;
};

// The value of `text` as a base-10 integer: Whole rejects anything but a number (false), blanks
// included; AfterBlanks allows leading blanks; LeadingNumber reads as atoi does. Each rejects a
// number outside the range of long long.
bool parse_integer(std::string_view text, IntegerRule::Text mode, long long& value);
// The same for a decimal real, as strtod reads it; Whole also rejects a value too small for a
// double (strtod's underflow).
bool parse_real(std::string_view text, RealRule::Text mode, double& value);

}  // namespace toolkit
