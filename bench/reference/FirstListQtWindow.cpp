// StartupBench's reference for the start to the first list: a Qt main window that opens the company
// file with SQLite, runs the list's statement and paints its first rows in a grid, reporting on
// standard error as the program does under FO_END_WHEN_READY once the rows are painted.
//
//     FirstListQtWindow FILE SQL [all]
//
// SQL is the list's own statement as the program runs it on FILE alone (schema "main"). It reads
// the 40 rows a screen shows and stops; with "all" it reads every row and paints the first 40.
#include <QApplication>
#include <QFontMetrics>
#include <QMainWindow>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <cstdio>
#include <sqlite3.h>
#include <vector>

namespace {

long long monotonicNs() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

// The company's text columns compare without regard to case, as the program registers it.
int textCompare(void*, int n1, const void* p1, int n2, const void* p2)
{
    auto* a = static_cast<const unsigned char*>(p1);
    auto* b = static_cast<const unsigned char*>(p2);
    const int n = n1 < n2 ? n1 : n2;
    for (int i = 0; i < n; ++i) {
        unsigned char ca = a[i], cb = b[i];
        if ((ca | cb) & 0x80) {
            const int r = QString::fromUtf8(reinterpret_cast<const char*>(a) + i, n1 - i)
                              .compare(QString::fromUtf8(reinterpret_cast<const char*>(b) + i, n2 - i), Qt::CaseInsensitive);
            return r < 0 ? -1 : (r > 0 ? 1 : 0);
        }
        if (ca >= 'a' && ca <= 'z')
            ca -= 32;
        if (cb >= 'a' && cb <= 'z')
            cb -= 32;
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    return n1 == n2 ? 0 : (n1 < n2 ? -1 : 1);
}

class Rows : public QWidget {
public:
    std::vector<std::vector<QString>> rows;
    std::function<void()> painted;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        const QFontMetrics fm(font());
        const int h = fm.height() + 2;
        int y = 0;
        for (const auto& row : rows) {
            int x = 2;
            for (const QString& cell : row) {
                const int w = std::max(60, fm.horizontalAdvance(QLatin1Char('0')) * 12);
                p.drawText(QRect(x, y, w - 4, h), Qt::AlignLeft | Qt::AlignVCenter, cell);
                p.drawLine(x + w - 3, y, x + w - 3, y + h);
                x += w;
            }
            y += h;
            p.drawLine(0, y - 1, width(), y - 1);
        }
        if (painted) {
            QTimer::singleShot(0, this, painted);
            painted = nullptr;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    const long long entered = monotonicNs();
    QApplication app(argc, argv);
    if (argc < 3) {
        std::fprintf(stderr, "usage: FirstListQtWindow FILE SQL [all]\n");
        return 2;
    }
    constexpr size_t screen = 40;
    const bool whole = argc > 3 && std::strcmp(argv[3], "all") == 0;
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&Fichier"));
    window.resize(1000, 750);
    auto* rows = new Rows;
    window.setCentralWidget(rows);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        sqlite3* db = nullptr;
        sqlite3_stmt* s = nullptr;
        if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK
            || sqlite3_create_collation_v2(db, "JETTEXT", SQLITE_UTF8, nullptr, textCompare, nullptr) != SQLITE_OK
            || sqlite3_prepare_v2(db, argv[2], -1, &s, nullptr) != SQLITE_OK) {
            std::fprintf(stderr, "%s\n", sqlite3_errmsg(db));
            std::exit(1);
        }
        const int columns = sqlite3_column_count(s);
        size_t read = 0;
        while ((whole || read < screen) && sqlite3_step(s) == SQLITE_ROW) {
            if (read++ >= screen)
                continue;
            std::vector<QString> row;
            for (int c = 0; c < columns; ++c)
                row.push_back(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c))));
            rows->rows.push_back(std::move(row));
        }
        sqlite3_finalize(s);
        sqlite3_close(db);
        rows->painted = [&window, entered, read] {
            std::fprintf(stderr, "main %lld\nready %lld\nrows %zu\n", entered, monotonicNs(), read);
            std::fflush(stderr);
            window.close();
        };
        rows->update();
    });
    return app.exec();
}
