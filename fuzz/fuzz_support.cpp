/*
 * Gives the targets their common ground: reporting a broken property by exception or abort
 * depending on the build, cutting one input into parts, and the setup before the first input.
 */
#include "fuzz_target.h"

#include "base/problem_log.h"

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

void zelvaneFuzzFail(const std::string &what)
{
#ifdef ZELVANE_FUZZ_NO_MAIN
    throw ZelvaneFuzzFailure(what);
#else
    std::fprintf(stderr, "zelvane fuzz: property broken: %s\n", what.c_str());
    std::abort();
#endif
}

QList<QByteArray> zelvaneFuzzParts(const uint8_t *data, size_t size, int maxParts)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> parts;
    qsizetype from = 0;
    while (parts.size() + 1 < maxParts) {
        const qsizetype separator = input.indexOf("\n---\n", from);
        if (separator < 0)
            break;
        parts.append(input.mid(from, separator - from));
        // Skips the five separator characters, newlines included: in "a\n---\nb" it is found at 1,
        // so the next part starts at 6.
        from = separator + 5;
    }
    // The last part keeps any further separators; absent parts are added empty, so callers can
    // index up to maxParts - 1.
    parts.append(input.mid(from));
    while (parts.size() < maxParts)
        parts.append(QByteArray());
    return parts;
}

void zelvaneFuzzInitialize(int *argc, char ***argv)
{
#ifndef ZELVANE_FUZZ_NO_MAIN
    // Some of the code under test needs an application object (timers,
    // QObject parents); it lives for the whole run.
    if (!QCoreApplication::instance())
        new QCoreApplication(*argc, *argv);
#else
    Q_UNUSED(argc);
    Q_UNUSED(argv);
#endif
    zelvaneSetProblemSink([](ProblemLevel, const QString &) {});
}
