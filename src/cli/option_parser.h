// A command line of options and then operands. The option library stays inside
// option_parser.cc.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace sprite2bmp {

class OptionParser {
 public:
  /// `usage` opens the help text, `footer` closes it (both end in a line feed). -h and --help
  /// ask for the help text.
  OptionParser(std::string program, std::string usage, std::string footer);
  ~OptionParser();
  OptionParser(const OptionParser&) = delete;
  OptionParser& operator=(const OptionParser&) = delete;

  /// `names` such as "-o,--output"; `value_name` shows the value in the help text.
  void Flag(const std::string& names, bool& target, const std::string& help);
  void Text(const std::string& names, const std::string& value_name, std::string& target,
            const std::string& help);
  /// Exactly `count` values after the option.
  void Texts(const std::string& names, const std::string& value_name, int count,
             std::vector<std::string>& target, const std::string& help);
  void Number(const std::string& names, const std::string& value_name, unsigned& target,
              unsigned lowest, unsigned highest, const std::string& help);
  /// The option `name` (its long form) is only given together with `other`.
  void Needs(const std::string& name, const std::string& other);
  /// The options `name` and `other` are not given together.
  void Excludes(const std::string& name, const std::string& other);

  /// The operands: everything from the first argument that is no option, or after "--". Options
  /// come only before them, so an operand may begin with "-" once the first one is given.
  void Operands(std::vector<std::string>& target);
  /// Options may also come between and after the operands (up to "--"): then an operand never
  /// begins with "-" unless it follows "--".
  void AllowOptionsAmongOperands();

  enum class Outcome { kParsed, kHelp, kError };
  /// Parses `arguments` (without the program's name). kError leaves the reason in `error`.
  Outcome Parse(const std::vector<std::string>& arguments, std::string& error);

  /// After Parse(): whether the option `name` (its long form) was given.
  bool Given(const std::string& name) const;

  /// The help text: usage, the options with their help, the footer.
  std::string Help() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace sprite2bmp
