/*
 * Plays a probe train and records the input at the same time, driven by the messages the two wave
 * devices send to one engine thread. Start makes a Shared block that the caller and the thread own
 * together; the thread opens both devices, then loops, with returned input buffers adding to the
 * recording and returned output buffers refilled from the train. The captured length decides the
 * normal end, while a timer, a cancel or a device error can end it sooner, and these ends go
 * through Finish. Only then is the event set, after which the caller may read the results and Run
 * analyses the recording on the caller's thread.
 */
#include "analysis/latency_engine.h"

#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "analysis/latency/loop_analysis.h"
#include "audio/engine_messages.h"
#include "audio/wave_buffer.h"
#include "platform/kernel/clock.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/mm_timer.h"
#include "platform/kernel/winthread.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wave_api.h"
#include "platform/sound/wave_position.h"

namespace {

// The train's samples go out without resampling, so a train's probe.rate has to equal this.
constexpr unsigned kRate = 8000;
constexpr DWORD kBufferBytes = 320;  // 20 ms
constexpr unsigned kBufferFrames = kBufferBytes / 2;
// With the four below, this must stay equal to kLatencyInputBuffers and kLatencyOutputBuffers in
// latency_run.h, which the JSON record reports as the buffers used.
constexpr int kInputBuffers = 6;
constexpr int kOutputBuffers = 4;
// The engine thread's own message: end now. wParam kCancel or kDeadline.
constexpr UINT UWM_LATENCY_STOP = WM_USER + 1014;  // 2038
constexpr WPARAM kCancel = 0, kDeadline = 1;
// The end of the measurement comes this long before the limit, for the
// close and the analysis.
constexpr DWORD kDeadlineMs = kLatencyMeasurementMs - 1000;

WAVEFORMATEX ProgramFormat() {
  WAVEFORMATEX f;
  f.wFormatTag = WAVE_FORMAT_PCM;
  f.nChannels = 1;
  f.nSamplesPerSec = kRate;
  f.wBitsPerSample = 16;
  f.nBlockAlign = 2;
  f.nAvgBytesPerSec = kRate * 2;
  f.cbSize = 0;
  return f;
}

std::int64_t NowNs() { return static_cast<std::int64_t>(timeGetTimeUs()) * 1000; }

std::int64_t Ns(const WavePosition& p) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(p.at.time_since_epoch()).count();
}

// Keeps a device's reading when it says something new.
void Keep(MMRESULT result, const WavePosition& p, std::vector<ClockReading>& readings) {
  if (result != MMSYSERR_NOERROR) return;
  // A position that has not moved is dropped, so a frame count keeps the earliest time at which it
  // was read.
  if (!readings.empty() && readings.back().frame == p.frame) return;
  readings.push_back({p.frame, Ns(p)});
}

}  // namespace

struct CLatencyEngine::Shared {
  explicit Shared(const ProbeTrain& t)
      : train(t), sound(t.Sound()), done(CreateEvent(nullptr, TRUE, FALSE, nullptr)) {
    // The train, then its longest echo, whole.
    const double tailMs = LongestRoundTripMs(t) + 1000.0 * t.probe.frames / t.probe.rate + 100;
    // For the default train: 84000 frames of sound, then 670 + 200 + 100 = 970 ms or 7760 frames,
    // which makes 91760 frames, about 11.5 s and inside the 14 s deadline.
    captureTarget = sound.size() + static_cast<std::size_t>(tailMs * kRate / 1000);
  }
  // Runs when the last owner lets go, so the event is still open when the engine thread sets it,
  // even if the engine object has gone.
  ~Shared() { CloseHandle(done); }

  void Measure();
  void DeviceNames();
  bool Open();
  void OnInput(LPWAVEHDR header);
  void OnOutput(LPWAVEHDR header);
  bool Write(LPWAVEHDR header);
  void Finish(LatencyOutcome why);
  // Notes a rise in a device's count of overruns, underruns or stalls.
  void Watch(const WaveDeviceStats& now, WaveDeviceStats& last, bool input, std::int64_t at);
  void Tell(UINT message, WPARAM wParam) {
    // Held across the post, so once the destructor has cleared `notify` under the same lock no
    // post can still be under way.
    std::lock_guard lock(notifyLock);
    if (notify) ::PostMessage(notify, message, wParam, 0);
  }

  const ProbeTrain train;
  const std::vector<std::int16_t> sound;
  std::size_t captureTarget = 0;
  const HANDLE done;  // manual reset: signalled once the results are written
  DWORD threadId = 0;
  std::mutex notifyLock;
  HWND notify = nullptr;

  // The results: the engine thread's until `done`.
  LatencyRun run;
  LoopRecording recording;
  // Read by Percent() while the engine thread is still writing, hence atomic. Relaxed order is
  // enough on the writing side because no other data is read on the strength of it.
  std::atomic<int> percent{0};

  // The engine thread's alone.
  HWAVEIN in = nullptr;
  HWAVEOUT out = nullptr;
  // The first kInputBuffers belong to the input, the rest to the output; Open relies on that
  // order.
  std::vector<LPWAVEHDR> buffers;   // every one made, to free after the close
  WaveDeviceStats inSeen, outSeen;  // the counts last looked at
  bool ended = false;
};

CLatencyEngine::CLatencyEngine() = default;

CLatencyEngine::~CLatencyEngine() {
  if (!m_run) return;
  Cancel();
  // The wait is bounded, so a driver call that hangs cannot hang the caller; the thread's own
  // shared_ptr keeps the block alive past this point.
  WaitForSingleObject(m_run->done, kEngineStopWaitMs);
  std::lock_guard lock(m_run->notifyLock);
  m_run->notify = nullptr;
}

bool CLatencyEngine::Start(const ProbeTrain& train, HWND notify) {
  // An engine measures once: m_run stays set after the end, so a second measurement needs a new
  // object.
  if (m_run) return false;
  m_run = std::make_shared<Shared>(train);
  m_run->notify = notify;
  // The thread holds the run too: it may outlive the engine.
  auto* handed = new std::shared_ptr<Shared>(m_run);
  CWinThread* thread = AfxBeginThread(
      [](LPVOID param) -> UINT {
        // The thread takes over the heap-allocated pointer and deletes it; the block itself lives
        // until this lambda's copy goes.
        auto* handed = static_cast<std::shared_ptr<Shared>*>(param);
        const std::shared_ptr<Shared> shared = std::move(*handed);
        delete handed;
        MakeThreadRealtimeForSound();  // the stamps are taken here
        shared->Measure();
        // Set before the done message is posted, so a window handling that message finds
        // Finished() already true.
        SetEvent(shared->done);
        shared->Tell(UWM_LATENCY_DONE, 0);
        return 0;
      },
      handed, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
  if (!thread) {
    // The lambda never ran, so the pointer meant for it is freed here.
    delete handed;
    m_run.reset();
    return false;
  }
  // The thread was created suspended so that this is written before it runs: Measure hands
  // threadId to the timer and Open to both devices.
  m_run->threadId = thread->m_nThreadID;
  ::ResumeThread(thread->m_hThread);  // deletes itself at its end
  return true;
}

void CLatencyEngine::Cancel() {
  if (m_run) PostThreadMessage(m_run->threadId, UWM_LATENCY_STOP, kCancel, 0);
}

// The event is manual reset, so a successful wait does not consume it and the question can be
// asked again. False if nothing was started.
bool CLatencyEngine::Finished(DWORD ms) const {
  return m_run && WaitForSingleObject(m_run->done, ms) == WAIT_OBJECT_0;
}

int CLatencyEngine::Percent() const { return m_run ? m_run->percent.load() : 0; }

// Call only after Finished(): m_run is used unchecked, and the results are read without a lock.
const LatencyRun& CLatencyEngine::Run() {
  LatencyRun& run = m_run->run;
  // The analysis can turn kMeasured into kNoEcho or kSoundLost; `analysed` stops a second pass
  // when the outcome stays kMeasured.
  if (run.outcome != LatencyOutcome::kMeasured || run.analysed) return run;
  // The capture is whole: the analysis says what it holds.
  run.result = AnalyseLoop(m_run->train, m_run->recording);
  run.analysed = true;
  switch (run.result.outcome) {
    case LatencyResult::Outcome::kMeasured:
      break;
    case LatencyResult::Outcome::kNoEcho:
      run.outcome = LatencyOutcome::kNoEcho;
      break;
    case LatencyResult::Outcome::kSoundLost:
      run.outcome = LatencyOutcome::kSoundLost;
      break;
  }
  return run;
}
const LoopRecording& CLatencyEngine::Recording() const { return m_run->recording; }

void CLatencyEngine::Shared::Measure() {
  recording.rate = kRate;
  recording.bufferFrames = kBufferFrames;
  // Room for the whole run up front, so that appending does not reallocate between buffers. The
  // extra buffer takes the overshoot: 573 full buffers hold 91680 frames, short of 91760, and the
  // 574th brings 91840.
  recording.captured.reserve(captureTarget + kBufferFrames);
  recording.returns.reserve(captureTarget / kBufferFrames + 1);
  recording.writesNs.reserve(captureTarget / kBufferFrames + kOutputBuffers + 1);
  recording.inClock.reserve(captureTarget / kBufferFrames + 1);
  recording.outClock.reserve(captureTarget / kBufferFrames + kOutputBuffers + 1);
  recording.troubles.reserve(64);

  DeviceNames();
  const DWORD id = threadId;
  // Set before the devices are opened, so that the time spent opening counts against the limit.
  // The callback copies the thread id and holds no pointer to this block, so firing late it
  // touches nothing here.
  const Clock::TimerId deadline = CurrentClock().Schedule(
      timeGetTime() + kDeadlineMs, [id] { PostThreadMessage(id, UWM_LATENCY_STOP, kDeadline, 0); });
  if (Open()) {
    MSG msg;
    // `ended` is tested before each wait: after Finish no further message is taken, so headers it
    // has freed are not handled again.
    while (!ended && GetMessage(&msg, nullptr, 0, 0) > 0) {
      switch (msg.message) {
        case MM_WIM_DATA:
          OnInput(reinterpret_cast<LPWAVEHDR>(msg.lParam));
          break;
        case MM_WOM_DONE:
          OnOutput(reinterpret_cast<LPWAVEHDR>(msg.lParam));
          break;
        case MM_WIM_FAILED:
        case MM_WOM_FAILED:
          Finish(LatencyOutcome::kDeviceFailed);
          break;
        case UWM_LATENCY_STOP:
          Finish(msg.wParam == kDeadline ? LatencyOutcome::kTooSlow : LatencyOutcome::kCancelled);
          break;
        default:  // the open and close notices
          break;
      }
    }
  }
  CurrentClock().Cancel(deadline);
}

void CLatencyEngine::Shared::DeviceNames() {
  WAVEINCAPS in{};
  if (waveInGetDevCaps(0, &in, sizeof in) == MMSYSERR_NOERROR) {
    in.szPname[sizeof in.szPname - 1] = '\0';
    run.inputName = in.szPname;
  }
  WAVEOUTCAPS out{};
  if (waveOutGetDevCaps(0, &out, sizeof out) == MMSYSERR_NOERROR) {
    out.szPname[sizeof out.szPname - 1] = '\0';
    run.outputName = out.szPname;
  }
}

bool CLatencyEngine::Shared::Open() {
  const WAVEFORMATEX format = ProgramFormat();
  if (waveInOpen(&in, WAVE_MAPPER, &format, threadId, 0, CALLBACK_THREAD) != MMSYSERR_NOERROR) {
    in = nullptr;
    // Nothing is open or allocated yet, so Finish is not needed; the later failures go through it
    // to close what was opened.
    run.outcome = LatencyOutcome::kNoInput;
    ended = true;
    return false;
  }
  if (waveOutOpen(&out, WAVE_MAPPER, &format, threadId, 0, CALLBACK_THREAD) != MMSYSERR_NOERROR) {
    out = nullptr;
    Finish(LatencyOutcome::kNoOutput);
    return false;
  }
  for (int i = 0; i < kInputBuffers + kOutputBuffers; ++i) {
    LPWAVEHDR b = AllocBuffer(kBufferBytes);
    if (!b) {
      Finish(LatencyOutcome::kDeviceFailed);
      return false;
    }
    buffers.push_back(b);
  }
  // The input buffers are queued before waveInStart, so the first captured frames have somewhere
  // to go.
  for (int i = 0; i < kInputBuffers; ++i) {
    LPWAVEHDR b = buffers[i];
    if (waveInPrepareHeader(in, b, sizeof(WAVEHDR)) != MMSYSERR_NOERROR ||
        waveInAddBuffer(in, b, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
      Finish(LatencyOutcome::kDeviceFailed);
      return false;
    }
  }
  // Recording starts before the first output write, so the capture is already running when the
  // train begins.
  if (waveInStart(in) != MMSYSERR_NOERROR) {
    Finish(LatencyOutcome::kDeviceFailed);
    return false;
  }
  for (int i = 0; i < kOutputBuffers; ++i) {
    if (!Write(buffers[kInputBuffers + i])) {
      Finish(LatencyOutcome::kDeviceFailed);
      return false;
    }
  }
  return true;
}

void CLatencyEngine::Shared::OnInput(LPWAVEHDR header) {
  const std::int64_t at = NowNs();  // first, before any other work
  if (ended || !header) return;
  const auto* data = reinterpret_cast<const std::int16_t*>(header->lpData);
  recording.captured.insert(recording.captured.end(), data, data + header->dwBytesRecorded / 2);
  // The count is taken after the append, so endFrame is the end of this buffer: 160 for the first
  // full one, 320 for the second.
  recording.returns.push_back({recording.captured.size(), at});
  WavePosition position;
  // Keep takes the position by reference and reads it in its body, after the call in the first
  // argument has filled it.
  Keep(waveInGetPosition(in, &position), position, recording.inClock);
  WaveDeviceStats stats;
  if (waveInGetStats(in, &stats) == MMSYSERR_NOERROR) Watch(stats, inSeen, true, at);
  const int now =
      static_cast<int>(std::min<std::size_t>(100 * recording.captured.size() / captureTarget, 100));
  // Posts only when the whole percentage changes, so some 574 buffers cause at most 100 messages.
  if (now != percent.load(std::memory_order_relaxed)) {
    percent.store(now, std::memory_order_relaxed);
    Tell(UWM_LATENCY_PROGRESS, static_cast<WPARAM>(now));
  }
  if (recording.captured.size() >= captureTarget) {
    Finish(LatencyOutcome::kMeasured);
    // Finish may have freed `header`, so it must not be queued again.
    return;
  }
  if (waveInAddBuffer(in, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
    Finish(LatencyOutcome::kDeviceFailed);
}

void CLatencyEngine::Shared::OnOutput(LPWAVEHDR header) {
  if (ended || !header) return;
  WavePosition position;
  Keep(waveOutGetPosition(out, &position), position, recording.outClock);
  WaveDeviceStats stats;
  // The output's counts are stamped when looked at; the input's carry the time its buffer came
  // back.
  if (waveOutGetStats(out, &stats) == MMSYSERR_NOERROR) Watch(stats, outSeen, false, NowNs());
  if (!Write(header)) Finish(LatencyOutcome::kDeviceFailed);
}

// The next 20 ms of the train (silence after it) into `header`, written.
bool CLatencyEngine::Shared::Write(LPWAVEHDR header) {
  // The number of writes so far is the position in the train: the fifth write starts at frame 4 *
  // 160 = 640.
  const std::size_t first = recording.writesNs.size() * kBufferFrames;
  auto* data = reinterpret_cast<std::int16_t*>(header->lpData);
  for (std::size_t i = 0; i < kBufferFrames; ++i)
    data[i] = first + i < sound.size() ? sound[first + i] : 0;
  header->dwBufferLength = kBufferBytes;
  // A header stays prepared when the device returns it, so this is done only on its first use.
  if (!(header->dwFlags & WHDR_PREPARED) &&
      waveOutPrepareHeader(out, header, sizeof(WAVEHDR)) != MMSYSERR_NOERROR)
    return false;
  // Stamped just before the device gets the buffer and taken back if the write fails, so that
  // writesNs[b] always belongs to output buffer b.
  recording.writesNs.push_back(NowNs());
  if (waveOutWrite(out, header, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) return true;
  recording.writesNs.pop_back();
  return false;
}

void CLatencyEngine::Shared::Watch(const WaveDeviceStats& now, WaveDeviceStats& last, bool input,
                                   std::int64_t at) {
  // Rises seen in one look make one entry. Only an input overrun sets framesLost; a stall or an
  // output underrun leaves the capture's frame count in step.
  if (now.xruns > last.xruns || now.stalls > last.stalls)
    recording.troubles.push_back({at, input && now.xruns > last.xruns});
  last = now;
}

// Ends the measurement: the devices' own account, then both closed, and
// the buffers freed once no device holds them.
void CLatencyEngine::Shared::Finish(LatencyOutcome why) {
  // The first reason stands: a later call neither changes the outcome nor closes anything twice.
  if (ended) return;
  ended = true;
  run.outcome = why;
  WaveDeviceStats& inStats = run.input;
  WaveDeviceStats& outStats = run.output;
  bool freed = true;
  if (in) {
    // Read while the device is still open, since the handle is of no use after the close.
    waveInGetStats(in, &inStats);
    waveInReset(in);
    if (waveInClose(in) != MMSYSERR_NOERROR) freed = false;
  }
  if (out) {
    waveOutGetStats(out, &outStats);
    waveOutReset(out);
    if (waveOutClose(out) != MMSYSERR_NOERROR) freed = false;
  }
  in = nullptr;
  out = nullptr;
  const std::int64_t now = NowNs();
  // Catches a rise since the last buffer came back. For a device that never opened both counts are
  // zero, and nothing is noted.
  Watch(inStats, inSeen, true, now);
  Watch(outStats, outSeen, false, now);
  // A device that could not be closed keeps its buffers: they stay.
  if (freed)
    for (LPWAVEHDR b : buffers) FreeBuffer(b);
  buffers.clear();
}
