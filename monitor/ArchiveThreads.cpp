/*
 * Runs archive reading on up to one thread per core, capped by the channel count, with the calling
 * thread doing its share.
 */
#include "monitor/ArchiveThreads.h"

#include "link/ChannelCount.h"

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

int archiveReadThreads()
{
    // hardware_concurrency() may return 0 when the count is unknown, so the result is at least 1.
    return std::max(1, std::min(int(std::thread::hardware_concurrency()), kChannelCount));
}

void runOnThreads(int threads, const std::function<void()>& work)
{
    std::vector<std::thread> helpers;
    for (int i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // no more threads to be had: the files left are read here
        }
    }
    // The calling thread works too, so only threads - 1 helpers are started; with 1 or fewer,
    // `work` runs here alone.
    work();
    for (std::thread& helper : helpers)
        helper.join();
}
