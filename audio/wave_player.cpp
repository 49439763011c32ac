#include "audio/wave_player.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "audio/engine_messages.h"
#include "audio/wave_buffer.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/mm_timer.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wave_stats.h"

namespace {

constexpr UINT kHdrSize = sizeof(WAVEHDR);
constexpr DWORD kMinLastPiece = 20;  // a last pending piece shorter than this waits
constexpr std::int32_t kStallAfter = 500;

}  // namespace

// The player never gets a window: all its work comes as thread messages.
BEGIN_MESSAGE_MAP(CWavePlayer, CWnd)
END_MESSAGE_MAP()

CWavePlayer::CWavePlayer() { m_hReady = CreateEvent(nullptr, TRUE, FALSE, nullptr); }

CWavePlayer::~CWavePlayer() {
  StopThread();
  // Whoever destroys the player has seen the pacing thread end (Stop); its
  // object is deleted only then, as the ended thread no longer touches it.
  if (m_pFeedThread && WaitForSingleObject(m_pFeedThread->m_hThread, 0) == WAIT_OBJECT_0) {
    delete m_pFeedThread;
    m_pFeedThread = nullptr;
  }
  CloseHandle(m_hReady);
}

LPWAVEHDR CWavePlayer::AllocPlayBuffer(DWORD length) { return ::AllocPlayBuffer(length); }

int CWavePlayer::FreeBuffer(LPWAVEHDR buffer) { return ::FreeBuffer(buffer); }

// ---------------------------------------------------------------------------
// Start-up, on the user-interface thread

void CWavePlayer::Start(MeasurementStore* pStore, CWnd* pWnd) {
  m_pWnd = pWnd;
  m_pStore = pStore;
  StartThread();
  if (BeginPlayback() != 1) return;
  m_bStopped = FALSE;
  m_bStopFeed = FALSE;
  m_pFeedThread = AfxBeginThread(FeedThreadProc, static_cast<FeedTarget*>(this),
                                 THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
  if (!m_pFeedThread) {
    // Nothing will feed the open device: close it again on the player thread.
    ::PostThreadMessage(m_pThread->m_nThreadID, UWM_PLAY_CLOSE, 0, 0);
    return;
  }
  m_pFeedThread->m_bAutoDelete = FALSE;
  m_pFeedThread->ResumeThread();
}

int CWavePlayer::StartThread() {
  if (m_pThread) return 0;
  CWinThread* thread =
      AfxBeginThread(PlayerThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED, nullptr);
  if (!thread) return 0;
  m_pThread = thread;
  thread->m_bAutoDelete = FALSE;
  thread->ResumeThread();
  WaitForSingleObject(m_hReady, INFINITE);
  return 1;
}

int CWavePlayer::BeginPlayback() {
  if (!m_pThread) return 0;
  m_nBitsPerSample = 16;
  m_nSamplesPerSec = 8000;
  m_nFormatTag = WAVE_FORMAT_PCM;
  m_nBufferBytes = 640;
  m_nHighWater = 30;

  int r;
  {
    CSectionLockHold hold(m_lock);
    r = ReclaimPending();
    if (r == 1) r = FreeBuffers(-1);
    if (r == 1) r = AllocateBuffers(m_nBufferBytes, m_nHighWater * 2);
  }
  if (r != 1) return r;

  r = OpenDevice();
  if (r == 1) m_nInFlight = 0;
  return r;
}

int CWavePlayer::OpenDevice() {
  if (m_hWaveOut.load() || !m_pThread) return 0;
  WAVEFORMATEX format;
  format.wFormatTag = static_cast<WORD>(m_nFormatTag);
  format.nChannels = 1;
  format.nSamplesPerSec = static_cast<DWORD>(m_nSamplesPerSec);
  format.wBitsPerSample = static_cast<WORD>(m_nBitsPerSample);
  format.nBlockAlign = static_cast<WORD>(format.wBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nSamplesPerSec * format.nBlockAlign;
  format.cbSize = 0;

  HWAVEOUT device = nullptr;
  const MMRESULT r = waveOutOpen(&device, WAVE_MAPPER, &format, m_pThread->m_nThreadID,
                                 reinterpret_cast<DWORD_PTR>(this), CALLBACK_THREAD);
  if (r != MMSYSERR_NOERROR) return 0;
  m_hWaveOut = device;
  return 1;
}

// ---------------------------------------------------------------------------
// Buffers and queues

int CWavePlayer::AllocateBuffers(DWORD nBytes, int nCount) {
  if (nBytes == 0 || nCount < 0) return 0;
  CSectionLockHold hold(m_lock);
  for (int i = 0; i < nCount; ++i) {
    LPWAVEHDR buffer = AllocPlayBuffer(nBytes);
    if (!buffer) return 0;
    if (!m_queueFree.AddTail(buffer)) {
      FreeBuffer(buffer);
      return 0;
    }
  }
  return 1;
}

int CWavePlayer::FreeBuffers(int nCount) {
  CSectionLockHold hold(m_lock);
  if (nCount < -1) return 0;
  const int n = nCount == -1 ? m_queueFree.GetCount() : nCount;
  for (int i = 0; i < n; ++i) {
    LPWAVEHDR buffer = m_queueFree.RemoveHead();
    if (!buffer) return 0;
    if (HWAVEOUT device = m_hWaveOut.load()) {
      buffer->dwBufferLength = m_nBufferBytes;
      waveOutUnprepareHeader(device, buffer, kHdrSize);
    }
    if (!FreeBuffer(buffer)) return 0;
  }
  return 1;
}

int CWavePlayer::ReclaimPending() {
  CSectionLockHold hold(m_lock);
  while (LPWAVEHDR buffer = m_queuePending.RemoveHead()) {
    if (!m_queueFree.AddTail(buffer)) {
      FreeBuffer(buffer);
      return 0;
    }
  }
  return m_queuePending.IsEmpty() ? 1 : 0;
}

// ---------------------------------------------------------------------------
// Feeding, on the pacing thread

int CWavePlayer::Submit(const void* pData, int nLength) {
  if (!m_hWaveOut.load()) return 0;
  if (!pData || nLength <= 0) return 0;
  if (m_nInFlight.load() > m_nHighWater) return 0;  // dropped, not kept for later
  if (m_queueFree.IsEmpty()) return 0;
  QueuePending(pData, static_cast<DWORD>(nLength));
  return WritePending();
}

int CWavePlayer::QueuePending(const void* pData, DWORD nLength) {
  CSectionLockHold hold(m_lock);
  DWORD remaining = nLength;
  DWORD offset = 0;
  const auto* bytes = static_cast<const std::uint8_t*>(pData);
  while (remaining != 0) {
    LPWAVEHDR buffer = m_queueFree.RemoveHead();
    if (!buffer) return 0;
    if (HWAVEOUT device = m_hWaveOut.load()) {
      buffer->dwBufferLength = m_nBufferBytes;
      waveOutUnprepareHeader(device, buffer, kHdrSize);
    }
    buffer->dwBytesRecorded = 0;
    buffer->dwUser = 0;
    buffer->dwFlags = 0;
    buffer->dwLoops = 0;
    const DWORD n = remaining <= m_nBufferBytes ? remaining : m_nBufferBytes;
    buffer->dwBufferLength = n;
    remaining -= n;
    std::memcpy(buffer->lpData, bytes + offset, n);
    offset += n;
    if (!m_queuePending.AddTail(buffer)) {
      FreeBuffer(buffer);
      return 0;
    }
  }
  return 1;
}

int CWavePlayer::WritePending() {
  CSectionLockHold hold(m_lock);
  LPWAVEHDR cur = m_queuePending.RemoveHead();
  if (!cur) return m_nInFlight.load();
  for (;;) {
    LPWAVEHDR next = m_queuePending.RemoveHead();
    if (!next) {
      // cur is the last pending piece.
      if (cur->dwBufferLength >= kMinLastPiece) {
        if (WriteBuffer(cur)) {
          ++m_nInFlight;
          break;
        }
        if (!m_queueFree.AddTail(cur)) FreeBuffer(cur);
        return -1;
      }
      // Too short to play alone: it waits at the front for the next sound.
      if (!m_queuePending.AddHead(cur)) {
        FreeBuffer(cur);
        return -1;
      }
      break;
    }
    if (cur->dwBufferLength + next->dwBufferLength > m_nBufferBytes) {
      if (!WriteBuffer(cur)) {
        if (!m_queueFree.AddTail(cur)) FreeBuffer(cur);
        // The piece already taken out keeps its sound: back to the front.
        if (!m_queuePending.AddHead(next)) FreeBuffer(next);
        return -1;
      }
      ++m_nInFlight;
      cur = next;
      continue;
    }
    // The two fit in one buffer: gather next's bytes behind cur's.
    std::memcpy(cur->lpData + cur->dwBufferLength, next->lpData, next->dwBufferLength);
    cur->dwBufferLength += next->dwBufferLength;
    next->dwBufferLength = m_nBufferBytes;
    if (!m_queueFree.AddTail(next)) {
      FreeBuffer(next);
      FreeBuffer(cur);
      return -1;
    }
  }
  return m_nInFlight.load();
}

int CWavePlayer::WriteBuffer(WAVEHDR* pHdr) {
  HWAVEOUT device = m_hWaveOut.load();
  if (!device || !pHdr) return 0;
  pHdr->dwFlags = 0;
  if (waveOutPrepareHeader(device, pHdr, kHdrSize) != MMSYSERR_NOERROR) return 0;
  if (waveOutWrite(device, pHdr, kHdrSize) == MMSYSERR_NOERROR) return 1;
  waveOutUnprepareHeader(device, pHdr, kHdrSize);
  return 0;
}

// ---------------------------------------------------------------------------
// The player thread

UINT CWavePlayer::PlayerThreadProc(LPVOID pParam) {
  if (!pParam) return 0;
  auto* player = static_cast<CWavePlayer*>(pParam);
  MakeThreadRealtimeForSound();  // the stamps are taken here
  SetEvent(player->m_hReady);
  MSG msg;
  for (;;) {
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (msg.message == UWM_PLAY_QUIT) break;
    switch (msg.message) {
      case MM_WOM_OPEN:
        player->OnWaveOpen();
        break;
      case MM_WOM_DONE:
        player->OnWaveDone(reinterpret_cast<HWAVEOUT>(msg.wParam),
                           reinterpret_cast<WAVEHDR*>(msg.lParam));
        break;
      case UWM_PLAY_CLOSE:
        player->CloseDevice();
        break;
      case UWM_PLAY_STOP:
        player->OnPlayStop();
        break;
      case MM_WOM_FAILED:
        player->OnDeviceFailed(reinterpret_cast<HWAVEOUT>(msg.wParam));
        break;
      default:  // MM_WOM_CLOSE and anything else
        break;
    }
  }
  ResetEvent(player->m_hReady);
  return 0;
}

void CWavePlayer::OnWaveOpen() { m_nCount = 0; }

void CWavePlayer::OnWaveDone(HWAVEOUT /*hWaveOut*/, WAVEHDR* pHdr) {
  if (!pHdr) return;
  timeBeginPeriod(1);
  const DWORD t = timeGetTime();
  const std::uint64_t tUs = timeGetTimeUs();
  timeEndPeriod(1);

  {
    std::unique_lock tie(m_tie);
    // Given up by the window: nothing of its is touched any more, and the
    // buffer stays as the device returned it.
    if (m_bLetGo) return;
    // The output clock stalls: two completions in one millisecond.
    if (m_nCount > kStallAfter && t == m_pStore->stamps[m_nCount - 1]) {
      tie.unlock();
      EndMeasurement();
      ReleaseDoneBuffer(pHdr);
      return;
    }
    if (!m_bStopped.load() && m_nCount < kStoreEntries) {
      m_pStore->stamps[m_nCount] = t;
      if (m_pTiming) m_pTiming->us[m_nCount] = tUs;
      ++m_nCount;
      m_pStore->count = m_nCount;
    }
    // Once the measurement has ended the window shows its end; a late
    // completion must not move the bar back.
    if (m_pWnd && !m_bStopped.load()) {
      ::PostMessage(m_pWnd->GetSafeHwnd(), UWM_PROGRESS, static_cast<WPARAM>(m_nCount),
                    static_cast<LPARAM>(m_nInFlight.load()));
    }
  }
  if (m_nCount < kStoreEntries) {
    CSectionLockHold hold(m_lock);
    --m_nInFlight;
    if (m_bStopped.load()) {
      // Back after an early end (a stall, or Stop): it is not played again.
      ReleaseDoneBuffer(pHdr);
    } else if (!m_queueFree.AddTail(pHdr)) {
      FreeBuffer(pHdr);
    }
    return;
  }
  EndMeasurement();
  ReleaseDoneBuffer(pHdr);
}

void CWavePlayer::EndMeasurement() {
  if (m_bStopped.load()) return;
  m_bStopped = TRUE;
  m_bStopFeed = TRUE;
  // The device's own account of the run, before the window may read it.
  if (m_pTiming) {
    m_pTiming->deviceRead =
        waveOutGetStats(m_hWaveOut.load(), &m_pTiming->device) == MMSYSERR_NOERROR;
  }
  PostToWindow(UWM_PLAY_DONE, 0, 0);
  CloseDevice();
}

void CWavePlayer::OnDeviceFailed(HWAVEOUT hWaveOut) {
  // Only the open device of a measurement still running counts.
  if (m_bStopped.load() || !hWaveOut || hWaveOut != m_hWaveOut.load()) return;
  m_bStopped = TRUE;
  m_bStopFeed = TRUE;
  PostToWindow(UWM_DEVICE_FAILED, kFailedPlayback, 0);
  // The buffers that the close's reset returns come back after it and are
  // released by OnWaveDone.
  CloseDevice();
}

void CWavePlayer::PostToWindow(UINT message, WPARAM wParam, LPARAM lParam) {
  std::lock_guard tie(m_tie);
  if (m_pWnd) ::PostMessage(m_pWnd->GetSafeHwnd(), message, wParam, lParam);
}

void CWavePlayer::ReleaseDoneBuffer(WAVEHDR* pHdr) {
  // The buffer is not played again. Once the device is closed it is ours to
  // free; while it is open (its close failed) it waits in the free queue,
  // where the next close or the destruction frees it.
  CSectionLockHold hold(m_lock);
  if (!m_hWaveOut.load() || !m_queueFree.AddTail(pHdr)) FreeBuffer(pHdr);
}

int CWavePlayer::CloseDevice() {
  const HWAVEOUT device = m_hWaveOut.load();
  if (!device) return 0;
  {
    CSectionLockHold hold(m_lock);
    ReclaimPending();
    FreeBuffers(-1);
    // From here the pacing thread, which calls the device only under
    // m_lock, sees no device: nothing is written to one that is being
    // closed.
    m_hWaveOut = nullptr;
  }

  MMRESULT r = waveOutClose(device);
  if (r == WAVERR_STILLPLAYING) {
    waveOutReset(device);
    r = waveOutClose(device);
  }
  if (r != MMSYSERR_NOERROR) {
    m_hWaveOut = device;
    return 0;
  }
  return 1;
}

void CWavePlayer::OnPlayStop() {
  m_bStopped = TRUE;
  m_bStopFeed = TRUE;
  {
    std::lock_guard tie(m_tie);
    m_pWnd = nullptr;
  }
  CloseDevice();
  // Behind the completions that the close's reset has just posted.
  ::PostThreadMessage(GetCurrentThreadId(), UWM_PLAY_QUIT, 0, 0);
}

// ---------------------------------------------------------------------------
// Shutting down

int CWavePlayer::Stop() {
  // Both threads may be in a device call, which answers in a bounded time:
  // so are these waits, in real time.
  const auto giveUpAt =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(kEngineStopWaitMs);
  const auto giveUp = [&] {
    std::lock_guard tie(m_tie);
    m_bLetGo = true;
    m_pWnd = nullptr;
    return FALSE;
  };
  m_bStopFeed = TRUE;
  if (m_pFeedThread) {
    // The pacing thread leaves at its next step, after one sleep of at most
    // 18 ms. This wait sleeps too, rather than block: where the clock moves
    // only while the waiting thread sleeps, that sleep is what ends the
    // pacing thread's.
    while (WaitForSingleObject(m_pFeedThread->m_hThread, 0) == WAIT_TIMEOUT) {
      if (std::chrono::steady_clock::now() > giveUpAt) return giveUp();
      Sleep(1);
    }
    delete m_pFeedThread;
    m_pFeedThread = nullptr;
  }
  if (CWinThread* thread = m_pThread) {
    if (::PostThreadMessage(thread->m_nThreadID, UWM_PLAY_STOP, 0, 0)) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          giveUpAt - std::chrono::steady_clock::now());
      if (WaitForSingleObject(thread->m_hThread, static_cast<DWORD>(std::max<std::int64_t>(
                                                     left.count(), 0))) != WAIT_OBJECT_0) {
        return giveUp();
      }
    }
    m_pThread = nullptr;
    delete thread;
  }
  return TRUE;
}

void CWavePlayer::StopThread() {
  CWinThread* thread = m_pThread;
  if (!thread) return;
  m_pThread = nullptr;
  ::PostThreadMessage(thread->m_nThreadID, UWM_PLAY_QUIT, 0, 0);
  WaitForSingleObject(thread->m_hThread, INFINITE);
  delete thread;
}
