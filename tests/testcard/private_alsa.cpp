/*
 * Builds an ALSA configuration for the given card settings and points this process at it through
 * its environment. The constructor creates a temporary folder, writes AsoundrcText's result there
 * and then changes the variables; the destructor removes the folder with the logs in it.
 */
#include "tests/testcard/private_alsa.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testcard {

std::string AsoundrcText(const std::string& pluginPath, const std::vector<CardSetting>& cards,
                         const std::string& defaultCard, const std::string& logFolder) {
  std::ostringstream out;
  out << "pcm_type.orvenda_testcard { lib \"" << pluginPath << "\" }\n";
  for (const CardSetting& c : cards) {
    std::ostringstream body;
    body << "type orvenda_testcard ppm " << c.ppm << " jitter_us " << c.jitterUs << " seed "
         << c.seed << " pointer " << (c.framePointer ? "frame" : "period") << " log \"" << logFolder
         << "/" << c.name << ".log\"";
    // A loop of 0 ms is still a loop; only a negative value leaves these keys out.
    if (c.loopMs >= 0)
      body << " loop_ms " << c.loopMs << " loop_gain " << c.loopGain << " loop_noise "
           << c.loopNoise;
    out << "pcm." << c.name << " { " << body.str() << " }\n";
    // The default repeats the card's whole body, log path included. If no card has that name, no
    // default is written.
    if (c.name == defaultCard) out << "pcm.!default { " << body.str() << " }\n";
  }
  return out.str();
}

PrivateAlsa::PrivateAlsa(const std::vector<CardSetting>& cards, const std::string& defaultCard) {
  std::string pattern = (std::filesystem::temp_directory_path() / "orvenda-testcard.XXXXXX");
  // mkdtemp replaces the six X's in place, so the string must be writable and holds the real path
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  m_folder = pattern;
  // The temporary stream closes at the end of this statement, so the file is complete before HOME
  // points to it.
  std::ofstream(m_folder + "/.asoundrc")
      << AsoundrcText(ORVENDA_TESTCARD_PLUGIN, cards, defaultCard, m_folder);
  setenv("HOME", m_folder.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (m_folder + "/.config").c_str(), 1);
  // No sound server: the names and versions come from ALSA alone.
  unsetenv("PULSE_SERVER");
  unsetenv("PULSE_CLIENTCONFIG");
  unsetenv("PIPEWIRE_REMOTE");
  unsetenv("ALSA_CONFIG_PATH");
}

void PrivateAlsa::ClearLog(const std::string& card) const {
  std::ofstream(LogOf(card), std::ios::trunc);
}

PrivateAlsa::~PrivateAlsa() {
  if (std::getenv("ORVENDA_KEEP_TESTCARD_LOGS")) return;
  // With an error code remove_all reports a failed removal without throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(m_folder, ignored);
}

}  // namespace testcard
