// Changes of structure: a company made from its reference structure, and a field with its index
// added and taken away again. Each change reads the table's definition from the file under the
// write lock; these show what that costs.
#include "platform/dao/Database.h"
#include "platform/dao/StructureBuilder.h"
#include "platform/dao/StructureReader.h"
#include "platform/dao/Workspace.h"

#include "BenchMain.h"

#include <QDir>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

using namespace fo::dao;

namespace {

const Structure& reference()
{
    // The company's structure with its fragments, as the installation reads it.
    static const Structure s = [] {
        const QDir folder(QStringLiteral(FO_SOURCE_DIR "/data/structure"));
        QStringList files{folder.filePath(QStringLiteral("Vestrel.struct"))};
        for (const QString& f : QDir(folder.filePath(QStringLiteral("fragments"))).entryList({QStringLiteral("Vestrel-*.struct")}, QDir::Files, QDir::Name))
            files << folder.filePath(QStringLiteral("fragments/") + f);
        return *StructureReader::readFiles(files);
    }();
    return s;
}

// Every table, index, relation and property of the reference, in a new file.
void BM_CompanyCreated(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        Workspace ws;
        state.ResumeTiming();
        auto db = StructureBuilder::create(ws, dir.filePath(QStringLiteral("Vestrel.mdb")), reference());
        db->Close();
    }
    state.counters["tables"] = double(reference().tables.size());
}
BENCHMARK(BM_CompanyCreated)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

// On the whole company: a field appended, indexed, its index and the field deleted.
void BM_FieldAppendedIndexedDropped(benchmark::State& state)
{
    QTemporaryDir dir;
    Workspace ws;
    auto db = StructureBuilder::create(ws, dir.filePath(QStringLiteral("Vestrel.mdb")), reference());
    Index byField;
    byField.Name = QStringLiteral("ParEssai");
    byField.Fields = Index::parseFields(QStringLiteral("Essai"));
    for (auto _ : state) {
        db->appendField(QStringLiteral("Echeance"), Field(QStringLiteral("Essai"), dbText, 20));
        db->appendIndex(QStringLiteral("Echeance"), byField);
        db->deleteIndex(QStringLiteral("Echeance"), byField.Name);
        db->deleteField(QStringLiteral("Echeance"), QStringLiteral("Essai"));
    }
    db->Close();
}
BENCHMARK(BM_FieldAppendedIndexedDropped)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    return fo_bench::run(argc, argv);
}
