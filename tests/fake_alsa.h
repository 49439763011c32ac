// FakePcm: a scripted PCM behind the AlsaWrapper seam, for the ALSA
// stream's own logic without a sound server. One PCM of one direction, with
// a ring of `buffer` frames in periods of `period`, whose hardware pointer
// moves only when the test says (Advance). It keeps ALSA's rules: the
// output starts at the start threshold and underruns when its pointer
// reaches what was written; the input overruns when the ring is full; a
// prepare empties the ring. Its poll descriptor is a real eventfd, readable
// while the PCM is ready: with room (or sound) of at least avail_min, or of
// a period for a device that ignores avail_min, as sound-server plugins do.
// Any call can be made to fail once with a chosen error, and the next write
// can be held, as a sound server that stops answering holds it.
//
// THREAD SAFETY: the stream calls it on its thread, the test on its own; one
// mutex guards the state.
#pragma once

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/sound/alsa_wrapper.h"

namespace wave_test {

class FakePcm final : public AlsaWrapper {
 public:
  enum class Wakes { kAtAvailMin, kEveryPeriod };
  enum class Call { kReadi, kWritei, kAvail, kPrepare, kStart, kResume, kClose, kOpen };
  struct Config {
    snd_pcm_uframes_t period = 80;
    snd_pcm_uframes_t buffer = 800;
    Wakes wakes = Wakes::kAtAvailMin;
    // What snd_pcm_dump would say: the PCM, then each slave under it, a
    // line each.
    const char* description = "scripted PCM";
    // Output: the delay reported never falls below this, as a server's that
    // goes on counting the silence it plays after the last frame.
    snd_pcm_sframes_t delayFloor = 0;
    // The state stays RUNNING through an underrun, which only the avail
    // call reports (-EPIPE), as PipeWire's plugin does.
    bool xrunOnlyInAvail = false;
  };

  explicit FakePcm(Config config) : m_config(config), m_fd(eventfd(0, EFD_NONBLOCK)) {}
  ~FakePcm() override { close(m_fd); }

  // --- the device, moved by the test ---
  void Advance(snd_pcm_uframes_t frames) {
    std::lock_guard lock(m_mutex);
    if (m_state != SND_PCM_STATE_RUNNING) return;
    m_hw += frames;
    if (m_input && m_hw - m_appl > m_config.buffer) m_state = SND_PCM_STATE_XRUN;
    if (!m_input && m_hw >= m_appl) {
      m_hw = m_appl;
      m_state = SND_PCM_STATE_XRUN;
    }
    Signal();
  }
  void FailNext(Call call, int err) {
    std::lock_guard lock(m_mutex);
    m_fail[call] = err;
  }
  // The next write blocks with the caller's buffer in hand until LetGo.
  void HoldNextWrite() {
    std::lock_guard lock(m_mutex);
    m_hold = Hold::kNext;
  }
  bool WaitHeld() {
    return Eventually([&] { return Get(m_hold) == Hold::kHolding; });
  }
  void LetGo() {
    std::lock_guard lock(m_mutex);
    m_hold = Hold::kNone;
    m_changed.notify_all();
  }
  void Disconnect() {
    std::lock_guard lock(m_mutex);
    m_state = SND_PCM_STATE_DISCONNECTED;
    Signal();
  }
  // Waits until `done` holds, looking again whenever the stream calls the
  // device (and at least every 50 ms, for a state the stream changes
  // between two calls).
  template <typename Done>
  bool Eventually(Done done) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    std::unique_lock lock(m_mutex);
    for (;;) {
      lock.unlock();
      const bool ok = done();
      lock.lock();
      if (ok) return true;
      if (std::chrono::steady_clock::now() >= until) return false;
      m_changed.wait_for(lock, std::chrono::milliseconds(50));
    }
  }
  bool WaitWritten(std::uint64_t frames) {
    return Eventually([&] { return Get(m_appl) >= frames; });
  }
  // The device's pointer when the stream last looked at it.
  std::uint64_t SeenPointer() const { return Get(m_seen); }
  snd_pcm_uframes_t AvailMin() const { return Get(m_availMin); }
  unsigned Prepares() const { return Get(m_prepares); }
  unsigned Starts() const { return Get(m_starts); }
  unsigned Closes() const { return Get(m_closes); }
  std::int16_t LastWritten() const { return Get(m_lastWritten); }
  snd_pcm_state_t State() const { return Get(m_state); }

  // --- AlsaWrapper ---
  int PcmSetHwParams(snd_pcm_t*, const HwRequest&, snd_pcm_uframes_t* period,
                     snd_pcm_uframes_t* buffer) override {
    *period = m_config.period;
    *buffer = m_config.buffer;
    return 0;
  }
  int PcmSetSwParams(snd_pcm_t*, snd_pcm_uframes_t availMin,
                     snd_pcm_uframes_t startThreshold) override {
    std::lock_guard lock(m_mutex);
    m_availMin = availMin;
    m_startThreshold = startThreshold;
    Signal();
    return 0;
  }
  int PcmOpen(snd_pcm_t** pcm, const char*, snd_pcm_stream_t stream, int) override {
    std::lock_guard lock(m_mutex);
    if (const int err = Failed(Call::kOpen)) return err;
    m_input = stream == SND_PCM_STREAM_CAPTURE;
    *pcm = reinterpret_cast<snd_pcm_t*>(this);
    return 0;
  }
  int PcmClose(snd_pcm_t*) override {
    std::lock_guard lock(m_mutex);
    ++m_closes;
    m_changed.notify_all();
    return Failed(Call::kClose);
  }
  int PcmPrepare(snd_pcm_t*) override {
    std::lock_guard lock(m_mutex);
    ++m_prepares;
    if (const int err = Failed(Call::kPrepare)) return err;
    if (m_state == SND_PCM_STATE_DISCONNECTED) return -ENODEV;
    m_hw = m_appl;
    m_state = SND_PCM_STATE_PREPARED;
    Signal();
    return 0;
  }
  int PcmStart(snd_pcm_t*) override {
    std::lock_guard lock(m_mutex);
    ++m_starts;
    if (const int err = Failed(Call::kStart)) return err;
    if (m_state != SND_PCM_STATE_PREPARED) return -EBADFD;
    m_state = SND_PCM_STATE_RUNNING;
    Signal();
    return 0;
  }
  int PcmDrop(snd_pcm_t*) override {
    std::lock_guard lock(m_mutex);
    if (m_state != SND_PCM_STATE_DISCONNECTED) m_state = SND_PCM_STATE_SETUP;
    Signal();
    return 0;
  }
  int PcmResume(snd_pcm_t*) override {
    std::lock_guard lock(m_mutex);
    return Failed(Call::kResume);
  }
  snd_pcm_state_t PcmState(snd_pcm_t*) override {
    std::lock_guard lock(m_mutex);
    m_seen = m_hw;
    if (m_config.xrunOnlyInAvail && m_state == SND_PCM_STATE_XRUN) return SND_PCM_STATE_RUNNING;
    return m_state;
  }
  snd_pcm_sframes_t PcmAvail(snd_pcm_t*) override {
    std::lock_guard lock(m_mutex);
    m_seen = m_hw;
    m_changed.notify_all();
    if (const int err = Failed(Call::kAvail)) return err;
    if (m_state == SND_PCM_STATE_XRUN) return -EPIPE;
    if (m_state == SND_PCM_STATE_DISCONNECTED) return -ENODEV;
    return static_cast<snd_pcm_sframes_t>(Avail());
  }
  int PcmDelay(snd_pcm_t*, snd_pcm_sframes_t* delay) override {
    std::lock_guard lock(m_mutex);
    *delay = static_cast<snd_pcm_sframes_t>(m_input ? m_hw - m_appl : m_appl - m_hw);
    if (!m_input) *delay = std::max(*delay, m_config.delayFloor);
    return 0;
  }
  snd_pcm_sframes_t PcmReadi(snd_pcm_t*, void* buffer, snd_pcm_uframes_t frames) override {
    std::lock_guard lock(m_mutex);
    if (const int err = Failed(Call::kReadi)) return err;
    if (m_state == SND_PCM_STATE_XRUN) return -EPIPE;
    const snd_pcm_uframes_t n = std::min<snd_pcm_uframes_t>(frames, Avail());
    if (n == 0) return -EAGAIN;
    auto* out = static_cast<std::int16_t*>(buffer);
    for (snd_pcm_uframes_t i = 0; i < n; ++i) out[i] = static_cast<std::int16_t>(m_appl + i);
    m_appl += n;
    Signal();
    return static_cast<snd_pcm_sframes_t>(n);
  }
  snd_pcm_sframes_t PcmWritei(snd_pcm_t*, const void* buffer, snd_pcm_uframes_t frames) override {
    std::unique_lock lock(m_mutex);
    if (m_hold == Hold::kNext) {
      m_hold = Hold::kHolding;
      m_changed.notify_all();
      m_changed.wait(lock, [&] { return m_hold != Hold::kHolding; });
    }
    if (const int err = Failed(Call::kWritei)) return err;
    if (m_state == SND_PCM_STATE_XRUN) return -EPIPE;
    const snd_pcm_uframes_t n = std::min<snd_pcm_uframes_t>(frames, Avail());
    if (n == 0) return -EAGAIN;
    // Takes the sound, as a ring's copy does.
    const auto* in = static_cast<const std::int16_t*>(buffer);
    for (snd_pcm_uframes_t i = 0; i < n; ++i) m_lastWritten = in[i];
    m_appl += n;
    if (m_state == SND_PCM_STATE_PREPARED && m_appl - m_hw >= m_startThreshold)
      m_state = SND_PCM_STATE_RUNNING;
    Signal();
    return static_cast<snd_pcm_sframes_t>(n);
  }
  int PcmPollDescriptorsCount(snd_pcm_t*) override { return 1; }
  int PcmPollDescriptors(snd_pcm_t*, pollfd* fds, unsigned space) override {
    if (space < 1) return 0;
    fds[0] = pollfd{m_fd, static_cast<short>(m_input ? POLLIN : POLLOUT), 0};
    return 1;
  }
  int PcmPollDescriptorsRevents(snd_pcm_t*, pollfd*, unsigned, unsigned short* revents) override {
    std::lock_guard lock(m_mutex);
    *revents = 0;
    if (m_state == SND_PCM_STATE_XRUN || m_state == SND_PCM_STATE_DISCONNECTED)
      *revents = POLLERR;
    else if (Ready())
      *revents = m_input ? POLLIN : POLLOUT;
    return 0;
  }
  snd_pcm_type_t PcmType(snd_pcm_t*) override { return SND_PCM_TYPE_IOPLUG; }
  std::string PcmDescription(snd_pcm_t* pcm) override {
    const std::string dump = PcmDump(pcm);
    return dump.substr(0, dump.find('\n'));
  }
  std::string PcmDump(snd_pcm_t*) override { return m_config.description; }

 private:
  template <typename T>
  T Get(const T& member) const {
    std::lock_guard lock(m_mutex);
    return member;
  }
  int Failed(Call call) {
    auto it = m_fail.find(call);
    if (it == m_fail.end()) return 0;
    const int err = it->second;
    m_fail.erase(it);
    return err;
  }
  snd_pcm_uframes_t Avail() const {
    if (m_input) return static_cast<snd_pcm_uframes_t>(m_hw - m_appl);
    return m_config.buffer - static_cast<snd_pcm_uframes_t>(m_appl - m_hw);
  }
  bool Ready() const {
    if (m_state != SND_PCM_STATE_RUNNING && m_state != SND_PCM_STATE_PREPARED) return false;
    if (m_input && m_state != SND_PCM_STATE_RUNNING) return false;
    const snd_pcm_uframes_t need =
        m_config.wakes == Wakes::kAtAvailMin ? m_availMin : m_config.period;
    return Avail() >= need;
  }
  // Keeps the eventfd readable exactly while the PCM is ready or in error.
  void Signal() {
    const bool up =
        Ready() || m_state == SND_PCM_STATE_XRUN || m_state == SND_PCM_STATE_DISCONNECTED;
    std::uint64_t v = 0;
    [[maybe_unused]] ssize_t r = read(m_fd, &v, sizeof v);
    if (up) {
      v = 1;
      r = write(m_fd, &v, sizeof v);
    }
    m_changed.notify_all();
  }

  const Config m_config;
  const int m_fd;
  mutable std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_input = false;
  snd_pcm_state_t m_state = SND_PCM_STATE_SETUP;
  std::uint64_t m_hw = 0;    // the device's pointer
  std::uint64_t m_appl = 0;  // the program's
  snd_pcm_uframes_t m_availMin = 1;
  snd_pcm_uframes_t m_startThreshold = 1;
  std::uint64_t m_seen = 0;
  unsigned m_prepares = 0;
  unsigned m_starts = 0;
  std::map<Call, int> m_fail;
  enum class Hold { kNone, kNext, kHolding } m_hold = Hold::kNone;
  unsigned m_closes = 0;
  std::int16_t m_lastWritten = 0;
};

}  // namespace wave_test
