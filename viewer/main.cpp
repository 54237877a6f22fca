// tobrik_viewer FILE: shows a result file of the tool, read in its code page.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "runtime/posix/toolkit_qt.h"
#include "runtime/text/text.h"
#include "viewer/viewer_window.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "用法：tobrik_viewer 文件\n");
        return 2;
    }
    // Read before the toolkit starts: it gets the program's name alone, so that no argument is
    // taken for one of its options.
    const runtime::Text path = runtime::fromUtf8(argv[1]);
    QApplication* app = runtime::startToolkit("tobrik_viewer");
    runtime::useProgramFonts();
    viewer::ViewerWindow window;
    QString error;
    if (!window.open(path, error)) {
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Tobrik结果查看器"), error,
                        QMessageBox::Ok);
        box.exec();
        return 1;
    }
    window.show();
    const int rc = app->exec();
    return rc;
}
