/*
 * Exercises the wave queue on one thread for order, count and null handling, then its destructor,
 * then queue and section lock under contention. Since the destructor frees whatever is still
 * queued, tests that queue plain headers take them all out again before the queue goes out of
 * scope. The destruction tests queue allocated buffers instead, under a global memory that counts
 * blocks and can fail a chosen free.
 */
#include "audio/wave_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "audio/wave_buffer.h"
#include "platform/testing/global_memory_faults.h"

namespace {

// Buffers that the queue only passes around: plain headers will do.
class WaveQueueTest : public ::testing::Test {
 protected:
  WAVEHDR a, b, c;
};

TEST_F(WaveQueueTest, EmptyQueueGivesNull) {
  CWaveQueue q;
  EXPECT_TRUE(q.IsEmpty());
  EXPECT_EQ(q.RemoveHead(), nullptr);
  EXPECT_EQ(q.GetCount(), 0);
}

TEST_F(WaveQueueTest, FirstInFirstOutWithAddHeadInFront) {
  CWaveQueue q;
  EXPECT_TRUE(q.AddTail(&a));
  EXPECT_TRUE(q.AddTail(&b));
  // Goes in front of a and b, so the removal order is c, a, b.
  EXPECT_TRUE(q.AddHead(&c));
  EXPECT_EQ(q.GetCount(), 3);
  EXPECT_FALSE(q.IsEmpty());
  EXPECT_EQ(q.RemoveHead(), &c);
  EXPECT_EQ(q.RemoveHead(), &a);
  EXPECT_EQ(q.RemoveHead(), &b);
  EXPECT_EQ(q.RemoveHead(), nullptr);
  EXPECT_EQ(q.GetCount(), 0);
}

TEST_F(WaveQueueTest, TailFollowsAddHeadOnEmptyAndResetsWhenLastLeaves) {
  CWaveQueue q;
  ASSERT_TRUE(q.AddHead(&a));  // a is head and tail
  ASSERT_TRUE(q.AddTail(&b));  // so b goes behind it
  EXPECT_EQ(q.RemoveHead(), &a);
  EXPECT_EQ(q.RemoveHead(), &b);
  ASSERT_TRUE(q.AddTail(&c));  // tail is the sentinel again: c is the head
  EXPECT_EQ(q.GetCount(), 1);
  EXPECT_EQ(q.RemoveHead(), &c);
  EXPECT_TRUE(q.IsEmpty());
}

TEST_F(WaveQueueTest, NullBufferIsNotQueued) {
  CWaveQueue q;
  EXPECT_FALSE(q.AddTail(nullptr));
  EXPECT_FALSE(q.AddHead(nullptr));
  EXPECT_TRUE(q.IsEmpty());
}

TEST(WaveQueueDestruction, FreesEveryBufferStillQueued) {
  FaultyGlobalMemory memory;
  ScopedGlobalMemory use(memory);
  {
    CWaveQueue q;
    ASSERT_TRUE(q.AddTail(AllocPlayBuffer(640)));
    ASSERT_TRUE(q.AddTail(AllocPlayBuffer(640)));
    ASSERT_TRUE(q.AddHead(AllocPlayBuffer(640)));
    // A buffer is two blocks, header and data, so three buffers make 6.
    EXPECT_EQ(memory.LiveBlocks(), 6u);
  }
  EXPECT_EQ(memory.LiveBlocks(), 0u);
  { CWaveQueue empty; }
  EXPECT_EQ(memory.Frees(), 6) << "an empty queue frees nothing";
}

TEST(WaveQueueDestruction, BufferWhoseDataCannotBeFreedKeepsItsHeader) {
  FaultyGlobalMemory memory;
  ScopedGlobalMemory use(memory);
  LPWAVEHDR first = AllocBuffer(320);
  LPWAVEHDR second = AllocBuffer(320);
  {
    CWaveQueue q;
    ASSERT_TRUE(q.AddTail(first));
    ASSERT_TRUE(q.AddTail(second));
    // Free number 1 fails, and the later ones pass: of four blocks only second's two go.
    memory.FailFreeAt(1);  // first's data block
  }
  EXPECT_EQ(memory.LiveBlocks(), 2u) << "first's two blocks stay; second is gone";
  EXPECT_NE(GlobalHandle(first), nullptr);
  EXPECT_EQ(FreeBuffer(first), TRUE);
}

TEST(WaveQueueConcurrency, EveryBufferComesOutOnceAcrossThreads) {
  constexpr int kPerProducer = 2000;
  constexpr int kProducers = 3;
  // Sized once and contiguous, so pointers stay valid and h - buffers.data() gives the index.
  std::vector<WAVEHDR> buffers(kPerProducer * kProducers);
  std::vector<int> seen(buffers.size(), 0);
  CWaveQueue q;

  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        WAVEHDR* h = &buffers[p * kPerProducer + i];
        // Even i goes to the head and odd i to the tail, so both ends are contended. Removal order
        // is then unpredictable, and only the number of appearances is checked.
        ASSERT_TRUE(i % 2 ? q.AddTail(h) : q.AddHead(h));
      }
    });
  }
  std::size_t taken = 0;
  // This thread consumes while the producers still add, so a null from RemoveHead only means empty
  // for now.
  while (taken < buffers.size()) {
    if (LPWAVEHDR h = q.RemoveHead()) {
      ++seen[h - buffers.data()];
      ++taken;
    }
  }
  for (std::thread& t : producers) t.join();
  EXPECT_TRUE(q.IsEmpty());
  for (std::size_t i = 0; i < seen.size(); ++i) ASSERT_EQ(seen[i], 1) << i;
}

TEST(SectionLock, ReentrantAndExclusiveAcrossThreads) {
  CSectionLock lock;
  long counter = 0;  // guarded by `lock` alone
  auto work = [&] {
    for (int i = 0; i < 5000; ++i) {
      lock.Lock();
      lock.Lock();  // the holder may enter again
      ++counter;
      lock.Unlock();
      // Still inside the outer Lock: if the inner Unlock had released everything, this increment
      // would race.
      ++counter;
      lock.Unlock();
    }
  };
  std::thread t1(work), t2(work);
  work();
  t1.join();
  t2.join();
  // Three threads, this one included, add 2 per round for 5000 rounds: 30000.
  EXPECT_EQ(counter, 3 * 2 * 5000);
}

TEST(SectionLock, DestroyedWhileHeldIsLeftFirst) {
  auto lock = std::make_unique<CSectionLock>();
  lock->Lock();
  lock.reset();  // must not delete a critical section that is still entered
  SUCCEED();
}

}  // namespace
