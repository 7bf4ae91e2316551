// Threads that encode the clips already read into their files and store them, while the next clips
// are read.
#include "writing_threads.h"

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <new>
#include <system_error>
#include <utility>

#include "output_formats.h"
#include "dos_files.h"
#include "export_messages.h"
#include "progress_bar.h"

namespace {

// Clips go to the threads in batches, so that the threads wait for one another once a batch and not
// once a clip; 64 clips wait at most, a few hundred kilobytes.
constexpr std::size_t batch_clips = 4;
constexpr std::size_t most_waiting_batches = 16;

void tell_not_encoded(const OutputFolder& folder, const std::string& leaf, ClipError error)
{
    if (error == ClipError::size_of_no_clip) {
        // A size no clip can have is told in the words of ARTSPLIT's writers.
        report_problem(leaf, error_text(EINVAL));
        return;
    }
    // A picture too large for libpng is one it could not make.
    report_problem(folder.shown_path() + leaf,
                   clip_error_message(error == ClipError::too_large ? ClipError::png_refused : error));
}

}  // namespace

// How many threads encode and store the files: one for every few clips the library is expected to
// hold (a thread takes a while to start), one a processor, at least one, which writes while the
// next clips are read, and up to eight, as more spend their time waiting for one another in the
// file system. In tools/bench/startup_and_export a 100-clip library to PNG took 1.1 to 1.3 times
// its floor with eight, and more with four.
unsigned writing_thread_count(long expected_clips)
{
    constexpr long clips_a_thread = 8;
    constexpr unsigned most_threads = 8;
    const unsigned processors = std::thread::hardware_concurrency();
    const long wanted = std::clamp((expected_clips + clips_a_thread - 1) / clips_a_thread, 1L, long{most_threads});
    return std::clamp(std::min(processors, static_cast<unsigned>(wanted)), 1U, most_threads);
}

WritingThreads::WritingThreads(OutputFolder& folder, FormatScaling scaling, unsigned threads)
    : folder_(folder), scaling_(scaling)
{
    batch_.reserve(batch_clips);
    threads_.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) {
        try {
            threads_.emplace_back(&WritingThreads::work, this);
        } catch (const std::system_error&) {
            break;  // the ones started do the work; with none, hand_over writes each clip itself
        } catch (const std::bad_alloc&) {
            break;
        }
    }
}

WritingThreads::~WritingThreads()
{
    // Ended in the middle (an exception on its way), what was not sent is not written; the threads
    // write what they have and end.
    end_threads();
}

void WritingThreads::hand_over(ClipToWrite clip)
{
    if (threads_.empty()) {
        write(clip);
        return;
    }
    batch_.push_back(std::move(clip));
    if (batch_.size() == batch_clips) {
        send_batch();
    }
}

void WritingThreads::send_batch()
{
    std::unique_lock<std::mutex> held(lock_);
    room_made_.wait(held, [this] { return waiting_.size() < most_waiting_batches; });
    waiting_.push_back(std::move(batch_));
    held.unlock();
    clip_waiting_.notify_one();
    batch_.clear();
    batch_.reserve(batch_clips);
}

std::set<int> WritingThreads::finish()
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

void WritingThreads::end_threads()
{
    {
        const std::lock_guard<std::mutex> held(lock_);
        finishing_ = true;
    }
    clip_waiting_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
    threads_.clear();
}

void WritingThreads::work()
{
    for (;;) {
        std::unique_lock<std::mutex> held(lock_);
        clip_waiting_.wait(held, [this] { return finishing_ || !waiting_.empty(); });
        if (waiting_.empty()) {
            return;  // finishing, and nothing is left
        }
        const Batch batch = std::move(waiting_.front());
        waiting_.pop_front();
        held.unlock();
        room_made_.notify_one();
        for (const ClipToWrite& clip : batch) {
            try {
                write(clip);
            } catch (const std::bad_alloc&) {
                out_of_memory_ = true;  // the clip counts as not written; finish says why
            }
        }
    }
}

void WritingThreads::write(const ClipToWrite& clip)
{
    std::vector<const std::string*> not_written;
    for (const ClipFile& wanted : clip.files) {
        ByteSink file;
        const ClipError error = encode_format(wanted.format, clip.clip, scaling_, file);
        if (error != ClipError::none) {
            tell_not_encoded(folder_, wanted.leaf, error);
            not_written.push_back(&wanted.leaf);
        } else if (!folder_.store(wanted.leaf, file.bytes().data(), file.bytes().size())) {
            not_written.push_back(&wanted.leaf);
        }
    }
    if (!not_written.empty()) {
        const std::lock_guard<std::mutex> held(lock_);
        failed_clips_.insert(clip.number);
        for (const std::string* leaf : not_written) {
            failed_files_.insert(*leaf);
        }
    }
}
