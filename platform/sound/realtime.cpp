#include "platform/sound/realtime.h"

#include <dbus/dbus.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// The bound on CPU time without blocking (RLIMIT_RTTIME), in microseconds:
// SIGXCPU at the soft limit, SIGKILL at the hard one. A sound thread blocks
// at least once per 20 ms buffer. RealtimeKit grants nothing to a process
// whose hard limit is above its own maximum (200 ms unless configured).
constexpr rlim_t kRtTimeSoftUs = 100'000;
constexpr rlim_t kRtTimeHardUs = 200'000;

constexpr const char* kRtkitName = "org.freedesktop.RealtimeKit1";
constexpr const char* kRtkitPath = "/org/freedesktop/RealtimeKit1";
constexpr int kBusTimeoutMs = 1000;

pid_t ThreadId() { return static_cast<pid_t>(syscall(SYS_gettid)); }

// The threads made real-time and still alive, for the SIGXCPU handler.
constexpr int kMaxThreads = 64;
std::atomic<pid_t> g_threads[kMaxThreads];

// The CPUs a sound thread may run on before it is put on the sound CPU,
// set once before the first thread is moved; the handler gives them back.
cpu_set_t g_allowed;
std::atomic<bool> g_allowedKnown{false};

std::atomic<bool> g_demoted{false};

void DemoteAll(int) {
  g_demoted.store(true);
  const bool allowedKnown = g_allowedKnown.load();
  for (auto& slot : g_threads) {
    const pid_t tid = slot.load();
    if (tid == 0) continue;
    sched_param normal{};
    syscall(SYS_sched_setscheduler, tid, SCHED_OTHER, &normal);
    if (allowedKnown) syscall(SYS_sched_setaffinity, tid, sizeof g_allowed, &g_allowed);
  }
  static const char kSaid[] =
      "orvenda: a real-time sound thread ran past its CPU bound without blocking; the sound "
      "threads run at normal priority from now on\n";
  const ssize_t ignored = write(STDERR_FILENO, kSaid, sizeof kSaid - 1);
  (void)ignored;
}

// Forgets the thread when it ends, so that the handler never touches a
// thread identifier that the system has handed to another thread.
struct Registered {
  int slot = -1;
  ~Registered() {
    if (slot >= 0) g_threads[slot].store(0);
  }
};
thread_local Registered t_registered;

void Register() {
  if (t_registered.slot >= 0) return;
  const pid_t tid = ThreadId();
  for (int i = 0; i < kMaxThreads; ++i) {
    pid_t expected = 0;
    if (g_threads[i].compare_exchange_strong(expected, tid)) {
      t_registered.slot = i;
      return;
    }
  }
}

// Lowers RLIMIT_RTTIME to the bound (never raises it), and once installs
// the handler of SIGXCPU, unless the program has one of its own.
void BoundRealtime(rlim_t hardUs) {
  static std::mutex mutex;
  static bool handled = false;
  std::lock_guard lock(mutex);
  rlimit limit{};
  if (getrlimit(RLIMIT_RTTIME, &limit) == 0) {
    rlimit bounded = limit;
    if (bounded.rlim_max == RLIM_INFINITY || bounded.rlim_max > hardUs) bounded.rlim_max = hardUs;
    const rlim_t soft = kRtTimeSoftUs < bounded.rlim_max ? kRtTimeSoftUs : bounded.rlim_max;
    if (bounded.rlim_cur == RLIM_INFINITY || bounded.rlim_cur > soft) bounded.rlim_cur = soft;
    if (bounded.rlim_cur != limit.rlim_cur || bounded.rlim_max != limit.rlim_max) {
      setrlimit(RLIMIT_RTTIME, &bounded);
    }
  }
  if (handled) return;
  handled = true;
  struct sigaction current {};
  if (sigaction(SIGXCPU, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
    struct sigaction handler {};
    handler.sa_handler = DemoteAll;
    sigemptyset(&handler.sa_mask);
    handler.sa_flags = SA_RESTART;
    sigaction(SIGXCPU, &handler, nullptr);
  }
}

// Puts the calling real-time thread on the CPU where the first one ran.
// The engine thread and the device thread that posts to it then share a
// CPU, and the hand-over of a buffer needs no wake-up of another, idle CPU
// (an inter-processor interrupt, 20-30 us on a virtual machine): with the
// engine above the device thread, its wake-up preempts the device thread
// at once. Where the CPU cannot be had the thread stays where it may run.
void SitOnTheSoundCpu() {
  static const int cpu = [] {
    if (sched_getaffinity(0, sizeof g_allowed, &g_allowed) == 0) g_allowedKnown.store(true);
    return sched_getcpu();
  }();
  if (cpu < 0 || !g_allowedKnown.load() || !CPU_ISSET(cpu, &g_allowed)) return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu, &one);
  sched_setaffinity(0, sizeof one, &one);
}

bool SetFifo(int priority) {
  sched_param param{};
  param.sched_priority = priority;
  return sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
}

// ---------------------------------------------------------------------------
// RealtimeKit over the system bus

class Rtkit {
 public:
  // Why the last request was refused.
  std::string Refusal() {
    std::lock_guard lock(m_mutex);
    return m_refusal;
  }

  bool MakeRealtime(pid_t tid, int priority) {
    std::lock_guard lock(m_mutex);
    if (!Connect()) return false;
    std::int64_t maxRtTime = 0;
    std::int32_t maxPriority = 0;
    if (!Property("RTTimeUSecMax", DBUS_TYPE_INT64, &maxRtTime) ||
        !Property("MaxRealtimePriority", DBUS_TYPE_INT32, &maxPriority)) {
      return false;
    }
    if (maxRtTime <= 0 || maxPriority < 1) {
      m_refusal = "RealtimeKit grants no real-time scheduling";
      return false;
    }
    BoundRealtime(static_cast<rlim_t>(maxRtTime));
    if (priority > maxPriority) priority = maxPriority;

    DBusMessage* call =
        dbus_message_new_method_call(kRtkitName, kRtkitPath, kRtkitName, "MakeThreadRealtime");
    if (!call) return Refused("out of memory");
    dbus_uint64_t thread = static_cast<dbus_uint64_t>(tid);
    dbus_uint32_t prio = static_cast<dbus_uint32_t>(priority);
    dbus_message_append_args(call, DBUS_TYPE_UINT64, &thread, DBUS_TYPE_UINT32, &prio,
                             DBUS_TYPE_INVALID);
    DBusMessage* reply = Call(call);
    dbus_message_unref(call);
    if (!reply) return false;
    dbus_message_unref(reply);
    return true;
  }

 private:
  std::mutex m_mutex;
  std::string m_refusal;            // guarded by m_mutex
  DBusConnection* m_bus = nullptr;  // private, kept for the process
  bool m_tried = false;

  bool Refused(const std::string& why) {
    m_refusal = why;
    return false;
  }

  bool Connect() {
    if (m_bus) return true;
    if (m_tried) return false;  // refusal kept from the first try
    m_tried = true;
    dbus_threads_init_default();
    DBusError error;
    dbus_error_init(&error);
    m_bus = dbus_bus_get_private(DBUS_BUS_SYSTEM, &error);
    if (!m_bus) {
      m_refusal = std::string("no system bus: ") + (error.message ? error.message : "");
      dbus_error_free(&error);
      return false;
    }
    dbus_connection_set_exit_on_disconnect(m_bus, FALSE);
    return true;
  }

  // Sends and waits for the reply; null (with the refusal) on an error.
  DBusMessage* Call(DBusMessage* call) {
    DBusError error;
    dbus_error_init(&error);
    DBusMessage* reply =
        dbus_connection_send_with_reply_and_block(m_bus, call, kBusTimeoutMs, &error);
    if (!reply) {
      m_refusal = std::string("RealtimeKit: ") + (error.message ? error.message : "no reply");
      dbus_error_free(&error);
    }
    return reply;
  }

  template <typename T>
  bool Property(const char* name, int type, T* value) {
    DBusMessage* call = dbus_message_new_method_call(kRtkitName, kRtkitPath,
                                                     "org.freedesktop.DBus.Properties", "Get");
    if (!call) return Refused("out of memory");
    const char* interface = kRtkitName;
    dbus_message_append_args(call, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name,
                             DBUS_TYPE_INVALID);
    DBusMessage* reply = Call(call);
    dbus_message_unref(call);
    if (!reply) return false;
    DBusMessageIter it, variant;
    bool ok = dbus_message_iter_init(reply, &it) &&
              dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_VARIANT;
    if (ok) {
      dbus_message_iter_recurse(&it, &variant);
      ok = dbus_message_iter_get_arg_type(&variant) == type;
      if (ok) dbus_message_iter_get_basic(&variant, value);
    }
    dbus_message_unref(reply);
    return ok || Refused(std::string("RealtimeKit: unexpected ") + name);
  }
};

Rtkit& TheRtkit() {
  static auto* rtkit = new Rtkit();  // never destroyed: threads may ask while the process exits
  return *rtkit;
}

// The counts of SoundRealtimeSoFar.
std::mutex g_stateMutex;
SoundRealtimeState g_state;

void Count(int SoundRealtimeState::*count, const std::string& refusal = {}) {
  std::lock_guard lock(g_stateMutex);
  ++(g_state.*count);
  if (g_state.refusal.empty()) g_state.refusal = refusal;
}

void SayRefusedOnce(const std::string& why) {
  static std::atomic<bool> said{false};
  if (said.exchange(true)) return;
  std::fprintf(stderr,
               "orvenda: real-time scheduling refused (%s); the sound threads run at normal "
               "priority\n",
               why.c_str());
}

}  // namespace

bool MakeThreadRealtimeForSound(int priority) {
  if (priority < 1) priority = 1;
  // The bound comes first: a thread must never run real-time without it.
  BoundRealtime(kRtTimeHardUs);
  if (SetFifo(priority)) {
    Register();
    SitOnTheSoundCpu();
    Count(&SoundRealtimeState::grantedDirectly);
    return true;
  }
  const int fifoError = errno;
  Rtkit& rtkit = TheRtkit();
  if (rtkit.MakeRealtime(ThreadId(), priority)) {
    Register();
    SitOnTheSoundCpu();
    Count(&SoundRealtimeState::grantedByRealtimeKit);
    return true;
  }
  const std::string why =
      std::string("SCHED_FIFO: ") + std::strerror(fifoError) + "; " + rtkit.Refusal();
  Count(&SoundRealtimeState::refused, why);
  SayRefusedOnce(why);
  return false;
}

SoundRealtimeState SoundRealtimeSoFar() {
  std::lock_guard lock(g_stateMutex);
  SoundRealtimeState state = g_state;
  state.demoted = g_demoted.load();
  return state;
}
