/*
 * Maps a ZIP method number to the decoder that reads it, and passes stored data through unchanged.
 * isSupportedMethod and makeDecompressor switch over the same method numbers and must be extended
 * together, or a method reported as supported would still throw.
 */
#include "formats/zip/decompressors.h"

#include "formats/error.h"

#include <string>

namespace formats::zip {

namespace {

// Hands bytes through unchanged.
class StoredSource final : public ByteSource {
public:
    explicit StoredSource(ByteSource& in) : in_(in) {}
    std::size_t read(unsigned char* out, std::size_t size) override { return in_.read(out, size); }

private:
    // Not owned: the source must live as long as this object.
    ByteSource& in_;
};

} // namespace

bool isSupportedMethod(std::uint16_t method)
{
    switch (method) {
    case kMethodStored:
    case kMethodDeflate:
    case kMethodDeflate64:
    case kMethodBzip2:
    case kMethodLzma:
    case kMethodZstd:
    case kMethodXz:
        return true;
    default:
        return false;
    }
}

std::unique_ptr<ByteSource> makeDecompressor(std::uint16_t method, std::uint16_t flags, std::uint64_t uncompressedSize,
                                             ByteSource& in)
{
    switch (method) {
    case kMethodStored:
        return std::make_unique<StoredSource>(in);
    case kMethodDeflate:
        return makeInflater(in);
    case kMethodDeflate64:
        return makeDeflate64Decoder(in);
    case kMethodBzip2:
        return makeBzip2Decoder(in);
    case kMethodLzma:
        // Only LZMA needs the flags and the size: with bit 1 clear there is no end marker, so the
        // decoder has to know where to stop.
        return makeLzmaDecoder(in, (flags & 0x2) != 0, uncompressedSize);
    case kMethodZstd:
        return makeZstdDecoder(in);
    case kMethodXz:
        return makeXzDecoder(in);
    default:
        throw Error("compression method " + std::to_string(method) + " is not supported");
    }
}

} // namespace formats::zip
