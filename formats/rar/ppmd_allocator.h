#pragma once

// The memory manager of PPMd variant H. The model's behaviour depends on it:
// the model restarts when an allocation fails, so an encoder and a decoder only
// stay in step when both manage memory exactly alike. One arena holds a text
// area growing up from the start and 12-byte units handed out from the last
// 7/8; objects refer to each other by 32-bit offsets into the arena.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

// The arena is reused for contexts, state arrays and free-block headers, so
// accesses through these types must not be reordered by type-based aliasing.
#define VELMOR_PPMD_MAY_ALIAS __attribute__((__may_alias__))

namespace formats::rar::ppmd {

inline constexpr std::uint32_t kUnitSize = 12;
inline constexpr unsigned kIndexCount = 38;
inline constexpr unsigned kMaxUnits = 128;

// Block sizes in units per free-list index: 1..4, 6..12 by 2, 15..24 by 3,
// then 28..128 by 4.
struct UnitTables {
    std::array<std::uint8_t, kIndexCount> indexToUnits{};
    std::array<std::uint8_t, kMaxUnits> unitsToIndex{}; // by units - 1

    constexpr UnitTables()
    {
        unsigned units = 0;
        for (unsigned i = 0; i < kIndexCount; ++i) {
            units += i < 4 ? 1 : i < 8 ? 2 : i < 12 ? 3 : 4;
            indexToUnits[i] = static_cast<std::uint8_t>(units);
        }
        unsigned index = 0;
        for (unsigned n = 1; n <= kMaxUnits; ++n) {
            if (indexToUnits[index] < n)
                ++index;
            unitsToIndex[n - 1] = static_cast<std::uint8_t>(index);
        }
    }
};
inline constexpr UnitTables kUnitTables{};

inline unsigned indexToUnits(unsigned index)
{
    return kUnitTables.indexToUnits[index];
}

inline unsigned unitsToIndex(unsigned units)
{
    return kUnitTables.unitsToIndex[units - 1];
}

class SubAllocator {
public:
    SubAllocator() = default;
    SubAllocator(const SubAllocator&) = delete;
    SubAllocator& operator=(const SubAllocator&) = delete;

    // Makes the arena hold size bytes; keeps the present one when the size is
    // the same. Throws formats::Error when the memory is not available.
    void reserve(std::uint32_t size);
    std::uint32_t size() const { return size_; }
    bool hasArena() const { return base_ != nullptr; }

    // Forgets every object: text from the start, units in the last 7/8.
    void reset();

    std::uint8_t* base() const { return base_; }
    std::uint32_t ref(const void* p) const
    {
        return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(p) - base_);
    }
    template <class T>
    T* at(std::uint32_t ref) const
    {
        return reinterpret_cast<T*>(base_ + ref);
    }

    // The text area: the raw symbols successors point at before their
    // contexts exist. text() is the next free byte.
    std::uint8_t* text() const { return text_; }
    std::uint32_t textRef() const { return ref(text_); }
    // Appends a symbol; false when the text area has run into the units.
    bool appendText(std::uint8_t symbol)
    {
        *text_++ = symbol;
        return text_ < unitsStart_;
    }
    void retractText() { --text_; }

    // One unit for a context: from the top, else a freed one, else the rare
    // path. nullptr when memory is exhausted.
    void* allocContext()
    {
        if (hiUnit_ != loUnit_)
            return hiUnit_ -= kUnitSize;
        if (freeList_[0] != 0)
            return removeNode(0);
        return allocUnitsRare(0);
    }

    // A block of indexToUnits(index) units; nullptr when memory is exhausted.
    void* allocUnits(unsigned index)
    {
        if (freeList_[index] != 0)
            return removeNode(index);
        const std::uint32_t bytes = indexToUnits(index) * kUnitSize;
        if (bytes <= static_cast<std::uint32_t>(hiUnit_ - loUnit_)) {
            void* block = loUnit_;
            loUnit_ += bytes;
            return block;
        }
        return allocUnitsRare(index);
    }

    // Moves a block of oldUnits units to one of oldUnits + 1 when its size
    // class changes; nullptr when memory is exhausted (the old block stays).
    void* expandUnits(void* old, unsigned oldUnits);
    // Gives back the tail of a block shrinking from oldUnits to newUnits.
    void* shrinkUnits(void* old, unsigned oldUnits, unsigned newUnits);
    void freeUnits(void* block, unsigned units) { insertNode(block, unitsToIndex(units)); }

private:
    struct VELMOR_PPMD_MAY_ALIAS FreeBlock {
        std::uint16_t stamp;
        std::uint16_t units;
        std::uint32_t next;
        std::uint32_t prev;
    };
    static_assert(sizeof(FreeBlock) == kUnitSize);
    static constexpr std::uint16_t kFreeStamp = 0xFFFF;

    FreeBlock* block(std::uint32_t ref) const { return at<FreeBlock>(ref); }
    void insertNode(void* p, unsigned index)
    {
        auto* node = static_cast<FreeBlock*>(p);
        node->next = freeList_[index];
        freeList_[index] = ref(p);
    }
    void* removeNode(unsigned index)
    {
        FreeBlock* node = block(freeList_[index]);
        freeList_[index] = node->next;
        return node;
    }
    void splitBlock(void* p, unsigned oldIndex, unsigned newIndex);
    void glueFreeBlocks();
    void* allocUnitsRare(unsigned index);

    struct FreeArena {
        void operator()(std::uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<std::uint8_t, FreeArena> arena_;
    std::uint8_t* base_ = nullptr;
    std::uint32_t size_ = 0;
    std::uint32_t textStart_ = 0; // keeps units 4-byte aligned; offset 0 stays "null"
    std::uint32_t listHead_ = 0;  // the spare unit past the end, used while gluing

    std::uint8_t* text_ = nullptr;
    std::uint8_t* unitsStart_ = nullptr;
    std::uint8_t* loUnit_ = nullptr;
    std::uint8_t* hiUnit_ = nullptr;
    unsigned glueCount_ = 0;
    std::array<std::uint32_t, kIndexCount> freeList_{};
};

} // namespace formats::rar::ppmd
