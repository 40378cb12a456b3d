// The heap advised for large pages at the start: the range is inside the heap, the next large blocks
// come from it and keep what is written in them.
#include "platform/win/HeapLargePages.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace fo::win;

namespace {

// The "THPeligible" line of the mapping that starts at `begin`, or an empty text.
QString largePagesEligible(const char* begin)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly))
        return {};
    const QString start = QString::number(reinterpret_cast<std::uintptr_t>(begin), 16) + QLatin1Char('-');
    bool inside = false;
    // Read whole: the system gives its files a size of nothing.
    const QList<QByteArray> lines = smaps.readAll().split('\n');
    for (const QByteArray& bytes : lines) {
        const QString line = QString::fromLatin1(bytes).trimmed();
        // A mapping's own line starts with its range; its fields' names end with a colon.
        const QString first = line.section(QLatin1Char(' '), 0, 0);
        if (!first.endsWith(QLatin1Char(':')))
            inside = first.startsWith(start);
        if (inside && line.startsWith(QStringLiteral("THPeligible:")))
            return line.section(QLatin1Char(':'), 1).trimmed();
    }
    return {};
}

bool largePagesNever()
{
    QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
    return !setting.open(QIODevice::ReadOnly) || setting.readAll().contains("[never]");
}

TEST(HeapLargePagesTest, TheNextLargeBlocksComeFromTheAdvisedHeapAndKeepTheirBytes)
{
    constexpr std::size_t megabyte = 1u << 20;
    const HeapLargePages advised = PutHeapOnLargePages(16 * megabyte);
#if defined(__SANITIZE_ADDRESS__)
#define FO_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FO_TEST_SANITIZED 1
#endif
#endif
#if defined(FO_TEST_SANITIZED)
    if (advised.empty())
        GTEST_SKIP() << "the sanitizer's allocator has no heap to advise";
#endif
    // Without large pages the heap is left as glibc keeps it.
    if (largePagesNever()) {
        EXPECT_TRUE(advised.empty());
        return;
    }
    ASSERT_FALSE(advised.empty());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(advised.begin) % (2 * megabyte), 0u);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(advised.end) % (2 * megabyte), 0u);
    EXPECT_GE(std::size_t(advised.end - advised.begin), 12 * megabyte);
    EXPECT_LE(advised.end, static_cast<char*>(sbrk(0)));
    EXPECT_EQ(largePagesEligible(advised.begin), QStringLiteral("1"));

    // A window's image of a few megabytes: from the advised heap, not a mapping of its own.
    const std::size_t size = 4 * megabyte;
    auto* image = static_cast<unsigned char*>(std::malloc(size));
    ASSERT_NE(image, nullptr);
    EXPECT_GE(image, reinterpret_cast<unsigned char*>(advised.begin));
    EXPECT_LE(image + size, reinterpret_cast<unsigned char*>(advised.end));
    for (std::size_t i = 0; i < size; ++i)
        image[i] = static_cast<unsigned char>(i * 7 + (i >> 12));
    bool same = true;
    for (std::size_t i = 0; i < size; ++i)
        same = same && image[i] == static_cast<unsigned char>(i * 7 + (i >> 12));
    EXPECT_TRUE(same);
    std::free(image);

    // Once only: a second call gives the first range.
    const HeapLargePages again = PutHeapOnLargePages(16 * megabyte);
    EXPECT_EQ(again.begin, advised.begin);
    EXPECT_EQ(again.end, advised.end);
}

TEST(HeapLargePagesTest, LargePagesOfferedUnlessTheSystemSettingSaysNever)
{
    QTemporaryDir dir;
    struct Case {
        const char* setting; // nullptr: no such file
        bool offered;
    };
    const Case cases[] = {
        { "always [madvise] never\n", true },
        { "[always] madvise never\n", true },
        { "always madvise [never]\n", false },
        { "", false },
        { nullptr, false },
    };
    for (const Case& c : cases) {
        const QString path = dir.filePath(QStringLiteral("enabled"));
        QFile::remove(path);
        if (c.setting) {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.setting);
        }
        EXPECT_EQ(LargePagesOffered(path.toLocal8Bit().constData()), c.offered) << (c.setting ? c.setting : "no file");
    }
}

// Whatever the environment made of glibc's thresholds, a range given is the heap's and advised.
TEST(HeapLargePagesTest, ARangeGivenIsInsideTheHeap)
{
    const HeapLargePages advised = PutHeapOnLargePages(16u << 20);
    if (advised.empty())
        return;
    EXPECT_LE(advised.end, static_cast<char*>(sbrk(0)));
    if (!largePagesNever())
        EXPECT_EQ(largePagesEligible(advised.begin), QStringLiteral("1"));
}

// The settings are read at the first allocation: each runs in a program of its own.
TEST(HeapLargePagesTest, MallocSettingsOfTheEnvironmentGiveAnEmptyRangeOrAnAdvisedOne)
{
    if (qEnvironmentVariableIsSet("FO_HEAP_CHILD"))
        GTEST_SKIP() << "run by the test itself";
    const char* settings[][2] = {
        { "MALLOC_MMAP_MAX_", "0" },
        { "MALLOC_MMAP_THRESHOLD_", "33554432" },
        { "MALLOC_MMAP_THRESHOLD_", "0" },
        { "MALLOC_TRIM_THRESHOLD_", "0" },
        { "MALLOC_TOP_PAD_", "0" },
    };
    for (const auto& setting : settings) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("FO_HEAP_CHILD"), QStringLiteral("1"));
        env.insert(QString::fromLatin1(setting[0]), QString::fromLatin1(setting[1]));
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QStringLiteral("/proc/self/exe"), { QStringLiteral("--gtest_filter=HeapLargePagesTest.ARangeGivenIsInsideTheHeap") });
        ASSERT_TRUE(child.waitForFinished(60000)) << setting[0];
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitCode(), 0) << setting[0] << "=" << setting[1] << "\n" << output.constData();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << setting[0];
    }
}

} // namespace
