/*
 * Runs one poll loop that reads the TNC, sorts its frames into passes and hands them to the sinks.
 * Bytes go from readTnc through the deframer to takeFrame, which opens a pass on the first frame.
 * startAttempt, connected, attemptFailed and lost move the link between waiting, connecting and
 * connected, while an open pass outlives a lost connection. A failure to open, write or close a
 * pass sets exit_code_, and a false return from takeFrame, readTnc or endPass then ends run.
 */
#include "recorder/recorder.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>

namespace recorder {
namespace {

// A TCP connection that neither succeeds nor fails in this time counts as
// a failed attempt.
constexpr int64_t kConnectTimeoutMs = int64_t{10} * 1000;
constexpr int64_t kLongestPauseMs = int64_t{30} * 1000;
// A poll timeout that int milliseconds can hold; the loop just waits again.
constexpr int64_t kLongestWaitMs = int64_t{24} * 60 * 60 * 1000;

// Trailing zeros of the fraction are dropped: 3050 ms becomes "3.050" and then "3.05 s", while
// 180000 ms has no fraction and gives "180 s".
std::string seconds(int64_t ms) {
  std::string text = std::to_string(ms / 1000);
  if (ms % 1000 != 0) {
    char fraction[8];
    std::snprintf(fraction, sizeof fraction, ".%03d",
                  static_cast<int>(ms % 1000));
    text += fraction;
    while (text.back() == '0') text.pop_back();
  }
  return text + " s";
}

std::string dropText(const DropCounts& counts) {
  return "dropped " + std::to_string(counts.outside_bytes) +
         " bytes outside frames, " + std::to_string(counts.cut_frames) +
         " frames cut, " + std::to_string(counts.long_frames) +
         " frames over " + std::to_string(kMaxFrameBytes) + " bytes, " +
         std::to_string(counts.empty_frames) + " empty frames";
}

std::string signalName(int number) {
  switch (number) {
    case SIGINT:
      return "SIGINT";
    case SIGTERM:
      return "SIGTERM";
    default:
      return "signal " + std::to_string(number);
  }
}

}  // namespace

// The first failure is retried at once. From the second on the pause doubles, starting at 1 s:
// failure 3 waits 2 s, failure 6 waits 16 s, and failure 7 would wait 32 s but is capped at 30 s.
// The return for more than 7 also keeps the shift small however long the TNC stays away.
int64_t reconnectPauseMs(int failures) {
  if (failures <= 1) return 0;
  if (failures > 7) return kLongestPauseMs;
  return std::min<int64_t>(kLongestPauseMs, int64_t{1000} << (failures - 2));
}

Recorder::Recorder(RecorderSetup setup)
    : setup_(std::move(setup)), file_(setup_.directory) {
  // file_ must come first: it puts the capture's name into the Pass, at the start and at the end,
  // before the other sinks get it.
  sinks_.push_back(&file_);
  for (FrameSink* sink : setup_.more_sinks) sinks_.push_back(sink);
}

Recorder::~Recorder() {
  if (fd_ >= 0) ::close(fd_);
}

void Recorder::say(const std::string& text) {
  setup_.log(utcStamp(setup_.clock->utcSeconds()) + " " + text);
}

// Keeps the exit code of the first failure; later ones, such as a sink that then cannot close, are
// only logged.
void Recorder::fail(const core::Status& status) {
  say(status.message());
  if (exit_code_ == 0) exit_code_ = status.exitCode();
}

void Recorder::startAttempt(int64_t now) {
  const TncTarget& target = setup_.target;
  if (target.serial) {
    fd_ = openSerial(target.device, target.speed);
    if (fd_ < 0) {
      attemptFailed(errno, now);
    } else {
      connected(now);
    }
    return;
  }
  bool in_progress = false;
  fd_ = startConnect(target.addresses[address_], &in_progress);
  if (fd_ < 0) {
    attemptFailed(errno, now);
  } else if (in_progress) {
    link_ = LinkState::kConnecting;
    connect_deadline_ = now + kConnectTimeoutMs;
  } else {
    connected(now);
  }
}

// Moves on to the host's next address or, after the last one, counts one failure and sets the
// pause. With two addresses, a refusal by the first only makes the second due now; a refusal by
// the second raises failures_ by one and goes back to the first.
void Recorder::attemptFailed(int error, int64_t now) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  link_ = LinkState::kWaiting;
  connect_deadline_ = kNoDeadline;
  const TncTarget& target = setup_.target;
  if (!target.serial && address_ + 1 < target.addresses.size()) {
    // The next address of the same name, at once; one attempt is all of
    // them.
    ++address_;
    retry_at_ = now;
    return;
  }
  address_ = 0;
  ++failures_;
  if (error != last_error_) {
    say("cannot reach " + target.name + ": " + std::strerror(error) +
        "; trying again, at first at once, then after pauses growing to " +
        seconds(kLongestPauseMs));
    last_error_ = error;
  }
  retry_at_ = now + reconnectPauseMs(failures_);
}

void Recorder::connected(int64_t now) {
  link_ = LinkState::kConnected;
  connected_at_ = now;
  connect_deadline_ = kNoDeadline;
  got_bytes_ = false;
  last_error_ = 0;
  if (!setup_.target.serial) tuneConnected(fd_);
  deframer_.connectionStarted();
  const TncTarget& target = setup_.target;
  std::string text = "connected to " + target.name;
  if (!target.serial && target.addresses[address_].text != target.host) {
    text += " (" + target.addresses[address_].text + ")";
  }
  say(text);
}

void Recorder::lost(const std::string& why, int64_t now) {
  ::close(fd_);
  fd_ = -1;
  deframer_.connectionEnded();
  link_ = LinkState::kWaiting;
  address_ = 0;
  // A connection that brought nothing and lasted no time counts as a
  // failed attempt, so that a TNC that takes connections and drops them at
  // once is not hammered.
  if (got_bytes_ || now - connected_at_ >= kLongestPauseMs) failures_ = 0;
  ++failures_;
  // No errno is negative, so the next failed attempt is logged whatever its error.
  last_error_ = -1;
  retry_at_ = now + reconnectPauseMs(failures_);
  std::string text = "connection to " + setup_.target.name + " lost: " + why;
  if (pass_open_) text += "; the pass stays open for the gap";
  say(text);
}

// Opens a pass if none is open, then gives the frame to the sinks in order. False means that
// exit_code_ is set and no pass is left open; feed then stops and run returns.
bool Recorder::takeFrame(std::span<const uint8_t> frame, int64_t now) {
  if (!pass_open_) {
    pass_ = Pass();
    pass_.first_utc = setup_.clock->utcSeconds();
    core::Status status = file_.beginPass(pass_);
    if (!status.ok()) {
      fail(status);
      return false;
    }
    // Set before the other sinks begin, so that endPass closes the capture file if one of them
    // fails.
    pass_open_ = true;
    for (FrameSink* sink : setup_.more_sinks) {
      status = sink->beginPass(pass_);
      if (!status.ok()) {
        fail(status);
        endPass("the failure");
        return false;
      }
    }
    say("pass " + pass_.path + " opened");
  }
  last_frame_ = now;
  for (FrameSink* sink : sinks_) {
    core::Status status = sink->addFrame(frame, now);
    if (!status.ok()) {
      fail(status);
      endPass("the failure");
      return false;
    }
  }
  return true;
}

// Does one read and handles what came. A lost connection still gives true, since the loop
// reconnects; false is kept for failures that end the program.
bool Recorder::readTnc(int64_t now, short events) {
  const ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
  if (got < 0) {
    if (errno == EINTR) return true;
    if (errno == EAGAIN) {
      // A hang-up with nothing to read would wake the loop forever.
      if ((events & (POLLHUP | POLLERR)) != 0) lost("hung up", now);
      return true;
    }
    lost(std::strerror(errno), now);
    return true;
  }
  if (got == 0) {
    lost(setup_.target.serial ? "end of the line" : "closed by the TNC", now);
    return true;
  }
  got_bytes_ = true;
  // A frame after the gap belongs to a new pass, even when the timer has
  // not been served yet.
  if (pass_open_ && now - last_frame_ >= setup_.gap_ms && !endPass("gap")) {
    return false;
  }
  // A read may complete several frames or none; the deframer keeps an unfinished one for the next
  // read. Frames completed by one read share the same time.
  const bool all = deframer_.feed(
      std::span<const uint8_t>(buffer_.data(), static_cast<size_t>(got)),
      [&](std::span<const uint8_t> frame) { return takeFrame(frame, now); });
  if (!all) return false;
  for (FrameSink* sink : sinks_) {
    core::Status status = sink->service(now);
    if (!status.ok()) {
      fail(status);
      endPass("the failure");
      return false;
    }
  }
  return true;
}

// Closes the pass in every sink, even when one of them fails, and logs the totals. With no pass
// open it only reports dropped bytes and frames, if there were any. After closing a pass it gives
// false when exit_code_ is set, by this call or earlier, and run must then return.
bool Recorder::endPass(const char* reason) {
  if (!pass_open_) {
    if (deframer_.counts().any()) {
      say("no pass open; " + dropText(deframer_.counts()));
      deframer_.resetCounts();
    }
    return true;
  }
  pass_open_ = false;
  const bool failing = exit_code_ != 0;
  for (FrameSink* sink : sinks_) {
    core::Status status = sink->endPass(pass_);
    if (!status.ok()) fail(status);
  }
  say("pass " + pass_.path + " closed after " + reason + ": " +
      std::to_string(file_.frames()) + " frames, " +
      std::to_string(file_.bytes()) + " bytes; " +
      dropText(deframer_.counts()));
  // Only the counts restart: a frame half received stays in the deframer and, once complete, goes
  // into the next pass.
  deframer_.resetCounts();
  return !failing && exit_code_ == 0;
}

int Recorder::run() {
  Clock& clock = *setup_.clock;
  say("recording " + setup_.target.name + " into " + setup_.directory +
      ", a pass ends after " + seconds(setup_.gap_ms) + " without a frame");
  retry_at_ = clock.monotonicMs();
  for (;;) {
    int64_t now = clock.monotonicMs();
    if (pass_open_ && now - last_frame_ >= setup_.gap_ms && !endPass("gap")) {
      return exit_code_;
    }
    if (pass_open_) {
      for (FrameSink* sink : sinks_) {
        if (now >= sink->deadline()) sink->service(now);
      }
    }
    if (link_ == LinkState::kWaiting && now >= retry_at_) startAttempt(now);
    if (link_ == LinkState::kConnecting && now >= connect_deadline_) {
      attemptFailed(ETIMEDOUT, now);
    }

    // The nearest of the gap's end, the retry, the connect timeout and the sinks' deadlines limits
    // the wait. With none of them, as when connected with no pass open, poll waits without limit.
    int64_t deadline = kNoDeadline;
    if (pass_open_) deadline = last_frame_ + setup_.gap_ms;
    if (link_ == LinkState::kWaiting) deadline = std::min(deadline, retry_at_);
    if (link_ == LinkState::kConnecting) {
      deadline = std::min(deadline, connect_deadline_);
    }
    for (FrameSink* sink : sinks_) {
      if (pass_open_) deadline = std::min(deadline, sink->deadline());
    }
    // After a failed attempt the next may be due at once, so it starts without a wait in poll.
    if (link_ == LinkState::kWaiting && now >= retry_at_) continue;

    pollfd fds[3] = {};
    nfds_t count = 0;
    fds[count++] = {setup_.signals->descriptor(), POLLIN, 0};
    const int wake_fd = clock.wakeFd();
    const nfds_t wake_slot = count;
    if (wake_fd >= 0) fds[count++] = {wake_fd, POLLIN, 0};
    const nfds_t link_slot = count;
    if (link_ != LinkState::kWaiting) {
      fds[count++] = {fd_,
                      static_cast<short>(
                          link_ == LinkState::kConnecting ? POLLOUT : POLLIN),
                      0};
    }
    int timeout = -1;
    if (deadline != kNoDeadline) {
      timeout = static_cast<int>(
          std::clamp<int64_t>(deadline - now, 0, kLongestWaitMs));
    }
    if (::poll(fds, count, timeout) < 0) {
      if (errno == EINTR) continue;
      fail(core::Status::IoError(errno, "poll"));
      endPass("the failure");
      return exit_code_;
    }
    now = clock.monotonicMs();

    if ((fds[0].revents & POLLIN) != 0) {
      const SignalRequests requests = setup_.signals->take();
      // Handled before the stop: when both came, SIGHUP closes the pass and the stop finds none
      // open.
      if (requests.new_pass) {
        say("SIGHUP: the pass ends, the next frame begins a new one");
        if (!endPass("SIGHUP")) return exit_code_;
      }
      if (requests.stop != 0) {
        say(signalName(requests.stop) + ": closing the pass and stopping");
        // A frame still arriving is cut by the stop.
        if (link_ == LinkState::kConnected) deframer_.connectionEnded();
        endPass("the stop");
        return exit_code_;
      }
    }
    if (wake_fd >= 0 && (fds[wake_slot].revents & POLLIN) != 0) {
      char drain[64];
      [[maybe_unused]] const ssize_t got = ::read(wake_fd, drain, sizeof drain);
    }
    if (link_ == LinkState::kWaiting || count <= link_slot) continue;
    const short events = fds[link_slot].revents;
    if (events == 0) continue;
    if (link_ == LinkState::kConnecting) {
      // A failed connect wakes poll too, so the outcome has to be asked for.
      const int error = connectOutcome(fd_);
      if (error == 0) {
        connected(now);
      } else {
        attemptFailed(error, now);
      }
    } else if (!readTnc(now, events)) {
      return exit_code_;
    }
  }
}

}  // namespace recorder
