#pragma once

#include <QByteArray>

#include <unistd.h>

#include <cstdio>

// Takes what the process writes to its standard output meanwhile (the upgrader's progress);
// shared by the tests that run an upgrade.
class StdoutCapture
{
public:
    StdoutCapture()
    {
        std::fflush(stdout);
        saved = ::dup(STDOUT_FILENO);
        file = std::tmpfile();
        if (saved >= 0 && file) {
            ::dup2(::fileno(file), STDOUT_FILENO);
        } else if (saved >= 0) {
            ::close(saved); // nothing to capture into: the output stays where it was
            saved = -1;
        }
    }
    ~StdoutCapture() { take(); }
    QByteArray take()
    {
        if (!file)
            return text;
        std::fflush(stdout);
        if (saved >= 0) {
            ::dup2(saved, STDOUT_FILENO);
            ::close(saved);
        }
        std::rewind(file);
        char chunk[4096];
        size_t n;
        while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0)
            text.append(chunk, qsizetype(n));
        std::fclose(file);
        file = nullptr;
        return text;
    }

private:
    int saved = -1;
    FILE *file = nullptr;
    QByteArray text;
};
