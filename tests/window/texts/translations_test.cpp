// SPDX-License-Identifier: Apache-2.0
#include "window/texts/translations.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace radioset {
namespace {

// Our texts follow the language chosen; Qt's stay English when its
// catalogues are missing; nothing stays installed once the object is gone.
TEST(Translations, FollowTheLanguageAndFallBackToEnglish)
{
    const auto ours = [] { return QCoreApplication::translate("SerialPort", "no port is chosen"); };
    const auto qts = [] { return QCoreApplication::translate("QPlatformTheme", "OK"); };
    const QTemporaryDir noCatalogues;
    {
        Translations translations(noCatalogues.path());
        const struct {
            int language;
            const char* ours;
        } cases[] = {{0, "未选择端口"}, {1, "未選擇端口"}, {2, "no port is chosen"}, {0, "未选择端口"}};
        for (const auto& c : cases) {
            translations.Use(c.language);
            EXPECT_EQ(ours(), QString::fromUtf8(c.ours)) << c.language;
            EXPECT_EQ(qts(), QStringLiteral("OK")) << c.language;
        }
    }
    EXPECT_EQ(ours(), QStringLiteral("no port is chosen"));
}

} // namespace
} // namespace radioset
