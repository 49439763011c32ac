// Real-time scheduling for the threads that carry sound: the engine threads
// that stamp the buffers, and a device thread that reaches a hardware PCM.
//
// A thread asks once, as its first act. The layer gives it SCHED_FIFO
// directly where the process may (root, or an RLIMIT_RTPRIO that covers the
// priority), else asks the desktop's RealtimeKit over the system bus; where
// both refuse (no permission, no bus, no RealtimeKit) the thread runs on at
// normal priority and the program's log (stderr) says so, once.
//
// A real-time thread that spins can starve every thread of normal priority
// on its CPU, among them the thread it may be waiting for. So only threads
// whose waits all block in the kernel ask for it (never a thread that calls
// into a sound-server plugin, which may spin on its server's thread), and
// before the first grant the process bounds the CPU time that a real-time
// thread may use without blocking (RLIMIT_RTTIME, as RealtimeKit requires):
// a thread that runs past that bound gets SIGXCPU, on which the layer puts
// every thread it made real-time back to normal scheduling, on every CPU
// the process may use, and says so.
//
// THREAD SAFETY: may be called from any thread, for the calling thread.
#pragma once

#include <string>

// The priorities (SCHED_FIFO, 1 to 99) of the two kinds of sound thread.
// Every thread granted real time runs on one CPU, the one the first such
// thread of the process ran on: an engine thread there takes a buffer the
// moment its device thread posts it, without the wake-up of another CPU.
// An engine thread stands above the device threads, so that the post
// preempts the rest of the device thread's round; the engine's work per
// buffer is a few microseconds, which a device's ring easily covers.
inline constexpr int kSoundEnginePriority = 12;
inline constexpr int kSoundDevicePriority = 10;

// Makes the calling thread real-time for sound at `priority`. Returns
// whether it was granted; on false the thread's scheduling is unchanged.
bool MakeThreadRealtimeForSound(int priority = kSoundEnginePriority);

// What the process's requests have had so far, for telling the user how
// the sound threads ran.
struct SoundRealtimeState {
  int grantedDirectly = 0;       // threads given SCHED_FIFO by the process's own right
  int grantedByRealtimeKit = 0;  // threads RealtimeKit made real-time
  int refused = 0;               // threads that ran on at normal priority
  std::string refusal;           // why the first refusal came, as the log says it
  bool demoted = false;          // a thread ran past the bound: all were put back
};
SoundRealtimeState SoundRealtimeSoFar();
