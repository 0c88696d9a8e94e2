// Worker threads that code the pieces of a stream, each with a coder of its own, while the caller writes the
// results in order. With one thread a piece is coded at once by the caller; with more, pieces are started in
// the order given and taken back in that order, whichever finishes first.
#pragma once

#include <stddef.h>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pack/piece_coder.h"
#include "pack/piece_job.h"

class PieceWorkers {
 public:
  PieceWorkers(int threads, int level, bool markText);
  ~PieceWorkers();
  PieceWorkers(const PieceWorkers&) = delete;
  PieceWorkers& operator=(const PieceWorkers&) = delete;

  int Threads() const { return threads_; }
  // Pieces given and not taken back yet.
  size_t Waiting();
  void Submit(std::unique_ptr<PieceJob> job);
  // The oldest piece not taken back, once coded (with wait, waiting for it); null when there is none yet.
  std::unique_ptr<PieceJob> TakeOldest(bool wait);

 private:
  void Work();

  const int threads_;
  const int level_;
  const bool markText_;
  std::unique_ptr<PieceCoder> ownCoder_;  // with one thread
  std::mutex mutex_;
  std::condition_variable started_;  // a piece was given, or the workers are to stop
  std::condition_variable finished_;
  std::deque<std::unique_ptr<PieceJob>> jobs_;  // oldest first
  size_t nextToStart_ = 0;                       // index in jobs_
  bool stopping_ = false;
  std::vector<std::thread> workers_;  // started with the first piece
};
