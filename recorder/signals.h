// The recorder's signal policy. SIGINT, SIGTERM and SIGHUP are not acted
// on in the handler: each writes its number as one byte into a pipe that
// the poll loop watches, and the loop closes the capture whole (and stops,
// or starts a new pass for SIGHUP). SIGPIPE and SIGXFSZ are ignored, so a
// failed write comes back as its errno.
#ifndef RECORDER_SIGNALS_H_
#define RECORDER_SIGNALS_H_

namespace recorder {

// Installs the handlers once per process; the read end of the pipe, or -1
// with errno set.
int installSignalPipe();

}  // namespace recorder

#endif  // RECORDER_SIGNALS_H_
