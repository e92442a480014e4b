#include "plot/new_file.h"

#include <limits.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "core/files/dos_files.h"
#include "core/files/text_file.h"

namespace plot {
namespace {

constexpr int kGuardedSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM};

// What the handler may read: set before it is installed.
char g_unfinished[PATH_MAX];
volatile sig_atomic_t g_armed = 0;

// Async-signal-safe: unlink, sigaction and raise only.
void onSignal(int signal_number) {
  if (g_armed) unlink(g_unfinished);
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigaction(signal_number, &action, nullptr);
  raise(signal_number);
}

// Removes the file it names if it is destroyed while still armed.
class UnfinishedFile {
 public:
  explicit UnfinishedFile(const std::string& path) {
    if (path.size() >= sizeof g_unfinished) return;
    std::memcpy(g_unfinished, path.c_str(), path.size() + 1);
    g_armed = 1;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(kGuardedSignals); ++i) {
      sigaction(kGuardedSignals[i], nullptr, &saved_[i]);
      // A signal the caller ignores stays ignored.
      if (saved_[i].sa_handler != SIG_IGN) {
        sigaction(kGuardedSignals[i], &action, nullptr);
      }
    }
    installed_ = true;
  }
  ~UnfinishedFile() {
    if (g_armed) unlink(g_unfinished);
    g_armed = 0;
    if (!installed_) return;
    for (size_t i = 0; i < std::size(kGuardedSignals); ++i) {
      sigaction(kGuardedSignals[i], &saved_[i], nullptr);
    }
  }
  void keep() { g_armed = 0; }

 private:
  struct sigaction saved_[std::size(kGuardedSignals)]{};
  bool installed_ = false;
};

}  // namespace

core::Status writeNewFile(std::string_view path, std::string_view bytes) {
  // The name the file is created under, for its removal.
  const std::string created = core::resolveCaseBlind(path);
  // No signal between the creation and the guard that removes the file.
  sigset_t guarded, before;
  sigemptyset(&guarded);
  for (int s : kGuardedSignals) sigaddset(&guarded, s);
  sigprocmask(SIG_BLOCK, &guarded, &before);
  core::TextWriter writer;
  core::Status status = writer.createNew(path);
  if (!status.ok()) {
    sigprocmask(SIG_SETMASK, &before, nullptr);
    return status;
  }
  UnfinishedFile guard(created);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  writer.write(bytes);
  status = writer.close();
  if (status.ok()) guard.keep();
  return status;
}

}  // namespace plot
