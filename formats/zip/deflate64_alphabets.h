#pragma once

// What the symbols of Deflate64's three alphabets stand for, and the tables
// of the fixed code.

#include "formats/zip/deflate64_huffman.h"

namespace formats::zip::deflate64 {

// Primary table sizes: most codes fit, few need a second lookup.
inline constexpr unsigned kLiteralBits = 10;
inline constexpr unsigned kDistanceBits = 8;
inline constexpr unsigned kCodeLengthBits = 7;  // the longest code length code

// 288 literal/length symbols: bytes, the end code, lengths (285: 3 plus 16
// extra bits), and two that are never valid.
const SymbolMeaning* literalMeanings();
// 32 distance codes, 30 and 31 reaching up to 64 KiB back.
const SymbolMeaning* distanceMeanings();
// 19 code length symbols, each standing for itself.
const SymbolMeaning* codeLengthMeanings();

const HuffmanTable& fixedLiteralTable();
const HuffmanTable& fixedDistanceTable();

} // namespace formats::zip::deflate64
