// The queue between the emulation thread and a sound device's thread.
#include <gtest/gtest.h>

#include <cstdlib>
#include <numeric>
#include <thread>
#include <vector>

#include "host/AudioQueue.h"

namespace kestrove::test {
namespace {

TEST(AudioQueue, TakesWhatFitsAndGivesItBackInOrder) {
    AudioQueue queue(1000);  // room for 1024
    std::vector<std::int16_t> in(1500);
    std::iota(in.begin(), in.end(), 0);
    // Push takes only what fits, 1024 of the 1500, and returns that count.
    EXPECT_EQ(queue.Push(in), queue.Capacity());
    EXPECT_EQ(queue.Queued(), queue.Capacity());
    std::vector<std::int16_t> out(600);
    queue.Pull(out);
    EXPECT_TRUE(std::equal(out.begin(), out.end(), in.begin()));
    // After 600 are pulled, 424 remain and 600 places are free, so all 100 fit; they wrap round
    // the ring.
    EXPECT_EQ(queue.Push(std::span(in).subspan(1024, 100)), 100u);
    std::vector<std::int16_t> rest(424);
    queue.Pull(rest);
    // The 424 start at sample 600, so the last is 600 + 423 = 1023.
    EXPECT_EQ(rest.back(), 1023);
    queue.Pull(std::span(rest).first(100));
    EXPECT_EQ(rest[0], 1024) << "the samples pushed after wrapping round";
    EXPECT_EQ(rest[99], 1123);
    EXPECT_EQ(queue.Underruns(), 0u);
}

TEST(AudioQueue, RunningDryFadesToSilenceAndCountsOnce) {
    AudioQueue queue(4096);
    const std::vector<std::int16_t> loud(100, 20000);
    queue.Push(loud);
    std::vector<std::int16_t> out(400);
    // Only 100 are queued. The other 300 are made up, stepping down from the last real sample.
    queue.Pull(out);
    EXPECT_EQ(out[99], 20000);
    for (std::size_t i = 100; i < out.size(); ++i) {
        // Each step must fall until it reaches zero, where staying at zero is allowed.
        EXPECT_LT(out[i], out[i - 1] + (out[i - 1] == 0 ? 1 : 0)) << "sample " << i;
        EXPECT_GE(out[i], out[i - 1] - 20000 / AudioQueue::kFadeDivisor) << "a step too big at sample " << i;
    }
    EXPECT_EQ(out.back(), 0);
    // Staying dry across pulls does not count a second underrun.
    queue.Pull(out);  // still dry: the same stretch of silence
    EXPECT_EQ(queue.Underruns(), 1u);
    queue.Push(loud);
    // Refilled with 100 and asked for 400, the queue runs dry again: a new underrun.
    queue.Pull(out);
    EXPECT_EQ(queue.Underruns(), 2u);
}

TEST(AudioQueue, AWriterAndAReaderOnTwoThreadsLoseNothing) {
    AudioQueue queue(512);
    constexpr int kCount = 1 << 20;
    std::vector<std::int16_t> got;
    got.reserve(kCount);
    std::thread reader([&] {
        std::vector<std::int16_t> block(64);
        while (got.size() < kCount) {
            // The reader pulls no more than is queued, so it never runs dry and the underrun count
            // stays 0.
            const std::size_t ready = std::min<std::size_t>(queue.Queued(), block.size());
            if (ready == 0) continue;
            queue.Pull(std::span(block).first(ready));
            got.insert(got.end(), block.begin(), block.begin() + static_cast<std::ptrdiff_t>(ready));
        }
    });
    std::vector<std::int16_t> chunk(100);
    for (int sent = 0; sent < kCount;) {
        for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::int16_t>(sent + static_cast<int>(i));
        const std::size_t want = std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(kCount - sent));
        // Sent advances by what Push took, so samples a full queue refused are built again and
        // offered on the next pass.
        sent += static_cast<int>(queue.Push(std::span(chunk).first(want)));
    }
    reader.join();
    // Counts past 32767 wrap in the cast, the same way as the values the writer built.
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(got[static_cast<std::size_t>(i)], static_cast<std::int16_t>(i)) << "sample " << i;
    EXPECT_EQ(queue.Underruns(), 0u);
}

}  // namespace
}  // namespace kestrove::test
