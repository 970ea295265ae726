#pragma once

#include <QApplication>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// What the fuzz targets share. A target stops the run with FUZZ_CHECK when the code under test
// breaks one of its promises; libFuzzer keeps the input that did it.
#define FUZZ_CHECK(condition, what)                                                                           \
    do {                                                                                                     \
        if (!(condition)) {                                                                                  \
            std::fprintf(stderr, "%s:%d: %s (%s)\n", __FILE__, __LINE__, what, #condition);                  \
            std::abort();                                                                                    \
        }                                                                                                    \
    } while (false)

namespace fuzzsupport {

// Makes a scratch folder the current folder for the rest of the run: the readers take their
// files by name from the current folder.
inline void enterScratchFolder()
{
    static QTemporaryDir folder;
    if (!folder.isValid() || !QDir::setCurrent(folder.path())) {
        std::fprintf(stderr, "no scratch folder\n");
        std::abort();
    }
}

// The Qt application the widgets of a reader need; offscreen, without the fuzzer's arguments.
inline void startGuiApplication()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "qm58x-fuzz";
    static char *argv[] = {name, nullptr};
    static QApplication application(argc, argv);
}

// Writes one input as a file of the current folder.
inline void writeInput(const QString &name, const uint8_t *data, size_t size)
{
    QFile file(name);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                         file.write(reinterpret_cast<const char *>(data), qint64(size)) == qint64(size);
    FUZZ_CHECK(written, "cannot write the input file");
}

} // namespace fuzzsupport
