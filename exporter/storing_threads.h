// Threads that store the files of the clips already encoded while the next clips are read and
// encoded: making files is most of an export's time, and a file system makes several at once.
// They pay for themselves from the first hundred files: tools/bench/startup_and_export measured a
// 100-clip library to PNG in 6.2 ms with them against 8.0 ms without, and 10,000 clips in all five
// formats in 0.85 s against 2.1 s, so they are started whatever the number of files.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "output_folder.h"

class StoringThreads {
public:
    // threads: how many to start; with none (or none that would start) every file is stored at
    // once, in the thread that hands it over.
    StoringThreads(OutputFolder& folder, unsigned threads);
    // Without finish (an exception on its way), the files not yet sent to the threads are dropped.
    ~StoringThreads();
    StoringThreads(const StoringThreads&) = delete;
    StoringThreads& operator=(const StoringThreads&) = delete;

    // Takes a copy of the bytes, to be stored as leaf in the folder; clip is the number of the clip
    // the file belongs to. The files go to the threads a few at a time; waits while many are
    // waiting already. Only one thread hands files over.
    void hand_over(int clip, const std::string& leaf, const std::uint8_t* data, std::size_t size);

    // Waits until every file handed over is stored, and ends the threads. The clips of which a file
    // could not be stored (the user has been told why). Throws std::bad_alloc when memory ran out
    // in a thread while it stored a file.
    std::set<int> finish();

private:
    struct File {
        int clip;
        std::string leaf;
        std::vector<std::uint8_t> bytes;
    };

    using Batch = std::vector<File>;

    void send_batch();
    void end_threads();
    void work();
    void store(const File& file);

    OutputFolder& folder_;
    std::vector<std::thread> threads_;
    std::mutex lock_;
    std::condition_variable file_waiting_;
    std::condition_variable room_made_;
    Batch batch_;  // the files handed over and not sent yet
    std::deque<Batch> waiting_;
    bool finishing_ = false;
    std::set<int> failed_clips_;
    std::atomic<bool> out_of_memory_{false};
};
