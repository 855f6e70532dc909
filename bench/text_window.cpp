// A reference of the start-up benchmark: a Qt main window that shows text as the editor's does,
// with a menu bar, a label and a button in the Japanese font.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Qt window with text"));
    QMenu* file = window.menuBar()->addMenu(QStringLiteral("ファイル(&F)"));
    file->addAction(QStringLiteral("新規プロジェクト(&N)"));
    file->addAction(QStringLiteral("プロジェクトを開く(&O)..."));
    file->addSeparator();
    file->addAction(QStringLiteral("終了(&X)"), &application, &QApplication::quit);
    window.menuBar()->addMenu(QStringLiteral("編集(&E)"));
    window.menuBar()->addMenu(QStringLiteral("ヘルプ(&H)"));
    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(new QLabel(QStringLiteral("プロジェクトを開いてください。")));
    layout->addWidget(new QPushButton(QStringLiteral("開始")));
    window.setCentralWidget(central);
    window.resize(640, 480);
    window.show();
    return application.exec();
}
