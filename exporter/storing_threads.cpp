// Threads that store the files of the clips already encoded while the next clips are encoded.
#include "storing_threads.h"

#include <new>
#include <system_error>
#include <utility>

namespace {

// Files go to the threads in batches, so that the threads wait for one another once a batch and
// not once a file; a few hundred files wait at most, a few hundred kilobytes.
constexpr std::size_t batch_files = 16;
constexpr std::size_t most_waiting_batches = 16;

}  // namespace

StoringThreads::StoringThreads(OutputFolder& folder, unsigned threads) : folder_(folder)
{
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back(&StoringThreads::work, this);
        } catch (const std::system_error&) {
            break;  // the ones started do the work; with none, hand_over stores each file itself
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

StoringThreads::~StoringThreads()
{
    // Ended in the middle (an exception on its way), what was not sent is not stored; the threads
    // store what they have and end.
    end_threads();
}

void StoringThreads::hand_over(int clip, const std::string& leaf, const std::uint8_t* data, std::size_t size)
{
    File file{clip, leaf, std::vector<std::uint8_t>(data, data + size)};
    if (threads_.empty()) {
        store(file);
        return;
    }
    batch_.push_back(std::move(file));
    if (batch_.size() == batch_files) {
        send_batch();
    }
}

void StoringThreads::send_batch()
{
    std::unique_lock<std::mutex> held(lock_);
    room_made_.wait(held, [this] { return waiting_.size() < most_waiting_batches; });
    waiting_.push_back(std::move(batch_));
    held.unlock();
    file_waiting_.notify_one();
    batch_.clear();
    batch_.reserve(batch_files);
}

std::set<int> StoringThreads::finish()
{
    if (!batch_.empty()) {
        send_batch();
    }
    end_threads();
    if (out_of_memory_) {
        throw std::bad_alloc();  // in a thread of its own, told here as anywhere else
    }
    const std::lock_guard<std::mutex> held(lock_);
    return failed_clips_;
}

void StoringThreads::end_threads()
{
    {
        const std::lock_guard<std::mutex> held(lock_);
        finishing_ = true;
    }
    file_waiting_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

void StoringThreads::work()
{
    for (;;) {
        std::unique_lock<std::mutex> held(lock_);
        file_waiting_.wait(held, [this] { return finishing_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            return;  // finishing, and nothing is left
        }
        const Batch batch = std::move(waiting_.front());
        waiting_.pop_front();
        held.unlock();
        room_made_.notify_one();
        for (const File& file : batch) {
            try {
                store(file);
            } catch (const std::bad_alloc&) {
                out_of_memory_ = true;  // the file counts as not stored; finish says why
            }
        }
    }
}

void StoringThreads::store(const File& file)
{
    if (!folder_.store(file.leaf, file.bytes.data(), file.bytes.size())) {
        const std::lock_guard<std::mutex> held(lock_);
        failed_clips_.insert(file.clip);
    }
}
