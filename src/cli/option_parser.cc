#include "cli/option_parser.h"

#include <CLI/CLI.hpp>
#include <algorithm>

namespace sprite2bmp {
namespace {

// Our own usage lines in place of the library's, which cannot show several forms.
class Formatter final : public CLI::Formatter {
 public:
  explicit Formatter(std::string usage) : usage_(std::move(usage)) {}
  std::string make_usage(const CLI::App*, std::string) const override { return usage_; }
  std::string make_positionals(const CLI::App*) const override { return {}; }
  // The value's name alone: the help text says in words what the option goes with.
  std::string make_option_opts(const CLI::Option* option) const override {
    return option->get_option_text().empty() ? "" : " " + option->get_option_text();
  }
  std::string make_footer(const CLI::App* app) const override { return app->get_footer(); }

 private:
  std::string usage_;
};

// Whether `part` is `whole` with some elements left out, in the same order.
bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
  auto next = whole.begin();
  for (const std::string& element : part) {
    next = std::find(next, whole.end(), element);
    if (next == whole.end()) return false;
    ++next;
  }
  return true;
}

}  // namespace

struct OptionParser::Impl {
  CLI::App app;
  const std::vector<std::string>* operands = nullptr;
  bool options_among_operands = false;
  CLI::Option* Find(const std::string& name) { return app.get_option(name); }
};

OptionParser::OptionParser(std::string program, std::string usage, std::string footer)
    : impl_(std::make_unique<Impl>()) {
  impl_->app.name(std::move(program));
  impl_->app.formatter(std::make_shared<Formatter>(std::move(usage)));
  impl_->app.get_formatter()->column_width(32);
  impl_->app.set_help_flag("-h,--help", "Print this help and exit");
  impl_->app.footer(std::move(footer));
  impl_->app.positionals_at_end();
}

OptionParser::~OptionParser() = default;

void OptionParser::Flag(const std::string& names, bool& target, const std::string& help) {
  impl_->app.add_flag(names, target, help);
}

void OptionParser::Text(const std::string& names, const std::string& value_name,
                        std::string& target, const std::string& help) {
  impl_->app.add_option(names, target, help)->option_text(value_name);
}

void OptionParser::Texts(const std::string& names, const std::string& value_name, int count,
                         std::vector<std::string>& target, const std::string& help) {
  impl_->app.add_option(names, target, help)
      ->option_text(value_name)
      ->expected(count)
      ->allow_extra_args(false);
}

void OptionParser::Number(const std::string& names, const std::string& value_name, unsigned& target,
                          unsigned lowest, unsigned highest, const std::string& help) {
  impl_->app.add_option(names, target, help)
      ->option_text(value_name)
      ->check(CLI::Range(lowest, highest));
}

void OptionParser::Needs(const std::string& name, const std::string& other) {
  impl_->Find(name)->needs(impl_->Find(other));
}

void OptionParser::Excludes(const std::string& name, const std::string& other) {
  impl_->Find(name)->excludes(impl_->Find(other));
}

void OptionParser::Operands(std::vector<std::string>& target) {
  // An empty group keeps the operands out of the help text's option list.
  impl_->app.add_option("operands", target)->group("");
  impl_->operands = &target;
}

void OptionParser::AllowOptionsAmongOperands() {
  impl_->app.positionals_at_end(false);
  impl_->options_among_operands = true;
}

OptionParser::Outcome OptionParser::Parse(const std::vector<std::string>& arguments,
                                          std::string& error) {
  // The library takes the arguments last first.
  std::vector<std::string> reversed(arguments.rbegin(), arguments.rend());
  try {
    impl_->app.parse(reversed);
  } catch (const CLI::CallForHelp&) {
    return Outcome::kHelp;
  } catch (const CLI::ParseError& failure) {
    error = failure.what();
    return Outcome::kError;
  }
  // The library reads what follows grouped short options in one argument as more of them, and
  // turns dashes there ("-q--") into an operand of its own: operands that are not whole
  // arguments, in order (and, where options come first, the arguments' tail) came from such an
  // argument.
  if (impl_->operands != nullptr) {
    const std::vector<std::string>& operands = *impl_->operands;
    std::size_t tail = 0;
    while (tail < operands.size() && tail < arguments.size() &&
           operands[operands.size() - 1 - tail] == arguments[arguments.size() - 1 - tail]) {
      ++tail;
    }
    const bool whole = impl_->options_among_operands ? IsSubsequence(operands, arguments)
                                                     : tail == operands.size();
    if (!whole) {
      const std::size_t culprit = tail < arguments.size() ? arguments.size() - 1 - tail : 0;
      error = "cannot read '" + (arguments.empty() ? "" : arguments[culprit]) + "' as options";
      return Outcome::kError;
    }
  }
  return Outcome::kParsed;
}

bool OptionParser::Given(const std::string& name) const { return impl_->app.count(name) > 0; }

std::string OptionParser::Help() const { return impl_->app.help(); }

}  // namespace sprite2bmp
