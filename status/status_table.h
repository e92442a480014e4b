// The hexadecimal table FLAGDUMP writes from the STATUS frames, and its
// run.
#ifndef STATUS_STATUS_TABLE_H_
#define STATUS_STATUS_TABLE_H_

#include "core/calib/table_text.h"
#include "core/console/console.h"
#include "core/files/status.h"
#include "core/files/text_file.h"
#include "core/run/error_log.h"
#include "core/run/prompted_run.h"
#include "status/status_frames.h"

namespace statusdump {

// Writes the table: its head from what the first walk left in `table`,
// then one line per frame as the second walk hands them on.
class StatusTableWriter {
 public:
  StatusTableWriter(core::TextWriter& output, const StatusFrameTable& table);
  void writeLine(const StatusFrame& frame);
  // Hands the lines written so far on to the output file.
  void finishLines() { lines_.flush(); }

 private:
  int byte_count_;
  core::RowBuffer lines_;
};

// The whole FLAGDUMP run, from the log and banner to the log row.
core::Status runFlagdump(core::Console& console, core::ErrorLog& log);

const core::Banner& flagdumpBanner();

}  // namespace statusdump

#endif  // STATUS_STATUS_TABLE_H_
