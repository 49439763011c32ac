// The sound server's streams on its default devices, on a stack with a
// PulseAudio server (PulseAudio's own or PipeWire's): another program's
// playback and recording are listed with their process and direction, and
// are gone once the program is. Real time: each wait is for the server to
// list what a program opened, bounded.
#include "platform/sound/sound_server_streams.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>
#include <thread>

#include "tests/stacks/sound_stack.h"

extern char** environ;

namespace wave_test {
namespace {

// A pacat playing silence to the default sink, or recording the default
// source into nothing.
class Pacat {
 public:
  explicit Pacat(bool record) {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/zero", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"pacat", record ? "--record" : "--playback",
                          "--client-name=orvenda-other", "--raw", nullptr};
    if (posix_spawnp(&m_pid, "pacat", &files, nullptr, const_cast<char**>(argv), environ) != 0)
      m_pid = 0;
    posix_spawn_file_actions_destroy(&files);
  }
  ~Pacat() { Stop(); }
  void Stop() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGKILL);
    waitpid(m_pid, nullptr, 0);
    m_pid = 0;
  }
  pid_t Pid() const { return m_pid; }

 private:
  pid_t m_pid = 0;
};

// Asks the server until `done` holds of its streams, for at most 5 s.
bool Eventually(const std::function<bool(const std::vector<SoundServerStream>&)>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  do {
    if (const auto streams = QuerySoundServerStreams(); streams && done(*streams)) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < until);
  return false;
}

bool Lists(const std::vector<SoundServerStream>& streams, pid_t pid, bool capture) {
  for (const SoundServerStream& s : streams)
    if (s.pid == pid && s.capture == capture && !s.corked) return true;
  return false;
}

TEST(SoundServerStreams, ListsAnotherProgramsPlaybackAndRecording) {
  const SoundStack* stack = CurrentSoundStack();
  ASSERT_TRUE(stack);
  if (!stack->pulseServer) GTEST_SKIP() << "no PulseAudio server on this stack";
  Pacat player(false), recorder(true);
  ASSERT_GT(player.Pid(), 0);
  ASSERT_GT(recorder.Pid(), 0);
  EXPECT_TRUE(Eventually([&](const auto& streams) {
    return Lists(streams, player.Pid(), false) && Lists(streams, recorder.Pid(), true);
  }));
  player.Stop();
  recorder.Stop();
  EXPECT_TRUE(Eventually([&](const auto& streams) {
    for (const SoundServerStream& s : streams)
      if (s.application == "orvenda-other") return false;
    return true;
  }));
}

}  // namespace
}  // namespace wave_test
