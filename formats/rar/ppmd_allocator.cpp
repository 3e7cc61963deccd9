#include "formats/rar/ppmd_allocator.h"

#include "formats/error.h"

#include <cstring>

namespace formats::rar::ppmd {

void SubAllocator::reserve(std::uint32_t size)
{
    if (base_ != nullptr && size == size_)
        return;
    arena_.reset();
    base_ = nullptr;
    size_ = 0;
    // 1..4 bytes in front make the end of the units area 4-byte aligned and
    // keep offset 0 free to mean "no object"; one spare unit past the end
    // serves as the list head while free blocks are glued.
    const std::uint32_t start = 4 - (size & 3);
    const std::size_t total = std::size_t{start} + size + kUnitSize;
    // calloc: large zeroed blocks come straight from the system, untouched.
    auto* memory = static_cast<std::uint8_t*>(std::calloc(total, 1));
    if (memory == nullptr)
        throw Error("not enough memory for the PPMd model");
    arena_.reset(memory);
    base_ = memory;
    size_ = size;
    textStart_ = start;
    listHead_ = start + size;
    reset();
}

void SubAllocator::reset()
{
    freeList_.fill(0);
    text_ = base_ + textStart_;
    hiUnit_ = text_ + size_;
    unitsStart_ = hiUnit_ - size_ / 8 / kUnitSize * 7 * kUnitSize;
    loUnit_ = unitsStart_;
    glueCount_ = 0;
}

void SubAllocator::splitBlock(void* p, unsigned oldIndex, unsigned newIndex)
{
    unsigned rest = indexToUnits(oldIndex) - indexToUnits(newIndex);
    auto* tail = static_cast<std::uint8_t*>(p) + indexToUnits(newIndex) * kUnitSize;
    unsigned index = unitsToIndex(rest);
    if (indexToUnits(index) != rest) {
        --index;
        insertNode(tail, index);
        tail += indexToUnits(index) * kUnitSize;
        rest -= indexToUnits(index);
        index = unitsToIndex(rest);
    }
    insertNode(tail, index);
}

void SubAllocator::glueFreeBlocks()
{
    glueCount_ = 255;

    // Every free block goes into one doubly linked list, each at the front,
    // so the list runs from the last block taken to the first.
    const std::uint32_t head = listHead_;
    FreeBlock* headBlock = block(head);
    headBlock->stamp = 0;
    headBlock->units = 0;
    headBlock->next = head;
    headBlock->prev = head;
    if (loUnit_ != hiUnit_)
        reinterpret_cast<FreeBlock*>(loUnit_)->stamp = 0; // stops a merge into the gap
    for (unsigned i = 0; i < kIndexCount; ++i) {
        std::uint32_t n = freeList_[i];
        freeList_[i] = 0;
        while (n != 0) {
            FreeBlock* b = block(n);
            const std::uint32_t following = b->next;
            b->stamp = kFreeStamp;
            b->units = static_cast<std::uint16_t>(indexToUnits(i));
            b->prev = head;
            b->next = headBlock->next;
            block(headBlock->next)->prev = n;
            headBlock->next = n;
            n = following;
        }
    }

    // Each block in list order swallows the free blocks right behind it.
    for (std::uint32_t n = headBlock->next; n != head; n = block(n)->next) {
        FreeBlock* b = block(n);
        for (;;) {
            FreeBlock* after = block(n + b->units * kUnitSize);
            if (after->stamp != kFreeStamp || b->units + after->units >= 0x10000)
                break;
            block(after->prev)->next = after->next;
            block(after->next)->prev = after->prev;
            b->units = static_cast<std::uint16_t>(b->units + after->units);
        }
    }

    // Back into the size classes, in list order.
    while (headBlock->next != head) {
        const std::uint32_t n = headBlock->next;
        FreeBlock* b = block(n);
        headBlock->next = b->next;
        block(b->next)->prev = head;
        unsigned units = b->units;
        auto* p = reinterpret_cast<std::uint8_t*>(b);
        for (; units > kMaxUnits; units -= kMaxUnits, p += kMaxUnits * kUnitSize)
            insertNode(p, kIndexCount - 1);
        unsigned index = unitsToIndex(units);
        if (indexToUnits(index) != units) {
            --index;
            const unsigned rest = units - indexToUnits(index);
            insertNode(p + (units - rest) * kUnitSize, rest - 1);
        }
        insertNode(p, index);
    }
}

void* SubAllocator::allocUnitsRare(unsigned index)
{
    if (glueCount_ == 0) {
        glueFreeBlocks();
        if (freeList_[index] != 0)
            return removeNode(index);
    }
    unsigned larger = index;
    do {
        if (++larger == kIndexCount) {
            // Nothing to split: take the units from the text area's side.
            --glueCount_;
            const std::uint32_t bytes = indexToUnits(index) * kUnitSize;
            if (static_cast<std::uint32_t>(unitsStart_ - text_) > bytes) {
                unitsStart_ -= bytes;
                return unitsStart_;
            }
            return nullptr;
        }
    } while (freeList_[larger] == 0);
    void* p = removeNode(larger);
    splitBlock(p, larger, index);
    return p;
}

void* SubAllocator::expandUnits(void* old, unsigned oldUnits)
{
    const unsigned oldIndex = unitsToIndex(oldUnits);
    const unsigned newIndex = unitsToIndex(oldUnits + 1);
    if (oldIndex == newIndex)
        return old;
    void* p = allocUnits(newIndex);
    if (p != nullptr) {
        std::memcpy(p, old, oldUnits * kUnitSize);
        insertNode(old, oldIndex);
    }
    return p;
}

void* SubAllocator::shrinkUnits(void* old, unsigned oldUnits, unsigned newUnits)
{
    const unsigned oldIndex = unitsToIndex(oldUnits);
    const unsigned newIndex = unitsToIndex(newUnits);
    if (oldIndex == newIndex)
        return old;
    if (freeList_[newIndex] != 0) {
        void* p = removeNode(newIndex);
        std::memcpy(p, old, newUnits * kUnitSize);
        insertNode(old, oldIndex);
        return p;
    }
    splitBlock(old, oldIndex, newIndex);
    return old;
}

} // namespace formats::rar::ppmd
