// The server's side of the state block, as a process of its own for the control panel's tests: makes
// the block under the names of its home and answers each line of standard input with "ok":
// "write <text>" writes a message, "hold" takes the block's semaphore and never gives it back. It
// prints "ready" once the block exists (or "error: <reason>") and ends at the end of its input.
#include "server/object/Server.StateBlock.h"

#include <cstdio>
#include <iostream>
#include <string>

#include <fcntl.h>
#include <semaphore.h>

int main() {
    QString error;
    const std::unique_ptr<TStateBlockWriter> writer = TStateBlockWriter::Create(error);
    if (!writer) {
        printf("error: %s\n", error.toUtf8().constData());
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        if (line.rfind("write ", 0) == 0) {
            writer->Write(QString::fromUtf8(line.substr(6)));
        } else if (line == "hold") {
            sem_t* lock = sem_open(StateBlock::LockName().constData(), 0);
            if (lock == SEM_FAILED || sem_wait(lock) != 0) {
                printf("error: no semaphore\n");
                return 1;
            }
        }
        printf("ok\n");
        fflush(stdout);
    }
    return 0;
}
