// Worker threads that code the pieces of a stream, each with a coder of its own, while the caller writes the
// results in order. With one thread a piece is coded at once by the caller; with more, pieces are started in
// the order given and taken back in that order, whichever finishes first, and the caller follows the oldest
// piece's coding as its blocks are published.
#pragma once

#include <stddef.h>

#include <deque>
#include <memory>
#include <vector>

// The i686 Windows compiler's thread model has no standard threads (it keeps a threading library out of the
// module): there every piece is coded by the caller, which gives the same archive.
#if defined(_GLIBCXX_HAS_GTHREADS) || !defined(__GLIBCXX__)
#define QUZ_PACK_THREADS 1
#include <condition_variable>
#include <mutex>
#include <thread>
#else
#define QUZ_PACK_THREADS 0
#endif
constexpr bool kPackThreadsAvailable = QUZ_PACK_THREADS != 0;

#include "pack/piece_coder.h"
#include "pack/piece_job.h"

class PieceWorkers : private PieceProgress {
 public:
  PieceWorkers(int threads, int level, bool markText);
  ~PieceWorkers();
  PieceWorkers(const PieceWorkers&) = delete;
  PieceWorkers& operator=(const PieceWorkers&) = delete;

  int Threads() const { return threads_; }
  // Pieces given and not taken back yet.
  size_t Waiting();
  void Submit(std::unique_ptr<PieceJob> job);
  // The oldest piece not taken back and how far its coding has come: tokens and candidates published, done or
  // not. With wait, waits until it has come past what the caller has written of it (job->writtenTokens) or is
  // done. job null: no piece is waiting.
  struct Progress {
    PieceJob* job = nullptr;
    size_t tokens = 0;
    size_t candidates = 0;
    bool done = false;
  };
  Progress Oldest(bool wait);
  // Hands back the oldest piece, which Oldest found done.
  std::unique_ptr<PieceJob> TakeOldest();

 private:
  void Work();
  void Published(PieceJob& job) override;

  const int threads_;
  const int level_;
  const bool markText_;
  std::unique_ptr<PieceCoder> ownCoder_;  // with one thread
  std::deque<std::unique_ptr<PieceJob>> jobs_;  // oldest first
  size_t nextToStart_ = 0;                       // index in jobs_
  bool stopping_ = false;
#if QUZ_PACK_THREADS
  std::mutex mutex_;
  std::condition_variable started_;  // a piece was given, or the workers are to stop
  std::condition_variable finished_;  // a piece was published further or finished
  std::vector<std::thread> workers_;  // started with the first piece
#endif
};
