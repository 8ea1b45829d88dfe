#include "ui/form1.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Varnok"));
    // Qt's own texts (file dialog, message box buttons) in the program's language.
    QTranslator qtTexts;
    if (qtTexts.load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);

    varnok::Form1 window(QCoreApplication::applicationDirPath());
    if (!window.Form_Load())
        return 1;
    window.show();
    return app.exec();
}
