/*
 * Runs Deflate on a fixed set of threads that take jobs from one queue. submit() queues a borrowed
 * job, run() takes it, compresses its blocks in order and marks it done, and wait() returns once
 * that mark is set or rethrows the job's error. One mutex guards the queue, the stop flag and the
 * done flag. The blocks themselves are worked on without the lock, so the submitter must leave a
 * job alone between submit() and wait().
 */
#include "formats/zip/deflate_pool.h"

#include "formats/zip/block_deflater.h"

#include <zlib.h>

#include <memory>

namespace formats::zip {

// The destructor does not run when a constructor throws, and destroying a joinable std::thread
// ends the process, hence the stop() before the rethrow. With threads 0 the empty workers_ lets
// the loop run once.
DeflatePool::DeflatePool(unsigned threads, int level)
{
    workers_.reserve(threads == 0 ? 1 : threads);
    try {
        for (unsigned i = 0; i < threads || workers_.empty(); ++i) {
            workers_.emplace_back([this, level] { run(level); });
        }
    } catch (...) {
        // No thread could be started beyond these: stop them before failing.
        stop();
        throw;
    }
}

DeflatePool::~DeflatePool()
{
    stop();
}

void DeflatePool::stop()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    workAvailable_.notify_all();
    for (auto& worker : workers_) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void DeflatePool::submit(DeflateJob& job)
{
    {
        std::lock_guard lock(mutex_);
        job.done = false;
        job.error = nullptr;
        queue_.push_back(&job);
    }
    workAvailable_.notify_one();
}

void DeflatePool::wait(DeflateJob& job)
{
    std::unique_lock lock(mutex_);
    jobDone_.wait(lock, [&job] { return job.done; });
    if (job.error) {
        std::rethrow_exception(job.error);
    }
}

bool DeflatePool::isDone(DeflateJob& job)
{
    std::lock_guard lock(mutex_);
    return job.done;
}

void DeflatePool::run(int level)
{
    std::unique_ptr<BlockDeflater> deflater;
    std::exception_ptr startError;
    try {
        deflater = std::make_unique<BlockDeflater>(level);
    } catch (...) {
        // Kept rather than thrown, since an exception leaving a thread function ends the process.
        startError = std::current_exception();
    }
    for (;;) {
        DeflateJob* job = nullptr;
        {
            std::unique_lock lock(mutex_);
            workAvailable_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
            if (stopping_) {
                return;
            }
            job = queue_.front();
            queue_.pop_front();
        }
        std::exception_ptr error = startError;
        if (!error) {
            try {
                for (std::size_t i = 0; i < job->count; ++i) {
                    DeflateBlock& block = job->blocks[i];
                    const auto* dictionary = block.dictionary.empty() ? nullptr : block.dictionary.data();
                    deflater->compress(block.input.data(), block.input.size(), dictionary, block.dictionary.size(),
                                       block.lastBlock, block.output);
                    block.crc = static_cast<std::uint32_t>(crc32_z(0, block.input.data(), block.input.size()));
                }
            } catch (...) {
                error = std::current_exception();
            }
        }
        {
            std::lock_guard lock(mutex_);
            job->error = error;
            job->done = true;
        }
        // Waiters for different jobs share this condition, so waking just one could wake the wrong
        // one.
        jobDone_.notify_all();
    }
}

} // namespace formats::zip
