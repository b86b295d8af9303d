// Interposes the calls the audio thread must never make and counts them while
// the calling thread is inside a driver's engine call. The real functions are
// reached through dlsym(RTLD_NEXT); allocation goes through the sanitizer's
// hooks where a sanitizer owns the heap, and through glibc's own entry points
// otherwise.

// The definitions below must match the plain declarations, not the checking wrappers.
#undef _FORTIFY_SOURCE

#include "support/audio_thread_detector.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <sstream>
#include <time.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
// The test for the macro stands in an #if of its own, because a compiler without __has_feature
// could not parse the line that calls it.
#define MV_SANITIZED_HEAP 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define MV_SANITIZED_HEAP 1
#endif

#ifdef MV_SANITIZED_HEAP
#include <sanitizer/allocator_interface.h>
#endif

// Weak, so the program links without a sanitizer runtime; the address is then null and has to be
// tested before a call.
extern "C" void __sanitizer_symbolize_pc(void* pc, const char* format, char* out, size_t size)
    __attribute__((weak));

namespace
{
// The values index both counts and kindNames, so a new kind needs a name at the same place in that
// list, and kindCount has to stay last as the array size.
enum Kind
{
    allocationKind,
    freeKind,
    lockKind,
    openKind,
    printKind,
    sleepKind,
    kindCount
};

const char* const kindNames[kindCount] = {"allocation", "free", "pthread_mutex_lock", "open", "console output",
                                          "sleep"};

std::atomic<long> counts[kindCount];
// The thread that turns this true owns the record of the first call: firstKind, firstFrames and
// firstFrameCount are plain variables and are written by that thread alone. firstReady is set once
// they are complete, and readers must wait for it.
std::atomic<bool> firstTaken{false};
std::atomic<bool> firstReady{false};
Kind firstKind = allocationKind;
constexpr int maxFrames = 48;
void* firstFrames[maxFrames];
int firstFrameCount = 0;

// Set while this file itself runs, so that taking a stack is not counted.
thread_local bool busy = false;

// Every replaced function and heap hook ends up here. Calls from a thread outside an engine call
// are dropped. The others are counted, and the first since the last reset also leaves its stack.
void note(Kind kind) noexcept
{
    if (!audio_callback::inside() || busy)
        return;
    // Taking the stack may itself allocate or lock, which would come back into this function; the
    // flag ends that at the check above. It is per thread, so other threads go on counting.
    busy = true;
    counts[kind].fetch_add(1, std::memory_order_relaxed);
    bool expected = false;
    // Of several threads arriving together one succeeds, and the rest only count.
    if (firstTaken.compare_exchange_strong(expected, true, std::memory_order_acq_rel))
    {
        firstKind = kind;
        firstFrameCount = backtrace(firstFrames, maxFrames);
        // The release pairs with the acquire in firstCall, so a reader that sees true also sees
        // the kind and the frames.
        firstReady.store(true, std::memory_order_release);
    }
    busy = false;
}

/// The next definition of a function after this program's own.
template <class Function>
Function real(std::atomic<void*>& slot, const char* name) noexcept
{
    // Two threads may both find the slot empty on the first call; they look up the same name and
    // store the same address.
    void* found = slot.load(std::memory_order_acquire);
    if (!found)
    {
        // RTLD_NEXT skips the definitions in this program. A plain lookup would find the
        // replacement again and recurse without end.
        found = dlsym(RTLD_NEXT, name);
        slot.store(found, std::memory_order_release);
    }
    return reinterpret_cast<Function>(found);
}

// Gives each replaced function its own slot and a local callable named after it, such as openReal.
// The slot starts as a constant null, so it needs no run-time initialization and works for calls
// made before main.
#define MV_REAL(type, name)                                                                                      \
    static std::atomic<void*> name##Slot{nullptr};                                                              \
    auto name##Real = real<type>(name##Slot, #name)

bool isConsole(FILE* stream) noexcept
{
    // Compares the stream pointers, so a stream opened separately on the same terminal does not
    // count as console output.
    return stream == stdout || stream == stderr;
}

bool isConsole(int fd) noexcept
{
    return fd == 1 || fd == 2;
}

#ifdef MV_SANITIZED_HEAP
void onAllocate(const volatile void*, size_t) noexcept
{
    note(allocationKind);
}

void onFree(const volatile void* memory) noexcept
{
    // Freeing null releases nothing, so it is not counted, as in the free defined below.
    if (memory)
        note(freeKind);
}
#endif

// Loads the unwinder (its first use opens a library) and installs the heap hooks before any test runs.
[[maybe_unused]] const bool prepared = [] {
    void* frames[4];
    backtrace(frames, 4);
#ifdef MV_SANITIZED_HEAP
    // With a sanitizer the heap functions below are left out of the build, and these hooks are the
    // only source of allocation and free counts.
    __sanitizer_install_malloc_and_free_hooks(onAllocate, onFree);
#endif
    return true;
}();
} // namespace

namespace audio_thread_detector
{
// Clears the counters one at a time, so it belongs between engine calls and not during one.
// firstReady goes before firstTaken: in the opposite order a new first call could publish its
// stack in between and have it wiped, with firstTaken left true and no further stack recorded.
void reset()
{
    for (auto& count : counts)
        count.store(0);
    firstReady.store(false);
    firstTaken.store(false);
}

// Reads each counter separately, so the numbers agree with each other only when no engine call is
// running.
Findings findings()
{
    Findings found;
    found.allocations = counts[allocationKind].load();
    found.frees = counts[freeKind].load();
    found.locks = counts[lockKind].load();
    found.opens = counts[openKind].load();
    found.prints = counts[printKind].load();
    found.sleeps = counts[sleepKind].load();
    return found;
}

// Gives an empty string when nothing was noted or the stack is still being written. Otherwise it
// gives the kind and one line per frame, with function and source line if the sanitizer's
// symbolizer is linked, else as backtrace_symbols names them.
std::string firstCall()
{
    if (!firstReady.load(std::memory_order_acquire))
        return {};
    std::ostringstream text;
    text << "first call: " << kindNames[firstKind] << "\n";
    if (__sanitizer_symbolize_pc)
    {
        for (int i = 0; i < firstFrameCount; ++i)
        {
            char line[1024];
            // The return address is one past the call.
            __sanitizer_symbolize_pc(static_cast<char*>(firstFrames[i]) - 1, "%F %L", line, sizeof line);
            text << "  #" << i << " " << line << "\n";
        }
        return text.str();
    }
    // Returns one allocated block that holds both the pointers and the texts, so a single free
    // releases it all. It may be null, and each frame is then shown as "?".
    char** symbols = backtrace_symbols(firstFrames, firstFrameCount);
    for (int i = 0; i < firstFrameCount; ++i)
        text << "  #" << i << " " << (symbols ? symbols[i] : "?") << "\n";
    std::free(symbols);
    return text.str();
}

std::string describe()
{
    const Findings found = findings();
    std::ostringstream text;
    text << "on the audio thread: " << found.allocations << " allocations, " << found.frees << " frees, "
         << found.locks << " mutex locks, " << found.opens << " opens, " << found.prints << " console writes, "
         << found.sleeps << " sleeps\n"
         << firstCall();
    return text.str();
}
} // namespace audio_thread_detector

// C linkage gives these definitions the library's own symbol names, so calls from the program and
// from shared libraries that look the names up reach them first. Each one notes the call and then
// passes it on with its arguments and result unchanged.
extern "C"
{
#ifndef MV_SANITIZED_HEAP
    // glibc's own allocator, under the names it exports for a program that replaces malloc.
    void* __libc_malloc(size_t size) __THROW;
    void* __libc_calloc(size_t count, size_t size) __THROW;
    void* __libc_realloc(void* memory, size_t size) __THROW;
    void* __libc_memalign(size_t alignment, size_t size) __THROW;
    void __libc_free(void* memory) __THROW;

    // Calls glibc's entry point directly instead of going through real(), because dlsym may
    // allocate and would then need the very function it is looking up.
    void* malloc(size_t size) __THROW
    {
        note(allocationKind);
        return __libc_malloc(size);
    }

    void* calloc(size_t count, size_t size) __THROW
    {
        note(allocationKind);
        return __libc_calloc(count, size);
    }

    // Counts as one allocation, whether the block grows in place, moves or shrinks; the old block
    // is not counted as a free.
    void* realloc(void* memory, size_t size) __THROW
    {
        note(allocationKind);
        return __libc_realloc(memory, size);
    }

    void* memalign(size_t alignment, size_t size) __THROW
    {
        note(allocationKind);
        return __libc_memalign(alignment, size);
    }

    void* aligned_alloc(size_t alignment, size_t size) __THROW
    {
        note(allocationKind);
        return __libc_memalign(alignment, size);
    }

    // Reports failure through its return value, and writes *memory only on success, so the
    // caller's pointer keeps its value when memory runs out.
    int posix_memalign(void** memory, size_t alignment, size_t size) __THROW
    {
        note(allocationKind);
        void* got = __libc_memalign(alignment, size);
        if (!got)
            return 12; // ENOMEM
        *memory = got;
        return 0;
    }

    void free(void* memory) __THROW
    {
        // Null is still passed on but not counted, since it does nothing.
        if (memory)
            note(freeKind);
        __libc_free(memory);
    }
#endif

    // Counts the attempt before waiting, so a lock counts even when it is free and taken at once.
    int pthread_mutex_lock(pthread_mutex_t* mutex) __THROWNL
    {
        note(lockKind);
        MV_REAL(int (*)(pthread_mutex_t*), pthread_mutex_lock);
        return pthread_mutex_lockReal(mutex);
    }

    int open(const char* path, int flags, ...)
    {
        note(openKind);
        va_list arguments;
        va_start(arguments, flags);
        // The mode argument exists only when a file may be created, and reading it otherwise is
        // undefined. O_TMPFILE shares bits with O_DIRECTORY, so the whole mask is compared:
        // opening a plain directory matches some bits but not all. With no mode, 0 is passed on
        // and ignored.
        const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
        va_end(arguments);
        MV_REAL(int (*)(const char*, int, ...), open);
        return openReal(path, flags, mode);
    }

    // A symbol of its own in glibc, used by code built for large files, so replacing open alone
    // would miss it.
    int open64(const char* path, int flags, ...)
    {
        note(openKind);
        va_list arguments;
        va_start(arguments, flags);
        const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
        va_end(arguments);
        MV_REAL(int (*)(const char*, int, ...), open64);
        return open64Real(path, flags, mode);
    }

    int openat(int folder, const char* path, int flags, ...)
    {
        note(openKind);
        va_list arguments;
        va_start(arguments, flags);
        const mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(arguments, mode_t) : 0;
        va_end(arguments);
        MV_REAL(int (*)(int, const char*, int, ...), openat);
        return openatReal(folder, path, flags, mode);
    }

    // Noted here because glibc opens the file with an internal call that does not pass through
    // open above.
    FILE* fopen(const char* path, const char* mode)
    {
        note(openKind);
        MV_REAL(FILE * (*)(const char*, const char*), fopen);
        return fopenReal(path, mode);
    }

    FILE* fopen64(const char* path, const char* mode)
    {
        note(openKind);
        MV_REAL(FILE * (*)(const char*, const char*), fopen64);
        return fopen64Real(path, mode);
    }

    ssize_t write(int fd, const void* bytes, size_t count)
    {
        // Writes to files and sockets pass uncounted; just descriptors 1 and 2 are looked at.
        if (isConsole(fd))
            note(printKind);
        MV_REAL(ssize_t(*)(int, const void*, size_t), write);
        return writeReal(fd, bytes, count);
    }

    // Standard output and error through stdio, whose own writes do not come through write() above.
    size_t fwrite(const void* bytes, size_t size, size_t count, FILE* stream)
    {
        if (isConsole(stream))
            note(printKind);
        MV_REAL(size_t(*)(const void*, size_t, size_t, FILE*), fwrite);
        return fwriteReal(bytes, size, count, stream);
    }

    int fputs(const char* text, FILE* stream)
    {
        if (isConsole(stream))
            note(printKind);
        MV_REAL(int (*)(const char*, FILE*), fputs);
        return fputsReal(text, stream);
    }

    int puts(const char* text)
    {
        // Needs no stream check, as puts writes to standard output by definition.
        note(printKind);
        MV_REAL(int (*)(const char*), puts);
        return putsReal(text);
    }

    int fputc(int c, FILE* stream)
    {
        if (isConsole(stream))
            note(printKind);
        MV_REAL(int (*)(int, FILE*), fputc);
        return fputcReal(c, stream);
    }

    int putc(int c, FILE* stream)
    {
        if (isConsole(stream))
            note(printKind);
        MV_REAL(int (*)(int, FILE*), putc);
        return putcReal(c, stream);
    }

    int vfprintf(FILE* stream, const char* format, va_list arguments)
    {
        if (isConsole(stream))
            note(printKind);
        MV_REAL(int (*)(FILE*, const char*, va_list), vfprintf);
        return vfprintfReal(stream, format, arguments);
    }

    // Variable arguments cannot be handed on to another variadic function, so they are packed into
    // a va_list for the vfprintf above. That one does the counting; a note here as well would
    // count the call twice.
    int fprintf(FILE* stream, const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        const int written = vfprintf(stream, format, arguments);
        va_end(arguments);
        return written;
    }

    int printf(const char* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        const int written = vfprintf(stdout, format, arguments);
        va_end(arguments);
        return written;
    }

    int fputws(const wchar_t* text, FILE* stream)
    {
        if (isConsole(stream))
            note(printKind);
        MV_REAL(int (*)(const wchar_t*, FILE*), fputws);
        return fputwsReal(text, stream);
    }

    wint_t fputwc(wchar_t c, FILE* stream)
    {
        if (isConsole(stream))
            note(printKind);
        MV_REAL(wint_t(*)(wchar_t, FILE*), fputwc);
        return fputwcReal(c, stream);
    }

    // Serves the two wide variadic forms below in the same way as vfprintf serves the narrow ones.
    int vfwprintf(FILE* stream, const wchar_t* format, va_list arguments)
    {
        if (isConsole(stream))
            note(printKind);
        MV_REAL(int (*)(FILE*, const wchar_t*, va_list), vfwprintf);
        return vfwprintfReal(stream, format, arguments);
    }

    int fwprintf(FILE* stream, const wchar_t* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        const int written = vfwprintf(stream, format, arguments);
        va_end(arguments);
        return written;
    }

    int wprintf(const wchar_t* format, ...)
    {
        va_list arguments;
        va_start(arguments, format);
        const int written = vfwprintf(stdout, format, arguments);
        va_end(arguments);
        return written;
    }

    int usleep(useconds_t microseconds)
    {
        // Counted whatever the length, so a sleep of zero is a finding too.
        note(sleepKind);
        MV_REAL(int (*)(useconds_t), usleep);
        return usleepReal(microseconds);
    }

    int nanosleep(const struct timespec* wanted, struct timespec* left)
    {
        note(sleepKind);
        MV_REAL(int (*)(const struct timespec*, struct timespec*), nanosleep);
        return nanosleepReal(wanted, left);
    }

    // Returns its error number directly instead of setting errno, so the real result must be
    // handed back as it is.
    int clock_nanosleep(clockid_t clock, int flags, const struct timespec* wanted, struct timespec* left)
    {
        note(sleepKind);
        MV_REAL(int (*)(clockid_t, int, const struct timespec*, struct timespec*), clock_nanosleep);
        return clock_nanosleepReal(clock, flags, wanted, left);
    }
}
