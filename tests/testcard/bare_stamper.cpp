/*
 * Opens a capture PCM and measures how long after each card completion a second thread gets to
 * read the clock. The reader thread polls the PCM, takes whole periods out of its ring and raises
 * a shared count; the stamping thread turns that count into clock readings. The count and the
 * stamps are shared under one mutex. Once Stop has joined both threads, LagsNs pairs the stamps
 * with the card's log by position, and the free functions at the end store, reload and summarise
 * the lags.
 */
#include "tests/testcard/bare_stamper.h"

#include <alsa/asoundlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <sstream>

#include "platform/sound/realtime.h"
#include "tests/testcard/ideal_stamper.h"

namespace testcard {

namespace {

constexpr unsigned kRate = 8000;
constexpr snd_pcm_uframes_t kPeriodFrames = 80;  // 10 ms, as the program's device asks
// 20 periods of 80 frames, 200 ms at 8000 Hz: how long the reader may be held up before the ring
// is full.
constexpr snd_pcm_uframes_t kRingFrames = 1600;

snd_pcm_t* Pcm(void* handle) { return static_cast<snd_pcm_t*>(handle); }

// A steady clock never steps back, so a change of the system time cannot distort a lag.
std::int64_t NowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

BareStamper::BareStamper(std::string pcm, std::string log)
    : m_pcm(std::move(pcm)), m_log(std::move(log)) {}

BareStamper::~BareStamper() { Stop(); }

bool BareStamper::Start() {
  snd_pcm_t* pcm = nullptr;
  int err = snd_pcm_open(&pcm, m_pcm.c_str(), SND_PCM_STREAM_CAPTURE, 0);
  if (err < 0) {
    m_error = "cannot open " + m_pcm + ": " + snd_strerror(err);
    return false;
  }
  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_uframes_t period = kPeriodFrames, ring = kRingFrames;
  unsigned rate = kRate;
  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  // The near calls write back what was granted, so avail_min follows the granted period. The chain
  // ends at the first failure, with err holding its code for the message.
  if ((err = snd_pcm_hw_params_any(pcm, hw)) < 0 ||
      (err = snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED)) < 0 ||
      (err = snd_pcm_hw_params_set_format(pcm, hw, SND_PCM_FORMAT_S16_LE)) < 0 ||
      (err = snd_pcm_hw_params_set_channels(pcm, hw, 1)) < 0 ||
      (err = snd_pcm_hw_params_set_rate_near(pcm, hw, &rate, nullptr)) < 0 ||
      (err = snd_pcm_hw_params_set_period_size_near(pcm, hw, &period, nullptr)) < 0 ||
      (err = snd_pcm_hw_params_set_buffer_size_near(pcm, hw, &ring)) < 0 ||
      (err = snd_pcm_hw_params(pcm, hw)) < 0 || (err = snd_pcm_sw_params_current(pcm, sw)) < 0 ||
      (err = snd_pcm_sw_params_set_avail_min(pcm, sw, period)) < 0 ||
      (err = snd_pcm_sw_params(pcm, sw)) < 0 || (err = snd_pcm_prepare(pcm)) < 0) {
    m_error = "cannot set " + m_pcm + " up: " + snd_strerror(err);
    snd_pcm_close(pcm);
    return false;
  }
  // Set after the whole setup succeeded: a failed Start has closed its PCM itself and leaves Stop
  // nothing to close.
  m_handle = pcm;
  m_stampsNs.clear();
  m_stop.store(false);
  m_pending = 0;
  m_stamper = std::thread([this] { Stamp(); });
  m_reader = std::thread([this] { Read(); });
  return true;
}

namespace {

// At `priority` on the sound threads' CPU (on refusal the thread runs on
// at normal priority).
void Place(int priority) { MakeThreadRealtimeForSound(priority); }

}  // namespace

void BareStamper::Stamp() {
  Place(kSoundEnginePriority);
  std::unique_lock lock(m_mutex);
  for (;;) {
    // Pending periods come before the stop flag: those already handed over are still stamped, and
    // the thread leaves once the count is zero.
    m_handed.wait(lock, [this] { return m_pending || m_stop.load(); });
    if (!m_pending) return;
    // One reading serves all that is pending: if three periods arrived before this wake-up, they
    // get three equal stamps, keeping one stamp per period.
    const std::int64_t stamp = NowNs();
    for (; m_pending; --m_pending) m_stampsNs.push_back(stamp);
  }
}

void BareStamper::Read() {
  Place(kSoundDevicePriority);

  snd_pcm_t* pcm = Pcm(m_handle);
  const int count = snd_pcm_poll_descriptors_count(pcm);
  std::vector<pollfd> fds(static_cast<std::size_t>(std::max(count, 1)));
  snd_pcm_poll_descriptors(pcm, fds.data(), static_cast<unsigned>(fds.size()));
  std::int16_t frames[kRingFrames];
  {
    std::lock_guard lock(m_mutex);
    // Room for about 82 s of 10 ms periods before a push_back has to reallocate under the lock.
    m_stampsNs.reserve(8192);
  }
  if (snd_pcm_start(pcm) < 0) return;
  while (!m_stop.load(std::memory_order_relaxed)) {
    // The 50 ms limit lets the loop see m_stop even when the card delivers nothing.
    if (poll(fds.data(), fds.size(), 50) <= 0) continue;
    unsigned short revents = 0;
    snd_pcm_poll_descriptors_revents(pcm, fds.data(), static_cast<unsigned>(fds.size()), &revents);
    if (!(revents & POLLIN)) continue;
    const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
    if (avail < 0) return;  // an overrun: the lags end here
    // Rounded down to whole periods: with 250 frames available, 3 periods (240 frames) are read
    // and 10 stay in the ring for the next round.
    const snd_pcm_uframes_t whole = static_cast<snd_pcm_uframes_t>(avail) / kPeriodFrames;
    if (!whole) continue;
    if (snd_pcm_readi(pcm, frames, whole * kPeriodFrames) < 0) return;
    // Notified after the lock is let go, as the program's hand-over does.
    {
      std::lock_guard lock(m_mutex);
      m_pending += whole;
    }
    m_handed.notify_one();
  }
}

void BareStamper::Stop() {
  {
    // Under the mutex, the flag cannot change between the stamper's check of its condition and its
    // going to sleep, which would lose the notification.
    std::lock_guard lock(m_mutex);
    m_stop.store(true);
  }
  m_handed.notify_one();
  // Both threads are joined before the close, since the reader uses the PCM until it ends. A
  // second call, such as the destructor's, finds nothing to join or close.
  if (m_reader.joinable()) m_reader.join();
  if (m_stamper.joinable()) m_stamper.join();
  if (m_handle) {
    snd_pcm_drop(Pcm(m_handle));
    snd_pcm_close(Pcm(m_handle));
    m_handle = nullptr;
  }
}

std::vector<std::int64_t> BareStamper::LagsNs() const {
  std::vector<std::int64_t> lags;
  const std::vector<CardRun> runs = ParseLogFile(m_log);
  const CardRun* run = LongestRun(runs, true);
  if (!run) return lags;
  // The two counts may differ, for example when the card completes a period after the last read;
  // the unpaired tail is dropped.
  const std::size_t n = std::min(run->completionsNs.size(), m_stampsNs.size());
  for (std::size_t k = 0; k < n; ++k) lags.push_back(m_stampsNs[k] - run->completionsNs[k]);
  return lags;
}

void WriteLags(const std::string& path, const std::vector<std::int64_t>& lagsNs) {
  std::ofstream out(path);
  for (const std::int64_t lag : lagsNs) out << lag << '\n';
}

std::vector<std::int64_t> ReadLags(const std::string& path) {
  std::vector<std::int64_t> lags;
  std::ifstream in(path);
  // Ends at the first text that is not a number; a file that cannot be opened gives an empty list.
  for (std::int64_t lag = 0; in >> lag;) lags.push_back(lag);
  return lags;
}

std::string LagsText(std::vector<std::int64_t> lagsNs) {
  if (lagsNs.empty()) return "no periods";
  std::sort(lagsNs.begin(), lagsNs.end());
  // The value at rank q of the sorted lags, in whole microseconds: of 10 lags, 0.5 picks index 5
  // and 0.99 index 9. The min keeps the index inside the list.
  const auto at = [&](double q) {
    return lagsNs[std::min(lagsNs.size() - 1, static_cast<std::size_t>(q * lagsNs.size()))] / 1000;
  };
  std::ostringstream out;
  out << lagsNs.size() << " periods, lag median " << at(0.5) << " us, 90th percentile " << at(0.9)
      << ", 99th " << at(0.99) << ", at most " << lagsNs.back() / 1000;
  return out.str();
}

}  // namespace testcard
