#include "platform/sound/alsa_stream.h"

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

#include "platform/sound/alsa_devices.h"
#include "platform/sound/alsa_wrapper.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wave_header.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The device's ring: periods of 10 ms; the pulse plugin wants three or more.
constexpr unsigned kPeriodUs = 10000;
constexpr unsigned kInputBufferUs = 200000;
constexpr unsigned kOutputBufferUs = 100000;
// While sound should move, the thread looks at the pointer at least this
// often, and a pointer that has not moved for kStallNs is a stall.
constexpr std::int64_t kLookNs = 100'000'000;
constexpr std::int64_t kStallNs = 500'000'000;
// The longest a caller waits for the stream's lock, which the stream's
// thread holds while it calls the PCM, and for the thread to end at the
// close: a sound server that does not answer holds the PCM's calls without
// a limit, and the stream is then given up.
constexpr auto kCallerWait = std::chrono::milliseconds(500);
// How often a device that cannot be asked to wake the thread at a given
// pointer is looked at near a completion.
constexpr std::int64_t kNearNs = 1'000'000;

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

// A lock whose waits can be bounded, built on a plain mutex and a
// condition variable: std::timed_mutex waits with pthread_mutex_clocklock,
// which ThreadSanitizer does not see, so it would report every unlock.
class BoundedMutex {
 public:
  void lock() {
    std::unique_lock guard(m_mutex);
    m_free.wait(guard, [&] { return !m_held; });
    m_held = true;
  }
  template <typename Duration>
  bool try_lock_for(Duration d) {
    std::unique_lock guard(m_mutex);
    if (!m_free.wait_for(guard, d, [&] { return !m_held; })) return false;
    m_held = true;
    return true;
  }
  void unlock() {
    {
      std::lock_guard guard(m_mutex);
      m_held = false;
    }
    m_free.notify_one();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_free;
  bool m_held = false;  // guarded by m_mutex
};

struct Entry {
  WAVEHDR* header = nullptr;
  DWORD done = 0;              // bytes filled (input) or copied to the device (output)
  std::uint64_t endFrame = 0;  // output: stream frame after its last one, once copied
  bool copied = false;         // output: all of it is in the ring
};

}  // namespace

struct AlsaStream::Impl {
  Setup setup;
  bool input = true;
  AlsaWrapper* alsa = nullptr;
  snd_pcm_t* pcm = nullptr;
  int wake = -1;  // eventfd
  unsigned rate = 8000;
  unsigned blockAlign = 2;
  snd_pcm_uframes_t periodFrames = 0;
  snd_pcm_uframes_t bufferFrames = 0;
  std::string source;         // the PCM's type and name
  std::vector<char> scratch;  // input read with no buffer queued
  std::thread thread;

  mutable BoundedMutex mutex;
  std::deque<Entry> queue;
  std::atomic<bool> quit{false};
  mutable std::atomic<bool> lost{false};  // a caller found the stream's thread stuck in the PCM

  // The stream's thread has ended; the PCM is closed.
  std::mutex endMutex;
  std::condition_variable endChanged;
  bool ended = false;
  bool failed = false;
  bool startPending = false;       // input: waveInStart seen, snd_pcm_start not yet made
  bool running = false;            // input: the device records
  bool dropPending = false;        // a reset: the device's ring is to be dropped
  std::uint64_t written = 0;       // output: frames copied since the open
  std::uint64_t played = 0;        // output: frames the device's pointer has passed of those
  std::uint64_t moved = 0;         // frames the device has moved since the open (either way)
  bool ranDry = false;             // output: the ring emptied with nothing more to play
  bool discarded = false;          // input: sound was read with no buffer to hold it
  snd_pcm_uframes_t availMin = 0;  // as last set on the device
  // The PCM is a sound server's plugin (PulseAudio's, PipeWire's, JACK's),
  // not a device whose waits block in the kernel.
  bool serverClient = false;
  // The device can be asked to wake the thread at a pointer (avail_min).
  // Not a server's plugin: PulseAudio's wakes at every period whatever
  // avail_min says, and PipeWire's takes avail_min as the latency its graph
  // should run at, so changing it moves the graph's cycle.
  bool wakesAtAvailMin = true;
  unsigned xruns = 0;
  unsigned stalls = 0;
  SteadyTime lastMove{};  // the last move, or when sound should have begun to move
  SteadyTime movedAt{};   // the last move only: the position's moment
  bool stalled = false;

  ~Impl() {
    if (pcm) alsa->PcmClose(pcm);
    if (wake >= 0) close(wake);
  }

  // The stream's lock for a caller, or none (and the stream lost) when the
  // stream's thread has held it too long.
  std::unique_lock<BoundedMutex> Hold() const {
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

  DWORD Usable(const WAVEHDR* h) const {
    return h->dwBufferLength - h->dwBufferLength % blockAlign;
  }
  std::int64_t FramesToNs(std::uint64_t frames) const {
    return static_cast<std::int64_t>(frames * 1'000'000'000ull / rate);
  }

  // --- on the stream's thread, with the mutex held ---

  // The device has stopped working: it says so once, behind its returns.
  bool Fail() {
    if (!failed && !quit) setup.target.Failed();
    failed = true;
    return false;
  }

  // Recovers from an overrun or underrun, counting it when sound was lost;
  // any other error fails the device.
  bool Recover(int err, bool lostSound) {
    if (err == -EAGAIN || err == -EINTR) return true;
    if (err == -EPIPE || err == -ESTRPIPE) {
      if (lostSound) ++xruns;
      if (err == -ESTRPIPE && alsa->PcmResume(pcm) == 0) return true;
      if (alsa->PcmPrepare(pcm) < 0) return Fail();
      if (input && running && alsa->PcmStart(pcm) < 0) return Fail();
      if (!input) played = written;  // whatever was in the ring is gone
      return true;
    }
    return Fail();
  }

  bool SetAvailMin(snd_pcm_uframes_t frames) {
    frames = std::clamp<snd_pcm_uframes_t>(frames, 1, bufferFrames);
    if (frames == availMin) return true;
    const snd_pcm_uframes_t start = input ? bufferFrames * 2 : 1;
    if (const int err = alsa->PcmSetSwParams(pcm, frames, start); err < 0)
      return Recover(err, false);
    availMin = frames;
    return true;
  }

  void Moved(std::uint64_t frames, SteadyTime now) {
    if (frames == 0) return;
    moved += frames;
    lastMove = now;
    movedAt = now;
    stalled = false;
  }

  // Counts a stall once while sound should move and the pointer stands still.
  void LookForStall(SteadyTime now, bool shouldMove) {
    if (!shouldMove) {
      lastMove = now;
      return;
    }
    if (!stalled && now - lastMove >= std::chrono::nanoseconds(kStallNs)) {
      stalled = true;
      ++stalls;
    }
  }

  void Return(Entry& e, SteadyTime readyAt, bool byReset) {
    if (!byReset) {
      if (WaveObserver* o = setup.observer ? setup.observer->load() : nullptr)
        o->OnBufferReady(input, e.header, readyAt);
    }
    setup.target.Returned(e.header, e.done);
  }

  // Whole periods of what the device offers, or all of it when that is
  // less than a period: reading or writing whole periods keeps the next
  // wake-up on the device's next period boundary.
  snd_pcm_uframes_t WholePeriods(snd_pcm_uframes_t avail) const {
    return avail >= periodFrames ? avail - avail % periodFrames : 0;
  }

  void ProcessInput(SteadyTime readyAt) {
    if (startPending) {
      startPending = false;
      if (alsa->PcmState(pcm) != SND_PCM_STATE_RUNNING) {
        const int err = alsa->PcmStart(pcm);
        if (err < 0 && !Recover(err, false)) return;
      }
      running = true;
      lastMove = readyAt;
    }
    // Zero-length buffers are full at once.
    while (!queue.empty() && Usable(queue.front().header) == 0) {
      Return(queue.front(), readyAt, false);
      queue.pop_front();
    }
    if (!running) return;
    if (alsa->PcmState(pcm) == SND_PCM_STATE_XRUN && !Recover(-EPIPE, true)) return;
    const snd_pcm_sframes_t avail = alsa->PcmAvail(pcm);
    if (avail < 0) {
      Recover(static_cast<int>(avail), true);
      return;
    }
    snd_pcm_uframes_t budget = WholePeriods(static_cast<snd_pcm_uframes_t>(avail));
    while (budget > 0) {
      snd_pcm_sframes_t got;
      if (!queue.empty()) {
        Entry& e = queue.front();
        const snd_pcm_uframes_t room = (Usable(e.header) - e.done) / blockAlign;
        got = alsa->PcmReadi(pcm, e.header->lpData + e.done, std::min(room, budget));
        if (got > 0) {
          e.done += static_cast<DWORD>(got) * blockAlign;
          if (e.done >= Usable(e.header)) {
            Return(e, readyAt, false);
            queue.pop_front();
          }
        }
      } else {
        got = alsa->PcmReadi(pcm, scratch.data(),
                             std::min<snd_pcm_uframes_t>(budget, scratch.size() / blockAlign));
        if (got > 0) discarded = true;
      }
      if (got == -EAGAIN || got == 0) break;
      if (got < 0) {
        Recover(static_cast<int>(got), true);
        return;
      }
      Moved(static_cast<std::uint64_t>(got), readyAt);
      budget -= static_cast<snd_pcm_uframes_t>(got);
    }
  }

  bool AnyUncopied() const {
    for (const Entry& e : queue)
      if (!e.copied) return true;
    return false;
  }

  // The ring ran empty: everything written has been taken. With sound still
  // waiting to be copied that is an underrun that lost sound; otherwise the
  // stream simply came to its end, and only sound written after it counts
  // one (a gap before it).
  bool RanEmpty(SteadyTime now) {
    const bool lost = AnyUncopied();
    Moved(written - played, now);
    if (!Recover(-EPIPE, lost)) return false;
    if (!lost) ranDry = true;
    return true;
  }

  // Where the device's pointer is. On a device whose room is its ring, the
  // pointer is the frames written less those still in the ring (period-
  // granular on hardware, as the device moves it). A sound server's plugin
  // hands the sound on to its server at once (PulseAudio's shows the whole
  // ring free a moment after it was filled, and then more room than the
  // ring has): its position is what the server says is still to be heard.
  bool UpdatePlayed(SteadyTime now) {
    const snd_pcm_state_t state = alsa->PcmState(pcm);
    if (state == SND_PCM_STATE_DISCONNECTED) return Fail();
    if (state == SND_PCM_STATE_XRUN) return RanEmpty(now);
    if (state != SND_PCM_STATE_RUNNING && state != SND_PCM_STATE_DRAINING) {
      Moved(written - played, now);
      played = written;  // nothing is left to play
      return true;
    }
    // The avail call also brings a plugin's state up to date: PipeWire's
    // shows its underrun only there.
    const snd_pcm_sframes_t avail = alsa->PcmAvail(pcm);
    if (avail == -EPIPE) return RanEmpty(now);
    if (avail < 0) return Recover(static_cast<int>(avail), AnyUncopied());
    std::uint64_t inRing;
    if (!serverClient && static_cast<snd_pcm_uframes_t>(avail) <= bufferFrames) {
      inRing = bufferFrames - static_cast<snd_pcm_uframes_t>(avail);
    } else {
      snd_pcm_sframes_t delay = 0;
      if (const int err = alsa->PcmDelay(pcm, &delay); err < 0) {
        if (err == -EPIPE) return RanEmpty(now);
        return Recover(err, AnyUncopied());
      }
      inRing = delay > 0 ? static_cast<std::uint64_t>(delay) : 0;
    }
    const std::uint64_t pointer = written - std::min(inRing, written);
    if (pointer > played) {
      Moved(pointer - played, now);
      played = pointer;
    }
    return true;
  }

  void ReturnPlayed(SteadyTime readyAt) {
    while (!queue.empty()) {
      Entry& e = queue.front();
      if (!e.copied || e.endFrame > played) break;
      Return(e, readyAt, false);
      queue.pop_front();
    }
  }

  // Copies whole periods of the waiting buffers into the ring, in order.
  bool CopyOut() {
    if (!AnyUncopied()) return true;
    const snd_pcm_sframes_t avail = alsa->PcmAvail(pcm);
    if (avail < 0) return Recover(static_cast<int>(avail), true);
    snd_pcm_uframes_t budget = WholePeriods(static_cast<snd_pcm_uframes_t>(avail));
    for (Entry& e : queue) {
      if (e.copied) continue;
      const DWORD usable = Usable(e.header);
      if (e.done < usable) {
        if (budget == 0) break;
        if (ranDry) {
          ++xruns;  // the ring had run empty before this sound came
          ranDry = false;
        }
        const snd_pcm_uframes_t left = (usable - e.done) / blockAlign;
        const snd_pcm_sframes_t put =
            alsa->PcmWritei(pcm, e.header->lpData + e.done, std::min(left, budget));
        if (put == -EAGAIN || put == 0) break;
        if (put < 0) return Recover(static_cast<int>(put), true);
        e.done += static_cast<DWORD>(put) * blockAlign;
        written += static_cast<std::uint64_t>(put);
        budget -= static_cast<snd_pcm_uframes_t>(put);
        if (e.done < usable) break;
      }
      e.copied = true;
      e.endFrame = written;
    }
    return true;
  }

  void ProcessOutput(SteadyTime readyAt) {
    if (!UpdatePlayed(readyAt)) return;
    ReturnPlayed(readyAt);
    if (!CopyOut()) return;
    // A zero-length buffer behind played ones is done at once.
    ReturnPlayed(readyAt);
  }

  // What to wait for next: whether the PCM's descriptors, and for how long
  // (-1: no limit). Sets the device's avail_min for the wait.
  bool NextWait(SteadyTime now, std::int64_t* timeoutNs) {
    *timeoutNs = -1;
    if (failed || quit) return false;
    if (input) {
      if (!running) return false;
      LookForStall(now, true);
      *timeoutNs = kLookNs;
      return true;
    }
    if (queue.empty()) {
      LookForStall(now, false);
      return false;
    }
    LookForStall(now, true);
    if (AnyUncopied()) {
      // Room for a period comes with the device's next period.
      if (!SetAvailMin(periodFrames)) return false;
      *timeoutNs = kLookNs;
      return true;
    }
    // All in the ring: wake when the pointer passes the front buffer's end.
    const std::uint64_t end = queue.front().endFrame;
    const std::uint64_t left = end > played ? end - played : 0;
    if (wakesAtAvailMin) {
      if (!SetAvailMin(static_cast<snd_pcm_uframes_t>(bufferFrames - (written - end)))) {
        return false;
      }
      *timeoutNs = std::min(kLookNs, FramesToNs(left + 2 * periodFrames));
      return true;
    }
    // The device wakes the thread at its own pace: look near the end.
    *timeoutNs = std::clamp(FramesToNs(left) - FramesToNs(periodFrames), kNearNs, kLookNs);
    return false;
  }

  // After a wait that the PCM ended: an output device that signals room
  // short of the avail_min it was given, or counts room beyond its ring,
  // cannot be asked to wake the thread at a completion.
  void CheckWakeUp(unsigned short revents) {
    if (input || !(revents & POLLOUT) || AnyUncopied() || queue.empty()) return;
    if (alsa->PcmState(pcm) != SND_PCM_STATE_RUNNING) return;
    const snd_pcm_sframes_t avail = alsa->PcmAvail(pcm);
    if (avail < 0) return;
    const auto room = static_cast<snd_pcm_uframes_t>(avail);
    if (room < availMin || room > bufferFrames) wakesAtAvailMin = false;
  }

  void Run() {
    // Real time only where every wait of this thread blocks in the kernel:
    // a sound server's plugin may spin on the server's thread, which a
    // real-time thread would starve.
    if (!serverClient) MakeThreadRealtimeForSound(kSoundDevicePriority);
    std::vector<pollfd> fds;
    auto readyAt = std::chrono::steady_clock::now();
    lastMove = readyAt;
    for (;;) {
      bool wantPcm;
      std::int64_t timeoutNs;
      {
        std::lock_guard lock(mutex);
        if (quit) return;
        if (!failed) {
          if (dropPending) {
            dropPending = false;
            alsa->PcmDrop(pcm);
            if (alsa->PcmPrepare(pcm) < 0) Fail();
            played = written;
            ranDry = false;
            discarded = false;
          }
          if (!failed) {
            if (input)
              ProcessInput(readyAt);
            else
              ProcessOutput(readyAt);
          }
        }
        wantPcm = NextWait(readyAt, &timeoutNs);
      }
      fds.assign(1, pollfd{wake, POLLIN, 0});
      int pcmFds = 0;
      if (wantPcm) {
        pcmFds = std::max(0, alsa->PcmPollDescriptorsCount(pcm));
        fds.resize(1 + pcmFds);
        pcmFds = std::max(0, alsa->PcmPollDescriptors(pcm, fds.data() + 1, pcmFds));
      }
      timespec ts{};
      if (timeoutNs >= 0) {
        ts.tv_sec = timeoutNs / 1'000'000'000;
        ts.tv_nsec = timeoutNs % 1'000'000'000;
      }
      const int n = ppoll(fds.data(), 1 + pcmFds, timeoutNs >= 0 ? &ts : nullptr, nullptr);
      readyAt = std::chrono::steady_clock::now();
      if (n > 0 && (fds[0].revents & POLLIN)) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t r = read(wake, &count, sizeof count);
      }
      if (n > 0 && pcmFds > 0) {
        unsigned short revents = 0;
        std::lock_guard lock(mutex);
        if (quit || failed) continue;
        alsa->PcmPollDescriptorsRevents(pcm, fds.data() + 1, pcmFds, &revents);
        if (revents & POLLERR) {
          // An xrun or a lost device: the next pass finds out which.
          if (alsa->PcmState(pcm) == SND_PCM_STATE_DISCONNECTED) Fail();
        } else {
          CheckWakeUp(revents);
        }
      }
    }
  }
};

AlsaStream::AlsaStream(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

AlsaStream::~AlsaStream() {
  if (!m_impl || !m_impl->thread.joinable()) return;  // closed, or given up
  Reset();
  m_impl->EndThread();
}

bool AlsaStream::Exists(const std::string& pcmName, bool input, AlsaWrapper* alsa,
                        bool busyExists) {
  if (!alsa) alsa = &RealAlsa();
  snd_pcm_t* pcm = nullptr;
  const int err =
      alsa->PcmOpen(&pcm, pcmName.c_str(), input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK,
                    SND_PCM_NONBLOCK);
  if (err == 0) {
    // A PCM that passes sound at no pace (ALSA's null plugin under it) is
    // no device to measure.
    const bool card = IsSoundCardDump(alsa->PcmDump(pcm));
    alsa->PcmClose(pcm);
    return card;
  }
  return busyExists && err == -EBUSY;
}

MMRESULT AlsaStream::Open(const Setup& setup, std::unique_ptr<AlsaStream>* stream) {
  auto impl = std::make_shared<Impl>();
  impl->setup = setup;
  impl->input = setup.target.direction() == WaveDirection::kIn;
  impl->alsa = setup.alsa ? setup.alsa : &RealAlsa();
  AlsaWrapper& alsa = *impl->alsa;
  const bool input = impl->input;
  const WAVEFORMATEX& f = setup.format;
  impl->rate = f.nSamplesPerSec;
  impl->blockAlign = f.nBlockAlign;

  int err =
      alsa.PcmOpen(&impl->pcm, setup.pcmName.c_str(),
                   input ? SND_PCM_STREAM_CAPTURE : SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
  if (err < 0) {
    impl->pcm = nullptr;
    return OpenResult(err);
  }
  snd_pcm_t* pcm = impl->pcm;

  AlsaWrapper::HwRequest request;
  request.format = f.wBitsPerSample == 16 ? SND_PCM_FORMAT_S16_LE : SND_PCM_FORMAT_U8;
  request.channels = f.nChannels;
  request.rate = f.nSamplesPerSec;
  request.periodUs = kPeriodUs;
  request.bufferUs = input ? kInputBufferUs : kOutputBufferUs;
  request.periodsMin = 3;
  err = alsa.PcmSetHwParams(pcm, request, &impl->periodFrames, &impl->bufferFrames);
  if (err > 0) return WAVERR_BADFORMAT;
  if (err < 0) return OpenResult(err);
  if (impl->periodFrames == 0 || impl->bufferFrames < impl->periodFrames) return MMSYSERR_NODRIVER;

  // Output starts with its first frame, so that even a short buffer plays;
  // input starts only with waveInStart.
  const snd_pcm_uframes_t start = input ? impl->bufferFrames * 2 : 1;
  if ((err = alsa.PcmSetSwParams(pcm, impl->periodFrames, start)) < 0) return OpenResult(err);
  impl->availMin = impl->periodFrames;
  if ((err = alsa.PcmPrepare(pcm)) < 0) return OpenResult(err);
  const snd_pcm_type_t type = alsa.PcmType(pcm);
  impl->source = std::string(snd_pcm_type_name(type)) + ": " + setup.pcmName;
  // A sound server's plugin, also under another plugin (a file tap over
  // "pulse"): the chain's description names it.
  const std::string chain = alsa.PcmDump(pcm);
  for (const char* server : {"PulseAudio", "PipeWire", "JACK"})
    if (chain.find(server) != std::string::npos) impl->serverClient = true;
  impl->wakesAtAvailMin = !impl->serverClient;

  impl->scratch.resize(impl->periodFrames * 4 * f.nBlockAlign);
  impl->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (impl->wake < 0) return MMSYSERR_NOMEM;
  try {
    // The thread shares the stream's state: given up at the close, it ends
    // on its own, and closes the PCM itself, since on a sound server that
    // does not answer that close may not come back.
    impl->thread = std::thread([self = impl] {
      self->Run();
      self->alsa->PcmClose(self->pcm);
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
  bool wake;
  {
    const auto lock = m_impl->Hold();
    if (!lock) return MMSYSERR_NODRIVER;
    // A call that found the device just before its close: it is gone now.
    if (m_impl->quit) return MMSYSERR_INVALHANDLE;
    if (const MMRESULT r = CheckQueueableHeader(header, size); r != MMSYSERR_NOERROR) return r;
    if (m_impl->failed) return MMSYSERR_NODRIVER;
    MarkHeaderQueued(header);
    const bool empty = m_impl->Usable(header) == 0;
    if (m_impl->input) {
      header->dwBytesRecorded = 0;
      if (m_impl->discarded) {
        ++m_impl->xruns;  // the input ran on with nowhere to put its sound
        m_impl->discarded = false;
      }
      // The thread reads into the queue at the device's next period anyway.
      wake = empty && m_impl->queue.empty();
    } else {
      // A thread waiting for room copies this at the next period; one
      // waiting for a completion must copy it now.
      wake = !m_impl->AnyUncopied();
    }
    m_impl->queue.push_back(Entry{header, 0, 0, false});
  }
  if (wake) m_impl->Wake();
  return MMSYSERR_NOERROR;
}

// Under the stream's lock: the stream's thread may be returning that very
// header.
MMRESULT AlsaStream::Prepare(WAVEHDR* header, UINT size) {
  const auto lock = m_impl->Hold();
  if (!lock) return MMSYSERR_NODRIVER;
  if (m_impl->quit) return MMSYSERR_INVALHANDLE;
  return PrepareWaveHeader(header, size);
}

MMRESULT AlsaStream::Unprepare(WAVEHDR* header, UINT size) {
  const auto lock = m_impl->Hold();
  if (!lock) return MMSYSERR_NODRIVER;
  if (m_impl->quit) return MMSYSERR_INVALHANDLE;
  return UnprepareWaveHeader(header, size);
}

MMRESULT AlsaStream::Start() {
  {
    const auto lock = m_impl->Hold();
    if (!lock) return MMSYSERR_NODRIVER;
    if (m_impl->quit) return MMSYSERR_INVALHANDLE;
    if (!m_impl->input) return MMSYSERR_NOTSUPPORTED;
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

WaveDeviceStats AlsaStream::Stats() const {
  WaveDeviceStats s;
  const auto lock = m_impl->Hold();
  if (!lock) {
    s.failed = TRUE;  // not answering
    return s;
  }
  s.xruns = m_impl->xruns;
  s.stalls = m_impl->stalls;
  s.failed = m_impl->failed ? TRUE : FALSE;
  s.periodFrames = static_cast<DWORD>(m_impl->periodFrames);
  s.bufferFrames = static_cast<DWORD>(m_impl->bufferFrames);
  std::snprintf(s.source, sizeof s.source, "%s", m_impl->source.c_str());
  std::snprintf(s.backend, sizeof s.backend, "alsa");
  return s;
}

bool AlsaStream::Position(WavePosition* position) const {
  const auto lock = m_impl->Hold();
  if (!lock || m_impl->moved == 0) return false;
  position->frame = m_impl->moved;
  position->at = m_impl->movedAt;
  return true;
}
