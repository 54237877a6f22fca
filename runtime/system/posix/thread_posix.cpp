/*
 * Runs a std::function on a pthread with a chosen stack size: start() passes the heap-held
 * callable to the new thread, and join() or detach() later gives up the handle.
 */
#include <pthread.h>

#include <cerrno>

#include "runtime/system/threads.h"

namespace runtime {

struct Thread::Native {
    pthread_t id;
};

namespace {

void* runRoutine(void* routine) {
    const std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(routine));
    (*f)();
    return nullptr;
}

std::system_error startFailure(int error) {
    return std::system_error(error, std::generic_category(), "thread start");
}

}  // namespace

void Thread::start(std::size_t stackBytes, std::function<void()> routine) {
    // A failed allocation gives null and leaves as std::system_error, which startThread and
    // OrderedWork catch to carry on without the thread.
    std::unique_ptr<Native> native(new (std::nothrow) Native{});
    std::unique_ptr<std::function<void()>> f(new (std::nothrow)
                                                 std::function<void()>(std::move(routine)));
    if (!native || !f) throw startFailure(ENOMEM);
    if (threadStartsRefused()) throw startFailure(EAGAIN);
    pthread_attr_t attr;
    if (int e = pthread_attr_init(&attr); e != 0) throw startFailure(e);
    int e = pthread_attr_setstacksize(&attr, stackBytes);
    if (e == 0) e = pthread_create(&native->id, &attr, runRoutine, f.get());
    pthread_attr_destroy(&attr);
    if (e != 0) throw startFailure(e);
    // Not before success, so a failed start still frees the routine; the thread may already have
    // deleted it, so don't touch it here.
    static_cast<void>(f.release());  // the thread owns it now
    native_ = native.release();
}

void Thread::join() {
    if (!native_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    pthread_join(native_->id, nullptr);
    delete std::exchange(native_, nullptr);
}

void Thread::detach() {
    if (!native_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    pthread_detach(native_->id);
    // The running thread uses its routine, not Native, so the handle can go at once.
    delete std::exchange(native_, nullptr);
}

}  // namespace runtime
