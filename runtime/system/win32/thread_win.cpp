/*
 * Runs a routine on a new Windows thread and keeps the thread's handle in native_ until join or
 * detach closes it. The routine travels as a heap copy: start frees it on failure, the new thread
 * otherwise. Failures are thrown as std::system_error, leaving native_ unchanged.
 */
#include <process.h>
#include <windows.h>

#include <cerrno>

#include "runtime/system/threads.h"

namespace runtime {

struct Thread::Native {
    HANDLE handle;
};

namespace {

unsigned __stdcall runRoutine(void* routine) {
    // Owned from the first line, so the copy is freed once the routine returns.
    const std::unique_ptr<std::function<void()>> f(static_cast<std::function<void()>*>(routine));
    (*f)();
    return 0;
}

std::system_error startFailure(int error) {
    return std::system_error(error, std::generic_category(), "thread start");
}

}  // namespace

// The size is what the stack may grow to (a reservation); the system commits it as it is used.
void Thread::start(std::size_t stackBytes, std::function<void()> routine) {
    std::unique_ptr<Native> native(new (std::nothrow) Native{});
    std::unique_ptr<std::function<void()>> f(new (std::nothrow)
                                                 std::function<void()>(std::move(routine)));
    if (!native || !f) throw startFailure(ENOMEM);
    if (threadStartsRefused()) throw startFailure(EAGAIN);
    const std::uintptr_t h = _beginthreadex(nullptr, static_cast<unsigned>(stackBytes), runRoutine,
                                            f.get(), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    // A zero errno would be thrown as a code meaning success, hence the fallback.
    if (h == 0) throw startFailure(errno ? errno : EAGAIN);
    static_cast<void>(f.release());  // the thread owns it now
    native->handle = reinterpret_cast<HANDLE>(h);
    native_ = native.release();
}

void Thread::join() {
    if (!native_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    WaitForSingleObject(native_->handle, INFINITE);
    CloseHandle(native_->handle);
    delete std::exchange(native_, nullptr);
}

void Thread::detach() {
    if (!native_) throw std::system_error(std::make_error_code(std::errc::invalid_argument));
    // Closing the handle doesn't stop the thread; it runs on, but can no longer be joined here.
    CloseHandle(native_->handle);
    delete std::exchange(native_, nullptr);
}

}  // namespace runtime
