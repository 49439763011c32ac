#include "platform/sound/pipewire_stream.h"

#include <pipewire/pipewire.h>
#include <spa/param/audio/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/sound/pipewire_connection.h"
#include "platform/sound/pipewire_timing.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wave_header.h"

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

// The longest a caller waits for the teardown at the close.
constexpr auto kCallerWait = std::chrono::milliseconds(500);
// No cycle for this long while sound should move is a stall.
constexpr auto kStall = std::chrono::milliseconds(500);
// Sound that follows the sound before it this much later on the server's
// clock has a gap: the graph ran a cycle without the stream (a quantum is
// never shorter than 32 samples at 48 kHz, 0.67 ms; a cycle's own frames
// agree with its clock to a frame).
constexpr std::int64_t kGapNs = 500'000;

std::int64_t NsOf(SteadyTime t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}
SteadyTime TimeOf(std::int64_t ns) { return SteadyTime(std::chrono::nanoseconds(ns)); }

struct Entry {
  WAVEHDR* header = nullptr;
  DWORD done = 0;          // bytes filled (input) or handed over (output)
  bool copied = false;     // output: all of it is handed over
  std::int64_t endNs = 0;  // output: when the frame after its last one is presented
};

PipeWireTime TimeOfCycle(pw_stream* stream) {
  pw_time t{};
  pw_stream_get_time_n(stream, &t, sizeof t);
  PipeWireTime out;
  out.nowNs = t.now;
  out.rateNum = t.rate.num;
  out.rateDenom = t.rate.denom;
  out.ticks = t.ticks;
  out.delay = t.delay;
  out.queued = t.queued;
  out.buffered = t.buffered;
  return out;
}

}  // namespace

struct PipeWireStream::Impl {
  Setup setup;
  bool input = true;
  unsigned rate = 8000;
  unsigned blockAlign = 2;
  std::unique_ptr<PipeWireConnection> connection;
  pw_stream* stream = nullptr;
  spa_hook streamListener{};
  pw_stream_events events{};
  spa_source* timer = nullptr;  // output: returns played buffers, on the data thread
  // Guarded by the loop's lock: where the open stands.
  pw_stream_state state = PW_STREAM_STATE_UNCONNECTED;

  mutable std::mutex mutex;
  std::deque<Entry> queue;
  bool closed = false;  // closed or destroyed: posts nothing more
  bool failed = false;
  bool running = false;    // input: recording (Start)
  bool discarded = false;  // input: sound came with no buffer to hold it
  bool sounded = false;    // output: sound was handed over since the open or reset
  bool ranDry = false;     // output: ... and then silence, which a gap becomes if sound follows
  bool sounding = false;   // output: the last cycle's sound runs on into the next
  bool waited = false;     // output: sound waits to start since the last cycle
  // The cycles since the stream started (the first one primes the
  // resampler), and where the last cycle's sound ended on the server's
  // clock (0: that cycle moved no sound, or the next cannot follow it).
  std::uint64_t cyclesSinceStart = 0;
  std::int64_t soundEndNs = 0;
  std::uint64_t soundFrames = 0;  // the caller's frames moved
  // Where the caller's frames of the latest cycles pass the device, oldest
  // first: a ring, so that the data thread allocates nothing; it holds far
  // more cycles than a device's delay covers.
  struct Segment {
    std::uint64_t frame = 0;  // the caller's frame that passes at `startNs`
    std::uint32_t frames = 0;
    std::int64_t startNs = 0;
  };
  static constexpr std::size_t kSegments = 32;
  std::array<Segment, kSegments> segments{};
  std::size_t segmentCount = 0, segmentNext = 0;
  unsigned xruns = 0;
  unsigned stalls = 0;
  bool stalled = false;  // the stall now going on is counted
  bool cycled = false;
  SteadyTime lastCycle{};
  // The graph's cycle, in stream frames, from the driver's position.
  std::uint64_t lastTicks = 0;
  bool haveTicks = false;
  DWORD cycleFrames = 0;
  std::int64_t armedNs = -1;  // data thread: where the timer is set (0: not set)

  // The teardown, on a thread of its own.
  std::mutex endMutex;
  std::condition_variable endChanged;
  bool ended = false;
  bool ending = false;  // guarded by `mutex`

  DWORD Usable(const WAVEHDR* h) const {
    return h->dwBufferLength - h->dwBufferLength % blockAlign;
  }

  // --- with `mutex` held ---

  void Return(Entry& e, std::int64_t readyNs, bool byReset) {
    if (!byReset) {
      if (WaveObserver* o = setup.observer ? setup.observer->load() : nullptr)
        o->OnBufferReady(input, e.header, TimeOf(readyNs));
    }
    setup.target.Returned(e.header, input ? e.done : 0);
  }

  void Fail() {
    if (!failed && !closed) setup.target.Failed();
    failed = true;
  }

  bool ShouldMove() const { return input ? running : !queue.empty(); }

  // A cycle ran: the stall (if one went on) has ended.
  void NoteCycle(SteadyTime now, const PipeWireTime& t) {
    if (t.valid()) {
      if (haveTicks && t.ticks > lastTicks) {
        cycleFrames = static_cast<DWORD>(TicksAsFrames(t, t.ticks - lastTicks, rate));
      }
      lastTicks = t.ticks;
      haveTicks = true;
    }
    if (cycled && !stalled && ShouldMove() && now - lastCycle >= kStall) ++stalls;
    stalled = false;
    cycled = true;
    lastCycle = now;
  }

  // Counts a stall that is still going on, once.
  void LookForStall() {
    if (stalled || !cycled || !ShouldMove()) return;
    if (std::chrono::steady_clock::now() - lastCycle >= kStall) {
      stalled = true;
      ++stalls;
    }
  }

  // The caller's frames [frame, frame + frames) pass the device a frame
  // after another from `startNs` on.
  void AddSegment(std::uint64_t frame, std::uint32_t frames, std::int64_t startNs) {
    segments[segmentNext] = {frame, frames, startNs};
    segmentNext = (segmentNext + 1) % kSegments;
    segmentCount = std::min(segmentCount + 1, kSegments);
  }

  std::uint64_t QueuedFrames() const {
    std::uint64_t frames = 0;
    for (const Entry& e : queue)
      if (!e.copied) frames += (Usable(e.header) - e.done) / blockAlign;
    return frames;
  }

  // Output: hands over up to `want` frames of the queued sound into `out`;
  // the frames of this cycle's processing are presented from `presentNs`
  // on. Empty buffers up to the first one with sound count as played with
  // what went before them. Returns the frames of sound.
  std::uint32_t CopyOut(char* out, std::uint32_t want, std::int64_t presentNs) {
    std::uint32_t n = 0;
    for (Entry& e : queue) {
      if (e.copied) continue;
      const DWORD usable = Usable(e.header);
      if (e.done < usable) {
        if (n == want) break;
        const std::uint32_t take =
            std::min<std::uint32_t>((usable - e.done) / blockAlign, want - n);
        std::memcpy(out + std::size_t{n} * blockAlign, e.header->lpData + e.done,
                    std::size_t{take} * blockAlign);
        e.done += take * blockAlign;
        n += take;
        if (e.done < usable) break;
      }
      e.copied = true;
      e.endNs = presentNs + FramesNs(n, rate);
    }
    return n;
  }

  // Output, data thread: the timer at the front buffer's end, or off.
  void ArmTimer() {
    if (!timer) return;
    std::int64_t at = 0;
    if (!closed && !failed && !queue.empty() && queue.front().copied) at = queue.front().endNs;
    if (at == armedNs) return;
    armedNs = at;
    timespec value{at / 1'000'000'000, at % 1'000'000'000};
    timespec interval{0, 0};
    pw_loop_update_timer(connection->dataLoop(), timer, &value, &interval, true);
  }

  // --- the data thread ---

  void ProcessOutput() {
    const PipeWireTime t = TimeOfCycle(stream);
    pw_buffer* b = pw_stream_dequeue_buffer(stream);
    if (!b) return;
    spa_data& d = b->buffer->datas[0];
    if (!d.data) {
      pw_stream_queue_buffer(stream, b);
      return;
    }
    const std::uint32_t capacity = d.maxsize / blockAlign;
    const std::uint32_t want =
        b->requested ? std::min<std::uint32_t>(static_cast<std::uint32_t>(b->requested), capacity)
                     : capacity;
    char* out = static_cast<char*>(d.data);
    std::uint32_t sound = 0;
    {
      std::lock_guard lock(mutex);
      NoteCycle(std::chrono::steady_clock::now(), t);
      const bool primed = cyclesSinceStart > 0;
      if (!closed && !failed && t.valid() && primed) {
        const std::int64_t presentNs = PlaybackPresentNs(t, rate, true);
        // Sound starts (after silence) once it covers this cycle and the
        // next, or has waited a cycle for more: a graph takes a whole
        // quantum at each cycle, and a buffer that covers less would end
        // in silence before the next one came.
        bool start = sounding;
        if (!sounding) {
          const std::uint64_t queued = QueuedFrames();
          start = queued >= 2ull * want || (queued > 0 && waited);
          waited = queued > 0 && !start;
        }
        const bool before = ranDry;
        sound = CopyOut(out, start ? want : 0, presentNs);
        if (sound > 0) {
          // Sound after silence, or sound that does not follow the last
          // cycle's on the server's clock: a gap in what was played.
          if (before || (soundEndNs != 0 && presentNs - soundEndNs > kGapNs)) ++xruns;
          AddSegment(soundFrames, sound, presentNs);
          soundFrames += sound;
          sounded = true;
          ranDry = false;
        }
        sounding = sound == want;
        if (!sounding && sounded) ranDry = true;
        soundEndNs = sounding ? presentNs + FramesNs(sound, rate) : 0;
      }
      if (t.valid()) ++cyclesSinceStart;
      ArmTimer();
    }
    // The rest of the cycle is silence.
    std::memset(out + std::size_t{sound} * blockAlign, setup.format.wBitsPerSample == 8 ? 0x80 : 0,
                std::size_t{want - sound} * blockAlign);
    d.chunk->offset = 0;
    d.chunk->stride = static_cast<int32_t>(blockAlign);
    d.chunk->size = want * blockAlign;
    b->size = want;
    pw_stream_queue_buffer(stream, b);
  }

  void ProcessInput() {
    const PipeWireTime t = TimeOfCycle(stream);
    pw_buffer* b = pw_stream_dequeue_buffer(stream);
    if (!b) return;
    const spa_data& d = b->buffer->datas[0];
    const std::uint32_t offset = std::min(d.chunk->offset, d.maxsize);
    const std::uint32_t size = std::min(d.chunk->size, d.maxsize - offset);
    const char* in = d.data ? static_cast<const char*>(d.data) + offset : nullptr;
    const std::uint32_t frames = in ? size / blockAlign : 0;
    {
      std::lock_guard lock(mutex);
      NoteCycle(std::chrono::steady_clock::now(), t);
      const bool live = !closed && !failed;
      // Zero-length buffers are full at once.
      while (live && !queue.empty() && Usable(queue.front().header) == 0) {
        Return(queue.front(), t.nowNs, false);
        queue.pop_front();
      }
      if (live && running && t.valid()) {
        const std::int64_t endNs = CaptureEndNs(t, rate, frames);
        const std::int64_t startNs = endNs - FramesNs(frames, rate);
        if (soundEndNs != 0 && startNs - soundEndNs > kGapNs) ++xruns;  // the graph ran without us
        std::uint32_t at = 0;
        while (at < frames && !queue.empty()) {
          Entry& e = queue.front();
          const DWORD take = std::min<DWORD>(Usable(e.header) - e.done, (frames - at) * blockAlign);
          std::memcpy(e.header->lpData + e.done, in + std::size_t{at} * blockAlign, take);
          e.done += take;
          at += take / blockAlign;
          if (e.done >= Usable(e.header)) {
            Return(e, t.nowNs, false);
            queue.pop_front();
          }
          while (!queue.empty() && Usable(queue.front().header) == 0) {
            Return(queue.front(), t.nowNs, false);
            queue.pop_front();
          }
        }
        if (at < frames) discarded = true;
        if (at > 0) {
          AddSegment(soundFrames, at, startNs);
          soundFrames += at;
        }
        // The first cycle after the start comes short (the resampler
        // fills): the next one does not follow it.
        soundEndNs = cyclesSinceStart > 0 ? endNs : 0;
      } else {
        soundEndNs = 0;
      }
      if (t.valid()) ++cyclesSinceStart;
    }
    pw_stream_queue_buffer(stream, b);
  }

  void OnTimer() {
    std::lock_guard lock(mutex);
    armedNs = 0;  // a timer that fired is off
    if (!closed && !failed) {
      const std::int64_t now = NsOf(std::chrono::steady_clock::now());
      while (!queue.empty() && queue.front().copied && queue.front().endNs <= now) {
        Return(queue.front(), queue.front().endNs, false);
        queue.pop_front();
      }
    }
    ArmTimer();
  }

  // --- the loop thread, with the loop's lock held ---

  void OnStateChanged(pw_stream_state to) {
    {
      std::lock_guard lock(mutex);
      if (to == PW_STREAM_STATE_ERROR) Fail();
      // Started again: the resampler starts again too.
      if (to == PW_STREAM_STATE_STREAMING && state != PW_STREAM_STATE_STREAMING) {
        cyclesSinceStart = 0;
        soundEndNs = 0;
        sounding = false;
      }
    }
    state = to;
    connection->Signal();
  }

  void OnBroken() {
    std::lock_guard lock(mutex);
    Fail();
  }

  // --- the teardown: on a thread that is neither the loop's nor the data thread ---

  void Teardown() {
    if (!connection) return;
    {
      std::lock_guard lock(*connection);
      connection->SetBrokenHandler(nullptr);
      if (stream) {
        spa_hook_remove(&streamListener);
        pw_stream_destroy(stream);
        stream = nullptr;
      }
    }
    if (timer) {
      pw_loop_invoke(
          connection->dataLoop(),
          [](spa_loop*, bool, uint32_t, const void*, size_t, void* data) {
            auto* self = static_cast<Impl*>(data);
            pw_loop_destroy_source(self->connection->dataLoop(), self->timer);
            self->timer = nullptr;
            return 0;
          },
          SPA_ID_INVALID, nullptr, 0, true, this);
    }
    connection.reset();
  }

  // Runs the teardown on a thread of its own and waits for it at most the
  // callers' bound; the thread keeps the stream's state alive.
  static void EndWithin(const std::shared_ptr<Impl>& impl) {
    try {
      std::thread([impl] {
        impl->Teardown();
        std::lock_guard lock(impl->endMutex);
        impl->ended = true;
        impl->endChanged.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      impl->Teardown();
      return;
    }
    std::unique_lock lock(impl->endMutex);
    impl->endChanged.wait_for(lock, kCallerWait, [&] { return impl->ended; });
  }
};

PipeWireStream::PipeWireStream(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

PipeWireStream::~PipeWireStream() {
  bool end = false;
  {
    std::lock_guard lock(m_impl->mutex);
    m_impl->closed = true;  // no notices: the buffers are simply dropped
    m_impl->queue.clear();
    end = !m_impl->ending;
    m_impl->ending = true;
  }
  if (end) Impl::EndWithin(m_impl);
}

MMRESULT PipeWireStream::Open(const Setup& setup, std::chrono::milliseconds limit,
                              std::unique_ptr<PipeWireStream>* stream) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  auto impl = std::make_shared<Impl>();
  impl->setup = setup;
  impl->input = setup.direction == WaveDirection::kIn;
  impl->rate = setup.format.nSamplesPerSec;
  impl->blockAlign = setup.format.nBlockAlign;
  impl->connection =
      PipeWireConnection::Connect(impl->input ? "orvenda-pw-in" : "orvenda-pw-out", nullptr);
  if (!impl->connection) return MMSYSERR_BADDEVICEID;
  PipeWireConnection& c = *impl->connection;
  Impl* self = impl.get();

  // On the data thread, before any cycle: real time, and the timer of the
  // playback returns. A loop whose thread has not yet entered it runs an
  // invoked call at once on the caller's thread: there it does nothing (the
  // caller, an engine's or the window's thread, must not turn real-time)
  // and is invoked again.
  struct OnDataThread {
    Impl* stream;
    std::thread::id caller = std::this_thread::get_id();
    bool ran = false;
  } onDataThread{self};
  while (!onDataThread.ran && std::chrono::steady_clock::now() < deadline) {
    pw_loop_invoke(
        c.dataLoop(),
        [](spa_loop*, bool, uint32_t, const void*, size_t, void* data) {
          auto* call = static_cast<OnDataThread*>(data);
          if (std::this_thread::get_id() == call->caller) return 0;
          call->ran = true;
          Impl* s = call->stream;
          MakeThreadRealtimeForSound(kSoundDevicePriority);
          if (!s->input) {
            s->timer = pw_loop_add_timer(
                s->connection->dataLoop(),
                [](void* d, uint64_t) { static_cast<Impl*>(d)->OnTimer(); }, s);
          }
          return 0;
        },
        SPA_ID_INVALID, nullptr, 0, true, &onDataThread);
    if (!onDataThread.ran) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (!onDataThread.ran || (!impl->input && !impl->timer)) {
    impl->Teardown();
    return onDataThread.ran ? MMSYSERR_NOMEM : MMSYSERR_NODRIVER;
  }

  MMRESULT result = MMSYSERR_NODRIVER;
  {
    std::lock_guard lock(c);
    char latency[32];
    std::snprintf(latency, sizeof latency, "%u/%u", impl->rate * kNodeLatencyMs / 1000, impl->rate);
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY,
                          impl->input ? "Capture" : "Playback", PW_KEY_MEDIA_ROLE, "Communication",
                          PW_KEY_APP_NAME, "Orvenda", PW_KEY_NODE_LATENCY, latency, nullptr);
    if (!setup.node.empty()) pw_properties_set(props, PW_KEY_TARGET_OBJECT, setup.node.c_str());
    if (setup.monitor) pw_properties_set(props, PW_KEY_STREAM_CAPTURE_SINK, "true");
    impl->stream =
        pw_stream_new(c.core(), impl->input ? "Orvenda recording" : "Orvenda playback", props);
    if (impl->stream) {
      impl->events.version = PW_VERSION_STREAM_EVENTS;
      impl->events.state_changed = [](void* data, pw_stream_state, pw_stream_state to,
                                      const char*) {
        static_cast<Impl*>(data)->OnStateChanged(to);
      };
      impl->events.process = [](void* data) {
        auto* s = static_cast<Impl*>(data);
        if (s->input)
          s->ProcessInput();
        else
          s->ProcessOutput();
      };
      pw_stream_add_listener(impl->stream, &impl->streamListener, &impl->events, self);
      c.SetBrokenHandler([self] { self->OnBroken(); });

      std::uint8_t pod[1024];
      spa_pod_builder builder = SPA_POD_BUILDER_INIT(pod, sizeof pod);
      spa_audio_info_raw info{};
      info.format =
          setup.format.wBitsPerSample == 8 ? SPA_AUDIO_FORMAT_U8 : SPA_AUDIO_FORMAT_S16_LE;
      info.rate = impl->rate;
      info.channels = setup.format.nChannels;
      if (info.channels == 1) {
        info.position[0] = SPA_AUDIO_CHANNEL_MONO;
      } else {
        info.position[0] = SPA_AUDIO_CHANNEL_FL;
        info.position[1] = SPA_AUDIO_CHANNEL_FR;
      }
      const spa_pod* params[1] = {
          spa_format_audio_raw_build(&builder, SPA_PARAM_EnumFormat, &info)};
      const auto flags = static_cast<pw_stream_flags>(
          PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS);
      if (pw_stream_connect(impl->stream, impl->input ? PW_DIRECTION_INPUT : PW_DIRECTION_OUTPUT,
                            PW_ID_ANY, flags, params, 1) == 0) {
        // Running once the server has linked it and its graph runs.
        while (impl->state != PW_STREAM_STATE_STREAMING && impl->state != PW_STREAM_STATE_ERROR &&
               !c.broken()) {
          if (!c.WaitUntil(deadline) && std::chrono::steady_clock::now() >= deadline) break;
        }
        if (impl->state == PW_STREAM_STATE_STREAMING && !c.broken()) result = MMSYSERR_NOERROR;
      }
    }
  }
  if (result != MMSYSERR_NOERROR) {
    {
      std::lock_guard lock(impl->mutex);
      impl->closed = true;  // a failed open posts nothing
    }
    impl->Teardown();
    return result;
  }
  stream->reset(new PipeWireStream(std::move(impl)));
  return MMSYSERR_NOERROR;
}

MMRESULT PipeWireStream::Prepare(WAVEHDR* header, UINT size) {
  std::lock_guard lock(m_impl->mutex);
  if (m_impl->closed) return MMSYSERR_INVALHANDLE;
  return PrepareWaveHeader(header, size);
}

MMRESULT PipeWireStream::Unprepare(WAVEHDR* header, UINT size) {
  std::lock_guard lock(m_impl->mutex);
  if (m_impl->closed) return MMSYSERR_INVALHANDLE;
  return UnprepareWaveHeader(header, size);
}

MMRESULT PipeWireStream::Queue(WAVEHDR* header, UINT size) {
  std::lock_guard lock(m_impl->mutex);
  if (m_impl->closed) return MMSYSERR_INVALHANDLE;
  if (const MMRESULT r = CheckQueueableHeader(header, size); r != MMSYSERR_NOERROR) return r;
  if (m_impl->failed) return MMSYSERR_NODRIVER;
  MarkHeaderQueued(header);
  if (m_impl->input) {
    header->dwBytesRecorded = 0;
    if (m_impl->discarded) {
      ++m_impl->xruns;  // the input ran on with nowhere to put its sound
      m_impl->discarded = false;
    }
  }
  m_impl->queue.push_back(Entry{header});
  return MMSYSERR_NOERROR;
}

MMRESULT PipeWireStream::Start() {
  std::lock_guard lock(m_impl->mutex);
  if (m_impl->closed) return MMSYSERR_INVALHANDLE;
  if (!m_impl->input) return MMSYSERR_NOTSUPPORTED;
  if (m_impl->failed) return MMSYSERR_NODRIVER;
  if (!m_impl->running) {
    m_impl->running = true;
    m_impl->soundEndNs = 0;
  }
  return MMSYSERR_NOERROR;
}

MMRESULT PipeWireStream::Reset() {
  std::lock_guard lock(m_impl->mutex);
  if (m_impl->closed) return MMSYSERR_INVALHANDLE;
  while (!m_impl->queue.empty()) {
    m_impl->Return(m_impl->queue.front(), 0, true);
    m_impl->queue.pop_front();
  }
  m_impl->running = false;
  m_impl->discarded = false;
  m_impl->sounded = false;
  m_impl->ranDry = false;
  m_impl->sounding = false;
  m_impl->waited = false;
  m_impl->soundEndNs = 0;
  return MMSYSERR_NOERROR;
}

MMRESULT PipeWireStream::Close() {
  {
    std::lock_guard lock(m_impl->mutex);
    if (m_impl->closed) return MMSYSERR_INVALHANDLE;
    if (!m_impl->queue.empty()) return WAVERR_STILLPLAYING;
    m_impl->closed = true;
    m_impl->ending = true;
  }
  Impl::EndWithin(m_impl);
  return MMSYSERR_NOERROR;
}

WaveDeviceStats PipeWireStream::Stats() const {
  WaveDeviceStats s;
  std::lock_guard lock(m_impl->mutex);
  m_impl->LookForStall();
  s.xruns = m_impl->xruns;
  s.stalls = m_impl->stalls;
  s.failed = m_impl->failed ? TRUE : FALSE;
  s.periodFrames = m_impl->cycleFrames;
  s.bufferFrames = 0;  // no ring: each cycle takes what it needs
  std::snprintf(s.source, sizeof s.source, "%s", m_impl->setup.source.c_str());
  std::snprintf(s.backend, sizeof s.backend, "pipewire");
  return s;
}

bool PipeWireStream::Position(WavePosition* position) const {
  std::lock_guard lock(m_impl->mutex);
  if (!position) return false;
  const std::int64_t now = NsOf(std::chrono::steady_clock::now());
  for (std::size_t i = 1; i <= m_impl->segmentCount; ++i) {
    const auto& segment =
        m_impl->segments[(m_impl->segmentNext + Impl::kSegments - i) % Impl::kSegments];
    if (segment.startNs > now) continue;
    // The frames of a cycle pass a frame after another.
    const std::uint64_t passed =
        std::min<std::uint64_t>(segment.frames, static_cast<std::uint64_t>(now - segment.startNs) *
                                                    m_impl->rate / 1'000'000'000);
    position->frame = segment.frame + passed;
    position->at = TimeOf(segment.startNs + FramesNs(passed, m_impl->rate));
    return true;
  }
  return false;
}
