// MockWaveBackend and MockWaveStream: a GoogleMock wave backend and stream.
// ForwardTo sends every call to a real one (usually the simulated card)
// unless the test sets an action of its own, so a test replaces only the
// calls it looks at. A forwarding backend hands out each stream it opens
// as a MockWaveStream over the real stream, and shows it to `onStream`
// first, where the test sets the stream's own actions:
//
//   testing::NiceMock<MockWaveBackend> card;
//   card.ForwardTo(sim);
//   card.onStream = [](WaveDirection, MockWaveStream& s) {
//     ON_CALL(s, Queue).WillByDefault(...);  // s.Real() is the card's stream
//   };
#pragma once

#include <gmock/gmock.h>

#include <functional>
#include <memory>
#include <utility>

#include "platform/sound/wave_backend.h"

class MockWaveStream : public WaveStream {
 public:
  MOCK_METHOD(MMRESULT, Prepare, (WAVEHDR*, UINT), (override));
  MOCK_METHOD(MMRESULT, Unprepare, (WAVEHDR*, UINT), (override));
  MOCK_METHOD(MMRESULT, Queue, (WAVEHDR*, UINT), (override));
  MOCK_METHOD(MMRESULT, Start, (), (override));
  MOCK_METHOD(MMRESULT, Reset, (), (override));
  MOCK_METHOD(MMRESULT, Close, (), (override));
  MOCK_METHOD(WaveDeviceStats, Stats, (), (const, override));
  MOCK_METHOD(bool, Position, (WavePosition*), (const, override));

  // Every call goes to `real`, which the mock owns from now on.
  void ForwardTo(std::unique_ptr<WaveStream> real) {
    using testing::Invoke;
    m_real = std::move(real);
    WaveStream* r = m_real.get();
    ON_CALL(*this, Prepare).WillByDefault(Invoke(r, &WaveStream::Prepare));
    ON_CALL(*this, Unprepare).WillByDefault(Invoke(r, &WaveStream::Unprepare));
    ON_CALL(*this, Queue).WillByDefault(Invoke(r, &WaveStream::Queue));
    ON_CALL(*this, Start).WillByDefault(Invoke(r, &WaveStream::Start));
    ON_CALL(*this, Reset).WillByDefault(Invoke(r, &WaveStream::Reset));
    ON_CALL(*this, Close).WillByDefault(Invoke(r, &WaveStream::Close));
    ON_CALL(*this, Stats).WillByDefault(Invoke(r, &WaveStream::Stats));
    ON_CALL(*this, Position).WillByDefault(Invoke(r, &WaveStream::Position));
  }
  WaveStream& Real() { return *m_real; }

 private:
  std::unique_ptr<WaveStream> m_real;
};

class MockWaveBackend : public WaveBackend {
 public:
  MOCK_METHOD(UINT, GetNumDevs, (WaveDirection), (override));
  MOCK_METHOD(MMRESULT, GetDevCaps, (WaveDirection, UINT, WaveDeviceCaps*), (override));
  MOCK_METHOD(MMRESULT, Open,
              (WaveDirection, UINT, const WAVEFORMATEX&, const WaveMessageTarget&,
               std::unique_ptr<WaveStream>*),
              (override));

  // Every call goes to `real` by default; each stream opened is a
  // NiceMock<MockWaveStream> forwarding to the real stream. Call before the
  // backend is used.
  void ForwardTo(WaveBackend& real) {
    using testing::Invoke;
    ON_CALL(*this, GetNumDevs).WillByDefault(Invoke(&real, &WaveBackend::GetNumDevs));
    ON_CALL(*this, GetDevCaps).WillByDefault(Invoke(&real, &WaveBackend::GetDevCaps));
    ON_CALL(*this, Open)
        .WillByDefault([this, &real](WaveDirection direction, UINT id, const WAVEFORMATEX& format,
                                     const WaveMessageTarget& target,
                                     std::unique_ptr<WaveStream>* stream) {
          std::unique_ptr<WaveStream> opened;
          const MMRESULT r = real.Open(direction, id, format, target, &opened);
          if (r != MMSYSERR_NOERROR) return r;
          auto mock = std::make_unique<testing::NiceMock<MockWaveStream>>();
          mock->ForwardTo(std::move(opened));
          if (onStream) onStream(direction, *mock);
          *stream = std::move(mock);
          return r;
        });
  }

  // Sees each stream a forwarding backend opens, before the open returns.
  std::function<void(WaveDirection, MockWaveStream&)> onStream;
};
