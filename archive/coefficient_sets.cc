/*
 * Reads coefficient files into the archive and looks up which set applies at a given time. Both
 * ways in, storing on request and adopting a file found by chance, go through putSet and differ in
 * whether a set already there is replaced. CoefficientTimeline loads a satellite's sets once and
 * then answers from memory, relying on the store to return them by ascending start time.
 */
#include "archive/coefficient_sets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "archive/regular_file.h"
#include "archive/time_text.h"
#include "core/process/exit_code.h"

namespace archive {
namespace {

// Coefficient files are a few kilobytes; anything this large is not one.
constexpr uint64_t kLargestCoefficientFile = uint64_t{1} << 20;

Outcome readCoefficientBytes(const std::string& path, std::string* text) {
  text->clear();
  Outcome outcome = readRegularFile(
      path, kLargestCoefficientFile, "too large for a coefficient file",
      [&](const char* bytes, size_t size) { text->append(bytes, size); });
  if (!outcome.ok()) return outcome;
  // Parsed only to refuse a file without a single coefficient line; the text handed on stays the
  // file's own bytes.
  if (core::parseCoefficientText(*text).lineCount() == 0) {
    return Outcome::Fail(core::exit_code::kDataError,
                         path + ": no coefficient line in it");
  }
  return Outcome::Ok();
}

std::string fromText(int64_t valid_from) {
  return valid_from == kFromTheBeginning ? "from the beginning"
                                         : "from " + isoTime(valid_from);
}

// Reads the file and, in one transaction, puts it in as the satellite's
// set from `valid_from` (over one there, if `replace`); *before is the set
// that was there.
Outcome putSet(Store& store, const std::string& satellite,
               const std::string& path, int64_t valid_from, bool replace,
               std::string* text, std::optional<std::string>* before) {
  // The file is read before the transaction begins, so an unusable file never opens one.
  Outcome outcome = readCoefficientBytes(path, text);
  if (!outcome.ok()) return outcome;
  outcome = store.begin();
  if (!outcome.ok()) return outcome;
  std::optional<int64_t> id;
  outcome = store.satelliteId(satellite, true, &id);
  // The old set must be fetched before the put, or the caller could not tell a replacement from a
  // first set.
  if (outcome.ok()) outcome = store.findCoefficients(*id, valid_from, before);
  // With `replace` false and a set already there nothing is put, but the transaction is still
  // committed.
  if (outcome.ok() && (replace || !*before)) {
    outcome = store.putCoefficients(*id, valid_from, *text);
  }
  if (!outcome.ok()) {
    store.rollback();
    return outcome;
  }
  return store.commit();
}

}  // namespace

Outcome storeCoefficientFile(Store& store, const std::string& satellite,
                             const std::string& path, int64_t valid_from) {
  std::string text;
  std::optional<std::string> before;
  Outcome outcome =
      putSet(store, satellite, path, valid_from, true, &text, &before);
  if (!outcome.ok()) return outcome;
  std::fprintf(stderr, "satdb: %s coefficients %s %s\n", satellite.c_str(),
               fromText(valid_from).c_str(),
               !before           ? "stored"
               : *before == text ? "stored (the same as before)"
                                 : "replaced");
  return Outcome::Ok();
}

Outcome adoptCoefficientFile(Store& store, const std::string& satellite,
                             const std::string& path, std::string* note) {
  note->clear();
  std::string text;
  std::optional<std::string> before;
  Outcome outcome =
      putSet(store, satellite, path, kFromTheBeginning, false, &text, &before);
  if (!outcome.ok()) return outcome;
  // Three results: no set before gives a note that the file was taken in, a different set gives a
  // note that the old one stays, and an identical one leaves the note empty.
  if (!before) {
    *note = path + ": taken in as the " + satellite + " coefficients";
  } else if (*before != text) {
    *note = path + ": differs from the " + satellite +
            " coefficients in the archive, which stay (satdb coefficients "
            "replaces them)";
  }
  return Outcome::Ok();
}

Outcome CoefficientTimeline::load(Store& store, int64_t satellite) {
  std::vector<CoefficientSetRow> rows;
  Outcome outcome = store.coefficientSets(satellite, &rows);
  if (!outcome.ok()) return outcome;
  // Cleared only after the store has answered, so a failed load leaves the earlier sets in place.
  sets_.clear();
  for (const CoefficientSetRow& row : rows) {
    sets_.push_back(Set{row.valid_from, core::parseCoefficientText(row.text)});
  }
  return Outcome::Ok();
}

// The last set that has begun wins. With sets from 100 and 500, time 50 gives -1, 100 and 499 give
// 0, and 500 gives 1.
int CoefficientTimeline::setAt(int64_t time) const {
  int found = -1;
  for (size_t i = 0; i < sets_.size(); ++i) {
    if (sets_[i].valid_from <= time) found = static_cast<int>(i);
  }
  return found;
}

// The end is exclusive, as the next set already holds at that time. For -1, the answer of setAt
// before the first set, this gives the time the first set begins, or INT64_MAX when there are no
// sets.
int64_t CoefficientTimeline::endOf(int index) const {
  const size_t next = static_cast<size_t>(index) + 1;
  return next < sets_.size() ? sets_[next].valid_from : INT64_MAX;
}

}  // namespace archive
