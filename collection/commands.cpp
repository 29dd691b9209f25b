/*
 * Runs the index and search requests of the command line and turns their outcome into messages and
 * an exit status. run_collection_command fills in the paths and the terminal setting, and for an
 * index run starts a thread that turns signals into a stop flag. run_collection_request passes the
 * request to run_request, which picks search or index and catches database errors, and then checks
 * that the output was written. Results go to out, while errors, warnings and the progress line go
 * to err, so piped results stay separate.
 */
#include "collection/commands.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <thread>

#include "collection/database.h"
#include "collection/indexer.h"
#include "collection/piece_facts.h"
#include "collection/query.h"
#include "platform/printable.h"
#include "services/favourites_file.h"

namespace collection {

namespace {

std::string seconds_text(double s) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.2f s", s);
  return buffer;
}

// Goes back to the line's start and clears it before writing, so each call replaces the one
// before. A path over 50 bytes keeps its last 47 behind "...": one of 60 bytes loses its first 13.
std::string progress_text(const IndexProgress& p) {
  const double rate = p.seconds > 0 ? p.pieces / p.seconds : 0;
  std::string current = pc::printable(p.current);
  if (current.size() > 50)
    current = "..." + current.substr(current.size() - 47);
  char buffer[96];
  std::snprintf(buffer, sizeof buffer,
                "%lld pieces, %.0f/s, %lld of %lld files ",
                static_cast<long long>(p.pieces), rate,
                static_cast<long long>(p.files_done),
                static_cast<long long>(p.files_to_read));
  return "\r\x1b[K" + std::string(buffer) + current;
}

int report(Database& db, std::ostream& out) {
  const std::vector<Problem> problems = db.problems();
  for (const Problem& p : problems)
    out << pc::printable(p.path) << ": " << pc::printable(p.reason) << '\n';
  if (problems.empty()) out << "nothing in the index is damaged\n";
  return 0;
}

int index(const CollectionRequest& request, std::ostream& out,
          std::ostream& err) {
  // The folders are all checked before the database is opened, so one bad name ends the request
  // with the index untouched.
  std::vector<std::string> roots;
  for (const std::string& dir : request.dirs) {
    struct stat st;
    if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
        ::access(dir.c_str(), R_OK | X_OK) != 0) {
      err << "packview: " << pc::printable(dir)
          << " is not a readable folder\n";
      return kCollectionBadRequest;
    }
    roots.push_back(root_path(dir));
  }
  OpenStatus status;
  std::string error;
  std::unique_ptr<Database> db =
      Database::open(request.database,
                     request.reindex ? Database::Mode::kRebuild
                     : roots.empty() ? Database::Mode::kRead  // a report only
                                     : Database::Mode::kWrite,
                     &status, &error);
  if (!db) {
    err << "packview: " << error << '\n';
    return status == OpenStatus::kDamaged ? kCollectionDamaged
                                          : kCollectionFailed;
  }
  IndexSummary summary;
  if (!roots.empty()) {
    IndexOptions options;
    options.stop = request.stop;
    options.threads = request.threads;
    // Stays false when no progress was drawn, so the clearing sequence is not written where there
    // is no line to clear.
    bool drew = false;
    if (request.progress_line) {
      options.progress = [&](const IndexProgress& p) {
        err << progress_text(p) << std::flush;
        drew = true;
      };
    }
    summary = update_index(*db, roots, options);
    if (drew) err << "\r\x1b[K" << std::flush;
    for (const std::string& w : summary.warnings)
      err << "packview: cannot read " << pc::printable(w) << '\n';
    const double rate =
        summary.seconds > 0 ? summary.pieces_read / summary.seconds : 0;
    out << (summary.interrupted ? "interrupted: " : "") << summary.pieces_read
        << " pieces from " << summary.files_read.size() << " files read, "
        << summary.files_unchanged << " unchanged, " << summary.files_removed
        << " removed, " << summary.damaged << " damaged; "
        << seconds_text(summary.seconds) << ", " << static_cast<long long>(rate)
        << " pieces/s\n";
    out << "the index " << pc::printable(db->path()) << " holds "
        << db->count("pieces") << " pieces in " << db->count("packs")
        << " packs\n";
    if (summary.damaged > 0 && !request.report)
      out << "packview --index --report lists what is damaged\n";
    if (summary.interrupted)
      out << "the next packview --index continues where this one stopped\n";
  }
  if (request.report) report(*db, out);
  return summary.interrupted ? kCollectionInterrupted : 0;
}

int search(const CollectionRequest& request, std::ostream& out,
           std::ostream& err) {
  OpenStatus status;
  std::string error;
  std::unique_ptr<Database> db =
      Database::open(request.database, Database::Mode::kRead, &status, &error);
  if (!db) {
    err << "packview: " << error << '\n';
    return status == OpenStatus::kDamaged ? kCollectionDamaged
                                          : kCollectionFailed;
  }
  std::vector<SearchHit> hits;
  const pc::FavouritesRead marked = pc::read_favourites(request.favourites);
  if (!collection::search(*db, request.query, &hits, &error, marked.paths)) {
    err << "packview: bad search: " << error << '\n';
    return kCollectionBadRequest;
  }
  // One line for each hit: path, author, group, title and year, separated by tabs. An unknown year
  // leaves its field empty but keeps its tab, so the columns stay in place.
  std::string lines;
  for (const SearchHit& h : hits) {
    lines += pc::printable(h.path);
    for (const std::string* field : {&h.author, &h.group, &h.title}) {
      lines += '\t';
      lines += pc::printable(*field);
    }
    lines += '\t';
    if (h.year) lines += std::to_string(*h.year);
    lines += '\n';
  }
  out << lines;
  // Finding nothing prints no message, but gives the same status as a database that cannot be
  // opened.
  return hits.empty() ? kCollectionFailed : 0;
}

}  // namespace

namespace {

int run_request(const CollectionRequest& request, std::ostream& out,
                std::ostream& err) {
  if (request.database.empty()) {
    err << "packview: no folder for the index: set XDG_CACHE_HOME or HOME\n";
    return kCollectionFailed;
  }
  try {
    if (request.search) return search(request, out, err);
    return index(request, out, err);
  } catch (const DatabaseError& e) {
    // Busy is tested first: a locked index has to be waited for, so the advice to rebuild must not
    // appear.
    if (e.busy) {
      err << "packview: the index " << pc::printable(request.database)
          << " is locked by another program (" << e.what() << ")\n";
      return kCollectionFailed;
    }
    err << "packview: " << e.what();
    if (e.damaged)
      err << "; the index " << pc::printable(request.database)
          << " is damaged: rebuild it with packview --reindex DIR...";
    err << '\n';
    return e.damaged ? kCollectionDamaged : kCollectionFailed;
  }
}

}  // namespace

int run_collection_request(const CollectionRequest& request, std::ostream& out,
                           std::ostream& err) {
  const int status = run_request(request, out, err);
  // Results lost on a full disk or a closed pipe are a failure too.
  if (!out.flush()) {
    err << "packview: cannot write standard output\n";
    // A failure status from the run itself is kept; only a success is turned into a failure here.
    return status == 0 ? kCollectionFailed : status;
  }
  return status;
}

int run_collection_command(CollectionRequest request) {
  request.database =
      default_index_path(std::getenv("XDG_CACHE_HOME"), std::getenv("HOME"));
  request.favourites =
      pc::favourites_path(std::getenv("XDG_DATA_HOME"), std::getenv("HOME"));
  request.progress_line = ::isatty(STDERR_FILENO) == 1;
  // A search starts no watcher and leaves the signal mask alone, so Ctrl-C acts on it as it did
  // before.
  if (request.search)
    return run_collection_request(request, std::cout, std::cerr);

  // Ctrl-C and SIGTERM are taken by a thread of their own, which asks the
  // run to stop; the run then ends at a transaction boundary. The signals
  // are blocked before any reading thread starts, so every thread inherits
  // the mask and only this one sees them.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  // SIGUSR1 is the wake-up that ends the watcher. It must be blocked like the others, as its
  // default action would end the whole process.
  sigaddset(&signals, SIGUSR1);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  // Set by the watcher and read by the run through request.stop, so it must outlive both; the join
  // below sees to that for the thread.
  std::atomic<bool> stop{false};
  std::thread watcher([&] {
    int signal = 0;
    // The loop goes on after Ctrl-C, so a second one just sets the flag again and does not cut the
    // run short.
    while (sigwait(&signals, &signal) == 0) {
      if (signal == SIGUSR1) return;  // the run is over
      stop.store(true);
    }
  });
  request.stop = &stop;
  const int status = run_collection_request(request, std::cout, std::cerr);
  // Being blocked, the signal stays pending if the watcher is not waiting yet, and its next
  // sigwait takes it. Without it the join would wait for ever.
  pthread_kill(watcher.native_handle(), SIGUSR1);
  watcher.join();
  // The caller's mask comes back only once the watcher is gone and the run has returned.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return status;
}

}  // namespace collection
