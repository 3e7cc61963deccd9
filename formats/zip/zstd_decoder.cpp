#include "formats/zip/compressed_input.h"
#include "formats/zip/decompressors.h"

#include "formats/error.h"

#include <zstd.h>

#include <string>

namespace formats::zip {

namespace {

// libzstd over the entry's bytes: frames (and skippable frames) that follow
// each other are all decoded; anything after the last one that does not
// start like a frame is left unread. Frame checksums are verified.
class ZstdDecoder final : public ByteSource {
public:
    explicit ZstdDecoder(ByteSource& in) : input_(in), stream_(ZSTD_createDStream())
    {
        if (stream_ == nullptr) {
            throw Error("cannot start the Zstandard decoder: out of memory");
        }
        beginFrame();
    }
    ~ZstdDecoder() override { ZSTD_freeDStream(stream_); }
    ZstdDecoder(const ZstdDecoder&) = delete;
    ZstdDecoder& operator=(const ZstdDecoder&) = delete;

    std::size_t read(unsigned char* out, std::size_t size) override
    {
        if (ended_ || size == 0) {
            return 0;
        }
        ZSTD_outBuffer output{out, size, 0};
        while (output.pos == 0) {
            input_.refill();
            ZSTD_inBuffer offered{input_.data(), input_.available(), 0};
            const std::size_t before = output.pos;
            const std::size_t hint = ZSTD_decompressStream(stream_, &output, &offered);
            input_.consume(offered.pos);
            frameOutput_ += output.pos - before;
            if (ZSTD_isError(hint)) {
                throw Error(std::string("Zstandard data cannot be decoded: ") + ZSTD_getErrorName(hint));
            }
            if (hint == 0) {
                // A frame ended and all of it was handed out.
                checkFrameSize();
                if (!frameFollows()) {
                    ended_ = true;
                    break;
                }
                beginFrame();
                continue;
            }
            if (offered.pos == 0 && output.pos == 0 && input_.sourceEnded()) {
                throw Error("Zstandard data ends before its frame does");
            }
        }
        return output.pos;
    }

private:
    // libzstd compares a frame's output with the size its header declares
    // only when the whole frame reaches it in one call: comparing here too
    // gives the same outcome however the input arrives.
    void beginFrame()
    {
        input_.ensure(kLongestFrameHeader);
        declaredSize_ = ZSTD_getFrameContentSize(input_.data(), input_.available());
        frameOutput_ = 0;
    }
    void checkFrameSize() const
    {
        if (declaredSize_ != ZSTD_CONTENTSIZE_UNKNOWN && declaredSize_ != ZSTD_CONTENTSIZE_ERROR &&
            frameOutput_ != declaredSize_) {
            throw Error("Zstandard data cannot be decoded: a frame gives " + std::to_string(frameOutput_) +
                        " bytes where its header says " + std::to_string(declaredSize_));
        }
    }

    // A frame's magic number, or a skippable frame's (0x184D2A50 to 0x184D2A5F), little-endian.
    bool frameFollows()
    {
        if (!input_.ensure(4)) {
            return false;
        }
        const unsigned char* next = input_.data();
        const bool frame = next[0] == 0x28 && next[1] == 0xB5 && next[2] == 0x2F && next[3] == 0xFD;
        const bool skippable = (next[0] & 0xF0) == 0x50 && next[1] == 0x2A && next[2] == 0x4D && next[3] == 0x18;
        return frame || skippable;
    }

    static constexpr std::size_t kLongestFrameHeader = 18;

    CompressedInput input_;
    ZSTD_DStream* stream_;
    unsigned long long declaredSize_ = ZSTD_CONTENTSIZE_UNKNOWN;
    unsigned long long frameOutput_ = 0;
    bool ended_ = false;
};

} // namespace

std::unique_ptr<ByteSource> makeZstdDecoder(ByteSource& in)
{
    return std::make_unique<ZstdDecoder>(in);
}

} // namespace formats::zip
