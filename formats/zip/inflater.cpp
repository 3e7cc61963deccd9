#include "formats/zip/decompressors.h"

#include "formats/error.h"

#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <memory>

namespace formats::zip {

namespace {

// Large enough that ISA-L decodes long runs between refills.
constexpr std::size_t kInputBlock = 256 * 1024;
// ISA-L counts output space in 32 bits.
constexpr std::size_t kMaxOutput = std::uint32_t(-1);

// Raw Deflate: no header or trailer, the reader checks the CRC.
class Inflater final : public ByteSource {
public:
    // Neither the state nor the buffer is zeroed first: isal_inflate_init
    // sets what it reads, and zeroing costs more than a small entry's reading.
    explicit Inflater(ByteSource& in)
        : in_(in), state_(std::make_unique_for_overwrite<inflate_state>()),
          buffer_(std::make_unique_for_overwrite<unsigned char[]>(kInputBlock))
    {
        isal_inflate_init(state_.get());
        state_->crc_flag = 0;
    }

    std::size_t read(unsigned char* out, std::size_t size) override
    {
        inflate_state* state = state_.get();
        std::size_t produced = 0;
        while (produced < size && !finished_) {
            if (state->avail_in == 0 && !inputEnded_) {
                const std::size_t n = in_.read(buffer_.get(), kInputBlock);
                inputEnded_ = n == 0;
                state->next_in = buffer_.get();
                state->avail_in = static_cast<std::uint32_t>(n);
            }
            const std::uint32_t inBefore = state->avail_in;
            state->next_out = out + produced;
            state->avail_out = static_cast<std::uint32_t>(std::min(size - produced, kMaxOutput));
            const int result = isal_inflate(state);
            const std::size_t made = static_cast<std::size_t>(state->next_out - out) - produced;
            produced += made;
            if (result < 0) {
                throw Error("the data is damaged: its Deflate stream is not valid");
            }
            if (state->block_state == ISAL_BLOCK_FINISH) {
                // Bytes after the stream's end are not the entry's.
                finished_ = true;
            } else if (inputEnded_ && made == 0 && state->avail_in == inBefore) {
                throw Error("the data is damaged: its Deflate stream ends early");
            }
        }
        return produced;
    }

private:
    ByteSource& in_;
    std::unique_ptr<inflate_state> state_;
    std::unique_ptr<unsigned char[]> buffer_;
    bool inputEnded_ = false;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<ByteSource> makeInflater(ByteSource& in)
{
    return std::make_unique<Inflater>(in);
}

} // namespace formats::zip
