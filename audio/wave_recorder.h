// CWaveRecorder: the recording measurement. Opens the default wave input
// device in the one fixed format (PCM, 8000 Hz, 16-bit, mono), keeps six
// 20 ms buffers queued on it, and for each buffer the device returns takes
// a 1 ms time stamp, stores the stamp and the buffer's 320 bytes of sound
// in the MeasurementStore, and posts UWM_PROGRESS to the window. After the
// 1001st buffer it posts UWM_RECORD_DONE and closes the device.
//
// THREAD SAFETY: two threads work in the engine. The calling thread (the
// user-interface thread) runs the constructor, Start (and all it calls),
// StopCapture and the destructor. The capture thread runs
// RecorderThreadProc, OnWaveData and CloseDevice; once Start has opened the
// device only it touches m_nCount, m_hWaveIn and the store. The ready event
// orders the two at the start: the device is opened only once the capture
// thread is in its loop. m_bStarted is set by the calling thread and read
// by the capture thread under m_lock. m_tie orders the store and the window
// between the capture thread and a StopCapture that gives it up. The window reads the store only
// after UWM_RECORD_DONE, posted after the last write.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "audio/measurement_store.h"
#include "audio/measurement_timing.h"
#include "audio/section_lock.h"
#include "platform/kernel/cwnd.h"
#include "platform/kernel/winthread.h"
#include "platform/sound/wave_api.h"

class CWaveRecorder : public CWnd {
 public:
  CWaveRecorder();
  // Ends the capture thread (UWM_REC_QUIT) and waits for it. It does not
  // close the device: call StopCapture first when one may be open.
  ~CWaveRecorder() override;
  CWaveRecorder(const CWaveRecorder&) = delete;
  CWaveRecorder& operator=(const CWaveRecorder&) = delete;

  // Starts the capture thread, opens the device, hands it the buffers and
  // starts it. TRUE when all of that succeeded. A failure is silent and
  // leaves what was done in place (a running thread, an open device).
  int Start(MeasurementStore* pStore, CWnd* pWnd);

  // Where the microsecond times and the device's figures go (the recording
  // half); null keeps none. Set before Start.
  void SetTiming(DirectionTiming* pTiming) { m_pTiming = pTiming; }

  // Has the capture thread close the device (UWM_REC_CLOSE) and waits until
  // it has; capture then ends without UWM_RECORD_DONE. For the window's
  // teardown: this and then the destructor leave no device open, no buffer
  // behind and no thread that could write to the store or post to the
  // window. Returns TRUE at once when there is no capture thread.
  // The wait is bounded (kEngineStopWaitMs): a capture thread that has not
  // closed by then is given up. The engine then lets go of the store and
  // the window (nothing of theirs is touched from that moment on), and
  // StopCapture returns FALSE: the engine must then not be destroyed, since
  // its thread still runs in it.
  int StopCapture();

 protected:
  int StartThread();
  void StopThread();
  int BeginCapture();
  int OpenDevice();
  int StartDevice();
  int QueueBuffers(DWORD length, int count);
  int AddBuffer(LPWAVEHDR pBuffer);
  void OnWaveData(HWAVEIN hDevice, LPWAVEHDR pBuffer);
  // MM_WIM_FAILED: the device stopped working mid-run. Ends the measurement:
  // tells the window (UWM_DEVICE_FAILED) and closes the device.
  void OnDeviceFailed(HWAVEIN hDevice);
  int CloseDevice();
  // Ends capture with a buffer the device has returned: closes the device
  // and frees the buffer once it is the engine's again.
  void ReleaseReturned(HWAVEIN hDevice, LPWAVEHDR pBuffer);
  static UINT RecorderThreadProc(LPVOID pParam);

  LPWAVEHDR AllocBuffer(DWORD length);
  int FreeBuffer(LPWAVEHDR pBuffer);

  // Empty: the engine has no window, and all its work goes through thread
  // messages.
  DECLARE_MESSAGE_MAP()

  CWinThread* m_pThread;
  HANDLE m_hReady;  // manual reset; signalled while the capture thread is in its loop
  CWnd* m_pWnd;
  HWAVEIN m_hWaveIn;
  std::int32_t m_nCount;         // buffers received since Start: the index of the next entry
  std::atomic<bool> m_bStarted;  // set just before waveInStart; cleared if it fails
  CSectionLock m_lock;           // around the re-adding of a returned buffer
  std::int32_t m_nBitsPerSample;
  std::int32_t m_nSamplesPerSec;
  std::int32_t m_nBufferMs;
  std::int32_t m_nBufferBytes;
  std::int32_t m_nFormatTag;
  MeasurementStore* m_pStore;
  DirectionTiming* m_pTiming = nullptr;
  // Held by the capture thread while it writes the store or posts to the
  // window, and by StopCapture when it gives the thread up and clears
  // m_pStore and m_pWnd; never held across a device call.
  std::mutex m_tie;
};
