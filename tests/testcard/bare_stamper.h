// A plain stamper beside a run, of the program's shape and nothing more: a
// device thread that waits in poll() on a capture PCM and reads each
// period, and hands it to a stamping thread that reads the clock, on a
// card of its own, both at the priorities of the program's device and
// engine threads on the CPU of the process's sound threads
// (platform/sound/realtime.h: the CPU the first of them ran on). Its lag from each of its card's
// completions to its stamp is what the machine made a stamper of that shape lag at that moment: the
// two wake-ups, and the cost of waking into code and data that other work has pushed out of the
// caches, which a sleeping watch thread of a few instructions does not meet.
//
// THREAD SAFETY: Start, Stop and LagsNs on one thread; the stamper's own
// threads share only the hand-over (under m_mutex) until Stop joins them.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testcard {

class BareStamper {
 public:
  // `pcm`: an ALSA capture PCM on the test card (period pointer, 8000 Hz)
  // whose log is `log`.
  BareStamper(std::string pcm, std::string log);
  ~BareStamper();
  BareStamper(const BareStamper&) = delete;
  BareStamper& operator=(const BareStamper&) = delete;

  // Opens the PCM and starts stamping; false (and Error says why) if it
  // could not.
  bool Start();
  // Ends the stamping and closes the PCM, which completes the card's log.
  void Stop();
  const std::string& Error() const { return m_error; }

  // After Stop: the lag (ns) of each period's stamp after the card's true
  // completion of it, in the card's order; empty if it never ran.
  std::vector<std::int64_t> LagsNs() const;

 private:
  void Read();   // the device thread
  void Stamp();  // the stamping thread

  std::string m_pcm, m_log, m_error;
  void* m_handle = nullptr;  // snd_pcm_t
  std::atomic<bool> m_stop{false};
  std::thread m_reader, m_stamper;
  std::mutex m_mutex;
  std::condition_variable m_handed;
  std::size_t m_pending = 0;             // periods read and not yet stamped
  std::vector<std::int64_t> m_stampsNs;  // period k's stamp at [k - 1]
};

// Beside-lags as text, one a line, and back.
void WriteLags(const std::string& path, const std::vector<std::int64_t>& lagsNs);
std::vector<std::int64_t> ReadLags(const std::string& path);

// "N periods, lag median A us, 90th percentile B, 99th C, at most D".
std::string LagsText(std::vector<std::int64_t> lagsNs);

}  // namespace testcard
