/*
 * Turns a command line into typed values through getopt_long, with range rules for numbers.
 * Options are registered first, each as a handler in a list; parse() builds getopt's tables from
 * that list, maps each returned code back to its entry and runs the handler. A number's handler
 * converts the text, then stores the value or hands a message to report(), which acts at once or
 * keeps the first message until the whole line is read. Handlers refer to the caller's targets,
 * and some to the parser itself, so both must stay in place until parsing ends.
 */
#include "toolkit/options.h"

#include <getopt.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "toolkit/fatal.h"

namespace toolkit {

namespace {

// Long-only options get codes past every byte value.
constexpr int first_long_only_code = 256;

// strtoll and strtod skip these before the number; a whole-text number starts with none.
bool starts_with_blank(const std::string& text) {
  // The cast matters: isspace is undefined for a negative char other than EOF.
  return !text.empty() && std::isspace(static_cast<unsigned char>(text[0])) != 0;
}

// %g keeps six significant digits, so a bound of 0.1234567 is shown as 0.123457 and 1000000 as
// 1e+06.
std::string format_number(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%g", v);
  return buffer;
}

}  // namespace

// Leaves `value` alone on failure. LeadingNumber takes "12x" as 12 and "abc" as 0, so there only
// overflow fails; convert_integer relies on that to tell the two kinds of failure apart.
bool parse_integer(std::string_view text, IntegerRule::Text mode, long long& value) {
  const std::string copy(text);  // strtoll needs a terminated string
  const char* begin = copy.c_str();
  char* end = nullptr;
  errno = 0;
  long long v = std::strtoll(begin, &end, 10);
  if (errno == ERANGE) return false;
  if (mode != IntegerRule::Text::LeadingNumber) {
    // strtoll skips leading blanks; a whole number has none.
    if (end == begin || *end != '\0') return false;
    if (mode == IntegerRule::Text::Whole && starts_with_blank(copy)) return false;
  } else if (end == begin) {
    v = 0;
  }
  value = v;
  return true;
}

namespace {

enum class RealText { Good, NotANumber, TooLarge };

// strtod's reading of `text` by `mode`; a number beyond the range of a double is TooLarge
// only where the text holds nothing else.
RealText read_real(std::string_view text, RealRule::Text mode, bool allow_nan, double& value) {
  const std::string copy(text);
  const char* begin = copy.c_str();
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(begin, &end);
  // ERANGE is also set on underflow, hence the test for infinity. The literal text "inf" sets no
  // ERANGE and so is not an overflow.
  const bool overflow = errno == ERANGE && std::isinf(v);
  if (mode != RealRule::Text::LeadingNumber) {
    if (end == begin || *end != '\0') return RealText::NotANumber;
    if (overflow) return RealText::TooLarge;
    if (std::isnan(v) && !allow_nan) return RealText::NotANumber;
    // Here ERANGE can only mean underflow, as overflow has returned above: Whole refuses "1e-400",
    // while the other modes keep strtod's tiny or zero result.
    if (mode == RealRule::Text::Whole && (starts_with_blank(copy) || errno == ERANGE))
      return RealText::NotANumber;
  } else if (overflow) {
    return RealText::TooLarge;
  } else if (end == begin) {
    v = 0;
  }
  value = v;
  return RealText::Good;
}

}  // namespace

// Folds overflow and unreadable text into one false, for callers that need no separate message.
bool parse_real(std::string_view text, RealRule::Text mode, double& value) {
  return read_real(text, mode, false, value) == RealText::Good;
}

namespace {

// Unlike the generated messages in the converters, this one does not start with the program's
// name.
std::string invalid_value(std::string_view text, const std::string& name, const std::string& must) {
  return "invalid value \"" + std::string(text) + "\" for option " + name + ": " + must + "\n";
}

}  // namespace

// Returns an empty string on success and the message otherwise, writing `target` only on success.
// The rule's range is first cut down to what the target type can hold.
std::string convert_integer(std::string_view text, const IntegerRule& rule, long long type_min,
                            long long type_max, const std::string& program, const std::string& name,
                            long long& target) {
  const long long min = std::max(rule.min, type_min);
  const long long max = std::min(rule.max, type_max);
  const std::string& shown = rule.name.empty() ? name : rule.name;
  const bool reject_outside = rule.outside == IntegerRule::Outside::Reject;
  // The rule's own wording, when there is one, replaces the generated message and its range.
  auto fail = [&](long long lo, long long hi, bool with_range) {
    if (!rule.must.empty()) return invalid_value(text, shown, rule.must);
    return program + ": " + shown + " must be a whole number" +
           (with_range ? " from " + std::to_string(lo) + " to " + std::to_string(hi)
                       : std::string()) +
           ", not \"" + std::string(text) + "\"\n";
  };
  long long v = 0;
  if (!parse_integer(text, rule.text, v)) {
    // Digits beyond the range of long long are an overflow, anything else not a number.
    long long ignored = 0;
    // A second, lenient reading finds the cause: "12x" passes it, so the text was not a whole
    // number; "99999999999999999999" fails again, so it overflowed.
    const bool overflow = !parse_integer(text, IntegerRule::Text::LeadingNumber, ignored);
    if (overflow)
      return fail(reject_outside ? min : type_min, reject_outside ? max : type_max, true);
    return fail(min, max, reject_outside);
  }
  // A value the type can't hold is an error even under a rule with a fallback. For a 32-bit
  // target, a range of 1 to 10 and a fallback of 5, 20 becomes 5 but 3000000000 is refused, with
  // the type's limits in the message.
  if (v < type_min || v > type_max)
    return fail(reject_outside ? min : type_min, reject_outside ? max : type_max, true);
  if (v < min || v > max) {
    if (reject_outside) return fail(min, max, true);
    // The fallback is taken as it is, with no check against the range, so a rule may use one
    // outside it.
    v = rule.fallback;
  }
  target = v;
  return {};
}

std::string convert_real(std::string_view text, const RealRule& rule,
                         const std::function<double(double)>& narrow, const std::string& program,
                         const std::string& name, double& target) {
  const std::string& shown = rule.name.empty() ? name : rule.name;
  const bool reject_outside = rule.outside == RealRule::Outside::Reject;
  auto fail = [&](const std::string& must) {
    if (!must.empty()) return invalid_value(text, shown, must);
    const std::string range =
        reject_outside ? " from " + format_number(rule.min) + " to " + format_number(rule.max)
                       : std::string();
    return program + ": " + shown + " must be a number" + range + ", not \"" + std::string(text) +
           "\"\n";
  };
  double v = 0;
  // NaN is let through only when the rule counts it as outside the range; the bounds test below
  // then rejects it or swaps in the fallback.
  switch (read_real(text, rule.text, rule.nan == RealRule::NotANumber::Outside, v)) {
    case RealText::Good: break;
    case RealText::NotANumber: return fail(rule.must);
    case RealText::TooLarge: return fail(rule.too_large.empty() ? rule.must : rule.too_large);
  }
  // Narrowing comes before the bounds test so that the value tested is the one handed back;
  // rounding may move it across a bound.
  v = narrow(v);
  // NaN fails both bounds.
  if (!(v >= rule.min && v <= rule.max)) {
    if (reject_outside) return fail(rule.must);
    v = narrow(rule.fallback);
  }
  target = v;
  return {};
}

OptionParser::OptionParser(std::string program) : program_(std::move(program)) {}

void OptionParser::flag(char short_name, std::string long_name, bool& target) {
  options_.push_back(
      {short_name, std::move(long_name), false, [&target](const char*) { target = true; }});
}

void OptionParser::help(char short_name, std::string long_name, bool& target) {
  options_.push_back({short_name, std::move(long_name), false, [this, &target](const char*) {
                        target = true;
                        help_given_ = true;
                      }});
}

void OptionParser::text(char short_name, std::string long_name, std::string& target) {
  options_.push_back(
      {short_name, std::move(long_name), true, [&target](const char* value) { target = value; }});
}

// `on` receives the option's text, or null when the option takes no value.
void OptionParser::custom(char short_name, std::string long_name, bool takes_value,
                          std::function<void(const char*)> on) {
  options_.push_back({short_name, std::move(long_name), takes_value, std::move(on)});
}

std::string OptionParser::display_name(const std::string& rule_name, char short_name,
                                       const std::string& long_name) const {
  if (!rule_name.empty()) return rule_name;
  if (!long_name.empty()) return "--" + long_name;
  return std::string("-") + short_name;
}

// If on_error_ returns, parsing goes on and the option's target keeps its earlier value. In the
// deferred mode later errors are dropped, so the user sees the first one.
void OptionParser::report(std::string message) {
  if (at_once_) {
    if (on_error_)
      on_error_(message);
    else
      die(1, message);
    return;
  }
  if (first_error_.empty()) first_error_ = std::move(message);
}

void OptionParser::add_integer(char short_name, std::string long_name, IntegerRule rule,
                               long long type_min, long long type_max,
                               std::function<void(long long)> store) {
  // The name must be worked out before long_name is moved into the list entry below.
  std::string name = display_name(rule.name, short_name, long_name);
  options_.push_back({short_name, std::move(long_name), true,
                      [this, rule = std::move(rule), name = std::move(name), type_min, type_max,
                       store = std::move(store)](const char* value) {
                        long long v = 0;
                        std::string error =
                            convert_integer(value, rule, type_min, type_max, program_, name, v);
                        if (error.empty())
                          store(v);
                        else
                          report(std::move(error));
                      }});
}

void OptionParser::add_real(char short_name, std::string long_name, RealRule rule,
                            std::function<double(double)> narrow,
                            std::function<void(double)> store) {
  std::string name = display_name(rule.name, short_name, long_name);
  options_.push_back({short_name, std::move(long_name), true,
                      [this, rule = std::move(rule), name = std::move(name),
                       narrow = std::move(narrow), store = std::move(store)](const char* value) {
                        double v = 0;
                        std::string error = convert_real(value, rule, narrow, program_, name, v);
                        if (error.empty())
                          store(v);
                        else
                          report(std::move(error));
                      }});
}

std::vector<std::string> OptionParser::parse(int argc, char** argv) {
  // With a hook for misuse, the leading ':' tells a missing value from an unknown option.
  std::string short_options = on_misuse_ ? ":" : "";
  std::vector<option> long_options;
  for (std::size_t k = 0; k < options_.size(); ++k) {
    const Option& o = options_[k];
    // Short options use their byte (0 to 255) and long-only ones 256 plus their index, so the
    // codes can't collide: a long-only option registered third gets 258.
    const int code = o.short_name ? static_cast<unsigned char>(o.short_name)
                                  : first_long_only_code + static_cast<int>(k);
    if (o.short_name) {
      short_options.push_back(o.short_name);
      if (o.takes_value) short_options.push_back(':');
    }
    if (!o.long_name.empty())
      long_options.push_back(
          {o.long_name.c_str(), o.takes_value ? required_argument : no_argument, nullptr, code});
  }
  long_options.push_back({nullptr, 0, nullptr, 0});

  first_error_.clear();
  help_given_ = false;
  optind = 0;  // glibc: start afresh, so that a process may parse more than one command line
  opterr = on_misuse_ ? 0 : 1;
  // Must give the same codes as the loop above, since it leads from getopt's answer back to the
  // entry.
  auto code_of = [&](std::size_t k) {
    return options_[k].short_name ? static_cast<unsigned char>(options_[k].short_name)
                                  : first_long_only_code + static_cast<int>(k);
  };
  for (;;) {
    const int c = getopt_long(argc, argv, short_options.c_str(), long_options.data(), nullptr);
    if (c == -1) break;
    if ((c == '?' || c == ':') && on_misuse_) {
      // getopt leaves the option concerned in optopt: a declared option's code, an unknown
      // letter, or 0 for an unknown long option.
      Misuse misuse;
      if (c == ':') misuse.kind = Misuse::Kind::MissingValue;
      misuse.argument = optind > 0 && optind <= argc ? argv[optind - 1] : "";
      std::size_t k = 0;
      while (k < options_.size() && code_of(k) != optopt) ++k;
      if (k < options_.size()) {
        // A declared option reported with '?' was given a value it does not take, as in "--name=x"
        // for a flag.
        if (c == '?') misuse.kind = Misuse::Kind::UnwantedValue;
        misuse.short_name = options_[k].short_name;
        misuse.long_name = options_[k].long_name;
      } else if (optopt > 0 && optopt < first_long_only_code) {
        misuse.short_name = static_cast<char>(optopt);
      }
      on_misuse_(misuse);
      continue;
    }
    if (c == '?' || c == ':') {
      // getopt has printed its diagnostic.
      if (on_unknown_)
        on_unknown_();
      else
        die(1, "");
      continue;
    }
    for (std::size_t k = 0; k < options_.size(); ++k) {
      // When two entries share a short name, the one registered first gets the call.
      if (code_of(k) == c) {
        options_[k].on(options_[k].takes_value ? optarg : nullptr);
        break;
      }
    }
  }
  std::vector<std::string> rest;
  // getopt_long by default moves operands behind the options, so what is left from optind on is
  // the operands in their given order.
  for (int k = optind; k < argc; ++k) rest.emplace_back(argv[k]);
  // A help option anywhere on the line silences a kept error, even an earlier one; errors reported
  // at once are already out.
  if (!first_error_.empty() && !help_given_) {
    if (on_error_)
      on_error_(first_error_);
    else
      die(1, first_error_);
  }
  return rest;
}

}  // namespace toolkit
