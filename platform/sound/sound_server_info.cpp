#include "platform/sound/sound_server_info.h"

#include <algorithm>
#include <cctype>

#include "platform/sound/pulse_query.h"

MMVERSION ParseVersion(const std::string& text) {
  const auto digit = [&](std::size_t at) {
    return at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]));
  };
  std::size_t i = text.find_first_of("0123456789");
  if (i == std::string::npos) return 0;
  const auto number = [&] {
    unsigned v = 0;
    for (; digit(i); ++i) v = std::min(255u, v * 10 + static_cast<unsigned>(text[i] - '0'));
    return v;
  };
  const unsigned major = number();
  unsigned minor = 0;
  if (i < text.size() && text[i] == '.' && digit(i + 1)) {
    ++i;
    minor = number();
  }
  return (major << 8) | minor;
}

MMVERSION ServerVersion(const std::string& serverName, const std::string& serverVersion) {
  const std::size_t at = serverName.find("PipeWire");
  if (at != std::string::npos) {
    if (const MMVERSION v = ParseVersion(serverName.substr(at + 8)); v != 0) return v;
  }
  return ParseVersion(serverVersion);
}

#ifdef ORVENDA_HAVE_PULSE

namespace {

struct Query {
  PulseQuery run;
  SoundServerInfo info;
};

void OnSink(pa_context*, const pa_sink_info* i, int eol, void* data) {
  auto* q = static_cast<Query*>(data);
  if (eol) {
    q->run.Done();
    return;
  }
  if (i && i->description) q->info.sinkDescription = i->description;
}

void OnSource(pa_context*, const pa_source_info* i, int eol, void* data) {
  auto* q = static_cast<Query*>(data);
  if (eol) {
    q->run.Done();
    return;
  }
  if (i && i->description) q->info.sourceDescription = i->description;
}

void OnServer(pa_context* c, const pa_server_info* i, void* data) {
  auto* q = static_cast<Query*>(data);
  q->run.Done();
  if (!i) {
    q->run.Fail();
    return;
  }
  q->info.serverName = i->server_name ? i->server_name : "";
  q->info.serverVersion = i->server_version ? i->server_version : "";
  q->info.version = ServerVersion(q->info.serverName, q->info.serverVersion);
  if (i->default_sink_name)
    q->run.Wait(pa_context_get_sink_info_by_name(c, i->default_sink_name, OnSink, q));
  if (i->default_source_name)
    q->run.Wait(pa_context_get_source_info_by_name(c, i->default_source_name, OnSource, q));
}

}  // namespace

std::optional<SoundServerInfo> QuerySoundServer(std::chrono::milliseconds limit) {
  Query q;
  if (!q.run.Run(limit,
                 [&](pa_context* c) { q.run.Wait(pa_context_get_server_info(c, OnServer, &q)); })) {
    return std::nullopt;
  }
  return q.info;
}

#else

std::optional<SoundServerInfo> QuerySoundServer(std::chrono::milliseconds) { return std::nullopt; }

#endif
