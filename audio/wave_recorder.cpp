#include "audio/wave_recorder.h"

#include <cstring>

#include "audio/engine_messages.h"
#include "audio/wave_buffer.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/message_queue.h"
#include "platform/kernel/mm_timer.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wave_stats.h"

namespace {

constexpr int kQueuedMs = 120;  // sound kept queued on the device
constexpr std::size_t kCopyBytes = 320;
static_assert(kCopyBytes == sizeof(MeasurementStore::audio[0]));

}  // namespace

BEGIN_MESSAGE_MAP(CWaveRecorder, CWnd)
END_MESSAGE_MAP()

CWaveRecorder::CWaveRecorder()
    : m_pThread(nullptr),
      m_hReady(CreateEvent(nullptr, TRUE, FALSE, nullptr)),
      m_pWnd(nullptr),
      m_hWaveIn(nullptr),
      m_nCount(0),
      m_bStarted(false),
      m_nBitsPerSample(0),
      m_nSamplesPerSec(0),
      m_nBufferMs(0),
      m_nBufferBytes(0),
      m_nFormatTag(0),
      m_pStore(nullptr) {}

CWaveRecorder::~CWaveRecorder() {
  StopThread();
  CloseHandle(m_hReady);
}

int CWaveRecorder::Start(MeasurementStore* pStore, CWnd* pWnd) {
  if (!pStore || !pWnd) return FALSE;
  m_pWnd = pWnd;
  m_nCount = 0;
  m_pStore = pStore;
  StartThread();
  // The device reports to the capture thread: never open it without one.
  if (!m_pThread) return FALSE;
  return BeginCapture();
}

int CWaveRecorder::StopCapture() {
  if (!m_pThread) return TRUE;
  // The capture thread signals `closed` once the close is done; the buffers
  // that a reset returns are then already queued to it, ahead of anything
  // posted after this returns (such as the destructor's UWM_REC_QUIT).
  HANDLE closed = CreateEvent(nullptr, TRUE, FALSE, nullptr);
  if (PostThreadMessage(m_pThread->m_nThreadID, UWM_REC_CLOSE, 0,
                        reinterpret_cast<LPARAM>(closed))) {
    // The close waits on the sound stack: bounded.
    if (WaitForSingleObject(closed, kEngineStopWaitMs) != WAIT_OBJECT_0) {
      std::lock_guard tie(m_tie);
      m_pStore = nullptr;
      m_pWnd = nullptr;
      // The event stays: the thread signals it when its close comes back.
      return FALSE;
    }
  }
  CloseHandle(closed);
  return TRUE;
}

int CWaveRecorder::StartThread() {
  if (m_pThread) return FALSE;
  m_pThread = AfxBeginThread(RecorderThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED,
                             nullptr);
  if (!m_pThread) return FALSE;
  m_pThread->m_bAutoDelete = FALSE;
  ::ResumeThread(m_pThread->m_hThread);
  WaitForSingleObject(m_hReady, INFINITE);
  return TRUE;
}

void CWaveRecorder::StopThread() {
  if (!m_pThread) return;
  CWinThread* pThread = m_pThread;
  m_pThread = nullptr;
  PostThreadMessage(pThread->m_nThreadID, UWM_REC_QUIT, 0, 0);
  WaitForSingleObject(pThread->m_hThread, INFINITE);
  delete pThread;
}

UINT CWaveRecorder::RecorderThreadProc(LPVOID pParam) {
  auto* pThis = static_cast<CWaveRecorder*>(pParam);
  if (!pThis) return 0;
  MakeThreadRealtimeForSound();  // the stamps are taken here
  SetEvent(pThis->m_hReady);
  MSG msg;
  for (;;) {
    const BOOL got = GetMessage(&msg, nullptr, 0, 0);
    if (got == 0 || got == -1) break;
    if (msg.message == UWM_REC_QUIT) break;
    switch (msg.message) {
      case MM_WIM_DATA:
        pThis->OnWaveData(reinterpret_cast<HWAVEIN>(msg.wParam),
                          reinterpret_cast<LPWAVEHDR>(msg.lParam));
        break;
      case UWM_REC_CLOSE:
        pThis->CloseDevice();
        // lParam: an event to signal when done (StopCapture), or 0.
        if (msg.lParam) SetEvent(reinterpret_cast<HANDLE>(msg.lParam));
        break;
      case MM_WIM_FAILED:
        pThis->OnDeviceFailed(reinterpret_cast<HWAVEIN>(msg.wParam));
        break;
      default:  // MM_WIM_OPEN, MM_WIM_CLOSE and anything else
        break;
    }
  }
  ResetEvent(pThis->m_hReady);
  return 0;
}

int CWaveRecorder::BeginCapture() {
  m_nBitsPerSample = 16;
  m_nSamplesPerSec = 8000;
  m_nBufferMs = 20;
  m_nFormatTag = WAVE_FORMAT_PCM;
  m_nBufferBytes = 320;
  if (!OpenDevice()) return FALSE;
  if (!QueueBuffers(static_cast<DWORD>(m_nBufferBytes), kQueuedMs / m_nBufferMs)) return FALSE;
  if (!StartDevice()) return FALSE;
  return TRUE;
}

int CWaveRecorder::OpenDevice() {
  if (m_hWaveIn || !m_pThread) return FALSE;
  WAVEFORMATEX format;
  format.wFormatTag = static_cast<WORD>(m_nFormatTag);
  format.nChannels = 1;
  format.nSamplesPerSec = static_cast<DWORD>(m_nSamplesPerSec);
  format.wBitsPerSample = static_cast<WORD>(m_nBitsPerSample);
  format.nBlockAlign = static_cast<WORD>(m_nBitsPerSample / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  format.cbSize = 0;
  HWAVEIN hDevice = nullptr;
  const MMRESULT result = waveInOpen(&hDevice, WAVE_MAPPER, &format, m_pThread->m_nThreadID,
                                     reinterpret_cast<DWORD_PTR>(this), CALLBACK_THREAD);
  if (result != MMSYSERR_NOERROR) return FALSE;
  m_hWaveIn = hDevice;
  return TRUE;
}

int CWaveRecorder::QueueBuffers(DWORD length, int count) {
  if (length == 0 || count < 0) return FALSE;
  for (int i = 0; i < count; ++i) {
    LPWAVEHDR pBuffer = AllocBuffer(length);
    if (!pBuffer) return FALSE;
    if (AddBuffer(pBuffer) != TRUE) {
      FreeBuffer(pBuffer);
      return FALSE;
    }
  }
  return TRUE;
}

int CWaveRecorder::AddBuffer(LPWAVEHDR pBuffer) {
  if (!m_hWaveIn || !pBuffer) return FALSE;
  if (waveInPrepareHeader(m_hWaveIn, pBuffer, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return FALSE;
  if (waveInAddBuffer(m_hWaveIn, pBuffer, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) {
    waveInUnprepareHeader(m_hWaveIn, pBuffer, sizeof(WAVEHDR));
    return FALSE;
  }
  return TRUE;
}

int CWaveRecorder::StartDevice() {
  if (!m_hWaveIn) return FALSE;
  if (!m_bStarted.load(std::memory_order_acquire)) {
    // Set before the start: the first buffer can come back to the capture
    // thread before waveInStart has returned here, and must go back to the
    // device then, not be freed.
    m_bStarted.store(true, std::memory_order_release);
    if (waveInStart(m_hWaveIn) != MMSYSERR_NOERROR) {
      m_bStarted.store(false, std::memory_order_release);
      return FALSE;
    }
  }
  return TRUE;
}

void CWaveRecorder::OnWaveData(HWAVEIN hDevice, LPWAVEHDR pBuffer) {
  if (!pBuffer) return;
  if (!m_hWaveIn) {
    // Back after the close: the device has let go of it, and it is ours to free.
    FreeBuffer(pBuffer);
    return;
  }
  if (m_nCount >= kStoreEntries) {
    // The close after the last buffer failed and the device runs on: the
    // store is full, so only try the close again.
    ReleaseReturned(hDevice, pBuffer);
    return;
  }

  // The stamp comes first, before any other work on the buffer.
  timeBeginPeriod(1);
  const DWORD stamp = timeGetTime();
  const std::uint64_t stampUs = timeGetTimeUs();
  timeEndPeriod(1);

  {
    std::lock_guard tie(m_tie);
    // Given up by the window: nothing of its is touched any more, and the
    // buffer stays as the device returned it.
    if (!m_pStore) return;
    m_pStore->stamps[m_nCount] = stamp;
    if (m_pTiming) m_pTiming->us[m_nCount] = stampUs;
    std::memcpy(m_pStore->audio[m_nCount], pBuffer->lpData, kCopyBytes);
    ++m_nCount;
    m_pStore->count = m_nCount;
    ::PostMessage(m_pWnd->m_hWnd, UWM_PROGRESS, static_cast<WPARAM>(m_nCount), 0);
    if (m_nCount > kStoreEntries - 1) {
      // The device's own account of the run, before the window may read it.
      if (m_pTiming) {
        m_pTiming->deviceRead = waveInGetStats(hDevice, &m_pTiming->device) == MMSYSERR_NOERROR;
      }
      ::PostMessage(m_pWnd->m_hWnd, UWM_RECORD_DONE, 0, 0);
    }
  }

  if (m_nCount > kStoreEntries - 1) {
    // The five still queued come back through the reset and are freed
    // above.
    ReleaseReturned(hDevice, pBuffer);
    return;
  }

  if (waveInUnprepareHeader(hDevice, pBuffer, sizeof(WAVEHDR)) != MMSYSERR_NOERROR) return;
  pBuffer->dwFlags = 0;
  {
    CSectionLockHold hold(m_lock);
    if (m_bStarted.load(std::memory_order_acquire) && AddBuffer(pBuffer) == TRUE) return;
  }
  FreeBuffer(pBuffer);
}

void CWaveRecorder::OnDeviceFailed(HWAVEIN hDevice) {
  // Only the open device of a measurement still running counts.
  if (!m_hWaveIn || hDevice != m_hWaveIn || m_nCount >= kStoreEntries) return;
  {
    std::lock_guard tie(m_tie);
    if (m_pWnd) ::PostMessage(m_pWnd->m_hWnd, UWM_DEVICE_FAILED, kFailedRecording, 0);
  }
  // The buffers that the close's reset returns come back after it and are
  // freed by OnWaveData.
  CloseDevice();
}

void CWaveRecorder::ReleaseReturned(HWAVEIN hDevice, LPWAVEHDR pBuffer) {
  // Once the device is closed the buffer in hand is ours; if it stays open,
  // the buffer is ours once unprepared.
  if (CloseDevice() ||
      waveInUnprepareHeader(hDevice, pBuffer, sizeof(WAVEHDR)) == MMSYSERR_NOERROR) {
    FreeBuffer(pBuffer);
  }
}

int CWaveRecorder::CloseDevice() {
  if (!m_hWaveIn) return FALSE;
  MMRESULT result = waveInClose(m_hWaveIn);
  if (result == WAVERR_STILLPLAYING) {
    waveInReset(m_hWaveIn);
    result = waveInClose(m_hWaveIn);
  }
  if (result != MMSYSERR_NOERROR) return FALSE;
  m_hWaveIn = nullptr;
  return TRUE;
}

LPWAVEHDR CWaveRecorder::AllocBuffer(DWORD length) { return ::AllocBuffer(length); }

int CWaveRecorder::FreeBuffer(LPWAVEHDR pBuffer) { return ::FreeBuffer(pBuffer); }
