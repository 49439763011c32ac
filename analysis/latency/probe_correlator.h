// The cross-correlation of a stretch of capture against one probe, by FFT
// (FFTW), band-limited between frames: the correlation at every eighth of
// a frame, so that its peak can be placed to a small part of a frame.
//
// THREAD SAFETY: a correlator may be used from any thread, and several at
// once; FFTW's planner, which is not thread-safe, is called under one lock
// of the process.
#pragma once

#include <cstddef>
#include <vector>

class ProbeCorrelator {
 public:
  static constexpr unsigned kUpsample = 8;

  explicit ProbeCorrelator(std::vector<double> probe) : m_probe(std::move(probe)) {}

  // r(lag) = sum over i of segment[lag + i] * probe[i], for the lags at
  // which the whole probe lies inside the segment: element k is lag
  // k / kUpsample, from 0 to (n - probe length) whole frames. Empty when
  // the segment is shorter than the probe.
  std::vector<double> Correlate(const double* segment, std::size_t n) const;

  const std::vector<double>& Probe() const { return m_probe; }

 private:
  std::vector<double> m_probe;
};
