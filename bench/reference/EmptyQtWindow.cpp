// StartupBench's reference: the least a Qt Widgets program does to show a main window and reach
// its event loop, reporting on standard error as the program does under FO_END_WHEN_READY.
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>
#include <chrono>
#include <cstdio>

namespace {

long long monotonicNs() { return std::chrono::steady_clock::now().time_since_epoch().count(); }

} // namespace

int main(int argc, char** argv)
{
    const long long entered = monotonicNs();
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&Fichier"));
    window.resize(800, 600);
    window.show();
    QTimer::singleShot(0, &window, [&] {
        std::fprintf(stderr, "main %lld\nready %lld\n", entered, monotonicNs());
        std::fflush(stderr);
        window.close();
    });
    return app.exec();
}
