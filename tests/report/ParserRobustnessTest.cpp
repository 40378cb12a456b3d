// Damaged layout data and catalogues are refused or read partly, never read out of bounds.
#include "report/layouts/ConvRubr.h"
#include "report/layouts/LayoutData.h"
#include "report/layouts/RubricCatalogue.h"
#include "report/layouts/StandardParamSource.h"

#include <QBuffer>
#include <QRandomGenerator>
#include <gtest/gtest.h>

using namespace fo::report;

namespace {

// Three blocks with bottoms of 20, 40 and 60, and five elements whose first is an image of 300
// bytes, so the written bytes hold names, texts, a long binary run and repeated records for the
// damage to land in.
EditionLayout sample()
{
    EditionLayout layout;
    layout.script = QStringLiteral("IMPRIMER A");
    layout.pageWidth = 700;
    for (int b = 0; b < 3; ++b) {
        LayoutBlock block;
        block.name = QStringLiteral("B%1").arg(b);
        block.bottom = qint16(20 * (b + 1));
        layout.blocks.push_back(block);
    }
    for (int e = 0; e < 5; ++e) {
        LayoutElement element;
        element.kind = e == 0 ? KindImage : KindText;
        element.text = QStringLiteral("texte %1").arg(e);
        element.image = e == 0 ? QByteArray(300, 'i') : QByteArray();
        layout.elements.push_back(element);
    }
    return layout;
}

TEST(ParserRobustnessTest, MutatedLayoutBytes)
{
    const QByteArray good = LayoutData::write(sample());
    // A fixed seed gives every run the same damage, so a failing round can be replayed.
    QRandomGenerator random(2512);
    for (int round = 0; round < 3000; ++round) {
        QByteArray bytes = good;
        // Between 1 and 8 bytes are overwritten per round, each at a random offset with a random
        // value.
        const int changes = 1 + int(random.bounded(8));
        for (int i = 0; i < changes; ++i)
            bytes[int(random.bounded(bytes.size()))] = char(random.bounded(256));
        // Rounds 0, 5, 10 and so on are also cut short at an offset below the size, so the reader
        // meets data that ends early.
        if (round % 5 == 0)
            bytes.truncate(int(random.bounded(bytes.size())));
        EditionLayout layout;
        // The second argument is drawn from 3 to 7. A non-empty error is an accepted outcome and
        // is not examined further.
        const QString error = LayoutData::read(bytes, 3 + int(random.bounded(5)), layout);
        if (error.isEmpty()) {
            // When the damaged bytes are accepted, the element count must still respect the limit,
            // whatever a damaged count said.
            EXPECT_LE(layout.elements.size(), size_t(EditionLayout::MaxElements));
        }
    }
}

// No value is asserted here: the rounds pass as long as every reader and parser returns.
TEST(ParserRobustnessTest, MutatedCatalogueAndSources)
{
    // Types T0, T1 and T2, each with rubrics numbered 1 to 4.
    std::vector<ReportTypeEntry> types(3);
    for (int i = 0; i < 3; ++i) {
        types[i].code = QStringLiteral("T%1").arg(i);
        types[i].rubrics.resize(4);
        for (int r = 0; r < 4; ++r)
            types[i].rubrics[r].number = qint16(r + 1);
    }
    QString error;
    const QByteArray good = RubricCatalogue::build({ QStringLiteral("Menu"), QStringLiteral(" :T1") }, types, &error);
    QRandomGenerator random(1108);
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = good;
        for (int i = 0; i < 6; ++i) {
            // Most damage where it matters: the directory and the blocks.
            const int at = random.bounded(2) ? 3000 + int(random.bounded(150)) : 13000 + int(random.bounded(bytes.size() - 13000));
            // Offsets fall in 3000 to 3149 or from 13000 to the end, so the catalogue built above
            // must be longer than 13000 bytes for the second range to exist.
            bytes[at] = char(random.bounded(256));
        }
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        // Each type the damaged directory still lists is read by its code, then the menu, so
        // damage reaches every reader in turn.
        for (const ReportDirectoryEntry& entry : RubricCatalogue::readDirectory(buffer))
            RubricCatalogue::readType(buffer, entry.code);
        RubricCatalogue::readMenu(buffer);
    }
    // Sources with stray quotes, keywords and numbers.
    const QString words[] = { QStringLiteral("set"), QStringLiteral("block"), QStringLiteral("text"), QStringLiteral("\""),
                              QStringLiteral("12"), QStringLiteral("script"), QStringLiteral("end"), QStringLiteral("rubric"),
                              QStringLiteral("TYPE"), QStringLiteral("RUBRIQ"), QStringLiteral("0:a:N"), QStringLiteral("\n") };
    // 500 texts of 40 words drawn from the twelve, each followed by a space. Both parsers get the
    // same text and their results are ignored.
    for (int round = 0; round < 500; ++round) {
        QString text;
        for (int i = 0; i < 40; ++i)
            text += words[random.bounded(12)] + QLatin1Char(' ');
        StandardParamSource::parse(text);
        ConvRubr::parse(text);
    }
}

} // namespace
