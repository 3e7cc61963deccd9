// Any bytes as a ZIP through our own reader, with the password the seeds were
// encrypted with and without one: opening, the entry list and every entry's
// write, which runs decryption and the decoders, must end in an answer or a
// formats::Error / storage::Error, never a crash or a hang.

#include "formats/error.h"
#include "formats/memory_stream.h"
#include "formats/zip/zip_reader.h"
#include "fuzz/capped_sink.h"
#include "platform/storage/error.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace {

void exercise(const std::uint8_t* data, std::size_t size, const std::optional<QString>& password)
{
    formats::MemoryInputStream stream(data, size);
    formats::OpenOptions options;
    options.password = password;
    try {
        const std::unique_ptr<formats::Archive> archive = formats::zip::openZip(stream, options);
        if (!archive) {
            return;
        }
        std::size_t begun = 0;
        std::int64_t last = 0;
        archive->onEntryBegins = [&begun](const formats::Entry&) { ++begun; };
        archive->onBytesRead = [&last](std::int64_t bytes) { last = bytes; };
        for (const formats::Entry& entry : archive->entries()) {
            fuzzing::CappedSink sink(16ull * 1024 * 1024);
            try {
                archive->writeEntry(entry, sink);
            } catch (const formats::Error&) {
            } catch (const storage::Error&) {
            }
        }
    } catch (const formats::Error&) {
    } catch (const storage::Error&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    exercise(data, size, QStringLiteral("pw"));
    exercise(data, size, std::nullopt);
    return 0;
}
