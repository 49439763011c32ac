#include "platform/sound/sound_server_info.h"

#include <algorithm>
#include <cctype>

#ifdef ORVENDA_HAVE_PULSE
#include <pulse/pulseaudio.h>
#endif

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
  pa_mainloop* loop = nullptr;
  pa_context* context = nullptr;
  SoundServerInfo info;
  std::string defaultSink, defaultSource;
  int pending = 0;
  bool failed = false;
};

void OnSink(pa_context*, const pa_sink_info* i, int eol, void* data) {
  auto* q = static_cast<Query*>(data);
  if (eol) {
    --q->pending;
    return;
  }
  if (i && i->description) q->info.sinkDescription = i->description;
}

void OnSource(pa_context*, const pa_source_info* i, int eol, void* data) {
  auto* q = static_cast<Query*>(data);
  if (eol) {
    --q->pending;
    return;
  }
  if (i && i->description) q->info.sourceDescription = i->description;
}

void OnServer(pa_context* c, const pa_server_info* i, void* data) {
  auto* q = static_cast<Query*>(data);
  --q->pending;
  if (!i) {
    q->failed = true;
    return;
  }
  q->info.serverName = i->server_name ? i->server_name : "";
  q->info.serverVersion = i->server_version ? i->server_version : "";
  q->info.version = ServerVersion(q->info.serverName, q->info.serverVersion);
  if (i->default_sink_name) {
    ++q->pending;
    pa_operation_unref(pa_context_get_sink_info_by_name(c, i->default_sink_name, OnSink, q));
  }
  if (i->default_source_name) {
    ++q->pending;
    pa_operation_unref(pa_context_get_source_info_by_name(c, i->default_source_name, OnSource, q));
  }
}

void OnState(pa_context* c, void* data) {
  auto* q = static_cast<Query*>(data);
  switch (pa_context_get_state(c)) {
    case PA_CONTEXT_READY:
      ++q->pending;
      pa_operation_unref(pa_context_get_server_info(c, OnServer, q));
      break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
      q->failed = true;
      break;
    default:
      break;
  }
}

}  // namespace

std::optional<SoundServerInfo> QuerySoundServer(std::chrono::milliseconds limit) {
  Query q;
  q.loop = pa_mainloop_new();
  if (!q.loop) return std::nullopt;
  q.context = pa_context_new(pa_mainloop_get_api(q.loop), "Orvenda");
  std::optional<SoundServerInfo> result;
  if (q.context) {
    pa_context_set_state_callback(q.context, OnState, &q);
    if (pa_context_connect(q.context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0) {
      const auto until = std::chrono::steady_clock::now() + limit;
      bool started = false;
      while (!q.failed) {
        if (pa_context_get_state(q.context) == PA_CONTEXT_READY) started = true;
        if (started && q.pending == 0) break;
        const auto left = std::chrono::duration_cast<std::chrono::microseconds>(
            until - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
          q.failed = true;
          break;
        }
        if (pa_mainloop_prepare(q.loop, static_cast<int>(left.count())) < 0 ||
            pa_mainloop_poll(q.loop) < 0 || pa_mainloop_dispatch(q.loop) < 0) {
          q.failed = true;
        }
      }
      if (!q.failed) result = q.info;
      pa_context_disconnect(q.context);
    }
    pa_context_unref(q.context);
  }
  pa_mainloop_free(q.loop);
  return result;
}

#else

std::optional<SoundServerInfo> QuerySoundServer(std::chrono::milliseconds) { return std::nullopt; }

#endif
