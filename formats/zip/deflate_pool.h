#pragma once

#include "formats/zip/raw_bytes.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace formats::zip {

// One block of one entry: what the reader filled in, and what a worker makes
// of it.
struct DeflateBlock {
    RawBytes input;
    RawBytes dictionary;  // the up to 32 KiB before input in its entry
    bool lastBlock = false;

    RawBytes output;
    std::uint32_t crc = 0;  // of input alone
};

// Blocks handed to one worker together, so that many small files do not
// cost a thread hand-over each. The reader owns the job; the pool only
// borrows it between submit() and the matching wait().
struct DeflateJob {
    std::vector<DeflateBlock> blocks;  // slots are reused; the first count are in use
    std::size_t count = 0;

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
