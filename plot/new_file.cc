#include "plot/new_file.h"

#include "core/files/text_file.h"
#include "core/files/unfinished_files.h"
#include "core/process/process_guard.h"

namespace plot {

core::Status writeNewFile(std::string_view path, std::string_view bytes) {
  // From here the process guard removes the file if a signal ends the
  // program, and a write past the file size limit fails (EFBIG) instead of
  // killing it.
  core::process::addCleanupHook(core::removeUnfinishedFiles);
  core::TextWriter writer;
  core::Status status = writer.createNew(path);
  if (!status.ok()) return status;
  writer.write(bytes);
  status = writer.close();
  if (!status.ok()) writer.discard();
  return status;
}

}  // namespace plot
