// Whether this copy may update itself: only the installed Windows build,
// recognised by its uninstaller beside the executable.
#include "system/running_app.hpp"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

struct Case {
    const char* name;
    bool windows;
    bool packaged;
    bool uninstaller;
    bool expected;
};

class CanSelfUpdate : public ::testing::TestWithParam<Case> {};

TEST_P(CanSelfUpdate, FollowsPlatformLayoutAndUninstaller) {
    const Case& c = GetParam();
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    if (c.uninstaller) {
        QFile file(root.filePath("unins000.exe"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    EXPECT_EQ(mapstead::detail::can_self_update(c.windows, c.packaged, root.path()), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, CanSelfUpdate,
                         ::testing::Values(Case{"installed_windows", true, true, true, true},
                                           Case{"no_uninstaller", true, true, false, false},
                                           Case{"development_tree", true, false, true, false},
                                           Case{"not_windows", false, true, true, false}),
                         [](const ::testing::TestParamInfo<Case>& test) {
                             return std::string(test.param.name);
                         });

TEST(CanSelfUpdate, AFolderNamedLikeTheUninstallerDoesNotCount) {
    QTemporaryDir root;
    ASSERT_TRUE(QDir(root.path()).mkdir("unins000.exe"));
    EXPECT_FALSE(mapstead::detail::can_self_update(true, true, root.path()));
}

#ifndef _WIN32
TEST(RegisterRunningApp, DoesNothingOutsideWindows) {
    EXPECT_FALSE(mapstead::register_running_app());
    EXPECT_FALSE(mapstead::can_self_update());
}
#endif

}  // namespace
