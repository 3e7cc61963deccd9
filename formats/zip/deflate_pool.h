#pragma once

#include "formats/zip/raw_bytes.h"

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace formats::zip {

// One block of one entry, as offsets into its job's buffers.
struct DeflateBlock {
    std::size_t inputOffset = 0;
    std::size_t inputSize = 0;
    std::size_t dictionaryOffset = 0;  // the up to 32 KiB before the input in its entry
    std::size_t dictionarySize = 0;
    bool lastBlock = false;

    std::size_t outputOffset = 0;
    std::size_t outputSize = 0;
    std::uint32_t crc = 0;  // of the block's input alone
};

// Blocks handed to one worker together, so that many small files do not
// cost a thread hand-over each; their bytes lie back to back in a few
// buffers, so that a job's memory is about its input and output. The reader
// owns the job; the pool only borrows it between submit() and wait().
struct DeflateJob {
    RawBytes input;
    RawBytes dictionaries;
    std::vector<DeflateBlock> blocks;
    RawBytes output;  // filled by the worker, blocks in order

    std::exception_ptr error;
    bool done = false;  // guarded by the pool's mutex
};

// Worker threads that deflate submitted jobs first come, first served. The
// pool decides nothing about order or memory: the caller bounds how many jobs
// it has submitted and waits for them in its own order, so the bytes made do
// not depend on the number of threads.
class DeflatePool {
public:
    // A worker whose compressor cannot start fails every job it takes.
    DeflatePool(unsigned threads, int level);
    // Lets running jobs finish, drops queued ones, joins every worker.
    ~DeflatePool();
    DeflatePool(const DeflatePool&) = delete;
    DeflatePool& operator=(const DeflatePool&) = delete;

    void submit(DeflateJob& job);
    // Blocks until the job is compressed; rethrows the worker's failure.
    void wait(DeflateJob& job);
    // True when wait() would not block.
    bool isDone(DeflateJob& job);

private:
    void run(int level);
    void stop();

    std::mutex mutex_;
    std::condition_variable workAvailable_;
    std::condition_variable jobDone_;
    std::deque<DeflateJob*> queue_;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

} // namespace formats::zip
