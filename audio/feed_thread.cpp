#include "audio/feed_thread.h"

#include <cstdint>

#include "audio/measurement_store.h"
#include "platform/kernel/kernel.h"
#include "platform/kernel/mm_timer.h"
#include "platform/sound/realtime.h"

namespace {

constexpr std::int32_t kLastOffset = 29040;  // steps run while offset < this: 1501
constexpr std::int32_t kGridJoin = 9000;     // past this offset the 20 ms grid rules
constexpr std::int32_t kMaxSleep = 18;

}  // namespace

UINT FeedThreadProc(LPVOID pParam) {
  if (!pParam) return 0;
  auto* player = static_cast<FeedTarget*>(pParam);
  MakeThreadRealtimeForSound();  // keeps the device's ring fed on time

  timeBeginPeriod(1);
  const DWORD start = timeGetTime();
  timeEndPeriod(1);

  std::int32_t offset = -980;  // 20 * i - 980
  std::int32_t grid = 18;      // 18 * (i + 1)
  for (std::uint32_t i = 0; offset < kLastOffset; ++i) {
    if (player->FeedStopRequested()) break;

    timeBeginPeriod(1);
    const DWORD elapsed = timeGetTime() - start;  // modulo 2^32: a wrap does no harm
    const std::int32_t deadline = offset > kGridJoin ? offset : grid;
    const auto remaining = static_cast<std::int32_t>(static_cast<DWORD>(deadline) - elapsed);
    if (remaining > 0) Sleep(static_cast<DWORD>(remaining < kMaxSleep ? remaining : kMaxSleep));
    timeEndPeriod(1);

    player->Submit(player->FeedChunk(i % kStoreEntries), kChunkBytes);

    offset += 20;
    grid += 18;
  }
  return 0;
}
