#include "archive/coefficient_sets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "archive/time_text.h"
#include "core/process/exit_code.h"

namespace archive {
namespace {

// Coefficient files are a few kilobytes; anything this large is not one.
constexpr off_t kLargestCoefficientFile = 1 << 20;

Outcome readCoefficientBytes(const std::string& path, std::string* text) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return Outcome::Fail(errno, path + ": " + std::strerror(errno));
  }
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return Outcome::Fail(core::exit_code::kNoInput,
                         path + ": not a regular file");
  }
  if (info.st_size > kLargestCoefficientFile) {
    ::close(fd);
    return Outcome::Fail(core::exit_code::kDataError,
                         path + ": too large for a coefficient file");
  }
  text->assign(static_cast<size_t>(info.st_size), '\0');
  size_t done = 0;
  while (done < text->size()) {
    const ssize_t got = ::read(fd, text->data() + done, text->size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      const int error = errno;
      ::close(fd);
      return Outcome::Fail(error, path + ": " + std::strerror(error));
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  text->resize(done);
  ::close(fd);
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

}  // namespace

Outcome storeCoefficientFile(Store& store, const std::string& satellite,
                             const std::string& path, int64_t valid_from) {
  std::string text;
  Outcome outcome = readCoefficientBytes(path, &text);
  if (!outcome.ok()) return outcome;
  outcome = store.begin();
  if (!outcome.ok()) return outcome;
  std::optional<int64_t> id;
  outcome = store.satelliteId(satellite, true, &id);
  std::optional<std::string> before;
  if (outcome.ok()) outcome = store.findCoefficients(*id, valid_from, &before);
  if (outcome.ok()) outcome = store.putCoefficients(*id, valid_from, text);
  if (!outcome.ok()) {
    store.rollback();
    return outcome;
  }
  outcome = store.commit();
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
  Outcome outcome = readCoefficientBytes(path, &text);
  if (!outcome.ok()) return outcome;
  outcome = store.begin();
  if (!outcome.ok()) return outcome;
  std::optional<int64_t> id;
  outcome = store.satelliteId(satellite, true, &id);
  std::optional<std::string> before;
  if (outcome.ok()) {
    outcome = store.findCoefficients(*id, kFromTheBeginning, &before);
  }
  if (outcome.ok() && !before) {
    outcome = store.putCoefficients(*id, kFromTheBeginning, text);
  }
  if (!outcome.ok()) {
    store.rollback();
    return outcome;
  }
  outcome = store.commit();
  if (!outcome.ok()) return outcome;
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
  sets_.clear();
  for (const CoefficientSetRow& row : rows) {
    sets_.push_back(Set{row.valid_from, core::parseCoefficientText(row.text)});
  }
  return Outcome::Ok();
}

int CoefficientTimeline::setAt(int64_t time) const {
  int found = -1;
  for (size_t i = 0; i < sets_.size(); ++i) {
    if (sets_[i].valid_from <= time) found = static_cast<int>(i);
  }
  return found;
}

int64_t CoefficientTimeline::endOf(int index) const {
  const size_t next = static_cast<size_t>(index) + 1;
  return next < sets_.size() ? sets_[next].valid_from : INT64_MAX;
}

}  // namespace archive
