#include "formats/zip/compressed_input.h"
#include "formats/zip/decompressors.h"

#include "formats/error.h"

#include <lzma.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace formats::zip {

namespace {

std::string lzmaReason(lzma_ret code)
{
    switch (code) {
    case LZMA_DATA_ERROR:
        return "the data is damaged";
    case LZMA_FORMAT_ERROR:
        return "the stream does not start with the XZ signature";
    case LZMA_OPTIONS_ERROR:
        return "the stream uses options liblzma does not support";
    case LZMA_MEM_ERROR:
        return "out of memory";
    case LZMA_MEMLIMIT_ERROR:
        return "the stream needs more memory than allowed";
    case LZMA_BUF_ERROR:
        return "the data ends before its stream does";
    default:
        return "liblzma failed with code " + std::to_string(int(code));
    }
}

// The decoding loop both liblzma decoders share; `method` names the data in
// messages. nextStream() says whether another stream follows the one that
// just ended (and starts decoding it).
class LiblzmaSource : public ByteSource {
public:
    LiblzmaSource(ByteSource& in, const char* method) : input_(in), method_(method) {}
    ~LiblzmaSource() override { lzma_end(&stream_); }
    LiblzmaSource(const LiblzmaSource&) = delete;
    LiblzmaSource& operator=(const LiblzmaSource&) = delete;

    std::size_t read(unsigned char* out, std::size_t size) override
    {
        if (ended_ || size == 0) {
            return 0;
        }
        stream_.next_out = out;
        stream_.avail_out = size;
        while (stream_.avail_out == size) {
            input_.refill();
            const std::size_t offered = input_.available();
            stream_.next_in = input_.data();
            stream_.avail_in = offered;
            const bool last = input_.sourceEnded();
            const lzma_ret code = lzma_code(&stream_, last ? LZMA_FINISH : LZMA_RUN);
            const std::size_t used = offered - stream_.avail_in;
            input_.consume(used);
            if (code == LZMA_STREAM_END || complete()) {
                if (!nextStream()) {
                    ended_ = true;
                    break;
                }
                continue;
            }
            if (code != LZMA_OK) {
                fail(code);
            }
            if (used == 0 && stream_.avail_out == size && last) {
                fail(LZMA_BUF_ERROR);
            }
        }
        return size - stream_.avail_out;
    }

protected:
    virtual bool nextStream() { return false; }
    // True when all the stream's data is out although liblzma has not said so.
    virtual bool complete() const { return false; }
    [[noreturn]] void fail(lzma_ret code) const
    {
        if (code == LZMA_BUF_ERROR) {
            throw Error(std::string(method_) + " data ends before its stream does");
        }
        throw Error(std::string(method_) + " data cannot be decoded: " + lzmaReason(code));
    }

    CompressedInput input_;
    lzma_stream stream_ = LZMA_STREAM_INIT;
    const char* method_;
    bool ended_ = false;
};

// LZMA after the ZIP LZMA header: two bytes of encoder version, the size of
// the properties (two bytes, little-endian, always 5) and the properties.
class LzmaDecoder final : public LiblzmaSource {
public:
    LzmaDecoder(ByteSource& in, bool endMarker, std::uint64_t uncompressedSize) : LiblzmaSource(in, "LZMA")
    {
        // Some writers leave an empty entry with no data at all, or with the
        // header alone: nothing to decode either way.
        if (uncompressedSize == 0 && !input_.ensure(kHeaderSize + 1) &&
            (input_.available() == 0 || input_.available() == kHeaderSize)) {
            ended_ = true;
            return;
        }
        if (!input_.ensure(kHeaderSize)) {
            fail(LZMA_BUF_ERROR);
        }
        const unsigned char* header = input_.data();
        const unsigned propertiesSize = header[2] | unsigned(header[3]) << 8;
        if (propertiesSize != kPropertiesSize) {
            throw Error("LZMA data cannot be decoded: its header gives " + std::to_string(propertiesSize) +
                        " property bytes instead of 5");
        }
        lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        const lzma_ret decoded = lzma_properties_decode(&filters[0], nullptr, header + 4, kPropertiesSize);
        if (decoded != LZMA_OK) {
            fail(decoded);
        }
        input_.consume(kHeaderSize);
        // The properties are ours to free; liblzma copies what it needs when the decoder starts.
        std::unique_ptr<lzma_options_lzma, decltype(&std::free)> options(
            static_cast<lzma_options_lzma*>(filters[0].options), &std::free);
        // A dictionary larger than the entry is never read from: capping it
        // keeps a header that claims gigabytes from costing them.
        const std::uint64_t neededDictionary = uncompressedSize < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN
                                                                                      : uncompressedSize;
        if (options->dict_size > neededDictionary) {
            options->dict_size = std::uint32_t(neededDictionary);
        }
        // With its end marker the stream says where it ends, and the reader
        // compares that with the recorded size; without it, the recorded size
        // is all that tells (a marker right there is accepted too).
        options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
        lzma_set_ext_size(*options, endMarker ? UINT64_MAX : uncompressedSize);
        if (!endMarker) {
            expectedSize_ = uncompressedSize;
        }
        const lzma_ret started = lzma_raw_decoder(&stream_, filters);
        if (started != LZMA_OK) {
            fail(started);
        }
    }

private:
    // Once the recorded size is out, what follows is not the entry's: liblzma
    // 5.4 can report an unannounced end marker there as damage when the
    // marker arrives split over two reads, so its word on it is not awaited.
    bool complete() const override { return stream_.total_out >= expectedSize_; }

    static constexpr std::size_t kPropertiesSize = 5;
    std::uint64_t expectedSize_ = UINT64_MAX;
    static constexpr std::size_t kHeaderSize = 4 + kPropertiesSize;
};

// An XZ stream with its integrity check, verified by liblzma. Streams that
// follow (after padding in groups of four zero bytes) are decoded too;
// anything else after the stream is left unread.
class XzDecoder final : public LiblzmaSource {
public:
    explicit XzDecoder(ByteSource& in) : LiblzmaSource(in, "XZ") { start(); }

private:
    void start()
    {
        const lzma_ret started = lzma_stream_decoder(&stream_, UINT64_MAX, 0);
        if (started != LZMA_OK) {
            fail(started);
        }
    }
    bool nextStream() override
    {
        static constexpr unsigned char kPadding[] = {0, 0, 0, 0};
        static constexpr unsigned char kSignature[] = {0xFD, '7', 'z', 'X', 'Z', 0};
        while (input_.startsWith(kPadding, sizeof kPadding)) {
            input_.consume(sizeof kPadding);
        }
        if (!input_.startsWith(kSignature, sizeof kSignature)) {
            return false;
        }
        start();
        return true;
    }
};

} // namespace

std::unique_ptr<ByteSource> makeLzmaDecoder(ByteSource& in, bool endMarker, std::uint64_t uncompressedSize)
{
    return std::make_unique<LzmaDecoder>(in, endMarker, uncompressedSize);
}

std::unique_ptr<ByteSource> makeXzDecoder(ByteSource& in)
{
    return std::make_unique<XzDecoder>(in);
}

} // namespace formats::zip
