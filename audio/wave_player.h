// CWavePlayer: the playback measurement. It plays the recorded sound on the
// default output device and stamps the completion of every output buffer
// into the MeasurementStore.
//
// Two threads of its own do the work: the player thread, a message loop
// that receives the output device's messages (open notice, completions) and
// the player's thread messages; and the pacing thread (audio/feed_thread.h),
// which hands the player 320-byte chunks through Submit. Submitted sound is
// cut and gathered into output buffers of at most 640 bytes; while more than
// 30 buffers are in flight new sound is refused. After 1001 stamps, or when
// a completion after the 500th stamp comes in the same millisecond as the
// one before (a stalled output clock), the measurement ends once: the pacing
// thread is told to stop, UWM_PLAY_DONE goes to the window and the device is
// closed.
//
// THREAD SAFETY:
// - The user-interface thread runs the constructor, Start, Stop and the
//   destructor; the player thread runs OnWaveOpen, OnWaveDone and
//   CloseDevice; the pacing thread runs Submit, QueuePending, WritePending
//   and WriteBuffer.
// - m_lock (re-entrant) guards every step that moves buffers between the
//   two queues and the device, and m_nInFlight. Lock order: m_lock, then a
//   queue's own lock, never the reverse.
// - m_hWaveOut, m_nInFlight, m_bStopped and m_bStopFeed are read across
//   threads without m_lock and are atomic.
// - The store: only the player thread writes `count` and `stamps`, never
//   after m_bStopped is set (so the window may read them once UWM_PLAY_DONE
//   has come); the pacing thread only reads `audio`.
// - m_pStore, m_pWnd and the format fields are set before either thread
//   uses them.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "audio/feed_thread.h"
#include "audio/measurement_store.h"
#include "audio/measurement_timing.h"
#include "audio/wave_queue.h"
#include "platform/kernel/cwnd.h"
#include "platform/kernel/winthread.h"
#include "platform/sound/wave_api.h"

class CWavePlayer : public CWnd, public FeedTarget {
 public:
  CWavePlayer();
  // Stops the player thread and closes the ready event. It neither closes
  // the device nor stops the pacing thread: whoever destroys a running
  // player calls Stop first.
  ~CWavePlayer() override;
  CWavePlayer(const CWavePlayer&) = delete;
  CWavePlayer& operator=(const CWavePlayer&) = delete;

  // Starts the player thread, allocates the buffers, opens the output device
  // and starts the pacing thread. A failure is silent: the pacing thread is
  // then not started and nothing is posted to the window.
  void Start(MeasurementStore* pStore, CWnd* pWnd);

  // Where the microsecond times and the device's figures go (the playback
  // half); null keeps none. Set before Start; written by the player thread
  // alone, under the same rule as the stamps.
  void SetTiming(DirectionTiming* pTiming) { m_pTiming = pTiming; }

  // For a window that goes away while the player may still run: stops the
  // pacing thread and waits for it, then has the player thread end the
  // measurement without telling the window, close the device, take back
  // every buffer the device returns and leave its loop. When it returns,
  // nothing writes into the store or posts to the window any more.
  // Both waits are bounded (kEngineStopWaitMs): a player whose threads have
  // not ended by then is given up. It then lets go of the store and the
  // window (the player thread touches nothing of theirs from that moment
  // on; the pacing thread, told to stop, reads no more sound once its step
  // in the device comes back), and Stop returns FALSE: the player must then
  // not be destroyed, since its threads still run in it.
  int Stop();

  int StartThread();
  int BeginPlayback();
  int OpenDevice();
  int AllocateBuffers(DWORD nBytes, int nCount);
  int FreeBuffers(int nCount);  // -1: every free buffer
  int ReclaimPending();

  // The pacing thread's entry: the number of buffers in flight after the
  // step, 0 when the sound is refused (and dropped), -1 on failure.
  int Submit(const void* pData, int nLength) override;
  int QueuePending(const void* pData, DWORD nLength);
  int WritePending();
  int WriteBuffer(WAVEHDR* pHdr);

  static UINT PlayerThreadProc(LPVOID pParam);
  void OnWaveOpen();
  void OnWaveDone(HWAVEOUT hWaveOut, WAVEHDR* pHdr);
  int CloseDevice();
  void StopThread();

  LPWAVEHDR AllocPlayBuffer(DWORD length);
  int FreeBuffer(LPWAVEHDR buffer);

 protected:
  // What the pacing thread reads (FeedTarget): m_bStopFeed and the store's
  // sound.
  bool FeedStopRequested() const override { return m_bStopFeed.load() == TRUE; }
  const void* FeedChunk(std::uint32_t index) const override { return m_pStore->audio[index]; }

  // Ends the measurement once: stops the pacing thread, tells the window,
  // closes the device.
  void EndMeasurement();
  // Disposes of a buffer that a completion after the end hands back.
  void ReleaseDoneBuffer(WAVEHDR* pHdr);
  // UWM_PLAY_STOP on the player thread: ends without telling the window,
  // closes the device and leaves the loop behind the device's last returns.
  void OnPlayStop();
  // MM_WOM_FAILED: the device stopped working mid-run. Ends the measurement
  // without UWM_PLAY_DONE: stops the pacing thread, tells the window
  // (UWM_DEVICE_FAILED) and closes the device.
  void OnDeviceFailed(HWAVEOUT hWaveOut);
  // Posts to the window, if the player still has one.
  void PostToWindow(UINT message, WPARAM wParam, LPARAM lParam);

  CWinThread* m_pFeedThread = nullptr;
  CWinThread* m_pThread = nullptr;
  HANDLE m_hReady = nullptr;
  // guarded by m_lock: every move between the two queues and the device
  CWaveQueue m_queuePending;
  // guarded by m_lock
  CWaveQueue m_queueFree;
  CWnd* m_pWnd = nullptr;
  // guarded by m_lock where the device is called or closed; read without it
  std::atomic<HWAVEOUT> m_hWaveOut{nullptr};
  DWORD m_nBufferBytes = 0;
  std::int32_t m_nHighWater = 0;
  // guarded by m_lock for every change; read without it (atomic)
  std::atomic<std::int32_t> m_nInFlight{0};
  MeasurementStore* m_pStore = nullptr;
  DirectionTiming* m_pTiming = nullptr;
  std::int32_t m_nCount = 0;
  DWORD m_nBitsPerSample = 0;
  std::int32_t m_nSamplesPerSec = 0;
  DWORD m_nFormatTag = 0;
  std::atomic<BOOL> m_bStopped{FALSE};
  std::atomic<BOOL> m_bStopFeed{FALSE};
  CSectionLock m_lock;
  // Held by the player thread while it writes the store or posts to the
  // window, and by a Stop that gives the player up: it sets m_bLetGo and
  // clears m_pWnd. Never held across a device call.
  std::mutex m_tie;
  bool m_bLetGo = false;

  DECLARE_MESSAGE_MAP()
};
