// Calls into the sound stack that may not answer: the sound server's client
// libraries wait without a limit for a server that is frozen, so every call
// that the user-interface thread (or the exit) would make into them runs on
// a thread of its own, and the caller waits for it only so long.
//
// A call that has not come back in time is given up: its thread goes on on
// its own and drops its result when it ends; the work owns everything it
// uses (capture by value, shared ownership). While a given-up call is still
// out, the stack counts as not answering and new calls are given up at once
// without being started.
//
// THREAD SAFETY: any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>

namespace bounded_call_internal {
// Given-up calls that have not come back yet.
void CountGivenUp(int delta);
int GivenUpOutstanding();
}  // namespace bounded_call_internal

// The result of `work()`, or nothing when it did not end within `limit` (or
// could not be started).
template <typename Work>
auto CallWithin(std::chrono::milliseconds limit, Work work)
    -> std::optional<std::invoke_result_t<Work&>> {
  using Result = std::invoke_result_t<Work&>;
  struct State {
    std::mutex mutex;
    std::condition_variable done;
    std::optional<Result> result;
    bool finished = false;
    bool givenUp = false;
  };
  if (bounded_call_internal::GivenUpOutstanding() > 0) return std::nullopt;
  auto state = std::make_shared<State>();
  try {
    std::thread([state, work = std::move(work)]() mutable {
      Result r = work();
      std::lock_guard lock(state->mutex);
      state->result.emplace(std::move(r));
      state->finished = true;
      if (state->givenUp) bounded_call_internal::CountGivenUp(-1);
      state->done.notify_all();
    }).detach();
  } catch (const std::system_error&) {
    return std::nullopt;
  }
  std::unique_lock lock(state->mutex);
  if (!state->done.wait_for(lock, limit, [&] { return state->finished; })) {
    state->givenUp = true;
    bounded_call_internal::CountGivenUp(1);
    return std::nullopt;
  }
  std::optional<Result> out = std::move(state->result);
  state->result.reset();
  return out;
}

// True while a call given up by CallWithin has not come back.
inline bool SoundStackUnanswered() { return bounded_call_internal::GivenUpOutstanding() > 0; }

// The limit of the calls the user-interface thread makes: opens, look-ups.
inline constexpr std::chrono::milliseconds kSoundStackAnswer{1000};
