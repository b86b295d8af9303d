/*
 * Stands in for the engine side of a module: it answers questions about block size, sample rate
 * and handle from public fields or fixed values, and records what the module sends. A module
 * receives face() and reaches the other interfaces through queryInterface, with all faces sharing
 * one reference count. Pin, streaming and sleep calls go into one text log, to which a test module
 * can add its own lines through note(), so their relative order can be checked. take() hands that
 * log over and starts a fresh one, while values and the counters keep growing.
 */
#pragma once
// The host object an older-SDK module gets from the engine, as a stand-in that
// notes every call. Without the test framework, so benchmarks drive modules
// through it too.

#include "foundation/vorn_ids.h"
#include "foundation/vorn_module_api.h"

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace sdk_test {

/// A value the module sent with setPin.
struct SentValue {
    int time;
    int pin;
    // A copy of the data, so it stays valid after the module changes or frees its own buffer.
    std::vector<std::uint8_t> bytes;
};

/// The host object of one module: offers IMpHost, IVornHost and (unless
/// switched off) IEmbeddedFileSupport, and notes what the module asks of it.
class FakeHost final : public vorn::IMpHost, public vorn::IVornHost, public vorn::IEmbeddedFileSupport {
public:
    int blockSize = 96;
    float sampleRate = 48000.0f;
    bool offerFileSupport = true;
    // When false, setPin, setPinStreaming and sleep build no strings or vectors, which keeps
    // allocation out of a measured run. The sleeps and references counters still move.
    bool record = true;             ///< false: count only, allocate nothing
    std::vector<std::string> log;   ///< every call, in order (also what the test module notes)
    std::vector<SentValue> values;  ///< every setPin
    int sleeps = 0;
    // Nothing is deleted at 0; a test compares this number to find references a module failed to
    // give back.
    int references = 0;             ///< addRef minus release, across all faces
    std::string resolvedUtf8Prefix = "/bundle/";
    std::wstring resolvedWidePrefix = L"/wide/";
    std::string lastOpenedUri;
    vorn::IMpUnknown* fileToOpen = nullptr;  ///< what openUri hands out

    // The cast picks one of three bases, each with its own IUnknown part; without it the
    // conversion would be ambiguous.
    vorn::IMpUnknown* face() { return static_cast<vorn::IVornHost*>(this); }

    /// The log so far, emptied.
    std::vector<std::string> take() {
        // Swapping with an empty vector leaves log empty and moves the lines out without copying
        // them.
        std::vector<std::string> taken;
        taken.swap(log);
        return taken;
    }
    void note(std::string line) { log.push_back(std::move(line)); }

    vorn::ReturnCode queryInterface(const vorn::MpGuid& iid, void** out) override {
        *out = nullptr;
        // The plain unknown id is answered with the IMpHost face, so its pointer differs from the
        // one face() returns.
        if (iid == vorn::MP_IID_HOST || iid == vorn::api::IUnknown::guid)
            *out = static_cast<vorn::IMpHost*>(this);
        else if (iid == vorn::MP_IID_PROCESSOR_HOST)
            *out = static_cast<vorn::IVornHost*>(this);
        else if (iid == vorn::MP_IID_HOST_EMBEDDED_FILE_SUPPORT && offerFileSupport)
            *out = static_cast<vorn::IEmbeddedFileSupport*>(this);
        else
            return vorn::ReturnCodes::NoSupport;
        addRef();
        return vorn::ReturnCodes::Ok;
    }
    std::int32_t addRef() override {
        ++references;
        // Returns a constant rather than the count, as release does too; the true number is in
        // references.
        return 1;
    }
    std::int32_t release() override {
        --references;
        return 1;
    }

    // Shared by IMpHost and IVornHost.
    vorn::ReturnCode setPin(std::int32_t time, std::int32_t pinId, std::int32_t size, const void* data) override {
        if (record) {
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            // A zero or negative size gives an empty byte vector, so the data pointer isn't read
            // in that case.
            values.push_back({time, pinId, std::vector<std::uint8_t>(bytes, bytes + (size > 0 ? size : 0))});
        }
        if (record)
            note("setPin " + std::to_string(pinId) + " @" + std::to_string(time) + " size " + std::to_string(size));
        return 0;
    }
    // Both streaming overloads end here, so the log has one format whichever interface the module
    // calls through.
    vorn::ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, std::int32_t streaming) override {
        if (record)
            note("streaming " + std::to_string(pinId) + " @" + std::to_string(time) + (streaming ? " on" : " off"));
        return 0;
    }
    vorn::ReturnCode setPinStreaming(std::int32_t time, std::int32_t pinId, bool streaming) override {
        // The braces make the argument a std::int32_t, which selects the other overload; passing
        // the bool on would call this one again without end.
        return setPinStreaming(time, pinId, std::int32_t{streaming ? 1 : 0});
    }
    vorn::ReturnCode sleep() override {
        // Counted before record is looked at, so a benchmark can still tell whether the module
        // went to sleep.
        ++sleeps;
        if (record)
            note("sleep");
        return 0;
    }
    vorn::ReturnCode sendMessageToGui(std::int32_t, std::int32_t, const void*) override { return 0; }
    vorn::ReturnCode getBlockSize(std::int32_t& out) override {
        out = blockSize;
        return 0;
    }
    vorn::ReturnCode getSampleRate(float& out) override {
        out = sampleRate;
        return 0;
    }
    vorn::ReturnCode getHandle(std::int32_t& out) override {
        out = 7;
        return 0;
    }
    vorn::ReturnCode getHostId(std::int32_t, wchar_t*) override { return 0; }
    vorn::ReturnCode getHostVersion(std::int32_t& out) override {
        out = 160000;
        return 0;
    }
    vorn::ReturnCode reserved(std::int32_t, wchar_t*) override { return 0; }
    vorn::ReturnCode createPinIterator(vorn::IMpPinIterator** out) override {
        *out = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode isCloned(std::int32_t* out) override {
        *out = 0;
        return 0;
    }
    vorn::ReturnCode createCloneIterator(void** out) override {
        *out = nullptr;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode allocateSharedMemory(const wchar_t*, void** out, float, std::int32_t, std::int32_t& mustInit) override {
        *out = nullptr;
        mustInit = 0;
        return vorn::ReturnCodes::Fail;
    }
    vorn::ReturnCode resolveFilename(const wchar_t* name, std::int32_t bufferLength, wchar_t* buffer) override {
        const std::wstring path = resolvedWidePrefix + name;
        // Keeps one place for the terminator. With the default prefix, "a.wav" makes 11
        // characters; a buffer of 8 gets the first 7 and a null at index 7. bufferLength must be
        // at least 1, since one less is turned into an unsigned size.
        const std::size_t count = std::min<std::size_t>(path.size(), static_cast<std::size_t>(bufferLength - 1));
        std::wmemcpy(buffer, path.data(), count);
        buffer[count] = L'\0';
        return 0;
    }
    vorn::ReturnCode openProtectedFile(const wchar_t*, vorn::IProtectedFile** out) override {
        *out = nullptr;
        return vorn::ReturnCodes::Fail;
    }

    // IVornHost
    vorn::ReturnCode setLatency(std::int32_t) override { return 0; }
    // These overloads without a parameter belong to IVornHost and return the same fields that the
    // IMpHost versions write to a reference.
    std::int32_t getBlockSize() override { return blockSize; }
    float getSampleRate() override { return sampleRate; }
    std::int32_t getHandle() override { return 7; }

    // IEmbeddedFileSupport
    vorn::ReturnCode resolveFilename(const char* name, vorn::IString* path) override {
        const std::string full = resolvedUtf8Prefix + name;
        // Passes the length in bytes without the terminator; the string object reports whether it
        // took the text.
        return path->setData(full.data(), static_cast<std::int32_t>(full.size()));
    }
    vorn::ReturnCode openUri(const char* path, vorn::IMpUnknown** out) override {
        // Noted before the outcome is known, so a test can check the path even when the open
        // fails.
        lastOpenedUri = path;
        *out = fileToOpen;
        if (fileToOpen == nullptr)
            return vorn::ReturnCodes::Fail;
        // The caller receives its own reference and must release it, while the test keeps the one
        // it already had.
        fileToOpen->addRef();
        return 0;
    }
};

}  // namespace sdk_test
