// Threads that store the files of the clips already encoded while the next clips are encoded.
#include "storing_threads.h"

#include <system_error>
#include <utility>

namespace {

constexpr std::size_t most_waiting_files = 256;  // a few hundred kilobytes at most

}  // namespace

StoringThreads::StoringThreads(OutputFolder& folder, unsigned threads) : folder_(folder)
{
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back(&StoringThreads::work, this);
        } catch (const std::system_error&) {
            break;  // the ones started do the work; with none, hand_over stores each file itself
        }
    }
}

StoringThreads::~StoringThreads()
{
    finish();
}

void StoringThreads::hand_over(int clip, const std::string& leaf, const std::uint8_t* data, std::size_t size)
{
    File file{clip, leaf, std::vector<std::uint8_t>(data, data + size)};
    if (threads_.empty()) {
        store(file);
        return;
    }
    std::unique_lock<std::mutex> held(lock_);
    room_made_.wait(held, [this] { return waiting_.size() < most_waiting_files; });
    waiting_.push_back(std::move(file));
    held.unlock();
    file_waiting_.notify_one();
}

std::set<int> StoringThreads::finish()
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
    const std::lock_guard<std::mutex> held(lock_);
    return failed_clips_;
}

void StoringThreads::work()
{
    for (;;) {
        std::unique_lock<std::mutex> held(lock_);
        file_waiting_.wait(held, [this] { return finishing_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            return;  // finishing, and nothing is left
        }
        const File file = std::move(waiting_.front());
        waiting_.pop_front();
        held.unlock();
        room_made_.notify_one();
        store(file);
    }
}

void StoringThreads::store(const File& file)
{
    if (!folder_.store(file.leaf, file.bytes.data(), file.bytes.size())) {
        const std::lock_guard<std::mutex> held(lock_);
        failed_clips_.insert(file.clip);
    }
}
