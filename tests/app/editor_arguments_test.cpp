/*
 * Checks that TakeArgumentsAfterEndOfOptions removes everything after the first "--" from argc and
 * argv and returns it as paths. argc drops to the count before "--", and the arguments before it
 * stay as they were.
 */
#include "app/kaleidra/editor_arguments.h"

#include <QString>
#include <gtest/gtest.h>
#include <string>
#include <vector>

// What follows "--" is taken out of the command line before Qt reads it, as paths, whatever
// they start with; what stands before it is left to Qt and the editor as it was.
TEST(EditorArguments, PathsAfterTheEndOfOptionsAreTakenAsTheyStand)
{
    const struct {
        const char* name;
        std::vector<std::string> argv;
        int argcAfter;
        QStringList paths;
    } cases[] = {
        { "no argument", { "Kaleidra" }, 1, {} },
        { "a path without the end of options stays for Qt", { "Kaleidra", "/shows/a.kdp" }, 2, {} },
        { "the end of options alone, as the menu starts it", { "Kaleidra", "--" }, 1, {} },
        { "a path that looks like Qt's option", { "Kaleidra", "--", "-reverse" }, 1, { "-reverse" } },
        { "Qt's options before, paths after", { "Kaleidra", "-style", "fusion", "--", "-a.kdp", "b c.kdp" },
            3, { "-a.kdp", "b c.kdp" } },
        { "a second end of options is a path", { "Kaleidra", "--", "--" }, 1, { "--" } },
        { "a Japanese path with quotes", { "Kaleidra", "--", "/ショー/'a' \"b\" $c.kdp" }, 1,
            { QStringLiteral("/ショー/'a' \"b\" $c.kdp") } },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The strings are copied so that argv holds writable pointers ending in a null entry, as
        // main receives them.
        std::vector<std::string> storage = c.argv;
        std::vector<char*> argv;
        for (std::string& argument : storage)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        // argc counts only the arguments, not the closing null.
        int argc = int(storage.size());

        EXPECT_EQ(TakeArgumentsAfterEndOfOptions(argc, argv.data()), c.paths);

        EXPECT_EQ(argc, c.argcAfter);
        // Once argc shrinks, the entry at argc must be null, where the "--" used to stand.
        EXPECT_EQ(argv[size_t(argc)], nullptr) << "the list Qt reads ends where argc says";
        for (int index = 0; index < argc; ++index)
            EXPECT_EQ(std::string(argv[size_t(index)]), c.argv[size_t(index)]);
    }
}
