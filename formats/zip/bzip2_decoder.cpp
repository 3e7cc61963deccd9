#include "formats/zip/compressed_input.h"
#include "formats/zip/decompressors.h"

#include "formats/error.h"

#include <bzlib.h>

#include <string>

namespace formats::zip {

namespace {

std::string bzip2Reason(int code)
{
    switch (code) {
    case BZ_DATA_ERROR:
        return "the data is damaged";
    case BZ_DATA_ERROR_MAGIC:
        return "the stream does not start with the BZip2 signature";
    case BZ_MEM_ERROR:
        return "out of memory";
    default:
        return "libbz2 failed with code " + std::to_string(code);
    }
}

// libbz2 over the entry's bytes. Streams that follow each other (as parallel
// compressors write them) are decoded one after the other; anything after the
// last one that does not start like a stream is left unread.
class Bzip2Decoder final : public ByteSource {
public:
    explicit Bzip2Decoder(ByteSource& in) : input_(in) { start(); }
    ~Bzip2Decoder() override { finish(); }
    Bzip2Decoder(const Bzip2Decoder&) = delete;
    Bzip2Decoder& operator=(const Bzip2Decoder&) = delete;

    std::size_t read(unsigned char* out, std::size_t size) override
    {
        if (ended_ || size == 0) {
            return 0;
        }
        // libbz2 counts in unsigned int.
        const unsigned int room = size > (1u << 30) ? (1u << 30) : unsigned(size);
        unsigned int left = room;
        while (left == room) {
            input_.refill();
            const std::size_t offered = input_.available(); // a block, well below unsigned int's range
            // libbz2 takes a non-const pointer but only reads the input.
            stream_.next_in = const_cast<char*>(reinterpret_cast<const char*>(input_.data()));
            stream_.avail_in = unsigned(offered);
            stream_.next_out = reinterpret_cast<char*>(out);
            stream_.avail_out = left;
            const int code = BZ2_bzDecompress(&stream_);
            const std::size_t used = offered - stream_.avail_in;
            input_.consume(used);
            left = stream_.avail_out;
            if (code == BZ_STREAM_END) {
                finish();
                if (!nextStreamFollows()) {
                    ended_ = true;
                    break;
                }
                start();
                continue;
            }
            if (code != BZ_OK) {
                throw Error("BZip2 data cannot be decoded: " + bzip2Reason(code));
            }
            if (used == 0 && left == room && input_.sourceEnded()) {
                throw Error("BZip2 data ends before its stream does");
            }
        }
        return room - left;
    }

private:
    void start()
    {
        stream_ = {};
        const int code = BZ2_bzDecompressInit(&stream_, 0, 0);
        if (code != BZ_OK) {
            throw Error("cannot start the BZip2 decoder: " + bzip2Reason(code));
        }
        active_ = true;
    }
    void finish()
    {
        if (active_) {
            BZ2_bzDecompressEnd(&stream_);
            active_ = false;
        }
    }
    // "BZh" and the block size digit.
    bool nextStreamFollows()
    {
        static constexpr unsigned char kSignature[] = {'B', 'Z', 'h'};
        return input_.startsWith(kSignature, sizeof kSignature) && input_.ensure(4) && input_.data()[3] >= '1' &&
               input_.data()[3] <= '9';
    }

    CompressedInput input_;
    bz_stream stream_{};
    bool active_ = false;
    bool ended_ = false;
};

} // namespace

std::unique_ptr<ByteSource> makeBzip2Decoder(ByteSource& in)
{
    return std::make_unique<Bzip2Decoder>(in);
}

} // namespace formats::zip
