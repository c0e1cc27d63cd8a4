// dos_runtime_heap_test.cpp -- the DOS runtime's heap: a random stress against a model of the
// live blocks, merging, exhaustion, alignment, realloc in place and operator new's fatal path.
#include "platform/dos/runtime/rt.h"

#include "dos_runtime/fake_sys.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <vector>

namespace {

class DosRuntimeHeap : public ::testing::Test {
protected:
    alignas(16) static inline unsigned char region[1 << 20];
    void SetUp() override {
        rt_heap_init(region + 3, sizeof region - 3);
    } // an odd base is aligned up
    static RtHeapStats stats() {
        RtHeapStats s{};
        EXPECT_EQ(rt_heap_check(&s), 0);
        return s;
    }
};

struct Live {
    size_t size;
    unsigned char fill;
};

// Every live block keeps its bytes, lies inside the region and overlaps no other.
void check_model(const std::map<unsigned char*, Live>& live) {
    unsigned char* end_of_last = nullptr;
    for (const auto& [p, l] : live) {
        ASSERT_GE(p, end_of_last) << "two blocks overlap";
        for (size_t i = 0; i < l.size; ++i)
            ASSERT_EQ(p[i], static_cast<unsigned char>(l.fill + i)) << "a block lost its bytes";
        end_of_last = p + l.size;
    }
}

void fill(unsigned char* p, size_t n, unsigned char f) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<unsigned char>(f + i);
}

TEST_F(DosRuntimeHeap, RandomAllocAndFreeKeepEveryBlockAndMergeBackToOne) {
    const RtHeapStats empty = stats();
    ASSERT_EQ(empty.free_blocks, 1u);
    std::mt19937 rng(1234);
    std::map<unsigned char*, Live> live;
    size_t failures = 0;
    for (int step = 0; step < 20000; ++step) {
        const unsigned op = rng() % 10;
        if (op < 4 || live.empty()) {
            // Mostly small, now and then large enough to run the heap out.
            const size_t n = rng() % 8 == 0 ? rng() % 200000 : rng() % 600;
            const size_t alignment = rng() % 6 == 0 ? size_t(16) << (rng() % 8) : 0;
            unsigned char* p =
                static_cast<unsigned char*>(alignment ? rt_aligned_alloc(alignment, n)
                                            : op == 1 ? rt_calloc(1, n)
                                                      : rt_malloc(n));
            if (!p) {
                ++failures;
                continue;
            }
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            if (alignment) {
                ASSERT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
            }
            ASSERT_GE(p, region);
            ASSERT_LE(p + n, region + sizeof region);
            if (op == 1 && !alignment) {
                ASSERT_TRUE(std::all_of(p, p + n, [](unsigned char c) { return c == 0; }));
            }
            const unsigned char f = static_cast<unsigned char>(rng());
            fill(p, n, f);
            live[p] = Live{n, f};
        } else if (op < 8) {
            auto it = std::next(live.begin(), long(rng() % live.size()));
            rt_free(it->first);
            live.erase(it);
        } else {
            auto it = std::next(live.begin(), long(rng() % live.size()));
            const size_t n =
                rng() % 2 ? it->second.size + rng() % 3000 : rng() % (it->second.size + 1);
            unsigned char* q = static_cast<unsigned char*>(rt_realloc(it->first, n ? n : 1));
            if (!q) {
                ++failures; // the old block stays as it was
                continue;
            }
            Live l = it->second;
            live.erase(it);
            const size_t kept = std::min(l.size, n ? n : 1);
            for (size_t i = 0; i < kept; ++i)
                ASSERT_EQ(q[i], static_cast<unsigned char>(l.fill + i)) << "realloc lost bytes";
            fill(q, n ? n : 1, l.fill);
            live[q] = Live{n ? n : 1, l.fill};
        }
        ASSERT_EQ(rt_heap_check(nullptr), 0) << "at step " << step;
        if (step % 256 == 0) {
            check_model(live);
            const RtHeapStats s = stats();
            ASSERT_EQ(s.blocks, live.size());
            ASSERT_EQ(s.used + s.free_bytes, s.total);
        }
    }
    EXPECT_GT(failures, 0u) << "the stress never ran the heap out";
    check_model(live);
    for (const auto& [p, l] : live) rt_free(p);
    const RtHeapStats after = stats();
    EXPECT_EQ(after.free_blocks, 1u);
    EXPECT_EQ(after.largest_free, empty.largest_free);
}

TEST_F(DosRuntimeHeap, ExhaustionGivesNullAndFreeingInAnyOrderMergesEverything) {
    const RtHeapStats empty = stats();
    std::vector<void*> blocks;
    while (void* p = rt_malloc(1000)) blocks.push_back(p);
    EXPECT_EQ(*rt_errno_location(), ENOMEM);
    EXPECT_GT(blocks.size(), 900u); // a 1 MB region holds about a thousand of them
    const RtHeapStats full = stats();
    EXPECT_LT(full.largest_free, 1000u);
    EXPECT_LE(full.free_blocks, 1u); // what is left at the end, if anything
    // Every other one first, then the rest: each free meets a free neighbour on both sides.
    for (size_t i = 0; i < blocks.size(); i += 2) rt_free(blocks[i]);
    const size_t evens = (blocks.size() + 1) / 2;
    const bool last_meets_rest = blocks.size() % 2 == 1 && full.free_blocks == 1;
    EXPECT_EQ(stats().free_blocks, evens + full.free_blocks - (last_meets_rest ? 1 : 0));
    for (size_t i = 1; i < blocks.size(); i += 2) rt_free(blocks[i]);
    const RtHeapStats s = stats();
    EXPECT_EQ(s.free_blocks, 1u);
    EXPECT_EQ(s.largest_free, empty.largest_free);
    EXPECT_NE(rt_malloc(empty.largest_free), nullptr); // the whole heap in one block again
    EXPECT_EQ(rt_malloc(1), nullptr);
}

TEST_F(DosRuntimeHeap, RequestsTooLargeToAddUpFailCleanly) {
    EXPECT_EQ(rt_malloc(~size_t(0)), nullptr);
    EXPECT_EQ(rt_malloc(~size_t(0) - 20), nullptr);
    EXPECT_EQ(rt_calloc(~size_t(0) / 2, 4), nullptr); // the product overflows
    EXPECT_EQ(rt_aligned_alloc(4096, ~size_t(0) - 100), nullptr);
    EXPECT_EQ(rt_aligned_alloc(48, 16), nullptr); // not a power of two
    void* p = rt_malloc(100);
    EXPECT_EQ(rt_realloc(p, ~size_t(0)), nullptr);
    EXPECT_EQ(stats().blocks, 1u); // the old block is still there
    rt_free(p);
    EXPECT_EQ(stats().free_blocks, 1u);
}

TEST_F(DosRuntimeHeap, ReallocGrowsIntoTheFreeBlockAfterItAndShrinksInPlace) {
    void* a = rt_malloc(100);
    void* b = rt_malloc(100);
    void* c = rt_malloc(100);
    rt_free(b);
    EXPECT_EQ(rt_realloc(a, 200), a); // a takes b's room
    EXPECT_EQ(rt_realloc(a, 16), a);  // and gives it back
    void* again = rt_malloc(100);
    EXPECT_GT(again, a);
    EXPECT_LT(again, c); // into the room a gave back
    EXPECT_EQ(rt_realloc(nullptr, 10) != nullptr, true);
    EXPECT_EQ(rt_heap_check(nullptr), 0);
}

TEST_F(DosRuntimeHeap, FreeingTwiceOrFreeingNullLeavesTheHeapWhole) {
    void* a = rt_malloc(64);
    void* b = rt_malloc(64);
    rt_free(nullptr);
    rt_free(a);
    rt_free(a);
    EXPECT_EQ(rt_heap_check(nullptr), 0);
    EXPECT_EQ(stats().blocks, 1u);
    rt_free(b);
    EXPECT_EQ(stats().free_blocks, 1u);
}

TEST_F(DosRuntimeHeap, ARegionTooSmallForOneBlockGivesNothing) {
    rt_heap_init(region, 40);
    EXPECT_EQ(rt_malloc(1), nullptr);
    EXPECT_EQ(rt_heap_check(nullptr), 0);
    rt_heap_init(region, 64);
    EXPECT_NE(rt_malloc(1), nullptr);
}

TEST(DosRuntimeHeapDeath, OperatorNewOnExhaustionSaysSoAndEndsWithCodeOne) {
    EXPECT_EXIT(
        {
            fake_dos_reset();
            fake_dos.mirror_error = true;
            rt_new(size_t(64) << 20);
        },
        ::testing::ExitedWithCode(1), "mode13: out of memory\r\n\\[exit 1");
    fake_dos_reset();
    void* p = rt_new(0); // a zero-byte new still gives a block of its own
    void* q = rt_new(0);
    EXPECT_NE(p, q);
    void* aligned = rt_new_aligned(100, 256);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(aligned) % 256, 0u);
}

} // namespace
