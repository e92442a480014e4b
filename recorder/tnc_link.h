// The ways to a TNC: a TCP connection (one attempt per resolved address,
// without blocking, so the poll loop stays in charge) or a serial line in
// raw mode.
#ifndef RECORDER_TNC_LINK_H_
#define RECORDER_TNC_LINK_H_

#include <sys/socket.h>
#include <termios.h>

#include <optional>
#include <string>
#include <vector>

namespace recorder {

struct Address {
  sockaddr_storage address{};
  socklen_t length = 0;
  std::string text;  // "127.0.0.1", "::1"
};

struct TncTarget {
  bool serial = false;
  std::string name;                // as the log lines say it
  std::string host;                // TCP, as given
  std::vector<Address> addresses;  // TCP, in the resolver's order
  std::string device;              // serial
  speed_t speed = B9600;
};

// The resolver's addresses for a TCP stream to host:port; empty with
// `*error` the resolver's message when the host does not resolve.
std::vector<Address> resolveHost(const std::string& host, int port,
                                 std::string* error);

// The termios speed of `baud` bits per second, when the system has one.
std::optional<speed_t> serialSpeed(int baud);

// Starts a connection to `address`: a socket that is connected or on its
// way (`*in_progress`); -1 with errno when it failed at once.
int startConnect(const Address& address, bool* in_progress);
// The outcome of a connection that was in progress: 0 or its errno.
int connectOutcome(int fd);
// Settings of a connected socket: keep-alive probes, so that a TNC host
// that vanished is noticed.
void tuneConnected(int fd);

// Opens the device non-blocking in raw mode at `speed`; -1 with errno
// (ENOTTY for a device that is no terminal).
int openSerial(const std::string& device, speed_t speed);

}  // namespace recorder

#endif  // RECORDER_TNC_LINK_H_
