#pragma once

// Runs a program and keeps what it writes on standard output: for the tests
// that read the patch runner's report lines.

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/wait.h>

namespace rig
{
/// The command's standard output and its exit status (-1 when it did not start).
struct Output
{
    std::string text;
    int status = -1;
};

/// Runs `command` through the shell. // [test thread]
inline Output runForOutput(const std::string& command)
{
    Output output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    char buffer[4096];
    size_t got = 0;
    while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        output.text.append(buffer, got);
    const int status = ::pclose(pipe);
    output.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

/// A copy of the many-module document in a fresh folder, whose Wave Player plays a WAVE file written
/// there (half a second of a 16-bit sine) and whose Wave Recorder writes "recording.wav" there. // [test thread]
struct FilesDocument
{
    std::string folder; ///< empty when it could not be made
    std::string document;
    std::string recording;
};

inline FilesDocument manyModulesWithFiles(const std::string& patches)
{
    FilesDocument made;
    std::string pattern = "/tmp/morvalent-audio-thread-XXXXXX";
    if (!::mkdtemp(pattern.data()))
        return made;
    made.folder = pattern;
    made.document = made.folder + "/many_modules.xml";
    made.recording = made.folder + "/recording.wav";
    const std::string player = made.folder + "/player.wav";

    std::string wave = "RIFF----WAVEfmt ";
    auto put = [&wave](uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i)
            wave.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    const uint32_t frames = 24000;
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(48000, 4);
    put(96000, 4);
    put(2, 2);
    put(16, 2);
    wave += "data";
    put(frames * 2, 4);
    for (uint32_t n = 0; n < frames; ++n)
        put(static_cast<uint16_t>(static_cast<int16_t>(std::lround(16000.0 * std::sin(n * 0.0577)))), 2);
    const uint32_t riff = static_cast<uint32_t>(wave.size() - 8);
    for (int i = 0; i < 4; ++i)
        wave[4 + static_cast<size_t>(i)] = static_cast<char>((riff >> (8 * i)) & 0xFF);
    std::ofstream(player, std::ios::binary) << wave;

    std::ifstream in(patches + "/many_modules.xml", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto replace = [&text](const std::string& from, const std::string& to) {
        if (const size_t at = text.find(from); at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    replace("audio_thread_player.wav", player);
    replace("audio_thread_recording.wav", made.recording);
    std::ofstream(made.document, std::ios::binary) << text;
    return made;
}
} // namespace rig
