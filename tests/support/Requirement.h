#pragma once

#include <QObject>
#include <QTest>

#include <cstdio>

#include <unistd.h>

// What a suite needs that a machine may lack: an X server, the test sound sink, root.
// Without it a case skips, and a suite that can run none of its cases exits
// SuiteNotRun, which its SKIP_RETURN_CODE makes ctest show as not run rather than
// passed. The test script sees to what the suites need and sets a switch for each
// (ROLLCALL_REQUIRE_X, ROLLCALL_REQUIRE_SPEECH, ROLLCALL_REQUIRE_ROOT): there a lack
// is a failure, so that nothing it should have run passes unseen.
namespace Requirement {

constexpr int SuiteNotRun = 77;

struct Need {
    bool met;
    const char* requireSwitch;
    const char* missing; // what is missing, and who provides it
};

inline bool required(const char* requireSwitch)
{
    return qEnvironmentVariableIntValue(requireSwitch) != 0;
}

// A suite's main, for a suite whose every case needs what `need` names.
inline int execSuite(QObject& suite, int argc, char* argv[], const Need& need)
{
    if (!need.met) {
        if (required(need.requireSwitch)) {
            std::fprintf(stderr, "FAIL! %s is set: the test script should have provided what is missing: %s\n",
                         need.requireSwitch, need.missing);
            return 1;
        }
        std::printf("SKIP: %s\n", need.missing);
        return SuiteNotRun;
    }
    const int failures = QTest::qExec(&suite, argc, argv);
    // So many failures must not read as a suite that was not run.
    return failures == SuiteNotRun ? SuiteNotRun + 1 : failures;
}

} // namespace Requirement

// In a case that only root can run (one that acts as another user): for anyone else
// it skips, unless the test script requires root.
#define REQUIRE_ROOT(why)                                                                                          \
    do {                                                                                                           \
        if (::geteuid() != 0) {                                                                                    \
            if (Requirement::required("ROLLCALL_REQUIRE_ROOT"))                                                    \
                QFAIL("ROLLCALL_REQUIRE_ROOT is set, but this is not root: " why);                                 \
            QSKIP(why);                                                                                            \
        }                                                                                                          \
    } while (false)
