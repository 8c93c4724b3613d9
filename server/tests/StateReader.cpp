// The control panel's side of the server state block, as a separate process for the tests: polls
// the block every 10 ms for the milliseconds given (0: one poll) and prints each new text on a
// line of its own; "-" when the block cannot be mapped. With a second argument it ends as soon as
// it has printed that text.
#include "server/object/Server.StateBlock.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

int main(int argc, char* argv[]) {
    const auto end =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(argc > 1 ? atoi(argv[1]) : 0);
    TStateBlockReader reader;
    do {
        QString text;
        if (reader.Poll(text)) {
            const QByteArray utf8 = text.toUtf8();
            printf("[%s]\n", utf8.constData());
            fflush(stdout);
            if (argc > 2 && strcmp(utf8.constData(), argv[2]) == 0) return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
    if (!reader.IsOpen()) printf("-\n");
    return 0;
}
