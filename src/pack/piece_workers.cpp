#include "pack/piece_workers.h"

PieceWorkers::PieceWorkers(int threads, int level, bool markText)
    : threads_(threads < 1 || !kPackThreadsAvailable ? 1 : threads), level_(level), markText_(markText) {}

PieceWorkers::~PieceWorkers() {
#if QUZ_PACK_THREADS
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  started_.notify_all();
  for (std::thread& worker : workers_) worker.join();
#endif
}

size_t PieceWorkers::Waiting() {
#if QUZ_PACK_THREADS
  std::lock_guard<std::mutex> lock(mutex_);
#endif
  return jobs_.size();
}

void PieceWorkers::Submit(std::unique_ptr<PieceJob> job) {
  if (threads_ == 1) {
    // A coder's memory is taken once the first piece needs it.
    if (ownCoder_ == nullptr) {
      ownCoder_ = std::make_unique<PieceCoder>(level_, markText_, static_cast<PieceProgress*>(this));
    }
    ownCoder_->Code(*job);
    job->done = true;
    jobs_.push_back(std::move(job));
    return;
  }
#if QUZ_PACK_THREADS
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(job));
    if (workers_.empty()) {
      for (int i = 0; i < threads_; i++) workers_.emplace_back([this] { Work(); });
    }
  }
  started_.notify_one();
#endif
}

PieceWorkers::Progress PieceWorkers::Oldest(bool wait) {
#if QUZ_PACK_THREADS
  std::unique_lock<std::mutex> lock(mutex_);
  auto cameFurther = [this] {
    const PieceJob& oldest = *jobs_.front();
    return oldest.done || oldest.readyTokens.load(std::memory_order_acquire) > oldest.writtenTokens;
  };
  if (wait && !jobs_.empty()) finished_.wait(lock, cameFurther);
#else
  (void)wait;  // one thread: every piece given is coded already
#endif
  Progress progress;
  if (jobs_.empty()) return progress;
  PieceJob& oldest = *jobs_.front();
  progress.job = &oldest;
  if (threads_ == 1) {
    // Coded already (its last publication is its end): the next step, or the end again.
    if (oldest.publicationsTaken < oldest.publications.size()) oldest.publicationsTaken++;
    const PieceJob::Publication& step = oldest.publications[oldest.publicationsTaken - 1];
    progress.tokens = step.tokens;
    progress.candidates = step.candidates;
    progress.done = oldest.publicationsTaken == oldest.publications.size();
    return progress;
  }
  progress.done = oldest.done;
  // Tokens first: a candidate published after them starts at or past their end, where the writer stops.
  progress.tokens = oldest.readyTokens.load(std::memory_order_acquire);
  progress.candidates = oldest.readyCandidates.load(std::memory_order_acquire);
  return progress;
}

std::unique_ptr<PieceJob> PieceWorkers::TakeOldest() {
#if QUZ_PACK_THREADS
  std::lock_guard<std::mutex> lock(mutex_);
#endif
  std::unique_ptr<PieceJob> oldest = std::move(jobs_.front());
  jobs_.pop_front();
  if (nextToStart_ > 0) nextToStart_--;
  return oldest;
}

void PieceWorkers::Published(PieceJob& job) {
  if (threads_ == 1) {
    job.publications.push_back({job.tokens.size(), job.candidates.size()});
    return;
  }
#if QUZ_PACK_THREADS
  // Under the lock, so that a writer that has just found nothing new cannot miss the notice before it waits.
  { std::lock_guard<std::mutex> lock(mutex_); }
  finished_.notify_all();
#endif
}

#if QUZ_PACK_THREADS
void PieceWorkers::Work() {
  std::unique_ptr<PieceCoder> coder;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    started_.wait(lock, [this] { return stopping_ || nextToStart_ < jobs_.size(); });
    if (stopping_) return;
    PieceJob* job = jobs_[nextToStart_++].get();
    lock.unlock();
    if (coder == nullptr) coder = std::make_unique<PieceCoder>(level_, markText_, static_cast<PieceProgress*>(this));
    coder->Code(*job);
    lock.lock();
    job->done = true;
    finished_.notify_all();
  }
}
#endif
