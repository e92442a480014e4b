/*
 * Answers a help or version request in place of the program's own work. answerInfoRequest looks at
 * the first argument alone, has helpText or versionText build the answer as one string and hands
 * it to writeAnswer, whose result becomes the exit code. An empty optional tells the caller to go
 * on.
 */
#include "core/process/program_info.h"

#include <cerrno>
#include <cstdio>
#include <string_view>

#include "core/process/exit_code.h"

namespace core {
namespace {

constexpr size_t kHelpWidth = 76;

// `text` in lines of at most kHelpWidth, the first after `lead`, the others
// indented as far.
std::string wrapped(std::string_view lead, std::string_view text) {
  const std::string indent(lead.size(), ' ');
  std::string out(lead);
  size_t line_length = lead.size();
  bool line_empty = true;
  while (!text.empty()) {
    size_t end = text.find(' ');
    std::string_view word = text.substr(0, end);
    text = end == std::string_view::npos ? "" : text.substr(end + 1);
    // The 1 is the blank before the word: after 70 characters a word of 5 still fits (76), one of
    // 6 starts a new line. A word wider than the line is not split and runs over.
    if (!line_empty && line_length + 1 + word.size() > kHelpWidth) {
      out += "\n" + indent;
      line_length = indent.size();
      line_empty = true;
    }
    if (!line_empty) {
      out += ' ';
      ++line_length;
    }
    out += word;
    line_length += word.size();
    line_empty = false;
  }
  return out + "\n";
}

}  // namespace

const char* suiteVersion() { return TELEMETRY_VERSION; }

std::string helpText(const ProgramInfo& info) {
  const std::string name = info.name;
  std::string text = "Usage: " + name;
  // An absent text must be "" and not null, since its first character is read.
  if (info.arguments[0] != '\0') text += std::string(" ") + info.arguments;
  text += "\n\n" + wrapped("", info.about) + "\n";
  if (info.argument_help[0] != '\0') {
    text += std::string(info.argument_help) + "\n";
  }
  text += wrapped("Reads:   ", info.reads);
  text += wrapped("Writes:  ", info.writes) + "\n";
  text += wrapped(
      "Exit codes: ",
      std::string("0 after a run and after the program's own stops; the "
                  "system's error number after a failed file operation, "
                  "which is shown in one line") +
          (info.prompts
               ? "; 1 when standard input ends at a prompt or in a menu."
               : "."));
  text += "\n" + wrapped("", name + " --version shows the version.");
  return text + "See man " + name + "\n";
}

std::string versionText(std::string_view name) {
  return std::string(name) + " (Microsat telemetry tools) " + suiteVersion() +
         "\n";
}

int writeAnswer(std::string_view answer) {
  // Cleared so that an error number left by an earlier call is not reported as this write's.
  errno = 0;
  const bool whole =
      std::fwrite(answer.data(), 1, answer.size(), stdout) == answer.size();
  // The flush is tested first so that it runs even after a short fwrite; buffered text may fail
  // only here.
  if (std::fflush(stdout) == 0 && whole) return exit_code::kOk;
  // Saved before the calls below can change errno.
  const int error_number = errno;
  const std::string line =
      exit_code::ioErrorLine(error_number, "standard output") + "\n";
  std::fputs(line.c_str(), stderr);
  return exit_code::fileError(error_number);
}

std::optional<int> answerInfoRequest(const ProgramInfo& info, int argc,
                                     char** argv) {
  if (argc < 2) return std::nullopt;
  const std::string_view first = argv[1];
  std::string answer;
  if (first == "--help" || first == "-h" || first == "/?") {
    answer = helpText(info);
  } else if (first == "--version") {
    answer = versionText(info.name);
  } else {
    return std::nullopt;
  }
  return writeAnswer(answer);
}

}  // namespace core
