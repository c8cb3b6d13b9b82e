/*
 * Keeps the host's command-line arguments in the program's shared state; setting them replaces the
 * former list.
 */
#include "main/entry_arguments.h"

#include "base/program.h"

namespace {
struct EntryArgumentsState {
    QStringList arguments;
};
} // namespace

const QStringList &zelvaneEntryArguments() { return program().get<EntryArgumentsState>().arguments; }

void zelvaneSetEntryArguments(QStringList arguments)
{
    program().get<EntryArgumentsState>().arguments = std::move(arguments);
}
