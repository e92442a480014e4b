/*
 * Opens the way to a TNC, over TCP or a serial line, and hands back a non-blocking descriptor that
 * the caller owns and closes. For TCP, resolveHost lists the addresses, startConnect begins an
 * attempt at one of them, and connectOutcome tells how a pending attempt ended. For a serial line,
 * serialSpeed turns a baud rate into the constant that openSerial takes. No state is kept between
 * calls.
 */
#include "recorder/tnc_link.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace recorder {

std::vector<Address> resolveHost(const std::string& host, int port,
                                 std::string* error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Naming one socket type keeps the resolver from listing the same address once per type.
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int code = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  std::vector<Address> addresses;
  // A failed lookup leaves no list to free. EAI_SYSTEM means that errno holds the cause.
  if (code != 0) {
    *error = code == EAI_SYSTEM ? std::strerror(errno) : gai_strerror(code);
    return addresses;
  }
  for (const addrinfo* entry = found; entry != nullptr;
       entry = entry->ai_next) {
    Address address;
    std::memcpy(&address.address, entry->ai_addr, entry->ai_addrlen);
    address.length = entry->ai_addrlen;
    char text[INET6_ADDRSTRLEN] = "";
    const void* raw =
        entry->ai_family == AF_INET6
            ? static_cast<const void*>(
                  &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)
                       ->sin6_addr)
            : static_cast<const void*>(
                  &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)
                       ->sin_addr);
    ::inet_ntop(entry->ai_family, raw, text, sizeof text);
    address.text = text;
    addresses.push_back(std::move(address));
  }
  ::freeaddrinfo(found);
  if (addresses.empty()) *error = "no address";
  return addresses;
}

std::optional<speed_t> serialSpeed(int baud) {
  static constexpr std::pair<int, speed_t> kSpeeds[] = {
      {50, B50},         {75, B75},          {110, B110},
      {134, B134},       {150, B150},        {200, B200},
      {300, B300},       {600, B600},        {1200, B1200},
      {1800, B1800},     {2400, B2400},      {4800, B4800},
      {9600, B9600},     {19200, B19200},    {38400, B38400},
      {57600, B57600},   {115200, B115200},  {230400, B230400},
      {460800, B460800}, {500000, B500000},  {576000, B576000},
      {921600, B921600}, {1000000, B1000000}};
  // Only an exact rate counts: 9600 gives B9600, while 9601 gives nothing rather than the nearest
  // speed.
  for (const auto& [rate, speed] : kSpeeds) {
    if (rate == baud) return speed;
  }
  return std::nullopt;
}

int startConnect(const Address& address, bool* in_progress) {
  *in_progress = false;
  const int fd = ::socket(address.address.ss_family,
                          SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address.address),
                address.length) == 0) {
    return fd;
  }
  // Neither error ends the attempt: the connection goes on in the background, and its result is
  // fetched later with connectOutcome.
  if (errno == EINPROGRESS || errno == EINTR) {
    *in_progress = true;
    return fd;
  }
  // close may change errno, so the cause is kept across it.
  const int error = errno;
  ::close(fd);
  errno = error;
  return -1;
}

int connectOutcome(int fd) {
  int error = 0;
  socklen_t length = sizeof error;
  // Ask only once poll reports the socket ready: a connection still pending also gives 0. Reading
  // SO_ERROR clears it, so a second call would not repeat the error.
  if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
    return errno;
  }
  return error;
}

void tuneConnected(int fd) {
  // A minute of silence, then a probe every 10 s; six unanswered end it.
  const int on = 1;
  const int idle = 60;
  const int interval = 10;
  // A vanished peer is given up after about 60 + 6 x 10 = 120 s.
  const int count = 6;
  ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
  ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

int openSerial(const std::string& device, speed_t speed) {
  // O_NOCTTY keeps the line from becoming the controlling terminal of the process; O_NONBLOCK also
  // keeps open from waiting for a carrier.
  const int fd =
      ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return -1;
  termios settings{};
  if (!::isatty(fd) || ::tcgetattr(fd, &settings) != 0) {
    ::close(fd);
    // Set after close, which may change errno. A failed tcgetattr is reported the same way.
    errno = ENOTTY;
    return -1;
  }
  ::cfmakeraw(&settings);
  // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD turns
  // the receiver on.
  settings.c_cflag |= CLOCAL | CREAD;
  // With a minimum of one byte, a non-blocking read of an idle line fails with EAGAIN instead of
  // returning 0, which would look like the end of the line.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
  if (::cfsetispeed(&settings, speed) != 0 ||
      ::cfsetospeed(&settings, speed) != 0 ||
      ::tcsetattr(fd, TCSANOW, &settings) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

}  // namespace recorder
