/*
 * Computes the chirp by formula, samples it at whole frames and copies that wave into a silent
 * buffer at the starts the spacings add up to.
 */
#include "analysis/latency/probe_signal.h"

#include <algorithm>
#include <cmath>
#include <iterator>

double ProbeValue(const ProbeSpec& spec, double frame) {
  const double last = spec.frames - 1.0;
  if (frame < 0 || frame > last) return 0;
  const double seconds = static_cast<double>(spec.frames) / spec.rate;
  const double from = spec.lowHz, to = spec.highHz;
  const double peak = 32767.0 * std::pow(10.0, spec.peakDbfs / 20);
  const double t = frame / spec.rate;
  // The integral of a frequency rising linearly from lowHz to highHz: halfway, at 0.1 s of 0.2, it
  // passes 1850 Hz.
  const double phase = 2 * M_PI * (from * t + (to - from) * t * t / (2 * seconds));
  double gain = 1;
  const double edge = std::min(frame, last - frame);
  if (edge < spec.taperFrames) gain = 0.5 - 0.5 * std::cos(M_PI * edge / spec.taperFrames);
  return peak * gain * std::sin(phase);
}

std::vector<double> ProbeWave(const ProbeSpec& spec) {
  std::vector<double> wave(spec.frames);
  for (unsigned n = 0; n < spec.frames; ++n) wave[n] = ProbeValue(spec, n);
  return wave;
}

// Probe 2 starts at 4000 + 8000 + 8640 = 20640; StartOf(count) is the length of the whole sound.
std::uint64_t ProbeTrain::StartOf(unsigned index) const {
  std::uint64_t frame = leadFrames;
  for (unsigned i = 0; i < index; ++i) frame += SpacingFrames(i);
  return frame;
}

std::vector<std::int16_t> ProbeTrain::Sound() const {
  std::vector<std::int16_t> sound(Frames(), 0);
  const std::vector<double> wave = ProbeWave(probe);
  for (unsigned p = 0; p < count; ++p) {
    // A probe longer than its spacing is cut there, so it cannot write into the next one or past
    // the buffer's end.
    for (unsigned n = 0; n < wave.size() && n < SpacingFrames(p); ++n)
      sound[StartOf(p) + n] = static_cast<std::int16_t>(std::lround(wave[n]));
  }
  return sound;
}
