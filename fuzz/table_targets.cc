// The fuzz target of TABPLOT: a whole run on a table, the picture read back
// as strict XML that may hold only what a picture of TABPLOT holds.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/memory_file.h"
#include "fuzz/targets.h"
#include "plot/tabplot.h"

namespace fuzz {
namespace {

std::string wholeFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  check(file != nullptr, "open the picture");
  std::string bytes;
  char block[65536];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.append(block, n);
  }
  std::fclose(file);
  return bytes;
}

// Why `svg` is not a picture as TABPLOT writes it, or empty: well-formed
// XML (one root, tags nested, quoted attributes, no declarations,
// processing instructions past the first line, comments or CDATA; only
// the five predefined entities), UTF-8 without control characters, and
// only the elements and attributes of a picture, so nothing active.
std::string svgFault(std::string_view svg) {
  static const std::set<std::string_view> kElements = {
      "svg", "title", "rect", "text", "tspan", "path", "g"};
  static const std::set<std::string_view> kAttributes = {"xmlns",
                                                         "width",
                                                         "height",
                                                         "viewBox",
                                                         "font-family",
                                                         "font-size",
                                                         "font-weight",
                                                         "fill",
                                                         "stroke",
                                                         "stroke-width",
                                                         "stroke-linejoin",
                                                         "stroke-linecap",
                                                         "d",
                                                         "x",
                                                         "y",
                                                         "dx",
                                                         "text-anchor",
                                                         "class"};
  // The declaration must stand there byte for byte. The tag scan starts behind it, so any later
  // one is refused.
  constexpr std::string_view kProlog =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  if (svg.substr(0, kProlog.size()) != kProlog) return "no XML declaration";
  // UTF-8 and the characters XML allows.
  for (size_t i = 0; i < svg.size();) {
    const unsigned char c = static_cast<unsigned char>(svg[i]);
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') {
        return "a control character";
      }
      ++i;
      continue;
    }
    // The first byte tells the length; 0 stands for a byte that cannot start a sequence, such as
    // 0x80 or 0xC0. The size test on the next line keeps svg[i + k] inside the text.
    size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
    if (length == 0 || i + length > svg.size()) return "not UTF-8";
    // Keeps the payload bits of the first byte, and each following byte adds six: E2 82 AC gives
    // 2, 0x82 and then 0x20AC.
    uint32_t code = c & (0x7F >> length);
    for (size_t k = 1; k < length; ++k) {
      const unsigned char follow = static_cast<unsigned char>(svg[i + k]);
      if ((follow & 0xC0) != 0x80) return "not UTF-8";
      code = code << 6 | (follow & 0x3F);
    }
    // Least code for each length, so a longer form than needed fails: E0 9F BF gives 0x7FF, below
    // 0x800. Surrogates, 0xFFFE and 0xFFFF are refused because XML excludes them.
    const uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (code < least[length] || code > 0x10FFFF ||
        (code >= 0xD800 && code <= 0xDFFF) || code == 0xFFFE ||
        code == 0xFFFF) {
      return "not UTF-8 that XML takes";
    }
    i += length;
  }
  auto isNameChar = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' ||
           c == '.';
  };
  // Character data and attribute values: "&" only for a predefined entity.
  auto textFault = [](std::string_view text) -> std::string {
    for (size_t at = text.find('&'); at != std::string_view::npos;
         at = text.find('&', at + 1)) {
      bool known = false;
      for (std::string_view entity :
           {"&amp;", "&lt;", "&gt;", "&quot;", "&apos;"}) {
        // substr stops at the end of the text, so an entity cut short there compares unequal
        // instead of reading on. A bare ampersand and a numeric reference fail as well.
        known = known || text.substr(at, entity.size()) == entity;
      }
      if (!known) return "an entity reference other than the predefined";
    }
    return "";
  };
  // Names of the elements not yet closed, innermost last, as views into svg. root_seen stays true
  // after the root closes, which is how a second root is refused.
  std::vector<std::string_view> open;
  bool root_seen = false;
  size_t i = kProlog.size();
  while (i < svg.size()) {
    if (svg[i] != '<') {
      const size_t next = std::min(svg.find('<', i), svg.size());
      const std::string_view text = svg.substr(i, next - i);
      // With no element open only blanks may stand here, such as a line feed after the root's end
      // tag.
      if (open.empty() &&
          text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        return "text outside the root element";
      }
      if (std::string why = textFault(text); !why.empty()) return why;
      i = next;
      continue;
    }
    ++i;
    if (i < svg.size() && (svg[i] == '!' || svg[i] == '?')) {
      return "a declaration, comment, CDATA section or processing "
             "instruction";
    }
    const bool closing = i < svg.size() && svg[i] == '/';
    if (closing) ++i;
    const size_t name_start = i;
    while (i < svg.size() && isNameChar(svg[i])) ++i;
    const std::string_view name = svg.substr(name_start, i - name_start);
    if (name.empty()) return "a tag without a name";
    if (closing) {
      // An end tag must name the innermost open element, so closing g while text is open fails.
      if (open.empty() || open.back() != name) return "tags not nested";
      open.pop_back();
      if (i >= svg.size() || svg[i] != '>') return "an unclosed end tag";
      ++i;
      continue;
    }
    if (!kElements.contains(name)) {
      return "an element of active or unknown content: <" + std::string(name) +
             ">";
    }
    if (open.empty()) {
      if (root_seen || name != "svg") return "not one svg root element";
      root_seen = true;
    }
    std::set<std::string_view> seen;
    for (;;) {
      // Remembers where the blanks began: if none was skipped and the tag does not end here, two
      // attributes touch, as in x="1"y="2".
      const size_t blanks = i;
      while (i < svg.size() && (svg[i] == ' ' || svg[i] == '\n')) ++i;
      if (i >= svg.size()) return "an unclosed tag";
      if (svg[i] == '>' || svg.substr(i, 2) == "/>") break;
      if (i == blanks) return "attributes without a blank between";
      const size_t attribute_start = i;
      while (i < svg.size() && isNameChar(svg[i])) ++i;
      const std::string_view attribute =
          svg.substr(attribute_start, i - attribute_start);
      // This test and the next only give a clearer reason; the set below holds neither kind of
      // name and would refuse them anyway.
      if (attribute.size() > 2 &&
          (attribute[0] == 'o' || attribute[0] == 'O') &&
          (attribute[1] == 'n' || attribute[1] == 'N')) {
        return "an event attribute: " + std::string(attribute);
      }
      if (attribute.find("href") != std::string_view::npos) {
        return "a link: " + std::string(attribute);
      }
      // An empty name, as from a stray quote, is refused here too, since it is not in the set.
      if (!kAttributes.contains(attribute)) {
        return "an unknown attribute: " + std::string(attribute);
      }
      if (!seen.insert(attribute).second) return "an attribute twice";
      if (svg.substr(i, 2) != "=\"") return "an attribute without a value";
      i += 2;
      const size_t value_end = svg.find('"', i);
      if (value_end == std::string_view::npos) return "an unclosed value";
      const std::string_view value = svg.substr(i, value_end - i);
      if (value.find('<') != std::string_view::npos) return "< in a value";
      if (std::string why = textFault(value); !why.empty()) return why;
      if (value.find("url(") != std::string_view::npos ||
          value.find("script:") != std::string_view::npos) {
        return "a reference in a value";
      }
      if (attribute == "xmlns" && value != "http://www.w3.org/2000/svg") {
        return "another namespace";
      }
      i = value_end + 1;
    }
    // The attribute loop is left only at the end of the tag. A self-closed element is not pushed,
    // since no end tag will follow.
    if (svg[i] == '/') {
      i += 2;
    } else {
      ++i;
      open.push_back(name);
    }
  }
  // Needed for a declaration with nothing but blanks behind it, where the loop finds no tag to
  // refuse.
  if (!root_seen) return "no root element";
  if (!open.empty()) return "an element left open";
  return "";
}

}  // namespace

// One run of TABPLOT: the first byte picks the options and the rest is the table. A refused table
// must give a message without line feeds, one of three exit codes and no picture; an accepted one
// must leave a picture that svgFault passes.
int drawTable(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static MemoryFile table("table");
  // The picture goes to a directory of its own, emptied after each run.
  static const std::string out_dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") +
        "/tabplot_fuzz.XXXXXX";
    // mkdtemp writes the final name over the X's, so it needs the writable buffer of pattern,
    // which is then returned as the directory. Being static, out_dir is made once per process.
    check(mkdtemp(pattern.data()) != nullptr, "mkdtemp");
    return pattern;
  }();
  const std::string picture = out_dir + "/OUT.svg";
  const uint8_t selector = data[0];
  table.fill("", data + 1, size - 1);

  std::vector<std::string> args;
  static const char* const kWidths[] = {"", "320", "700", "2400"};
  static const char* const kHeights[] = {"", "240", "700", "3000"};
  static const char* const kChannels[] = {"", "1", "2-3,1", "unknown,1"};
  // Two bits each for width, height and channels, lowest first; an empty choice leaves the option
  // out. 0x2D gives width 320, height 3000 and channels 2-3,1.
  const char* width = kWidths[selector & 3];
  const char* height = kHeights[(selector >> 2) & 3];
  const char* channels = kChannels[(selector >> 4) & 3];
  if (*width != '\0') args.insert(args.end(), {"--width", width});
  if (*height != '\0') args.insert(args.end(), {"--height", height});
  if (*channels != '\0') args.insert(args.end(), {"--channels", channels});
  args.insert(args.end(), {table.path(), picture});
  const plot::CommandLine line = plot::parseCommandLine(args);
  check(line.action == plot::Action::kRun, "the command line is taken");

  char* said = nullptr;
  size_t said_size = 0;
  std::FILE* diagnostics = open_memstream(&said, &said_size);
  check(diagnostics != nullptr, "open_memstream");
  const plot::Outcome outcome = plot::runTabplot(line.options, diagnostics);
  // said and said_size are settled only once the stream is flushed or closed, so this comes before
  // lines is built. The buffer belongs to the caller, who frees it.
  check(std::fclose(diagnostics) == 0, "diagnostics");
  const std::string lines(said, said_size);
  std::free(said);
  // Every line names the table.
  for (size_t at = 0; at < lines.size(); at = lines.find('\n', at) + 1) {
    // The colon is part of the comparison, so a longer path with the same start does not pass.
    check(lines.compare(at, table.path().size() + 1, table.path() + ":") == 0,
          "diagnostics name the table");
  }
  struct stat st;
  if (!outcome.ok()) {
    check(outcome.message().find('\n') == std::string::npos,
          "a refusal is one line");
    const int code = outcome.exitCode();
    check(code == plot::kExitUsage || code == plot::kExitNotTable ||
              code == plot::kExitNoInput,
          "a refusal's exit code");
    // ENOENT is asked for since another stat error would not show that the file is absent. A
    // picture left by an earlier run would fail here too, which is why an accepted run unlinks its
    // own.
    check(stat(picture.c_str(), &st) != 0 && errno == ENOENT,
          "a refusal leaves no picture");
    return 0;
  }
  const std::string svg = wholeFile(picture);
  check(unlink(picture.c_str()) == 0, "the picture removed");
  const std::string fault = svgFault(svg);
  // check prints only its fixed text and aborts, so the fault itself is printed first.
  if (!fault.empty()) std::fprintf(stderr, "picture: %s\n", fault.c_str());
  check(fault.empty(), "the picture is well-formed and holds nothing active");
  return 0;
}

}  // namespace fuzz
