/*
 * Takes a snapshot of the server's audio nodes and default devices over a connection that lasts
 * for one query. The registry listener collects nodes and the id of the default metadata during a
 * first round trip; only then can that metadata be bound, and a second round trip delivers its
 * entries. Callbacks fill a Query on the caller's stack, so its listeners are removed under the
 * loop's lock before the function returns.
 */
#include "platform/sound/pipewire_server.h"

#include <pipewire/extensions/metadata.h>
#include <spa/utils/json.h>

#include <cstring>
#include <mutex>

#include "platform/sound/pipewire_connection.h"

namespace {

const char* Lookup(const spa_dict* props, const char* key) {
  return props ? spa_dict_lookup(props, key) : nullptr;
}

// The registry's and the metadata's answers, gathered on the loop thread
// with the loop's lock held.
struct Query {
  PipeWireServerInfo info;
  // Stays invalid when the server announces no default metadata; the second round trip is then
  // left out.
  uint32_t defaultMetadata = SPA_ID_INVALID;
  pw_registry* registry = nullptr;
  spa_hook registryListener{};
  pw_metadata* metadata = nullptr;
  spa_hook metadataListener{};

  static void OnGlobal(void* data, uint32_t id, uint32_t, const char* type, uint32_t,
                       const spa_dict* props) {
    auto* q = static_cast<Query*>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
      const char* mediaClass = Lookup(props, PW_KEY_MEDIA_CLASS);
      const char* name = Lookup(props, PW_KEY_NODE_NAME);
      // Keeps "Audio/Sink" but drops "Video/Source" and "Stream/Output/Audio", which do not begin
      // with the prefix. A node without a name could not be selected later.
      if (!mediaClass || !name || std::strncmp(mediaClass, "Audio/", 6) != 0) return;
      const char* description = Lookup(props, PW_KEY_NODE_DESCRIPTION);
      if (!description) description = Lookup(props, PW_KEY_NODE_NICK);
      q->info.nodes.push_back({name, description ? description : name, mediaClass});
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
      const char* name = Lookup(props, PW_KEY_METADATA_NAME);
      if (name && std::strcmp(name, "default") == 0) q->defaultMetadata = id;
    }
  }

  static int OnProperty(void* data, uint32_t subject, const char* key, const char*,
                        const char* value) {
    auto* q = static_cast<Query*>(data);
    // Defaults for the whole server are filed under the core's id. An entry without a value leaves
    // the earlier name in place.
    if (subject != PW_ID_CORE || !key || !value) return 0;
    if (std::strcmp(key, "default.audio.sink") == 0) q->info.defaultSink = DefaultNodeName(value);
    if (std::strcmp(key, "default.audio.source") == 0)
      q->info.defaultSource = DefaultNodeName(value);
    return 0;
  }

  // With the loop's lock held.
  void Destroy() {
    // Each hook goes before its proxy, and the null checks let this run after a query that got
    // only partway.
    if (metadata) {
      spa_hook_remove(&metadataListener);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(metadata));
      metadata = nullptr;
    }
    if (registry) {
      spa_hook_remove(&registryListener);
      pw_proxy_destroy(reinterpret_cast<pw_proxy*>(registry));
      registry = nullptr;
    }
  }
};

}  // namespace

std::string DefaultNodeName(const char* json) {
  if (!json) return {};
  spa_json it[2];
  spa_json_init(&it[0], json, std::strlen(json));
  // The outer iterator finds the object, the inner one walks its keys and values; anything but an
  // object gives an empty name.
  if (spa_json_enter_object(&it[0], &it[1]) <= 0) return {};
  char key[64];
  while (spa_json_get_string(&it[1], key, sizeof key) > 0) {
    if (std::strcmp(key, "name") == 0) {
      char value[512];
      return spa_json_get_string(&it[1], value, sizeof value) > 0 ? value : std::string();
    }
    // Steps over the value of another key, so that it is not read as the next key: in
    // {"id":5,"name":"a"} the 5 is skipped and "name" follows.
    const char* skipped;
    if (spa_json_next(&it[1], &skipped) <= 0) break;
  }
  return {};
}

std::optional<PipeWireServerInfo> QueryPipeWireServer(std::chrono::milliseconds limit) {
  // One deadline covers both round trips: if connecting and the first take 300 of 500 ms, 200
  // remain for the second.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_ptr<PipeWireConnection> c = PipeWireConnection::Connect("orvenda-pw-query", nullptr);
  if (!c) return std::nullopt;
  Query q;
  static const pw_registry_events registryEvents = {PW_VERSION_REGISTRY_EVENTS, &Query::OnGlobal,
                                                    nullptr};
  static const pw_metadata_events metadataEvents = {PW_VERSION_METADATA_EVENTS, &Query::OnProperty};
  bool answered = false;
  {
    // The inner scope frees the lock before c is destroyed, as the connection's destructor
    // requires.
    std::lock_guard lock(*c);
    q.registry = pw_core_get_registry(c->core(), PW_VERSION_REGISTRY, 0);
    if (q.registry) {
      pw_registry_add_listener(q.registry, &q.registryListener, &registryEvents, &q);
      // The first round trip brings the core's info and every global; the
      // second, the default metadata's entries.
      answered = c->Sync(deadline);
      // Without default metadata the query still succeeds with empty default names, and
      // PipeWireDevices falls back to the first fitting node.
      if (answered && q.defaultMetadata != SPA_ID_INVALID) {
        q.metadata = static_cast<pw_metadata*>(pw_registry_bind(
            q.registry, q.defaultMetadata, PW_TYPE_INTERFACE_Metadata, PW_VERSION_METADATA, 0));
        if (q.metadata) {
          pw_metadata_add_listener(q.metadata, &q.metadataListener, &metadataEvents, &q);
          // A timeout here discards the nodes already gathered too, since the result would lack
          // its defaults.
          answered = c->Sync(deadline);
        }
      }
      q.info.version = c->serverVersion();
    }
    q.Destroy();
  }
  if (!answered) return std::nullopt;
  return q.info;
}

std::optional<std::vector<PipeWireDevice>> ListPipeWireDevices(std::chrono::milliseconds limit) {
  const std::optional<PipeWireServerInfo> server = QueryPipeWireServer(limit);
  // Null means no answer; a server without audio nodes gives an empty list instead.
  if (!server) return std::nullopt;
  return PipeWireDevices(*server);
}
