#pragma once

// PPMd variant H as RAR 2.9-4.x uses it: the context model with its own
// sub-allocator and the range decoder that goes with it. The LZSS decoder owns
// the block header (flags, memory size, escape character) and calls this.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace formats::rar {

// The byte source both decoders share once the bit reader is byte aligned.
class ByteInput {
public:
    virtual ~ByteInput() = default;
    // The next byte, or -1 when the input has ended.
    virtual int getByte() = 0;
};

class PpmdModelH {
public:
    PpmdModelH();
    ~PpmdModelH();
    PpmdModelH(const PpmdModelH&) = delete;
    PpmdModelH& operator=(const PpmdModelH&) = delete;

    // Starts a fresh model: maxOrder 2..255 as RAR derives it from the block
    // flags, memorySize in bytes ((MaxMB + 1) << 20). Throws formats::Error when
    // the parameters are out of range. Memory is allocated here, once, and is
    // reused when the size does not change.
    void restart(int maxOrder, std::size_t memorySize);

    // True once restart() has succeeded (a block without the reset flag may
    // only continue an existing model).
    bool ready() const;

    // Starts the range decoder; reads its 4 initial bytes from in.
    void initDecoder(ByteInput& in);

    // Decodes one symbol 0..255, or -1 when the data is damaged (the model is
    // then unusable until the next restart()).
    int decodeSymbol(ByteInput& in);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace formats::rar
