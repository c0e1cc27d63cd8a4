// rt_heap.cpp -- the heap: blocks with boundary tags over one region, a free list taken best fit,
// neighbours merged when freed; every block 16-aligned.
#include "platform/dos/runtime/rt.h"

#include <errno.h>

namespace {

// A block's header; the payload follows it. `size` (a multiple of 16, the header counted) holds
// the flags in its low bits; `prev_size` is the size of the block before, kept only while that
// one is free. A free block's payload starts with its links in the free list.
struct alignas(16) Block {
    size_t size;
    size_t prev_size;
};
struct FreeLinks {
    Block* next;
    Block* prev;
};

constexpr size_t HEADER = sizeof(Block);
constexpr size_t USED = 1;
constexpr size_t PREV_USED = 2;
constexpr size_t FLAGS = 15;
constexpr size_t MIN_BLOCK = HEADER + ((sizeof(FreeLinks) + 15) & ~size_t(15));

static_assert(HEADER == 16, "the payload must stay 16-aligned");

struct Heap {
    Block* first;    // the first block, or null before rt_heap_init
    Block* sentinel; // the used header of size 0 that ends the region
    Block* free_list;
    size_t total;
};

Heap heap;

size_t size_of(const Block* b) {
    return b->size & ~FLAGS;
}
Block* next_of(Block* b) {
    return reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + size_of(b));
}
Block* prev_of(Block* b) {
    return reinterpret_cast<Block*>(reinterpret_cast<char*>(b) - b->prev_size);
}
FreeLinks* links(Block* b) {
    return reinterpret_cast<FreeLinks*>(b + 1);
}
void* payload(Block* b) {
    return b + 1;
}
Block* block_of(void* p) {
    return static_cast<Block*>(p) - 1;
}

void list_insert(Block* b) {
    FreeLinks* l = links(b);
    l->prev = nullptr;
    l->next = heap.free_list;
    if (heap.free_list) links(heap.free_list)->prev = b;
    heap.free_list = b;
}

void list_remove(Block* b) {
    FreeLinks* l = links(b);
    if (l->prev)
        links(l->prev)->next = l->next;
    else
        heap.free_list = l->next;
    if (l->next) links(l->next)->prev = l->prev;
}

// Makes [b, b + size) a free block (its PREV_USED bit kept), merged with a free block after it,
// and tells the block after it.
void make_free(Block* b, size_t size) {
    Block* next = reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + size);
    if (!(next->size & USED)) {
        list_remove(next);
        size += size_of(next);
        next = reinterpret_cast<Block*>(reinterpret_cast<char*>(b) + size);
    }
    b->size = size | (b->size & PREV_USED);
    next->prev_size = size;
    next->size &= ~PREV_USED;
    list_insert(b);
}

// Cuts a used block down to `need` bytes when the rest makes a block of its own.
void trim(Block* b, size_t need) {
    const size_t size = size_of(b);
    if (size - need < MIN_BLOCK) return;
    b->size = need | (b->size & FLAGS);
    Block* rest = next_of(b);
    rest->size = PREV_USED;
    make_free(rest, size - need);
}

// The block size for a request of `n` bytes, 0 when it cannot be met.
size_t block_size(size_t n) {
    if (n > ~size_t(0) - MIN_BLOCK - 15) return 0;
    const size_t need = (n + HEADER + 15) & ~size_t(15);
    return need < MIN_BLOCK ? MIN_BLOCK : need;
}

Block* take(size_t need) {
    Block* best = nullptr;
    for (Block* b = heap.free_list; b; b = links(b)->next) {
        const size_t size = size_of(b);
        if (size >= need && (!best || size < size_of(best))) {
            best = b;
            if (size == need) break;
        }
    }
    if (!best) return nullptr;
    list_remove(best);
    best->size |= USED;
    next_of(best)->size |= PREV_USED;
    trim(best, need);
    return best;
}

} // namespace

void rt_heap_init(void* base, size_t size) {
    heap = Heap{};
    const uintptr_t start = (reinterpret_cast<uintptr_t>(base) + 15) & ~uintptr_t(15);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(base) + size) & ~uintptr_t(15);
    if (end <= start || end - start < MIN_BLOCK + HEADER) return;
    Block* first = reinterpret_cast<Block*>(start);
    Block* sentinel = reinterpret_cast<Block*>(end - HEADER);
    const size_t first_size =
        size_t(reinterpret_cast<char*>(sentinel) - reinterpret_cast<char*>(first));
    first->size = first_size | PREV_USED;
    first->prev_size = 0;
    sentinel->size = USED;
    sentinel->prev_size = first_size;
    heap.first = first;
    heap.sentinel = sentinel;
    heap.total = first_size;
    list_insert(first);
}

void* rt_malloc(size_t n) {
    const size_t need = block_size(n);
    Block* b = need ? take(need) : nullptr;
    if (!b) {
        rt_set_errno(ENOMEM);
        return nullptr;
    }
    return payload(b);
}

void rt_free(void* p) {
    if (!p) return;
    Block* b = block_of(p);
    if (!(b->size & USED)) return; // freed twice: leave the heap as it is
    size_t size = size_of(b);
    b->size &= ~USED;
    if (!(b->size & PREV_USED)) {
        Block* prev = prev_of(b);
        list_remove(prev);
        size += size_of(prev);
        b = prev;
    }
    make_free(b, size);
}

void* rt_realloc(void* p, size_t n) {
    if (!p) return rt_malloc(n);
    if (n == 0) {
        rt_free(p);
        return nullptr;
    }
    const size_t need = block_size(n);
    if (!need) {
        rt_set_errno(ENOMEM);
        return nullptr;
    }
    Block* b = block_of(p);
    const size_t size = size_of(b);
    if (need <= size) {
        trim(b, need);
        return p;
    }
    Block* next = next_of(b);
    if (!(next->size & USED) && size + size_of(next) >= need) {
        list_remove(next);
        b->size += size_of(next);
        next_of(b)->size |= PREV_USED;
        trim(b, need);
        return p;
    }
    void* q = rt_malloc(n);
    if (!q) return nullptr;
    rt_memcpy(q, p, size - HEADER);
    rt_free(p);
    return q;
}

void* rt_calloc(size_t count, size_t size) {
    if (size && count > ~size_t(0) / size) {
        rt_set_errno(ENOMEM);
        return nullptr;
    }
    void* p = rt_malloc(count * size);
    if (p) rt_memset(p, 0, count * size);
    return p;
}

void* rt_aligned_alloc(size_t alignment, size_t n) {
    if (!alignment || (alignment & (alignment - 1))) {
        rt_set_errno(EINVAL);
        return nullptr;
    }
    if (alignment <= HEADER) return rt_malloc(n);
    const size_t need = block_size(n);
    if (!need || need > ~size_t(0) - alignment - MIN_BLOCK) {
        rt_set_errno(ENOMEM);
        return nullptr;
    }
    Block* b = take(need + alignment + MIN_BLOCK);
    if (!b) {
        rt_set_errno(ENOMEM);
        return nullptr;
    }
    const uintptr_t at = reinterpret_cast<uintptr_t>(payload(b));
    if (at & (alignment - 1)) {
        // Give back the front: the aligned payload lies at least a whole block further on.
        const uintptr_t aligned = (at + MIN_BLOCK + alignment - 1) & ~uintptr_t(alignment - 1);
        Block* a = block_of(reinterpret_cast<void*>(aligned));
        const size_t front = size_t(reinterpret_cast<char*>(a) - reinterpret_cast<char*>(b));
        a->size = (size_of(b) - front) | USED;
        b->size = front | (b->size & PREV_USED);
        a->prev_size = front;
        list_insert(b); // the block before b is in use, the one after it now is a
        b = a;
    }
    trim(b, need);
    return payload(b);
}

int rt_heap_check(RtHeapStats* stats) {
    RtHeapStats s{};
    s.total = heap.total;
    bool prev_used = true;
    size_t prev_size = 0;
    for (Block* b = heap.first; b && b != heap.sentinel; b = next_of(b)) {
        const size_t size = size_of(b);
        if (size < MIN_BLOCK ||
            size > size_t(reinterpret_cast<char*>(heap.sentinel) - reinterpret_cast<char*>(b)))
            return 1;
        if (bool(b->size & PREV_USED) != prev_used) return 1;
        if (!prev_used && b->prev_size != prev_size) return 1;
        const bool used = b->size & USED;
        if (used) {
            s.used += size;
            ++s.blocks;
        } else {
            if (!prev_used) return 3;
            s.free_bytes += size;
            ++s.free_blocks;
            if (size - HEADER > s.largest_free) s.largest_free = size - HEADER;
        }
        prev_used = used;
        prev_size = size;
    }
    if (heap.first) {
        if (bool(heap.sentinel->size & PREV_USED) != prev_used) return 1;
        if (!prev_used && heap.sentinel->prev_size != prev_size) return 1;
    }
    size_t listed = 0;
    Block* prev = nullptr;
    for (Block* b = heap.free_list; b; prev = b, b = links(b)->next) {
        if (links(b)->prev != prev) return 2;
        if (b->size & USED) return 4;
        if (++listed > s.free_blocks) return 4;
    }
    if (listed != s.free_blocks) return 4;
    if (stats) *stats = s;
    return 0;
}

RT_LIBC(malloc, rt_malloc)
RT_LIBC(free, rt_free)
RT_LIBC(realloc, rt_realloc)
RT_LIBC(calloc, rt_calloc)
RT_LIBC(aligned_alloc, rt_aligned_alloc)
RT_LIBC(memalign, rt_aligned_alloc)
