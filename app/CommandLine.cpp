/*
 * Maps the arguments to an action and the text to print for it.
 */
#include "app/CommandLine.h"

#include <cstring>

namespace {

constexpr const char* Usage = "usage: rollcall [--toggle | --help | --version]\n";

} // namespace

CommandLine CommandLine::parse(int argc, const char* const* argv)
{
    // An empty argv, with argc 0, counts as no argument too, and argv[1] is read only past this
    // check.
    if (argc <= 1)
        return {};
    const char* const argument = argv[1];
    if (argc == 2 && std::strcmp(argument, "--toggle") == 0)
        return {Action::Toggle, {}};
    if (argc == 2 && std::strcmp(argument, "--help") == 0)
        return {Action::Help,
                QByteArray(Usage) +
                    "\n"
                    "Picks a student: the names of 名单.txt in the current directory run through the\n"
                    "window until 就你了 stops them.\n"
                    "\n"
                    "  --toggle   press 开始/就你了 in this user's running rollcall window\n"
                    "  --help     show this help and exit\n"
                    "  --version  show the version and exit\n"};
    if (argc == 2 && std::strcmp(argument, "--version") == 0)
        return {Action::Version, QByteArray("rollcall " ROLLCALL_VERSION "\n")};
    // Each option counts only as the sole argument, so "--toggle --help" ends here just as a
    // misspelt option does, with exit status 2.
    return {Action::Wrong, QByteArray(Usage)};
}
