// Threads that encode the clips already read into their files and store them, while the next clips
// are read: encoding a clip (deflating its PNG file above all) and making its files are nearly all
// of an export's time, and both go on on several processors at once.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "byte_sink.h"
#include "clip.h"
#include "clip_error.h"
#include "output_formats.h"
#include "output_folder.h"

// A file to make of a clip: its name in the folder and its format.
struct ClipFile {
    std::string leaf;
    ExportFormat format;
};

// A clip to write, a copy of its own: its number in the library, and its files.
struct ClipToWrite {
    int number = 0;
    Clip clip;
    std::vector<ClipFile> files;
};

// How many threads to start for a library expected to hold so many clips.
unsigned writing_thread_count(long expected_clips);

class WritingThreads {
public:
    // scaling: of the PNG and SVG files. threads: how many to start; with none (or none that would start)
    // every clip is written at once, in the thread that hands it over.
    WritingThreads(OutputFolder& folder, FormatScaling scaling, unsigned threads);
    // Without finish (an exception on its way), the clips not yet sent to the threads are dropped.
    ~WritingThreads();
    WritingThreads(const WritingThreads&) = delete;
    WritingThreads& operator=(const WritingThreads&) = delete;

    // Takes the clip, to be written. The clips go to the threads a few at a time; waits while many
    // are waiting already. Only one thread hands clips over.
    void hand_over(ClipToWrite clip);

    // Waits until every clip handed over is written, and ends the threads. The numbers of the clips
    // of which a file could not be encoded or stored (the user has been told why). Throws
    // std::bad_alloc when memory ran out in a thread.
    std::set<int> finish();

    // After finish: the leaves of the files that were not written.
    const std::set<std::string>& failed_files() const { return failed_files_; }

private:
    using Batch = std::vector<ClipToWrite>;

    void send_batch();
    void end_threads();
    void work();
    void write(const ClipToWrite& clip);

    OutputFolder& folder_;
    const FormatScaling scaling_;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable clip_waiting_;
    std::condition_variable room_made_;
    Batch batch_;  // the clips handed over and not sent yet
    std::deque<Batch> waiting_;
    bool finishing_ = false;
    std::set<int> failed_clips_;
    std::set<std::string> failed_files_;
    std::atomic<bool> out_of_memory_{false};
};
