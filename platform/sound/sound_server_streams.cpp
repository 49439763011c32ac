/*
 * Lists the playback and capture streams attached to the sound server's default sink and source.
 * The work is a chain of callbacks sharing one Query: the server's answer names the default
 * devices, their lookups yield indexes, and the stream lists are then requested and filtered by
 * those indexes. Each request is handed to Wait and its closing callback calls Done, which is how
 * the chain learns that a step is over.
 */
#include "platform/sound/sound_server_streams.h"

#include <cstdlib>
#include <cstring>

#include "platform/sound/pulse_query.h"

#ifdef ORVENDA_HAVE_PULSE

namespace {

struct Query {
  PulseQuery run;
  std::uint32_t sink = PA_INVALID_INDEX, source = PA_INVALID_INDEX;
  std::vector<SoundServerStream> streams;
};

std::string Property(const pa_proplist* p, const char* key) {
  const char* v = p ? pa_proplist_gets(p, key) : nullptr;
  return v ? v : "";
}

SoundServerStream Stream(bool capture, const char* name, const pa_proplist* p, int corked) {
  SoundServerStream s;
  s.capture = capture;
  s.application = Property(p, PA_PROP_APPLICATION_NAME);
  if (s.application.empty() && name) s.application = name;
  // A stream that does not state its process id gets pid 0, since atoi finds no digits.
  s.pid = std::atoi(Property(p, PA_PROP_APPLICATION_PROCESS_ID).c_str());
  s.corked = corked != 0;
  s.latency = Property(p, "node.latency");
  return s;
}

void OnSinkInput(pa_context*, const pa_sink_input_info* i, int eol, void* data) {
  auto* q = static_cast<Query*>(data);
  // libpulse calls once per entry and then once more with eol set, negative if the request failed,
  // so a failed list is also counted as finished.
  if (eol) {
    q->run.Done();
    return;
  }
  if (i && i->sink == q->sink) q->streams.push_back(Stream(false, i->name, i->proplist, i->corked));
}

void OnSourceOutput(pa_context*, const pa_source_output_info* i, int eol, void* data) {
  auto* q = static_cast<Query*>(data);
  if (eol) {
    q->run.Done();
    return;
  }
  if (i && i->source == q->source)
    q->streams.push_back(Stream(true, i->name, i->proplist, i->corked));
}

// The streams are listed once both devices' indexes are known.
void ListStreams(pa_context* c, Query* q) {
  q->run.Wait(pa_context_get_sink_input_info_list(c, OnSinkInput, q));
  q->run.Wait(pa_context_get_source_output_info_list(c, OnSourceOutput, q));
}

template <typename Info>
void OnDevice(pa_context* c, const Info* i, int eol, void* data, std::uint32_t Query::*index) {
  auto* q = static_cast<Query*>(data);
  if (eol) {
    // The two device lookups may end in either order, so the lists are requested by whichever end
    // finds nothing else pending; asking earlier could filter by an index not yet filled in.
    if (q->run.Done()) ListStreams(c, q);
    return;
  }
  if (i) q->*index = i->index;
}

void OnServer(pa_context* c, const pa_server_info* i, void* data) {
  auto* q = static_cast<Query*>(data);
  const bool last = q->run.Done();
  if (!i) {
    q->run.Fail();
    return;
  }
  bool asked = false;
  if (i->default_sink_name) {
    q->run.Wait(pa_context_get_sink_info_by_name(
        c, i->default_sink_name,
        [](pa_context* c, const pa_sink_info* i, int eol, void* data) {
          // libpulse takes a plain function pointer, so the lambda captures nothing and the field
          // to fill is passed on as a member pointer.
          OnDevice(c, i, eol, data, &Query::sink);
        },
        q));
    asked = true;
  }
  if (i->default_source_name) {
    q->run.Wait(pa_context_get_source_info_by_name(
        c, i->default_source_name,
        [](pa_context* c, const pa_source_info* i, int eol, void* data) {
          OnDevice(c, i, eol, data, &Query::source);
        },
        q));
    asked = true;
  }
  // With neither default device named, no lookup will follow to request the lists, so it is done
  // here.
  if (last && !asked) ListStreams(c, q);
}

}  // namespace

std::optional<std::vector<SoundServerStream>> QuerySoundServerStreams(
    std::chrono::milliseconds limit) {
  Query q;
  if (!q.run.Run(limit,
                 [&](pa_context* c) { q.run.Wait(pa_context_get_server_info(c, OnServer, &q)); })) {
    return std::nullopt;
  }
  // A member of a local is not moved implicitly; without std::move the vector would be copied.
  return std::move(q.streams);
}

#else

std::optional<std::vector<SoundServerStream>> QuerySoundServerStreams(std::chrono::milliseconds) {
  return std::nullopt;
}

#endif
