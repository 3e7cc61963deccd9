#pragma once

// Inputs and byte sources shared by the PPMd tests.

#include "formats/rar/ppmd_h.h"

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace ppmdtest {

using Bytes = std::vector<std::uint8_t>;

class VectorInput : public formats::rar::ByteInput {
public:
    explicit VectorInput(const Bytes& data, std::size_t from = 0)
        : data_(data)
        , pos_(from)
    {
    }
    int getByte() override { return pos_ < data_.size() ? data_[pos_++] : -1; }
    std::size_t position() const { return pos_; }

private:
    const Bytes& data_;
    std::size_t pos_;
};

// Word salad: text-like statistics.
void appendText(Bytes& out, std::size_t size, std::mt19937& rng);
void appendRandom(Bytes& out, std::size_t size, std::mt19937& rng);
// Runs of one byte, up to 10000 long.
void appendRuns(Bytes& out, std::size_t size, std::mt19937& rng);
// Little-endian counters with a sparse extra byte: skewed, structured binary.
void appendRecords(Bytes& out, std::size_t size, std::mt19937& rng);
// All four kinds in turn, about 2.9 MB: fills a 1 MiB model several times.
Bytes mixedInput(unsigned seed);

} // namespace ppmdtest
