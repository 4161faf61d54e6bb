/*
 * Runs a batch of song jobs on a pool of threads and, when given a stream, keeps one progress line
 * redrawn in place while they run. Workers take positions from a shared atomic counter over an
 * order sorted heaviest first. Each report goes into the slot of its song's original index, so the
 * result keeps input order. The Board holds what the line shows. Workers redraw the line at each
 * start and end under its mutex, and a clock thread redraws it on a timer until finished is set.
 */
#include "kyrbuild/song_runner.hpp"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <ostream>
#include <set>
#include <thread>

#include "kyr/display_text.hpp"
#include "kyr/number_text.hpp"
#include "kyrbuild/text_width.hpp"

namespace kyrbuild {

namespace {

using Clock = std::chrono::steady_clock;

// The state the workers and the progress line share, behind one mutex.
struct Board {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t done = 0;
    // Indexes of the songs being run, kept sorted, so the line lists them in input order.
    std::set<std::size_t> inWork;
    // Set only after every worker has been joined; it tells the clock thread to stop.
    bool finished = false;
    std::size_t lastWidth = 0;  // of the line drawn last, to blank what a shorter one leaves
};

std::string elapsedText(Clock::duration elapsed) {
    return kyr::minutesSeconds(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
}

}  // namespace

std::string progressText(std::size_t done, std::size_t count, Clock::duration elapsed,
                         const std::vector<std::string>& inWork, std::size_t width) {
    // Counts first, for example "[3/10] 0:42".
    const std::string counts = "[" + std::to_string(done) + "/" + std::to_string(count) + "] " + elapsedText(elapsed);
    // One column spare: a line that fills the last column wraps on some terminals.
    const std::size_t room = width > 1 ? width - 1 : 0;
    // With nothing in work, or no room for two spaces after the counts, the line is just the
    // counts, clipped.
    if (inWork.empty() || counts.size() + 2 >= room) return fitToWidth(counts, room);
    // Each song in work gets an equal share of the room left, the first any rest.
    const std::size_t left = room - counts.size();
    std::string line = counts;
    // For example: room 79, counts 11 columns, two songs: left 68, share 34, and each name gets 32
    // columns after its two spaces, 79 in all.
    const std::size_t share = left / inWork.size();
    for (std::size_t i = 0; i < inWork.size(); ++i) {
        const std::size_t used = displayWidth(line);
        // Stops once fewer than 3 columns would be left for a name; the songs after that are not
        // shown.
        if (used + 2 + 3 > room) break;
        // Each name gets at least 3 columns, however small the share.
        const std::size_t cell = std::min(room - used - 2, std::max<std::size_t>(share, 5) - 2);
        line += "  " + fitToWidth(inWork[i], cell);
    }
    return fitToWidth(line, room);
}

namespace {

SongReport runGuarded(const SongJob& job, std::size_t index, const std::vector<std::string>& names) {
    try {
        return job(index);
    } catch (const std::bad_alloc&) {
        SongReport report;
        report.input = index < names.size() ? names[index] : "";
        report.error = "not enough memory";
        return report;
    } catch (const std::exception& e) {
        SongReport report;
        report.input = index < names.size() ? names[index] : "";
        report.error = std::string("internal error: ") + e.what();
        return report;
    }
}

}  // namespace

std::vector<SongReport> runSongs(std::size_t count, unsigned threads, const SongJob& job,
                                 const std::vector<std::string>& names, ProgressLine progress,
                                 const std::vector<std::uint64_t>& weights) {
    std::vector<SongReport> reports(count);
    // No songs means no threads and no progress line.
    if (count == 0) return reports;
    std::vector<std::size_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = i;
    // Weights apply only with one per song. The stable sort keeps input order among equal weights.
    if (weights.size() == count) {
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
    }
    // Zero threads still gives one worker, and no more workers than songs are started.
    const auto workers = static_cast<unsigned>(std::clamp<std::size_t>(threads, 1, count));
    Board board;
    std::atomic<std::size_t> next{0};
    const auto start = Clock::now();

    // Redraws the line in place; called with the mutex held, at every start
    // and end of a song and by the clock below.
    auto draw = [&] {
        if (!progress.out) return;
        std::vector<std::string> inWork;
        for (const auto index : board.inWork) inWork.push_back(index < names.size() ? kyr::displayText(names[index]) : "?");
        const std::string line = progressText(board.done, count, Clock::now() - start, inWork, progress.width);
        const std::size_t width = displayWidth(line);
        *progress.out << "\r" << line;
        if (width < board.lastWidth) *progress.out << std::string(board.lastWidth - width, ' ');
        progress.out->flush();
        board.lastWidth = width;
    };

    auto work = [&] {
        for (;;) {
            // fetch_add hands each position to one worker only.
            const std::size_t position = next.fetch_add(1);
            if (position >= count) return;
            const std::size_t index = order[position];
            {
                const std::lock_guard lock(board.mutex);
                board.inWork.insert(index);
                draw();
            }
            // The job runs outside the lock; each worker writes only the slot of its own index.
            reports[index] = runGuarded(job, index, names);
            {
                const std::lock_guard lock(board.mutex);
                board.inWork.erase(index);
                ++board.done;
                draw();
            }
        }
    };

    // Keeps the elapsed time moving while songs take long.
    std::thread clock;
    if (progress.out) {
        clock = std::thread([&] {
            std::unique_lock lock(board.mutex);
            while (!board.finished) {
                // Nothing notifies `changed` until the end, so each wait times out after
                // progress.refresh and redraws, keeping the clock moving.
                if (board.changed.wait_for(lock, progress.refresh) == std::cv_status::timeout) draw();
            }
        });
    }

    std::vector<std::thread> pool;
    pool.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) pool.emplace_back(work);
    for (auto& worker : pool) worker.join();
    {
        const std::lock_guard lock(board.mutex);
        // Set under the mutex so that the clock thread cannot miss it between its check and its
        // wait.
        board.finished = true;
    }
    board.changed.notify_all();
    if (clock.joinable()) clock.join();
    if (progress.out) {
        // Leave the terminal clean for the table.
        *progress.out << "\r" << std::string(board.lastWidth, ' ') << "\r";
        progress.out->flush();
    }
    return reports;
}

}  // namespace kyrbuild
