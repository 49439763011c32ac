// MockWaveBackend: a GoogleMock wave backend. ForwardTo sends every call to
// another backend (usually the simulated card) unless the test sets an
// action of its own, so a test replaces only the calls it looks at:
//
//   testing::NiceMock<MockWaveBackend> card;
//   card.ForwardTo(sim);
//   ON_CALL(card, OutWrite).WillByDefault(...);
#pragma once

#include <gmock/gmock.h>

#include "platform/sound/wave_backend.h"

class MockWaveBackend : public WaveBackend {
 public:
  MOCK_METHOD(UINT, InGetNumDevs, (), (override));
  MOCK_METHOD(MMRESULT, InGetDevCaps, (UINT_PTR, WAVEINCAPS*, UINT), (override));
  MOCK_METHOD(MMRESULT, InOpen, (HWAVEIN*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD),
              (override));
  MOCK_METHOD(MMRESULT, InPrepareHeader, (HWAVEIN, WAVEHDR*, UINT), (override));
  MOCK_METHOD(MMRESULT, InUnprepareHeader, (HWAVEIN, WAVEHDR*, UINT), (override));
  MOCK_METHOD(MMRESULT, InAddBuffer, (HWAVEIN, WAVEHDR*, UINT), (override));
  MOCK_METHOD(MMRESULT, InStart, (HWAVEIN), (override));
  MOCK_METHOD(MMRESULT, InReset, (HWAVEIN), (override));
  MOCK_METHOD(MMRESULT, InClose, (HWAVEIN), (override));
  MOCK_METHOD(UINT, OutGetNumDevs, (), (override));
  MOCK_METHOD(MMRESULT, OutGetDevCaps, (UINT_PTR, WAVEOUTCAPS*, UINT), (override));
  MOCK_METHOD(MMRESULT, OutOpen,
              (HWAVEOUT*, UINT, const WAVEFORMATEX*, DWORD_PTR, DWORD_PTR, DWORD), (override));
  MOCK_METHOD(MMRESULT, OutPrepareHeader, (HWAVEOUT, WAVEHDR*, UINT), (override));
  MOCK_METHOD(MMRESULT, OutUnprepareHeader, (HWAVEOUT, WAVEHDR*, UINT), (override));
  MOCK_METHOD(MMRESULT, OutWrite, (HWAVEOUT, WAVEHDR*, UINT), (override));
  MOCK_METHOD(MMRESULT, OutReset, (HWAVEOUT), (override));
  MOCK_METHOD(MMRESULT, OutClose, (HWAVEOUT), (override));
  MOCK_METHOD(MMRESULT, InGetStats, (HWAVEIN, WaveDeviceStats*), (override));
  MOCK_METHOD(MMRESULT, OutGetStats, (HWAVEOUT, WaveDeviceStats*), (override));

  // Every call goes to `real` by default. Call before the backend is used.
  void ForwardTo(WaveBackend& real) {
    using testing::Invoke;
    ON_CALL(*this, InGetNumDevs).WillByDefault(Invoke(&real, &WaveBackend::InGetNumDevs));
    ON_CALL(*this, InGetDevCaps).WillByDefault(Invoke(&real, &WaveBackend::InGetDevCaps));
    ON_CALL(*this, InOpen).WillByDefault(Invoke(&real, &WaveBackend::InOpen));
    ON_CALL(*this, InPrepareHeader).WillByDefault(Invoke(&real, &WaveBackend::InPrepareHeader));
    ON_CALL(*this, InUnprepareHeader).WillByDefault(Invoke(&real, &WaveBackend::InUnprepareHeader));
    ON_CALL(*this, InAddBuffer).WillByDefault(Invoke(&real, &WaveBackend::InAddBuffer));
    ON_CALL(*this, InStart).WillByDefault(Invoke(&real, &WaveBackend::InStart));
    ON_CALL(*this, InReset).WillByDefault(Invoke(&real, &WaveBackend::InReset));
    ON_CALL(*this, InClose).WillByDefault(Invoke(&real, &WaveBackend::InClose));
    ON_CALL(*this, OutGetNumDevs).WillByDefault(Invoke(&real, &WaveBackend::OutGetNumDevs));
    ON_CALL(*this, OutGetDevCaps).WillByDefault(Invoke(&real, &WaveBackend::OutGetDevCaps));
    ON_CALL(*this, OutOpen).WillByDefault(Invoke(&real, &WaveBackend::OutOpen));
    ON_CALL(*this, OutPrepareHeader).WillByDefault(Invoke(&real, &WaveBackend::OutPrepareHeader));
    ON_CALL(*this, OutUnprepareHeader)
        .WillByDefault(Invoke(&real, &WaveBackend::OutUnprepareHeader));
    ON_CALL(*this, OutWrite).WillByDefault(Invoke(&real, &WaveBackend::OutWrite));
    ON_CALL(*this, OutReset).WillByDefault(Invoke(&real, &WaveBackend::OutReset));
    ON_CALL(*this, OutClose).WillByDefault(Invoke(&real, &WaveBackend::OutClose));
    ON_CALL(*this, InGetStats).WillByDefault(Invoke(&real, &WaveBackend::InGetStats));
    ON_CALL(*this, OutGetStats).WillByDefault(Invoke(&real, &WaveBackend::OutGetStats));
  }
};
