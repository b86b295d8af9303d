// The clipboard's choice of text type, and its pipe reading and writing with their limits.
#include "frontend-wayland/window/WaylandClipboard.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace vorn::wayland {
namespace {

using Clock = std::chrono::steady_clock;

long long msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// Only EBADF means that the descriptor is closed. Numbers are reused, so ask right after the
// expected close, before anything else is opened.
bool isOpen(int fd)
{
    return fcntl(fd, F_GETFD) != -1 || errno != EBADF;
}

TEST(WaylandClipboard, OffersItsTextTypesBestFirst)
{
    const std::vector<std::string> offered(WaylandClipboard::kTextMimes.begin(), WaylandClipboard::kTextMimes.end());
    EXPECT_EQ(offered, (std::vector<std::string>{"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING",
                                                 "TEXT"}));
}

TEST(WaylandClipboard, TheUtf8TypeWinsElseTheFirstAnnouncedTextType)
{
    struct Case
    {
        std::vector<const char*> announced;
        std::string chosen;
    };
    // In the third case image/png is passed over, STRING is taken, and the two text types after it
    // do not replace it. Only the UTF-8 type may displace an earlier choice, as the first case
    // shows.
    const Case cases[] = {
        {{"text/plain", "text/plain;charset=utf-8"}, "text/plain;charset=utf-8"},
        {{"text/plain;charset=utf-8", "TEXT"}, "text/plain;charset=utf-8"},
        {{"image/png", "STRING", "UTF8_STRING", "text/plain"}, "STRING"},
        {{"TEXT", "text/plain"}, "TEXT"},
        {{"text/html"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) {
        WaylandClipboard clipboard;
        // A new offer has to drop this, or the cases with no text type would end with the old
        // value.
        clipboard.pendingType = "left over from the last offer";
        // The listener functions are called directly with null proxies, so no compositor is
        // needed.
        WaylandClipboard::dataOffer(&clipboard, nullptr, nullptr);
        for (const char* type : c.announced)
            WaylandClipboard::offerMime(&clipboard, nullptr, type);
        EXPECT_EQ(clipboard.pendingType, c.chosen) << (c.announced.empty() ? "none" : c.announced.front());
    }
}

TEST(WaylandClipboard, NoUsableSelectionGivesEmptyText)
{
    WaylandClipboard clipboard;
    EXPECT_EQ(clipboard.getText(nullptr), "");
    // A cleared selection forgets the type the last offer announced.
    clipboard.pendingType = "text/plain";
    WaylandClipboard::selection(&clipboard, nullptr, nullptr);
    EXPECT_EQ(clipboard.selectionOffer, nullptr);
    EXPECT_EQ(clipboard.selectionType, "");
    EXPECT_EQ(clipboard.getText(nullptr), "");
    // Setting text without a device offers nothing and keeps nothing.
    clipboard.setText(nullptr, "kept nowhere", 1);
    EXPECT_EQ(clipboard.source, nullptr);
}

// Gives each test a pipe, fds[0] to read and fds[1] to write, and an optional thread at the other
// end. An end that has been closed or handed over is set to -1, so that TearDown does not close a
// number that now belongs to something else.
class PipeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        signal(SIGPIPE, SIG_IGN); // as the program does: a reader that goes away gives EPIPE
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
    }
    void TearDown() override
    {
        // The ends are closed before the join, because a peer blocked on the pipe returns only
        // once the other end is gone.
        for (int fd : fds)
            if (fd >= 0 && isOpen(fd))
                close(fd);
        if (peer.joinable())
            peer.join();
    }
    void closeEnd(int which)
    {
        close(fds[which]);
        fds[which] = -1;
    }

    int fds[2] = {-1, -1};
    std::thread peer;
};

TEST_F(PipeTest, WritingSendsTheWholeTextToASteadyReaderAndClosesTheDescriptor)
{
    // 1 MiB does not fit in the pipe at once, so the write has to go on in pieces as the reader
    // makes room.
    const std::string text(1 << 20, 'x'); // many times a pipe's buffer
    std::string received;
    peer = std::thread([&] {
        char block[8192];
        for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;)
            received.append(block, static_cast<size_t>(n));
    });
    const int writeEnd = fds[1];
    WaylandClipboard::writeText(writeEnd, text);
    // writeText has closed the descriptor, so the fixture must forget it.
    fds[1] = -1;
    peer.join(); // ends only when the write end was closed
    EXPECT_EQ(received.size(), text.size());
    EXPECT_EQ(received, text);
}

TEST_F(PipeTest, WritingToAReaderThatClosedStopsAtOnceAndClosesTheDescriptor)
{
    closeEnd(0);
    const int writeEnd = fds[1];
    const Clock::time_point start = Clock::now();
    WaylandClipboard::writeText(writeEnd, std::string(100000, 'y'));
    EXPECT_LT(msSince(start), 1000); // no waiting out the budget on EPIPE
    EXPECT_FALSE(isOpen(writeEnd));
    fds[1] = -1;
}

TEST_F(PipeTest, WritingToAReaderThatTakesNothingGivesUpAfterTheBudget)
{
    const int writeEnd = fds[1];
    WaylandClipboard::writeText(writeEnd, std::string(1 << 20, 'z'));
    EXPECT_FALSE(isOpen(writeEnd));
    fds[1] = -1;
    std::string received;
    char block[8192];
    // Nobody reads until writeText has given up, so this drains what the pipe had buffered:
    // something, but less than the whole 1 MiB. The loop ends because the write end is closed.
    for (ssize_t n; (n = read(fds[0], block, sizeof block)) > 0;)
        received.append(block, static_cast<size_t>(n));
    EXPECT_GT(received.size(), 0u);
    EXPECT_LT(received.size(), size_t{1} << 20);
}

TEST_F(PipeTest, ReadingKeepsTheReadThatCrossesTheLimitAndNoMore)
{
    peer = std::thread([this] {
        const std::string chunk(64 * 1024, 'a');
        // Offers 5 MiB, more than the reader will take, so the limit ends the read and not the end
        // of the data.
        for (size_t sent = 0; sent < 5u * 1024 * 1024;) {
            const ssize_t n = write(fds[1], chunk.data(), chunk.size());
            if (n <= 0)
                break; // the reader stopped and closed
            sent += static_cast<size_t>(n);
        }
        close(fds[1]);
    });
    const std::string text = WaylandClipboard::readText(fds[0], nullptr, nullptr);
    // Must come before the join: the peer may be blocked writing to a full pipe, and only closing
    // the read end makes its write fail with EPIPE.
    closeEnd(0);
    peer.join();
    // The peer closed this end itself; it is marked after the join so that the two threads do not
    // touch the field at once.
    fds[1] = -1;
    EXPECT_GT(text.size(), WaylandClipboard::readLimit);
    // The overshoot is at most one read of 4096 bytes.
    EXPECT_LE(text.size(), WaylandClipboard::readLimit + 4096);
}

TEST_F(PipeTest, ReadingASilentSourceEndsEmptyAfterTheSilence)
{
    const Clock::time_point start = Clock::now();
    EXPECT_EQ(WaylandClipboard::readText(fds[0], nullptr, nullptr), "");
    // The write end stays open and unused, so no end of file can cut the wait short. The 10 ms
    // allow for rounding in the clocks.
    EXPECT_GE(msSince(start), WaylandClipboard::silenceMs - 10);
    EXPECT_LT(msSince(start), WaylandClipboard::budgetMs);
}

TEST_F(PipeTest, ReadingASourceThatTricklesForeverEndsAtTheBudgetWithWhatArrived)
{
    std::atomic<bool> stop{false};
    peer = std::thread([&] {
        // Well inside the silence limit, so a loaded machine's late wake-ups never look like silence.
        for (int i = 0; i < 200 && !stop; ++i) {
            if (write(fds[1], "t", 1) != 1)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const Clock::time_point start = Clock::now();
    const std::string text = WaylandClipboard::readText(fds[0], nullptr, nullptr);
    const long long took = msSince(start);
    stop = true;
    peer.join();
    EXPECT_GE(took, WaylandClipboard::budgetMs - 10);
    EXPECT_LT(took, WaylandClipboard::budgetMs + 1000);
    // A low bound on purpose: a loaded machine may deliver far fewer bytes than one every 50 ms.
    EXPECT_GE(text.size(), 5u);
    EXPECT_EQ(text, std::string(text.size(), 't'));
}

} // namespace
} // namespace vorn::wayland
