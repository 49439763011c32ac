/*
 * Converts graph ticks and stream frames to nanoseconds, then adds them to or subtracts them from
 * a report's nowNs to place a cycle's frames in time. A zero rate converts to 0 instead of
 * dividing by it.
 */
#include "platform/sound/pipewire_timing.h"

namespace {

constexpr std::int64_t kNsPerSecond = 1'000'000'000;

// ns of graph ticks at the report's rate.
std::int64_t TicksNs(const PipeWireTime& t, std::int64_t ticks) {
  if (t.rateDenom == 0) return 0;
  return ticks * kNsPerSecond * t.rateNum / t.rateDenom;
}

}  // namespace

std::int64_t FramesNs(std::uint64_t frames, unsigned rate) {
  return rate ? static_cast<std::int64_t>(frames * kNsPerSecond / rate) : 0;
}

std::uint64_t TicksAsFrames(const PipeWireTime& t, std::uint64_t ticks, unsigned streamRate) {
  if (t.rateDenom == 0) return 0;
  const std::uint64_t scaled = ticks * streamRate * t.rateNum;
  // Adding half the divisor rounds to the nearest: 1024 ticks at 1/48000 for an 8000 Hz stream are
  // 170.67 frames, so 171.
  return (scaled + t.rateDenom / 2) / t.rateDenom;
}

std::int64_t PlaybackPresentNs(const PipeWireTime& t, unsigned streamRate, bool primed) {
  const std::uint64_t ahead = t.queued + (primed ? t.buffered : 0);
  return t.nowNs + TicksNs(t, t.delay) + FramesNs(ahead, streamRate);
}

std::int64_t CaptureEndNs(const PipeWireTime& t, unsigned streamRate, std::uint64_t frames) {
  return t.nowNs + FramesNs(frames, streamRate) -
         TicksNs(t, static_cast<std::int64_t>(t.buffered)) - TicksNs(t, t.delay);
}
