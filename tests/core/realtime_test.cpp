// Real-time scheduling for the sound threads: granted where the process may,
// refused quietly (one line in the log) where it may not, and bounded so that
// a spinning real-time thread is put back to normal scheduling instead of
// starving its CPU. Each case runs in a child process of its own, since it
// changes the process's limits and scheduling.
#include "platform/sound/realtime.h"

#include <dbus/dbus.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <string>
#include <thread>

#include "tests/core/realtime_rights.h"

namespace {

int Policy() { return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK; }

bool MayUseFifo() {
  sched_param param{};
  param.sched_priority = kSoundEnginePriority;
  if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) return false;
  param.sched_priority = 0;
  sched_setscheduler(0, SCHED_OTHER, &param);
  return true;
}

std::string CapturedStderr(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  std::string text;
  if (!f) return text;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
  std::fclose(f);
  return text;
}

// The CPUs the calling thread may run on.
int AllowedCpus() {
  cpu_set_t set;
  return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : -1;
}

// The one CPU the calling thread is held to, or -1.
int TheOnlyCpu() {
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) != 1) return -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) return cpu;
  return -1;
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Realtime, GrantedWithABoundWhereTheProcessMay) {
  if (!MayUseFifo()) GTEST_SKIP() << "this process may not use SCHED_FIFO";
  EXPECT_EXIT(
      {
        if (!MakeThreadRealtimeForSound(kSoundDevicePriority)) std::_Exit(1);
        sched_param param{};
        sched_getparam(0, &param);
        if (Policy() != SCHED_FIFO || param.sched_priority != kSoundDevicePriority) std::_Exit(2);
        // Children of the program (the shell's openers) do not inherit it.
        if ((sched_getscheduler(0) & SCHED_RESET_ON_FORK) == 0) std::_Exit(3);
        rlimit limit{};
        getrlimit(RLIMIT_RTTIME, &limit);
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > 200'000) std::_Exit(4);
        if (limit.rlim_cur > limit.rlim_max) std::_Exit(5);
        // Every real-time sound thread on the first one's CPU: an engine
        // thread, granted later on another thread, joins the device's.
        const int cpu = TheOnlyCpu();
        if (cpu < 0) std::_Exit(6);
        int engineCpu = -2;
        std::thread engine([&] {
          if (MakeThreadRealtimeForSound()) engineCpu = TheOnlyCpu();
        });
        engine.join();
        if (engineCpu != cpu) std::_Exit(7);
        const SoundRealtimeState state = SoundRealtimeSoFar();
        if (state.grantedDirectly != 2 || state.grantedByRealtimeKit != 0 || state.refused != 0)
          std::_Exit(8);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Realtime, RefusedQuietlyAndSaidOnceWhereTheProcessMayNot) {
  const char* log = "realtime_refused.log";
  EXPECT_EXIT(
      {
        if (!std::freopen(log, "w", stderr)) std::_Exit(10);
        LoseTheRightToRealtime();
        const bool first = MakeThreadRealtimeForSound();
        const bool second = MakeThreadRealtimeForSound();
        std::fflush(stderr);
        if (first != second) std::_Exit(1);
        if (first) {
          // RealtimeKit on this machine granted it.
          std::_Exit(Policy() == SCHED_RR || Policy() == SCHED_FIFO ? 0 : 2);
        }
        if (Policy() != SCHED_OTHER) std::_Exit(3);
        // Both refusals are counted, and the first one's reason is kept.
        const SoundRealtimeState state = SoundRealtimeSoFar();
        if (state.refused != 2 || state.refusal.find("SCHED_FIFO: ") != 0) std::_Exit(5);
        std::_Exit(Occurrences(CapturedStderr(log), "real-time scheduling refused") == 1 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
  std::remove(log);
}

// A real-time thread that never blocks (as a thread spinning on a sound
// server's lock would) is put back to normal scheduling at the bound, and
// the process lives on.
TEST(Realtime, ASpinningThreadIsDemotedAtTheBound) {
  if (!MayUseFifo()) GTEST_SKIP() << "this process may not use SCHED_FIFO";
  EXPECT_EXIT(
      {
        const int allowed = AllowedCpus();
        if (!MakeThreadRealtimeForSound()) std::_Exit(1);
        const auto start = std::chrono::steady_clock::now();
        while (Policy() == SCHED_FIFO) {
          if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) std::_Exit(2);
        }
        if (!SoundRealtimeSoFar().demoted) std::_Exit(4);
        // Back on every CPU it could use before.
        std::_Exit(AllowedCpus() == allowed ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "ran past its CPU bound");
}

// A stand-in for RealtimeKit on a private bus that the process takes for
// its system bus, in processes of their own (the bus, and the service
// answering the two properties a client reads and MakeThreadRealtime,
// granting or refusing); what it was asked comes back through shared
// memory. Neither process holds any descriptor of the test's.
class FakeRtkit {
 public:
  static constexpr std::int64_t kRtTimeUSecMax = 150'000;
  static constexpr std::int32_t kMaxPriority = 20;

  explicit FakeRtkit(bool grant) {
    void* page =
        mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;
    m_shared = new (page) Shared();
    m_shared->grant = grant;
    char dir[] = "/tmp/orvenda-rtkit-XXXXXX";
    if (!mkdtemp(dir)) return;
    m_dir = dir;
    const std::string address = "unix:path=" + m_dir + "/bus";
    m_daemon = Spawn([&] {
      const std::string option = "--address=" + address;
      execlp("dbus-daemon", "dbus-daemon", "--session", "--nofork", option.c_str(), nullptr);
    });
    struct stat st {};
    for (int i = 0; i < 1000 && stat((m_dir + "/bus").c_str(), &st) != 0; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    m_service = Spawn([&] { Serve(address, *m_shared); });
    for (int i = 0; i < 1000 && !m_shared->ready; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    setenv("DBUS_SYSTEM_BUS_ADDRESS", address.c_str(), 1);
  }
  ~FakeRtkit() {
    for (pid_t child : {m_service, m_daemon}) {
      if (child <= 0) continue;
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
    }
    if (!m_dir.empty()) {
      std::remove((m_dir + "/bus").c_str());
      rmdir(m_dir.c_str());
    }
    if (m_shared) munmap(m_shared, sizeof(Shared));
  }
  bool Running() const { return m_shared && m_shared->ready; }
  std::uint64_t AskedThread() const { return m_shared->thread; }
  std::uint32_t AskedPriority() const { return m_shared->priority; }

 private:
  struct Shared {
    std::atomic<bool> grant{false}, ready{false};
    std::atomic<std::uint64_t> thread{0};
    std::atomic<std::uint32_t> priority{0};
  };

  template <typename Body>
  static pid_t Spawn(Body body) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlives the test
    close_range(3, ~0u, 0);
    body();
    std::_Exit(127);
  }

  [[noreturn]] static void Serve(const std::string& address, Shared& shared) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* bus = dbus_connection_open_private(address.c_str(), &error);
    if (!bus || !dbus_bus_register(bus, &error) ||
        dbus_bus_request_name(bus, "org.freedesktop.RealtimeKit1", 0, &error) !=
            DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
      std::_Exit(1);
    }
    shared.ready = true;
    while (dbus_connection_read_write(bus, -1)) {
      while (DBusMessage* m = dbus_connection_pop_message(bus)) {
        Answer(bus, m, shared);
        dbus_message_unref(m);
      }
    }
    std::_Exit(0);
  }

  static void Answer(DBusConnection* bus, DBusMessage* m, Shared& shared) {
    DBusMessage* reply = nullptr;
    if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get")) {
      const char* interface = nullptr;
      const char* name = nullptr;
      dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                            DBUS_TYPE_INVALID);
      reply = dbus_message_new_method_return(m);
      DBusMessageIter it, variant;
      dbus_message_iter_init_append(reply, &it);
      if (std::string(name) == "RTTimeUSecMax") {
        dbus_int64_t v = kRtTimeUSecMax;
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "x", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT64, &v);
      } else {
        dbus_int32_t v = kMaxPriority;
        dbus_message_iter_open_container(&it, DBUS_TYPE_VARIANT, "i", &variant);
        dbus_message_iter_append_basic(&variant, DBUS_TYPE_INT32, &v);
      }
      dbus_message_iter_close_container(&it, &variant);
    } else if (dbus_message_is_method_call(m, "org.freedesktop.RealtimeKit1",
                                           "MakeThreadRealtime")) {
      dbus_uint64_t thread = 0;
      dbus_uint32_t priority = 0;
      dbus_message_get_args(m, nullptr, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &priority,
                            DBUS_TYPE_INVALID);
      shared.thread = thread;
      shared.priority = priority;
      reply = shared.grant ? dbus_message_new_method_return(m)
                           : dbus_message_new_error(m, DBUS_ERROR_ACCESS_DENIED, "not for you");
    } else if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_METHOD_CALL) {
      reply = dbus_message_new_error(m, DBUS_ERROR_UNKNOWN_METHOD, "no such method");
    }
    if (reply) {
      dbus_connection_send(bus, reply, nullptr);
      dbus_connection_flush(bus);
      dbus_message_unref(reply);
    }
  }

  Shared* m_shared = nullptr;
  std::string m_dir;
  pid_t m_daemon = 0, m_service = 0;
};

// In a child: asks with only the fake to grant it; 0 when all was as it
// should be, else what was not. The fake (and its bus) are gone before the
// child exits.
int AskTheFake(bool grant, const char* log) {
  if (!std::freopen(log, "w", stderr)) return 10;
  LoseTheRightToRealtime();
  FakeRtkit rtkit(grant);
  if (!rtkit.Running()) return 11;
  const bool granted = MakeThreadRealtimeForSound();
  std::fflush(stderr);
  if (granted != grant) return 1;
  if (rtkit.AskedThread() != static_cast<std::uint64_t>(syscall(SYS_gettid))) return 2;
  if (rtkit.AskedPriority() != static_cast<std::uint32_t>(kSoundEnginePriority)) return 3;
  rlimit limit{};
  getrlimit(RLIMIT_RTTIME, &limit);
  if (limit.rlim_max != static_cast<rlim_t>(FakeRtkit::kRtTimeUSecMax)) return 4;
  const int said = Occurrences(CapturedStderr(log), "real-time scheduling refused");
  if (said != (grant ? 0 : 1)) return 5;
  const SoundRealtimeState state = SoundRealtimeSoFar();
  if (state.grantedByRealtimeKit != (grant ? 1 : 0) || state.refused != (grant ? 0 : 1)) return 6;
  if (!grant && state.refusal.find("not for you") == std::string::npos) return 7;
  return 0;
}

// Without the right to SCHED_FIFO the thread asks RealtimeKit: for itself,
// at the engine priority, with RLIMIT_RTTIME lowered to what RealtimeKit
// allows; what RealtimeKit answers is the result.
TEST(Realtime, AsksRealtimeKitWithTheBoundItRequires) {
  for (const bool grant : {true, false}) {
    SCOPED_TRACE(grant ? "RealtimeKit grants" : "RealtimeKit refuses");
    const char* log = "realtime_rtkit.log";
    EXPECT_EXIT(std::_Exit(AskTheFake(grant, log)), ::testing::ExitedWithCode(0), "");
    std::remove(log);
  }
}

}  // namespace
