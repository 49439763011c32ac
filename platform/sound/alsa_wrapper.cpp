/*
 * Carries the PCM calls of a stream to alsa-lib. Most methods pass their arguments and the result
 * straight through, so errors arrive as alsa-lib's negative codes. The two parameter setters
 * instead build a parameter block on the stack, fill it and install it in one call, and the
 * descriptions are rendered into a memory buffer and copied out as text. The wrapper keeps no
 * state of its own, so one instance serves all callers.
 */
#include "platform/sound/alsa_wrapper.h"

namespace {

class RealAlsaWrapper final : public AlsaWrapper {
 public:
  int PcmSetHwParams(snd_pcm_t* pcm, const HwRequest& r, snd_pcm_uframes_t* periodFrames,
                     snd_pcm_uframes_t* bufferFrames) override {
    snd_pcm_hw_params_t* hw;
    snd_pcm_hw_params_alloca(&hw);
    // Starts from every configuration the PCM can do; each call below narrows that set, so the
    // order decides which wish wins.
    snd_pcm_hw_params_any(pcm, hw);
    // The rate's last argument of 0 demands exactly r.rate. A refusal gives a positive 1, which
    // cannot be mistaken for a negative ALSA error.
    if (snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, r.format) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, r.channels) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, r.rate, 0) < 0) {
      return 1;
    }
    unsigned periodsMin = r.periodsMin;
    unsigned periodUs = r.periodUs;
    unsigned bufferUs = r.bufferUs;
    // These are wishes, so their results are not checked. The "near" calls write back the value
    // chosen, hence the local copies. With 3 periods of 10000 us the ring cannot go below 30000
    // us; a wish of 100000 us leaves room for 10.
    snd_pcm_hw_params_set_periods_min(pcm, hw, &periodsMin, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodUs, nullptr);
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferUs, nullptr);
    // Installing the block also prepares the PCM. On failure the caller's two sizes stay
    // unwritten.
    if (const int err = snd_pcm_hw_params(pcm, hw); err < 0) return err;
    snd_pcm_hw_params_get_period_size(hw, periodFrames, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, bufferFrames);
    return 0;
  }

  int PcmSetSwParams(snd_pcm_t* pcm, snd_pcm_uframes_t availMin,
                     snd_pcm_uframes_t startThreshold) override {
    snd_pcm_sw_params_t* sw;
    snd_pcm_sw_params_alloca(&sw);
    // Begins with the settings in force, so fields not set here keep their values.
    if (const int err = snd_pcm_sw_params_current(pcm, sw); err < 0) return err;
    snd_pcm_sw_params_set_avail_min(pcm, sw, availMin);
    snd_pcm_sw_params_set_start_threshold(pcm, sw, startThreshold);
    return snd_pcm_sw_params(pcm, sw);
  }

  int PcmOpen(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) override {
    return snd_pcm_open(pcm, name, stream, mode);
  }
  int PcmClose(snd_pcm_t* pcm) override { return snd_pcm_close(pcm); }
  int PcmPrepare(snd_pcm_t* pcm) override { return snd_pcm_prepare(pcm); }
  int PcmStart(snd_pcm_t* pcm) override { return snd_pcm_start(pcm); }
  int PcmDrop(snd_pcm_t* pcm) override { return snd_pcm_drop(pcm); }
  int PcmResume(snd_pcm_t* pcm) override { return snd_pcm_resume(pcm); }
  snd_pcm_state_t PcmState(snd_pcm_t* pcm) override { return snd_pcm_state(pcm); }
  snd_pcm_sframes_t PcmAvail(snd_pcm_t* pcm) override { return snd_pcm_avail(pcm); }
  int PcmDelay(snd_pcm_t* pcm, snd_pcm_sframes_t* delay) override {
    return snd_pcm_delay(pcm, delay);
  }
  snd_pcm_sframes_t PcmReadi(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t frames) override {
    return snd_pcm_readi(pcm, buffer, frames);
  }
  snd_pcm_sframes_t PcmWritei(snd_pcm_t* pcm, const void* buffer,
                              snd_pcm_uframes_t frames) override {
    return snd_pcm_writei(pcm, buffer, frames);
  }
  int PcmPollDescriptorsCount(snd_pcm_t* pcm) override {
    return snd_pcm_poll_descriptors_count(pcm);
  }
  int PcmPollDescriptors(snd_pcm_t* pcm, pollfd* fds, unsigned space) override {
    return snd_pcm_poll_descriptors(pcm, fds, space);
  }
  int PcmPollDescriptorsRevents(snd_pcm_t* pcm, pollfd* fds, unsigned nfds,
                                unsigned short* revents) override {
    return snd_pcm_poll_descriptors_revents(pcm, fds, nfds, revents);
  }
  snd_pcm_type_t PcmType(snd_pcm_t* pcm) override { return snd_pcm_type(pcm); }
  std::string PcmDescription(snd_pcm_t* pcm) override {
    const std::string text = PcmDump(pcm);
    // Without a newline, find gives npos and the whole text is returned.
    return text.substr(0, text.find('\n'));
  }
  std::string PcmDump(snd_pcm_t* pcm) override { return AlsaPcmDump(pcm); }
};

}  // namespace

std::string AlsaPcmDump(snd_pcm_t* pcm) {
  snd_output_t* out = nullptr;
  if (snd_output_buffer_open(&out) < 0) return {};
  std::string text;
  if (snd_pcm_dump(pcm, out) == 0) {
    char* buffer = nullptr;
    // The characters belong to `out`, so they are copied before it is closed.
    const std::size_t n = snd_output_buffer_string(out, &buffer);
    text.assign(buffer, n);
  }
  snd_output_close(out);
  return text;
}

AlsaWrapper& RealAlsa() {
  // Never deleted, so a thread still running at program exit can go on using it.
  static RealAlsaWrapper* real = new RealAlsaWrapper();
  return *real;
}
