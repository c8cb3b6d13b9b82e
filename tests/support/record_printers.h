/*
 * gtest finds these overloads by argument-dependent lookup when it prints a value, so each must
 * stay in its type's namespace.
 */
#pragma once
// Readable gtest output for the program's value types.
#include "link/argb_color.h"

#include <QString>
#include <QStringList>
#include <ostream>

inline void PrintTo(const QString &text, std::ostream *out) { *out << '"' << text.toStdString() << '"'; }
inline void PrintTo(const QStringList &list, std::ostream *out)
{
    *out << '[';
    // The comma precedes every element but the first: a and b print as ["a", "b"], an empty list
    // as [].
    for (qsizetype i = 0; i < list.size(); ++i)
        *out << (i ? ", \"" : "\"") << list[i].toStdString() << '"';
    *out << ']';
}
inline void PrintTo(const ArgbColor &color, std::ostream *out) { *out << color.toHexString().toStdString(); }
