/*
 * Turns stored frames into rows of text. exportFrames settles the satellite, the coefficient sets,
 * the columns and the output path before it creates the output file, so a request refused on any
 * of those leaves no file behind. It then scans the chunks, and each record in range passes from
 * ChunkReader through RowWriter straight into the buffer of Output. For TLM and WOD the text of
 * every possible reading is prepared per column and rebuilt when the coefficient set changes, so a
 * cell costs a lookup and a copy; STATUS bytes are written as hex directly. A row must follow the
 * order room(), start(), one cell() per column, end(), done(), and close() must come last to write
 * what is still buffered.
 */
#include "archive/exporter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "archive/coefficient_sets.h"
#include "archive/store/records.h"
#include "archive/time_text.h"
#include "core/calib/coefficients.h"
#include "core/calib/table_text.h"
#include "core/files/fd_io.h"
#include "core/files/unfinished_files.h"
#include "core/process/exit_code.h"
#include "core/process/process_guard.h"
#include "tlm/channel_selection.h"
#include "tlm/telemetry_table.h"
#include "wod/wod_frames.h"
#include "wod/wod_table.h"

namespace archive {
namespace {

namespace exit_code = core::exit_code;

// 1 MiB. Output::room() can only serve requests below this size.
constexpr size_t kOutputBuffer = size_t{1} << 20;

// One output column. `channel` is the lookup key whose meaning depends on the kind; `title` is the
// header text and also what --channels items are matched against.
struct Column {
  int channel = 0;  // TLM channel, WOD ID, STATUS byte position from 0
  std::string title;
};

// The text of each raw reading of one column, in a slot of 16.
struct CellTexts {
  // Not terminated: `length` tells how much of a slot counts. The full 16 bytes matter because
  // RowWriter::cell copies them all for CSV and TSV.
  char text[core::kRawReadings][16];
  uint8_t length[core::kRawReadings];
};

// Strips spaces only, not tabs; a text of nothing but spaces gives an empty string.
std::string trimmed(std::string_view text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return std::string();
  const size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

// Changes ASCII letters only, so the result doesn't depend on the locale and bytes above 127 stay
// as they are.
std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Keeps empty items so that chooseColumns can refuse them: "5,,7" gives "5", "" and "7", and an
// empty list gives one empty item.
std::vector<std::string> splitList(const std::string& list) {
  std::vector<std::string> items;
  size_t start = 0;
  // The test is <= so that a trailing comma still yields its empty item: for "5," start becomes 2,
  // equal to the size, and one more pass adds "".
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    items.push_back(
        trimmed(std::string_view(list).substr(start, comma - start)));
    start = comma + 1;
  }
  return items;
}

// Takes bare digits of the base, with no sign or prefix. The limit of 4 characters keeps the value
// at 9999 or FFFF (65535) at most, so it can't overflow. "0C" in base 16 gives 0 * 16 + 12 = 12;
// in base 10 the C makes it nullopt.
std::optional<int> numberIn(const std::string& text, int base) {
  if (text.empty() || text.size() > 4) return std::nullopt;
  int value = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    value = value * base + digit;
  }
  return value;
}

// Without a table, or when the table has no line for the channel, the title is made from the
// number, as in "Channel 12".
std::string tlmTitle(const core::CoefficientTable* table, int channel) {
  if (table == nullptr || !table->hasLine(channel)) {
    return "Channel " + std::to_string(channel);
  }
  std::string text = tlm::allChannelsItemText(*table, channel);
  return tlm::justifyColumnTitle(&text, core::FieldDelimiter::kComma);
}

// A missing table is replaced by an empty one, so the title for an ID without coefficients still
// comes from wod::channelColumn.
std::string wodTitle(const core::CoefficientTable* table, int id) {
  static const core::CoefficientTable kNone;
  return wod::channelColumn(table != nullptr ? *table : kNone, id).short_title;
}

// Picks the columns the request names, else the default ones: the
// candidates with their titles, in order.
Outcome chooseColumns(const ExportRequest& request,
                      const std::vector<Column>& candidates, int base,
                      int first_number, std::vector<Column>* columns) {
  // Without --channels every candidate becomes a column, so the caller decides the default set by
  // what it offers.
  if (!request.channels_given) {
    *columns = candidates;
    return Outcome::Ok();
  }
  columns->clear();
  for (const std::string& item : splitList(request.channels)) {
    if (item.empty()) {
      return Outcome::Fail(exit_code::kUsage, "--channels " + request.channels +
                                                  ": an empty item");
    }
    // An item is tried as an exact title, then as a title in any case, then as a number, so a
    // title that looks like a number wins over the number. Titles are trimmed for the comparison
    // because items are too. The loops don't stop at a match: of several equal titles the last is
    // taken.
    const Column* found = nullptr;
    for (const Column& c : candidates) {
      if (trimmed(c.title) == item) found = &c;
    }
    if (found == nullptr) {
      for (const Column& c : candidates) {
        if (upper(trimmed(c.title)) == upper(item)) found = &c;
      }
    }
    if (found != nullptr) {
      columns->push_back(*found);
      continue;
    }
    // `first_number` turns the stored position into the number the user types: for STATUS "1"
    // matches channel 0, as 0 + 1 == 1. For WOD the base is 16, so "0C" matches ID 12.
    const std::optional<int> number = numberIn(item, base);
    if (number) {
      for (const Column& c : candidates) {
        if (c.channel + first_number == *number) found = &c;
      }
      if (found != nullptr) {
        columns->push_back(*found);
        continue;
      }
    }
    return Outcome::Fail(
        exit_code::kUsage,
        "--channels: no channel " + item + " (" +
            (request.kind == Kind::kTlm ? "TLM channels are numbered 0 to 70"
             : request.kind == Kind::kWod
                 ? "WOD IDs are hexadecimal, as in the "
                   "channel lists"
                 : "status bytes are numbered from 1") +
            ", or give a title)");
  }
  return Outcome::Ok();
}

// The output in one large buffer that goes out whole when nearly full.
class Output {
 public:
  // Call once, before anything is written. "-" selects standard output, which is neither created,
  // marked as unfinished nor closed here.
  Outcome open(const std::string& name) {
    name_ = name == "-" ? "standard output" : name;
    if (name == "-") {
      fd_ = STDOUT_FILENO;
    } else {
      // A new file, never one that is there: an export named twice must not
      // replace the first. Until it is whole, a signal removes it.
      core::process::addCleanupHook(core::removeUnfinishedFiles);
      // Held until the end of this block, so that a fatal signal can't fall between creating the
      // file and marking it, when the cleanup hook wouldn't yet know of it.
      core::FatalSignalsHeld held;
      fd_ = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd_ < 0) {
        return Outcome::Fail(errno, name + ": " + std::strerror(errno));
      }
      unfinished_.mark(AT_FDCWD, name, fd_);
      owned_ = true;
    }
    return Outcome::Ok();
  }
  // Where the next `n` bytes go (n below kOutputBuffer); hand their end
  // to done().
  char* room(size_t n, Outcome* outcome) {
    // After a failed flush `used_` is unchanged, so fewer than `n` bytes may be left behind the
    // returned pointer. A caller must look at `outcome` before it writes there, as the row loop
    // does.
    if (kOutputBuffer - used_ < n) *outcome = flush();
    return buffer_.get() + used_;
  }
  // Takes the end pointer rather than a count, since the RowWriter methods pass along the end of
  // what they wrote. Bytes placed in room() don't count as output until this call.
  void done(const char* end) {
    used_ = static_cast<size_t>(end - buffer_.get());
  }
  void append(std::string_view text, Outcome* outcome) {
    char* at = room(text.size(), outcome);
    std::memcpy(at, text.data(), text.size());
    done(at + text.size());
  }
  Outcome flush() {
    if (!core::writeAll(fd_, buffer_.get(), used_)) {
      // Kept before the message is built, as the string work could change errno.
      const int error = errno;
      return Outcome::Fail(error, name_ + ": " + std::strerror(error));
    }
    used_ = 0;
    return Outcome::Ok();
  }
  // The first error wins: a failure of ::close is reported only if the flush succeeded. It is
  // checked at all because some file systems report a failed write only on closing.
  Outcome close() {
    Outcome outcome = flush();
    if (owned_ && ::close(fd_) != 0 && outcome.ok()) {
      outcome = Outcome::Fail(errno, name_ + ": " + std::strerror(errno));
    }
    unfinished_.release();
    // Keeps the destructor from closing the descriptor a second time.
    owned_ = false;
    return outcome;
  }
  // Reached with `owned_` set when exportFrames returns early. The descriptor is closed and
  // buffered bytes are dropped; `unfinished_` is destroyed after this body.
  ~Output() {
    if (owned_) ::close(fd_);
  }

 private:
  int fd_ = -1;
  // True only for a file opened here, so that standard output is left open.
  bool owned_ = false;
  std::string name_;
  core::UnfinishedFile unfinished_;
  std::unique_ptr<char[]> buffer_{new char[kOutputBuffer]};
  size_t used_ = 0;
};

// Quotes only when needed, and the need depends on the delimiter: a comma in a title is quoted for
// CSV but not for TSV. a"b becomes "a""b".
void appendField(std::string* out, std::string_view field, char delimiter) {
  const bool quote = field.find_first_of(std::string{
                         delimiter, '"', '\n', '\r'}) != std::string_view::npos;
  if (!quote) {
    out->append(field);
    return;
  }
  out->push_back('"');
  for (char c : field) {
    if (c == '"') out->push_back('"');
    out->push_back(c);
  }
  out->push_back('"');
}

// Writes a quoted JSON string. Bytes from 0x80 become two UTF-8 bytes: 0xE9 gives 0xC0 | 3 = 0xC3
// and 0x80 | 0x29 = 0xA9.
void appendJsonString(std::string* out, std::string_view text) {
  out->push_back('"');
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out->push_back('\\');
      out->push_back(c);
    } else if (u < 0x20) {
      // The escape takes 6 characters and the terminator, 7 of the 8 bytes.
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", u);
      out->append(escape);
    } else if (u >= 0x80) {
      // Coefficient files are DOS text; a byte above 127 goes out as the
      // code point of the same number.
      out->push_back(static_cast<char>(0xC0 | u >> 6));
      out->push_back(static_cast<char>(0x80 | (u & 0x3F)));
    } else {
      out->push_back(c);
    }
  }
  out->push_back('"');
}

// Formats rows into memory the caller provides, without checking bounds: the caller must reserve
// rowBytes() first. Each method takes the write position and returns the new one.
class RowWriter {
 public:
  // `names` are the columns' names in JSON: their titles, made unique.
  RowWriter(ExportFormat format, const std::vector<Column>& columns,
            const std::vector<std::string>& names)
      : format_(format),
        delimiter_(format == ExportFormat::kTsv ? '\t' : ','),
        columns_(columns) {
    for (const std::string& name : names) {
      // The key is stored with its comma and colon, as in ,"TITLE": and ready to copy. The leading
      // comma is right for every cell, even when earlier ones are left out, because the time
      // always comes first in the object.
      std::string key = ",";
      appendJsonString(&key, name);
      key += ':';
      json_keys_.push_back(std::move(key));
    }
  }

  // JSON lines have no header, as each row carries its own keys.
  void header(std::string* out) const {
    if (format_ == ExportFormat::kJsonLines) return;
    out->append("Time (UTC)");
    for (const Column& column : columns_) {
      out->push_back(delimiter_);
      appendField(out, column.title, delimiter_);
    }
    out->push_back('\n');
  }

  // The most bytes a row takes (texts of 16 characters at most).
  size_t rowBytes() const {
    // 32 is the frame of a JSON row: 9 for {"time":" plus 20 for the time, 1 for its closing quote
    // and 2 for the brace and line end. A cell needs its key, 16 characters and 2 quotes, within
    // key size + 20. The keys are built for every format, so the sum also covers CSV and TSV,
    // where a cell writes a delimiter and 16 bytes.
    size_t bytes = 32;
    for (const std::string& key : json_keys_) bytes += key.size() + 20;
    return bytes;
  }

  // Starts a row at `at`: its time. Returns the end.
  char* start(char* at, int32_t time) {
    // Most rows share their day with the row before.
    const int64_t day = time >= 0 ? time / 86400 : (time - 86399) / 86400;
    // Only a change of day calls writeIsoTime; the clock time is worked out below for every row.
    if (day != day_) {
      writeIsoTime(time, date_);
      day_ = day;
    }
    if (format_ == ExportFormat::kJsonLines) {
      constexpr std::string_view kOpen = "{\"time\":\"";
      at = std::copy(kOpen.begin(), kOpen.end(), at);
    }
    char* text = at;
    // The 11 bytes are the date and the T, as in 1992-04-19T. What `date_` holds after them
    // belongs to the row that filled it and must not be reused.
    std::memcpy(text, date_, 11);
    // `day` is rounded down, also before 1970, so `rest` lies in 0 to 86399. For time -1 the day
    // is (-1 - 86399) / 86400 = -1 and the rest -1 + 86400 = 86399, which is 23:59:59.
    const int64_t rest = time - day * 86400;
    const unsigned h = static_cast<unsigned>(rest / 3600);
    const unsigned m = static_cast<unsigned>(rest / 60 % 60);
    const unsigned sec = static_cast<unsigned>(rest % 60);
    text[11] = static_cast<char>('0' + h / 10);
    text[12] = static_cast<char>('0' + h % 10);
    text[13] = ':';
    text[14] = static_cast<char>('0' + m / 10);
    text[15] = static_cast<char>('0' + m % 10);
    text[16] = ':';
    text[17] = static_cast<char>('0' + sec / 10);
    text[18] = static_cast<char>('0' + sec % 10);
    text[19] = 'Z';
    at += 20;
    if (format_ == ExportFormat::kJsonLines) *at++ = '"';
    return at;
  }
  // Column k's cell: its text (16 bytes may be copied), or absent (null).
  char* cell(char* at, size_t k, const char* text, size_t length,
             bool quoted) const {
    if (format_ == ExportFormat::kJsonLines) {
      // An absent cell leaves no trace in JSON, not even its key.
      if (text == nullptr) return at;
      const std::string& key = json_keys_[k];
      at = std::copy(key.begin(), key.end(), at);
      if (quoted) *at++ = '"';
      std::memcpy(at, text, length);
      at += length;
      if (quoted) *at++ = '"';
      return at;
    }
    *at++ = delimiter_;
    // The delimiter is already written, so an absent cell stays empty and later columns keep their
    // place.
    if (text == nullptr) return at;
    // Copies 16 bytes whatever the length; the next write starts at `at + length` and covers the
    // surplus. `text` must therefore have 16 readable bytes, even for a two-digit value.
    std::memcpy(at, text, 16);
    return at + length;
  }
  char* end(char* at) const {
    if (format_ == ExportFormat::kJsonLines) *at++ = '}';
    *at++ = '\n';
    return at;
  }

 private:
  ExportFormat format_;
  char delimiter_;
  // A reference: the vector must outlive the writer and stay unchanged.
  const std::vector<Column>& columns_;
  std::vector<std::string> json_keys_;
  // No time in a row gives this day, so the first row always fills `date_`.
  int64_t day_ = INT64_MIN;
  char date_[20] = {};
};

// Fills the slot of each reading x with x itself in decimal, or with its value to four decimals. A
// null `values` also gives the decimal reading.
void fillTexts(const core::ReadingValues* values, bool raw, CellTexts* texts) {
  for (int x = 0; x < core::kRawReadings; ++x) {
    const std::string text = raw || values == nullptr
                                 ? std::to_string(x)
                                 : core::fixedPoint4((*values)[x]);
    // A text longer than its slot is cut to 16 characters, which keeps the bound rowBytes() relies
    // on.
    const size_t n = std::min<size_t>(text.size(), sizeof texts->text[x]);
    std::memcpy(texts->text[x], text.data(), n);
    texts->length[x] = static_cast<uint8_t>(n);
  }
}

// The cell texts of every column under the coefficient set `set`.
void buildTexts(const ExportRequest& request,
                const std::vector<Column>& columns,
                const CoefficientTimeline& timeline, int set,
                std::vector<CellTexts>* texts) {
  texts->resize(columns.size());
  static const core::CoefficientTable kNone;
  // A negative set, or a timeline without sets, works with an empty table.
  const core::CoefficientTable& table =
      set >= 0 && !timeline.empty() ? timeline.table(set) : kNone;
  for (size_t k = 0; k < columns.size(); ++k) {
    // Raw texts don't depend on the coefficients, so no terms are read.
    if (request.raw) {
      fillTexts(nullptr, true, &(*texts)[k]);
      continue;
    }
    core::ChannelTerms terms;
    if (request.kind == Kind::kTlm) {
      // A channel without a line keeps the default terms, and its texts are computed from those.
      if (table.hasLine(columns[k].channel)) {
        terms = core::readChannelTerms(
            table.lines[static_cast<size_t>(columns[k].channel)]);
      }
    } else {
      terms = wod::channelColumn(table, columns[k].channel).terms;
    }
    const core::ReadingValues values = core::readingValues(terms);
    fillTexts(&values, false, &(*texts)[k]);
  }
}

}  // namespace

// Reads the archive and writes one export. Errors of the request, the store and the output come
// back as the Outcome. STATUS takes two passes over the range, one to find the widest frame and
// one to write the rows.
Outcome exportFrames(Store& store, const ExportRequest& request) {
  std::optional<int64_t> satellite;
  Outcome outcome = store.satelliteId(request.satellite, false, &satellite);
  if (!outcome.ok()) return outcome;
  if (!satellite) {
    return Outcome::Fail(
        exit_code::kNoInput,
        "no satellite " + request.satellite + " in " + store.name());
  }
  CoefficientTimeline timeline;
  outcome = timeline.load(store, *satellite);
  if (!outcome.ok()) return outcome;
  // STATUS bytes and raw readings need no coefficients; anything else would have no engineering
  // values to show.
  if (!request.raw && request.kind != Kind::kStatus && timeline.empty()) {
    return Outcome::Fail(exit_code::kNoInput,
                         "no coefficients for " + request.satellite +
                             " in the archive (satdb coefficients " +
                             request.satellite +
                             " FILE stores them; --raw exports raw readings)");
  }
  // Titles come from the set in force where the range begins.
  int title_set = timeline.setAt(request.from);
  // If no set is in force yet at the start, the first one serves, the same choice textsFor makes
  // for values. A negative `title_set` after this means there are no sets at all.
  if (title_set < 0 && !timeline.empty()) title_set = 0;
  const core::CoefficientTable* title_table =
      title_set >= 0 ? &timeline.table(title_set) : nullptr;

  std::vector<Column> candidates;
  std::map<int64_t, std::vector<int>> lists;  // WOD: list id -> IDs
  int base = 10;
  int first_number = 0;
  if (request.kind == Kind::kTlm) {
    // By default only channels the table has lines for become columns. With --channels all
    // kTlmChannelCount are offered, so that a channel beyond the table can still be picked by
    // number.
    const int channels = title_table != nullptr
                             ? static_cast<int>(std::min<size_t>(
                                   title_table->lineCount(), kTlmChannelCount))
                             : kTlmChannelCount;
    const int offered = request.channels_given ? kTlmChannelCount : channels;
    for (int c = 0; c < offered; ++c) {
      candidates.push_back(Column{c, tlmTitle(title_table, c)});
    }
  } else if (request.kind == Kind::kWod) {
    base = 16;
    std::vector<ChannelListRow> rows;
    outcome = store.channelLists(*satellite, &rows);
    if (!outcome.ok()) return outcome;
    std::vector<int> seen;
    for (const ChannelListRow& row : rows) {
      lists[row.id] = row.ids;
      for (int id : row.ids) {
        // An ID that several lists share gets one column, placed where it was first met: lists 05
        // 0C and 0C 1F give 05, 0C, 1F.
        if (std::find(seen.begin(), seen.end(), id) == seen.end()) {
          seen.push_back(id);
        }
      }
    }
    for (int id : seen)
      candidates.push_back(Column{id, wodTitle(title_table, id)});
  } else {
    first_number = 1;
    // The widest frame in the range sets the columns.
    size_t widest = 0;
    outcome = store.scanChunks(
        *satellite, Kind::kStatus, request.from, request.to,
        [&](const ChunkRow& chunk) {
          ChunkReader reader(chunk.data);
          Record record;
          while (reader.next(&record)) {
            // The scan hands over chunks, so each record's own time decides whether it counts. The
            // writing pass applies the same test.
            if (record.time < request.from || record.time >= request.to) {
              continue;
            }
            // The first 4 bytes of a record get no column; "Byte 1" is the fifth. The row loop
            // adds the same 4, and the two must agree.
            if (record.bytes.size() > 4) {
              widest = std::max(widest, record.bytes.size() - 4);
            }
          }
          return true;
        });
    if (!outcome.ok()) return outcome;
    for (size_t b = 0; b < widest; ++b) {
      candidates.push_back(
          Column{static_cast<int>(b), "Byte " + std::to_string(b + 1)});
    }
    if (request.channels_given) {
      // Positions past the widest frame in range still name a column.
      for (size_t b = widest; b < 256; ++b) {
        candidates.push_back(
            Column{static_cast<int>(b), "Byte " + std::to_string(b + 1)});
      }
    }
  }
  std::vector<Column> columns;
  outcome = chooseColumns(request, candidates, base, first_number, &columns);
  if (!outcome.ok()) return outcome;

  if (request.output != "-") {
    // The archive is never the output.
    struct stat out_info;
    struct stat db_info;
    // Device and inode are compared rather than names, so a link or another path to the archive is
    // recognised too. If the output doesn't exist yet, stat fails and the check passes.
    if (::stat(request.output.c_str(), &out_info) == 0 &&
        ::stat(store.name().c_str(), &db_info) == 0 &&
        out_info.st_dev == db_info.st_dev &&
        out_info.st_ino == db_info.st_ino) {
      return Outcome::Fail(exit_code::kUsage,
                           "-o " + request.output + " is the archive itself");
    }
  }
  // From here on a file may exist, so checks that can refuse the request belong above.
  Output output;
  outcome = output.open(request.output);
  if (!outcome.ok()) return outcome;
  // A title two columns share (UNKNOWN, a channel picked twice) names each
  // with its channel in JSON, where a key must be unique.
  std::vector<std::string> names;
  for (const Column& column : columns) {
    size_t same = 0;
    // The column counts itself, so 1 means the title is unique.
    for (const Column& other : columns) same += other.title == column.title;
    if (same == 1) {
      names.push_back(column.title);
    } else if (request.kind == Kind::kWod) {
      names.push_back(column.title + " (" +
                      wod::channelIdText(static_cast<int16_t>(column.channel)) +
                      ")");
    } else {
      names.push_back(column.title + " (" +
                      std::to_string(column.channel + first_number) + ")");
    }
  }
  // The same channel twice: its place tells them apart.
  for (size_t k = 0; k < names.size(); ++k) {
    // The number is the place in the row, not a running count: for A, B, A the third becomes "A
    // #3" and then the first "A #1". names[k] is changed last because the inner loop compares with
    // it.
    if (std::count(names.begin(), names.end(), names[k]) > 1) {
      for (size_t other = names.size(); other-- > k + 1;) {
        if (names[other] == names[k]) {
          names[other] += " #" + std::to_string(other + 1);
        }
      }
      names[k] += " #" + std::to_string(k + 1);
    }
  }
  RowWriter rows(request.format, columns, names);
  {
    std::string head;
    rows.header(&head);
    // The buffer is still empty, so a header that fits is only copied; a write error shows up in a
    // later flush.
    Outcome ignored;
    output.append(head, &ignored);
  }
  const size_t row_bytes = rows.rowBytes();

  std::vector<CellTexts> texts;
  // Differs from -1, which stands for a timeline without sets, so the first record always builds
  // the texts.
  int set = -2;  // none built yet
  int64_t set_end = INT64_MIN;
  int64_t set_begin = INT64_MAX;
  // Makes `texts` fit the set in force at `time`. [set_begin, set_end) is the span the present
  // texts hold for, so most calls end at the comparison.
  auto textsFor = [&](int32_t time) {
    if (request.kind == Kind::kStatus) return;
    if (set != -2 && time >= set_begin && time < set_end) return;
    int at = timeline.setAt(time);
    if (at < 0 && !timeline.empty()) at = 0;
    // The first set also covers all times before it, hence no lower bound; a later one begins
    // where the set before it ends. With no sets the span is unlimited and one build serves the
    // whole export.
    set_begin = at <= 0 ? INT64_MIN : timeline.endOf(at - 1);
    set_end = timeline.empty() ? INT64_MAX : timeline.endOf(at);
    if (at != set || texts.empty())
      buildTexts(request, columns, timeline, at, &texts);
    set = at;
  };
  static constexpr char kHex[] = "0123456789ABCDEF";
  // WOD: the sample position of each column in each list.
  std::map<int64_t, std::vector<int>> positions;
  // Worked out once per list, so that the row loop needs no search per cell. With list 05 0C 1F
  // and columns 0C and 07 the positions are 1 and -1, where -1 means the list lacks the channel.
  for (const auto& [id, ids] : lists) {
    std::vector<int>& at = positions[id];
    for (const Column& column : columns) {
      const auto found = std::find(ids.begin(), ids.end(), column.channel);
      at.push_back(found == ids.end() ? -1
                                      : static_cast<int>(found - ids.begin()));
    }
  }
  // Hex digits such as 0C are no JSON number and need quotes; decimal readings and values go out
  // bare.
  const bool quoted_cells = request.kind == Kind::kStatus &&
                            request.format == ExportFormat::kJsonLines;
  TlmValues values;
  // The callback can only return false to stop the scan, so the reason for a failed write is kept
  // here.
  Outcome write_outcome;
  outcome = store.scanChunks(
      *satellite, request.kind, request.from, request.to,
      [&](const ChunkRow& chunk) {
        ChunkReader reader(chunk.data);
        Record record;
        // Remembers the list of the record before, so that the map is searched only when the list
        // changes.
        int64_t last_list = -1;
        const std::vector<int>* list_positions = nullptr;
        while (reader.next(&record)) {
          if (record.time < request.from || record.time >= request.to) continue;
          textsFor(record.time);
          // Space for the largest possible row is reserved at once, so a flush falls between rows
          // and the cells need no checks of their own.
          char* at = output.room(row_bytes, &write_outcome);
          if (!write_outcome.ok()) return false;
          at = rows.start(at, record.time);
          if (request.kind == Kind::kTlm) {
            tlmValuesOf(record.bytes, &values);
            for (size_t k = 0; k < columns.size(); ++k) {
              const int c = columns[k].channel;
              // A channel the frame doesn't carry gives an absent cell, not a zero.
              if (c >= kTlmChannelCount || !values.carried[c]) {
                at = rows.cell(at, k, nullptr, 0, false);
                continue;
              }
              const CellTexts& t = texts[k];
              const uint8_t x = values.raw[c];
              at = rows.cell(at, k, t.text[x], t.length[x], false);
            }
          } else if (request.kind == Kind::kWod) {
            if (record.list != last_list) {
              last_list = record.list;
              const auto found = positions.find(record.list);
              list_positions =
                  found == positions.end() ? nullptr : &found->second;
            }
            for (size_t k = 0; k < columns.size(); ++k) {
              const int position =
                  list_positions == nullptr ? -1 : (*list_positions)[k];
              // A record may be shorter than its list; channels past its end are absent.
              if (position < 0 ||
                  static_cast<size_t>(position) >= record.bytes.size()) {
                at = rows.cell(at, k, nullptr, 0, false);
                continue;
              }
              const CellTexts& t = texts[k];
              const auto x = static_cast<uint8_t>(record.bytes[position]);
              at = rows.cell(at, k, t.text[x], t.length[x], false);
            }
          } else {
            for (size_t k = 0; k < columns.size(); ++k) {
              const size_t b = 4 + static_cast<size_t>(columns[k].channel);
              if (b >= record.bytes.size()) {
                at = rows.cell(at, k, nullptr, 0, false);
                continue;
              }
              const auto x = static_cast<uint8_t>(record.bytes[b]);
              // Declared with 16 bytes, the rest zero, because cell() copies 16. Byte 0xA7 gives A
              // and 7, and only those 2 count.
              const char hex[16] = {kHex[x >> 4], kHex[x & 15]};
              at = rows.cell(at, k, hex, 2, quoted_cells);
            }
          }
          // Only now does the row count as output.
          output.done(rows.end(at));
        }
        return true;
      });
  if (!outcome.ok()) return outcome;
  if (!write_outcome.ok()) return write_outcome;
  // Writes the last part of the buffer, and its result is the result of the export.
  return output.close();
}

}  // namespace archive
