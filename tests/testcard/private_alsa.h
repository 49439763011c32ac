// A private ALSA configuration that makes the test card the devices a
// program reaches: a temporary HOME whose .asoundrc names the built plugin
// and defines one PCM per card setting, "default" among them, with no sound
// server in the way.
#pragma once

#include <string>
#include <vector>

namespace testcard {

struct CardSetting {
  std::string name;  // the PCM's name, and the stem of its log file
  double ppm = 0;
  int jitterUs = 0;
  bool framePointer = false;
  unsigned seed = 1;
  // The loop (off below 0): the capture returns what the playback of the
  // same PCM played loopMs earlier, times loopGain, with white noise of
  // loopNoise RMS (a fraction of full scale).
  double loopMs = -1;
  double loopGain = 1;
  double loopNoise = 0;
};

class PrivateAlsa {
 public:
  // Writes the configuration into a new temporary folder and points this
  // process's HOME (and XDG_CONFIG_HOME) at it. Call before the first ALSA
  // open. `defaultCard` is the setting "default" gets (by name).
  PrivateAlsa(const std::vector<CardSetting>& cards, const std::string& defaultCard);
  ~PrivateAlsa();
  PrivateAlsa(const PrivateAlsa&) = delete;
  PrivateAlsa& operator=(const PrivateAlsa&) = delete;

  const std::string& Folder() const { return m_folder; }
  std::string LogOf(const std::string& card) const { return m_folder + "/" + card + ".log"; }
  // Empties a card's log, for a test that reads only its own runs.
  void ClearLog(const std::string& card) const;

 private:
  std::string m_folder;
};

// The configuration text itself, for a HOME of the caller's.
std::string AsoundrcText(const std::string& pluginPath, const std::vector<CardSetting>& cards,
                         const std::string& defaultCard, const std::string& logFolder);

}  // namespace testcard
