#include "platform/alsa_stream.h"

#include <alsa/asoundlib.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/message_queue.h"
#include "platform/wave_header.h"

namespace {

// The device's ring: periods of 10 ms; the pulse plugin wants three or more.
constexpr unsigned kPeriodUs = 10000;
constexpr unsigned kInputBufferUs = 200000;
constexpr unsigned kOutputBufferUs = 100000;
// The longest a caller waits for the stream's lock, which the stream's
// thread holds while it calls the PCM, and for the thread to end at the
// close: a sound server that does not answer holds the PCM's calls without
// a limit, and the stream is then given up.
constexpr auto kCallerWait = std::chrono::milliseconds(500);
// The longest the thread sleeps while a played buffer is due, in case the
// device's delay does not move as expected.
constexpr std::int64_t kMaxWaitNs = 50'000'000;
constexpr std::int64_t kMinWaitNs = 200'000;

MMRESULT OpenResult(int err) {
  switch (err) {
    case -EBUSY:
      return MMSYSERR_ALLOCATED;
    case -ENOENT:
    case -ENODEV:
    case -ENXIO:
      return MMSYSERR_BADDEVICEID;
    default:
      return MMSYSERR_NODRIVER;
  }
}

struct Entry {
  WAVEHDR* header = nullptr;
  DWORD done = 0;              // bytes filled (input) or copied to the device (output)
  std::uint64_t endFrame = 0;  // output: stream frame after its last one, once copied
};

}  // namespace

struct AlsaStream::Impl {
  Setup setup;
  snd_pcm_t* pcm = nullptr;
  int wake = -1;  // eventfd
  unsigned rate = 8000;
  unsigned blockAlign = 2;
  std::vector<char> scratch;  // input read with no buffer queued
  std::thread thread;

  mutable std::timed_mutex mutex;
  std::deque<Entry> queue;
  std::atomic<bool> quit{false};
  mutable std::atomic<bool> lost{false};  // a caller found the stream's thread stuck in the PCM

  // The stream's thread has ended; the PCM is closed.
  std::mutex endMutex;
  std::condition_variable endChanged;
  bool ended = false;
  bool failed = false;
  bool startPending = false;  // input: waveInStart seen, snd_pcm_start not yet made
  bool running = false;       // input: the device records
  bool dropPending = false;   // a reset: the device's ring is to be dropped
  std::uint64_t written = 0;  // output: frames copied since the last prepare
  std::uint64_t played = 0;   // output: frames the device has played of those
  unsigned xruns = 0;
  snd_pcm_uframes_t periodFrames = 0;
  snd_pcm_uframes_t bufferFrames = 0;
  std::string source;  // the PCM's type and name

  ~Impl() {
    if (pcm) snd_pcm_close(pcm);
    if (wake >= 0) close(wake);
  }

  // The stream's lock for a caller, or none (and the stream lost) when the
  // stream's thread has held it too long.
  std::unique_lock<std::timed_mutex> Hold() const {
    std::unique_lock lock(mutex, std::defer_lock);
    if (lost.load() || !lock.try_lock_for(kCallerWait)) {
      lost = true;
      return {};
    }
    return lock;
  }

  // Tells the thread to end and waits for it a bounded time: true when it
  // has ended (and is joined); otherwise it is left to end on its own.
  bool EndThread() {
    quit = true;
    Wake();
    std::unique_lock lock(endMutex);
    if (!lost.load() && endChanged.wait_for(lock, kCallerWait, [&] { return ended; })) {
      lock.unlock();
      thread.join();
      return true;
    }
    lost = true;
    thread.detach();
    return false;
  }

  void Wake() const {
    const std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
  }

  // --- on the stream's thread, with the mutex held ---

  // Recovers from an overrun or underrun; any other error fails the device.
  bool Recover(int err) {
    if (err == -EAGAIN) return true;
    if (err == -EPIPE || err == -ESTRPIPE) {
      ++xruns;
      if (err == -ESTRPIPE && snd_pcm_resume(pcm) == 0) return true;
      if (snd_pcm_prepare(pcm) < 0) return Fail();
      if (setup.input && running && snd_pcm_start(pcm) < 0) return Fail();
      if (!setup.input) played = written;  // whatever was in the ring is gone
      return true;
    }
    return Fail();
  }

  // The device has stopped working: it says so once, behind its returns.
  bool Fail() {
    if (!failed && !quit) {
      PostThreadMessage(setup.threadId, setup.input ? MM_WIM_FAILED : MM_WOM_FAILED, setup.handle,
                        MMSYSERR_NODRIVER);
    }
    failed = true;
    return false;
  }

  void Return(Entry& e, std::chrono::steady_clock::time_point readyAt, bool byReset) {
    WAVEHDR* h = e.header;
    if (setup.input) h->dwBytesRecorded = e.done;
    MarkHeaderDone(h);
    if (!byReset) {
      if (WaveObserver* o = setup.observer ? setup.observer->load() : nullptr)
        o->OnBufferReady(setup.input, h, readyAt);
    }
    PostThreadMessage(setup.threadId, setup.input ? MM_WIM_DATA : MM_WOM_DONE, setup.handle,
                      reinterpret_cast<LPARAM>(h));
  }

  DWORD Usable(const WAVEHDR* h) const {
    return h->dwBufferLength - h->dwBufferLength % blockAlign;
  }

  void ProcessInput(std::chrono::steady_clock::time_point readyAt) {
    if (startPending) {
      startPending = false;
      if (snd_pcm_state(pcm) != SND_PCM_STATE_RUNNING) {
        const int err = snd_pcm_start(pcm);
        if (err < 0 && !Recover(err)) return;
      }
      running = true;
    }
    // Zero-length buffers are full at once.
    while (!queue.empty() && Usable(queue.front().header) == 0) {
      Return(queue.front(), readyAt, false);
      queue.pop_front();
    }
    if (!running) return;
    // Non-blocking reads take what the device has, up to the room given.
    for (int guard = 0; guard < 64; ++guard) {
      snd_pcm_sframes_t got;
      if (!queue.empty()) {
        Entry& e = queue.front();
        const snd_pcm_uframes_t room = (Usable(e.header) - e.done) / blockAlign;
        got = snd_pcm_readi(pcm, e.header->lpData + e.done, room);
        if (got > 0) {
          e.done += static_cast<DWORD>(got) * blockAlign;
          if (e.done >= Usable(e.header)) {
            Return(e, readyAt, false);
            queue.pop_front();
          }
        }
      } else {
        got = snd_pcm_readi(pcm, scratch.data(), scratch.size() / blockAlign);
      }
      if (got == -EAGAIN || got == 0) return;
      if (got < 0 && !Recover(static_cast<int>(got))) return;
    }
  }

  void ProcessOutput(std::chrono::steady_clock::time_point readyAt) {
    snd_pcm_state_t state = snd_pcm_state(pcm);
    if (state == SND_PCM_STATE_XRUN) {
      if (!Recover(-EPIPE)) return;
      state = snd_pcm_state(pcm);
    }
    // Copy what the ring has room for, in the order of writing.
    for (Entry& e : queue) {
      const DWORD usable = Usable(e.header);
      if (e.done >= usable) {
        if (e.endFrame == 0 && usable == 0) e.endFrame = written;
        continue;
      }
      const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm);
      if (avail < 0) {
        if (!Recover(static_cast<int>(avail))) return;
        break;
      }
      if (avail == 0) break;
      const snd_pcm_uframes_t left = (usable - e.done) / blockAlign;
      const snd_pcm_sframes_t put =
          snd_pcm_writei(pcm, e.header->lpData + e.done,
                         std::min<snd_pcm_uframes_t>(left, static_cast<snd_pcm_uframes_t>(avail)));
      if (put == -EAGAIN) break;
      if (put < 0) {
        if (!Recover(static_cast<int>(put))) return;
        break;
      }
      e.done += static_cast<DWORD>(put) * blockAlign;
      written += static_cast<std::uint64_t>(put);
      if (e.done >= usable) e.endFrame = written;
      if (e.done < usable) break;
    }
    // What has been played: everything written but the device's delay.
    state = snd_pcm_state(pcm);
    if (state == SND_PCM_STATE_RUNNING || state == SND_PCM_STATE_DRAINING) {
      snd_pcm_sframes_t delay = 0;
      const int err = snd_pcm_delay(pcm, &delay);
      if (err == 0) {
        const std::uint64_t d = delay > 0 ? static_cast<std::uint64_t>(delay) : 0;
        played = std::max(played, written > d ? written - d : 0);
      } else if (!Recover(err)) {
        return;
      }
    } else if (state == SND_PCM_STATE_XRUN || state == SND_PCM_STATE_SETUP ||
               state == SND_PCM_STATE_PREPARED) {
      played = written;  // nothing is left to play
    } else if (state == SND_PCM_STATE_DISCONNECTED) {
      Fail();
      return;
    }
    while (!queue.empty()) {
      Entry& e = queue.front();
      if (e.done < Usable(e.header) || e.endFrame > played) break;
      Return(e, readyAt, false);
      queue.pop_front();
    }
  }

  // What to wait for next: the PCM (true) and for how long (-1: no limit).
  bool NextWait(std::int64_t* timeoutNs) const {
    *timeoutNs = -1;
    if (failed || quit) return false;
    if (setup.input) return running;
    bool uncopied = false;
    for (const Entry& e : queue) {
      if (e.done < Usable(e.header)) {
        uncopied = true;
        break;
      }
    }
    if (!queue.empty() && queue.front().done >= Usable(queue.front().header)) {
      const std::uint64_t end = queue.front().endFrame;
      const std::uint64_t left = end > played ? end - played : 0;
      std::int64_t ns = static_cast<std::int64_t>(left * 1'000'000'000ull / rate);
      *timeoutNs = std::clamp(ns, kMinWaitNs, kMaxWaitNs);
    }
    return uncopied;
  }

  void Run() {
    std::vector<pollfd> fds;
    auto readyAt = std::chrono::steady_clock::now();
    for (;;) {
      bool wantPcm;
      std::int64_t timeoutNs;
      {
        std::lock_guard lock(mutex);
        if (quit) return;
        if (!failed) {
          if (dropPending) {
            dropPending = false;
            snd_pcm_drop(pcm);
            if (snd_pcm_prepare(pcm) < 0) Fail();
            written = played = 0;
          }
          if (!failed) {
            if (setup.input)
              ProcessInput(readyAt);
            else
              ProcessOutput(readyAt);
          }
        }
        wantPcm = NextWait(&timeoutNs);
      }
      fds.assign(1, pollfd{wake, POLLIN, 0});
      int pcmFds = 0;
      if (wantPcm) {
        pcmFds = snd_pcm_poll_descriptors_count(pcm);
        fds.resize(1 + pcmFds);
        snd_pcm_poll_descriptors(pcm, fds.data() + 1, pcmFds);
      }
      timespec ts{};
      if (timeoutNs >= 0) {
        ts.tv_sec = timeoutNs / 1'000'000'000;
        ts.tv_nsec = timeoutNs % 1'000'000'000;
      }
      const int n = ppoll(fds.data(), fds.size(), timeoutNs >= 0 ? &ts : nullptr, nullptr);
      readyAt = std::chrono::steady_clock::now();
      if (n > 0 && (fds[0].revents & POLLIN)) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t r = read(wake, &count, sizeof count);
      }
      if (n > 0 && pcmFds > 0) {
        unsigned short revents = 0;
        std::lock_guard lock(mutex);
        snd_pcm_poll_descriptors_revents(pcm, fds.data() + 1, pcmFds, &revents);
        if (revents & POLLERR) {
          // An xrun or a lost device: the next pass finds out which.
          const snd_pcm_state_t s = snd_pcm_state(pcm);
          if (s == SND_PCM_STATE_DISCONNECTED) Fail();
        }
      }
    }
  }
};

AlsaStream::AlsaStream(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

AlsaStream::~AlsaStream() {
  if (m_impl && m_impl->thread.joinable()) m_impl->EndThread();
}

bool AlsaStream::Exists(const std::string& pcmName, bool input) {
  snd_pcm_t* pcm = nullptr;
  const int err =
      snd_pcm_open(&pcm, pcmName.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                   SND_PCM_NONBLOCK);
  if (err == 0) snd_pcm_close(pcm);
  return err == 0 || err == -EBUSY;
}

MMRESULT AlsaStream::Open(const Setup& setup, std::unique_ptr<AlsaStream>* stream) {
  auto impl = std::make_shared<Impl>();
  impl->setup = setup;
  const WAVEFORMATEX& f = setup.format;
  impl->rate = f.nSamplesPerSec;
  impl->blockAlign = f.nBlockAlign;

  int err = snd_pcm_open(&impl->pcm, setup.pcmName.c_str(),
                         setup.input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                         SND_PCM_NONBLOCK);
  if (err < 0) {
    impl->pcm = nullptr;
    return OpenResult(err);
  }
  snd_pcm_t* pcm = impl->pcm;

  snd_pcm_hw_params_t* hw;
  snd_pcm_hw_params_alloca(&hw);
  snd_pcm_hw_params_any(pcm, hw);
  unsigned periodUs = kPeriodUs;
  unsigned bufferUs = setup.input ? kInputBufferUs : kOutputBufferUs;
  if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
      snd_pcm_hw_params_set_format(
          pcm, hw, f.wBitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8) < 0 ||
      snd_pcm_hw_params_set_channels(pcm, hw, f.nChannels) < 0 ||
      snd_pcm_hw_params_set_rate(pcm, hw, f.nSamplesPerSec, 0) < 0) {
    return WAVERR_BADFORMAT;
  }
  unsigned periodsMin = 3;
  snd_pcm_hw_params_set_periods_min(pcm, hw, &periodsMin, nullptr);
  snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
  snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
  if ((err = snd_pcm_hw_params(pcm, hw)) < 0) return OpenResult(err);

  snd_pcm_uframes_t period = 0, buffer = 0;
  snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
  snd_pcm_hw_params_get_buffer_size(hw, &buffer);
  impl->periodFrames = period;
  impl->bufferFrames = buffer;
  impl->source = std::string(snd_pcm_type_name(snd_pcm_type(pcm))) + ": " + setup.pcmName;

  snd_pcm_sw_params_t* sw;
  snd_pcm_sw_params_alloca(&sw);
  snd_pcm_sw_params_current(pcm, sw);
  snd_pcm_sw_params_set_avail_min(pcm, sw, period);
  // Output starts with its first frame, so that even a short buffer plays;
  // input starts only with waveInStart.
  snd_pcm_sw_params_set_start_threshold(pcm, sw, setup.input ? buffer * 2 : 1);
  if ((err = snd_pcm_sw_params(pcm, sw)) < 0) return OpenResult(err);
  if ((err = snd_pcm_prepare(pcm)) < 0) return OpenResult(err);

  impl->scratch.resize(period * f.nBlockAlign);
  impl->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl->wake < 0) return MMSYSERR_NOMEM;
  try {
    // The thread shares the stream's state: given up at the close, it ends
    // on its own, and closes the PCM itself, since on a sound server that
    // does not answer that close may not come back.
    impl->thread = std::thread([self = impl] {
      self->Run();
      snd_pcm_close(self->pcm);
      self->pcm = nullptr;
      std::lock_guard lock(self->endMutex);
      self->ended = true;
      self->endChanged.notify_all();
    });
  } catch (const std::system_error&) {
    return MMSYSERR_NOMEM;
  }
  stream->reset(new AlsaStream(std::move(impl)));
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::Queue(WAVEHDR* header, UINT size) {
  {
    const auto lock = m_impl->Hold();
    if (!lock) return MMSYSERR_NODRIVER;
    // A call that found the device just before its close: it is gone now.
    if (m_impl->quit) return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = CheckQueueableHeader(header, size); r != MMSYSERR_NOERROR) return r;
    if (m_impl->failed) return MMSYSERR_NODRIVER;
    MarkHeaderQueued(header);
    if (m_impl->setup.input) header->dwBytesRecorded = 0;
    m_impl->queue.push_back(Entry{header, 0, 0});
  }
  m_impl->Wake();
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::Prepare(WAVEHDR* header, UINT size, bool prepare) {
  const auto lock = m_impl->Hold();
  if (!lock) return MMSYSERR_NODRIVER;
  if (m_impl->quit) return MMSYSERR_INVALHANDLE;
  return prepare ? PrepareWaveHeader(header, size) : UnprepareWaveHeader(header, size);
}

MMRESULT AlsaStream::Start() {
  {
    const auto lock = m_impl->Hold();
    if (!lock) return MMSYSERR_NODRIVER;
    if (m_impl->quit) return MMSYSERR_INVALHANDLE;
    if (!m_impl->setup.input) return MMSYSERR_NOTSUPPORTED;
    if (m_impl->failed) return MMSYSERR_NODRIVER;
    if (m_impl->running || m_impl->startPending) return MMSYSERR_NOERROR;
    m_impl->startPending = true;
  }
  m_impl->Wake();
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::Reset() {
  {
    // A stream lost in the PCM keeps the buffers it holds: its thread may
    // still fill or return them.
    const auto lock = m_impl->Hold();
    if (!lock) return MMSYSERR_NODRIVER;
    if (m_impl->quit) return MMSYSERR_INVALHANDLE;
    const auto now = std::chrono::steady_clock::now();
    while (!m_impl->queue.empty()) {
      m_impl->Return(m_impl->queue.front(), now, true);
      m_impl->queue.pop_front();
    }
    m_impl->running = false;
    m_impl->startPending = false;
    m_impl->dropPending = true;
  }
  m_impl->Wake();
  return MMSYSERR_NOERROR;
}

MMRESULT AlsaStream::Close() {
  {
    const auto lock = m_impl->Hold();
    if (!lock) {
      // Lost in the PCM: the thread ends when the PCM lets it go.
      m_impl->quit = true;
      m_impl->Wake();
      return MMSYSERR_NODRIVER;
    }
    if (m_impl->quit) return MMSYSERR_INVALHANDLE;
    if (!m_impl->queue.empty()) return WAVERR_STILLPLAYING;
    m_impl->quit = true;
  }
  if (m_impl->thread.joinable()) m_impl->EndThread();
  return MMSYSERR_NOERROR;
}

unsigned AlsaStream::Xruns() const {
  const auto lock = m_impl->Hold();
  if (!lock) return 0;
  return m_impl->xruns;
}

bool AlsaStream::Failed() const {
  const auto lock = m_impl->Hold();
  if (!lock) return true;
  return m_impl->failed;
}

WaveDeviceStats AlsaStream::Stats() const {
  WaveDeviceStats s;
  const auto lock = m_impl->Hold();
  if (!lock) {
    s.failed = TRUE;  // not answering
    return s;
  }
  s.xruns = m_impl->xruns;
  s.failed = m_impl->failed ? TRUE : FALSE;
  s.periodFrames = static_cast<DWORD>(m_impl->periodFrames);
  s.bufferFrames = static_cast<DWORD>(m_impl->bufferFrames);
  std::snprintf(s.source, sizeof s.source, "%s", m_impl->source.c_str());
  return s;
}
