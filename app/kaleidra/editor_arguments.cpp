/*
 * Splits argv at the first "--", so that Qt never parses the paths after it.
 */
#include "app/kaleidra/editor_arguments.h"

#include <QFile>
#include <cstring>

QStringList TakeArgumentsAfterEndOfOptions(int& argc, char** argv)
{
    QStringList paths;
    for (int index = 1; index < argc; ++index) {
        if (std::strcmp(argv[index], "--") != 0)
            continue;
        for (int path = index + 1; path < argc; ++path)
            paths.append(QFile::decodeName(argv[path]));
        // Nulling this slot keeps argv[argc] null, as C requires.
        argv[index] = nullptr;
        argc = index;
        break;
    }
    return paths;
}
