// The archive layer's open-and-list path over libarchive with outside bytes:
// every format test, open, the entry list and every entry's write must end in
// an answer or a formats::Error / storage::Error, never a crash or a hang.

#include "formats/archive.h"
#include "formats/error.h"
#include "formats/memory_stream.h"
#include "fuzz/capped_sink.h"
#include "platform/storage/error.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using formats::Format;
    for (const Format format : {Format::Zip, Format::SevenZip, Format::Tar, Format::GZip}) {
        formats::MemoryInputStream stream(data, size);
        try {
            (void)formats::isFormat(format, stream);
            stream.seek(0);
            formats::OpenOptions options;
            if (size % 2 == 1) {
                options.password = QStringLiteral("pw");
            }
            options.archiveName = QStringLiteral("fuzz.tgz");
            auto archive = formats::open(format, stream, options);
            std::int64_t last = 0;
            archive->onBytesRead = [&last](std::int64_t bytes) { last = bytes; };
            for (const formats::Entry& entry : archive->entries()) {
                fuzzing::CappedSink sink(64ull * 1024 * 1024);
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
    return 0;
}
