#include "kyr/signal_cleanup.hpp"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>

namespace kyr {

namespace {

constexpr int SLOT_COUNT = 32;
constexpr std::size_t PATH_CAPACITY = 4096;

// A slot is written only while FILLING; the handler reads only FILE and FOLDER slots.
enum SlotState : int { FREE, FILLING, FILE_SLOT, FOLDER_SLOT };

struct Slot {
    std::atomic<int> state{FREE};
    char path[PATH_CAPACITY] = {};
};
static_assert(std::atomic<int>::is_always_lock_free, "the handler reads the slot states");

// The registry: global because the signal handler can reach nothing else.
Slot slots[SLOT_COUNT];

constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};

void removeAll(int kind) {
    for (Slot& slot : slots) {
        if (slot.state.load() != kind) continue;
        if (kind == FILE_SLOT) {
            ::unlink(slot.path);
        } else {
            ::rmdir(slot.path);
        }
    }
}

extern "C" void onCleanupSignal(int signal) {
    const int savedErrno = errno;
    removeAll(FILE_SLOT);
    removeAll(FOLDER_SLOT);  // folders last: they must be empty by now
    // The default action, so that the program ends as the signal meant.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    ::raise(signal);  // blocked until the handler returns, then delivered
    errno = savedErrno;
}

}  // namespace

void installSignalCleanup() {
    struct sigaction action {};
    action.sa_handler = onCleanupSignal;
    sigemptyset(&action.sa_mask);
    for (const int signal : CLEANUP_SIGNALS) sigaddset(&action.sa_mask, signal);
    for (const int signal : CLEANUP_SIGNALS) {
        struct sigaction old {};
        if (::sigaction(signal, nullptr, &old) == 0 && old.sa_handler == SIG_IGN) continue;
        ::sigaction(signal, &action, nullptr);
    }
}

int registerCleanup(const std::filesystem::path& path, CleanupKind kind) {
    std::error_code ec;
    const std::string absolute = std::filesystem::absolute(path, ec).string();
    if (ec || absolute.size() >= PATH_CAPACITY) return -1;
    for (int i = 0; i < SLOT_COUNT; ++i) {
        int expected = FREE;
        if (!slots[i].state.compare_exchange_strong(expected, FILLING)) continue;
        std::memcpy(slots[i].path, absolute.c_str(), absolute.size() + 1);
        slots[i].state.store(kind == CleanupKind::file ? FILE_SLOT : FOLDER_SLOT);
        return i;
    }
    return -1;
}

void unregisterCleanup(int slot) {
    if (slot >= 0 && slot < SLOT_COUNT) slots[slot].state.store(FREE);
}

CleanupSignalsHeld::CleanupSignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : CLEANUP_SIGNALS) sigaddset(&held, signal);
    ::pthread_sigmask(SIG_BLOCK, &held, &previous_);
}

// A signal that came meanwhile is delivered here, to a handler that now knows
// every path.
CleanupSignalsHeld::~CleanupSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

}  // namespace kyr
