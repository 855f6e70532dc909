#pragma once

#include <QStringList>

// The editor's command line. "--" ends the options: what follows it are paths, handed to the
// editor as they stand, even one that starts with "-" and would otherwise be taken by Qt for
// one of its own options (-style, -reverse, ...) and removed. The desktop entry starts the
// editor so.
//
// Takes the arguments after the first "--" out of argv (argc shrinks, the "--" goes too), so
// that Qt sees only what stands before it, and returns them, decoded as file names are.
QStringList TakeArgumentsAfterEndOfOptions(int& argc, char** argv);
