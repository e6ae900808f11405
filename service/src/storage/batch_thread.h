#pragma once
// A thread that handles what other threads queue, in batches: everything queued while it handles
// one batch becomes the next. The engines' writers commit each batch in one transaction.

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace notes {

template <class Item>
class BatchThread {
 public:
  using Handle = std::function<void(std::vector<Item>&)>;

  // Starts at once, running `start` first if given: whatever `handle` uses must exist before,
  // and outlive, this object.
  explicit BatchThread(Handle handle, std::function<void()> start = {})
      : handle_(std::move(handle)), start_(std::move(start)), thread_([this] { run(); }) {}

  // Handles what is still queued, then stops.
  ~BatchThread() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    queued_.notify_one();
    thread_.join();
  }

  BatchThread(const BatchThread&) = delete;
  BatchThread& operator=(const BatchThread&) = delete;

  void push(Item item) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(item));
    }
    queued_.notify_one();
  }

 private:
  void run() {
    if (start_) start_();
    std::vector<Item> batch;
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        queued_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;
        batch.swap(queue_);
      }
      handle_(batch);
      batch.clear();
    }
  }

  Handle handle_;
  std::function<void()> start_;
  std::mutex mutex_;
  std::condition_variable queued_;
  std::vector<Item> queue_;
  bool stopping_ = false;
  std::thread thread_;  // last: starts once everything it uses exists
};

}  // namespace notes
