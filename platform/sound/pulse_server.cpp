/*
 * Reads the server's info first and then its sink and source lists together, each callback filling
 * the one Query that lives on QueryPulseServer's stack until Run returns.
 */
#include "platform/sound/pulse_server.h"

#include "platform/sound/pulse_query.h"

namespace {

struct Query {
  PulseQuery run;
  PulseServerInfo info;
};

void OnSink(pa_context*, const pa_sink_info* i, int eol, void* data) {
  auto* q = static_cast<Query*>(data);
  // The callback comes once per sink with eol 0, then once more with a nonzero eol, negative on
  // error; only that last call ends the answer.
  if (eol) {
    if (eol < 0) q->run.Fail();
    q->run.Done();
    return;
  }
  if (i && i->name) q->info.sinks.push_back({i->name, i->description ? i->description : i->name});
}

void OnSource(pa_context*, const pa_source_info* i, int eol, void* data) {
  auto* q = static_cast<Query*>(data);
  if (eol) {
    if (eol < 0) q->run.Fail();
    q->run.Done();
    return;
  }
  if (i && i->name) {
    q->info.sources.push_back({i->name, i->description ? i->description : i->name,
                               i->monitor_of_sink != PA_INVALID_INDEX});
  }
}

void OnServer(pa_context* c, const pa_server_info* i, void* data) {
  auto* q = static_cast<Query*>(data);
  if (!i) {
    q->run.Fail();
  } else {
    q->info.serverName = i->server_name ? i->server_name : "";
    q->info.serverVersion = i->server_version ? i->server_version : "";
    q->info.defaultSink = i->default_sink_name ? i->default_sink_name : "";
    q->info.defaultSource = i->default_source_name ? i->default_source_name : "";
    // Counted before this answer's own Done: with both requests sent the count goes 1, 2, 3, then
    // 2, and does not touch zero while the lists are outstanding.
    q->run.Wait(pa_context_get_sink_info_list(c, OnSink, q));
    q->run.Wait(pa_context_get_source_info_list(c, OnSource, q));
  }
  q->run.Done();
}

}  // namespace

std::optional<PulseServerInfo> QueryPulseServer(std::chrono::milliseconds limit) {
  Query q;
  if (!q.run.Run(limit,
                 [&](pa_context* c) { q.run.Wait(pa_context_get_server_info(c, OnServer, &q)); })) {
    // Whatever the callbacks had already filled in is dropped on a failure or timeout.
    return std::nullopt;
  }
  return std::move(q.info);
}

std::optional<std::vector<PulseDevice>> ListPulseDevices(std::chrono::milliseconds limit) {
  const std::optional<PulseServerInfo> server = QueryPulseServer(limit);
  if (!server) return std::nullopt;
  return PulseDevices(*server);
}
