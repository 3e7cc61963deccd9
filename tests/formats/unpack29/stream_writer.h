#pragma once

// Writes small RAR 2.9-4.x LZ streams by hand, for the cases no sample shows
// (damage, solid hand-over, filter records). Its tables are fixed: every main
// symbol has a 9-bit code, distances 6 bits, low distances and lengths 5 bits,
// so a symbol's code is its number.

#include <QByteArray>

#include <cstdint>

namespace unpack29test {

class BitWriter {
public:
    void put(std::uint32_t value, unsigned count); // count <= 32, highest bit first
    void alignToByte();
    void byte(std::uint8_t value) { put(value, 8); }
    QByteArray bytes() const; // the last byte padded with zero bits

private:
    QByteArray bytes_;
    std::uint64_t bits_ = 0;
};

class StreamWriter {
public:
    // A table block. keepOld codes the lengths against the previous table.
    void tables(bool keepOld = false);
    void literals(const QByteArray& text);
    void match(std::uint32_t length, std::uint32_t distance);
    void repeatLast();                                  // symbol 258
    void oldDistance(unsigned index, std::uint32_t length); // symbols 259..262
    void filterRecord(std::uint8_t firstByte, const QByteArray& record); // symbol 257
    void endOfFile(bool newTablesNext = false);
    void newTablesHere() // symbol 256 asking for a table block now
    {
        symbol(256);
        bits.put(1, 1);
    }
    void symbol(unsigned main) { bits.put(main, 9); }
    QByteArray bytes() const { return bits.bytes(); }

    BitWriter bits;

private:
    bool tablesWritten_ = false;
};

// Builds filter records: RarVM numbers and raw bits.
class RecordWriter {
public:
    void number(std::uint32_t value);
    void put(std::uint32_t value, unsigned count) { bits.put(value, count); }
    QByteArray bytes() const { return bits.bytes(); }
    BitWriter bits;
};

} // namespace unpack29test
