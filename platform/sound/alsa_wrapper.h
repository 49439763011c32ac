// AlsaWrapper: the calls that an AlsaStream makes on a PCM, behind one small
// interface, so that the stream's own logic (recovery, the completion rule,
// waiting) can be driven by a scripted PCM in tests. The real one forwards
// each call to alsa-lib unchanged; the hardware and software parameters are
// set through one call each, since alsa-lib builds them on the stack.
//
// THREAD SAFETY: as alsa-lib's: calls on one PCM are made by one thread at a
// time (the stream serialises them); different PCMs are independent.
#pragma once

#include <alsa/asoundlib.h>
#include <poll.h>

#include <string>

class AlsaWrapper {
 public:
  virtual ~AlsaWrapper() = default;

  // What the stream asks of the hardware: interleaved access in a format,
  // near these period and ring times, at least `periodsMin` periods. Fills in
  // the period and the ring granted, in frames.
  struct HwRequest {
    snd_pcm_format_t format = SND_PCM_FORMAT_S16_LE;
    unsigned channels = 1;
    unsigned rate = 8000;
    unsigned periodUs = 10000;
    unsigned bufferUs = 100000;
    unsigned periodsMin = 3;
  };
  // 1 when a parameter of the format itself is refused (the format is bad),
  // a negative error code when the device refuses the rest, 0 on success.
  virtual int PcmSetHwParams(snd_pcm_t* pcm, const HwRequest& request,
                             snd_pcm_uframes_t* periodFrames, snd_pcm_uframes_t* bufferFrames) = 0;
  virtual int PcmSetSwParams(snd_pcm_t* pcm, snd_pcm_uframes_t availMin,
                             snd_pcm_uframes_t startThreshold) = 0;

  virtual int PcmOpen(snd_pcm_t** pcm, const char* name, snd_pcm_stream_t stream, int mode) = 0;
  virtual int PcmClose(snd_pcm_t* pcm) = 0;
  virtual int PcmPrepare(snd_pcm_t* pcm) = 0;
  virtual int PcmStart(snd_pcm_t* pcm) = 0;
  virtual int PcmDrop(snd_pcm_t* pcm) = 0;
  virtual int PcmResume(snd_pcm_t* pcm) = 0;
  virtual snd_pcm_state_t PcmState(snd_pcm_t* pcm) = 0;
  // Frames the device has room for (output) or holds (input), with the
  // pointer brought up to date (snd_pcm_avail).
  virtual snd_pcm_sframes_t PcmAvail(snd_pcm_t* pcm) = 0;
  // Frames until the next frame written is heard (output) or since the
  // oldest frame held was recorded (input) (snd_pcm_delay).
  virtual int PcmDelay(snd_pcm_t* pcm, snd_pcm_sframes_t* delay) = 0;
  virtual snd_pcm_sframes_t PcmReadi(snd_pcm_t* pcm, void* buffer, snd_pcm_uframes_t frames) = 0;
  virtual snd_pcm_sframes_t PcmWritei(snd_pcm_t* pcm, const void* buffer,
                                      snd_pcm_uframes_t frames) = 0;
  virtual int PcmPollDescriptorsCount(snd_pcm_t* pcm) = 0;
  virtual int PcmPollDescriptors(snd_pcm_t* pcm, pollfd* fds, unsigned space) = 0;
  virtual int PcmPollDescriptorsRevents(snd_pcm_t* pcm, pollfd* fds, unsigned nfds,
                                        unsigned short* revents) = 0;
  virtual snd_pcm_type_t PcmType(snd_pcm_t* pcm) = 0;
  // The first line of the PCM's description (snd_pcm_dump): for an external
  // plugin, the plugin's own name, e.g. "ALSA <-> PipeWire PCM I/O Plugin".
  virtual std::string PcmDescription(snd_pcm_t* pcm) = 0;
  // The whole description (snd_pcm_dump): the PCM and every slave under it.
  virtual std::string PcmDump(snd_pcm_t* pcm) { return PcmDescription(pcm); }
};

// The real alsa-lib, shared by every stream of the program.
AlsaWrapper& RealAlsa();

// The description of an open PCM and every slave under it (snd_pcm_dump).
std::string AlsaPcmDump(snd_pcm_t* pcm);
