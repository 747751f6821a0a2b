#pragma once

#include <functional>

// Threads that read archive files: one per core, no more than there are channels.
int archiveReadThreads();

// Runs `work` on `threads` threads, this one among them, and returns when all have returned.
// Where the system gives fewer threads, fewer run, so `work` takes its files from a shared counter.
void runOnThreads(int threads, const std::function<void()>& work);
