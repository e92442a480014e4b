// Reading a regular file whole, no further than the size it had when it
// was opened (a file that grows meanwhile is read as it was), without ever
// waiting on a FIFO or device named in its place.
#ifndef ARCHIVE_REGULAR_FILE_H_
#define ARCHIVE_REGULAR_FILE_H_

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "archive/store/outcome.h"

namespace archive {

// Hands the file's bytes to `piece` in blocks. A file larger than
// `largest` is refused (kDataError, `too_large` the reason), anything but
// a regular file too (kNoInput); errors as errno, each line naming `path`.
Outcome readRegularFile(const std::string& path, uint64_t largest,
                        const char* too_large,
                        const std::function<void(const char*, size_t)>& piece);

}  // namespace archive

#endif  // ARCHIVE_REGULAR_FILE_H_
