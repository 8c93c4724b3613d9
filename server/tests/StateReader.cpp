// The control panel's side of the server state block, as a separate process for the tests: polls
// the block every 10 ms for the milliseconds given (0: one poll) and prints each new text on a
// line of its own; "-" when the block cannot be mapped.
#include "Server.StateBlock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

int main(int argc, char* argv[]) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(argc > 1 ? atoi(argv[1]) : 0);
    TStateBlockReader reader;
    do {
        QString text;
        if (reader.Poll(text)) {
            printf("[%s]\n", text.toUtf8().constData());
            fflush(stdout);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    if (!reader.IsOpen()) printf("-\n");
    return 0;
}
