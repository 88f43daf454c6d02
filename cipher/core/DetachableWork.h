// Work that cannot be interrupted, on a thread of its own that a stopped run need not
// wait for.
//
// A passphrase's scrypt runs for about a second at the default work factor and for a
// quarter of a minute at the highest one a file may ask for, and libsodium offers no way
// to stop it halfway. So it runs here: the run waits for it but keeps asking whether it
// should stop, and if so it goes on without it. The thread then finishes alone; the
// work must own (through a shared pointer) everything it uses, so that it is freed, and
// wiped, when the last of them is done with it.
#pragma once

#include <functional>
#include <memory>

namespace CryptMod {

class DetachableWork {
public:
    // Starts work on a new thread, with every signal blocked there so that interrupting
    // a run works as before. When no thread can be started, the work is done here,
    // before the constructor returns, and cannot be stopped.
    explicit DetachableWork(std::function<void()> work);
    // A thread still working is left to finish alone.
    ~DetachableWork();
    DetachableWork(const DetachableWork&) = delete;
    DetachableWork& operator=(const DetachableWork&) = delete;

    // Waits until the work is done (true), asking `stop` every 20 ms whether to give up
    // waiting (false). An empty `stop` waits to the end.
    bool Wait(const std::function<bool()>& stop);

    // For work whose library keeps static objects of its own (Botan's pool of locked
    // memory): a process that exits normally while some work is still running would
    // destroy them under it. Once this is called, such a process ends at once instead,
    // with its exit status (HelperThread.h EndAtExitWhile). Call it after the library has
    // made those objects: only the ones made before the first call are safe.
    static void KeepStaticsWhileRunning();

private:
    struct Shared;
    std::shared_ptr<Shared> shared_;
};

} // namespace CryptMod
