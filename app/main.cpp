#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnok"));
    // The main window comes next; until then the program shows a bare window.
    QWidget window;
    window.setWindowTitle(QStringLiteral("Varnok"));
    window.show();
    return app.exec();
}
